/*
 * Publishes one tray icon as a StatusNotifierItem with its menu in dbusmenu form, and can pop that
 * menu up locally with GTK. create fills a State and starts an asynchronous session-bus
 * connection; when it arrives, export_on registers the item and menu objects, claims a bus name
 * unique to the process and tray, and watches for the watcher, registering with it once both the
 * name is held and the watcher is present, in whichever order those arrive. Incoming calls reach
 * State through the vtables and are answered from its current fields, while the setters change
 * those fields and emit the matching change signals.
 */
#include "shell/gtk/sni_tray.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "shell/gtk/gtk_menus.h"
#include "shell/gtk/sni_dbusmenu.h"
#include "shell/gtk/sni_handles.h"
#include "shell/gtk/sni_interface_xml.h"

namespace shell::gtk {
namespace {

// Every tray exports at these same paths, which works because each tray opens its own connection.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// The watcher's bus name is also the interface name used in the registration call.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

struct PopupDestroy {
  // Destroys the menu, then drops the reference taken by g_object_ref_sink in pop_up_menu.
  void operator()(GtkWidget* menu) const {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
};
using PopupPtr = std::unique_ptr<GtkWidget, PopupDestroy>;

// IconPixmap wants ARGB32 in network byte order: each RGBA pixel becomes A, R, G, B.
GVariant* icon_pixmaps(const SniIcon& icon) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // The pixel data must be exactly 4 × width × height bytes, computed in 64 bits so large sizes do
  // not wrap; a 2×2 icon needs 16 bytes.
  const bool usable = icon.width > 0 && icon.height > 0 &&
                      icon.rgba.size() == 4 * static_cast<std::uint64_t>(icon.width) *
                                              static_cast<std::uint64_t>(icon.height);
  if (usable) {
    std::vector<std::uint8_t> argb(icon.rgba.size());
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
      // One pixel: R, G, B, A of 10, 20, 30, 40 is stored as 40, 10, 20, 30.
      argb[i] = icon.rgba[i + 3];
      argb[i + 1] = icon.rgba[i];
      argb[i + 2] = icon.rgba[i + 1];
      argb[i + 3] = icon.rgba[i + 2];
    }
    // The bytes are copied into the variant, so the local buffer may go when the function returns.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", icon.width, icon.height, bytes);
  } else {
    g_debug("tray: icon of %dx%d with %zu bytes is not usable", icon.width, icon.height,
            icon.rgba.size());
  }
  return g_variant_builder_end(&pixmaps);
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

std::string generated_item_id(unsigned serial) {
  const char* program = g_get_prgname();
  // For a program named viewer and serial 3 this gives "viewer-tray-3".
  return std::string(program != nullptr ? program : "tray") + "-tray-" + std::to_string(serial);
}

std::vector<std::string> string_list(GVariant* strings) {
  std::vector<std::string> list;
  GVariantIter iter;
  g_variant_iter_init(&iter, strings);
  const gchar* value = nullptr;
  while (g_variant_iter_next(&iter, "&s", &value)) list.emplace_back(value);
  return list;
}

std::vector<gint32> int_list(GVariant* ints) {
  std::vector<gint32> list;
  GVariantIter iter;
  g_variant_iter_init(&iter, ints);
  gint32 value = 0;
  while (g_variant_iter_next(&iter, "i", &value)) list.push_back(value);
  return list;
}

GVariant* int_array(const std::vector<gint32>& ints) {
  // The result is floating, so the @ai slots that receive it take ownership.
  return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ints.data(), ints.size(),
                                   sizeof(gint32));
}

void return_invalid_id(GDBusMethodInvocation* invocation, gint32 item_id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu item with id %d", item_id);
}

}  // namespace

// Everything shared by the D-Bus handlers and the SniTray setters; its address is the user data of
// the vtables, the name callbacks and the popup items, so it must not move, which holding it by
// unique_ptr gives.
struct SniTray::State {
  SniIcon icon;
  std::string tooltip;
  std::string title;
  bool visible = true;
  bool menu_on_left_click = false;
  std::vector<SniMenuEntry> menu;
  SniCallbacks callbacks;
  std::string item_id;
  std::string bus_name;
  // Starts at 1, is raised by each set_menu, and is sent with GetLayout replies and LayoutUpdated.
  guint32 layout_revision = 1;

  sni::ObjectPtr<GDBusConnection> connection;
  // Stops a connection still being made when the tray goes first.
  sni::ObjectPtr<GCancellable> connecting{g_cancellable_new()};
  sni::NodeInfoPtr interfaces;
  // GLib ids where 0 means nothing was set up; the destructor undoes only the nonzero ones, and
  // emit sends nothing while either registration is 0.
  guint item_registration = 0;
  guint menu_registration = 0;
  guint name_owner = 0;
  guint watcher_watch = 0;
  // Both flags are needed because registration waits for whichever of the name and the watcher
  // arrives second.
  bool name_owned = false;
  bool watcher_present = false;
  PopupPtr popup;

  ~State() {
    // Cancelling first makes a pending connection callback see G_IO_ERROR_CANCELLED and return
    // without touching this object.
    g_cancellable_cancel(connecting.get());
    if (watcher_watch != 0) g_bus_unwatch_name(watcher_watch);
    if (name_owner != 0) g_bus_unown_name(name_owner);
    if (item_registration != 0)
      g_dbus_connection_unregister_object(connection.get(), item_registration);
    if (menu_registration != 0)
      g_dbus_connection_unregister_object(connection.get(), menu_registration);
    // Closing drops the bus name at once.
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  }

  void export_on_session_bus();
  void export_on(GDBusConnection* bus);
  void register_with_watcher() const;
  void emit(const char* path, const char* interface, const char* signal,
            GVariant* parameters) const;
  void pop_up_menu();

  GVariant* item_property(const gchar* name) const;
  void item_method(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* menu_property(const gchar* name) const;
  void menu_method(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void menu_events(GVariant* events, GDBusMethodInvocation* invocation);
};

namespace {

using State = SniTray::State;

void on_item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer state) {
  // The vtable callbacks only forward to State, whose pointer is the user data given at
  // registration.
  static_cast<State*>(state)->item_method(method, parameters, invocation);
}

GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* name, GError** error, gpointer state) {
  GVariant* value = static_cast<State*>(state)->item_property(name);
  // A null value is reported to the caller as an unknown property.
  if (value == nullptr)
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

void on_menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer state) {
  static_cast<State*>(state)->menu_method(method, parameters, invocation);
}

GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* name, GError** error, gpointer state) {
  GVariant* value = static_cast<State*>(state)->menu_property(name);
  if (value == nullptr)
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

// No set_property entry, so the properties of both objects can only be read.
const GDBusInterfaceVTable kItemVTable = {on_item_method, on_item_property, nullptr, {}};
const GDBusInterfaceVTable kMenuVTable = {on_menu_method, on_menu_property, nullptr, {}};

void on_name_acquired(GDBusConnection*, const gchar*, gpointer user_data) {
  auto* state = static_cast<State*>(user_data);
  state->name_owned = true;
  // Registers now only if the watcher was already seen; otherwise on_watcher_appeared does it.
  if (state->watcher_present) state->register_with_watcher();
}

void on_name_lost(GDBusConnection*, const gchar* name, gpointer user_data) {
  g_debug("tray: bus name %s not owned", name);
  // Clearing the flag keeps register_with_watcher from being called until the name is acquired
  // again.
  static_cast<State*>(user_data)->name_owned = false;
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer user_data) {
  auto* state = static_cast<State*>(user_data);
  state->watcher_present = true;
  if (state->name_owned) state->register_with_watcher();
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer user_data) {
  static_cast<State*>(user_data)->watcher_present = false;
}

void on_registered(GObject* connection, GAsyncResult* result, gpointer) {
  sni::ErrorSlot error;
  sni::VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, error.out()));
  // The reply carries nothing needed; only a failure is logged.
  if (!reply) g_debug("tray: watcher refused the item: %s", error.message());
}

// A chosen entry of the local popup menu.
struct PopupChoice {
  State* state;
  std::string entry_id;
};

void on_popup_item_activated(GtkMenuItem*, gpointer user_data) {
  const auto* choice = static_cast<const PopupChoice*>(user_data);
  // Copied before the call because the callback may call set_menu, which destroys the popup this
  // choice belongs to.
  const std::string entry_id = choice->entry_id;
  const auto menu_item = choice->state->callbacks.menu_item;
  if (menu_item) menu_item(entry_id);
}

void free_popup_choice(gpointer choice, GClosure*) { delete static_cast<PopupChoice*>(choice); }

}  // namespace

void SniTray::State::export_on_session_bus() {
  // A connection of its own per tray: every item sits at the same object path.
  sni::ErrorSlot address_error;
  // Only the address is looked up synchronously; without a session bus nothing is exported and
  // every later emit is dropped.
  const sni::CharsPtr address(
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, address_error.out()));
  if (!address) {
    g_debug("tray: no session bus: %s", address_error.message());
    return;
  }
  // Connected in the background: the main loop stays free for the page loading meanwhile.
  g_dbus_connection_new_for_address(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, connecting.get(),
      [](GObject*, GAsyncResult* result, gpointer self) {
        sni::ErrorSlot error;
        sni::ObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_finish(result, error.out()));
        if (!bus) {
          // A cancelled attempt means the tray is gone: touch nothing.
          if (!g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_debug("tray: no session bus: %s", error.message());
          }
          return;
        }
        // Ownership of the connection passes to export_on, which keeps it in connection.
        static_cast<State*>(self)->export_on(bus.release());
      },
      this);
}

void SniTray::State::export_on(GDBusConnection* bus) {
  connection.reset(bus);
  sni::ErrorSlot xml_error;
  // A bad description leaves the connection held but nothing registered, so later signals are
  // dropped.
  interfaces.reset(g_dbus_node_info_new_for_xml(kSniIntrospectionXml, xml_error.out()));
  if (!interfaces) {
    g_warning("tray: bad interface description: %s", xml_error.message());
    return;
  }
  sni::ErrorSlot item_error;
  // Both registrations are tried even if the first fails, so the log below can show both messages.
  item_registration = g_dbus_connection_register_object(
      connection.get(), kItemPath,
      g_dbus_node_info_lookup_interface(interfaces.get(), kItemInterface), &kItemVTable, this,
      nullptr, item_error.out());
  sni::ErrorSlot menu_error;
  menu_registration = g_dbus_connection_register_object(
      connection.get(), kMenuPath,
      g_dbus_node_info_lookup_interface(interfaces.get(), kMenuInterface), &kMenuVTable, this,
      nullptr, menu_error.out());
  // Without both objects no bus name is claimed, so no watcher learns of the item; a registration
  // that did succeed stays until the destructor.
  if (item_registration == 0 || menu_registration == 0) {
    g_debug("tray: cannot export: %s%s", item_error.message(), menu_error.message());
    return;
  }
  // The name, such as org.kde.StatusNotifierItem-1234-2, is unique per process and tray;
  // DO_NOT_QUEUE makes a name already taken fail at once through on_name_lost instead of waiting.
  name_owner = g_bus_own_name_on_connection(connection.get(), bus_name.c_str(),
                                            G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                            on_name_acquired, on_name_lost, this, nullptr);
  // GLib reports the watcher's current presence right after the watch starts, so a watcher already
  // running is noticed too.
  watcher_watch = g_bus_watch_name_on_connection(connection.get(), kWatcherName,
                                                 G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                 on_watcher_appeared, on_watcher_vanished, this,
                                                 nullptr);
}

void SniTray::State::register_with_watcher() const {
  // The bus name is sent as the service argument with the default timeout; the reply is only
  // checked in on_registered.
  g_dbus_connection_call(connection.get(), kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_registered, nullptr);
}

void SniTray::State::emit(const char* path, const char* interface, const char* signal,
                          GVariant* parameters) const {
  // Before export completes, or when it failed, a floating argument is sunk and released so it is
  // not left behind.
  if (item_registration == 0 || menu_registration == 0) {
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  sni::ErrorSlot error;
  // A null destination broadcasts the signal; a floating parameters value is consumed by the call.
  if (!g_dbus_connection_emit_signal(connection.get(), nullptr, path, interface, signal,
                                     parameters, error.out()))
    g_debug("tray: signal %s not sent: %s", signal, error.message());
}

namespace {

// Mirrors the entry tree into GTK menu items, recursing for submenus; each appended item is owned
// by its menu shell.
void fill_popup(GtkWidget* shell, const std::vector<SniMenuEntry>& entries, State* state) {
  for (const SniMenuEntry& entry : entries) {
    GtkWidget* item = nullptr;
    if (entry.kind == SniMenuEntry::Kind::separator) {
      item = gtk_separator_menu_item_new();
    } else if (entry.kind == SniMenuEntry::Kind::check) {
      item = gtk_check_menu_item_new_with_label(entry.label.c_str());
      // The check state is set before any activate handler is connected, so setting it does not
      // reach the menu_item callback.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    } else {
      item = gtk_menu_item_new_with_label(entry.label.c_str());
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    // An item with a submenu, like a separator, gets no activate handler and so never reports a
    // choice.
    if (entry.submenu || !entry.children.empty()) {
      GtkWidget* submenu = gtk_menu_new();
      fill_popup(submenu, entry.children, state);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else if (entry.kind != SniMenuEntry::Kind::separator) {
      g_signal_connect_data(item, "activate", G_CALLBACK(on_popup_item_activated),
                            new PopupChoice{state, entry.id}, free_popup_choice, GConnectFlags{});
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
  }
}

}  // namespace

void SniTray::State::pop_up_menu() {
  if (gdk_display_get_default() == nullptr) return;  // GTK has no display
  if (menu.empty()) return;
  // Sunk to a full reference so popup owns the menu; replacing it destroys the previous popup.
  popup.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  fill_popup(popup.get(), menu, this);
  gtk_widget_show_all(popup.get());
  const EventPtr trigger = pointer_trigger_event();
  // The menu is placed at the pointer, using the event pointer_trigger_event returns.
  gtk_menu_popup_at_pointer(GTK_MENU(popup.get()), trigger.get());
}

// Each read builds a new floating value from the current fields, so a host that rereads after a
// New* signal sees the change.
GVariant* SniTray::State::item_property(const gchar* name) const {
  const std::string_view property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(item_id.c_str());
  // An empty title falls back to the tooltip, which is why set_tooltip also emits NewTitle.
  if (property == "Title") return g_variant_new_string(title.empty() ? tooltip.c_str() : title.c_str());
  if (property == "Status") return g_variant_new_string(visible ? "Active" : "Passive");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return icon_pixmaps(icon);
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap")
    return empty_pixmaps();
  if (property == "IconThemePath" || property == "IconName" || property == "OverlayIconName" ||
      property == "AttentionIconName" || property == "AttentionMovieName")
    return g_variant_new_string("");
  if (property == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), tooltip.c_str(), "");
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

void SniTray::State::item_method(const gchar* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation) {
  const std::string_view name = method;
  SniPointerEvent event;
  // Scroll carries a delta and orientation but no position, so the position is taken from the
  // current pointer when one is available.
  if (name == "Scroll") {
    const gchar* orientation = nullptr;
    g_variant_get(parameters, "(i&s)", &event.delta, &orientation);
    event.kind = SniPointerEvent::Kind::scroll;
    event.orientation = orientation != nullptr ? orientation : "";
    if (const EventPtr pointer = pointer_trigger_event()) {
      event.x = static_cast<int>(pointer->button.x_root);
      event.y = static_cast<int>(pointer->button.y_root);
    }
  } else {
    // Activate, SecondaryActivate and ContextMenu carry the x, y the host reports.
    g_variant_get(parameters, "(ii)", &event.x, &event.y);
    event.kind = name == "SecondaryActivate" ? SniPointerEvent::Kind::secondary_activate
                                             : SniPointerEvent::Kind::activate;
  }
  // The call is answered before any callback runs, so a callback that ends the tray leaves no call
  // unanswered.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The callbacks may end the tray: copy what they need first and touch nothing after.
  const auto pointer = callbacks.pointer;
  if (name == "Activate") {
    // The popup, when enabled for left clicks, opens before the activate and pointer callbacks
    // run.
    const bool pop_up = menu_on_left_click;
    if (pop_up) pop_up_menu();
    if (const auto activate = callbacks.activate) activate();
    if (pointer) pointer(event);
  } else if (name == "SecondaryActivate") {
    if (const auto secondary = callbacks.secondary_activate) secondary();
    if (pointer) pointer(event);
  } else if (name == "Scroll") {
    if (pointer) pointer(event);
  } else if (name == "ContextMenu") {
    // ContextMenu only opens the local popup and raises no callback.
    pop_up_menu();
  }
}

GVariant* SniTray::State::menu_property(const gchar* name) const {
  const std::string_view property = name;
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

void SniTray::State::menu_method(const gchar* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation) {
  const std::string_view name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names_raw = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names_raw);
    const sni::VariantPtr names(names_raw);
    // Depth -1 returns the whole subtree below parent; an unknown parent is answered with
    // InvalidArgs.
    GVariant* layout = sni::menu_layout_node(menu, parent, depth, string_list(names.get()));
    if (layout == nullptr) return return_invalid_id(invocation, parent);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u@(ia{sv}av))", layout_revision, layout));
  } else if (name == "GetGroupProperties") {
    GVariant* ids_raw = nullptr;
    GVariant* names_raw = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids_raw, &names_raw);
    const sni::VariantPtr ids_variant(ids_raw);
    const sni::VariantPtr names_variant(names_raw);
    std::vector<gint32> ids = int_list(ids_variant.get());
    if (ids.empty()) {  // no ids: every item
      // An empty id list means every item: with 4 entries this asks for ids 0 through 4, the root
      // included.
      for (int i = 0; i <= sni::menu_entry_count(menu); ++i) ids.push_back(i);
    }
    const std::vector<std::string> names = string_list(names_variant.get());
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    for (const gint32 id : ids) {
      // Unknown ids are left out of the result rather than failing the call.
      if (GVariant* properties = sni::menu_item_properties(menu, id, names))
        g_variant_builder_add(&result, "(i@a{sv})", id, properties);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    const sni::VariantPtr value(sni::menu_item_property(menu, id, property));
    // A missing item and a missing property give the same InvalidArgs error.
    if (!value) return return_invalid_id(invocation, id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
  } else if (name == "Event") {
    gint32 id = 0;
    const gchar* kind = nullptr;
    // The event data and timestamp are skipped by passing null for them.
    g_variant_get(parameters, "(i&svu)", &id, &kind, nullptr, nullptr);
    const bool clicked = std::string_view(kind) == "clicked";
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const SniMenuEntry* entry = sni::menu_entry(menu, id);
    // Only a click on an enabled, non-separator entry reaches menu_item, with the entry's id
    // copied first since the callback may replace the menu.
    if (!clicked || entry == nullptr || !entry->enabled || entry->kind == SniMenuEntry::Kind::separator) return;
    const std::string entry_id = entry->id;
    if (const auto menu_item = callbacks.menu_item) menu_item(entry_id);
  } else if (name == "EventGroup") {
    // The child is a new reference that menu_events takes over.
    menu_events(g_variant_get_child_value(parameters, 0), invocation);
  } else if (name == "AboutToShow") {
    // False tells the host no layout update is needed before showing.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    GVariant* ids_raw = nullptr;
    g_variant_get(parameters, "(@ai)", &ids_raw);
    const sni::VariantPtr ids(ids_raw);
    std::vector<gint32> unknown;
    for (const gint32 id : int_list(ids.get())) {
      // The root is known though it has no entry; every other unmatched id is returned as an error
      // id, and no id is listed as needing an update.
      if (id != sni::kMenuRootId && sni::menu_entry(menu, id) == nullptr) unknown.push_back(id);
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", int_array({}), int_array(unknown)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

// Handles EventGroup: scans all events first, answers with the unknown ids, and only then runs
// menu_item for each click, using copied ids and a copied callback so a callback that changes the
// menu or ends the tray does not disturb the loop.
void SniTray::State::menu_events(GVariant* events_raw, GDBusMethodInvocation* invocation) {
  const sni::VariantPtr events(events_raw);
  std::vector<gint32> unknown;
  std::vector<std::string> chosen;
  GVariantIter iter;
  g_variant_iter_init(&iter, events.get());
  gint32 id = 0;
  const gchar* kind = nullptr;
  while (g_variant_iter_next(&iter, "(i&svu)", &id, &kind, nullptr, nullptr)) {
    const SniMenuEntry* entry = sni::menu_entry(menu, id);
    if (entry == nullptr) {
      if (id != sni::kMenuRootId) unknown.push_back(id);
      continue;
    }
    if (std::string_view(kind) == "clicked" && entry->enabled &&
        entry->kind != SniMenuEntry::Kind::separator)
      chosen.push_back(entry->id);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", int_array(unknown)));
  if (const auto menu_item = callbacks.menu_item) {
    for (const std::string& entry_id : chosen) menu_item(entry_id);
  }
}

SniTray::SniTray(std::unique_ptr<State> state) : state_(std::move(state)) {}

SniTray::~SniTray() = default;

std::unique_ptr<SniTray> SniTray::create(SniIcon icon, std::string tooltip,
                                         std::vector<SniMenuEntry> menu,
                                         SniCallbacks callbacks) {
  // Process-wide counter so trays in one process get distinct ids and bus names.
  static std::atomic<unsigned> serial{0};
  const unsigned n = ++serial;
  auto state = std::make_unique<State>();
  state->icon = std::move(icon);
  state->tooltip = std::move(tooltip);
  state->menu = std::move(menu);
  state->callbacks = std::move(callbacks);
  state->item_id = generated_item_id(n);
  state->bus_name =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(n);
  // Export starts before the tray is returned; the bus side finishes later in the connection
  // callback.
  state->export_on_session_bus();
  return std::unique_ptr<SniTray>(new SniTray(std::move(state)));
}

void SniTray::set_menu(std::vector<SniMenuEntry> menu) {
  state_->menu = std::move(menu);
  // The old popup was built from the old entries, so it is dropped.
  state_->popup.reset();
  ++state_->layout_revision;
  // Parent id 0 tells hosts the whole menu changed and should be fetched again at the new
  // revision.
  state_->emit(kMenuPath, kMenuInterface, "LayoutUpdated",
               g_variant_new("(ui)", state_->layout_revision, sni::kMenuRootId));
}

void SniTray::set_tooltip(std::string tooltip) {
  state_->tooltip = std::move(tooltip);
  state_->emit(kItemPath, kItemInterface, "NewTitle", nullptr);
  state_->emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
}

void SniTray::set_icon(SniIcon icon) {
  state_->icon = std::move(icon);
  state_->emit(kItemPath, kItemInterface, "NewIcon", nullptr);
}

void SniTray::set_title(std::string title) {
  state_->title = std::move(title);
  state_->emit(kItemPath, kItemInterface, "NewTitle", nullptr);
}

void SniTray::set_visible(bool visible) {
  // Nothing is emitted when the state does not change.
  if (state_->visible == visible) return;
  state_->visible = visible;
  // NewStatus carries the new status string, matching what the Status property now reads.
  state_->emit(kItemPath, kItemInterface, "NewStatus",
               g_variant_new("(s)", visible ? "Active" : "Passive"));
}

// Read on the next Activate call; nothing is emitted.
void SniTray::set_menu_on_left_click(bool on) { state_->menu_on_left_click = on; }

std::string SniTray::bus_name() const { return state_->bus_name; }

}  // namespace shell::gtk
