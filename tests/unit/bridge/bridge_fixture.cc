/*
 * Builds the application that the bridge tests run against on the headless backend, and gives them
 * helpers to call it. SetUp installs the bridge, a program command that counts quit_app and an
 * echoing updater facility. It builds the app with the embedded configuration and opens window
 * "main". post turns a Post into an ipc scheme request, and post_message feeds the message port.
 * Both drain the backend's queue, so answers have arrived before they return. TearDown drains
 * again before releasing the app.
 */
#include "tests/unit/bridge/bridge_fixture.h"

#include "bridge/args.h"
#include "bridge/install.h"
#include "bridge/invoke_key.h"
#include "config/embedded_context.h"
#include "shell/main_thread.h"

namespace bridge_test {
namespace {

// handle returns true only for "check". It echoes Bytes as a raw answer and JSON as an ok answer;
// any other command returns false.
class EchoUpdater final : public shell::Facility {
 public:
  std::string_view name() const override { return "updater"; }
  bool handle(shell::App&, shell::Invocation& call) override {
    if (call.command == "download") {
      // Answers, then claims not to know the command: the second answer must not reach the page.
      call.respond(shell::answer_ok());
      return false;
    }
    if (call.command != "check") return false;
    if (auto* bytes = std::get_if<shell::Bytes>(&call.body)) {
      call.respond(shell::AnswerRaw{*bytes});
    } else {
      call.respond(shell::answer_ok(std::get<shell::Json>(call.body)));
    }
    return true;
  }
};

}  // namespace

void BridgeFixture::SetUp() {
  shell::mark_main_thread();
  // The record is shared with the backend so that the fixture can reach created windows and their
  // web views.
  record = std::make_shared<shell::headless::HeadlessRecord>();
  shell::Builder builder(std::make_unique<shell::headless::HeadlessBackend>(record));
  bridge::install(builder);
  builder.commands([this](shell::App&, shell::Invocation& call) {
    // The match is exact, so "Quit_App" is not handled here.
    if (call.command != "quit_app") return false;
    ++quit_requests;
    call.respond(shell::answer_ok());
    return true;
  });
  builder.facility(std::make_unique<EchoUpdater>());
  auto context = config::make_embedded_context();
  // A fatal failure ends SetUp, and gtest then skips the test body.
  ASSERT_TRUE(context) << context.error().message;
  // The same const object is managed here and read back by tests through app->state<const
  // config::EmbeddedContext>().
  auto shared = std::make_shared<const config::EmbeddedContext>(std::move(*context));
  builder.manage(shared);
  auto built = builder.build(config::shell_context(*shared));
  ASSERT_TRUE(built) << built.error().message;
  app = std::move(*built);
  shell::WindowOptions options;
  options.label = "main";
  // own_page lies on own_origin, so calls from the page pass the origin gate.
  options.url = own_page;
  ASSERT_TRUE(app->create_window(options));
  // The newly created window is the last one in the record.
  view = &record->windows.back()->headless_webview();
  drain();
  // Clearing after the first drain leaves each test only the scripts its own calls cause.
  view->evaluated.clear();
}

void BridgeFixture::TearDown() {
  // Draining before reset lets queued work finish while the app still exists.
  drain();
  app.reset();
}

std::optional<shell::SchemeResponse> BridgeFixture::post(const Post& request, int* answers) {
  shell::SchemeRequest scheme;
  scheme.method = request.method;
  scheme.uri = "ipc://localhost/" + request.key;
  if (!request.content_type.empty()) scheme.headers.emplace_back("Content-Type", request.content_type);
  // invoke_key unset sends the real key, an empty string omits the header, and any other value is
  // sent as given.
  const std::string key = request.invoke_key.value_or(bridge::invoke_key());
  if (!request.invoke_key || !request.invoke_key->empty()) scheme.headers.emplace_back("Canopy-Invoke-Key", key);
  if (request.origin) scheme.headers.emplace_back("Origin", *request.origin);
  if (request.callback) scheme.headers.emplace_back("Canopy-Callback", *request.callback);
  if (request.error) scheme.headers.emplace_back("Canopy-Error", *request.error);
  for (const auto& header : request.extra_headers) scheme.headers.push_back(header);
  scheme.body.assign(request.body.begin(), request.body.end());
  scheme.body_error = request.body_error;

  // Shared so that the callback holds the storage whenever it runs. If it never runs, the optional
  // stays empty and post returns nothing.
  auto answer = std::make_shared<std::optional<shell::SchemeResponse>>();
  auto count = std::make_shared<int>(0);
  shell::headless::HeadlessWebView* target = view;
  // Any label other than "main" is passed straight to the first scheme handler recorded in the
  // view's setup, under that label.
  if (request.webview != "main") {
    // A web view the application no longer knows.
    shell::SchemeRequest copy = scheme;
    copy.webview_label = request.webview;
    view->setup().schemes.front().second(std::move(copy), [answer, count](shell::SchemeResponse r) {
      ++*count;
      *answer = std::move(r);
    });
  } else {
    target->send_scheme_request("ipc", std::move(scheme), [answer, count](shell::SchemeResponse r) {
      ++*count;
      *answer = std::move(r);
    });
  }
  drain();
  // The count lets a test catch a call answered twice.
  if (answers) *answers = *count;
  return *answer;
}

std::string BridgeFixture::body_of(const shell::SchemeResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

// Returns the first header with exactly that name; "<absent>" keeps a missing header apart from an
// empty one.
std::string BridgeFixture::header_of(const shell::SchemeResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

std::vector<std::string> BridgeFixture::post_message(const std::string& text) {
  // Only scripts evaluated after this point are returned.
  const std::size_t before = view->evaluated.size();
  view->post_message("ipc", text);
  drain();
  return {view->evaluated.begin() + static_cast<std::ptrdiff_t>(before), view->evaluated.end()};
}

std::string BridgeFixture::port_call(const std::string& key, const std::string& payload_json,
                                     const std::string& extra) {
  // The result carries callback 11, error 12 and this run's key. key and payload_json are inserted
  // unescaped, so the payload must be valid JSON. extra lands inside the object after the key
  // field, so it must start with a comma.
  return R"({"cmd":")" + key + R"(","callback":11,"error":12,"payload":)" + payload_json +
         R"(,"__CANOPY_INVOKE_KEY__":")" + bridge::invoke_key() + "\"" + extra + "}";
}

}  // namespace bridge_test
