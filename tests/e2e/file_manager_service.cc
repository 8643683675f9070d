// A stand-in file manager for the end-to-end tests: owns org.freedesktop.FileManager1 on the
// session bus and appends the URIs of every ShowItems call to LOG, one per line, each call ended
// by a line "--". Writes LOG.ready once it owns the name; ends with its parent or on SIGTERM.
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startupId" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" name="uris" direction="in"/><arg type="s" name="startupId" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" name="uris" direction="in"/><arg type="s" name="startupId" direction="in"/></method>
  </interface>
</node>)";

std::string log_path;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  std::ofstream log(log_path, std::ios::app);
  GVariantIter* uris = nullptr;
  const gchar* startup = nullptr;
  g_variant_get(parameters, "(as&s)", &uris, &startup);
  const gchar* uri = nullptr;
  while (g_variant_iter_loop(uris, "&s", &uri)) log << method << " " << uri << "\n";
  g_variant_iter_free(uris);
  log << "--" << std::endl;
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};

void on_bus(GDBusConnection* connection, const gchar*, gpointer info) {
  g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                    static_cast<GDBusNodeInfo*>(info)->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) { std::ofstream(log_path + ".ready") << "ready\n"; }

void on_lost(GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LOG\n", argv[0]);
    return 2;
  }
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  log_path = argv[1];
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_lost, info, nullptr);
  g_main_loop_run(loop);
  return 0;
}
