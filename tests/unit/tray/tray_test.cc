/*
 * Tests a StatusNotifierItem tray over a real session D-Bus. The test process plays the tray host
 * on a private connection of its own, calling the item and dbusmenu interfaces and reading
 * properties at the tray's bus name. Every wait goes through wait_until, which iterates the
 * default main context; that is how both the asynchronous calls complete and the tray serves them.
 * FakeWatcher owns the watcher name on a further connection, so registration can be checked with
 * the watcher there first and with it appearing later. main records whether GTK found a display,
 * and the popup test is skipped without one.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/sni_handles.h"
#include "shell/gtk/sni_tray.h"

namespace {

using shell::gtk::SniCallbacks;
using shell::gtk::SniIcon;
using shell::gtk::SniMenuEntry;
using shell::gtk::SniTray;
using shell::gtk::sni::ObjectPtr;
using shell::gtk::sni::VariantPtr;

// Object paths and interfaces the host calls on the tray, and the well-known name a tray host's
// watcher owns.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// Set in main from gtk_init_check.
bool has_display = false;

// Runs the main context until done() holds or ten seconds pass.
bool wait_until(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  // The 10 ms timer wakes the blocking iteration even when nothing else happens, so the deadline
  // is checked at least that often.
  const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                   nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

ObjectPtr<GDBusConnection> session_connection() {
  // A new private connection on each call, not the shared one, so host and watcher appear as
  // separate peers. It authenticates and registers as a message bus client, and gives null when no
  // session bus address is known.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  ObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  g_free(address);
  return connection;
}

struct Reply {
  VariantPtr value;  // the reply tuple, or empty on error
  std::string error;
};

// An asynchronous call completed by running the main context: the tray answers on it too.
Reply call(GDBusConnection* connection, const std::string& destination, const char* path,
           const char* interface, const char* method, GVariant* parameters) {
  // Lives on this stack frame; the completion callback writes through its pointer.
  struct Pending {
    bool done = false;
    Reply reply;
  } pending;
  g_dbus_connection_call(
      connection, destination.c_str(), path, interface, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 4000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        GError* error = nullptr;
        // The reply tuple is taken over by VariantPtr; on error the value stays empty and the
        // message is kept.
        pending->reply.value.reset(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        if (error != nullptr) {
          pending->reply.error = error->message;
          g_error_free(error);
        }
        pending->done = true;
      },
      &pending);
  // The call times out before the wait does, so the callback never outlives `pending`.
  wait_until([&] { return pending.done; });
  return std::move(pending.reply);
}

std::string printed(GVariant* value) {
  // Printed with type annotations, which is why the expected strings contain uint32, @as and
  // objectpath.
  gchar* text = g_variant_print(value, TRUE);
  std::string result = text;
  g_free(text);
  return result;
}

// The first element of a reply tuple, unwrapping a variant.
VariantPtr first(const Reply& reply) {
  if (!reply.value) return nullptr;
  // Properties.Get answers (v), so the variant is unwrapped; other replies give back their first
  // element as it is.
  VariantPtr child(g_variant_get_child_value(reply.value.get(), 0));
  if (g_variant_is_of_type(child.get(), G_VARIANT_TYPE_VARIANT))
    return VariantPtr(g_variant_get_variant(child.get()));
  return child;
}

bool name_has_owner(GDBusConnection* connection, const std::string& name) {
  const Reply reply = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name.c_str()));
  // A failed call counts as no owner.
  return reply.value && g_variant_get_boolean(first(reply).get());
}

// 32x32 with each pixel distinct enough to catch swapped channels, rows or columns.
SniIcon test_icon() {
  // R is x, G is 100 plus y, B is 200 plus x mod 8, and A is 150 plus y, so channels, rows and
  // columns each differ. For example, x=9 and y=0 give RGBA (9, 100, 201, 150).
  SniIcon icon{32, 32, {}};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      icon.rgba.push_back(static_cast<std::uint8_t>(x));
      icon.rgba.push_back(static_cast<std::uint8_t>(100 + y));
      icon.rgba.push_back(static_cast<std::uint8_t>(200 + (x % 8)));
      icon.rgba.push_back(static_cast<std::uint8_t>(150 + y));
    }
  }
  return icon;
}

std::vector<SniMenuEntry> tray_menu() {
  // The entries are id, label and enabled; in layouts they become items 1 and 2 in this order.
  return {{"show", "Open QORVAL", true}, {"quit", "Quit QORVAL", true}};
}

// Stands in for a tray host's org.kde.StatusNotifierWatcher on its own connection.
class FakeWatcher {
 public:
  // Introspection data for the one method, which the vtable serves. Each call stores the service
  // string and answers with an empty reply. The name is acquired asynchronously, so owned turns
  // true only from the callback, and tests wait on it. The destructor undoes the steps in reverse:
  // unown, unregister, close the connection, free the node info.
  FakeWatcher() : connection_(session_connection()) {
    static const char* xml =
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/>"
        "</method></interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
          const gchar* service = nullptr;
          // The &s form borrows the string from parameters, and it is copied into registered
          // before the handler returns.
          g_variant_get(parameters, "(&s)", &service);
          static_cast<FakeWatcher*>(self)->registered.emplace_back(service);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(
        connection_.get(), "/StatusNotifierWatcher", info_->interfaces[0], &vtable, this, nullptr,
        nullptr);
    owner_ = g_bus_own_name_on_connection(
        connection_.get(), kWatcherName, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakeWatcher*>(self)->owned = true;
        },
        nullptr, this, nullptr);
  }
  ~FakeWatcher() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(connection_.get(), registration_);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    g_dbus_node_info_unref(info_);
  }
  FakeWatcher(const FakeWatcher&) = delete;
  FakeWatcher& operator=(const FakeWatcher&) = delete;

  bool owned = false;
  std::vector<std::string> registered;

 private:
  ObjectPtr<GDBusConnection> connection_;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
};

class TrayTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = session_connection();
    // Without a session bus there is nothing to test against, so the test stops here.
    ASSERT_TRUE(host_) << "no session bus";
  }

  void TearDown() override {
    // Unsubscribes first, so no signal callback writes into signals_ after the fixture is gone.
    for (const guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(host_.get(), id);
  }

  std::unique_ptr<SniTray> make_tray(SniIcon icon = test_icon()) {
    SniCallbacks callbacks;
    // The callbacks count into the fixture, so tests compare the counts against the calls they
    // made.
    callbacks.activate = [this] { ++activations_; };
    callbacks.secondary_activate = [this] { ++secondary_activations_; };
    callbacks.menu_item = [this](const std::string& id) { chosen_.push_back(id); };
    auto tray = SniTray::create(std::move(icon), "QORVAL", tray_menu(), std::move(callbacks));
    EXPECT_TRUE(tray);
    // The tray can be reached from the host only once its bus name has an owner, so creation waits
    // for that.
    EXPECT_TRUE(wait_until([&] { return name_has_owner(host_.get(), tray->bus_name()); }));
    return tray;
  }

  Reply call_item(const SniTray& tray, const char* method, GVariant* parameters) {
    return call(host_.get(), tray.bus_name(), kItemPath, kItemInterface, method, parameters);
  }
  Reply call_menu(const SniTray& tray, const char* method, GVariant* parameters) {
    return call(host_.get(), tray.bus_name(), kMenuPath, kMenuInterface, method, parameters);
  }
  VariantPtr property(const SniTray& tray, const char* path, const char* interface,
                      const char* name) {
    return first(call(host_.get(), tray.bus_name(), path, "org.freedesktop.DBus.Properties",
                      "Get", g_variant_new("(ss)", interface, name)));
  }

  // Collects the names of the signals the tray sends on path.
  void watch_signals(const char* path) {
    // Matches any sender, interface and member on the path, appending each signal's name to
    // signals_.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        host_.get(), nullptr, nullptr, nullptr, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
           GVariant*, gpointer signals) {
          static_cast<std::vector<std::string>*>(signals)->emplace_back(signal);
        },
        &signals_, nullptr));
  }
  bool signal_seen(const std::string& name) {
    return std::find(signals_.begin(), signals_.end(), name) != signals_.end();
  }

  ObjectPtr<GDBusConnection> host_;
  int activations_ = 0;
  int secondary_activations_ = 0;
  std::vector<std::string> chosen_;
  std::vector<std::string> signals_;
  std::vector<guint> subscriptions_;
};

TEST_F(TrayTest, PropertiesDescribeItemAndMenu) {
  auto tray = make_tray();
  struct Case {
    const char* path;
    const char* interface;
    const char* name;
    const char* expected;
  };
  // Expected values in the annotated print format. Title and ToolTip carry the title given to
  // create, and Menu points at the menu path.
  const Case cases[] = {
      {kItemPath, kItemInterface, "Category", "'ApplicationStatus'"},
      {kItemPath, kItemInterface, "Title", "'QORVAL'"},
      {kItemPath, kItemInterface, "Status", "'Active'"},
      {kItemPath, kItemInterface, "WindowId", "0"},
      {kItemPath, kItemInterface, "IconName", "''"},
      {kItemPath, kItemInterface, "ToolTip", "('', @a(iiay) [], 'QORVAL', '')"},
      {kItemPath, kItemInterface, "ItemIsMenu", "false"},
      {kItemPath, kItemInterface, "Menu", "objectpath '/MenuBar'"},
      {kMenuPath, kMenuInterface, "Version", "uint32 3"},
      {kMenuPath, kMenuInterface, "TextDirection", "'ltr'"},
      {kMenuPath, kMenuInterface, "Status", "'normal'"},
      {kMenuPath, kMenuInterface, "IconThemePath", "@as []"},
  };
  for (const Case& c : cases) {
    const VariantPtr value = property(*tray, c.path, c.interface, c.name);
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(printed(value.get()), c.expected) << c.name;
  }
  const VariantPtr id = property(*tray, kItemPath, kItemInterface, "Id");
  ASSERT_TRUE(id);
  // The Id is checked only for not being empty.
  EXPECT_STRNE(g_variant_get_string(id.get(), nullptr), "");

  const Reply all = call(host_.get(), tray->bus_name(), kItemPath,
                         "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", kItemInterface));
  ASSERT_TRUE(all.value) << all.error;
  const VariantPtr all_properties = first(all);
  const VariantPtr is_menu(g_variant_lookup_value(all_properties.get(), "ItemIsMenu", nullptr));
  ASSERT_TRUE(is_menu);
  EXPECT_FALSE(g_variant_get_boolean(is_menu.get()));
  // The bus name starts with the item interface followed by a dash; the suffix differs per tray,
  // as the two-tray test shows.
  EXPECT_TRUE(g_str_has_prefix(tray->bus_name().c_str(), "org.kde.StatusNotifierItem-"));
}

TEST_F(TrayTest, IconPixmapIsArgbInNetworkOrder) {
  auto tray = make_tray();
  const VariantPtr pixmaps = property(*tray, kItemPath, kItemInterface, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  // A single pixmap for the single icon.
  ASSERT_EQ(g_variant_n_children(pixmaps.get()), 1u);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes_raw = nullptr;
  g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &width, &height, &bytes_raw);
  const VariantPtr bytes(bytes_raw);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  gsize size = 0;
  const auto* data =
      static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes.get(), &size, 1));
  ASSERT_EQ(size, 32u * 32u * 4u);
  // Pixel x=5, y=3 was RGBA (5, 103, 205, 153).
  const std::uint8_t* pixel = data + (3 * 32 + 5) * 4;
  EXPECT_EQ(pixel[0], 153);  // A
  EXPECT_EQ(pixel[1], 5);    // R
  EXPECT_EQ(pixel[2], 103);  // G
  EXPECT_EQ(pixel[3], 205);  // B
}

TEST_F(TrayTest, IconWithWrongByteCountGivesNoPixmap) {
  // One row's worth of bytes short: the property still exists, but as an empty array.
  auto tray = make_tray(SniIcon{32, 32, std::vector<std::uint8_t>(32 * 31 * 4, 0xff)});
  const VariantPtr pixmaps = property(*tray, kItemPath, kItemInterface, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  EXPECT_EQ(g_variant_n_children(pixmaps.get()), 0u);
}

TEST_F(TrayTest, ItemMethodsReachTheirCallbacks) {
  auto tray = make_tray();
  ASSERT_TRUE(call_item(*tray, "Activate", g_variant_new("(ii)", 10, 20)).value);
  EXPECT_EQ(activations_, 1);
  EXPECT_EQ(secondary_activations_, 0);

  ASSERT_TRUE(call_item(*tray, "SecondaryActivate", g_variant_new("(ii)", 10, 20)).value);
  EXPECT_EQ(activations_, 1);
  EXPECT_EQ(secondary_activations_, 1);

  // Scroll is answered, but it reaches none of the callbacks.
  ASSERT_TRUE(call_item(*tray, "Scroll", g_variant_new("(is)", 120, "vertical")).value);
  EXPECT_EQ(activations_, 1);
  EXPECT_EQ(secondary_activations_, 1);
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(TrayTest, LayoutListsTheEntries) {
  auto tray = make_tray();
  // Parent 0, depth -1 and no property names give the whole tree with all properties: revision 1,
  // a root with children-display set to submenu, and items 1 and 2.
  const Reply reply =
      call_menu(*tray, "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_TRUE(reply.value) << reply.error;
  EXPECT_EQ(printed(reply.value.get()),
            "(uint32 1, (0, {'children-display': <'submenu'>}, "
            "[<(1, {'type': <'standard'>, 'label': <'Open QORVAL'>, 'enabled': <true>, "
            "'visible': <true>}, @av [])>, "
            "<(2, {'type': <'standard'>, 'label': <'Quit QORVAL'>, 'enabled': <true>, "
            "'visible': <true>}, @av [])>]))");

  const char* label_only[] = {"label", nullptr};
  // Parent 2 returns just that item, and the name list narrows it to its label.
  const Reply labels =
      call_menu(*tray, "GetLayout", g_variant_new("(ii^as)", 2, -1, label_only));
  ASSERT_TRUE(labels.value) << labels.error;
  EXPECT_EQ(printed(labels.value.get()), "(uint32 1, (2, {'label': <'Quit QORVAL'>}, @av []))");

  const Reply shallow =
      call_menu(*tray, "GetLayout", g_variant_new("(ii^as)", 0, 0, label_only));
  ASSERT_TRUE(shallow.value) << shallow.error;
  EXPECT_EQ(printed(shallow.value.get()), "(uint32 1, (0, @a{sv} {}, @av []))");

  // Asking for the layout under an id with no item yields an error reply.
  EXPECT_FALSE(call_menu(*tray, "GetLayout", g_variant_new("(ii^as)", 7, -1, label_only)).value);
}

TEST_F(TrayTest, ClickedEventChoosesTheEntryOthersAreIgnored) {
  auto tray = make_tray();
  struct Case {
    gint32 id;
    const char* kind;
    std::optional<std::string> chosen;
  };
  // Only clicked on item 1 or 2 chooses an entry. The root, unknown ids, other event kinds and an
  // empty kind are ignored, yet every call still succeeds.
  const Case cases[] = {
      {1, "clicked", "show"}, {2, "clicked", "quit"},  {0, "clicked", std::nullopt},
      {3, "clicked", std::nullopt}, {-1, "clicked", std::nullopt},
      {1, "hovered", std::nullopt}, {2, "opened", std::nullopt}, {1, "", std::nullopt},
  };
  for (const Case& c : cases) {
    chosen_.clear();
    const Reply reply = call_menu(
        *tray, "Event",
        g_variant_new("(isvu)", c.id, c.kind, g_variant_new_string(""), 0u));
    EXPECT_TRUE(reply.value) << c.id << " " << c.kind << ": " << reply.error;
    if (c.chosen) {
      EXPECT_EQ(chosen_, std::vector<std::string>{*c.chosen}) << c.id << " " << c.kind;
    } else {
      EXPECT_TRUE(chosen_.empty()) << c.id << " " << c.kind;
    }
  }
  EXPECT_EQ(activations_, 0);
}

TEST_F(TrayTest, EventGroupChoosesKnownEntriesAndReportsUnknownIds) {
  auto tray = make_tray();
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  g_variant_builder_add(&events, "(isvu)", 2, "clicked", g_variant_new_int32(0), 0u);
  g_variant_builder_add(&events, "(isvu)", 9, "clicked", g_variant_new_int32(0), 0u);
  g_variant_builder_add(&events, "(isvu)", 1, "hovered", g_variant_new_int32(0), 0u);
  // The reply lists the ids with no item, here 9. The hovered event on item 1 neither chooses nor
  // is reported.
  const Reply reply = call_menu(*tray, "EventGroup", g_variant_new("(a(isvu))", &events));
  ASSERT_TRUE(reply.value) << reply.error;
  EXPECT_EQ(printed(reply.value.get()), "([9],)");
  EXPECT_EQ(chosen_, std::vector<std::string>{"quit"});
}

TEST_F(TrayTest, PropertyQueriesAndAboutToShow) {
  auto tray = make_tray();
  const gint32 ids[] = {2, 42};
  const char* names[] = {"label", "enabled", nullptr};
  // Id 42 has no item and is left out of the reply without an error.
  const Reply group = call_menu(
      *tray, "GetGroupProperties",
      g_variant_new("(@ai^as)",
                    g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids, 2, sizeof(gint32)),
                    names));
  ASSERT_TRUE(group.value) << group.error;
  EXPECT_EQ(printed(group.value.get()),
            "([(2, {'label': <'Quit QORVAL'>, 'enabled': <true>})],)");

  const Reply label = call_menu(*tray, "GetProperty", g_variant_new("(is)", 1, "label"));
  ASSERT_TRUE(label.value) << label.error;
  EXPECT_EQ(printed(first(label).get()), "'Open QORVAL'");
  // An unknown id or an unknown property makes GetProperty fail.
  EXPECT_FALSE(call_menu(*tray, "GetProperty", g_variant_new("(is)", 5, "label")).value);
  EXPECT_FALSE(call_menu(*tray, "GetProperty", g_variant_new("(is)", 1, "icon-name")).value);

  const Reply about = call_menu(*tray, "AboutToShow", g_variant_new("(i)", 0));
  ASSERT_TRUE(about.value) << about.error;
  // AboutToShow answers false.
  EXPECT_EQ(printed(about.value.get()), "(false,)");

  const gint32 show_ids[] = {0, 1, 8};
  const Reply about_group = call_menu(
      *tray, "AboutToShowGroup",
      g_variant_new("(@ai)",
                    g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, show_ids, 3, sizeof(gint32))));
  ASSERT_TRUE(about_group.value) << about_group.error;
  // No updates are needed; id 8 is reported as having no item, while 0 and 1 pass.
  EXPECT_EQ(printed(about_group.value.get()), "(@ai [], [8])");
}

TEST_F(TrayTest, SetMenuAnnouncesTheNewLayout) {
  auto tray = make_tray();
  watch_signals(kMenuPath);
  // The label Save_as is published as Save__as, with the underscore doubled, since dbusmenu labels
  // use an underscore to mark mnemonics. The revision becomes 2, and ids start again at 1.
  tray->set_menu({{"save", "Save_as", true}, {"off", "Unavailable", false}});
  ASSERT_TRUE(wait_until([&] { return signal_seen("LayoutUpdated"); }));

  const char* names[] = {"label", "enabled", nullptr};
  const Reply layout = call_menu(*tray, "GetLayout", g_variant_new("(ii^as)", 0, -1, names));
  ASSERT_TRUE(layout.value) << layout.error;
  EXPECT_EQ(printed(layout.value.get()),
            "(uint32 2, (0, @a{sv} {}, ["
            "<(1, {'label': <'Save__as'>, 'enabled': <true>}, @av [])>, "
            "<(2, {'label': <'Unavailable'>, 'enabled': <false>}, @av [])>]))");

  // The disabled entry is clicked first and the enabled one second.
  for (const gint32 id : {2, 1}) {
    ASSERT_TRUE(call_menu(*tray, "Event",
                          g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u))
                    .value);
  }
  EXPECT_EQ(chosen_, std::vector<std::string>{"save"});  // the disabled entry is not chosen
}

TEST_F(TrayTest, SetTooltipAndIconAnnounceTheChange) {
  auto tray = make_tray();
  watch_signals(kItemPath);
  // The tooltip text also becomes the Title, so both change signals are awaited.
  tray->set_tooltip("QORVAL (2 unread)");
  ASSERT_TRUE(wait_until([&] { return signal_seen("NewToolTip") && signal_seen("NewTitle"); }));
  EXPECT_EQ(printed(property(*tray, kItemPath, kItemInterface, "ToolTip").get()),
            "('', @a(iiay) [], 'QORVAL (2 unread)', '')");
  EXPECT_EQ(printed(property(*tray, kItemPath, kItemInterface, "Title").get()),
            "'QORVAL (2 unread)'");

  // RGBA (1, 2, 3, 4) is published as ARGB (4, 1, 2, 3).
  tray->set_icon(SniIcon{1, 1, {1, 2, 3, 4}});
  ASSERT_TRUE(wait_until([&] { return signal_seen("NewIcon"); }));
  EXPECT_EQ(printed(property(*tray, kItemPath, kItemInterface, "IconPixmap").get()),
            "[(1, 1, [byte 0x04, 0x01, 0x02, 0x03])]");
}

TEST_F(TrayTest, RegistersWithWatcherPresentAtStart) {
  FakeWatcher watcher;
  // The watcher owns its name before the tray exists.
  ASSERT_TRUE(wait_until([&] { return watcher.owned; }));
  auto tray = make_tray();
  ASSERT_TRUE(wait_until([&] { return !watcher.registered.empty(); }));
  EXPECT_EQ(watcher.registered, std::vector<std::string>{tray->bus_name()});
}

TEST_F(TrayTest, RegistersWithWatcherAppearingLater) {
  // There must be no watcher yet for this case to mean anything.
  ASSERT_FALSE(name_has_owner(host_.get(), kWatcherName));
  auto tray = make_tray();  // no watcher: still a working item
  ASSERT_TRUE(call_item(*tray, "Activate", g_variant_new("(ii)", 0, 0)).value);
  EXPECT_EQ(activations_, 1);

  FakeWatcher watcher;
  // The tray registers once the watcher's name appears.
  ASSERT_TRUE(wait_until([&] { return !watcher.registered.empty(); }));
  EXPECT_EQ(watcher.registered, std::vector<std::string>{tray->bus_name()});
}

TEST_F(TrayTest, TwoTraysLiveSideBySideAndLeaveTheBusWhenDestroyed) {
  auto first_tray = make_tray();
  auto second_tray = make_tray();
  EXPECT_NE(first_tray->bus_name(), second_tray->bus_name());
  ASSERT_TRUE(call_item(*second_tray, "Activate", g_variant_new("(ii)", 0, 0)).value);
  ASSERT_TRUE(call_item(*first_tray, "Activate", g_variant_new("(ii)", 0, 0)).value);
  EXPECT_EQ(activations_, 2);

  const std::string name = first_tray->bus_name();
  first_tray.reset();
  // Destroying the first tray releases its bus name while the second keeps its own.
  EXPECT_TRUE(wait_until([&] { return !name_has_owner(host_.get(), name); }));
  EXPECT_TRUE(name_has_owner(host_.get(), second_tray->bus_name()));
}

TEST(TrayWithoutBus, CreateSucceedsAndUpdatesAreHarmless) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string address = saved != nullptr ? saved : "";
  // Points the session bus at a socket that does not exist; the old address is restored right
  // after create.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qorval-test-bus", 1);
  auto tray = SniTray::create(test_icon(), "QORVAL", tray_menu(), {});
  if (saved != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  ASSERT_TRUE(tray);
  // Even without a bus, the tray still has a name with the usual prefix, and the setters that
  // follow must not fail.
  EXPECT_TRUE(g_str_has_prefix(tray->bus_name().c_str(), "org.kde.StatusNotifierItem-"));
  tray->set_menu({});
  tray->set_tooltip("x");
  tray->set_icon({});
}

// The open menu: the visible GtkMenu among the toplevel popups.
GtkMenu* shown_popup_menu() {
  // Popped-up menus live inside toplevel windows. Of the visible ones, the last found is returned.
  GList* toplevels = gtk_window_list_toplevels();
  GtkMenu* found = nullptr;
  for (GList* node = toplevels; node != nullptr; node = node->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(node->data));
    if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_visible(child))
      found = GTK_MENU(child);
  }
  g_list_free(toplevels);
  return found;
}

TEST_F(TrayTest, ContextMenuPopsUpTheEntries) {
  if (!has_display) GTEST_SKIP() << "no display";
  auto tray = make_tray();
  // ContextMenu makes the tray pop up a GTK menu built from its entries.
  ASSERT_TRUE(call_item(*tray, "ContextMenu", g_variant_new("(ii)", 5, 5)).value);
  GtkMenu* menu = nullptr;
  ASSERT_TRUE(wait_until([&] { return (menu = shown_popup_menu()) != nullptr; }));

  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  std::vector<std::string> labels;
  for (GList* node = items; node != nullptr; node = node->next)
    labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(node->data)));
  EXPECT_EQ(labels, (std::vector<std::string>{"Open QORVAL", "Quit QORVAL"}));
  ASSERT_EQ(g_list_length(items), 2u);
  // Activating the second item chooses "quit" without counting an activation, and the menu closes
  // afterwards.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(g_list_nth_data(items, 1)), TRUE);
  g_list_free(items);

  EXPECT_EQ(chosen_, std::vector<std::string>{"quit"});
  EXPECT_EQ(activations_, 0);
  EXPECT_TRUE(wait_until([&] { return shown_popup_menu() == nullptr; }));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // gtk_init_check returns false instead of aborting when there is no display. It runs after
  // InitGoogleTest, which has already taken out the gtest flags.
  has_display = gtk_init_check(&argc, &argv);
  return RUN_ALL_TESTS();
}
