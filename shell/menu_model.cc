#include "shell/menu_model.h"

namespace shell {
namespace {

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r");
  return text.substr(first, last - first + 1);
}

std::string with_name(std::string_view verb, std::string_view app_name) {
  return trimmed(std::string(verb) + " " + std::string(app_name));
}

MenuItem separator() { return {MenuRole::separator, "", ""}; }

}  // namespace

Menu default_app_menu(std::string_view app_name, std::string_view /*app_version*/) {
  Menu menu;
  menu.submenus.push_back({"", std::string(app_name),
                           {
                               {MenuRole::about, with_name("About", app_name), ""},
                               separator(),
                               {MenuRole::services, "Services", ""},
                               separator(),
                               {MenuRole::hide, with_name("Hide", app_name), "<Control>h"},
                               {MenuRole::hide_others, "Hide Others", "<Control><Alt>h"},
                               separator(),
                               {MenuRole::quit, with_name("Quit", app_name), "<Control>q"},
                           }});
  menu.submenus.push_back({"", "File", {{MenuRole::close_window, "C&lose Window", "<Control>w"}}});
  menu.submenus.push_back({"",
                           "Edit",
                           {
                               {MenuRole::undo, "Undo", "<Control>z"},
                               {MenuRole::redo, "Redo", "<Control><Shift>z"},
                               separator(),
                               {MenuRole::cut, "Cu&t", "<Control>x"},
                               {MenuRole::copy, "&Copy", "<Control>c"},
                               {MenuRole::paste, "&Paste", "<Control>v"},
                               {MenuRole::select_all, "Select &All", "<Control>a"},
                           }});
  // Ctrl+Cmd+F has no Linux counterpart; F11 is the desktop's full-screen key.
  menu.submenus.push_back({"", "View", {{MenuRole::toggle_fullscreen, "Toggle Full Screen", "F11"}}});
  menu.submenus.push_back({std::string(window_menu_id),
                           "Window",
                           {
                               {MenuRole::minimize, "&Minimize", "<Control>m"},
                               {MenuRole::zoom, "Zoom", ""},
                               separator(),
                               {MenuRole::close_window, "C&lose Window", "<Control>w"},
                           }});
  menu.submenus.push_back({std::string(help_menu_id), "Help", {}});
  return menu;
}

std::string strip_mnemonic(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string gtk_mnemonic(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += "__";
    } else if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace shell
