// The page bridge in the real web view: calls over the "ipc" scheme and the message port, the
// access gate for foreign pages, events, channels and quit_app.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "harness.h"

namespace e2e {
namespace {

// Counts the page's requests on the ipc scheme.
constexpr const char* fetch_spy = R"(<script>
  window.ipcFetches = 0;
  const originalFetch = window.fetch;
  window.fetch = function (resource, init) {
    if (String(resource).startsWith('ipc:')) window.ipcFetches += 1;
    return originalFetch.call(this, resource, init);
  };
</script>)";

// Fixture for the bridge tests. SetUp serves the chat page with the fetch spy, and each test calls
// start() to launch the program. The eval helpers run scripts in whichever page answers a given
// PageServer.
class BridgeTest : public ::testing::Test {
 protected:
  // The spy is part of the served page, so window.ipcFetches counts scheme requests from the first
  // load onward.
  void SetUp() override { server_.set_page("/", page("<h1>Chat</h1>", fetch_spy)); }

  void start() {
    app_ = std::make_unique<AppProcess>();
    // This probe waits for readiness: it only succeeds once the program has loaded the page and
    // the page answers. On timeout, the program's stderr is printed to show why it did not come
    // up.
    ASSERT_TRUE(server_.eval("return 1;", 20s)) << app_->stderr_text();
  }

  // Evaluates in the page and fails the test on a page-side exception.
  Json eval(PageServer& server, const std::string& script) {
    // The result is optional: it is empty when the page never answered within 20 seconds.
    auto value = server.eval(script, 20s);
    EXPECT_TRUE(value) << "no answer from the page; stderr: " << app_->stderr_text();
    // When there is no answer, a null Json is returned, so the expectations that follow fail on
    // their values instead of crashing.
    if (!value) return Json();
    // A page-side exception comes back as an object whose only key is "error". A real result of
    // that exact shape would also be flagged.
    EXPECT_FALSE(value->is_object() && value->contains("error") && value->size() == 1) << value->dump();
    return *value;
  }
  // Shorthand for the chat page. The foreign-page tests pass their own server to the overload
  // above.
  Json eval(const std::string& script) { return eval(server_, script); }

  // The chat page server listens on front_end_port, so it serves whatever the program loads at
  // start.
  PageServer server_{front_end_port};
  // This stays null until start(). Both eval overloads read app_'s stderr, so start() must come
  // first.
  std::unique_ptr<AppProcess> app_;
};

TEST_F(BridgeTest, CallsOverTheSchemeCarryJsonRawBytesAndErrors) {
  start();
  // Five invokes: a JSON echo, a 100000-byte raw buffer (byte i is i*7 mod 256), a 1 MiB generated
  // reply, a refused plugin command and an unknown command.
  auto result = eval(R"(
    const invoke = window.__CANOPY__.core.invoke;
    const echoed = await invoke('bridge_test_echo', {text: 'hé', list: [1, 2]});
    const sent = new Uint8Array(100000).map((_, i) => (i * 7) % 256);
    const back = new Uint8Array(await invoke('bridge_test_echo', sent.buffer));
    const made = new Uint8Array(await invoke('bridge_test_echo', {size: 1 << 20}));
    let failure = null;
    try { await invoke('plugin:nothing|here'); } catch (e) { failure = e; }
    let missing = null;
    try { await invoke('no_such_command'); } catch (e) { missing = e; }
    return {echoed, fetches: window.ipcFetches,
            backSame: back.length === sent.length && back.every((b, i) => b === sent[i]),
            madeLength: made.length, madeOk: made[250] === 250 && made[251] === 0,
            failure, missing, isCanopy: window.isCanopy,
            metadata: window.__CANOPY_INTERNALS__.metadata};
  )");
  EXPECT_EQ(result["echoed"], Json({{"text", "hé"}, {"list", {1, 2}}}));
  // Each of the five invokes made exactly one request on the ipc scheme, so none fell back to the
  // message port.
  EXPECT_EQ(result["fetches"], 5);
  EXPECT_EQ(result["backSame"], true);
  // 1 << 20 is 1048576 bytes.
  EXPECT_EQ(result["madeLength"], 1 << 20);
  // The generated bytes follow i mod 251: byte 250 is 250 and byte 251 wraps to 0.
  EXPECT_EQ(result["madeOk"], true);
  // A plugin command without permission and a plain command that does not exist fail differently:
  // one is refused by the ACL, the other is not found.
  EXPECT_EQ(result["failure"], "Command plugin:nothing|here not allowed by ACL");
  EXPECT_EQ(result["missing"], "Command no_such_command not found");
  EXPECT_EQ(result["isCanopy"], true);
  // The injected metadata names the window and the webview, both labelled main.
  EXPECT_EQ(result["metadata"], Json::parse(R"({"currentWindow":{"label":"main"},"currentWebview":{"label":"main"}})"));
}

TEST_F(BridgeTest, AWrongInvokeKeyLeavesTheCallPending) {
  start();
  // This is a hand-built scheme request with the right headers but a wrong key. It races a 1500 ms
  // timer, so "pending" means it neither resolved nor rejected.
  auto result = eval(R"(
    const call = fetch('ipc://localhost/bridge_test_echo', {method: 'POST', body: '{}', headers: {
      'Content-Type': 'application/json', 'Canopy-Callback': '1', 'Canopy-Error': '2',
      'Canopy-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA'}}).then(() => 'answered', () => 'failed');
    const timeout = new Promise((resolve) => setTimeout(() => resolve('pending'), 1500));
    return await Promise.race([call, timeout]);
  )");
  EXPECT_EQ(result, "pending");
  // The program logs the mismatch on stderr.
  EXPECT_TRUE(wait_until([&] { return app_->stderr_text().find("invoke key does not match") != std::string::npos; }, 3s));
  // The log must not echo the wrong key it received.
  EXPECT_EQ(app_->stderr_text().find("AAAAAAAAAAAAAAAAAAAA"), std::string::npos);
}

// Dropped calls are not held for ever: beyond a small number left pending, the oldest are closed
// without an answer (the request fails as a network error), and the bridge keeps working.
TEST_F(BridgeTest, CallsWithAWrongKeyAreReleased) {
  start();
  // This sends 200 wrong-key calls with roughly 100 kB bodies each, waits 2 seconds, then makes
  // one valid invoke to check that the bridge still answers.
  auto result = eval(R"(
    const outcomes = [];
    const calls = [];
    for (let i = 0; i < 200; ++i) {
      calls.push(fetch('ipc://localhost/bridge_test_echo', {method: 'POST', body: '{"big": "' + 'x'.repeat(100000) + '"}',
        headers: {'Content-Type': 'application/json', 'Canopy-Callback': '1', 'Canopy-Error': '2',
                  'Canopy-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA'}}).then(
        (response) => { outcomes[i] = 'answered'; }, () => { outcomes[i] = 'failed'; }));
    }
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const echoed = await window.__CANOPY__.core.invoke('bridge_test_echo', {still: 'working'});
    let failed = 0, answered = 0, pending = 0;
    for (let i = 0; i < 200; ++i) {
      if (outcomes[i] === 'failed') ++failed; else if (outcomes[i] === 'answered') ++answered; else ++pending;
    }
    return {failed, answered, pending, firstFailed: outcomes[0] === 'failed', lastPending: outcomes[199] === undefined,
            echoed};
  )");
  // A call with a wrong key is never answered. Over half of the 200 were released as failures, and
  // some are still held.
  EXPECT_EQ(result["answered"], 0);
  EXPECT_GT(result["failed"].get<int>(), 100);
  EXPECT_GT(result["pending"].get<int>(), 0);
  // Release goes oldest first: call 0 has failed while call 199 is still pending.
  EXPECT_EQ(result["firstFailed"], true);
  EXPECT_EQ(result["lastPending"], true);
  EXPECT_EQ(result["echoed"], Json({{"still", "working"}}));
}

// A request body beyond the limit is not read whole: the call fails with a clear error.
TEST_F(BridgeTest, AnOversizedBodyFailsTheCall) {
  start();
  // This uses server_.eval directly with 180 seconds, because posting 512 MiB plus one byte takes
  // far longer than the 20-second helper allows.
  auto answer = server_.eval(R"(
    const invoke = window.__CANOPY__.core.invoke;
    const limit = 512 * 1024 * 1024;
    let failure = null;
    try { await invoke('bridge_test_echo', new Uint8Array(limit + 1)); } catch (e) { failure = e; }
    const large = await invoke('bridge_test_echo', new Uint8Array(8 * 1024 * 1024));
    const echoed = await invoke('bridge_test_echo', {after: 1});
    return {failure, large: new Uint8Array(large).length, echoed};
  )", 180s);
  ASSERT_TRUE(answer) << app_->stderr_text();
  const Json result = *answer;
  EXPECT_EQ(result["failure"], "the request body is larger than 536870912 bytes");
  // An 8 MiB body is under the limit, so it echoes whole after the refused one.
  EXPECT_EQ(result["large"], 8 * 1024 * 1024);
  // The bridge keeps answering after an oversized body.
  EXPECT_EQ(result["echoed"], Json({{"after", 1}}));
}

// A site framed by the chat page that holds the invoke key (it may have learnt it when it was
// once loaded at the top level) gets nothing: the scheme judges it by its own Origin, and the
// message port is not reachable from inside a frame.
TEST_F(BridgeTest, AFrameWithAStolenKeyGetsNothingThroughEitherTransport) {
  // The foreign server listens on another port and so is a different origin. It serves the page
  // the chat page frames.
  PageServer foreign(foreign_port);
  foreign.set_page("/frame", page("<h1>Framed</h1>"));
  start();
  // This captures the invoke key from the header of one real invoke, then restores fetch. It
  // frames the foreign page and listens for 'stolen', so a leaked emit would show up.
  auto key = eval(R"(
    let key = null;
    const original = window.fetch;
    window.fetch = function (resource, init) {
      if (String(resource).startsWith('ipc:')) key = init.headers['Canopy-Invoke-Key'];
      return original.call(this, resource, init);
    };
    await window.__CANOPY__.core.invoke('bridge_test_echo', {});
    window.fetch = original;
    const frame = document.createElement('iframe');
    frame.src = ')" + foreign.url("/frame") + R"(';
    document.body.appendChild(frame);
    await window.__CANOPY__.event.listen('stolen', () => { window.stolenEventArrived = true; });
    return key;
  )");
  ASSERT_TRUE(key.is_string());
  // The captured key is a 20-character string.
  ASSERT_EQ(key.get<std::string>().size(), 20u);

  // The framed page answers the foreign server, so this script runs inside the frame with the
  // stolen key baked in as a literal.
  auto result = eval(foreign, R"(
    const key = )" + key.dump() + R"(;
    const message = (cmd, payload) => JSON.stringify({cmd, callback: 1, error: 2, payload, options: {},
                                                      __CANOPY_INVOKE_KEY__: key});
    const reached = [];
    const tries = {
      ipc: () => window.ipc.postMessage(message('quit_app', {})),
      handler: () => window.webkit.messageHandlers.ipc.postMessage(message('quit_app', {})),
      topIpc: () => window.top.ipc.postMessage(message('quit_app', {})),
      topEvent: () => window.top.dispatchEvent(new CustomEvent('canopy-port:ipc', {detail: message('quit_app', {})})),
      internals: () => window.__CANOPY_INTERNALS__.invoke('quit_app'),
      emit: () => window.ipc.postMessage(message('plugin:event|emit', {event: 'stolen', payload: 1})),
    };
    for (const [name, attempt] of Object.entries(tries)) {
      try { attempt(); reached.push(name); } catch (e) {}
    }
    const post = (cmd, body) => fetch('ipc://localhost/' + encodeURIComponent(cmd), {method: 'POST', body,
      headers: {'Content-Type': 'application/json', 'Canopy-Callback': '1', 'Canopy-Error': '2',
                'Canopy-Invoke-Key': key}}).then(async (r) => [r.headers.get('Canopy-Response'), await r.json()]);
    const quit = await post('quit_app', '{}');
    const emit = await post('plugin:event|emit', '{"event": "stolen", "payload": 1}');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return {reached, quit, emit};
  )");
  EXPECT_EQ(result["reached"], Json::array());
  // Each scheme answer is a pair: the Canopy-Response header value and the JSON body. Here that is
  // "error" with the ACL message.
  EXPECT_EQ(result["quit"], Json({"error", "Command quit_app not allowed by ACL"}));
  EXPECT_EQ(result["emit"], Json({"error", "Command plugin:event|emit not allowed by ACL"}));
  // quit_app never ran through any route.
  EXPECT_TRUE(app_->running());
  // The emit attempts did not reach the chat page's listener.
  EXPECT_EQ(eval("return window.stolenEventArrived === true;"), false);
  // The chat page's own calls still travel over the message port.
  EXPECT_EQ(eval(R"(
    const answer = new Promise((resolve) => { window.__CANOPY_INTERNALS__.callbacks.set(77, resolve); });
    window.ipc.postMessage(JSON.stringify({cmd: 'bridge_test_echo', callback: 77, error: 78, payload: {via: 'port'},
      options: {}, __CANOPY_INVOKE_KEY__: )" + key.dump() + R"(}));
    return await answer;
  )"), Json({{"via", "port"}}));
}

TEST_F(BridgeTest, ABlockedSchemeFallsBackToTheMessagePort) {
  server_.set_page("/", page("<h1>Chat</h1>", fetch_spy));
  // This policy limits connections to the page's own origin, so fetches to the ipc scheme are
  // refused and the bridge must use the message port.
  server_.set_headers("/", {{"Content-Security-Policy", "connect-src 'self'"}});
  start();
  // The listener records every message posted on the port, parsed, so the test can read the flag
  // each message carries.
  auto result = eval(R"(
    const sent = [];
    window.addEventListener('canopy-port:ipc', (event) => sent.push(JSON.parse(event.detail)));
    const invoke = window.__CANOPY__.core.invoke;
    const first = await invoke('bridge_test_echo', {n: 1});
    const fetchesAfterFirst = window.ipcFetches;
    const big = {items: Array.from({length: 1000}, (_, i) => ({index: i, text: 'item ' + i}))};
    const second = await invoke('bridge_test_echo', big);
    const bigString = 'q'.repeat(20000);
    const third = await invoke('bridge_test_echo', bigString);
    let failure = null;
    try { await invoke('plugin:nothing|here'); } catch (e) { failure = e; }
    return {first, fetchesAfterFirst, fetches: window.ipcFetches,
            bigSize: JSON.stringify(second).length, bigSame: JSON.stringify(second) === JSON.stringify(big),
            third: third === bigString, failure,
            spied: sent.map((m) => m.options.customProtocolIpcBlocked)};
  )");
  EXPECT_EQ(result["first"], Json({{"n", 1}}));
  // The page's own start-up calls (the notification permission check) may already have met the
  // blocked scheme before the spy was in place; at most the first call here tries it again.
  EXPECT_LE(result["fetchesAfterFirst"].get<int>(), 1);
  EXPECT_EQ(result["fetches"], result["fetchesAfterFirst"]);  // later calls use the port directly
  // The 1000-item object serialises to well over 20000 characters, so it exercises a large port
  // message.
  EXPECT_GT(result["bigSize"].get<int>(), 20000);
  EXPECT_EQ(result["bigSame"], true);
  EXPECT_EQ(result["failure"], "Command plugin:nothing|here not allowed by ACL");
  EXPECT_EQ(result["third"], true);  // a 20 kB string answer, inserted as a literal
  // Every message after the failure says that the scheme is blocked.
  EXPECT_EQ(result["spied"], Json({true, true, true, true}));
}

// Once navigated to a foreign origin, the same webview must be refused every command except the
// channel fetch.
TEST_F(BridgeTest, AForeignPageGetsNothingButTheChannelFetch) {
  PageServer foreign(foreign_port);
  foreign.set_page("/", page("<h1>Elsewhere</h1>"));
  start();
  // This navigates the main webview away. From here on, only the foreign server gets answers from
  // that page.
  server_.eval("location.href = '" + foreign.url("/") + "'; return 1;", 5s);
  auto result = eval(foreign, R"(
    const invoke = window.__CANOPY_INTERNALS__.invoke;
    const attempt = (cmd, args, options) => invoke(cmd, args, options).then((v) => ({ok: v}), (e) => ({error: e}));
    return {
      emit: await attempt('plugin:event|emit', {event: 'x'}),
      quit: await attempt('quit_app'),
      fetch: await attempt('plugin:__CANOPY_CHANNEL__|fetch', null, {headers: {'Canopy-Channel-Id': '4000000000'}}),
    };
  )");
  EXPECT_EQ(result["emit"], Json({{"error", "Command plugin:event|emit not allowed by ACL"}}));
  EXPECT_EQ(result["quit"], Json({{"error", "Command quit_app not allowed by ACL"}}));
  EXPECT_EQ(result["fetch"], Json({{"error", "data not found"}}));
  EXPECT_TRUE(app_->running());
}

TEST_F(BridgeTest, EventsReachTheListenersTheirTargetsSelect) {
  start();
  // One shared handler is listened twice and gets two ids. The Window and Webview listeners each
  // filter by target. Publications run in order: emit with no payload, emitTo AnyLabel 1, Window
  // 2, Webview 3, a native publish, then emit 'after' once dupB is removed.
  auto result = eval(R"(
    const event = window.__CANOPY__.event;
    const got = [];
    const record = (tag) => (e) => got.push({tag, event: e.event, payload: e.payload, id: e.id});
    const shared = record('dup');
    const dupA = await event.listen('ping', shared);
    const dupB = await event.listen('ping', shared);
    await event.listen('ping', record('window'), {target: {kind: 'Window', label: 'main'}});
    await event.listen('ping', record('webview'), {target: {kind: 'Webview', label: 'main'}});
    await event.emit('ping');
    await event.emitTo({kind: 'AnyLabel', label: 'main'}, 'ping', 1);
    await event.emitTo({kind: 'Window', label: 'main'}, 'ping', 2);
    await event.emitTo({kind: 'Webview', label: 'main'}, 'ping', 3);
    await window.__CANOPY_INTERNALS__.invoke('bridge_test_publish', {event: 'ping', payload: {from: 'native'}});
    await new Promise((r) => setTimeout(r, 300));
    await dupB();
    await event.emit('ping', 'after');
    await new Promise((r) => setTimeout(r, 300));
    let badName = null;
    try { await event.emit('bad name'); } catch (e) { badName = e; }
    return {got, badName};
  )");
  // Payloads are grouped by listener tag in arrival order.
  std::map<std::string, std::vector<Json>> by_tag;
  std::set<Json> dup_ids;
  for (const auto& entry : result["got"]) {
    by_tag[entry["tag"]].push_back(entry["payload"]);
    // The ids seen by the shared handler, collected to count its distinct registrations.
    if (entry["tag"] == "dup") dup_ids.insert(entry["id"]);
  }
  // Target Any: every publication, twice (once per listener id) until one is removed.
  EXPECT_EQ(by_tag["dup"], (std::vector<Json>{nullptr, nullptr, 1, 1, 2, 2, 3, 3, Json{{"from", "native"}},
                                               Json{{"from", "native"}}, "after"}));
  // One shared handler registered twice gives two separate listener ids.
  EXPECT_EQ(dup_ids.size(), 2u);
  // The Window listener misses 3, which targeted the Webview.
  EXPECT_EQ(by_tag["window"], (std::vector<Json>{nullptr, 1, 2, Json{{"from", "native"}}, "after"}));
  // The Webview listener misses 2, which targeted the Window.
  EXPECT_EQ(by_tag["webview"], (std::vector<Json>{nullptr, 1, 3, Json{{"from", "native"}}, "after"}));
  // A space is outside the allowed characters, so emit is refused before publishing.
  EXPECT_EQ(result["badName"],
            "invalid args `event` for command `emit`: Event name must include only alphanumeric characters, `-`, "
            "`/`, `:` and `_`.");
}

TEST_F(BridgeTest, ChannelsHandMessagesOverInOrderAndEndAfterTheLast) {
  start();
  // The stream command sends a 10000-character JSON string, a small object, and raw buffers of
  // 5000 and 10 bytes. The script polls up to 5 seconds for the four, then waits 100 ms more for
  // the end marker to unregister the channel.
  auto result = eval(R"(
    const {Channel, invoke} = window.__CANOPY__.core;
    const received = [];
    const channel = new Channel((message) => received.push(message));
    await invoke('bridge_test_stream', {channel, messages: [
      {json: 'L'.repeat(10000)}, {json: {small: true}}, {raw: 5000}, {raw: 10}]});
    const deadline = Date.now() + 5000;
    while (received.length < 4 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 100));
    const registered = window.__CANOPY_INTERNALS__.callbacks.has(channel.id);

    // An end marker that arrives before the last message: the channel stays until it is handed over.
    const order = [];
    const early = new Channel((message) => order.push(message));
    const run = window.__CANOPY_INTERNALS__.runCallback;
    run(early.id, {message: 'b', index: 1});
    run(early.id, {end: true, index: 2});
    const stillThere = window.__CANOPY_INTERNALS__.callbacks.has(early.id);
    run(early.id, {message: 'a', index: 0});
    return {
      kinds: received.map((m) => typeof m === 'string' ? 'text:' + m.length :
                                  m instanceof ArrayBuffer ? 'bytes:' + m.byteLength : JSON.stringify(m)),
      lastByte: received[2] instanceof ArrayBuffer ? new Uint8Array(received[2])[4999] : null,
      registered, order, stillThere, gone: !window.__CANOPY_INTERNALS__.callbacks.has(early.id)};
  )");
  // JSON messages arrive as parsed values and raw ones as ArrayBuffers, in send order.
  EXPECT_EQ(result["kinds"], Json({"text:10000", "{\"small\":true}", "bytes:5000", "bytes:10"}));
  // Raw bytes follow i mod 251, so byte 4999 is 4999 − 19 × 251 = 230.
  EXPECT_EQ(result["lastByte"], 4999 % 251);
  // The end marker removed the channel's callback.
  EXPECT_EQ(result["registered"], false);
  // 'b' at index 1 was held until 'a' at index 0 arrived.
  EXPECT_EQ(result["order"], Json({"a", "b"}));
  // The end marker at index 2 came before index 0 was handed over, so the channel stayed.
  EXPECT_EQ(result["stillThere"], true);
  // After index 0 was delivered, the pending end took effect and removed the callback.
  EXPECT_EQ(result["gone"], true);
}

TEST_F(BridgeTest, QuitAppEndsTheProcessWithStatusZero) {
  start();
  // The invoke is not awaited and the script returns 1 at once, since the process exits before it
  // could answer.
  server_.eval("window.__CANOPY_INTERNALS__.invoke('quit_app'); return 1;", 5s);
  EXPECT_EQ(app_->wait_exit(10s), 0);
}

TEST_F(BridgeTest, JsonPayloadsConvertMapsBytesAndToIpcObjectsAtAnyDepth) {
  start();
  // Map, typed array, ArrayBuffer, a nested object with the to-IPC method and a Date are all sent.
  // The two-branch cycle must be rejected with a TypeError before anything is sent.
  auto result = eval(R"(
    const invoke = window.__CANOPY__.core.invoke;
    class Point { constructor(x) { this.x = x; } __CANOPY_TO_IPC_KEY__() { return {px: this.x}; } }
    const plain = await invoke('bridge_test_echo', {a: [1, {b: 'c'}], d: null, e: true});
    const special = await invoke('bridge_test_echo', {
      map: new Map([['k', 1]]), bytes: new Uint8Array([1, 2]), buffer: new Uint8Array([3]).buffer,
      deep: [{point: new Point(5)}], date: new Date(0), keep: {n: 1}});
    const loop = {a: {}, b: {}};
    loop.a.up = loop;
    loop.b.up = loop;
    let cyclic = null;
    try { await invoke('bridge_test_echo', loop); } catch (e) { cyclic = e instanceof TypeError; }
    return {plain, special, cyclic};
  )");
  EXPECT_EQ(result["plain"], Json::parse(R"({"a":[1,{"b":"c"}],"d":null,"e":true})"));
  // Maps become objects, and byte views and buffers become number arrays. The to-IPC method's
  // result replaces the Point even when nested, and the Date becomes its ISO text.
  EXPECT_EQ(result["special"], Json::parse(R"({"map":{"k":1},"bytes":[1,2],"buffer":[3],"deep":[{"point":{"px":5}}],
                                                "date":"1970-01-01T00:00:00.000Z","keep":{"n":1}})"));
  EXPECT_EQ(result["cyclic"], true);
}

}  // namespace
}  // namespace e2e
