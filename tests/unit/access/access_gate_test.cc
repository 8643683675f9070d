/*
 * Checks the access gate against one shared set of default tables. A parameterized suite sends
 * each GateCase (command key, calling page, window label, optional web view label, expected
 * outcome) through check_access and expects either success or the exact refusal text. Each page is
 * first classified against a fixed front-end address, so callers reach the gate as own or foreign
 * origins. The other tests call find_grants directly, edit private copies of the tables to add
 * denied keys, foreign-URL or web-view grants or a program manifest, and read the opener's global
 * scope.
 */
#include "config/access_gate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using config::OriginKind;

// Built once, on first use, and shared by every test that does not edit its own copy; a
// function-local static is initialised only once, even across threads.
const config::AccessTables& tables() {
  static const config::AccessTables built = config::make_access_tables();
  return built;
}

config::CallOrigin origin_of(const std::string& page) {
  auto frontend = base::parse_url("https://chat.example.com/");
  auto url = base::parse_url(page);
  EXPECT_TRUE(frontend && url) << page;
  return config::classify_origin(url.value_or(base::Url{}), frontend.value_or(base::Url{}));
}

// The defaults describe the common call: main window, main web view, expected to pass. The fields
// are set by position, so a refused case must also spell out window and web view before it can
// reach allowed.
struct GateCase {
  std::string key;
  std::string page;  // where the call comes from
  std::string window = "main";
  // An empty optional means the call carries no web view label, and check_access then gets
  // std::nullopt.
  std::optional<std::string> webview = "main";
  bool allowed = true;
};

// Lets gtest print a case readably in failure output; "-" marks a missing web view label.
void PrintTo(const GateCase& c, std::ostream* os) {
  *os << c.key << " from " << c.page << " in window " << c.window << " / web view " << c.webview.value_or("-");
}

class AccessGate : public testing::TestWithParam<GateCase> {};

TEST_P(AccessGate, AllowsOrRefusesWithTheAclText) {
  const GateCase& c = GetParam();
  // The string_view points into the case's own string, which lives as long as the parameter the
  // test is reading.
  std::optional<std::string_view> webview;
  if (c.webview) webview = *c.webview;
  auto result = config::check_access(tables(), c.key, c.window, webview, origin_of(c.page));
  if (c.allowed) {
    // gtest evaluates the streamed message only when the expectation fails, so error() is read
    // only from a refused result.
    EXPECT_TRUE(result.has_value()) << result.error().message;
  } else {
    // ASSERT ends the test here, so the next line never reads error() from a successful result.
    ASSERT_FALSE(result.has_value());
    // The text is fixed, e.g. key plugin:window|set_title gives "Command plugin:window|set_title
    // not allowed by ACL".
    EXPECT_EQ(result.error().message, "Command " + c.key + " not allowed by ACL");
  }
}

// Same scheme, host and port as the front end, so it is classified as own; the path does not
// matter.
constexpr const char* chat = "https://chat.example.com/rooms/1";
// The shell's local-content origin, which the origin tests also expect to be classified as own.
constexpr const char* local = "canopy://localhost/";

// Window labels are expected to match exactly and case-sensitively ("Main" and "main2" are
// refused). Keys with a missing or extra part, or an upper-case group, are refused. Program
// commands pass from own pages, and the channel-fetch key passes from any page and any window.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessGate,
    testing::Values(
        // A few granted keys of every group, from the chat page in the main window.
        GateCase{"plugin:app|version", chat}, GateCase{"plugin:app|canopy_version", chat},
        GateCase{"plugin:app|supports_multiple_windows", chat}, GateCase{"plugin:event|listen", chat},
        GateCase{"plugin:event|emit_to", chat}, GateCase{"plugin:image|from_bytes", chat},
        GateCase{"plugin:menu|set_as_help_menu_for_nsapp", chat}, GateCase{"plugin:menu|popup", chat},
        GateCase{"plugin:path|resolve_directory", chat}, GateCase{"plugin:resources|close", chat},
        GateCase{"plugin:tray|set_icon_with_as_template", chat}, GateCase{"plugin:webview|internal_toggle_devtools", chat},
        GateCase{"plugin:webview|webview_size", chat}, GateCase{"plugin:window|minimize", chat},
        GateCase{"plugin:window|start_dragging", chat}, GateCase{"plugin:window|internal_toggle_maximize", chat},
        GateCase{"plugin:window|scene_identifier", chat}, GateCase{"plugin:deep-link|get_current", chat},
        GateCase{"plugin:notification|notify", chat}, GateCase{"plugin:notification|show", chat},
        GateCase{"plugin:opener|open_url", chat}, GateCase{"plugin:opener|reveal_item_in_dir", chat},
        GateCase{"plugin:updater|download_and_install", chat}, GateCase{"plugin:window-state|save_window_state", chat},
        GateCase{"plugin:window|close", local},
        // The window's label decides; the web view's label alone grants nothing.
        GateCase{"plugin:window|minimize", chat, "main", std::nullopt},
        GateCase{"plugin:window|minimize", chat, "settings", "main", false},
        GateCase{"plugin:app|version", chat, "Main", "main", false},
        GateCase{"plugin:app|version", chat, "main2", "main2", false},
        // Commands outside the capability, unknown groups and ungranted manifests.
        GateCase{"plugin:webview|set_webview_zoom", chat, "main", "main", false},
        GateCase{"plugin:window|set_title", chat, "main", "main", false},
        GateCase{"plugin:window|create", chat, "main", "main", false},
        GateCase{"plugin:app|app_hide", chat, "main", "main", false},
        GateCase{"plugin:opener|open_path", chat, "main", "main", false},
        GateCase{"plugin:deep-link|register", chat, "main", "main", false},
        GateCase{"plugin:log|log", chat, "main", "main", false},
        GateCase{"plugin:nonexistent|anything", chat, "main", "main", false},
        GateCase{"plugin:window", chat, "main", "main", false},
        GateCase{"plugin:window|minimize|extra", chat, "main", "main", false},
        GateCase{"plugin:", chat, "main", "main", false},
        GateCase{"plugin:Window|minimize", chat, "main", "main", false},
        // Foreign pages can call no facility command and no program command.
        GateCase{"plugin:window|minimize", "http://chat.example.com/", "main", "main", false},
        GateCase{"plugin:window|minimize", "https://chat.example.com:8443/", "main", "main", false},
        GateCase{"plugin:updater|install", "https://elsewhere.test/", "main", "main", false},
        GateCase{"quit_app", "https://elsewhere.test/", "main", "main", false},
        GateCase{"install_update", "http://chat.example.com/", "main", "main", false},
        GateCase{"get_pending_update", "about:blank", "main", "main", false},
        // Program commands from own pages pass in any window; unknown ones fail later as "not found".
        GateCase{"quit_app", chat}, GateCase{"get_pending_update", chat}, GateCase{"install_update", chat},
        GateCase{"quit_app", chat, "settings", std::nullopt}, GateCase{"install_update", local, "other", "other"},
        GateCase{"no_such_command", chat},
        // The channel-fetch command needs no grant, from own and foreign pages and any window.
        GateCase{"plugin:__CANOPY_CHANNEL__|fetch", chat}, GateCase{"plugin:__CANOPY_CHANNEL__|fetch", chat, "x", "y"},
        GateCase{"plugin:__CANOPY_CHANNEL__|fetch", "https://elsewhere.test/", "other", std::nullopt},
        GateCase{"plugin:__CANOPY_CHANNEL__|other", chat, "main", "main", false}));

// find_grants returns the grants that fit the call, or nothing. Here plugin:window|hide from the
// main window on an own page gives exactly one grant, bound to window "main".
TEST(FindGrants, ReturnsTheFittingGrantOrNone) {
  auto own = origin_of(chat);
  auto grants = config::find_grants(tables(), "plugin:window|hide", "main", std::nullopt, own);
  ASSERT_TRUE(grants.has_value());
  ASSERT_EQ(grants->size(), 1u);
  EXPECT_EQ(grants->front().window_patterns.front().pattern(), "main");

  // Another window, a foreign page, the channel-fetch key and a program command all get no grant,
  // so when the gate lets the last two through, no grant is involved.
  EXPECT_FALSE(config::find_grants(tables(), "plugin:window|hide", "other", std::nullopt, own));
  EXPECT_FALSE(config::find_grants(tables(), "plugin:window|hide", "main", std::nullopt,
                                   origin_of("https://elsewhere.test/")));
  EXPECT_FALSE(config::find_grants(tables(), "plugin:__CANOPY_CHANNEL__|fetch", "main", std::nullopt, own));
  EXPECT_FALSE(config::find_grants(tables(), "quit_app", "main", std::nullopt, own));
}

TEST(FindGrants, DeniedKeysAndForeignPatternsAndWebViewPatterns) {
  config::AccessTables custom = config::make_access_tables();
  auto glob = [](const char* pattern) { return base::Glob::compile(pattern).value(); };
  // Copying hide's grant into denied leaves it in allowed as well; find_grants is expected to
  // return nothing for hide, while show stays granted.
  custom.denied["plugin:window|hide"] = custom.allowed.at("plugin:window|hide");
  custom.allowed["plugin:extra|run"] = {config::Grant{.foreign_url_pattern = glob("https://partner.test/*"),
                                                      .window_patterns = {glob("aux-*")}},
                                        config::Grant{.webview_patterns = {glob("panel")}}};

  auto own = origin_of(chat);
  auto partner = origin_of("https://partner.test/page");
  auto stranger = origin_of("https://stranger.test/");
  EXPECT_FALSE(config::find_grants(custom, "plugin:window|hide", "main", std::nullopt, own));
  EXPECT_TRUE(config::find_grants(custom, "plugin:window|show", "main", std::nullopt, own));

  // Only the partner page gets the foreign grant. A stranger page fails the URL pattern, and an
  // own page is refused because the grant is for foreign callers.
  auto foreign = config::find_grants(custom, "plugin:extra|run", "aux-1", std::nullopt, partner);
  ASSERT_TRUE(foreign.has_value());
  ASSERT_EQ(foreign->size(), 1u);
  EXPECT_TRUE(foreign->front().foreign_url_pattern.has_value());
  EXPECT_FALSE(config::find_grants(custom, "plugin:extra|run", "aux-1", std::nullopt, stranger));
  EXPECT_FALSE(config::find_grants(custom, "plugin:extra|run", "aux-1", std::nullopt, own));

  // The web-view grant fits in window "main" because the web view label is "panel"; with label
  // "other" nothing fits.
  auto by_webview = config::find_grants(custom, "plugin:extra|run", "main", "panel", own);
  ASSERT_TRUE(by_webview.has_value());
  EXPECT_EQ(by_webview->size(), 1u);
  EXPECT_FALSE(config::find_grants(custom, "plugin:extra|run", "main", "other", own));
}

// Once has_program_manifest is set, program commands need grants like plugin commands.
// install_update borrows hide's grant and passes, while quit_app has no grant and gets the usual
// ACL refusal. With the default tables, both pass.
TEST(AccessGate, ProgramManifestMakesProgramCommandsNeedGrants) {
  config::AccessTables custom = config::make_access_tables();
  custom.has_program_manifest = true;
  custom.allowed["install_update"] = custom.allowed.at("plugin:window|hide");
  auto own = origin_of(chat);
  EXPECT_TRUE(config::check_access(custom, "install_update", "main", std::nullopt, own));
  auto refused = config::check_access(custom, "quit_app", "main", std::nullopt, own);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Command quit_app not allowed by ACL");
}

TEST(GlobalScope, OpenerHasTheDefaultUrlsOthersNone) {
  auto opener = config::global_scope(tables(), "opener");
  ASSERT_TRUE(opener.has_value());
  ASSERT_EQ(opener->allow.size(), 4u);
  EXPECT_EQ(opener->allow[3], (shell::Json{{"url", "https://*"}}));
  EXPECT_FALSE(config::global_scope(tables(), "notification"));
  EXPECT_FALSE(config::global_scope(tables(), "core:window"));
}

}  // namespace
