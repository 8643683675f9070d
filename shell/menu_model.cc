/*
 * Builds and edits menu models: default_app_menu gives a fixed app, File, Edit, View, Window and
 * Help layout, and menu_tree turns that flat Menu into a MenuNode tree with generated ids.
 * MenuNode owns its children through shared_ptr and gives only submenus a raw back-pointer to
 * their parent, which insert uses to refuse cycles and second parents. Labels mark a mnemonic with
 * '&' and a literal ampersand with "&&"; helpers turn them into plain or GTK underscore form.
 * gtk_accelerator turns page-style accelerators such as "CmdOrCtrl+Shift+A" into GTK accelerator
 * strings.
 */
#include "shell/menu_model.h"

#include <algorithm>
#include <cctype>

namespace shell {
namespace {

// Empty or all-whitespace text gives an empty string.
std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r");
  return text.substr(first, last - first + 1);
}

std::string with_name(std::string_view verb, std::string_view app_name) {
  // With an empty app name, "About " trims to "About".
  return trimmed(std::string(verb) + " " + std::string(app_name));
}

MenuItem separator() { return {MenuRole::separator, "", ""}; }

}  // namespace

// The version is ignored; only the Window and Help submenus get fixed ids, and the rest are left
// empty for menu_tree to fill.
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
  // "C&lose Window" becomes "Close Window" and "A && B" becomes "A & B"; a trailing lone '&' is
  // dropped.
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
  // "Cu&t" becomes "Cu_t"; an existing underscore is doubled so GTK shows it literally ("a_b"
  // becomes "a__b"); "&&" becomes "&".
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

MenuNode::~MenuNode() {
  // Clears the back-pointer of children that still name this node, so children kept alive
  // elsewhere never point at a destroyed parent.
  for (auto& item : items_) {
    if (item->parent_ == this) item->parent_ = nullptr;
  }
}

base::Result<void> MenuNode::insert(std::size_t position, std::shared_ptr<MenuNode> item) {
  // Only a container takes items, and neither null nor a root menu can be inserted.
  if (!is_container() || !item || item->kind_ == MenuKind::menu) return base::fail("unexpected menu item kind");
  if (item->kind_ == MenuKind::submenu) {
    // Walks from this node up through its ancestors; meeting the item means it would contain
    // itself.
    for (const MenuNode* node = this; node != nullptr; node = node->parent_) {
      if (node == item.get()) return base::fail("a submenu cannot be placed inside itself");
    }
    // A submenu has one parent at a time; other kinds get no back-pointer.
    if (item->parent_ != nullptr) return base::fail("the submenu `" + item->id_ + "` already belongs to a menu");
    item->parent_ = this;
  }
  // Positions past the end append, e.g. inserting at 99 into 3 items puts the item fourth.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(position, items_.size())), std::move(item));
  return {};
}

void MenuNode::release(MenuNode& item) {
  // Clears the back-pointer only when it names this node.
  if (item.parent_ == this) item.parent_ = nullptr;
}

bool MenuNode::remove(const MenuNode& item) {
  // Matches by identity, not by id, and removes only the first occurrence.
  auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& held) { return held.get() == &item; });
  if (found == items_.end()) return false;
  release(**found);
  items_.erase(found);
  return true;
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
  // Out of range gives null and changes nothing.
  if (position >= items_.size()) return nullptr;
  auto item = std::move(items_[position]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  release(*item);
  return item;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) {
  // Depth first, checking each item before its children, so the first match in that order wins;
  // this node's own id is not checked.
  for (const auto& item : items_) {
    if (item->id_ == id) return item;
    if (auto found = item->find(id)) return found;
  }
  return nullptr;
}

// Gives the same texts default_app_menu uses for each role.
std::string predefined_text(MenuRole role, std::string_view app_name) {
  switch (role) {
    case MenuRole::separator: return "";
    case MenuRole::about: return with_name("About", app_name);
    case MenuRole::services: return "Services";
    case MenuRole::hide: return with_name("Hide", app_name);
    case MenuRole::hide_others: return "Hide Others";
    case MenuRole::quit: return with_name("Quit", app_name);
    case MenuRole::close_window: return "C&lose Window";
    case MenuRole::undo: return "Undo";
    case MenuRole::redo: return "Redo";
    case MenuRole::cut: return "Cu&t";
    case MenuRole::copy: return "&Copy";
    case MenuRole::paste: return "&Paste";
    case MenuRole::select_all: return "Select &All";
    case MenuRole::toggle_fullscreen: return "Toggle Full Screen";
    case MenuRole::minimize: return "&Minimize";
    case MenuRole::zoom: return "Zoom";
    case MenuRole::maximize: return "Ma&ximize";
    case MenuRole::show_all: return "Show All";
  }
  return "";
}

// Roles without a default key, such as about or zoom, give an empty string.
std::string predefined_accelerator(MenuRole role) {
  switch (role) {
    case MenuRole::hide: return "<Control>h";
    case MenuRole::hide_others: return "<Control><Alt>h";
    case MenuRole::quit: return "<Control>q";
    case MenuRole::close_window: return "<Control>w";
    case MenuRole::undo: return "<Control>z";
    case MenuRole::redo: return "<Control><Shift>z";
    case MenuRole::cut: return "<Control>x";
    case MenuRole::copy: return "<Control>c";
    case MenuRole::paste: return "<Control>v";
    case MenuRole::select_all: return "<Control>a";
    case MenuRole::toggle_fullscreen: return "F11";
    case MenuRole::minimize: return "<Control>m";
    default: return "";
  }
}

std::shared_ptr<MenuNode> menu_tree(const Menu& menu, const std::function<std::string()>& new_id) {
  // Ids are drawn in order: the root, then for each submenu its own id when set or a new one, then
  // one per item.
  auto root = std::make_shared<MenuNode>(MenuKind::menu, new_id());
  for (const auto& submenu : menu.submenus) {
    auto node = std::make_shared<MenuNode>(MenuKind::submenu, submenu.id.empty() ? new_id() : submenu.id);
    node->text = submenu.title;
    node->enabled = submenu.enabled;
    for (const auto& item : submenu.items) {
      auto leaf = std::make_shared<MenuNode>(MenuKind::predefined, new_id());
      leaf->role = item.role;
      leaf->text = item.text;
      leaf->accelerator = item.accelerator;
      leaf->enabled = item.enabled;
      (void)node->insert(node->items().size(), std::move(leaf));
    }
    (void)root->insert(root->items().size(), std::move(node));
  }
  return root;
}

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // Lowercases byte by byte through unsigned char so negative chars are not passed to tolower.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The GTK key name of a key as pages write it; empty when unknown.
std::string gtk_key(std::string_view key) {
  if (key.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(key[0]);
    // Letters and digits become lowercase GTK names ("A" becomes "a"); single characters not in
    // the table are unknown.
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    static const std::pair<char, const char*> punctuation[] = {
        {'-', "minus"},      {'=', "equal"},  {',', "comma"},     {'.', "period"},       {'/', "slash"},
        {';', "semicolon"},  {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"},
        {'\\', "backslash"}, {'`', "grave"},  {'+', "plus"}};
    for (const auto& [character, name] : punctuation) {
      if (key[0] == character) return name;
    }
    return "";
  }
  // Longer names match case-insensitively.
  const std::string name = lower(key);
  // "KeyA" becomes "a".
  if (name.size() == 4 && name.starts_with("key") && std::isalpha(static_cast<unsigned char>(name[3]))) {
    return name.substr(3);  // "KeyA"
  }
  // "Digit1" becomes "1".
  if (name.size() == 6 && name.starts_with("digit") && std::isdigit(static_cast<unsigned char>(name[5]))) {
    return name.substr(5);  // "Digit1"
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    const int number = std::atoi(name.c_str() + 1);
    // The string comparison rejects "F01" and "F1x", which atoi would read as 1; e.g. "f12"
    // becomes "F12".
    if (number >= 1 && number <= 24 && std::to_string(number) == name.substr(1)) return "F" + name.substr(1);
  }
  static const std::pair<const char*, const char*> named[] = {
      {"space", "space"},         {"tab", "Tab"},          {"enter", "Return"},       {"return", "Return"},
      {"escape", "Escape"},       {"esc", "Escape"},       {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"insert", "Insert"},       {"home", "Home"},        {"end", "End"},            {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},  {"up", "Up"},            {"down", "Down"},          {"left", "Left"},
      {"right", "Right"},         {"arrowup", "Up"},       {"arrowdown", "Down"},     {"arrowleft", "Left"},
      {"arrowright", "Right"},    {"plus", "plus"},        {"minus", "minus"},        {"comma", "comma"},
      {"period", "period"},       {"equal", "equal"},      {"slash", "slash"},        {"backslash", "backslash"},
      {"semicolon", "semicolon"}, {"quote", "apostrophe"}, {"backquote", "grave"},    {"bracketleft", "bracketleft"},
      {"bracketright", "bracketright"}, {"printscreen", "Print"}, {"numlock", "Num_Lock"},
      {"scrolllock", "Scroll_Lock"}, {"capslock", "Caps_Lock"}, {"pause", "Pause"}};
  for (const auto& [from, to] : named) {
    if (name == from) return to;
  }
  return "";
}

}  // namespace

base::Result<std::string> gtk_accelerator(std::string_view accelerator) {
  // Every error message repeats the full accelerator.
  const auto invalid = [&](std::string_view why) {
    return base::fail("invalid accelerator `" + std::string(accelerator) + "`: " + std::string(why));
  };
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  // "Ctrl++" splits into "Ctrl" and "+", which gives "<Control>plus"; "Ctrl+" ends in an empty
  // token and fails with no key, as does an empty string.
  while (at <= accelerator.size()) {
    auto end = accelerator.find('+', at);
    // A "+" right after a separator is the plus key itself.
    if (end == at && at < accelerator.size()) end = at + 1;
    if (end == std::string_view::npos) end = accelerator.size();
    tokens.push_back(accelerator.substr(at, end - at));
    at = end + 1;
  }
  if (tokens.empty() || tokens.back().empty()) return invalid("no key");
  // Each modifier appears once, in order of first use: "Shift+Ctrl+Shift+X" gives
  // "<Shift><Control>x".
  std::string modifiers;
  const auto add = [&](const char* modifier) {
    if (modifiers.find(modifier) == std::string::npos) modifiers += modifier;
  };
  // Every token but the last must be a modifier; the Cmd/Ctrl aliases all map to Control.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const std::string name = lower(tokens[i]);
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "cmdorcontrol" || name == "commandorctrl" ||
        name == "ctrl" || name == "control") {
      add("<Control>");
    } else if (name == "alt" || name == "option") {
      add("<Alt>");
    } else if (name == "shift") {
      add("<Shift>");
    } else if (name == "super" || name == "cmd" || name == "command" || name == "meta") {
      add("<Super>");
    } else {
      return invalid("unknown modifier `" + std::string(tokens[i]) + "`");
    }
  }
  // The last token is the key and must map to a known GTK name.
  const std::string key = gtk_key(tokens.back());
  if (key.empty()) return invalid("unknown key `" + std::string(tokens.back()) + "`");
  return modifiers + key;
}

}  // namespace shell
