/*
 * Tests the strict JSON reader and the typed field readers that sit on top of it.
 * parse_json_strict accepts only RFC 8259 documents, refuses duplicate keys anywhere in the tree
 * and limits nesting to max_json_depth. Each failure gets a printable message that carries a line
 * and column. read_field, read_value and read_optional_field convert a parsed value to a C++ type,
 * with messages naming the kind found and the kind expected. The optional reader treats null the
 * same as a missing key.
 */
#include "base/json_reader.h"

#include <gtest/gtest.h>

namespace base {
namespace {

using nlohmann::json;

// Fails the test if the text parses, and returns the message so the caller can compare it exactly.
std::string parse_error(std::string_view text) {
  auto parsed = parse_json_strict(text);
  EXPECT_FALSE(parsed) << "accepted: " << text;
  return parsed ? std::string() : parsed.error().message;
}

TEST(JsonStrict, ParsesDocuments) {
  auto parsed = parse_json_strict(R"( {"a":1,"b":[true,null,"x\u00e9"],"c":{"d":-1.5}} )");
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(*parsed, json::parse(R"({"a":1,"b":[true,null,"x\u00e9"],"c":{"d":-1.5}})"));
  // Both integer extremes survive parsing without becoming floating point.
  EXPECT_EQ(parse_json_strict("18446744073709551615")->get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(parse_json_strict("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
  EXPECT_EQ(*parse_json_strict("\"\""), json(""));
  EXPECT_EQ(*parse_json_strict("[[],{}]"), json::parse("[[],{}]"));
  // The same key in different objects is fine.
  EXPECT_TRUE(parse_json_strict(R"([{"k":1},{"k":2,"o":{"k":3}}])"));
}

TEST(JsonStrict, RefusesDuplicateKeysWherever) {
  // Column 10 is the closing quote of the second key: in {"a":1,"a" that quote is the tenth
  // character.
  EXPECT_EQ(parse_error(R"({"a":1,"a":2})"), "duplicate field `a` at line 1 column 10");
  EXPECT_EQ(parse_error("{\n \"x\": [{\"k\": 1,\n  \"k\": 1}]}"),
            "duplicate field `k` at line 3 column 5");
  // Escapes are resolved before keys are compared.
  EXPECT_NE(parse_error(R"({"a":1,"\u0061":2})").find("duplicate field `a`"), std::string::npos);
  EXPECT_NE(parse_error(R"({"version":"1.0.0","version":"2.0.0"})").find("duplicate field `version`"),
            std::string::npos);
}

TEST(JsonStrict, RefusesWhatRfc8259Refuses) {
  // Covers empty input, trailing data, trailing commas, comments, single quotes, non-JSON number
  // forms, raw bytes inside strings, an out-of-range exponent, truncated input and an embedded
  // NUL.
  for (std::string_view text : std::initializer_list<std::string_view>
       {"", "   ", "{} x", "1 2", "{\"a\":1,}", "[1,]", "// c\n{}", "/* c */ {}", "{'a':1}",
        "NaN", "Infinity", "01", "1.", ".5", "+1", "0x10", "\"\x01\"", "\"\xff\"",
        "\"\xc3\x28\"", "\"\xed\xa0\x80\"", "[1e400]", "{\"a\"}", "{\"a\":}", "[", "{", "\"abc",
        "tru", "nul", "{1:2}", "[1 2]", std::string_view("{}\0", 3)}) {
    std::string message = parse_error(text);
    EXPECT_NE(message.find(" at line "), std::string::npos) << text << " -> " << message;
    // Messages must stay printable ASCII even when the input held raw bytes.
    for (char c : message) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "unprintable byte in message for " << text;
    }
  }
  EXPECT_EQ(parse_error("{} x"),
            "syntax error while parsing value - invalid literal; last read: '{} x'; expected end of "
            "input at line 1 column 4");
  // Column 11 is one past "tru" on the second line.
  EXPECT_NE(parse_error("{\n  \"a\": tru\n}").find("at line 2 column 11"), std::string::npos);
  // The NUL at index 2 is column 3, and the error is reported there even though a second object
  // follows.
  EXPECT_EQ(parse_error(std::string_view("{}\0{}", 5)), "unexpected NUL byte at line 1 column 3");
  // A long unterminated string is not copied whole into the message.
  EXPECT_EQ(parse_error("\"" + std::string(5000, 'a')),
            "syntax error while parsing value - invalid string: missing closing quote; last read: "
            "'..." + std::string(40, 'a') + "' at line 1 column 5002");
}

TEST(JsonStrict, LimitsNesting) {
  const std::size_t depth = max_json_depth;
  // Exactly max_json_depth nested arrays parse, and one more level fails.
  EXPECT_TRUE(parse_json_strict(std::string(depth, '[') + std::string(depth, ']')));
  // The expected column 129 depends on the value of max_json_depth, so changing the limit means
  // changing this message.
  EXPECT_EQ(parse_error(std::string(depth + 1, '[') + std::string(depth + 1, ']')),
            "recursion limit exceeded at line 1 column 129");
  // Even 100000 unclosed brackets must come back as a failure.
  EXPECT_FALSE(parse_json_strict(std::string(100000, '[')));
  std::string objects;
  // depth + 1 nested objects also fail, so objects count towards the limit as well as arrays.
  for (std::size_t i = 0; i <= depth; ++i) objects += "{\"a\":";
  EXPECT_FALSE(parse_json_strict(objects + "1" + std::string(depth + 1, '}')));
}

class JsonReadField : public ::testing::Test {
 protected:
  // The values sit at the edges. i32min is INT32_MIN and below is one less, big exceeds u32, and
  // u64max exceeds i64.
  json object = json::parse(R"({"s":"x","n":5,"neg":-1,"big":5000000000,"f":1.5,"b":true,
      "z":null,"arr":[],"o":{},"i32min":-2147483648,"below":-2147483649,
      "u64max":18446744073709551615})");

  // Expects the read to fail and returns its message.
  template <class T>
  std::string error_of(std::string_view key) {
    auto value = read_field<T>(object, key);
    EXPECT_FALSE(value) << key;
    return value ? std::string() : value.error().message;
  }
};

TEST_F(JsonReadField, ReadsMatchingTypes) {
  EXPECT_EQ(read_field<std::string>(object, "s").value_or(""), "x");
  EXPECT_EQ(read_field<std::uint32_t>(object, "n").value_or(0), 5u);
  EXPECT_EQ(read_field<std::int32_t>(object, "neg").value_or(0), -1);
  EXPECT_EQ(read_field<std::int32_t>(object, "i32min").value_or(0), INT32_MIN);
  EXPECT_EQ(read_field<std::int64_t>(object, "big").value_or(0), 5000000000);
  EXPECT_EQ(read_field<std::uint64_t>(object, "u64max").value_or(0), UINT64_MAX);
  EXPECT_EQ(read_field<double>(object, "f").value_or(0), 1.5);
  // An integer reads as a double, but 1.5 is refused as a u64 below.
  EXPECT_EQ(read_field<double>(object, "n").value_or(0), 5.0);
  EXPECT_EQ(read_field<bool>(object, "b").value_or(false), true);
  EXPECT_EQ(read_field<json>(object, "z").value_or(json(1)), json(nullptr));
  EXPECT_EQ(read_value<std::string>(json("y")).value_or(""), "y");
}

TEST_F(JsonReadField, ExplainsMismatches) {
  EXPECT_EQ(error_of<std::string>("version"), "missing field `version`");
  EXPECT_EQ(error_of<std::string>("n"), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(error_of<std::uint32_t>("s"), "invalid type: string \"x\", expected u32");
  // An integer out of range is an "invalid value"; the wrong JSON kind is an "invalid type".
  EXPECT_EQ(error_of<std::uint32_t>("neg"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(error_of<std::uint32_t>("big"), "invalid value: integer `5000000000`, expected u32");
  EXPECT_EQ(error_of<std::int32_t>("below"), "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(error_of<std::int64_t>("u64max"),
            "invalid value: integer `18446744073709551615`, expected i64");
  EXPECT_EQ(error_of<std::uint64_t>("neg"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(error_of<std::uint64_t>("f"), "invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(error_of<bool>("z"), "invalid type: null, expected a boolean");
  EXPECT_EQ(error_of<bool>("s"), "invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(error_of<std::string>("arr"), "invalid type: sequence, expected a string");
  EXPECT_EQ(error_of<double>("o"), "invalid type: map, expected f64");
  // Reading a field from a non-object reports the container's own kind.
  EXPECT_EQ(read_field<std::string>(json::array(), "a").error().message,
            "invalid type: sequence, expected a map");
  EXPECT_EQ(read_value<std::string>(json("a\"b")).value_or(""), "a\"b");
  // The string in the message is quoted, with its inner quote escaped.
  EXPECT_EQ(read_value<bool>(json("a\"b")).error().message,
            "invalid type: string \"a\\\"b\", expected a boolean");
}

TEST_F(JsonReadField, OptionalFieldsTreatNullAsAbsent) {
  // Null and a missing key both give an empty optional. A present value of the wrong type is still
  // an error.
  EXPECT_EQ(read_optional_field<std::string>(object, "z").value(), std::nullopt);
  EXPECT_EQ(read_optional_field<std::string>(object, "absent").value(), std::nullopt);
  EXPECT_EQ(read_optional_field<std::string>(object, "s").value(), "x");
  EXPECT_EQ(read_optional_field<std::string>(object, "n").error().message,
            "invalid type: integer `5`, expected a string");
  // A container that is not an object fails even for an optional field.
  EXPECT_FALSE(read_optional_field<bool>(json(3), "b"));
}

}  // namespace
}  // namespace base
