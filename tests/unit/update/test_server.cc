#include "test_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace update_test {

// Names compare case-insensitively; the first match in the multimap's order wins, and an absent
// header gives an empty string.
std::string SeenRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

// The handler reaches Impl through a raw pointer, which stays valid because the destructor joins
// the server thread before impl_ is destroyed.
struct TestServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  // Guards routes and seen, which the server thread and the test thread use at the same time.
  mutable std::mutex lock;
  std::map<std::string, std::function<Reply(const SeenRequest&)>> routes;
  std::vector<SeenRequest> seen;
};

namespace {

void serve(TestServer::Impl& impl, const httplib::Request& request, httplib::Response& response) {
  // target keeps the query string, while routes are matched on request.path, which has none.
  SeenRequest seen{request.target, {}};
  for (const auto& [key, value] : request.headers) seen.headers.emplace(key, value);
  std::function<Reply(const SeenRequest&)> answer;
  {
    std::lock_guard guard(impl.lock);
    impl.seen.push_back(seen);
    // The handler is copied out under the lock and called after it is released, so a slow answer
    // does not block route() or requests().
    if (auto it = impl.routes.find(request.path); it != impl.routes.end()) answer = it->second;
  }
  // An unrouted path answers 404 with no body.
  if (!answer) {
    response.status = 404;
    return;
  }
  Reply reply = answer(seen);
  response.status = reply.status;
  for (const auto& [key, value] : reply.headers) response.set_header(key, value);
  if (reply.frames.empty()) {
    // Without frames, content is set only for a non-empty body or status 200, so {.status = 204}
    // sends nothing while an empty 200 still gets its content type.
    if (!reply.body.empty() || reply.status == 200) response.set_content(reply.body, reply.content_type);
    return;
  }
  // The frames go into a shared_ptr because httplib calls the provider after serve has returned.
  auto frames = std::make_shared<std::vector<std::string>>(reply.frames);
  auto delay = reply.frame_delay;
  // Content-Length is the sum of the frame sizes, e.g. frames of 100, 100 and the package's
  // remaining bytes add up to the package size.
  if (reply.announce_length) {
    std::size_t total = 0;
    for (const auto& frame : *frames) total += frame.size();
    response.set_content_provider(
        total, reply.content_type,
        [frames, delay, index = std::size_t{0}](size_t, size_t, httplib::DataSink& sink) mutable {
          // httplib's offset and length are ignored: each call writes the next frame, and once all
          // frames are sent the call writes nothing and returns true.
          if (index < frames->size()) {
            std::this_thread::sleep_for(delay);
            const auto& frame = (*frames)[index++];
            sink.write(frame.data(), frame.size());
          }
          return true;
        });
  } else {
    response.set_chunked_content_provider(
        reply.content_type,
        [frames, delay, index = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
          // In chunked mode the end of the body is signalled by sink.done() after the last frame.
          if (index == frames->size()) {
            sink.done();
            return true;
          }
          std::this_thread::sleep_for(delay);
          const auto& frame = (*frames)[index++];
          sink.write(frame.data(), frame.size());
          return true;
        });
  }
}

}  // namespace

TestServer::TestServer(std::unique_ptr<Impl> impl, bool tls) : impl_(std::move(impl)), tls_(tls) {
  // The ".*" pattern sends every GET path to serve.
  impl_->server->Get(".*", [impl = impl_.get()](const httplib::Request& request,
                                                httplib::Response& response) {
    serve(*impl, request, response);
  });
  // The chosen free port is kept for url() and port().
  port_ = impl_->server->bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until stop(), so it runs on its own thread.
  impl_->thread = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::unique_ptr<TestServer> TestServer::http() {
  auto impl = std::make_unique<Impl>();
  impl->server = std::make_unique<httplib::Server>();
  return std::unique_ptr<TestServer>(new TestServer(std::move(impl), false));
}

std::unique_ptr<TestServer> TestServer::https(const std::string& cert_file,
                                              const std::string& key_file) {
  auto impl = std::make_unique<Impl>();
  // SSLServer is used through the Server pointer, so HTTPS shares the same Impl and handler; only
  // url()'s scheme differs, through tls_.
  impl->server = std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str());
  return std::unique_ptr<TestServer>(new TestServer(std::move(impl), true));
}

TestServer::~TestServer() {
  // stop makes listen_after_bind return, which lets the join below finish.
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void TestServer::route(const std::string& path, std::function<Reply(const SeenRequest&)> answer) {
  std::lock_guard guard(impl_->lock);
  impl_->routes[path] = std::move(answer);
}

void TestServer::route(const std::string& path, Reply reply) {
  // The fixed reply is copied into a closure that answers every request the same way.
  route(path, [reply](const SeenRequest&) { return reply; });
}

std::string TestServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<SeenRequest> TestServer::requests() const {
  std::lock_guard guard(impl_->lock);
  // Returns a copy, so callers can inspect it while the server goes on appending.
  return impl_->seen;
}

int refused_port() {
  // Binding a loopback socket to port 0 makes the kernel pick a free port, which getsockname then
  // reads back.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);  // bound but never listening: nothing accepts on this port now
  return ntohs(address.sin_port);
}

}  // namespace update_test
