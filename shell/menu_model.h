#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "shell/records.h"

namespace shell {

inline constexpr std::string_view window_menu_id = "__CANOPY_WINDOW_MENU__";
inline constexpr std::string_view help_menu_id = "__CANOPY_HELP_MENU__";

// The standard action a menu item performs.
enum class MenuRole {
  separator,
  about,
  services,
  hide,
  hide_others,
  quit,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_fullscreen,
  minimize,
  zoom,
  maximize,
  show_all,
};

struct MenuItem {
  MenuRole role = MenuRole::separator;
  std::string text;         // as stored: "&" marks a mnemonic
  std::string accelerator;  // GTK accelerator syntax, empty for none
  bool enabled = true;
};

struct Submenu {
  std::string id;
  std::string title;
  std::vector<MenuItem> items;
  bool enabled = true;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// The standard six menus of an application named app_name.
[[nodiscard]] Menu default_app_menu(std::string_view app_name, std::string_view app_version);

// The text a user reads: mnemonic markers removed ("&&" stays a literal "&").
[[nodiscard]] std::string strip_mnemonic(std::string_view text);

// GTK's mnemonic form of a stored text: "&" becomes "_", a literal "_" is doubled.
[[nodiscard]] std::string gtk_mnemonic(std::string_view text);

// Menus built at run time (by the page, or from the default menu): a tree of nodes that the
// backend shows as context menus, window menu bars and tray menus. Main thread only.
enum class MenuKind { menu, submenu, item, check, icon, predefined };

struct AboutMetadata {
  std::optional<std::string> name, version, short_version, comments, copyright, license, website, website_label,
      credits;
  std::vector<std::string> authors;
  std::optional<Icon> icon;
};

class MenuNode {
 public:
  explicit MenuNode(MenuKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}
  ~MenuNode();
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;

  [[nodiscard]] MenuKind kind() const { return kind_; }
  [[nodiscard]] const std::string& id() const { return id_; }
  [[nodiscard]] bool is_container() const { return kind_ == MenuKind::menu || kind_ == MenuKind::submenu; }

  std::string text;         // as stored: "&" marks a mnemonic
  bool enabled = true;
  std::string accelerator;  // GTK accelerator syntax, empty for none
  bool checked = false;     // check items
  std::optional<Icon> icon;
  MenuRole role = MenuRole::separator;  // predefined items
  std::optional<AboutMetadata> about;   // the predefined About item
  // Called with the item's id each time the user chooses it.
  std::function<void(const std::string& id)> on_choose;

  [[nodiscard]] const std::vector<std::shared_ptr<MenuNode>>& items() const { return items_; }
  // Puts `item` at `position` (clamped to the end). Fails when this is not a menu or submenu, for a
  // whole menu as an item, for a submenu that already has a parent, and for a submenu that would
  // end up inside itself.
  [[nodiscard]] base::Result<void> insert(std::size_t position, std::shared_ptr<MenuNode> item);
  // Removes the first occurrence; false when the item is not here.
  bool remove(const MenuNode& item);
  // Removes and returns the item at the position, null when there is none.
  std::shared_ptr<MenuNode> remove_at(std::size_t position);
  // This node or the first node below it with the id, depth first.
  [[nodiscard]] std::shared_ptr<MenuNode> find(std::string_view id);

 private:
  void release(MenuNode& item);

  MenuKind kind_;
  std::string id_;
  std::vector<std::shared_ptr<MenuNode>> items_;
  MenuNode* parent_ = nullptr;  // the menu holding this submenu
};

// The run-time form of a fixed menu: a Menu node with one submenu per entry of `menu`.
[[nodiscard]] std::shared_ptr<MenuNode> menu_tree(const Menu& menu, const std::function<std::string()>& new_id);

// The text a predefined item shows by default, and its accelerator (GTK syntax).
[[nodiscard]] std::string predefined_text(MenuRole role, std::string_view app_name);
[[nodiscard]] std::string predefined_accelerator(MenuRole role);

// An accelerator as pages write it ("CmdOrCtrl+Shift+S", "Alt+F4", "F11") in GTK syntax
// ("<Control><Shift>s"); fails for an unknown modifier or key, or without a key.
[[nodiscard]] base::Result<std::string> gtk_accelerator(std::string_view accelerator);

}  // namespace shell
