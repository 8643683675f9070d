#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace shell
