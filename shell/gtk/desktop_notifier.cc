/*
 * Shows desktop notifications through the freedesktop Notifications service on the session bus,
 * and closes each one when it is clicked. The shared State connects to the bus on first use and
 * subscribes once to the ActionInvoked and NotificationClosed signals. deliver asks for the
 * server's capabilities, escapes the body when the server reads markup, sends Notify with a
 * default action and hints, and records the returned id. The signal handlers work from that set of
 * ids: an action closes a recorded notification, and a close forgets it.
 */
#include "shell/gtk/desktop_notifier.h"

#include <gio/gio.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "shell/gtk/sni_handles.h"

namespace shell::gtk {
namespace {

constexpr const char* bus_name = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
constexpr const char* interface_name = "org.freedesktop.Notifications";
// Each synchronous call waits at most this long, and deliver makes two of them, so a caller can
// block for about ten seconds.
constexpr int call_timeout_ms = 5000;

// Failures are only written to standard error and flushed at once; the caller of deliver sees no
// error.
void diagnose(const std::string& what) {
  std::fprintf(stderr, "notification not shown: %s\n", what.c_str());
  std::fflush(stderr);
}

// Builds the image-data hint as width, height, row stride (width * 4), alpha, 8 bits per sample, 4
// channels and the pixels. It returns null unless the buffer holds exactly width * height * 4
// bytes: a 2x3 icon needs 24. A null result leaves the hint out.
GVariant* image_data(const Icon& icon) {
  const auto expected = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected) return nullptr;
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.rgba.data(), icon.rgba.size(), 1);
  return g_variant_new("(iiibii@ay)", icon.width, icon.height, icon.width * 4, TRUE, 8, 4, pixels);
}

}  // namespace

struct DesktopNotifier::State {
  std::mutex mutex;  // guards everything below; never held across a bus call
  sni::ObjectPtr<GDBusConnection> connection;
  bool subscribed = false;
  guint action_subscription = 0;
  guint closed_subscription = 0;
  std::set<guint32> shown;  // ids of our notifications that may still be clicked

  // Closes our notification when its default action (a click) is invoked.
  static void on_action(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    auto* state = static_cast<State*>(data);
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    {
      std::lock_guard lock(state->mutex);
      // Signals from every sender on this interface arrive here, so an id not in the set is
      // ignored. Erasing the id also means each notification is closed at most once.
      if (state->shown.erase(id) == 0) return;
    }
    // The close is asynchronous and its reply is ignored; it is sent after the lock is released,
    // because the mutex is never held across a bus call.
    g_dbus_connection_call(connection, bus_name, object_path, interface_name, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr,
                           nullptr, nullptr);
  }

  // Forgets the id whatever the reason, so a later action for it does nothing.
  static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    auto* state = static_cast<State*>(data);
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    std::lock_guard lock(state->mutex);
    state->shown.erase(id);
  }

  // The session bus, connected on first use; the signal subscriptions run on the main context.
  GDBusConnection* bus(std::string& error) {
    std::lock_guard lock(mutex);
    // A failed connection is not cached, so the next delivery tries again.
    if (!connection) {
      sni::ErrorSlot failure;
      connection.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, failure.out()));
      if (!connection) {
        error = std::string("no session bus: ") + failure.message();
        return nullptr;
      }
    }
    // The handlers receive this raw State pointer; the destructor removes both subscriptions.
    if (!subscribed) {
      subscribed = true;
      action_subscription =
          g_dbus_connection_signal_subscribe(connection.get(), nullptr, interface_name, "ActionInvoked", object_path,
                                             nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_action, this, nullptr);
      closed_subscription = g_dbus_connection_signal_subscribe(connection.get(), nullptr, interface_name, "NotificationClosed",
                                         object_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_closed, this, nullptr);
    }
    return connection.get();
  }

  ~State() {
    // Without a connection, nothing was ever subscribed.
    if (!connection) return;
    if (action_subscription) g_dbus_connection_signal_unsubscribe(connection.get(), action_subscription);
    if (closed_subscription) g_dbus_connection_signal_unsubscribe(connection.get(), closed_subscription);
  }
};

DesktopNotifier::DesktopNotifier() : state_(std::make_shared<State>()) {}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::deliver(const NotificationRequest& request) {
  std::string error;
  GDBusConnection* connection = state_->bus(error);
  if (!connection) return diagnose(error);

  sni::ErrorSlot failure;
  sni::VariantPtr capabilities(g_dbus_connection_call_sync(connection, bus_name, object_path, interface_name,
                                                           "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                           G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr,
                                                           failure.out()));
  if (!capabilities) return diagnose(failure.message());
  // The capabilities are asked for on each delivery; only body-markup is looked for.
  bool markup = false;
  {
    GVariantIter* names = nullptr;
    g_variant_get(capabilities.get(), "(as)", &names);
    const gchar* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name)) {
      if (std::string_view(name) == "body-markup") markup = true;
    }
    g_variant_iter_free(names);
  }

  // A chat message is shown as typed, never read as markup.
  sni::CharsPtr escaped(markup ? g_markup_escape_text(request.body.c_str(), -1) : g_strdup(request.body.c_str()));

  // The action list holds pairs of key and label; the "default" key is the action a click on the
  // notification invokes.
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!request.desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(request.desktop_entry.c_str()));
  }
  if (request.sound_name) {
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(request.sound_name->c_str()));
  }
  if (GVariant* image = image_data(request.icon)) g_variant_builder_add(&hints, "{sv}", "image-data", image);

  sni::ErrorSlot notify_failure;
  // A replaces id of 0 makes a new notification, the icon name is empty, and -1 leaves the expiry
  // to the server.
  sni::VariantPtr reply(g_dbus_connection_call_sync(
      connection, bus_name, object_path, interface_name, "Notify",
      g_variant_new("(susssasa{sv}i)", request.app_name.c_str(), 0u, "", request.summary.c_str(), escaped.get(),
                    &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, notify_failure.out()));
  if (!reply) return diagnose(notify_failure.message());
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  // The id is recorded only after a successful reply, so that a click can close it.
  std::lock_guard lock(state_->mutex);
  state_->shown.insert(id);
}

}  // namespace shell::gtk
