/*
 * Checks the event bridge from both sides: the event-name rule, the table that decides whether a
 * published target reaches a listener's target, and round trips through the fixture's IPC posts.
 * Page listeners are registered with `plugin:event|listen` and native ones with `bridge::listen`.
 * Both draw ids from one counter. Each delivery to the page is an evaluated script naming the
 * event, its payload and the ids of the matching listeners. Native `bridge::emit` calls are only
 * queued, and they reach the web view as one batched evaluation when the test drains the loop.
 */
#include <gtest/gtest.h>

#include "bridge/events.h"

#include <thread>
#include "tests/unit/bridge/bridge_fixture.h"

namespace bridge_test {
namespace {

using Fixture = BridgeFixture;
using bridge::EventTarget;
using Kind = EventTarget::Kind;

// The empty name is accepted, and so are letters and digits outside ASCII. Spaces, dots,
// semicolons and the raw-byte cases are refused.
TEST(EventName, Rule) {
  for (const char* good : {"", "deep-link://new-url", "update-available", "a_b:c/d", "ünïcode٣"}) {
    EXPECT_TRUE(bridge::is_valid_event_name(good)) << good;
  }
  for (const char* bad : {"has space", "dot.ted", "semi;", "emoji\xf0\x9f\x98\x80", "\xff"}) {
    EXPECT_FALSE(bridge::is_valid_event_name(bad)) << bad;
  }
}

// Each case pairs a publication target with a listener's recorded target. Any on either side
// matches everything. AnyLabel matches every labelled kind with the same label but not App. Window
// and WebView match only their own kind or an AnyLabel record of the same label.
TEST(EventTargetMatching, Table) {
  const EventTarget any{Kind::any, ""}, app{Kind::app, ""};
  const EventTarget any_label{Kind::any_label, "main"}, window{Kind::window, "main"}, webview{Kind::webview, "main"},
      webview_window{Kind::webview_window, "main"}, other_window{Kind::window, "other"};
  struct Case {
    EventTarget publication;
    EventTarget record;
    bool matches;
  };
  const Case cases[] = {
      {any_label, any_label, true},      {any_label, window, true},          {any_label, webview, true},
      {any_label, webview_window, true}, {any_label, app, false},            {any_label, other_window, false},
      {window, any_label, true},         {window, window, true},             {window, webview, false},
      {window, webview_window, false},   {webview, webview, true},           {webview, window, false},
      {webview_window, webview_window, true}, {webview_window, window, false}, {app, app, true},
      {app, window, false},              {app, any, true},                   {window, any, true},
      {any, window, true},               {any, app, true},
  };
  // On failure, both targets are printed in their JSON form so the failing row can be identified.
  for (const auto& test : cases) {
    EXPECT_EQ(bridge::target_matches(test.publication, test.record), test.matches)
        << bridge::target_json(test.publication) << " vs " << bridge::target_json(test.record);
  }
}

// The target is spliced in as raw JSON text, so callers pass an object literal and not a quoted
// string.
std::string listen_call(const std::string& event, const std::string& target, int handler) {
  return R"({"event":")" + event + R"(","target":)" + target + R"(,"handler":)" + std::to_string(handler) + "}";
}

TEST_F(Fixture, ListenEmitAndUnlisten) {
  // Two listeners on the same event, one targeted at the window "main", one at the web view.
  auto first = post({.key = "plugin:event|listen", .body = listen_call("ping", R"({"kind":"Window","label":"main"})", 100)});
  // The two listeners differ only in target kind, so each later emit shows which kinds its target
  // reaches.
  auto second = post({.key = "plugin:event|listen", .body = listen_call("ping", R"({"kind":"Webview","label":"main"})", 200)});
  ASSERT_TRUE(first && second);
  const auto first_id = shell::Json::parse(body_of(*first)).get<std::uint32_t>();
  const auto second_id = shell::Json::parse(body_of(*second)).get<std::uint32_t>();
  // The listen answer body is the new listener id, and ids grow with each registration.
  EXPECT_GT(second_id, first_id);
  // Each listen evaluates one registration script in the web view, and that script carries the
  // page's handler number.
  ASSERT_EQ(view->evaluated.size(), 2u);
  EXPECT_NE(view->evaluated[0].find("handlerId: 100"), std::string::npos);
  view->evaluated.clear();

  // A native listener draws its id from the same counter.
  std::vector<bridge::Event> native;
  // Registered with no target, this native listener hears every `ping`, whatever the publication's
  // target.
  auto native_id = bridge::listen(*app, "ping", [&native](const bridge::Event& event) { native.push_back(event); });
  EXPECT_GT(native_id, second_id);

  post({.key = "plugin:event|emit", .body = R"({"event":"ping"})"});
  post({.key = "plugin:event|emit_to", .body = R"({"event":"ping","target":{"kind":"AnyLabel","label":"main"},"payload":{"x":1}})"});
  post({.key = "plugin:event|emit_to", .body = R"({"event":"ping","target":{"kind":"Window","label":"main"},"payload":2})"});
  post({.key = "plugin:event|emit_to", .body = R"({"event":"ping","target":{"kind":"Window","label":"other"},"payload":3})"});
  const std::string ids = "[" + std::to_string(first_id) + "," + std::to_string(second_id) + "]";
  ASSERT_EQ(view->evaluated.size(), 4u);
  // A plain emit has no target, so both page listeners are listed, and a missing payload shows as
  // null.
  EXPECT_NE(view->evaluated[0].find(R"({event: "ping", payload: null}, )" + ids), std::string::npos) << view->evaluated[0];
  // AnyLabel "main" reaches both the Window and the Webview listener, as in the matching table.
  EXPECT_NE(view->evaluated[1].find(R"(payload: {"x":1}}, )" + ids), std::string::npos) << view->evaluated[1];
  // A Window target excludes the Webview listener, so only the first id is listed.
  EXPECT_NE(view->evaluated[2].find("payload: 2}, [" + std::to_string(first_id) + "]"), std::string::npos);
  // Listeners but none that matches: delivered with an empty list.
  EXPECT_NE(view->evaluated[3].find("payload: 3}, []"), std::string::npos);
  ASSERT_EQ(native.size(), 4u);  // the native listener's target is Any: it receives all four
  EXPECT_EQ(native[0].payload, nullptr);
  EXPECT_EQ(native[0].id, native_id);

  view->evaluated.clear();
  // The unlisten answer is JSON null. After it, only the second page listener remains for `ping`.
  auto unlisten = post({.key = "plugin:event|unlisten", .body = R"({"event":"ping","eventId":)" + std::to_string(first_id) + "}"});
  EXPECT_EQ(body_of(*unlisten), "null");
  bridge::unlisten(*app, native_id);
  // Emitted natively, the event is queued, and it reaches the view only after the drain.
  bridge::emit(*app, "ping", "later");
  drain();
  ASSERT_EQ(view->evaluated.size(), 1u);
  EXPECT_NE(view->evaluated[0].find("[" + std::to_string(second_id) + "]"), std::string::npos);
  // The native listener was removed before the emit, so its count stays at four.
  EXPECT_EQ(native.size(), 4u);
}

// Each refusal comes back as a JSON string that names the argument and the command. A refused emit
// or listen evaluates nothing in the view.
TEST_F(Fixture, EventArgumentsAreChecked) {
  auto bad_name = post({.key = "plugin:event|emit", .body = R"({"event":"a.b"})"});
  EXPECT_EQ(body_of(*bad_name),
            "\"invalid args `event` for command `emit`: Event name must include only alphanumeric characters, `-`, "
            "`/`, `:` and `_`.\"");
  auto no_event = post({.key = "plugin:event|listen", .body = R"({"target":{"kind":"Any"},"handler":1})"});
  EXPECT_EQ(body_of(*no_event), "\"invalid args `event` for command `listen`: command listen missing required key event\"");
  auto no_target = post({.key = "plugin:event|emit_to", .body = R"({"event":"x"})"});
  EXPECT_EQ(body_of(*no_target),
            "\"invalid args `target` for command `emit_to`: command emit_to missing required key target\"");
  EXPECT_TRUE(view->evaluated.empty());
}

// The worker thread publishes twenty events and is joined before any check. Nothing is evaluated
// until the main-thread drain, so delivery happens only on the loop.
TEST_F(Fixture, PublishFromAnotherThreadIsDeliveredOnTheMainThreadInOrder) {
  post({.key = "plugin:event|listen", .body = listen_call("tick", R"({"kind":"Any"})", 1)});
  view->evaluated.clear();
  std::thread([this] {
    for (int i = 0; i < 20; ++i) bridge::emit(*app, "tick", i);
  }).join();
  EXPECT_TRUE(view->evaluated.empty());
  drain();
  // Evaluated together, in publishing order.
  ASSERT_EQ(view->evaluated.size(), 1u);
  // Each search starts where the previous payload was found, so payloads 0 to 19 must appear in
  // ascending order inside the single batch.
  std::size_t at = 0;
  for (int i = 0; i < 20; ++i) {
    at = view->evaluated[0].find("payload: " + std::to_string(i) + "}", at);
    ASSERT_NE(at, std::string::npos) << i;
  }
}

}  // namespace
}  // namespace bridge_test
