// Soak benchmark in the real web view: the page makes a million no-op calls (by default; the first
// argument sets another count), mixed over the "ipc" scheme and the message port, some with a
// wrong invoke key and a few with a body over the size limit. At every 100 000 calls it prints the
// resident memory of this program and of its web process; the last line is
// "soak rss growth: X MiB" (this program, first to last 100 000). Runs itself under xvfb-run when
// there is no display.
#include <dirent.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_display.h"
#include "bench/bench_page.h"
#include "bridge/install.h"
#include "config/embedded_context.h"
#include "shell/app.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/main_thread.h"

namespace {

// Calls go out in batches of 100 by done % 100. 0–79 use invoke, 80–95 go over the message port
// with the right key, and 96–97 post to the ipc scheme with a wrong key, unawaited and with errors
// swallowed. 98–99 go over the port with a wrong key: that promise unregisters both callbacks and
// resolves at once, since no answer is awaited. When done equals a quarter or three quarters of
// total, one 512 MiB + 1 byte body is sent and its failure ignored. A report follows every 100 000
// calls and the last batch, then a final done report. invokeKey comes from the script prepended in
// main.
constexpr const char* page_script = R"js(
const total = Number(new URLSearchParams(location.search).get('calls'));
const report = (body) => fetch('/report', {method: 'POST', body: JSON.stringify(body)});
const internals = window.__CANOPY_INTERNALS__;

async function run() {
  const {invoke} = window.__CANOPY__.core;
  const key = await invokeKey(invoke);

  const overPort = (sentKey) => new Promise((resolve, reject) => {
    const callback = internals.transformCallback((value) => { internals.unregisterCallback(error); resolve(value); }, true);
    const error = internals.transformCallback((value) => { internals.unregisterCallback(callback); reject(value); }, true);
    window.ipc.postMessage(JSON.stringify({cmd: 'bench_noop', callback, error, payload: {}, options: {},
                                           __CANOPY_INVOKE_KEY__: sentKey}));
    if (sentKey !== key) { internals.unregisterCallback(callback); internals.unregisterCallback(error); resolve(); }
  });
  const wrongKeyOverScheme = () => {
    fetch('ipc://localhost/bench_noop', {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json',
      'Canopy-Callback': '1', 'Canopy-Error': '2', 'Canopy-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA'}}).catch(() => {});
  };
  const oversizedAt = new Set([Math.floor(total / 4), Math.floor(3 * total / 4)]);

  let done = 0;
  while (done < total) {
    const batch = [];
    for (let i = 0; i < 100 && done < total; ++i, ++done) {
      const kind = done % 100;
      if (kind < 80) batch.push(invoke('bench_noop'));
      else if (kind < 96) batch.push(overPort(key));
      else if (kind < 98) wrongKeyOverScheme();
      else batch.push(overPort('AAAAAAAAAAAAAAAAAAAA'));
      if (oversizedAt.has(done)) {
        await invoke('bench_noop', new Uint8Array(512 * 1024 * 1024 + 1)).catch(() => {});
      }
    }
    await Promise.all(batch);
    if (done % 100000 === 0 || done === total) await report({calls: done});
  }
  await report({done: true});
}
window.addEventListener('load', () => setTimeout(() => run().catch((e) => report({error: String(e)})), 200));
)js";

// VmRSS of a process in MiB, or nothing when it cannot be read.
std::optional<double> rss_mib(const std::string& pid) {
  // VmRSS is given in kB. The text after "VmRSS:" goes to strtod, which skips the leading blanks,
  // so "VmRSS:   204800 kB" gives 200.0 MiB. A process that is gone leaves the stream empty and
  // yields nothing.
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return std::nullopt;
}

// The web processes this program started (children named WebKitWebProcess).
std::vector<std::string> web_processes() {
  std::vector<std::string> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  const std::string self = std::to_string(getpid());
  // Only /proc entries starting with a digit are processes.
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces or ')', so fields are read after the last ')':
    // state, then parent pid. The kernel keeps 15 characters of a process name, hence the
    // shortened match.
    const auto close = text.rfind(')');
    if (close == std::string::npos || text.find("(WebKitWebProces") == std::string::npos) continue;
    std::string state, ppid;
    std::istringstream rest(text.substr(close + 2));
    rest >> state >> ppid;
    // Only direct children of this program are counted.
    if (ppid == self) pids.emplace_back(entry->d_name);
  }
  closedir(proc);
  return pids;
}

}  // namespace

int main(int argc, char** argv) {
  bench::ensure_display(argv);
  // The last argument 0 keeps a value the user already set.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  const long calls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1'000'000;
  // strtol yields 0 for text that is not a number, which lands here. Requiring 100 000 calls
  // guarantees at least one report, and with it a first and last memory sample.
  if (calls < 100'000) return std::fprintf(stderr, "usage: bench-soak [CALLS >= 100000]\n"), 2;

  httplib::Server server;
  const std::string page = "<!doctype html><html><head><meta charset='utf-8'><title>soak</title><script>" +
                           std::string(bench::invoke_key_script) + page_script + "</script></head><body>soak</body></html>";
  server.Get("/", [&page](const httplib::Request&, httplib::Response& response) { response.set_content(page, "text/html"); });
  // Binds any free local port. The page, its /report posts and the window's address all use this
  // origin.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);

  shell::App* running = nullptr;
  std::optional<double> first_rss, last_rss;
  const auto started = std::chrono::steady_clock::now();
  // The handler runs on the server thread. Each calls report samples this program's RSS plus the
  // summed RSS of its web processes. The first sample fixes first_rss, and every later one
  // overwrites last_rss. Any other message (done or error) ends the app.
  server.Post("/report", [&](const httplib::Request& request, httplib::Response& response) {
    auto message = nlohmann::json::parse(request.body);
    if (message.contains("calls")) {
      const double program = rss_mib(std::to_string(getpid())).value_or(0);
      double web = 0;
      for (const auto& pid : web_processes()) web += rss_mib(pid).value_or(0);
      if (!first_rss) first_rss = program;
      last_rss = program;
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("calls %8ld: program rss %7.1f MiB, web process rss %7.1f MiB (%.0f s)\n",
                  message["calls"].get<long>(), program, web, seconds);
      std::fflush(stdout);
    } else {
      if (message.contains("error")) std::fprintf(stderr, "the soak page failed: %s\n", message["error"].dump().c_str());
      // request_exit is handed to the main thread. running was set in setup, before the window
      // loads the page that can post here. An error message exits with 1, done with 0.
      shell::post_to_main([&running, failed = message.contains("error")] { running->request_exit(failed ? 1 : 0); });
    }
    response.set_content("{}", "application/json");
  });

  shell::Builder builder(std::make_unique<shell::gtk::GtkBackend>());
  bridge::install(builder);
  // Answers only bench_noop with an empty success and returns false for every other command.
  builder.commands([](shell::App&, shell::Invocation& call) {
    if (call.command != "bench_noop") return false;
    call.respond(shell::answer_ok());
    return true;
  });
  builder.default_menu(false);
  auto context = config::make_embedded_context();
  if (!context) return std::fprintf(stderr, "%s\n", context.error().message.c_str()), 1;
  // Points the embedded settings' front-end address at the local server.
  context->settings.frontend_address = *base::parse_url(origin + "/");
  auto shared = std::make_shared<const config::EmbeddedContext>(std::move(*context));
  builder.manage(shared);
  builder.setup([&](shell::App& app) -> base::Result<void> {
    running = &app;
    shell::WindowOptions options;
    options.label = "main";
    // The call count travels in the query string, where the page script reads it.
    options.url = origin + "/?calls=" + std::to_string(calls);
    auto window = app.create_window(options);
    if (!window) return std::unexpected(window.error());
    return {};
  });
  auto app = builder.build(config::shell_context(*shared));
  if (!app) return std::fprintf(stderr, "%s\n", app.error().message.c_str()), 1;
  const int code = (*app)->run();
  server.stop();
  serving.join();
  // A failed run returns its own exit code. A run that never reported returns 1, since there is no
  // growth to print.
  if (code != 0 || !first_rss) return code != 0 ? code : 1;
  std::printf("soak rss growth: %.1f MiB\n", *last_rss - *first_rss);
  std::fflush(stdout);
  // Ends the process without running static destructors or atexit handlers.
  std::_Exit(0);
}
