/*
 * Translates between menu kinds and the names the page uses for them, reads the page's [rid, kind]
 * pairs and looks up menu nodes in the bridge's resource table. A lookup succeeds only when the
 * stored node's kind matches the kind the page named. It also hands out process-wide numeric ids
 * for menu objects or tray icons the page left unnamed.
 */
#include "bridge/menus.h"

#include <atomic>

#include "base/json_reader.h"
#include "bridge/bridge_state.h"
#include "shell/app.h"

namespace bridge {
namespace {

// One table serves both directions, so a kind added here becomes both printable and parseable; the
// error text in parse_kind spells the names out by hand and must be kept in step.
constexpr std::pair<shell::MenuKind, std::string_view> kind_names[] = {
    {shell::MenuKind::menu, "Menu"},       {shell::MenuKind::item, "MenuItem"}, {shell::MenuKind::predefined, "Predefined"},
    {shell::MenuKind::submenu, "Submenu"}, {shell::MenuKind::check, "Check"},   {shell::MenuKind::icon, "Icon"},
};

}  // namespace

std::string_view kind_name(shell::MenuKind kind) {
  for (const auto& [known, name] : kind_names) {
    if (known == kind) return name;
  }
  // Empty text for a kind that is not in the table.
  return "";
}

base::Result<shell::MenuKind> parse_kind(std::string_view name) {
  for (const auto& [kind, known] : kind_names) {
    if (known == name) return kind;
  }
  return base::fail("unknown variant `" + std::string(name) +
                    "`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`");
}

base::Result<MenuRef> read_menu_ref(const shell::Json& value) {
  // Only a JSON array of exactly two elements passes: [3, "Check"] gives rid 3 and kind check,
  // while [3] or an object fails here.
  if (!value.is_array() || value.size() != 2) {
    return base::fail("invalid type: " + base::describe_json_value(value) + ", expected a tuple of size 2");
  }
  auto rid = base::read_value<std::uint32_t>(value[0]);
  if (!rid) return std::unexpected(rid.error());
  auto name = base::read_value<std::string>(value[1]);
  if (!name) return std::unexpected(name.error());
  auto kind = parse_kind(*name);
  if (!kind) return std::unexpected(kind.error());
  return MenuRef{*rid, *kind};
}

base::Result<std::shared_ptr<shell::MenuNode>> find_menu(shell::App& app, const shell::Invocation& call, MenuRef ref) {
  auto node = bridge_state(app).resources.find<shell::MenuNode>(call.webview_label, call.window_label, ref.rid);
  if (!node) return base::fail(invalid_resource_text(ref.rid));
  // A rid that exists but holds another kind, such as an item looked up as "Submenu", is refused
  // rather than returned.
  if (node->kind() != ref.kind) return base::fail("unexpected menu item kind");
  return node;
}

std::string generated_menu_id() {
  // One counter is shared by all callers; the atomic increment keeps ids distinct across threads,
  // and the pre-increment makes the first id "1".
  static std::atomic<std::uint64_t> next{0};
  return std::to_string(++next);
}

}  // namespace bridge
