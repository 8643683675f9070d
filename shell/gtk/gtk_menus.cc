/*
 * Turns MenuNode trees into GTK menu bars, popup menus, window accelerators and StatusNotifierItem
 * tray menus, and routes every selection back to GtkMenus::choose. Each GTK handler carries a heap
 * Choice holding the GtkMenus, the node, the window label and a weak flag that silences callbacks
 * once GtkMenus is gone; the Choice is freed when its signal or closure goes away. Toggling a
 * check item calls changed, which posts at most one rebuild to the main thread. That rebuild
 * recreates each window's accelerator group and bar and refreshes every registered tray icon,
 * whose entry ids map back to nodes.
 */
#include "shell/gtk/gtk_menus.h"

#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/sni_tray.h"
#include "shell/main_thread.h"

namespace shell::gtk {
namespace {

// What a menu widget or accelerator needs to carry out its item.
struct Choice {
  // Not owned; only used while the alive flag below has not expired.
  GtkMenus* menus;
  std::shared_ptr<MenuNode> item;
  std::string window_label;
  // Points at GtkMenus::alive_ and expires once that shared flag is destroyed along with GtkMenus,
  // so a late signal becomes a no-op.
  std::weak_ptr<bool> alive;
};

// Shared by menu-item "activate" handlers and accelerator closures, so both paths end in
// GtkMenus::choose.
void run_choice(const Choice& choice) {
  if (choice.alive.expired()) return;
  choice.menus->choose(choice.item, choice.window_label);
}

// The destroy notify passed with each connection: every handler owns exactly one Choice, deleted
// when the handler or closure is released.
void free_choice(gpointer choice, GClosure*) { delete static_cast<Choice*>(choice); }

// Returns null unless rgba holds exactly width*height*4 bytes; for example, a 16x16 icon needs
// 1024. The wrapping pixbuf only borrows icon.rgba, so the result is always a copy or a scaled
// copy that the caller owns.
GdkPixbuf* pixbuf_of(const Icon& icon, int side) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    return nullptr;
  }
  GObjectPtr<GdkPixbuf> full(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                      icon.height, icon.width * 4, nullptr, nullptr));
  // A side of zero or less keeps the full size; otherwise the image is scaled to a side-by-side
  // square whatever its aspect ratio.
  if (side <= 0) return gdk_pixbuf_copy(full.get());
  return gdk_pixbuf_scale_simple(full.get(), side, side, GDK_INTERP_BILINEAR);
}

// Fills in only the fields the metadata has. The name falls back to the product name, and the
// version falls back to short_version, then to the app's version. The dialog is non-modal and
// destroys itself on any response.
void show_about(GtkWindow* parent, const AboutMetadata& about, const AppContext& context) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* box = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(box, about.name.value_or(context.product_name).c_str());
  gtk_about_dialog_set_version(box, about.version.value_or(about.short_version.value_or(context.version)).c_str());
  if (about.comments) gtk_about_dialog_set_comments(box, about.comments->c_str());
  if (about.copyright) gtk_about_dialog_set_copyright(box, about.copyright->c_str());
  if (about.license) gtk_about_dialog_set_license(box, about.license->c_str());
  if (about.website) gtk_about_dialog_set_website(box, about.website->c_str());
  if (about.website_label) gtk_about_dialog_set_website_label(box, about.website_label->c_str());
  if (!about.authors.empty()) {
    std::vector<const gchar*> authors;
    for (const auto& author : about.authors) authors.push_back(author.c_str());
    // gtk_about_dialog_set_authors reads a null-terminated array of strings.
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(box, authors.data());
  }
  if (about.credits) {
    const gchar* credits[] = {about.credits->c_str(), nullptr};
    gtk_about_dialog_add_credit_section(box, "Credits", credits);
  }
  if (about.icon) {
    // An icon whose byte count does not match its size gives no logo rather than failing.
    if (GObjectPtr<GdkPixbuf> logo{pixbuf_of(*about.icon, 0)}) gtk_about_dialog_set_logo(box, logo.get());
  }
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// The label widget of a menu item, made for its stored text.
GtkWidget* accel_label(const MenuNode& node, GtkWidget* item) {
  GtkWidget* label = gtk_accel_label_new(gtk_mnemonic(node.text).c_str());
  gtk_label_set_use_underline(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  if (!node.accelerator.empty()) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(node.accelerator.c_str(), &key, &modifiers);
    if (key != 0) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
  }
  return label;
}

}  // namespace

// Builds a synthetic secondary-button press at the current pointer position on the root window, so
// the popup calls get an event carrying a device. Returns null when there is no display, seat or
// pointer.
EventPtr pointer_trigger_event() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return nullptr;
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  gint x = 0;
  gint y = 0;
  gdk_window_get_device_position(root, pointer, &x, &y, nullptr);
  EventPtr event(gdk_event_new(GDK_BUTTON_PRESS));
  // The event takes its own reference to the root window, which is released when the event is
  // freed.
  event->button.window = GDK_WINDOW(g_object_ref(root));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = GDK_BUTTON_SECONDARY;
  event->button.x = event->button.x_root = x;
  event->button.y = event->button.y_root = y;
  gdk_event_set_device(event.get(), pointer);
  return event;
}

// Fills a menu shell with widgets for the items of `menu`.
void fill_menu_shell(GtkMenus& menus, GtkWidget* shell, const MenuNode& menu, const std::string& window_label,
                     const std::weak_ptr<bool>& alive);

namespace {

// Builds one widget per node. Icons are drawn only for icon and submenu kinds, at 16 px.
// Containers get a recursively filled submenu and no activate handler; leaves get an activate
// handler.
GtkWidget* item_widget(GtkMenus& menus, const std::shared_ptr<MenuNode>& node, const std::string& window_label,
                       const std::weak_ptr<bool>& alive) {
  // A predefined separator needs no label, state or handler.
  if (node->kind() == MenuKind::predefined && node->role == MenuRole::separator) return gtk_separator_menu_item_new();
  GtkWidget* item = node->kind() == MenuKind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  GtkWidget* label = accel_label(*node, item);
  if (node->icon && (node->kind() == MenuKind::icon || node->kind() == MenuKind::submenu)) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GObjectPtr<GdkPixbuf> pixbuf(pixbuf_of(*node->icon, 16));
    if (pixbuf) gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf.get()), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
  } else {
    gtk_container_add(GTK_CONTAINER(item), label);
  }
  // GTK flips the check widget itself on activate, while choose flips node->checked and schedules
  // a rebuild, so the widgets are recreated from the node state.
  if (node->kind() == MenuKind::check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->is_container()) {
    GtkWidget* submenu = gtk_menu_new();
    fill_menu_shell(menus, submenu, *node, window_label, alive);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  } else {
    // The unary plus turns the capture-less lambda into a plain function pointer that G_CALLBACK
    // can take.
    g_signal_connect_data(item, "activate",
                          G_CALLBACK(+[](GtkMenuItem*, gpointer choice) { run_choice(*static_cast<Choice*>(choice)); }),
                          new Choice{&menus, node, window_label, alive}, free_choice, GConnectFlags{});
  }
  return item;
}

// Walks the tree depth first. A disabled container skips its whole subtree, and items whose
// accelerator is empty or does not parse are left out.
void connect_accelerators(GtkMenus& menus, GtkAccelGroup* group, const MenuNode& menu, const std::string& window_label,
                          const std::weak_ptr<bool>& alive) {
  for (const auto& item : menu.items()) {
    if (!item->enabled) continue;
    if (item->is_container()) {
      connect_accelerators(menus, group, *item, window_label, alive);
      continue;
    }
    if (item->accelerator.empty()) continue;
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(item->accelerator.c_str(), &key, &modifiers);
    if (key == 0) continue;
    GClosure* closure = g_cclosure_new(
        G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer choice) -> gboolean {
          run_choice(*static_cast<Choice*>(choice));
          // TRUE tells GTK the key press was handled.
          return TRUE;
        }),
        new Choice{&menus, item, window_label, alive}, free_choice);
    gtk_accel_group_connect(group, key, modifiers, GTK_ACCEL_VISIBLE, closure);
  }
}

// The tray form of a menu: entry ids are indexes into `nodes`.
std::vector<SniMenuEntry> sni_entries(const MenuNode& menu, std::vector<std::shared_ptr<MenuNode>>& nodes) {
  std::vector<SniMenuEntry> entries;
  for (const auto& node : menu.items()) {
    SniMenuEntry entry;
    entry.id = std::to_string(nodes.size());
    nodes.push_back(node);
    entry.label = strip_mnemonic(node->text);
    entry.enabled = node->enabled;
    if (node->kind() == MenuKind::predefined && node->role == MenuRole::separator) {
      // Items other than separators and checks keep the entry's default kind.
      entry.kind = SniMenuEntry::Kind::separator;
    } else if (node->kind() == MenuKind::check) {
      entry.kind = SniMenuEntry::Kind::check;
      entry.checked = node->checked;
    }
    if (node->is_container()) {
      entry.submenu = true;
      entry.children = sni_entries(*node, nodes);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// A missing icon becomes a default SniIcon; the size is not checked here, unlike pixbuf_of.
SniIcon sni_icon(const std::optional<Icon>& icon) {
  if (!icon) return {};
  return {icon->width, icon->height, icon->rgba};
}

}  // namespace

void fill_menu_shell(GtkMenus& menus, GtkWidget* shell, const MenuNode& menu, const std::string& window_label,
                     const std::weak_ptr<bool>& alive) {
  for (const auto& item : menu.items()) {
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item_widget(menus, item, window_label, alive));
  }
}

// Wraps an SniTray whose menu is rebuilt from menu_ on each refresh. Left-click opens the menu
// only when requested and a menu exists; the requested flag is kept separately so a later set_menu
// can turn it back on.
class GtkTrayIcon final : public TrayIconImpl {
 public:
  GtkTrayIcon(GtkMenus& menus, TrayIconOptions options) : menus_(menus), menu_(std::move(options.menu)) {
    SniCallbacks callbacks;
    callbacks.pointer = [on_event = std::move(options.on_event)](const SniPointerEvent& event) {
      if (!on_event) return;
      TrayIconEvent out;
      // activate maps to click and secondary_activate to middle_click; every other kind is
      // reported as scroll. Position, delta and orientation are copied in all cases.
      out.kind = event.kind == SniPointerEvent::Kind::activate           ? TrayIconEvent::Kind::click
                 : event.kind == SniPointerEvent::Kind::secondary_activate ? TrayIconEvent::Kind::middle_click
                                                                           : TrayIconEvent::Kind::scroll;
      out.position = {event.x, event.y};
      out.delta = event.delta;
      out.orientation = event.orientation;
      on_event(out);
    };
    callbacks.menu_item = [this](const std::string& entry) { choose(entry); };
    tray_ = SniTray::create(sni_icon(options.icon), options.tooltip, entries(), std::move(callbacks));
    tray_->set_title(options.title);
    tray_->set_menu_on_left_click(options.menu_on_left_click && menu_ != nullptr);
    menu_on_left_click_ = options.menu_on_left_click;
  }
  // Unregisters itself so a later GtkMenus::rebuild never reaches a destroyed icon.
  ~GtkTrayIcon() override { menus_.forget(this); }

  void set_icon(std::optional<Icon> icon) override { tray_->set_icon(sni_icon(icon)); }
  void set_menu(std::shared_ptr<MenuNode> menu) override {
    menu_ = std::move(menu);
    tray_->set_menu_on_left_click(menu_on_left_click_ && menu_ != nullptr);
    refresh_menu();
  }
  void set_tooltip(std::string tooltip) override { tray_->set_tooltip(std::move(tooltip)); }
  void set_title(std::string title) override { tray_->set_title(std::move(title)); }
  void set_visible(bool visible) override { tray_->set_visible(visible); }
  void set_menu_on_left_click(bool on) override {
    menu_on_left_click_ = on;
    tray_->set_menu_on_left_click(on && menu_ != nullptr);
  }
  // Renumbers every entry and replaces nodes_, so ids from an older menu point into the new list.
  void refresh_menu() override { tray_->set_menu(entries()); }

 private:
  std::vector<SniMenuEntry> entries() {
    nodes_.clear();
    return menu_ ? sni_entries(*menu_, nodes_) : std::vector<SniMenuEntry>{};
  }
  // An id past the end of nodes_ is ignored. The empty label sends window-dependent roles to the
  // default window picked by window_impl.
  void choose(const std::string& entry) {
    const auto index = std::stoul(entry);
    if (index < nodes_.size()) menus_.choose(nodes_[index], "");
  }

  GtkMenus& menus_;
  std::shared_ptr<MenuNode> menu_;
  std::vector<std::shared_ptr<MenuNode>> nodes_;  // by entry id
  bool menu_on_left_click_ = true;
  std::unique_ptr<SniTray> tray_;
};

// The popup was sunk with an extra reference in popup, and each accelerator group was created with
// one reference held in accelerators_; both are released here.
GtkMenus::~GtkMenus() {
  *alive_ = false;
  if (popup_ != nullptr) {
    gtk_widget_destroy(popup_);
    g_object_unref(popup_);
  }
  for (auto& [label, group] : accelerators_) g_object_unref(group);
}

std::unique_ptr<TrayIconImpl> GtkMenus::create_tray_icon(TrayIconOptions options) {
  auto icon = std::make_unique<GtkTrayIcon>(*this, std::move(options));
  // Registered so rebuild refreshes its menu; the icon's destructor removes it again.
  tray_icons_.insert(icon.get());
  return icon;
}

// An empty label picks "main" when such a window exists, otherwise the first label; for example,
// ["prefs", "main"] gives "main" and ["a", "b"] gives "a". Returns null when there are no windows,
// the label is unknown, or the window is not a GtkWindowImpl.
GtkWindowImpl* GtkMenus::window_impl(const std::string& label) const {
  std::string chosen = label;
  if (chosen.empty()) {
    const auto labels = app_.window_labels();
    if (labels.empty()) return nullptr;
    chosen = std::find(labels.begin(), labels.end(), "main") != labels.end() ? "main" : labels.front();
  }
  auto window = app_.window(chosen);
  return window ? dynamic_cast<GtkWindowImpl*>(&window->on_main()) : nullptr;
}

// Predefined items never reach on_choose. About with metadata shows the dialog, quit requests exit
// code 0 even with no window, and any other role is performed on the window or dropped when there
// is none. An about item without metadata falls through to perform.
void GtkMenus::choose(const std::shared_ptr<MenuNode>& item, const std::string& window_label) {
  if (item->kind() == MenuKind::predefined) {
    GtkWindowImpl* window = window_impl(window_label);
    if (item->role == MenuRole::about && item->about) {
      show_about(window ? GTK_WINDOW(window->widget()) : nullptr, *item->about, app_.context());
    } else if (item->role == MenuRole::quit) {
      app_.request_exit(0);
    } else if (window != nullptr) {
      window->perform(item->role);
    }
    return;
  }
  if (item->kind() == MenuKind::check) {
    item->checked = !item->checked;
    // Flipped before on_choose, so the callback sees the new state while the widgets are rebuilt
    // later.
    changed();
  }
  if (item->on_choose) item->on_choose(item->id());
}

// Only one popup exists at a time; a previous one is destroyed first. The ref_sink leaves GtkMenus
// holding a reference until the next popup or destruction.
void GtkMenus::popup(GtkWindowImpl& window, std::shared_ptr<MenuNode> menu, std::optional<LogicalPosition> at) {
  if (popup_ != nullptr) {
    gtk_widget_destroy(popup_);
    g_object_unref(popup_);
  }
  popup_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  fill_menu_shell(*this, popup_, *menu, window.label(), alive_);
  gtk_widget_show_all(popup_);
  GtkWidget* toplevel = window.widget();
  gtk_menu_attach_to_widget(GTK_MENU(popup_), toplevel, nullptr);
  const auto trigger = pointer_trigger_event();
  // at is in web-view coordinates, truncated to integers and then translated into the toplevel.
  // For example, (10.7, 20.2) with the view 24 px below a menu bar becomes (10, 44).
  if (at) {
    GtkWidget* view = GTK_WIDGET(window.gtk_webview().view());
    int x = static_cast<int>(at->x);
    int y = static_cast<int>(at->y);
    gtk_widget_translate_coordinates(view, toplevel, x, y, &x, &y);
    const GdkRectangle rect{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(popup_), gtk_widget_get_window(toplevel), &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger.get());
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(popup_), trigger.get());
  }
}

void GtkMenus::set_window_menu(GtkWindowImpl& window, std::shared_ptr<MenuNode> menu) {
  // The entry is kept even for a null menu, so rebuild_window still removes the old bar for this
  // window.
  window_menus_[window.label()].menu = std::move(menu);
  rebuild_window(window.label());
}

void GtkMenus::set_app_menu(std::shared_ptr<MenuNode> menu) {
  app_menu_ = std::move(menu);
  // The application menu's accelerators belong to every window, so each one is rebuilt.
  for (const auto& label : app_.window_labels()) rebuild_window(label);
}

// Coalesces: any number of changes before the main loop runs produce a single rebuild. The weak
// flag skips the task if GtkMenus was destroyed first.
void GtkMenus::changed() {
  if (rebuild_posted_) return;
  rebuild_posted_ = true;
  post_to_main([this, alive = std::weak_ptr(alive_)] {
    if (alive.expired()) return;
    rebuild_posted_ = false;
    rebuild();
  });
}

void GtkMenus::rebuild() {
  for (const auto& label : app_.window_labels()) rebuild_window(label);
  for (GtkTrayIcon* icon : tray_icons_) icon->refresh_menu();
}

// Recreates the window's accelerator group each time. Only windows given their own menu get the
// menu bar and the box around the view.
void GtkMenus::rebuild_window(const std::string& label) {
  GtkWindowImpl* window = window_impl(label);
  // Checked after the lookup because window_impl would map an empty label to a default window.
  if (window == nullptr || label.empty()) return;
  GtkWidget* toplevel = window->widget();

  // Accelerators: the window menu's and the application menu's, which then replaces the default.
  if (auto held = accelerators_.find(label); held != accelerators_.end()) {
    gtk_window_remove_accel_group(GTK_WINDOW(toplevel), held->second);
    g_object_unref(held->second);
    accelerators_.erase(held);
  }
  if (app_menu_) {
    std::vector<GtkAccelGroup*> others;
    // The list of groups is copied first so that removing groups does not change the list being
    // walked.
    for (GSList* group = gtk_accel_groups_from_object(G_OBJECT(toplevel)); group != nullptr; group = group->next) {
      others.push_back(GTK_ACCEL_GROUP(group->data));
    }
    for (GtkAccelGroup* group : others) gtk_window_remove_accel_group(GTK_WINDOW(toplevel), group);
  }
  GtkAccelGroup* group = gtk_accel_group_new();
  accelerators_[label] = group;
  auto shown = window_menus_.find(label);
  if (shown != window_menus_.end() && shown->second.menu) {
    connect_accelerators(*this, group, *shown->second.menu, label, alive_);
  }
  // Window-menu accelerators are connected before the application menu's into the same group.
  if (app_menu_) connect_accelerators(*this, group, *app_menu_, label, alive_);
  gtk_window_add_accel_group(GTK_WINDOW(toplevel), group);

  // A window without its own menu entry keeps its layout untouched.
  if (shown == window_menus_.end()) return;
  // The menu bar sits above the web view: the view moves into a box the first time.
  GtkWidget* view = GTK_WIDGET(window->gtk_webview().view());
  GtkWidget* box = gtk_widget_get_parent(view);
  if (box == toplevel) {
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The extra reference keeps the view alive while it is out of any container, since removal
    // drops the toplevel's reference.
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(toplevel), view);
    gtk_box_pack_end(GTK_BOX(box), view, TRUE, TRUE, 0);
    g_object_unref(view);
    gtk_container_add(GTK_CONTAINER(toplevel), box);
    gtk_widget_show(box);
  }
  if (GtkWidget* old = shown->second.bar) {
    // The weak pointer nulls bar if the widget is destroyed elsewhere. It is removed before the
    // explicit destroy so the field is cleared here instead.
    g_object_remove_weak_pointer(G_OBJECT(old), reinterpret_cast<gpointer*>(&shown->second.bar));
    shown->second.bar = nullptr;
    gtk_widget_destroy(old);
  }
  // A null menu leaves the box in place with no bar.
  if (!shown->second.menu) return;
  GtkWidget* bar = gtk_menu_bar_new();
  fill_menu_shell(*this, bar, *shown->second.menu, label, alive_);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  // Moved to index 0 so the bar sits above the view in the vertical box.
  gtk_box_reorder_child(GTK_BOX(box), bar, 0);
  gtk_widget_show_all(bar);
  shown->second.bar = bar;
  g_object_add_weak_pointer(G_OBJECT(bar), reinterpret_cast<gpointer*>(&shown->second.bar));
}

}  // namespace shell::gtk
