// The bundled demo chat service: serves the demo chat page, notes when a page has loaded, and
// publishes the demo's releases (latest.json, the update package and its signature) from a
// release folder under /releases/; without one, the release endpoint answers "no update".
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<int> parse_port(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s SITE_DIR PORT [RELEASE_DIR]\n", argv[0]);
    return 2;
  }
  const std::string site = argv[1];
  const auto port = parse_port(argv[2]);
  if (!port) {
    std::fprintf(stderr, "demo server: \"%s\" is not a port number\n", argv[2]);
    return 2;
  }
  std::atomic<int> loads{0};

  httplib::Server server;
  // Address reuse only: a port that another program holds must stay taken (the library's default
  // also shares the port with other listeners).
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  if (!server.set_mount_point("/", site)) {
    std::fprintf(stderr, "demo server: no such folder: %s\n", site.c_str());
    return 1;
  }
  if (argc == 4) {
    if (!server.set_mount_point("/releases", argv[3])) {
      std::fprintf(stderr, "demo server: no such release folder: %s\n", argv[3]);
      return 1;
    }
  } else {
    server.Get("/releases/latest.json", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  }
  server.Post("/loaded", [&loads](const httplib::Request&, httplib::Response& response) {
    ++loads;
    response.status = 204;
  });
  server.Get("/status", [&loads](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"loads\":" + std::to_string(loads.load()) + "}", "application/json");
  });
  if (!server.bind_to_port("127.0.0.1", *port)) {
    std::fprintf(stderr, "demo server: cannot listen on 127.0.0.1:%d: the port is taken or not allowed\n", *port);
    return 1;
  }
  std::printf("demo chat service on http://127.0.0.1:%d/\n", *port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
