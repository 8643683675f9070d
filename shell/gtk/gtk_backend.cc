#include "shell/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <atomic>
#include <deque>
#include <set>

#include "shell/gtk/desktop_notifier.h"
#include "shell/gtk/gl_renderer.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_monitors.h"
#include "shell/gtk/gtk_theme.h"
#include "shell/gtk/gtk_menus.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/sni_tray.h"
#include "shell/main_thread.h"

namespace shell::gtk {

struct GtkBackend::State {
  App* app = nullptr;
  WebKitWebContext* context = nullptr;
  Menu menu;
  int exit_code = 0;
  std::set<std::string> registered_schemes;
  // The scheme handlers and message ports of each web view, by label.
  std::map<std::string, WebViewSetup> setups;
  std::unique_ptr<SniTray> tray;
  std::unique_ptr<GtkMenus> menus;  // menus and tray icons built at run time
  // Scheme requests dropped unanswered, oldest first (see close_unanswered).
  std::deque<GObjectPtr<WebKitURISchemeRequest>> dropped_requests;
  DesktopNotifier notifier;
  // Accelerated compositing costs most of the start-up and memory where GL draws in software;
  // with a GPU it stays on.
  bool software_gl = false;
};

namespace {

struct SchemeContext {
  GtkBackend::State* state;
  std::string scheme;
};

std::string label_of(WebKitWebView* view) {
  const auto* label = static_cast<const char*>(view ? g_object_get_data(G_OBJECT(view), "canopy-label") : nullptr);
  return label ? label : "";
}

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  auto size = static_cast<gint64>(response.body.size());
  auto* bytes = new std::vector<std::uint8_t>(std::move(response.body));
  GBytesPtr data(g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer held) { delete static_cast<std::vector<std::uint8_t>*>(held); },
                                            bytes));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data.get()));
  GObjectPtr<WebKitURISchemeResponse> reply(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (!response.content_type.empty()) {
    soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// Requests that were dropped unanswered stay open (the page sees no answer) up to this many;
// beyond it the oldest is closed with an error so that none is held for ever.
constexpr std::size_t max_dropped_requests = 64;

// Takes over the reference to a request that its handler dropped unanswered.
void close_unanswered(GtkBackend::State* state, WebKitURISchemeRequest* request) {
  state->dropped_requests.emplace_back(request);
  if (state->dropped_requests.size() <= max_dropped_requests) return;
  GObjectPtr<WebKitURISchemeRequest> oldest = std::move(state->dropped_requests.front());
  state->dropped_requests.pop_front();
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the request was not answered"));
  webkit_uri_scheme_request_finish_error(oldest.get(), error.get());
}

// A scheme request until it is answered, or released when its responder is dropped.
class PendingRequest {
 public:
  PendingRequest(GtkBackend::State* state, WebKitURISchemeRequest* request)
      : state_(state), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    if (answered_.exchange(true)) return;
    run_on_main([state = state_, request = request_] { close_unanswered(state, request); });
  }

  void answer(SchemeResponse response) {
    if (answered_.exchange(true)) return;
    run_on_main([request = request_, response = std::move(response)]() mutable {
      finish(request, std::move(response));
      g_object_unref(request);
    });
  }

 private:
  GtkBackend::State* state_;
  WebKitURISchemeRequest* request_;
  std::atomic<bool> answered_{false};
};

// Reading a request body in chunks on the main loop, without blocking it.
struct BodyRead {
  GObjectPtr<GInputStream> stream;
  SchemeRequest request;
  SchemeHandler handler;
  SchemeResponder respond;
};

constexpr gsize body_chunk_size = 256 * 1024;

void hand_over(BodyRead* read) {
  std::unique_ptr<BodyRead> owned(read);
  owned->stream.reset();
  owned->handler(std::move(owned->request), std::move(owned->respond));
}

void read_body_chunk(BodyRead* read);

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<BodyRead*>(data);
  GError* raw_error = nullptr;
  GBytesPtr chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error));
  GErrorPtr error(raw_error);
  SchemeRequest& request = read->request;
  if (!chunk) {
    request.body.clear();
    request.body.shrink_to_fit();
    request.body_error = std::string("failed to read the request body: ") + (error ? error->message : "unknown error");
    return hand_over(read);
  }
  gsize size = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
  if (size == 0) return hand_over(read);
  if (request.body.size() + size > max_scheme_request_body) {
    request.body.clear();
    request.body.shrink_to_fit();
    request.body_error = "the request body is larger than " + std::to_string(max_scheme_request_body) + " bytes";
    return hand_over(read);
  }
  request.body.insert(request.body.end(), bytes, bytes + size);
  read_body_chunk(read);
}

void read_body_chunk(BodyRead* read) {
  g_input_stream_read_bytes_async(read->stream.get(), body_chunk_size, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  read);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  const std::string label = label_of(webkit_uri_scheme_request_get_web_view(request));
  auto setup = context->state->setups.find(label);
  const SchemeHandler* handler = nullptr;
  if (setup != context->state->setups.end()) {
    for (const auto& [scheme, candidate] : setup->second.schemes) {
      if (scheme == context->scheme) handler = &candidate;
    }
  }
  if (!handler) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler for this web view"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }

  SchemeRequest parsed;
  parsed.webview_label = label;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  parsed.method = method ? method : "GET";
  parsed.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(name, value);
        },
        &parsed.headers);
  }

  auto pending = std::make_shared<PendingRequest>(context->state, request);
  SchemeResponder respond = [pending](SchemeResponse response) { pending->answer(std::move(response)); };
  GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  if (!body) {
    (*handler)(std::move(parsed), std::move(respond));
    return;
  }
  read_body_chunk(new BodyRead{std::move(body), std::move(parsed), *handler, std::move(respond)});
}

struct PortContext {
  GtkBackend::State* state;
  std::string label;
  std::string port;
};

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* context = static_cast<PortContext*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  GCharPtr text(jsc_value_to_string(value));
  auto setup = context->state->setups.find(context->label);
  if (setup == context->state->setups.end()) return;
  for (const auto& [port, handler] : setup->second.message_ports) {
    if (port == context->port) handler(context->label, text.get());
  }
}

// Message ports live in a script world of the shell's own: the page's scripts, and the scripts of
// any frame inside it, cannot reach the handlers there. Only the top frame gets a relay: the
// page's window.<name>.postMessage(text) fires an event on the top window that the relay, in the
// shell's world, forwards to the handler.
constexpr const char* port_world = "canopy-ports";

std::string port_event(const std::string& port) { return "canopy-port:" + port; }

// In the page's world: window.<name>.postMessage(text).
std::string port_page_script(const std::string& port) {
  return "(() => { const dispatch = EventTarget.prototype.dispatchEvent; const Event = CustomEvent; "
         "const target = window; "
         "Object.defineProperty(window, '" + port + "', {value: Object.freeze({postMessage: (message) => { "
         "if (typeof message === 'string') dispatch.call(target, new Event('" + port_event(port) +
         "', {detail: message})); }}), configurable: false, writable: false}); })();";
}

// In the shell's world: hands each text on to the handler.
std::string port_relay_script(const std::string& port) {
  return "(() => { const handler = window.webkit.messageHandlers['" + port + "']; "
         "window.addEventListener('" + port_event(port) + "', (event) => { "
         "if (typeof event.detail === 'string') handler.postMessage(event.detail); }); })();";
}

void add_script(WebKitUserContentManager* manager, const UserScript& script, const char* world = nullptr) {
  const auto frames =
      script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  WebKitUserScript* user_script =
      world ? webkit_user_script_new_for_world(script.source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               world, nullptr, nullptr)
            : webkit_user_script_new(script.source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                     nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
}

std::string user_dir(const char* base, const std::string& identifier) {
  GCharPtr path(g_build_filename(base, identifier.c_str(), nullptr));
  return path.get();
}

struct MemoryPressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const { webkit_memory_pressure_settings_free(settings); }
};
using MemoryPressureSettingsPtr = std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree>;

// The page stays open all day: its web process measures itself against 1 GiB rather than the
// machine's whole memory, so it drops caches past a third of that and frees all it can past half
// (WebKit's default thresholds). It is never killed, so nothing the user typed is lost.
MemoryPressureSettingsPtr web_process_memory() {
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), 1024);
  return settings;
}

}  // namespace

GtkBackend::GtkBackend() : state_(std::make_unique<State>()) {}

GtkBackend::~GtkBackend() = default;

base::Result<void> GtkBackend::initialise(App& app) {
  state_->app = &app;
  // Request bodies of up to 512 MiB are read here in chunks. glibc's allocator raises its mmap
  // threshold each time it frees a large block, after which large buffers come from the heap, and
  // the heap keeps them resident long after they are freed (30 MiB per oversized call in the soak
  // benchmark). A fixed threshold gives every large block back to the system when it is freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  state_->software_gl = gl_renders_in_software();
  const bool started = state_->software_gl ? start_gtk_without_gl_driver() : gtk_init_check(nullptr, nullptr);
  if (!started) return base::fail("cannot open a display");
  state_->menus = std::make_unique<GtkMenus>(app);
  const std::string& identifier = app.context().identifier;
  // WM_CLASS (both halves) and the Wayland application id are the identifier, which is also the
  // desktop entry's name, so launchers group the window under the application's icon.
  g_set_prgname(identifier.c_str());
  gdk_set_program_class(identifier.c_str());
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", user_dir(g_get_user_data_dir(), identifier).c_str(), "base-cache-directory",
      user_dir(g_get_user_cache_dir(), identifier).c_str(), nullptr));
  state_->context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                                    "memory-pressure-settings", web_process_memory().get(), nullptr));
  // One long-lived page: a moderate memory cache and few pages kept for going back, but the disk
  // cache stays, so the next start reads the page's files from it.
  webkit_web_context_set_cache_model(state_->context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  const std::string cookies = user_dir(g_get_user_data_dir(), identifier) + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  watch_theme([&app](const std::string& theme) {
    for (const auto& label : app.window_labels()) {
      WindowEvent event;
      event.kind = WindowEvent::Kind::theme_changed;
      event.label = label;
      event.theme = theme;
      app.emit_window_event(event);
    }
  });
  return {};
}

void GtkBackend::set_app_menu(const Menu& menu) { state_->menu = menu; }

int GtkBackend::run_loop() {
  gtk_main();
  return state_->exit_code;
}

void GtkBackend::quit_loop(int code) {
  state_->exit_code = code;
  gtk_main_quit();
}

base::Result<std::unique_ptr<WindowImpl>> GtkBackend::create_window(const WindowOptions& options, WebViewSetup setup) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(state_->context);
  for (const auto& [scheme, handler] : setup.schemes) {
    if (state_->registered_schemes.insert(scheme).second) {
      webkit_web_context_register_uri_scheme(
          state_->context, scheme.c_str(), on_scheme_request, new SchemeContext{state_.get(), scheme},
          [](gpointer data) { delete static_cast<SchemeContext*>(data); });
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  for (const auto& [port, handler] : setup.message_ports) {
    webkit_user_content_manager_register_script_message_handler_in_world(manager, port.c_str(), port_world);
    const std::string signal = "script-message-received::" + port;
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_script_message),
                          new PortContext{state_.get(), options.label, port},
                          [](gpointer data, GClosure*) { delete static_cast<PortContext*>(data); }, GConnectFlags(0));
    add_script(manager, {port_relay_script(port), true}, port_world);
    add_script(manager, {port_page_script(port), true});
  }
  for (const auto& script : setup.scripts) add_script(manager, script);

  WebKitSettings* settings = webkit_settings_new();
  if (state_->software_gl) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state_->context, "settings", settings,
                                            "user-content-manager", manager, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  g_object_set_data_full(G_OBJECT(view), "canopy-label", g_strdup(options.label.c_str()), g_free);
  state_->setups[options.label] = std::move(setup);

  // The load starts the web process; the window is realised and mapped while it comes up.
  if (!options.url.empty()) webkit_web_view_load_uri(view, options.url.c_str());
  auto window = std::make_unique<GtkWindowImpl>(*state_->app, options, view, state_->menu);
  return window;
}

std::vector<Monitor> GtkBackend::available_monitors() const { return display_monitors(); }

std::optional<Monitor> GtkBackend::primary_monitor() const { return display_primary_monitor(); }

PhysicalPosition GtkBackend::cursor_position() const { return pointer_position(); }

base::Result<void> GtkBackend::create_tray(TrayOptions options) {
  std::vector<SniMenuEntry> entries;
  for (const auto& entry : options.menu) entries.push_back({entry.id, entry.text, entry.enabled});
  auto on_event = options.on_event;
  auto on_menu = options.on_menu;
  SniCallbacks callbacks;
  callbacks.activate = [on_event] {
    if (on_event) on_event({TrayEvent::Kind::click, TrayEvent::Button::left, TrayEvent::State::up});
  };
  callbacks.secondary_activate = [on_event] {
    if (on_event) on_event({TrayEvent::Kind::click, TrayEvent::Button::middle, TrayEvent::State::up});
  };
  callbacks.menu_item = [on_menu](const std::string& id) {
    if (on_menu) on_menu(id);
  };
  state_->tray = SniTray::create({options.icon.width, options.icon.height, options.icon.rgba}, options.tooltip,
                                 std::move(entries), std::move(callbacks));
  return {};
}

base::Result<std::unique_ptr<TrayIconImpl>> GtkBackend::create_tray_icon(TrayIconOptions options) {
  return state_->menus->create_tray_icon(std::move(options));
}

void GtkBackend::popup_menu(WindowImpl& window, std::shared_ptr<MenuNode> menu, std::optional<LogicalPosition> at) {
  if (auto* gtk_window = dynamic_cast<GtkWindowImpl*>(&window)) state_->menus->popup(*gtk_window, std::move(menu), at);
}

void GtkBackend::set_window_menu(WindowImpl& window, std::shared_ptr<MenuNode> menu) {
  if (auto* gtk_window = dynamic_cast<GtkWindowImpl*>(&window)) state_->menus->set_window_menu(*gtk_window, std::move(menu));
}

void GtkBackend::set_app_menu_tree(std::shared_ptr<MenuNode> menu) { state_->menus->set_app_menu(std::move(menu)); }

void GtkBackend::menus_changed() { state_->menus->changed(); }
void GtkBackend::deliver_notification(const NotificationRequest& request) { state_->notifier.deliver(request); }

}  // namespace shell::gtk
