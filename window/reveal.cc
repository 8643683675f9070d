/*
 * Shows files in the desktop file manager. reveal_items canonicalises the paths, turns them into
 * file URIs with GLib, and calls ShowItems over D-Bus through show_items. The deleters wrap GLib
 * objects so every return path frees them. When no session bus is reachable or nothing owns the
 * file manager name, the first path's parent folder is opened with the default handler instead.
 * Any other D-Bus error is returned.
 */
#include "window/reveal.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

#include "window/launch.h"

namespace opener {
namespace {

// Ten seconds for the ShowItems call before it fails with a timeout error.
constexpr int call_timeout_ms = 10000;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

base::Result<std::vector<std::filesystem::path>> canonical_paths(const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> resolved;
  for (const auto& path : paths) {
    // The system would read such a path only up to the NUL byte.
    if (path.find('\0') != std::string::npos) return base::fail("a path holds a NUL byte");
    std::error_code error;
    // canonical also requires the path to exist, so a missing file fails here with the system's
    // text.
    auto canonical = std::filesystem::canonical(path, error);
    if (error) return base::fail(error.message() + ": " + path);
    resolved.push_back(std::move(canonical));
  }
  return resolved;
}

base::Result<std::string> file_uri(const std::filesystem::path& path) {
  GError* raw = nullptr;
  std::unique_ptr<char, GFree> uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
  ErrorPtr error(raw);
  if (!uri) return base::fail(error ? error->message : "cannot make a file URL of " + path.string());
  return std::string(uri.get());
}

enum class Shown { yes, no_file_manager };

base::Result<Shown> show_items(const std::vector<std::string>& uris) {
  GError* raw = nullptr;
  ConnectionPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr error(raw);
  // A session bus that cannot be reached is treated like a missing file manager and leads to the
  // fallback.
  if (!bus) return Shown::no_file_manager;

  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
  raw = nullptr;
  // The call takes the floating parameter tuple built from the "as" list. The second argument, the
  // startup ID, is left empty.
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &list, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &raw));
  error.reset(raw);
  if (reply) return Shown::yes;
  // Only these two errors mean no file manager is running. A timeout or a refusal from a running
  // one fails the request.
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    return Shown::no_file_manager;
  }
  return base::fail(std::string("the file manager did not answer: ") + (error ? error->message : "unknown error"));
}

}  // namespace

base::Result<void> reveal_items(const std::vector<std::string>& paths) {
  auto resolved = canonical_paths(paths);
  if (!resolved) return std::unexpected(resolved.error());
  std::vector<std::string> uris;
  for (const auto& path : *resolved) {
    auto uri = file_uri(path);
    if (!uri) return std::unexpected(uri.error());
    uris.push_back(std::move(*uri));
  }
  auto shown = show_items(uris);
  if (!shown) return std::unexpected(shown.error());
  // An empty list succeeds without showing anything. Otherwise, for example, /home/u/a.txt falls
  // back to opening /home/u.
  if (*shown == Shown::yes || resolved->empty()) return {};
  return open_with_default(resolved->front().parent_path().string());
}

}  // namespace opener
