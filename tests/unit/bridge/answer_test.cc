/*
 * Checks how the bridge turns an answer into page script and into a scheme response. Then, with
 * BridgeFixture, it checks the scripts installed in the main window and the local content scheme.
 * answer_script wraps the answer in a runCallback call under the success id or the error id.
 * Objects and arrays longer than 10240 bytes are embedded through JSON.parse of a single-quoted
 * string; shorter ones and strings are embedded as literals.
 */
#include <gtest/gtest.h>

#include "bridge/answer.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace bridge_test {
namespace {

constexpr std::string_view prefix = "window.__CANOPY_INTERNALS__.runCallback(";

TEST(AnswerScript, LargeObjectsAndArraysGoThroughJsonParse) {
  shell::Json object = {{"text", std::string(20000, 'x') + "it's\\"}};
  // 3 is the success callback id and 4 the error id.
  std::string script = bridge::answer_script(shell::AnswerJson{object}, 3, 4);
  ASSERT_TRUE(script.starts_with(std::string(prefix) + "3, JSON.parse('{")) << script.substr(0, 80);
  // Worked escape: the text ends in it's plus one backslash. JSON writes that backslash as two,
  // and the single-quoted string then escapes the quote and doubles each backslash. That gives
  // it\'s\\\\, then the closing "} and ', and the two closing parentheses.
  EXPECT_NE(script.find(R"(it\'s\\\\"}'))"), std::string::npos) << script.substr(script.size() - 40);

  // Exactly 10240 bytes stays a literal, one more does not.
  std::string at_limit = "[\"" + std::string(10240 - 4, 'a') + "\"]";
  // 2 + 10236 + 2 = 10240 bytes.
  ASSERT_EQ(at_limit.size(), 10240u);
  EXPECT_EQ(bridge::script_value(at_limit), at_limit);
  // At 10241 bytes the value switches to the JSON.parse form.
  EXPECT_TRUE(bridge::script_value("[\"" + std::string(10240 - 3, 'a') + "\"]").starts_with("JSON.parse('"));

  // A long string answer is inserted as it is.
  std::string text(20000, 'y');
  // A string answer stays a literal even at 20000 bytes.
  EXPECT_EQ(bridge::answer_script(shell::AnswerJson{text}, 3, 4), std::string(prefix) + "3, \"" + text + "\")");

  // Errors go to the error id; raw bytes become an array of numbers.
  EXPECT_EQ(bridge::answer_script(shell::answer_error("no"), 3, 4), std::string(prefix) + "4, \"no\")");
  // Raw bytes are printed as decimal numbers.
  EXPECT_EQ(bridge::answer_script(shell::AnswerRaw{{0, 7, 255}}, 3, 4), std::string(prefix) + "3, [0,7,255])");
}

TEST(AnswerScript, LineSeparatorsAreEscapedInsideJsonParse) {
  // The value is over the limit, so it takes the JSON.parse path. The three trailing bytes are the
  // UTF-8 form of U+2028.
  std::string value = std::string(11000, 'z') + "\xe2\x80\xa8";
  std::string script = bridge::answer_script(shell::AnswerJson{shell::Json::array({value})}, 1, 2);
  EXPECT_NE(script.find("\\u2028"), std::string::npos);
  // The raw separator must not survive anywhere in the script.
  EXPECT_EQ(script.find("\xe2\x80\xa8"), std::string::npos);
}

TEST(SchemeResponse, CarriesStatusHeaderAndType) {
  auto ok = bridge::scheme_response(shell::answer_ok({{"a", 1}}));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.content_type, "application/json");
  // The outcome is carried in the Canopy-Response header, and an error body is the JSON-encoded
  // message.
  EXPECT_EQ(BridgeFixture::header_of(ok, "Canopy-Response"), "ok");
  auto error = bridge::scheme_response(shell::answer_error("bad"));
  EXPECT_EQ(BridgeFixture::header_of(error, "Canopy-Response"), "error");
  EXPECT_EQ(std::string(error.body.begin(), error.body.end()), "\"bad\"");
  auto raw = bridge::scheme_response(shell::AnswerRaw{{1, 2}});
  EXPECT_EQ(raw.content_type, "application/octet-stream");
  // Access-Control-Expose-Headers names Canopy-Response so that a cross-origin fetch in the page
  // may read it.
  EXPECT_EQ(BridgeFixture::header_of(raw, "Access-Control-Expose-Headers"), "Canopy-Response");
}

}  // namespace
}  // namespace bridge_test

#include "bridge/invoke_key.h"
#include "bridge/page_scripts.h"
#include "config/embedded_context.h"

namespace bridge_test {
namespace {

TEST_F(BridgeFixture, PageScriptsComeInOrderWithTheKeyBakedIntoTheSender) {
  const auto& scripts = view->setup().scripts;
  // Returns the index of the first script containing needle, or -1.
  auto index_of = [&scripts](std::string_view needle) {
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      if (scripts[i].source.find(needle) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  };
  const int flag = index_of("'isCanopy'");
  const int sender = index_of("customProtocolIpcFailed");
  const int metadata = index_of("currentWebview: {label: \"main\"}");
  const int initialisation = index_of("{pattern: \"brownfield\"}");
  const int helper = index_of("__CANOPY_EVENT_PLUGIN_INTERNALS__', {");
  const int drag = index_of("data-canopy-drag-region");
  const int api = index_of("window.__CANOPY__ || {}");
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(sender, 1);
  EXPECT_EQ(metadata, 2);
  EXPECT_EQ(initialisation, 3);
  EXPECT_LT(initialisation, helper);
  EXPECT_LT(helper, drag);
  EXPECT_LT(drag, api);
  const auto& bundle = app->state<const config::EmbeddedContext>()->page_api_bundle;
  // The count from the api script to the end equals the bundle size, so the 7 bundle scripts come
  // last.
  EXPECT_EQ(scripts.size() - static_cast<std::size_t>(api), bundle.size());
  EXPECT_EQ(bundle.size(), 7u);
  for (const auto& script : scripts) EXPECT_TRUE(script.main_frame_only);

  const std::string& source = scripts[static_cast<std::size_t>(sender)].source;
  // The sender script must have this run's key, the OS name and the channel fetch command filled
  // in, with no __CANOPY_TEMPLATE_ placeholder left over.
  EXPECT_NE(source.find("const invokeKey = \"" + bridge::invoke_key() + "\";"), std::string::npos);
  EXPECT_NE(source.find("const osName = \"linux\";"), std::string::npos);
  EXPECT_NE(source.find("\"plugin:__CANOPY_CHANNEL__|fetch\""), std::string::npos);
  EXPECT_EQ(source.find("__CANOPY_TEMPLATE_"), std::string::npos);
  EXPECT_EQ(bridge::invoke_key().size(), 20u);
}

TEST_F(BridgeFixture, LocalContentSchemeServesNothing) {
  std::optional<shell::SchemeResponse> answer;
  // The ASSERT is on send_scheme_request's result; the callback then stores the response.
  ASSERT_TRUE(view->send_scheme_request("canopy", {"main", "GET", "canopy://localhost/index.html", {}, {}},
                                        [&answer](shell::SchemeResponse response) { answer = std::move(response); }));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
}

}  // namespace
}  // namespace bridge_test
