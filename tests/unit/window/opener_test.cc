// The opener's scope check and its launchers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/access_gate.h"
#include "window/launch.h"
#include "window/opener_scope.h"
#include "window/reveal.h"

namespace {

using opener::AppConstraint;
using opener::Target;
using Json = shell::Json;
using namespace std::chrono_literals;

std::optional<std::string> none;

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
  EXPECT_FALSE(opener::is_allowed(layers, Target::url, "https://fine.example/", none));
  layers[0].allow.push_back(Json{{"url", "https://*"}, {"app", "firefox"}});
  EXPECT_TRUE(opener::is_allowed(layers, Target::url, "https://fine.example/", std::string("firefox")));
}

TEST(OpenerScope, RefusalTexts) {
  EXPECT_EQ(opener::refusal_text(Target::url, "ftp://example.com/", none), "Not allowed to open url ftp://example.com/");
  EXPECT_EQ(opener::refusal_text(Target::url, "https://example.com/", std::string("inAppBrowser")),
            "Not allowed to open url https://example.com/ with inAppBrowser");
  EXPECT_EQ(opener::refusal_text(Target::path, "/tmp/a b", std::string("gedit")),
            "Not allowed to open path /tmp/a b with gedit");
}

std::filesystem::path scratch(const std::string& name) {
  auto path = std::filesystem::temp_directory_path() / ("opener-test-" + std::to_string(getpid())) / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool wait_for_file(const std::filesystem::path& path) {
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(10ms);
  return std::filesystem::exists(path);
}

TEST(Launch, ADetachedProgramGetsOneArgumentItsOwnSessionAndNoStreams) {
  const auto directory = scratch("detached");
  const auto report = directory / "report";
  const auto marker = directory / "marker";
  const std::string hostile = "https://example.com/a;touch " + marker.string() + "&$(touch " + marker.string() +
                              ")`touch " + marker.string() + "`|'\"\n";
  const std::string script =
      "{ printf '%s\\n' \"$#\" \"$(ps -o sid= -p $$)\" \"$(readlink /proc/$$/fd/0)\" \"$(readlink /proc/$$/fd/2)\";"
      " printf '%s' \"$1\"; } > '" + report.string() + ".part' && mv '" + report.string() + ".part' '" +
      report.string() + "'";
  ASSERT_TRUE(opener::start_detached({"sh", "-c", script, "sh", hostile}));
  ASSERT_TRUE(wait_for_file(report));
  std::istringstream lines(read_text(report));
  std::string count, session, input, output;
  std::getline(lines, count);
  std::getline(lines, session);
  std::getline(lines, input);
  std::getline(lines, output);
  std::string argument((std::istreambuf_iterator<char>(lines)), {});
  EXPECT_EQ(count, "1");
  EXPECT_NE(std::stoi(session), getsid(0));
  EXPECT_EQ(input, "/dev/null");
  EXPECT_EQ(output, "/dev/null");
  EXPECT_EQ(argument, hostile);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // Nothing is left for this process to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(Launch, StartFailuresAndExitStatusesAreErrors) {
  auto missing = opener::start_detached({"/nonexistent/launcher", "x"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "failed to start /nonexistent/launcher: No such file or directory");

  EXPECT_TRUE(opener::run_and_wait({"sh", "-c", "exit 0"}));
  auto status = opener::run_and_wait({"sh", "-c", "exit 3"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "sh exited with status 3");
  auto not_started = opener::run_and_wait({"/nonexistent/launcher"});
  ASSERT_FALSE(not_started);
  EXPECT_EQ(not_started.error().message, "failed to start /nonexistent/launcher: No such file or directory");
}

TEST(Reveal, APathThatDoesNotExistFailsBeforeAnythingIsShown) {
  const auto directory = scratch("reveal");
  auto missing = opener::reveal_items({directory.string(), (directory / "gone").string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory: " + (directory / "gone").string());
}

}  // namespace
