/*
 * Assembles the ordered scripts injected into each web view: embedded JavaScript resources, a
 * sender script with the invoke key and other values substituted into its placeholders, metadata
 * naming the web view's label, and an initialisation script that may freeze the core prototypes
 * before the bridge core loads. Scripts from the facilities follow the built-in ones, and the page
 * API bundle comes last when the embedded context enables it. The sender script is rendered once
 * and cached in BridgeState under a once-flag, so later web views reuse the same text.
 */
#include "bridge/page_scripts.h"

#include "bridge/answer.h"
#include "bridge/bridge_state.h"
#include "bridge/invoke_key.h"
#include "bridge/names.h"
#include "config/embedded_context.h"

namespace resources {
extern const std::string_view bridge_init_js;
extern const std::string_view bridge_sender_js;
extern const std::string_view bridge_core_js;
extern const std::string_view bridge_event_dispatch_js;
extern const std::string_view bridge_event_helper_js;
extern const std::string_view bridge_path_values_js;
extern const std::string_view bridge_drag_region_js;
}  // namespace resources

namespace bridge {
namespace {

constexpr std::string_view freeze_prototypes_part =
    "Object.freeze(Object.prototype); Object.freeze(Array.prototype); Object.freeze(Function.prototype);\n";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains the
  // placeholder is not expanded again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string metadata_script(const std::string& label) {
  // js_string turns the label into a JavaScript literal; the same literal serves as both the
  // window label and the web view label.
  const std::string name = js_string(label);
  // configurable: true lets a later script redefine metadata on the internal object.
  return "Object.defineProperty(" + std::string(internals_object) +
         ", 'metadata', {value: {currentWindow: {label: " + name + "}, currentWebview: {label: " + name +
         "}}, configurable: true});";
}

std::string bridge_initialisation(bool freeze_prototypes) {
  std::string script;
  // Freezing comes first, ahead of every bridge object defined below.
  if (freeze_prototypes) script += freeze_prototypes_part;
  // With defineProperty's defaults the marker is neither writable nor configurable, so the page
  // cannot replace it.
  script += "Object.defineProperty(" + std::string(internals_object) +
            ", '__CANOPY_PATTERN__', {value: Object.freeze({pattern: " + js_string(pattern_name) + "})});\n";
  script += std::string(internals_object) + ".ipc = (message) => " + std::string(internals_object) +
            ".postMessage(message);\n";
  script += resources::bridge_core_js;
  script += '\n';
  script += resources::bridge_event_dispatch_js;
  return script;
}

}  // namespace

std::string render_sender_script(std::string_view key) {
  std::string script(resources::bridge_sender_js);
  replace_all(script, "__CANOPY_TEMPLATE_INVOKE_KEY__", js_string(key));
  replace_all(script, "__CANOPY_TEMPLATE_OS_NAME__", js_string(platform_name));
  replace_all(script, "__CANOPY_TEMPLATE_FETCH_CHANNEL_DATA_COMMAND__", js_string(channel_fetch_key));
  return script;
}

std::vector<std::string> page_scripts(shell::App& app, const std::string& webview_label) {
  BridgeState& state = bridge_state(app);
  // call_once renders the sender at most once per BridgeState, even when several web views are set
  // up at the same time.
  std::call_once(state.sender_rendered, [&state] { state.sender_script = render_sender_script(invoke_key()); });
  auto context = app.state<const config::EmbeddedContext>();
  // Without an EmbeddedContext in the app state, both settings count as off.
  const bool freeze = context && context->settings.freeze_prototypes;
  const bool inject_api = context && context->settings.inject_page_api;

  std::vector<std::string> scripts;
  scripts.emplace_back(resources::bridge_init_js);
  scripts.push_back(state.sender_script);
  scripts.push_back(metadata_script(webview_label));
  scripts.push_back(bridge_initialisation(freeze));
  scripts.emplace_back(resources::bridge_event_helper_js);
  scripts.emplace_back(resources::bridge_path_values_js);
  scripts.emplace_back(resources::bridge_drag_region_js);
  // Facility scripts follow the built-in ones, in the order that app.facilities() lists the
  // facilities.
  for (const auto& facility : app.facilities()) {
    for (auto& script : facility->page_scripts()) scripts.push_back(std::move(script));
  }
  if (inject_api) {
    for (auto script : context->page_api_bundle) scripts.emplace_back(script);
  }
  return scripts;
}

}  // namespace bridge
