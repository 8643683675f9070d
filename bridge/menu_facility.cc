/*
 * Serves the "menu" commands, which let a page build and change menu trees and show them as
 * context menus, application menus and window menus. "new" parses an options object recursively
 * into MenuNode trees and attaches the call's channel as the choose handler of leaf items. The
 * other commands find a node through its resource id and kind, read or change it, and then tell
 * the backend that menus changed. One MenuFacility instance holds the node-to-rid cache and the
 * current application, window, windows and help menus.
 */
#include <functional>
#include <map>
#include <optional>

#include "bridge/args.h"
#include "bridge/bridge_state.h"
#include "bridge/channel.h"
#include "bridge/facilities.h"
#include "bridge/images.h"
#include "bridge/menus.h"
#include "shell/app.h"

namespace bridge {
namespace {

using shell::answer_error;
using shell::answer_ok;
using shell::CallAnswer;
using shell::Json;
using shell::MenuKind;
using shell::MenuNode;
using NodePtr = std::shared_ptr<MenuNode>;

constexpr std::string_view wrong_kind = "unexpected menu item kind";

// The names a page may send for a predefined item, each mapped to a shell role. "About" is handled
// separately because it carries metadata.
constexpr std::pair<std::string_view, shell::MenuRole> predefined_items[] = {
    {"Separator", shell::MenuRole::separator},
    {"Copy", shell::MenuRole::copy},
    {"Cut", shell::MenuRole::cut},
    {"Paste", shell::MenuRole::paste},
    {"SelectAll", shell::MenuRole::select_all},
    {"Undo", shell::MenuRole::undo},
    {"Redo", shell::MenuRole::redo},
    {"Minimize", shell::MenuRole::minimize},
    {"Maximize", shell::MenuRole::maximize},
    {"Fullscreen", shell::MenuRole::toggle_fullscreen},
    {"Hide", shell::MenuRole::hide},
    {"HideOthers", shell::MenuRole::hide_others},
    {"ShowAll", shell::MenuRole::show_all},
    {"CloseWindow", shell::MenuRole::close_window},
    {"Quit", shell::MenuRole::quit},
    {"Services", shell::MenuRole::services},
};

template <class T>
using Reader = std::function<base::Result<T>(const Json&)>;
const Reader<MenuRef> menu_ref_reader = read_menu_ref;
// Reads the kind as a string and converts it with parse_kind, so an unknown name fails with
// parse_kind's error.
const Reader<MenuKind> kind_reader = [](const Json& value) -> base::Result<MenuKind> {
  auto name = base::read_value<std::string>(value);
  if (!name) return std::unexpected(name.error());
  return parse_kind(*name);
};

// The kind of a nested option object, told by the keys it has.
MenuKind nested_kind(const Json& options) {
  // The order of these checks decides mixed objects. An object with "item" is predefined whatever
  // else it holds, and one with both "items" and "icon" becomes a submenu. An object with none of
  // these keys is a plain item.
  if (options.contains("item")) return MenuKind::predefined;
  if (options.contains("items")) return MenuKind::submenu;
  if (options.contains("checked")) return MenuKind::check;
  if (options.contains("icon")) return MenuKind::icon;
  return MenuKind::item;
}

base::Result<std::optional<std::string>> optional_text(const Json& options, const char* key) {
  return base::read_optional_field<std::string>(options, key);
}

base::Result<shell::AboutMetadata> read_about(shell::App& app, const shell::Invocation& call, const Json& value);

class MenuFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "menu"; }

  bool handle(shell::App& app, shell::Invocation& call) override {
    // A command this facility does not know gives nullopt, so handle returns false without
    // responding.
    auto answer = run(app, call);
    if (!answer) return false;
    call.respond(std::move(*answer));
    return true;
  }

 private:
  // Everything one "new" call makes answers to its handler channel.
  struct Making {
    shell::App& app;
    const shell::Invocation& call;
    // Empty when the call sends no handler. It is also always empty for items added by "append",
    // "prepend" and "insert", so those new items get no choose callback.
    std::optional<Channel> handler;
  };

  std::optional<CallAnswer> run(shell::App& app, const shell::Invocation& call) {
    const std::string& command = call.command;
    if (command == "new") return create(app, call);
    if (command == "create_default") {
      // Builds the tree from the application's menu description, with ids from generated_menu_id,
      // and answers [rid, id].
      auto menu = shell::menu_tree(app.menu(), generated_menu_id);
      return answer_ok(Json::array({rid_of(app, call, menu), menu->id()}));
    }
    if (command == "append" || command == "prepend" || command == "insert") return insert(app, call);
    if (command == "remove" || command == "remove_at") return remove(app, call);
    if (command == "items" || command == "get") return read_items(app, call);
    if (command == "popup") return popup(app, call);
    if (command == "set_as_app_menu" || command == "set_as_window_menu") return set_as(app, call);
    if (command == "set_as_windows_menu_for_nsapp" || command == "set_as_help_menu_for_nsapp") {
      auto node = target(app, call, MenuKind::submenu);
      if (!node) return answer_error(node.error().message);
      (command == "set_as_windows_menu_for_nsapp" ? windows_menu_ : help_menu_) = *node;
      return answer_ok();
    }
    static constexpr std::string_view properties[] = {"text",       "set_text",    "is_enabled",     "set_enabled",
                                                      "set_accelerator", "is_checked", "set_checked", "set_icon"};
    // All property commands share one path, which checks the target's kind before reading or
    // writing.
    if (std::find(std::begin(properties), std::end(properties), command) != std::end(properties)) {
      return property(app, call);
    }
    return std::nullopt;
  }

  // The rid under which the page knows a node, adding it to the calling web view's table once.
  ResourceId rid_of(shell::App& app, const shell::Invocation& call, const NodePtr& node) {
    auto& resources = bridge_state(app).resources;
    // The map is keyed by raw address, so a hit counts only while the weak pointer still locks to
    // this very node and the web view can still find it under that rid. A freed node at a reused
    // address, or a closed resource, falls through to a fresh id.
    if (auto known = rids_.find(node.get()); known != rids_.end()) {
      if (known->second.first.lock() == node &&
          resources.find<MenuNode>(call.webview_label, call.window_label, known->second.second) == node) {
        return known->second.second;
      }
    }
    // A fresh rid always goes into the calling web view's table, even for a node first seen by
    // another web view.
    const ResourceId rid = resources.webview(call.webview_label)->add(node);
    rids_[node.get()] = {node, rid};
    // Expired entries are pruned after each insertion, so the map does not keep growing with freed
    // nodes.
    std::erase_if(rids_, [](const auto& entry) { return entry.second.first.expired(); });
    return rid;
  }

  Json triple(shell::App& app, const shell::Invocation& call, const NodePtr& node) {
    // The answer form for single items: [rid, id, kind name].
    return Json::array({rid_of(app, call, node), node->id(), kind_name(node->kind())});
  }

  // The node named by "rid" and "kind" (or the given kind when the call sends none).
  base::Result<NodePtr> target(shell::App& app, const shell::Invocation& call,
                               std::optional<MenuKind> fallback = std::nullopt) {
    const Args args(call);
    auto rid = args.required<std::uint32_t>("rid");
    if (!rid) return std::unexpected(rid.error());
    // With a fallback, the "kind" argument is optional and defaults to it. Without one, the call
    // must send "kind". find_menu then resolves the rid and kind pair.
    MenuKind kind = fallback.value_or(MenuKind::menu);
    if (fallback) {
      auto given = args.optional_with<MenuKind>("kind", kind_reader);
      if (!given) return std::unexpected(given.error());
      kind = given->value_or(kind);
    } else {
      auto given = args.required_with<MenuKind>("kind", kind_reader);
      if (!given) return std::unexpected(given.error());
      kind = *given;
    }
    return find_menu(app, call, {*rid, kind});
  }

  // --- new ---

  CallAnswer create(shell::App& app, const shell::Invocation& call) {
    const Args args(call);
    auto kind = args.required_with<MenuKind>("kind", kind_reader);
    if (!kind) return answer_error(kind.error().message);
    // Options may be absent, and make then receives an empty object, so every field takes its
    // default.
    auto options = args.optional<Json>("options");
    if (!options) return answer_error(options.error().message);
    // The channel is read against this call, so it belongs to the calling page.
    auto handler = args.optional_with<Channel>("handler", [&](const Json& value) { return read_channel(app, call, value); });
    if (!handler) return answer_error(handler.error().message);
    Making making{app, call, std::move(*handler)};
    auto node = make(making, *kind, options->value_or(Json::object()));
    if (!node) return answer_error(node.error().message);
    return answer_ok(Json::array({rid_of(app, call, *node), (*node)->id()}));
  }

  base::Result<NodePtr> make(Making& making, MenuKind kind, const Json& options) {
    // Nested entries also reach this function through add_items, so an entry that is not an object
    // fails here with the map-type error.
    if (!options.is_object()) return base::fail("invalid type: " + base::describe_json_value(options) + ", expected a map");
    auto id = optional_text(options, "id");
    if (!id) return std::unexpected(id.error());
    // Without an "id" option, the node gets a generated id.
    auto node = std::make_shared<MenuNode>(kind, id->value_or(generated_menu_id()));
    auto enabled = base::read_optional_field<bool>(options, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    node->enabled = enabled->value_or(true);

    auto text = optional_text(options, "text");
    if (!text) return std::unexpected(text.error());
    if (*text) node->text = **text;

    // Only these three kinds take an accelerator and the choose handler. The options are ignored
    // on other kinds.
    if (kind == MenuKind::item || kind == MenuKind::check || kind == MenuKind::icon) {
      auto accelerator = optional_text(options, "accelerator");
      if (!accelerator) return std::unexpected(accelerator.error());
      if (*accelerator) {
        auto parsed = shell::gtk_accelerator(**accelerator);
        if (!parsed) return std::unexpected(parsed.error());
        node->accelerator = *parsed;
      }
      if (making.handler) {
        // Each item captures its own copy of the channel and sends the chosen id as a JSON string.
        node->on_choose = [channel = *making.handler](const std::string& chosen) { channel.send(Json(chosen)); };
      }
    }
    if (kind == MenuKind::check) {
      auto checked = base::read_optional_field<bool>(options, "checked");
      if (!checked) return std::unexpected(checked.error());
      // A check item starts unchecked unless "checked" says otherwise.
      node->checked = checked->value_or(false);
    }
    if (kind == MenuKind::icon || kind == MenuKind::submenu) {
      // "icon" holds the resource id of an image, which is looked up through the same tables as
      // the image commands use. A null value leaves the node without an icon.
      if (auto icon = options.find("icon"); icon != options.end() && !icon->is_null()) {
        auto rid = base::read_value<std::uint32_t>(*icon);
        if (!rid) return std::unexpected(rid.error());
        auto image = find_image(making.app, making.call, *rid);
        if (!image) return std::unexpected(image.error());
        node->icon = **image;
      }
    }
    if (kind == MenuKind::predefined) {
      // Predefined items read their role from "item", and their text and accelerator are filled in
      // there.
      if (auto made = predefined(making, *node, options); !made) return std::unexpected(made.error());
    }
    if (node->is_container()) {
      // Child entries go after any items the node already has. A null or absent "items" adds
      // nothing.
      if (auto items = options.find("items"); items != options.end() && !items->is_null()) {
        if (auto added = add_items(making, *node, node->items().size(), *items); !added) {
          return std::unexpected(added.error());
        }
      }
    }
    return node;
  }

  base::Result<void> predefined(Making& making, MenuNode& node, const Json& options) {
    auto item = options.find("item");
    if (item == options.end()) return base::fail("missing field `item`");
    // Only an object with the single key "About" selects the about role. Its value may be null,
    // which gives empty metadata.
    if (item->is_object() && item->size() == 1 && item->contains("About")) {
      node.role = shell::MenuRole::about;
      auto about = read_about(making.app, making.call, (*item)["About"]);
      if (!about) return std::unexpected(about.error());
      node.about = std::move(*about);
    } else {
      auto name = base::read_value<std::string>(*item);
      if (!name) return std::unexpected(name.error());
      auto found = std::find_if(std::begin(predefined_items), std::end(predefined_items),
                                [&](const auto& known) { return known.first == *name; });
      if (found == std::end(predefined_items)) return base::fail("unknown predefined menu item `" + *name + "`");
      node.role = found->second;
    }
    // A name in the about metadata takes precedence over the product name, so an About item shows
    // the name it describes.
    const std::string& app_name =
        node.about && node.about->name ? *node.about->name : making.app.context().product_name;
    // A text given in the options is kept, and otherwise the role's default text is used. The
    // accelerator always comes from the role, replacing any set earlier.
    if (node.text.empty()) node.text = shell::predefined_text(node.role, app_name);
    node.accelerator = shell::predefined_accelerator(node.role);
    return {};
  }

  // Existing items as [rid, kind] and option objects, put into `menu` from `position` on.
  base::Result<void> add_items(Making& making, MenuNode& menu, std::size_t position, const Json& items) {
    if (!menu.is_container()) return base::fail(std::string(wrong_kind));
    // A two-element array of a number then a string is one [rid, kind] reference, not a list. So
    // [7, "Check"] inserts one item, while [[7, "Check"], {"text": "Open"}] inserts two. A value
    // that is not an array, such as a single options object, is also wrapped.
    const Json list = items.is_array() && !(items.size() == 2 && items[0].is_number() && items[1].is_string())
                          ? items
                          : Json::array({items});
    for (const auto& entry : list) {
      NodePtr item;
      // Array entries refer to existing nodes by [rid, kind]. Object entries become new nodes
      // built with the same handler channel.
      if (entry.is_array()) {
        auto ref = read_menu_ref(entry);
        if (!ref) return std::unexpected(ref.error());
        auto found = find_menu(making.app, making.call, *ref);
        if (!found) return std::unexpected(found.error());
        item = std::move(*found);
      } else {
        // An explicit "kind" key takes precedence over the kind guessed from the other keys.
        auto kind = entry.is_object() && entry.contains("kind")
                        ? parse_kind(entry.value("kind", std::string()))
                        : base::Result<MenuKind>(nested_kind(entry));
        if (!kind) return std::unexpected(kind.error());
        auto made = make(making, *kind, entry);
        if (!made) return std::unexpected(made.error());
        item = std::move(*made);
        (void)rid_of(making.app, making.call, item);
      }
      // The position advances with each entry, keeping the entries in the given order. Entries
      // before a failing one stay inserted.
      if (auto inserted = menu.insert(position++, item); !inserted) return inserted;
    }
    return {};
  }

  // --- changes to menus ---

  CallAnswer insert(shell::App& app, const shell::Invocation& call) {
    auto menu = target(app, call);
    if (!menu) return answer_error(menu.error().message);
    const Args args(call);
    auto items = args.required<Json>("items");
    if (!items) return answer_error(items.error().message);
    std::size_t position = 0;
    // "prepend" keeps position 0, "append" uses the current end, and "insert" takes the page's
    // position.
    if (call.command == "append") position = (*menu)->items().size();
    if (call.command == "insert") {
      auto at = args.required<std::uint64_t>("position");
      if (!at) return answer_error(at.error().message);
      position = static_cast<std::size_t>(*at);
    }
    Making making{app, call, std::nullopt};
    auto added = add_items(making, **menu, position, *items);
    // The backend is told even when adding failed, because earlier entries may already be in the
    // menu.
    app.backend().menus_changed();
    return added ? answer_ok() : answer_error(added.error().message);
  }

  CallAnswer remove(shell::App& app, const shell::Invocation& call) {
    auto menu = target(app, call);
    if (!menu) return answer_error(menu.error().message);
    if (!(*menu)->is_container()) return answer_error(std::string(wrong_kind));
    const Args args(call);
    Json answer;
    // "remove" names the child by reference. "remove_at" names it by index and answers the removed
    // item's triple, or null when nothing was removed.
    if (call.command == "remove") {
      auto ref = args.required_with<MenuRef>("item", menu_ref_reader);
      if (!ref) return answer_error(ref.error().message);
      auto item = find_menu(app, call, *ref);
      if (!item) return answer_error(item.error().message);
      (*menu)->remove(**item);
    } else {
      auto position = args.required<std::uint64_t>("position");
      if (!position) return answer_error(position.error().message);
      if (auto removed = (*menu)->remove_at(static_cast<std::size_t>(*position))) answer = triple(app, call, removed);
    }
    app.backend().menus_changed();
    return answer_ok(std::move(answer));
  }

  CallAnswer read_items(shell::App& app, const shell::Invocation& call) {
    auto menu = target(app, call);
    if (!menu) return answer_error(menu.error().message);
    if (!(*menu)->is_container()) return answer_error(std::string(wrong_kind));
    if (call.command == "get") {
      auto id = Args(call).required<std::string>("id");
      if (!id) return answer_error(id.error().message);
      auto found = (*menu)->find(*id);
      // Looks up the child by its id and answers its triple, or null when no child has that id.
      return answer_ok(found ? triple(app, call, found) : Json());
    }
    Json list = Json::array();
    for (const auto& item : (*menu)->items()) list.push_back(triple(app, call, item));
    return answer_ok(std::move(list));
  }

  // --- showing menus ---

  static base::Result<std::optional<shell::LogicalPosition>> read_position(const Json& value, double scale) {
    // A null or absent position gives nullopt, which is passed on to the backend as it is.
    if (value.is_null()) return std::optional<shell::LogicalPosition>();
    const Json* point = &value;
    double divide = 1.0;
    // Accepts {"Physical": {x, y}}, {"Logical": {x, y}} or a bare {x, y}, and the last two are
    // read as logical. Physical points are divided by the window's scale: Physical {x: 300, y:
    // 150} at scale 1.5 becomes logical 200, 100. A scale of zero or below divides by 1.
    if (value.is_object() && value.size() == 1 && value.contains("Physical")) {
      point = &value["Physical"];
      divide = scale > 0 ? scale : 1.0;
    } else if (value.is_object() && value.size() == 1 && value.contains("Logical")) {
      point = &value["Logical"];
    }
    auto x = base::read_field<double>(*point, "x");
    if (!x) return std::unexpected(x.error());
    auto y = base::read_field<double>(*point, "y");
    if (!y) return std::unexpected(y.error());
    return std::optional(shell::LogicalPosition{*x / divide, *y / divide});
  }

  CallAnswer popup(shell::App& app, const shell::Invocation& call) {
    auto menu = target(app, call);
    if (!menu) return answer_error(menu.error().message);
    if (!(*menu)->is_container()) return answer_error(std::string(wrong_kind));
    const Args args(call);
    auto label = args.optional<std::string>("window");
    if (!label) return answer_error(label.error().message);
    // Without a "window" argument, the calling window is used.
    auto window = app.window(label->value_or(call.window_label));
    if (!window) return answer_error("window not found");
    auto at = args.optional<Json>("at");
    if (!at) return answer_error(at.error().message);
    auto position = read_position(at->value_or(Json()), window->on_main().scale_factor());
    if (!position) return answer_error(invalid_args_text("at", call.command, position.error().message));
    app.backend().popup_menu(window->on_main(), *menu, *position);
    return answer_ok();
  }

  CallAnswer set_as(shell::App& app, const shell::Invocation& call) {
    auto menu = target(app, call, MenuKind::menu);
    if (!menu) return answer_error(menu.error().message);
    if ((*menu)->kind() != MenuKind::menu) return answer_error(std::string(wrong_kind));
    NodePtr previous;
    if (call.command == "set_as_app_menu") {
      // The first time, the application's menu tree is built, so the answer can hand the page the
      // menu being replaced.
      if (!app_menu_) app_menu_ = shell::menu_tree(app.menu(), generated_menu_id);
      previous = std::exchange(app_menu_, *menu);
      app.backend().set_app_menu_tree(*menu);
    } else {
      auto label = Args(call).optional<std::string>("window");
      if (!label) return answer_error(label.error().message);
      auto window = app.window(label->value_or(call.window_label));
      if (!window) return answer_error("window not found");
      // Window menus are remembered per window label, and the one being replaced, if any, is
      // answered as [rid, id].
      previous = std::exchange(window_menus_[window->label()], *menu);
      app.backend().set_window_menu(window->on_main(), *menu);
    }
    // When nothing was replaced, the answer is empty.
    if (!previous) return answer_ok();
    return answer_ok(Json::array({rid_of(app, call, previous), previous->id()}));
  }

  // --- item properties ---

  CallAnswer property(shell::App& app, const shell::Invocation& call) {
    const std::string& command = call.command;
    const bool check_only = command == "is_checked" || command == "set_checked";
    // is_checked and set_checked default the kind to check. The other property commands need an
    // explicit kind.
    auto node = target(app, call, check_only ? std::optional(MenuKind::check) : std::nullopt);
    if (!node) return answer_error(node.error().message);
    MenuNode& item = **node;
    const MenuKind kind = item.kind();
    const Args args(call);
    // A plain menu has no text and cannot be enabled or disabled. Only leaf item kinds and
    // predefined items take an accelerator, and only icon items and submenus take an icon.
    const bool has_text = kind != MenuKind::menu;
    const bool has_accelerator = kind == MenuKind::item || kind == MenuKind::check || kind == MenuKind::icon ||
                                 kind == MenuKind::predefined;
    const bool has_icon = kind == MenuKind::icon || kind == MenuKind::submenu;
    if ((check_only && kind != MenuKind::check) || (command.ends_with("text") && !has_text) ||
        (command.ends_with("enabled") && !has_text) || (command == "set_accelerator" && !has_accelerator) ||
        (command == "set_icon" && !has_icon)) {
      return answer_error(std::string(wrong_kind));
    }
    if (command == "text") return answer_ok(item.text);
    if (command == "is_enabled") return answer_ok(item.enabled);
    if (command == "is_checked") return answer_ok(item.checked);
    if (command == "set_text") {
      auto text = args.required<std::string>("text");
      if (!text) return answer_error(text.error().message);
      item.text = *text;
    } else if (command == "set_enabled" || command == "set_checked") {
      const bool enabled = command == "set_enabled";
      auto on = args.required<bool>(enabled ? "enabled" : "checked");
      if (!on) return answer_error(on.error().message);
      (enabled ? item.enabled : item.checked) = *on;
    } else if (command == "set_accelerator") {
      // An absent or null accelerator clears it to an empty text. A given one is parsed first, and
      // the item is left unchanged when parsing fails.
      auto accelerator = args.optional<std::string>("accelerator");
      if (!accelerator) return answer_error(accelerator.error().message);
      std::string parsed;
      if (*accelerator) {
        auto read = shell::gtk_accelerator(**accelerator);
        if (!read) return answer_error(read.error().message);
        parsed = *read;
      }
      item.accelerator = parsed;
    } else {
      // An absent icon rid removes the icon, and a given one must name an image.
      auto rid = args.optional<std::uint32_t>("icon");
      if (!rid) return answer_error(rid.error().message);
      if (*rid) {
        auto image = find_image(app, call, **rid);
        if (!image) return answer_error(image.error().message);
        item.icon = **image;
      } else {
        item.icon.reset();
      }
    }
    // Read commands return earlier, so only changes reach this notification.
    app.backend().menus_changed();
    return answer_ok();
  }

  // Main thread only, like every menu command.
  std::map<const MenuNode*, std::pair<std::weak_ptr<MenuNode>, ResourceId>> rids_;
  // The menu last set for the application, empty until "set_as_app_menu" first runs.
  NodePtr app_menu_;
  // The menu last set for each window, keyed by window label.
  std::map<std::string, NodePtr> window_menus_;
  NodePtr windows_menu_;
  NodePtr help_menu_;
};

// Null metadata is allowed and gives an empty record. Every text key is optional, "authors" must
// be an array of strings, and "icon" is an image resource id resolved through find_image.
base::Result<shell::AboutMetadata> read_about(shell::App& app, const shell::Invocation& call, const Json& value) {
  shell::AboutMetadata about;
  if (value.is_null()) return about;
  if (!value.is_object()) return base::fail("invalid type: " + base::describe_json_value(value) + ", expected a map");
  const std::pair<const char*, std::optional<std::string>*> texts[] = {
      {"name", &about.name},         {"version", &about.version}, {"shortVersion", &about.short_version},
      {"comments", &about.comments}, {"copyright", &about.copyright}, {"license", &about.license},
      {"website", &about.website},   {"websiteLabel", &about.website_label}, {"credits", &about.credits}};
  for (const auto& [key, field] : texts) {
    auto text = optional_text(value, key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  if (auto authors = value.find("authors"); authors != value.end() && !authors->is_null()) {
    if (!authors->is_array()) return base::fail("invalid type: " + base::describe_json_value(*authors) + ", expected a sequence");
    for (const auto& author : *authors) {
      auto text = base::read_value<std::string>(author);
      if (!text) return std::unexpected(text.error());
      about.authors.push_back(std::move(*text));
    }
  }
  if (auto icon = value.find("icon"); icon != value.end() && !icon->is_null()) {
    auto rid = base::read_value<std::uint32_t>(*icon);
    if (!rid) return std::unexpected(rid.error());
    auto image = find_image(app, call, *rid);
    if (!image) return std::unexpected(image.error());
    about.icon = **image;
  }
  return about;
}

}  // namespace

std::unique_ptr<shell::Facility> make_menu_facility() { return std::make_unique<MenuFacility>(); }

}  // namespace bridge
