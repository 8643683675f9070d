/*
 * Follows whether the desktop prefers a dark or a light colour scheme, drawing on two sources: the
 * settings portal over the session bus, and GTK's own settings. Both feed one process-wide
 * ThemeState. current_theme prefers a portal answer of dark or light and otherwise asks GTK.
 * watch_theme stores the callback and records the current theme as already reported. It then hooks
 * GTK setting notifications, subscribes to the portal's SettingChanged signal and sends an
 * asynchronous Read. Each of these paths ends in report, which calls back only when the computed
 * theme string differs from the last one reported.
 */
#include "shell/gtk/gtk_theme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* color_scheme = "color-scheme";

struct ThemeState {
  // The portal's answer: 1 dark, 2 light, 0 no preference; none while no portal has answered.
  std::optional<std::uint32_t> portal_scheme;
  // Set by watch_theme; report calls it only when it is non-empty.
  std::function<void(const std::string&)> changed;
  // The theme last passed to changed, or taken when watching began, so that unchanged
  // recomputations stay silent.
  std::string last_reported;
};

ThemeState& state() {
  // Allocated and never freed, so GTK and D-Bus callbacks arriving at any point still find it.
  static ThemeState* instance = new ThemeState();  // lives as long as the process
  return *instance;
}

// Without GTK settings the answer is light. Otherwise it is dark when prefer-dark is set or when
// the lower-cased theme name ends in "-dark", so a name like "X-Dark" counts as dark.
std::string gtk_preference() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return "light";
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  GCharPtr name(theme_name);
  GCharPtr lower(name ? g_ascii_strdown(name.get(), -1) : nullptr);
  const bool dark_name = lower && g_str_has_suffix(lower.get(), "-dark");
  return prefer_dark || dark_name ? "dark" : "light";
}

void report() {
  ThemeState& theme = state();
  const std::string now = current_theme();
  if (now == theme.last_reported) return;
  theme.last_reported = now;
  if (theme.changed) theme.changed(now);
}

// The value of a Read or SettingChanged answer: a variant that may hold another variant.
std::optional<std::uint32_t> scheme_of(GVariant* value) {
  // Takes its own reference so the loop can release each layer as it unwraps. Nested variants are
  // peeled until a non-variant remains, and only a uint32 yields a scheme.
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<std::uint32_t> scheme;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return scheme;
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
  const gchar* group = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The &s strings are borrowed from parameters, while the v value is a new reference that must be
  // released below.
  g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
  // Other settings are ignored. A color-scheme value that is not a uint32 clears portal_scheme,
  // which hands the decision back to GTK.
  if (g_strcmp0(group, appearance) == 0 && g_strcmp0(key, color_scheme) == 0) {
    state().portal_scheme = scheme_of(value);
    report();
  }
  if (value) g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  // The error is discarded. A failed or timed-out Read leaves portal_scheme empty.
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!answer) return;  // no portal: GTK's settings decide
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  state().portal_scheme = scheme_of(value);
  g_variant_unref(value);
  g_variant_unref(answer);
  report();
}

}  // namespace

std::string current_theme() {
  const auto& scheme = state().portal_scheme;
  // Comparing an empty optional with a value is false, so no answer, 0 or any other number falls
  // through to GTK.
  if (scheme == 1u) return "dark";
  if (scheme == 2u) return "light";
  return gtk_preference();
}

void watch_theme(std::function<void(const std::string&)> changed) {
  ThemeState& theme = state();
  theme.changed = std::move(changed);
  theme.last_reported = current_theme();
  // Both notifications recompute through report, which drops repeats.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    auto on_notify = +[](GObject*, GParamSpec*, gpointer) { report(); };
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_notify), nullptr);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_notify), nullptr);
  }
  // Connects to the session bus synchronously. Without a bus only GTK's settings are followed.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  g_dbus_connection_signal_subscribe(bus, portal_name, settings_interface, "SettingChanged", portal_path, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  // The call times out after 2000 ms, and the answer arrives in on_read.
  g_dbus_connection_call(bus, portal_name, portal_path, settings_interface, "Read",
                         g_variant_new("(ss)", appearance, color_scheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, on_read, nullptr);
  // The connection stays open for the life of the process, like the subscription.
}

}  // namespace shell::gtk
