// The updater facility's page commands: check, download with its channel events, install and
// download_and_install, with resources in the calling web view's table.
#include "app/update_flow.h"
#include "bridge/bridge_state.h"
#include "tests/unit/updater/updater_fixture.h"
#include "update/page/updater_facility.h"

namespace updater_test {
namespace {

class PageCommandsTest : public UpdaterFixture {
 protected:
  // Records a non-success with ADD_FAILURE and returns null so the test can go on; an answer that
  // is not JSON is read as an error answer.
  shell::Json ok(const std::optional<shell::CallAnswer>& answer) {
    if (!answer || !std::holds_alternative<shell::AnswerJson>(*answer)) {
      ADD_FAILURE() << "not a success: " << (answer ? std::get<shell::AnswerError>(*answer).value.dump() : "none");
      return nullptr;
    }
    return std::get<shell::AnswerJson>(*answer).value;
  }
  static std::string error_of(const std::optional<shell::CallAnswer>& answer) {
    if (!answer || !std::holds_alternative<shell::AnswerError>(*answer)) return "not an error";
    return std::get<shell::AnswerError>(*answer).value.get<std::string>();
  }

  // Checks with the given options and returns the update's rid.
  std::uint32_t offer(const std::string& version = "0.22.0") {
    // The check answers an update description whose "rid" names a resource; a null answer gives
    // rid 0.
    server->route("/latest.json", {.body = manifest(version).dump()});
    auto description = ok(call("plugin:updater|check"));
    return description.is_object() ? description["rid"].get<std::uint32_t>() : 0;
  }

  // Counts the entries in the "main" web view's resource table, where updates and downloaded bytes
  // are kept.
  std::size_t resources() { return bridge::bridge_state(*app).resources.webview("main")->size(); }
};

TEST_F(PageCommandsTest, CheckDescribesTheOfferAndLeavesThePendingSlotAlone) {
  const shell::Json served = manifest("v0.22.0");
  server->route("/latest.json", {.body = served.dump()});
  auto description = ok(call("plugin:updater|check",
                             {{"headers", shell::Json::array({shell::Json::array({"X-Trace", "1"}), shell::Json::array({"x-trace", "2"})})},
                              {"timeout", 5000}}));
  ASSERT_TRUE(description.is_object());
  EXPECT_EQ(description["currentVersion"], "0.21.0");
  EXPECT_EQ(description["version"], "0.22.0");
  EXPECT_EQ(description["date"], "2024-05-01T10:00:00+02:00");
  EXPECT_EQ(description["body"], "fixes");
  // rawJson echoes the served manifest unchanged, "v0.22.0" included, while version drops the v.
  EXPECT_EQ(description["rawJson"], served);
  // The check added one resource, the update.
  EXPECT_EQ(resources(), 1u);
  ASSERT_EQ(server->requests().size(), 1u);
  const auto headers = server->requests()[0].headers;
  ASSERT_EQ(headers.count("X-Trace") + headers.count("x-trace"), 1u);  // the later pair replaced the earlier
  EXPECT_EQ(server->requests()[0].header("x-trace"), "2");
  // A page check does not fill the slot that the start-up check uses.
  EXPECT_EQ(ok(call("get_pending_update")), nullptr);
}

TEST_F(PageCommandsTest, CheckOptions) {
  update_test::Reply slow{.body = manifest("0.22.0").dump()};
  // The body is sent as one frame after 500 ms, so a 1 ms timeout expires first.
  slow.frames = {slow.body};
  slow.frame_delay = std::chrono::milliseconds(500);
  server->route("/latest.json", slow);
  const std::string timed_out = error_of(call("plugin:updater|check", {{"timeout", 1}}));
  EXPECT_NE(timed_out.find("timed out"), std::string::npos) << timed_out;

  server->route("/latest.json", {.body = manifest("0.20.0").dump()});
  // A lower version answers null unless allowDowngrades is set.
  EXPECT_EQ(ok(call("plugin:updater|check")), nullptr);
  EXPECT_EQ(ok(call("plugin:updater|check", {{"allowDowngrades", true}}))["version"], "0.20.0");

  shell::Json static_form = manifest("0.22.0");
  // A manifest with a platforms map; asking for target "nowhere" gives the platform-not-found
  // error.
  static_form["platforms"] = {{"linux-x86_64", {{"url", server->url("/p")}, {"signature", "s"}}}};
  server->route("/latest.json", {.body = static_form.dump()});
  EXPECT_EQ(error_of(call("plugin:updater|check", {{"target", "nowhere"}})),
            "the platform `nowhere` was not found in the response `platforms` object");
  // A proxy that is not a URL is refused.
  EXPECT_FALSE(error_of(call("plugin:updater|check", {{"proxy", "not a url"}})).empty());
  // rfind(..., 0) == 0 checks that the message starts with this prefix.
  EXPECT_EQ(error_of(call("plugin:updater|check", {{"headers", "X-A: 1"}})).rfind("invalid args `headers` for command `check`", 0),
            0u);
  // A header name containing a space is refused; only the fact of an error is checked.
  EXPECT_NE(error_of(call("plugin:updater|check", {{"headers", shell::Json::array({shell::Json::array({"Bad Name", "1"})})}})), "not an error");
  // The timed-out, null and failed checks added no resources, only the downgrade check did.
  EXPECT_EQ(resources(), 1u);  // the downgrade offer only
}

TEST_F(PageCommandsTest, DownloadReportsItsProgressThenInstallReplacesTheProgramWithoutRestart) {
  const std::string package = read_text(fixture("package.tar.gz"));
  update_test::Reply framed;
  framed.content_type = "application/octet-stream";
  // Three frames of 100, 100 and the remaining bytes give Started, three Progress events and
  // Finished, five messages in all.
  framed.frames = {package.substr(0, 100), package.substr(100, 100), package.substr(200)};
  framed.frame_delay = std::chrono::milliseconds(30);
  server->route("/package.tar.gz", framed);
  const std::uint32_t update_rid = offer();
  ASSERT_NE(update_rid, 0u);

  // "__CHANNEL__:77" names page channel 77 for the events; the answer is the rid of the downloaded
  // bytes.
  auto bytes_rid = ok(call("plugin:updater|download", {{"rid", update_rid}, {"onEvent", "__CHANNEL__:77"}}));
  ASSERT_TRUE(bytes_rid.is_number());
  ASSERT_TRUE(drain_until([&] { return channel_messages().size() == 5; })) << channel_messages().size();
  const auto events = channel_messages();
  EXPECT_EQ(events[0], (shell::Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  std::size_t total = 0;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    total += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(total, package.size());
  EXPECT_EQ(events[4], (shell::Json{{"event", "Finished"}}));
  // The channel is closed by a script that passes end: true with index 5, after its five messages.
  EXPECT_TRUE(std::ranges::any_of(view->evaluated, [](const std::string& script) {
    return script.find("runCallback(77, {end: true, index: 5})") != std::string::npos;
  }));

  // install takes both rids, answers null and replaces the files without exiting.
  EXPECT_EQ(ok(call("plugin:updater|install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}})), nullptr);
  EXPECT_EQ(read_text(installed / "marker"), "new version\n");
  EXPECT_FALSE(fs::exists(installed / "old"));
  EXPECT_TRUE(run_events.empty());  // no restart
  // The bytes are gone; the update still answers another download.
  EXPECT_EQ(error_of(call("plugin:updater|install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}})),
            "The resource id " + bytes_rid.dump() + " is invalid.");
  // The update rid stays valid after install and can download again.
  EXPECT_TRUE(ok(call("plugin:updater|download", {{"rid", update_rid}, {"onEvent", "__CHANNEL__:78"}})).is_number());
}

TEST_F(PageCommandsTest, DownloadWithoutAnnouncedLengthStartsWithNull) {
  update_test::Reply chunked;
  chunked.content_type = "application/octet-stream";
  chunked.frames = {read_text(fixture("package.tar.gz"))};
  chunked.announce_length = false;
  server->route("/package.tar.gz", chunked);
  const std::uint32_t rid = offer();
  ASSERT_TRUE(ok(call("plugin:updater|download", {{"rid", rid}, {"onEvent", "__CHANNEL__:5"}})).is_number());
  ASSERT_TRUE(drain_until([&] { return !channel_messages().empty(); }));
  // Chunked transfer has no Content-Length, so Started reports contentLength as null.
  EXPECT_EQ(channel_messages()[0], (shell::Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
}

TEST_F(PageCommandsTest, BadSignatureFinishesThenFailsAndCreatesNoBytes) {
  serve_package("/tampered.tar.gz", "tampered.tar.gz");
  server->route("/latest.json", {.body = manifest("0.22.0", "/tampered.tar.gz").dump()});
  const auto rid = ok(call("plugin:updater|check"))["rid"];
  const auto before = snapshot(installed);
  // The download still finishes before verification fails, and no bytes resource is created.
  EXPECT_EQ(error_of(call("plugin:updater|download", {{"rid", rid}, {"onEvent", "__CHANNEL__:9"}})),
            "The signature verification failed");
  ASSERT_TRUE(drain_until([&] { return !channel_messages().empty() && channel_messages().back()["event"] == "Finished"; }));
  EXPECT_EQ(resources(), 1u);  // only the update
  // download_and_install fails with the same text and leaves the installed files as they were.
  EXPECT_EQ(error_of(call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:10"}})),
            "The signature verification failed");
  EXPECT_EQ(snapshot(installed), before);
}

TEST_F(PageCommandsTest, UnknownResourceIdsAreRefusedBeforeAnyRequest) {
  // Rids are checked before any request is sent, and a malformed channel string is refused while
  // the arguments are parsed.
  EXPECT_EQ(error_of(call("plugin:updater|download", {{"rid", 7}, {"onEvent", "__CHANNEL__:1"}})),
            "The resource id 7 is invalid.");
  EXPECT_EQ(error_of(call("plugin:updater|download_and_install", {{"rid", 8}, {"onEvent", "__CHANNEL__:1"}})),
            "The resource id 8 is invalid.");
  EXPECT_EQ(error_of(call("plugin:updater|download", {{"rid", 7}, {"onEvent", "nope"}})),
            "invalid args `onEvent` for command `download`: invalid channel string");
  EXPECT_TRUE(server->requests().empty());
  const std::uint32_t rid = offer();
  EXPECT_EQ(error_of(call("plugin:updater|install", {{"updateRid", rid}, {"bytesRid", 9}})),
            "The resource id 9 is invalid.");
  // With both rids unknown, the update rid is the one reported.
  EXPECT_EQ(error_of(call("plugin:updater|install", {{"updateRid", 11}, {"bytesRid", 9}})),
            "The resource id 11 is invalid.");
}

TEST_F(PageCommandsTest, DownloadAndInstallLeavesThePendingUpdateAndDoesNotRestart) {
  serve_package("/package.tar.gz", "package.tar.gz");
  server->route("/latest.json", {.body = manifest("0.22.0").dump()});
  // The start-up check fills the slot before the page check adds its own update resource.
  app::check_at_start(*app, *update::updater_context(*app));
  const std::uint32_t rid = offer();
  EXPECT_EQ(ok(call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:3"}})), nullptr);
  EXPECT_EQ(read_text(installed / "marker"), "new version\n");
  // download_and_install leaves the slot filled and does not restart, and its bytes leave no
  // resource behind.
  EXPECT_EQ(ok(call("get_pending_update")), "0.22.0");
  EXPECT_TRUE(run_events.empty());
  EXPECT_EQ(resources(), 1u);
}

}  // namespace
}  // namespace updater_test
