#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "bridge/resources.h"
#include "shell/call.h"
#include "shell/menu_model.h"

namespace shell {
class App;
}

namespace bridge {

// Menu objects live in resource tables as shell::MenuNode; the page names them by [rid, kind].
struct MenuRef {
  ResourceId rid = 0;
  shell::MenuKind kind = shell::MenuKind::menu;
};

// "Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon".
[[nodiscard]] std::string_view kind_name(shell::MenuKind kind);
[[nodiscard]] base::Result<shell::MenuKind> parse_kind(std::string_view name);

// [rid, kind] as the page sends it.
[[nodiscard]] base::Result<MenuRef> read_menu_ref(const shell::Json& value);

// The menu object under the rid; the invalid-resource-id text when there is none and "unexpected
// menu item kind" when it is of another kind.
[[nodiscard]] base::Result<std::shared_ptr<shell::MenuNode>> find_menu(shell::App& app, const shell::Invocation& call,
                                                                       MenuRef ref);

// A new id for a menu object or tray icon that the page gave none.
[[nodiscard]] std::string generated_menu_id();

}  // namespace bridge
