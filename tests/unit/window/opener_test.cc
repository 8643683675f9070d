// The opener's scope check and its launchers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/access_gate.h"
#include "config/embedded_context.h"
#include "shell/app.h"
#include "shell/headless/headless_backend.h"
#include "window/opener_facility.h"
#include "scratch.h"
#include "window/launch.h"
#include "window/opener_scope.h"
#include "window/reveal.h"

namespace {

using opener::AppConstraint;
using opener::Target;
using Json = shell::Json;
using namespace std::chrono_literals;

// A shared empty application, passed wherever a request names none.
std::optional<std::string> none;

// Reading the table: an absent or null "app" matches only requests with no application, and true
// matches both. false matches neither. A string matches only exactly that name ("a" does not match
// "A"), and any other type, such as 7, matches nothing.
TEST(OpenerScope, ApplicationConstraintTable) {
  const struct {
    Json entry;
    bool no_application;
    bool application_a;
  } rows[] = {
      {Json{{"url", "*"}}, true, false},
      {Json{{"url", "*"}, {"app", nullptr}}, true, false},
      {Json{{"url", "*"}, {"app", true}}, true, true},
      {Json{{"url", "*"}, {"app", false}}, false, false},
      {Json{{"url", "*"}, {"app", "A"}}, false, true},
      {Json{{"url", "*"}, {"app", "B"}}, false, false},
      {Json{{"url", "*"}, {"app", "a"}}, false, false},
      {Json{{"url", "*"}, {"app", 7}}, false, false},
  };
  for (const auto& row : rows) {
    const AppConstraint constraint = opener::read_app_constraint(row.entry);
    // Each entry is checked both against a request with no application and against one naming "A".
    // The JSON dump identifies the failing row.
    EXPECT_EQ(opener::app_constraint_matches(constraint, none), row.no_application) << row.entry.dump();
    EXPECT_EQ(opener::app_constraint_matches(constraint, std::string("A")), row.application_a) << row.entry.dump();
  }
}

TEST(OpenerScope, TheProgramsScopeOpensWebMailAndPhoneLinksOnly) {
  const auto tables = config::make_access_tables();
  const std::vector<config::Scope> layers{config::global_scope(tables, "opener").value()};
  const struct {
    const char* url;
    std::optional<std::string> application;
    bool allowed;
  } cases[] = {
      {"https://example.com/page?q=1#top", none, true},
      {"http://example.com", none, true},
      {"mailto:someone@example.com", none, true},
      {"tel:+123456", none, true},
      {"https://", none, true},
      {"ftp://example.com/file", none, false},
      {"HTTPS://example.com/", none, false},
      {"javascript:alert(1)", none, false},
      {"file:///etc/passwd", none, false},
      {" https://example.com", none, false},
      {"https://example.com", std::string("firefox"), false},
      {"https://example.com", std::string("inAppBrowser"), false},
      {"", none, false},
  };
  for (const auto& [url, application, allowed] : cases) {
    EXPECT_EQ(opener::is_allowed(layers, Target::url, url, application), allowed) << url;
  }
  // URL entries say nothing about paths.
  EXPECT_FALSE(opener::is_allowed(layers, Target::path, "https://example.com", none));
}

// Layer 0 only allows and layer 1 only denies, so these checks show a deny in one layer overriding
// an allow in another. The path entries carry "app": true, so they match requests with or without
// an application. Path text asked for as a URL target matches no URL entry.
TEST(OpenerScope, DenyEntriesOfAnyLayerWinAndPathEntriesMatchPaths) {
  std::vector<config::Scope> layers(2);
  layers[0].allow = {Json{{"url", "https://*"}}, Json{{"path", "/home/*"}, {"app", true}}};
  layers[1].deny = {Json{{"url", "https://blocked.example/*"}}, Json{{"path", "/home/*/.ssh/*"}, {"app", true}}};
  EXPECT_TRUE(opener::is_allowed(layers, Target::url, "https://fine.example/", none));
  EXPECT_FALSE(opener::is_allowed(layers, Target::url, "https://blocked.example/x", none));
  EXPECT_TRUE(opener::is_allowed(layers, Target::path, "/home/me/notes.txt", none));
  EXPECT_TRUE(opener::is_allowed(layers, Target::path, "/home/me/notes.txt", std::string("gedit")));
  EXPECT_FALSE(opener::is_allowed(layers, Target::path, "/home/me/.ssh/id_ed25519", none));
  EXPECT_FALSE(opener::is_allowed(layers, Target::path, "/etc/passwd", none));
  EXPECT_FALSE(opener::is_allowed(layers, Target::url, "/home/me/notes.txt", none));
  // A deny entry with no application constraint does not catch a request naming one.
  layers[1].deny = {Json{{"url", "https://*"}}};
  // The new deny entry has no "app", which per the table above matches exactly the requests that
  // name no application.
  EXPECT_FALSE(opener::is_allowed(layers, Target::url, "https://fine.example/", none));
  layers[0].allow.push_back(Json{{"url", "https://*"}, {"app", "firefox"}});
  // This request names an application, so the plain deny entry does not apply and the added allow
  // entry lets it through.
  EXPECT_TRUE(opener::is_allowed(layers, Target::url, "https://fine.example/", std::string("firefox")));
}

// The format is "Not allowed to open <target> <text>", with " with <application>" appended only
// when one is named. The text is inserted unquoted, spaces included.
TEST(OpenerScope, RefusalTexts) {
  EXPECT_EQ(opener::refusal_text(Target::url, "ftp://example.com/", none), "Not allowed to open url ftp://example.com/");
  EXPECT_EQ(opener::refusal_text(Target::url, "https://example.com/", std::string("inAppBrowser")),
            "Not allowed to open url https://example.com/ with inAppBrowser");
  EXPECT_EQ(opener::refusal_text(Target::path, "/tmp/a b", std::string("gedit")),
            "Not allowed to open path /tmp/a b with gedit");
}

using window_test::read_text;
using window_test::scratch;

// Polls every 10 ms for up to 500 rounds, about five seconds, then checks once more so a file that
// appears after the last sleep still counts. Polling is needed because start_detached returns
// without waiting for the child.
bool wait_for_file(const std::filesystem::path& path) {
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(10ms);
  return std::filesystem::exists(path);
}

TEST(Launch, ADetachedProgramGetsOneArgumentItsOwnSessionAndNoStreams) {
  const auto directory = scratch("detached");
  const auto report = directory / "report";
  const auto marker = directory / "marker";
  // If any shell parsed this text, each of ;, &, $(...), the backquotes and | would run touch on
  // marker. The closing quotes and newline check that the argument arrives byte for byte.
  const std::string hostile = "https://example.com/a;touch " + marker.string() + "&$(touch " + marker.string() +
                              ")`touch " + marker.string() + "`|'\"\n";
  // Writes the argument count, the session id, and the targets of fd 0 and fd 2 as four lines,
  // then $1 with no newline. Everything goes to a .part file that is renamed afterwards, so
  // wait_for_file never sees a half-written report.
  const std::string script =
      "{ printf '%s\\n' \"$#\" \"$(ps -o sid= -p $$)\" \"$(readlink /proc/$$/fd/0)\" \"$(readlink /proc/$$/fd/2)\";"
      " printf '%s' \"$1\"; } > '" + report.string() + ".part' && mv '" + report.string() + ".part' '" +
      report.string() + "'";
  // With sh -c, the word after the script becomes $0, so hostile is $1 and $# must be 1.
  ASSERT_TRUE(opener::start_detached({"sh", "-c", script, "sh", hostile}));
  ASSERT_TRUE(wait_for_file(report));
  std::istringstream lines(read_text(report));
  std::string count, session, input, output;
  std::getline(lines, count);
  std::getline(lines, session);
  std::getline(lines, input);
  std::getline(lines, output);
  // The rest of the stream is the argument itself, including its own trailing newline, since
  // printf '%s' adds none.
  std::string argument((std::istreambuf_iterator<char>(lines)), {});
  EXPECT_EQ(count, "1");
  // ps pads the session id with spaces; stoi skips leading whitespace. A different session from
  // this process's shows the child started its own session.
  EXPECT_NE(std::stoi(session), getsid(0));
  EXPECT_EQ(input, "/dev/null");
  EXPECT_EQ(output, "/dev/null");
  EXPECT_EQ(argument, hostile);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // Nothing is left for this process to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// Both launchers report a program that cannot start as "failed to start <program>: <system error
// text>". A non-zero exit is an error only from run_and_wait, which waits for the status. The
// eight-byte string keeps its embedded NUL, which is refused with a message naming the program.
TEST(Launch, StartFailuresAndExitStatusesAreErrors) {
  auto missing = opener::start_detached({"/nonexistent/launcher", "x"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "failed to start /nonexistent/launcher: No such file or directory");

  EXPECT_TRUE(opener::run_and_wait({"sh", "-c", "exit 0"}));
  auto status = opener::run_and_wait({"sh", "-c", "exit 3"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "sh exited with status 3");
  EXPECT_EQ(opener::start_detached({"sh", std::string("-c\0true", 8)}).error().message,
            "an argument for sh holds a NUL byte");
  auto not_started = opener::run_and_wait({"/nonexistent/launcher"});
  ASSERT_FALSE(not_started);
  EXPECT_EQ(not_started.error().message, "failed to start /nonexistent/launcher: No such file or directory");
}

// The existing directory listed first does not stop the check: the missing second path is reported
// by name. A NUL anywhere in a path is refused with a fixed message.
TEST(Reveal, APathThatDoesNotExistFailsBeforeAnythingIsShown) {
  const auto directory = scratch("reveal");
  auto missing = opener::reveal_items({directory.string(), (directory / "gone").string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory: " + (directory / "gone").string());
  EXPECT_EQ(opener::reveal_items({directory.string() + std::string("\0/etc", 5)}).error().message,
            "a path holds a NUL byte");
}

}  // namespace

namespace facility {

using shell::headless::HeadlessBackend;

// The facility as the program registers it, with the program's configuration.
class OpenerFacility : public ::testing::Test {
 protected:
  // The context is moved into a shared pointer to const, so its opener scope must be edited before
  // manage(). value() throws if the build fails, which aborts SetUp.
  void SetUp() override {
    shell::Builder builder(std::make_unique<HeadlessBackend>(std::make_shared<shell::headless::HeadlessRecord>()));
    auto context = config::make_embedded_context();
    ASSERT_TRUE(context);
    // A path entry, which the program itself does not grant, for the path command's scope.
    context->access_tables.global_scopes["opener"].deny.push_back(Json{{"path", "/etc/*"}});
    context->access_tables.global_scopes["opener"].allow.push_back(Json{{"path", "/nonexistent/*"}, {"app", "gedit"}});
    builder.manage(std::make_shared<const config::EmbeddedContext>(std::move(*context)));
    builder.facility(opener::make_opener_facility());
    app = std::move(builder.build({"QORVAL", "0.21.0", "com.qorval.app", {}, {}}).value());
  }

  // The respond callback stores the answer in a local, and wait_for pumps the headless backend
  // until it arrives. handle() must return true, meaning the facility took the command. Any answer
  // that is not an error, or no answer at all, gives "".
  std::string error_of(const std::string& command, Json arguments) {
    std::optional<shell::CallAnswer> answer;
    shell::Invocation call;
    call.command = command;
    call.body = std::move(arguments);
    call.respond = [&answer](shell::CallAnswer given) { answer = std::move(given); };
    EXPECT_TRUE(app->facility("opener")->handle(*app, call));
    HeadlessBackend::wait_for([&] { return answer.has_value(); });
    auto* error = answer ? std::get_if<shell::AnswerError>(&*answer) : nullptr;
    return error ? error->value.get<std::string>() : "";
  }

  std::unique_ptr<shell::App> app;
};

TEST_F(OpenerFacility, RefusesWhatTheScopeDoesNotAllowWithTheExactTexts) {
  EXPECT_EQ(error_of("open_url", {{"url", "ftp://example.com/"}}), "Not allowed to open url ftp://example.com/");
  EXPECT_EQ(error_of("open_url", {{"url", "https://example.com/"}, {"with", "inAppBrowser"}}),
            "Not allowed to open url https://example.com/ with inAppBrowser");
  EXPECT_EQ(error_of("open_path", {{"path", "/etc/passwd"}}), "Not allowed to open path /etc/passwd");
  EXPECT_EQ(error_of("open_path", {{"path", "/nonexistent/file"}, {"with", "kate"}}),
            "Not allowed to open path /nonexistent/file with kate");
  EXPECT_EQ(error_of("open_path", {{"path", "/nonexistent/file"}}), "Not allowed to open path /nonexistent/file");
  // Argument type errors carry the argument name, the command and the decoder's own wording, and
  // are compared exactly.
  EXPECT_EQ(error_of("open_url", {{"url", 5}}),
            "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(error_of("reveal_item_in_dir", {{"paths", "/tmp"}}),
            "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"/tmp\", expected a sequence");
  // An allowed path with its application reaches the launcher, which fails here (no such
  // application, or no display).
  EXPECT_TRUE(error_of("open_path", {{"path", "/nonexistent/file"}, {"with", "gedit"}})
                  .starts_with("gtk-launch exited with status "));
  // The facility contributes exactly one script to pages.
  EXPECT_EQ(app->facility("opener")->page_scripts().size(), 1u);
}

}  // namespace facility
