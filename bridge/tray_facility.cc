/*
 * Implements the "tray" command group. "new" creates a native icon through the backend, wraps it
 * in a PageTrayIcon, adds that to the calling web view's resource table and indexes it by id in
 * trays_ with a weak pointer; "get_by_id" and "remove_by_id" go through that index, and the set_
 * commands find the icon by resource id through Resources::find. The resource table owns each
 * icon; trays_ and the native event callback only observe it, so neither keeps an icon alive.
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

// A tray icon the page made; it leaves the desktop when its resource entry goes.
struct PageTrayIcon {
  // The page's id or a generated one; keys trays_ and is sent as "id" in every event.
  std::string id;
  // The native icon; as a unique_ptr it is destroyed with this struct.
  std::unique_ptr<shell::TrayIconImpl> impl;
  // Size of the last applied image, 0 while there is none; sent as the size of "rect".
  int icon_width = 0;
  int icon_height = 0;
  // Receives event payloads; empty when "new" had no handler.
  std::optional<Channel> handler;
  // Switches of the macOS menu bar, kept as given.
  std::string temp_dir_path;
  bool icon_as_template = false;
};

// The tray event as the page's handler receives it.
Json event_payload(const PageTrayIcon& tray, const shell::TrayIconEvent& event) {
  // The position serves twice: a click at (10, 20) on a 16 by 16 icon gives "rect" with position
  // (10, 20) and size 16 by 16.
  const Json position = {{"x", event.position.x}, {"y", event.position.y}};
  Json payload = {
      {"id", tray.id},
      {"position", position},
      {"rect", {{"position", position}, {"size", {{"width", tray.icon_width}, {"height", tray.icon_height}}}}},
  };
  // Both click kinds report "Up"; middle_click differs only in "button".
  switch (event.kind) {
    case shell::TrayIconEvent::Kind::click:
    case shell::TrayIconEvent::Kind::middle_click:
      payload["type"] = "Click";
      payload["button"] = event.kind == shell::TrayIconEvent::Kind::click ? "Left" : "Middle";
      payload["buttonState"] = "Up";
      break;
    case shell::TrayIconEvent::Kind::scroll:
      payload["type"] = "Scroll";
      payload["delta"] = event.delta;
      payload["orientation"] = event.orientation;
      break;
  }
  return payload;
}

template <class T>
using Reader = std::function<base::Result<T>(const Json&)>;
const Reader<MenuRef> menu_ref_reader = read_menu_ref;

class TrayFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "tray"; }

  bool handle(shell::App& app, shell::Invocation& call) override {
    if (call.command == "new") {
      call.respond(create(app, call));
    } else if (call.command == "get_by_id" || call.command == "remove_by_id") {
      call.respond(by_id(app, call));
    } else if (call.command.starts_with("set_")) {
      // A set_ command outside the known list gives no answer, so false leaves the call unhandled
      // here.
      auto answer = change(app, call);
      if (!answer) return false;
      call.respond(std::move(*answer));
    } else {
      return false;
    }
    return true;
  }

 private:
  struct Entry {
    // Weak, so the index never keeps an icon alive; live() prunes it.
    std::weak_ptr<PageTrayIcon> tray;
    ResourceId rid = 0;
    // Label of the table holding rid, which remove_by_id closes in even when called from another
    // web view.
    std::string webview;
  };

  // The live entry of an id; entries whose icon went are dropped.
  Entry* live(const std::string& id) {
    auto found = trays_.find(id);
    if (found == trays_.end()) return nullptr;
    // An expired entry is erased on lookup, so its id can be used again.
    if (found->second.tray.expired()) {
      trays_.erase(found);
      return nullptr;
    }
    return &found->second;
  }

  static base::Result<std::optional<std::shared_ptr<const Image>>> icon_argument(shell::App& app,
                                                                                 const shell::Invocation& call,
                                                                                 const Json& options,
                                                                                 std::string_view key) {
    auto found = options.find(key);
    // Three outcomes: an absent or null key is an empty optional, which clears the icon; a value
    // that is not a uint32 fails naming key and command; otherwise find_image's image or error.
    if (found == options.end() || found->is_null()) return std::optional<std::shared_ptr<const Image>>();
    auto rid = base::read_value<std::uint32_t>(*found);
    if (!rid) return base::fail(invalid_args_text(key, call.command, rid.error().message));
    auto image = find_image(app, call, *rid);
    if (!image) return std::unexpected(image.error());
    return std::optional(*image);
  }

  static base::Result<std::shared_ptr<shell::MenuNode>> menu_argument(shell::App& app, const shell::Invocation& call,
                                                                       const Json& value) {
    // Null means no menu; otherwise only menu and submenu references are accepted, other kinds
    // failing with "unexpected menu item kind".
    if (value.is_null()) return nullptr;
    auto ref = read_menu_ref(value);
    if (!ref) return base::fail(invalid_args_text("menu", call.command, ref.error().message));
    if (ref->kind != shell::MenuKind::menu && ref->kind != shell::MenuKind::submenu) {
      return base::fail("unexpected menu item kind");
    }
    return find_menu(app, call, *ref);
  }

  static void apply_icon(PageTrayIcon& tray, const std::optional<std::shared_ptr<const Image>>& image) {
    // Without an image the size resets to 0 and the native icon is cleared.
    tray.icon_width = image ? (*image)->width : 0;
    tray.icon_height = image ? (*image)->height : 0;
    tray.impl->set_icon(image ? std::optional<shell::Icon>(**image) : std::nullopt);
  }

  CallAnswer create(shell::App& app, shell::Invocation& call) {
    const Args args(call);
    auto options_value = args.optional<Json>("options");
    if (!options_value) return answer_error(options_value.error().message);
    // Absent options read as an empty object; present ones must be an object.
    const Json options = options_value->value_or(Json::object());
    if (!options.is_object()) {
      return answer_error(invalid_args_text("options", call.command, "invalid type: " + base::describe_json_value(options) +
                                                                          ", expected struct TrayIconOptions"));
    }
    // Both helpers turn a field error into an invalid-argument error on "options"; text gives ""
    // for an absent field, flag keeps the absence.
    const auto text = [&](const char* key) -> base::Result<std::string> {
      auto value = base::read_optional_field<std::string>(options, key);
      if (!value) return base::fail(invalid_args_text("options", call.command, value.error().message));
      return value->value_or("");
    };
    const auto flag = [&](const char* key) -> base::Result<std::optional<bool>> {
      auto value = base::read_optional_field<bool>(options, key);
      if (!value) return base::fail(invalid_args_text("options", call.command, value.error().message));
      return *value;
    };
    auto id = text("id");
    auto tooltip = text("tooltip");
    auto title = text("title");
    auto temp_dir = text("tempDirPath");
    auto as_template = flag("iconAsTemplate");
    auto menu_on_left = flag("menuOnLeftClick");
    auto show_menu_on_left = flag("showMenuOnLeftClick");
    // Every field is read before any is checked; the first failure in the order id, tooltip,
    // title, tempDirPath, iconAsTemplate, menuOnLeftClick, showMenuOnLeftClick is answered.
    for (const auto* failed : {&id, &tooltip, &title, &temp_dir}) {
      if (!*failed) return answer_error(failed->error().message);
    }
    for (const auto* failed : {&as_template, &menu_on_left, &show_menu_on_left}) {
      if (!*failed) return answer_error(failed->error().message);
    }
    // Icon, menu and handler are resolved before anything is created, so a bad reference leaves no
    // native icon behind.
    auto icon = icon_argument(app, call, options, "icon");
    if (!icon) return answer_error(icon.error().message);
    std::shared_ptr<shell::MenuNode> menu;
    if (auto found = options.find("menu"); found != options.end()) {
      auto read = menu_argument(app, call, *found);
      if (!read) return answer_error(read.error().message);
      menu = std::move(*read);
    }
    auto handler = args.optional_with<Channel>("handler", [&](const Json& value) { return read_channel(app, call, value); });
    if (!handler) return answer_error(handler.error().message);

    // An empty id gets a generated one; a live icon under the same id is refused, an expired one
    // is not.
    const std::string tray_id = id->empty() ? generated_menu_id() : *id;
    if (live(tray_id)) return answer_error("a tray icon with the id `" + tray_id + "` already exists");

    auto tray = std::make_shared<PageTrayIcon>();
    tray->id = tray_id;
    tray->handler = std::move(*handler);
    tray->temp_dir_path = *temp_dir;
    tray->icon_as_template = as_template->value_or(false);
    shell::TrayIconOptions native;
    native.tooltip = *tooltip;
    native.title = *title;
    native.menu = menu;
    // showMenuOnLeftClick wins when given, then menuOnLeftClick, then true: {menuOnLeftClick:
    // false} gives false, and adding showMenuOnLeftClick: true gives true.
    native.menu_on_left_click = show_menu_on_left->value_or(menu_on_left->value_or(true));
    // Holds the icon weakly: an event after the icon is gone is dropped, and the callback does not
    // keep it alive.
    native.on_event = [weak = std::weak_ptr(tray)](const shell::TrayIconEvent& event) {
      auto held = weak.lock();
      if (held && held->handler) held->handler->send(event_payload(*held, event));
    };
    auto impl = app.backend().create_tray_icon(std::move(native));
    // A backend failure is answered as is; nothing has been recorded yet.
    if (!impl) return answer_error(impl.error().message);
    tray->impl = std::move(*impl);
    apply_icon(*tray, *icon);

    // The answer is [rid, id]; the rid is what the set_ commands take.
    const ResourceId rid = bridge_state(app).resources.webview(call.webview_label)->add(tray);
    // Overwrites any expired entry left under this id.
    trays_[tray_id] = {tray, rid, call.webview_label};
    return answer_ok(Json::array({rid, tray_id}));
  }

  CallAnswer by_id(shell::App& app, const shell::Invocation& call) {
    auto id = Args(call).required<std::string>("id");
    if (!id) return answer_error(id.error().message);
    Entry* entry = live(*id);
    // get_by_id answers the rid, or null when no live icon has the id.
    if (call.command == "get_by_id") return answer_ok(entry ? Json(entry->rid) : Json());
    if (entry) {
      // Copied because erasing invalidates the entry pointer; remove_by_id answers ok even when
      // nothing was there.
      const Entry removed = *entry;
      trays_.erase(*id);
      // The icon goes with its resource entry; the page may already have closed that.
      (void)bridge_state(app).resources.webview(removed.webview)->close(removed.rid);
    }
    return answer_ok();
  }

  std::optional<CallAnswer> change(shell::App& app, const shell::Invocation& call) {
    const std::string& command = call.command;
    static constexpr std::string_view known[] = {"set_icon",
                                                 "set_menu",
                                                 "set_tooltip",
                                                 "set_title",
                                                 "set_visible",
                                                 "set_temp_dir_path",
                                                 "set_icon_as_template",
                                                 "set_icon_with_as_template",
                                                 "set_show_menu_on_left_click"};
    // Unknown set_ commands give nullopt, so handle returns false.
    if (std::find(std::begin(known), std::end(known), command) == std::end(known)) return std::nullopt;
    const Args args(call);
    auto rid = args.required<std::uint32_t>("rid");
    if (!rid) return answer_error(rid.error().message);
    // Searched in the caller's web view, window and application tables; an id holding another type
    // counts as invalid.
    auto tray = bridge_state(app).resources.find<PageTrayIcon>(call.webview_label, call.window_label, *rid);
    if (!tray) return answer_error(invalid_resource_text(*rid));
    // A body that is not JSON reads as an empty object, so icon and menu read as absent and are
    // cleared.
    const Json& body = std::get_if<Json>(&call.body) ? std::get<Json>(call.body) : Json::object();

    if (command == "set_icon" || command == "set_icon_with_as_template") {
      auto icon = icon_argument(app, call, body, "icon");
      if (!icon) return answer_error(icon.error().message);
      // asTemplate is checked before anything is applied, so a bad value leaves the tray
      // unchanged.
      if (command == "set_icon_with_as_template") {
        auto as_template = args.required<bool>("asTemplate");
        if (!as_template) return answer_error(as_template.error().message);
        tray->icon_as_template = *as_template;
      }
      apply_icon(*tray, *icon);
    } else if (command == "set_menu") {
      // A missing or null "menu" removes the menu.
      auto menu = menu_argument(app, call, body.value("menu", Json()));
      if (!menu) return answer_error(menu.error().message);
      tray->impl->set_menu(std::move(*menu));
    } else if (command == "set_tooltip" || command == "set_title") {
      auto text = args.optional<std::string>(command == "set_tooltip" ? "tooltip" : "title");
      if (!text) return answer_error(text.error().message);
      // An absent text clears the tooltip or title.
      if (command == "set_tooltip") {
        tray->impl->set_tooltip(text->value_or(""));
      } else {
        tray->impl->set_title(text->value_or(""));
      }
    } else if (command == "set_temp_dir_path") {
      auto path = args.optional<std::string>("path");
      if (!path) return answer_error(path.error().message);
      tray->temp_dir_path = path->value_or("");
    } else {
      // The last three commands each take one required bool: set_visible "visible",
      // set_icon_as_template "asTemplate", set_show_menu_on_left_click "onLeft".
      const char* key = command == "set_visible"            ? "visible"
                        : command == "set_icon_as_template" ? "asTemplate"
                                                            : "onLeft";
      auto on = args.required<bool>(key);
      if (!on) return answer_error(on.error().message);
      if (command == "set_visible") {
        tray->impl->set_visible(*on);
      } else if (command == "set_icon_as_template") {
        tray->icon_as_template = *on;
      } else {
        tray->impl->set_menu_on_left_click(*on);
      }
    }
    return answer_ok();
  }

  std::map<std::string, Entry> trays_;  // by id; main thread only
};

}  // namespace

std::unique_ptr<shell::Facility> make_tray_facility() { return std::make_unique<TrayFacility>(); }

}  // namespace bridge
