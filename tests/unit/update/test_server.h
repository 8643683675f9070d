#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace update_test {

// What a route answers.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is sent in these frames, with a pause before each.
  std::vector<std::string> frames;
  bool announce_length = true;  // false: chunked transfer, no Content-Length
  std::chrono::milliseconds frame_delay{0};
};

struct SeenRequest {
  std::string target;  // path and query as sent
  std::multimap<std::string, std::string> headers;
  std::string header(const std::string& name) const;
};

// A release server on 127.0.0.1 with a free port, plain HTTP or HTTPS.
class TestServer {
 public:
  static std::unique_ptr<TestServer> http();
  static std::unique_ptr<TestServer> https(const std::string& cert_file, const std::string& key_file);
  ~TestServer();

  void route(const std::string& path, std::function<Reply(const SeenRequest&)> answer);
  void route(const std::string& path, Reply reply);
  std::string url(const std::string& path) const;  // "http(s)://127.0.0.1:port" + path
  std::vector<SeenRequest> requests() const;
  int port() const { return port_; }

  struct Impl;

 private:
  explicit TestServer(std::unique_ptr<Impl> impl, bool tls);
  std::unique_ptr<Impl> impl_;
  bool tls_;
  int port_ = 0;
};

// A local port that refuses connections.
int refused_port();

}  // namespace update_test
