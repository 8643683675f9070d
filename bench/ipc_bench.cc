// Page bridge benchmark in the real web view: the bridge (custom scheme and message port) side by
// side with a bare WebKitGTK echo that does no bridge work. Prints latency, throughput, event and
// channel rates; the last line is "ipc latency ratio: R" (bridge median / bare median, custom
// scheme). Runs itself under xvfb-run when there is no display.
#include <gtk/gtk.h>
#include <httplib.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/events.h"
#include "bench/bench_display.h"
#include "bench/bench_page.h"
#include "bridge/install.h"
#include "config/embedded_context.h"
#include "shell/app.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/main_thread.h"
#include "shell/runtime.h"

namespace {

// Reads its mode from the query string, runs that mode's measurements and posts each figure to
// /report. A final "done" or "error" makes the native side move to the next mode. Latency stats
// are in microseconds (ms × 1000): the median is at index floor(n/2) and p99 at floor(n × 0.99),
// so 120 samples give indices 60 and 118. Throughput is rounds × 16 MiB / seconds, e.g. 6 rounds
// in 2 s gives 48 MiB/s. __bareReply and __bareEvent are called by native evaluate_javascript
// calls.
constexpr const char* page_script = R"js(
const mode = new URLSearchParams(location.search).get('mode');
const report = (name, value) => fetch('/report', {method: 'POST', body: JSON.stringify({mode, name, value})});
const now = () => performance.now();
const MiB = 1024 * 1024;
const BIG = 16 * MiB;

let bareId = 0;
const barePending = new Map();
window.__bareReply = (id, value) => { const resolve = barePending.get(id); barePending.delete(id); resolve(value); };
let bareEvents = 0, bareEventsDone = null;
window.__bareEvent = (n) => { bareEvents += 1; if (bareEventsDone && bareEvents === bareEventsDone.count) bareEventsDone.resolve(); };

async function bareScheme(path, body) {
  const response = await fetch('echo://localhost/' + path, {method: 'POST', body,
      headers: {'Content-Type': typeof body === 'string' ? 'application/json' : 'application/octet-stream'}});
  const type = response.headers.get('content-type') || '';
  return type.startsWith('application/json') ? response.json() : response.arrayBuffer();
}
function barePort(text) {
  return new Promise((resolve) => { const id = ++bareId; barePending.set(id, resolve);
    (window.echo || window.webkit.messageHandlers.echo).postMessage(JSON.stringify({id, payload: text})); });
}

function stats(samples) {
  samples.sort((a, b) => a - b);
  return {median: samples[Math.floor(samples.length / 2)] * 1000, p99: samples[Math.floor(samples.length * 0.99)] * 1000};
}
// The page clock is coarse (about 1 ms), so each sample is the mean of a batch of sequential calls.
async function latency(call, samplesWanted = 120, batch = 50) {
  for (let i = 0; i < 300; ++i) await call();
  const samples = [];
  for (let s = 0; s < samplesWanted; ++s) {
    const t = now();
    for (let i = 0; i < batch; ++i) await call();
    samples.push((now() - t) / batch);
  }
  return stats(samples);
}
// Calls timed in alternating batches, so that all see the same machine load.
async function latencyGroup(calls, samplesWanted = 120, batch = 50) {
  for (let i = 0; i < 300; ++i) for (const call of calls) await call();
  const samples = calls.map(() => []);
  for (let s = 0; s < samplesWanted; ++s) {
    for (let c = 0; c < calls.length; ++c) {
      const t = now();
      for (let i = 0; i < batch; ++i) await calls[c]();
      samples[c].push((now() - t) / batch);
    }
  }
  return samples.map(stats);
}
const latencyPair = (first, second) => latencyGroup([first, second]);

// Where a bridge call's time goes, every step timed alternately: the same-page echo with the
// bridge's request headers and without them, and the bridge's scheme fetched directly, without
// the page-side invoke.
async function attribution(invoke) {
  const headers = {'Content-Type': 'application/json', 'Canopy-Callback': '1', 'Canopy-Error': '2',
                   'Canopy-Invoke-Key': await invokeKey(invoke)};
  const post = async (url) => (await fetch(url, {method: 'POST', body: '{}', headers})).json();
  const [bridge, direct, echoHeaders, echo] = await latencyGroup([
      () => invoke('bench_noop'), () => post('ipc://localhost/bench_noop'), () => post('echo://localhost/noop'),
      () => bareScheme('noop', '{}')]);
  return {bridge, direct, echoHeaders, echo};
}
async function throughput(call, rounds = 6) {
  await call();
  const t = now();
  for (let i = 0; i < rounds; ++i) await call();
  return rounds * BIG / MiB / ((now() - t) / 1000);
}

async function measureBareEvents(count) {
  bareEvents = 0;
  const events = new Promise((resolve) => { bareEventsDone = {count, resolve}; });
  const t = now();
  await barePort('events ' + count);
  await events;
  return count / ((now() - t) / 1000);
}

// Upload and download rounds of two transports, alternating.
async function throughputPair(first, second, rounds = 6) {
  await first(); await second();
  let a = 0, b = 0;
  for (let i = 0; i < rounds; ++i) {
    let t = now(); await first(); a += now() - t;
    t = now(); await second(); b += now() - t;
  }
  const rate = (ms) => rounds * BIG / MiB / (ms / 1000);
  return [rate(a), rate(b)];
}

async function run() {
  const big = new Uint8Array(BIG).map((_, i) => i & 255).buffer;
  const count = 20000;
  if (mode === 'bare') {
    await report('scheme', await latency(() => bareScheme('noop', '{}')));
    await report('port', await latency(() => barePort('{}')));
    await report('upload', await throughput(() => bareScheme('sink', big)));
    await report('download', await throughput(() => bareScheme('source', '{}')));
    await report('events', await measureBareEvents(count));
  } else if (mode === 'bridge') {
    const {invoke, Channel} = window.__CANOPY__.core;
    const [scheme, echoScheme] = await latencyPair(() => invoke('bench_noop'), () => bareScheme('noop', '{}'));
    await report('scheme', scheme);
    await report('echoScheme', echoScheme);
    await report('attribution', await attribution(invoke));
    const [upload, echoUpload] = await throughputPair(() => invoke('bench_sink', big), () => bareScheme('sink', big));
    await report('upload', upload);
    await report('echoUpload', echoUpload);
    const [download, echoDownload] = await throughputPair(() => invoke('bench_source', {size: BIG}),
                                                          () => bareScheme('source', '{}'));
    await report('download', download);
    await report('echoDownload', echoDownload);
    let got = 0, done = null;
    await window.__CANOPY__.event.listen('bench-tick', () => { got += 1; if (done && got === done.count) done.resolve(); });
    const events = new Promise((resolve) => { done = {count, resolve}; });
    let t = now();
    await invoke('bench_emit', {count});
    await events;
    await report('events', count / ((now() - t) / 1000));
    await report('echoEvents', await measureBareEvents(count));
    for (const [name, count, size, raw] of [['channelSmall', 20000, 16, false], ['channelLarge', 64, 1 << 20, true]]) {
      let received = 0, bytes = 0, finish;
      const finished = new Promise((resolve) => { finish = resolve; });
      const channel = new Channel((message) => {
        received += 1;
        if (raw) bytes += message.byteLength;
        if (received === count) finish();
      });
      t = now();
      await invoke('bench_stream', {channel, count, size, raw});
      await finished;
      const seconds = (now() - t) / 1000;
      await report(name, {perSecond: count / seconds, mibPerSecond: bytes / MiB / seconds});
    }
  } else if (mode === 'bridgeport') {
    const {invoke} = window.__CANOPY__.core;
    try { await invoke('bench_noop'); } catch (e) {}
    const [port, echoPort] = await latencyPair(() => invoke('bench_noop'), () => barePort('{}'));
    await report('port', port);
    await report('echoPort', echoPort);
  }
  await report('done', true);
}
window.addEventListener('load', () => setTimeout(() => run().catch((e) => report('error', String(e))), 200));
)js";

// Written by the httplib handler thread under the mutex as by_mode[mode][name] = the reported
// value. main reads it only after serving.join, when no handler can still be running.
struct Results {
  std::mutex mutex;
  std::map<std::string, std::map<std::string, nlohmann::json>> by_mode;
};

// The bare echo: a custom scheme and a message port on a plain web view, no bridge work.
std::vector<std::uint8_t> read_all(WebKitURISchemeRequest* request) {
  // Reads the request body in 64 KiB chunks until a read returns 0 at end of stream, or a negative
  // value, which also ends the loop without reporting an error.
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  std::uint8_t chunk[65536];
  for (gssize got; (got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr)) > 0;) {
    body.insert(body.end(), chunk, chunk + got);
  }
  g_object_unref(stream);
  return body;
}

// Handles every request on the bare echo scheme. /source gets 16 MiB with byte i = i mod 256, the
// same pattern as the page's upload buffer. Any other path gets the JSON text null. The request
// body is always read in full and dropped, which is the work the sink measurement times.
void bare_scheme(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  auto body = read_all(request);
  std::vector<std::uint8_t>* reply;
  const char* type = "application/json";
  if (path == "/source") {
    reply = new std::vector<std::uint8_t>(16 * 1024 * 1024);
    for (std::size_t i = 0; i < reply->size(); ++i) (*reply)[i] = static_cast<std::uint8_t>(i);
    type = "application/octet-stream";
  } else {
    reply = new std::vector<std::uint8_t>{'n', 'u', 'l', 'l'};
  }
  // The reply vector is heap-allocated and handed to GBytes with a deleter. Its storage therefore
  // stays alive until the last GBytes reference goes, which can be after this function returns.
  GBytes* bytes = g_bytes_new_with_free_func(reply->data(), reply->size(),
                                             [](gpointer held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, reply);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Parses {id, payload} sent by barePort. The payload "events N" first queues N __bareEvent calls,
// e.g. "events 20000" gives stoi("20000"), and only then the reply. The page's events promise and
// the reply therefore both settle.
void bare_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  auto message = nlohmann::json::parse(text);
  g_free(text);
  const std::string payload = message["payload"];
  auto* web_view = WEBKIT_WEB_VIEW(view);
  if (payload.starts_with("events ")) {
    const int count = std::stoi(payload.substr(7));
    for (int i = 0; i < count; ++i) {
      const std::string script = "window.__bareEvent(" + std::to_string(i) + ")";
      webkit_web_view_evaluate_javascript(web_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }
  const std::string script = "window.__bareReply(" + std::to_string(message["id"].get<int>()) + ", null)";
  webkit_web_view_evaluate_javascript(web_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Builds a plain web view with its own new WebKitWebContext, with the echo scheme and an echo
// message handler registered on it. The scheme is marked secure and CORS-enabled so the http page
// may fetch it.
void open_bare_view(const std::string& url) {
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "echo", bare_scheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "echo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "echo");
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "echo");
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  // The view goes in as user data so bare_message can evaluate replies in the same view that sent
  // the message.
  g_signal_connect(manager, "script-message-received::echo", G_CALLBACK(bare_message), view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, url.c_str());
}

shell::Bytes pattern(std::size_t size) {
  shell::Bytes bytes(size);
  // Byte i is i mod 256, e.g. size 258 ends with 0, 1; this matches the page's upload buffer and
  // bare_scheme's /source body.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Returns false for any command name it does not handle. It returns true once it has responded, or
// once it has moved the responder into a spawned task.
bool bench_command(shell::App& app, shell::Invocation& call) {
  if (call.command == "bench_noop") {
    call.respond(shell::answer_ok());
  } else if (call.command == "bench_sink") {
    // Replies with the byte length when the body arrived as shell::Bytes, otherwise 0.
    call.respond(shell::answer_ok(std::get_if<shell::Bytes>(&call.body) ? std::get<shell::Bytes>(call.body).size() : 0));
  } else if (call.command == "bench_source") {
    auto size = bridge::Args(call).required<std::uint32_t>("size");
    // The comma expression responds with the argument error and still returns true, so the command
    // counts as handled.
    if (!size) return call.respond(shell::answer_error(size.error().message)), true;
    call.respond(shell::AnswerRaw{pattern(*size)});
  } else if (call.command == "bench_emit") {
    auto count = bridge::Args(call).required<std::uint32_t>("count");
    if (!count) return call.respond(shell::answer_error(count.error().message)), true;
    // The events are emitted from a spawned task, and respond is moved into it, so the invoke
    // settles only after all count emits. The task holds app by reference, so the App must outlive
    // it. The page waits on both the invoke and its own count of bench-tick events.
    shell::spawn([&app, count = *count, respond = std::move(call.respond)] {
      for (std::uint32_t i = 0; i < count; ++i) bridge::emit(app, "bench-tick", i);
      respond(shell::answer_ok());
    });
  } else if (call.command == "bench_stream") {
    bridge::Args args(call);
    auto channel = args.required_with<bridge::Channel>(
        "channel", [&app, &call](const shell::Json& value) { return bridge::read_channel(app, call, value); });
    auto count = args.required<std::uint32_t>("count");
    auto size = args.required<std::uint32_t>("size");
    auto raw = args.required<bool>("raw");
    // Any missing or mistyped argument gets the same generic error.
    if (!channel || !count || !size || !raw) return call.respond(shell::answer_error("bad arguments")), true;
    // The channel is moved into the task. In raw mode each of the count messages is pattern(size)
    // bytes; otherwise it is the small JSON object {"i": i}.
    shell::spawn([channel = std::move(*channel), count = *count, size = *size, raw = *raw,
                  respond = std::move(call.respond)]() mutable {
      for (std::uint32_t i = 0; i < count; ++i) {
        if (raw) {
          channel.send_raw(pattern(size));
        } else {
          channel.send({{"i", i}});
        }
      }
      respond(shell::answer_ok());
    });
  } else {
    return false;
  }
  return true;
}

// Reads a number at key, or the value itself when key is null. Missing or non-numeric data yields
// 0, which ratio then turns into 0 instead of dividing by zero.
double number(const nlohmann::json& value, const char* key = nullptr) {
  const nlohmann::json& v = key ? value.value(key, nlohmann::json()) : value;
  return v.is_number() ? v.get<double>() : 0.0;
}

}  // namespace

int main(int, char** argv) {
  bench::ensure_display(argv);
  // The last argument 0 keeps any value the caller already set.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);

  httplib::Server server;
  auto results = std::make_shared<Results>();
  const std::string page = "<!doctype html><html><head><meta charset='utf-8'><title>ipc bench</title><script>" +
                           std::string(bench::invoke_key_script) + page_script + "</script></head><body>ipc bench</body></html>";
  // page is captured by reference; it lives in main until after server.stop and the join.
  server.Get("/", [&page](const httplib::Request& request, httplib::Response& response) {
    // Only the bridgeport page gets a Content-Security-Policy limiting connect-src to its own
    // origin. That run reports only the message-port figures.
    if (request.get_param_value("mode") == "bridgeport") response.set_header("Content-Security-Policy", "connect-src 'self'");
    response.set_content(page, "text/html");
  });
  // Binds a free loopback port picked by the system, then serves on a separate thread so the GTK
  // main loop keeps the main thread.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);

  shell::App* running = nullptr;
  // Moves through the three modes in order. After bare it opens the bridge window with
  // mode=bridge; after bridge it reloads that window with mode=bridgeport; after bridgeport it
  // requests exit 0. The work is posted to the main thread because /report runs on an httplib
  // thread. running is set in the setup callback, which opens the bare page that starts this
  // chain.
  auto advance = [&](const std::string& mode) {
    shell::post_to_main([&, mode] {
      if (mode == "bare") {
        shell::WindowOptions options;
        options.label = "main";
        options.url = origin + "/?mode=bridge";
        if (!running->create_window(options)) running->request_exit(1);
      } else if (mode == "bridge") {
        running->window("main")->on_main().webview().load_url(origin + "/?mode=bridgeport");
      } else {
        running->request_exit(0);
      }
    });
  };
  server.Post("/report", [&](const httplib::Request& request, httplib::Response& response) {
    auto message = nlohmann::json::parse(request.body);
    // These conversions throw when a field is missing or not a string.
    const std::string mode = message["mode"], name = message["name"];
    {
      std::lock_guard lock(results->mutex);
      results->by_mode[mode][name] = message["value"];
    }
    if (name == "error") std::fprintf(stderr, "%s page failed: %s\n", mode.c_str(), message["value"].dump().c_str());
    // An error report also advances, so one failing page still lets the remaining modes run.
    if (name == "done" || name == "error") advance(mode);
    response.set_content("{}", "application/json");
  });

  // A page that fails to load or report must not hang the run.
  std::thread([] {
    // Watchdog: after 5 minutes, _Exit ends the process without running destructors or joining the
    // server thread, which may be blocked.
    std::this_thread::sleep_for(std::chrono::minutes(5));
    std::fprintf(stderr, "the benchmark pages did not finish in time\n");
    std::_Exit(1);
  }).detach();

  shell::Builder builder(std::make_unique<shell::gtk::GtkBackend>());
  bridge::install(builder);
  builder.commands(bench_command);
  // The same echo inside the bridge's web view, through the shell's scheme and port plumbing but
  // without the bridge, timed alternately with the bridge so that both see the same load.
  builder.prepare_webviews([](shell::App& app, shell::WebViewSetup& setup) {
    // Gives the same responses as bare_scheme, but through the shell's scheme plumbing inside the
    // bridge's web view. Paths are matched by URI suffix here.
    setup.schemes.emplace_back("echo", [](shell::SchemeRequest request, shell::SchemeResponder respond) {
      shell::SchemeResponse response;
      response.headers.emplace_back("Access-Control-Allow-Origin", "*");
      if (request.uri.ends_with("/source")) {
        response.content_type = "application/octet-stream";
        response.body = pattern(16 * 1024 * 1024);
      } else {
        response.content_type = "application/json";
        response.body = {'n', 'u', 'l', 'l'};
      }
      respond(std::move(response));
    });
    shell::App* application = &app;
    // Mirrors bare_message. A message whose window label no longer resolves is dropped without a
    // reply.
    setup.message_ports.emplace_back("echo", [application](const std::string& label, const std::string& text) {
      auto window = application->window(label);
      if (!window) return;
      auto message = nlohmann::json::parse(text);
      const std::string payload = message["payload"];
      if (payload.starts_with("events ")) {
        const int count = std::stoi(payload.substr(7));
        for (int i = 0; i < count; ++i) window->evaluate_script("window.__bareEvent(" + std::to_string(i) + ")");
      }
      window->evaluate_script("window.__bareReply(" + std::to_string(message["id"].get<int>()) + ", null)");
    });
  });
  builder.default_menu(false);
  auto context = config::make_embedded_context();
  if (!context) return std::fprintf(stderr, "%s\n", context.error().message.c_str()), 1;
  // Points the frontend address at the local server's origin, the same origin the bridge pages are
  // loaded from.
  context->settings.frontend_address = *base::parse_url(origin + "/");
  auto shared = std::make_shared<const config::EmbeddedContext>(std::move(*context));
  builder.manage(shared);
  builder.setup([&](shell::App& app) -> base::Result<void> {
    running = &app;
    // The bare view is opened first; its mode=bare page starts the advance chain.
    open_bare_view(origin + "/?mode=bare");
    return {};
  });
  auto app = builder.build(config::shell_context(*shared));
  if (!app) return std::fprintf(stderr, "%s\n", app.error().message.c_str()), 1;
  // Blocks until request_exit, from advance or from a failed create_window.
  const int code = (*app)->run();
  server.stop();
  serving.join();
  // Any nonzero exit skips the report.
  if (code != 0) return code;

  // operator[] creates empty entries for modes that never reported, so their figures print as 0.
  auto& bare = results->by_mode["bare"];
  auto& bridged = results->by_mode["bridge"];
  auto& port_mode = results->by_mode["bridgeport"];
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("page bridge benchmark (WebKitGTK)             bridge   echo, same page   bare echo, own view\n");
  auto row = [](const char* name, double bridge_value, double echo_value, double bare_value) {
    std::printf("%-44s %9.1f %14.1f %18.1f\n", name, bridge_value, echo_value, bare_value);
  };
  row("no-op round trip, ipc scheme, median* (us)", number(bridged["scheme"], "median"),
      number(bridged["echoScheme"], "median"), number(bare["scheme"], "median"));
  row("no-op round trip, ipc scheme, p99* (us)", number(bridged["scheme"], "p99"), number(bridged["echoScheme"], "p99"),
      number(bare["scheme"], "p99"));
  row("no-op round trip, message port, median* (us)", number(port_mode["port"], "median"),
      number(port_mode["echoPort"], "median"), number(bare["port"], "median"));
  row("no-op round trip, message port, p99* (us)", number(port_mode["port"], "p99"), number(port_mode["echoPort"], "p99"),
      number(bare["port"], "p99"));
  row("16 MiB raw, page -> native (MiB/s)", number(bridged["upload"]), number(bridged["echoUpload"]), number(bare["upload"]));
  row("16 MiB raw, native -> page (MiB/s)", number(bridged["download"]), number(bridged["echoDownload"]),
      number(bare["download"]));
  row("events to one listener (per second)", number(bridged["events"]), number(bridged["echoEvents"]), number(bare["events"]));
  std::printf("%-44s %9.0f\n", "channel, small JSON messages (per second)", number(bridged["channelSmall"], "perSecond"));
  std::printf("%-44s %9.1f   (%.1f MiB/s)\n", "channel, 1 MiB raw messages, fetched (per s)",
              number(bridged["channelLarge"], "perSecond"), number(bridged["channelLarge"], "mibPerSecond"));
  const auto& steps = bridged["attribution"];
  const double bridge_call = number(steps["bridge"], "median"), direct = number(steps["direct"], "median"),
               echo_headers = number(steps["echoHeaders"], "median"), echo = number(steps["echo"], "median");
  // Each step is a difference of medians, e.g. echo 50, echoHeaders 55, direct 80, bridge 95
  // prints +5.0, +25.0, +15.0 = 95.0. Differences of medians need not add up exactly to the total.
  std::printf("where a no-op call's time goes, medians* timed alternately (us):\n"
              "  same-page echo %.1f; + the bridge's three Canopy- headers %+.1f; + bridge work (ipc fetched\n"
              "  directly) %+.1f; + the page-side invoke %+.1f; = bridge call %.1f\n",
              echo, echo_headers - echo, direct - echo_headers, bridge_call - direct, bridge_call);
  std::printf("* of the mean call time in batches of 50 sequential calls (the page clock is coarse);\n"
              "  \"echo, same page\" is timed alternately with the bridge, \"bare echo\" in a separate plain web view\n");
  std::printf("message-port latency ratio (vs same-page echo): %.3f\n",
              ratio(number(port_mode["port"], "median"), number(port_mode["echoPort"], "median")));
  std::printf("throughput kept (vs same-page echo): upload %.3f, download %.3f\n",
              ratio(number(bridged["upload"]), number(bridged["echoUpload"])),
              ratio(number(bridged["download"]), number(bridged["echoDownload"])));
  std::printf("ipc latency ratio vs bare echo in its own view: %.3f\n",
              ratio(number(bridged["scheme"], "median"), number(bare["scheme"], "median")));
  // Bridge scheme median over the same-page echo median: e.g. 95 over 50 prints 1.900.
  std::printf("ipc latency ratio: %.3f\n", ratio(number(bridged["scheme"], "median"), number(bridged["echoScheme"], "median")));
  std::fflush(stdout);
  // _Exit skips static destructors and exit handlers and does not flush stdio, hence the fflush
  // just before.
  std::_Exit(0);
}
