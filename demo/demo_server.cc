// The bundled demo chat service: serves the demo page, notes when a page has loaded, and answers
// the release endpoint with "no update".
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SITE_DIR PORT\n", argv[0]);
    return 2;
  }
  const std::string site = argv[1];
  const int port = std::atoi(argv[2]);
  std::atomic<int> loads{0};

  httplib::Server server;
  if (!server.set_mount_point("/", site)) {
    std::fprintf(stderr, "demo server: no such folder: %s\n", site.c_str());
    return 1;
  }
  server.Post("/loaded", [&loads](const httplib::Request&, httplib::Response& response) {
    ++loads;
    response.status = 204;
  });
  server.Get("/status", [&loads](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"loads\":" + std::to_string(loads.load()) + "}", "application/json");
  });
  server.Get("/releases/latest.json", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "demo server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("demo chat service on http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
