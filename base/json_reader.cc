/*
 * Parses JSON strictly and reads typed values out of parsed documents, with error messages in one
 * fixed style. parse_json_strict refuses NUL bytes, then feeds the text to the nlohmann SAX parser
 * through an iterator that counts consumed bytes. A SAX handler builds the document itself,
 * refusing repeated keys, binary values and nesting beyond max_json_depth, and gives its errors a
 * 1-based line and column. The read functions check a value's JSON type and, for integers, its
 * range, naming the value found and the type expected; they are instantiated here for strings,
 * booleans, 32- and 64-bit integers, doubles and raw JSON.
 */
#include "base/json_reader.h"

#include <exception>
#include <iterator>
#include <limits>
#include <vector>

namespace base {
namespace {

using json = nlohmann::json;

// Reads the text byte by byte and records how many bytes the parser has taken,
// so that errors the parser does not position (duplicate keys, depth) can be.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, std::size_t* consumed, const char* base)
      : at_(at), consumed_(consumed), base_(base) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    // The count is the distance from the start of the text, so it always equals the bytes taken;
    // the end iterator has no counter and never writes one.
    if (consumed_) *consumed_ = static_cast<std::size_t>(at_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  // Equality compares position only, so the end iterator, built without a counter, still compares
  // equal once the text is used up.
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  std::size_t* consumed_ = nullptr;
  const char* base_ = nullptr;
};

// Keeps printable ASCII; anything else is written as \xNN, so that messages
// are always valid UTF-8 whatever the input held.
std::string printable(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // For example, a tab becomes \x09 and byte 0xE9 becomes \xE9.
    if (b >= 0x20 && b < 0x7f) {
      out += c;
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 0xf];
    }
  }
  return out;
}

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax
// error ..." becomes "syntax error ...".
std::string describe_parser_error(std::string_view what) {
  // Removes the library's bracketed exception tag and the space after it, but only when the text
  // starts with that tag.
  if (auto bracket = what.find("] "); what.starts_with("[json.exception.") && bracket != what.npos) {
    what.remove_prefix(bracket + 2);
  }
  if (what.starts_with("parse error")) {
    // Then drops the "parse error at line L, column C: " lead, since callers append their own
    // position.
    if (auto colon = what.find(": "); colon != what.npos) what.remove_prefix(colon + 2);
  }
  // Keep only the tail of a long "last read" token.
  constexpr std::string_view lead = "last read: '";
  constexpr std::size_t keep = 40;
  auto start = what.find(lead);
  if (start == what.npos) return printable(what);
  start += lead.size();
  auto end = what.find("'; expected", start);
  if (end == what.npos) end = what.rfind('\'');
  // Short tokens are kept whole; the cut applies only when the quoted part exceeds 40 bytes, and
  // then the last 40 before its closing quote are kept.
  if (end == what.npos || end < start || end - start <= keep) return printable(what);
  return printable(what.substr(0, start)) + "..." + printable(what.substr(end - keep));
}

// Line and column (1-based) of the last byte taken after `consumed` bytes.
std::string position_text(std::string_view text, std::size_t consumed) {
  std::size_t point = consumed == 0 ? 0 : consumed - 1;
  if (point > text.size()) point = text.size();
  std::size_t line = 1;
  // Only newlines before the point are counted, so a newline at the point itself stays on its own
  // line.
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < point; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "at line " + std::to_string(line) + " column " + std::to_string(point - line_start + 1);
}

// Builds the document and refuses repeated keys and excessive nesting.
class StrictBuilder : public nlohmann::json_sax<json> {
 public:
  // Keeps a pointer to the live byte count, so that a refusal reports where parsing stood at that
  // moment.
  StrictBuilder(std::string_view text, const std::size_t* consumed)
      : text_(text), consumed_(consumed) {}

  bool null() override { return add(json(nullptr)); }
  bool boolean(bool v) override { return add(json(v)); }
  bool number_integer(number_integer_t v) override { return add(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(json(v)); }
  bool string(string_t& v) override { return add(json(std::move(v))); }
  bool binary(binary_t&) override { return refuse("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    // key is only called inside an object, so the top of the stack is the object being filled.
    json& object = *stack_.back();
    if (object.contains(name)) return refuse("duplicate field `" + printable(name) + "`");
    // The member is created now, as null, and pending_ points at it until place stores its value.
    pending_ = &object[name];
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // Only the first error is kept; here the parser's own position is used, not the counter.
    if (!error_) error_ = describe_parser_error(ex.what()) + " " + position_text(text_, position);
    return false;
  }

  json take() { return std::move(root_); }
  const std::optional<std::string>& error() const { return error_; }

 private:
  json* place(json value) {
    // With no open container, the value becomes the document's root.
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      // Array elements are appended at the end; the pointer to the new element lets an opened
      // container receive its own children.
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *pending_ = std::move(value);
    return pending_;
  }

  bool add(json value) {
    place(std::move(value));
    return true;
  }

  bool open(json container) {
    // The stack holds the open containers, so with a limit of N, the opening of an (N+1)th nested
    // container is refused.
    if (stack_.size() >= max_json_depth) return refuse("recursion limit exceeded");
    stack_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  bool refuse(std::string description) {
    // These refusals are not parser errors, so their position comes from the byte counter.
    if (!error_) error_ = description + " " + position_text(text_, *consumed_);
    return false;
  }

  std::string_view text_;
  const std::size_t* consumed_;
  json root_;
  std::vector<json*> stack_;
  json* pending_ = nullptr;
  std::optional<std::string> error_;
};

std::string dump_safely(const json& value) {
  // Invalid UTF-8 inside strings is replaced instead of throwing, so describing a value cannot
  // fail.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

template <class T>
constexpr const char* expected_name() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, double>) return "f64";
  else return "any value";
}

template <class T>
std::unexpected<Error> invalid_type(const json& value) {
  // For example, reading "x" as u32 gives: invalid type: string "x", expected u32.
  return fail("invalid type: " + describe_json_value(value) + ", expected " + expected_name<T>());
}

template <class T>
std::unexpected<Error> invalid_value(const json& value) {
  return fail("invalid value: " + describe_json_value(value) + ", expected " + expected_name<T>());
}

template <class T>
Result<T> read_integer(const json& value) {
  // The parser stores non-negative integers as unsigned, so e.g. 4294967296 read as u32 fails here
  // as an invalid value.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return invalid_value<T>(value);
    return static_cast<T>(v);
  }
  // A negative integer is refused for an unsigned target and range-checked for a signed one; e.g.
  // -1 as u32 or -2147483649 as i32 fails.
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
        return invalid_value<T>(value);
      }
    } else {
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        return invalid_value<T>(value);
      }
    }
    return static_cast<T>(v);
  }
  // Floats, strings and every other type are type errors, even 1.0 read as an integer.
  return invalid_type<T>(value);
}

}  // namespace

Result<json> parse_json_strict(std::string_view text) {
  // The parser would take a NUL byte for the end of the input.
  if (auto nul = text.find('\0'); nul != text.npos) {
    // position_text takes a count of bytes, so nul + 1 makes the NUL itself the reported position.
    return fail("unexpected NUL byte " + position_text(text, nul + 1));
  }
  try {
    std::size_t consumed = 0;
    // The builder and the first iterator share the one counter, which advances as the parser
    // reads.
    StrictBuilder builder(text, &consumed);
    CountingIterator first(text.data(), &consumed, text.data());
    CountingIterator last(text.data() + text.size(), nullptr, text.data());
    // Strict mode makes any content after the value an error; the last argument leaves comments
    // unaccepted.
    bool ok = json::sax_parse(first, last, &builder, json::input_format_t::json, true, false);
    // The builder's message wins: it holds its own refusals as well as the parser's errors, each
    // with a position.
    if (builder.error()) return fail(*builder.error());
    // A failure without a message falls back to the counter's position.
    if (!ok) return fail("invalid JSON " + position_text(text, consumed));
    return builder.take();
  } catch (const std::exception& ex) {
    return fail(describe_parser_error(ex.what()));
  }
}

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      // Numbers are shown as their JSON text, e.g. integer `42`; strings keep their quotes, e.g.
      // string "a".
      return "integer `" + dump_safely(value) + "`";
    case json::value_t::number_float:
      return "floating point `" + dump_safely(value) + "`";
    case json::value_t::string:
      return "string " + dump_safely(value);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "invalid value";
}

template <class T>
Result<T> read_value(const json& value) {
  try {
    if constexpr (std::is_same_v<T, json>) {
      return value;
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!value.is_string()) return invalid_type<T>(value);
      return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!value.is_boolean()) return invalid_type<T>(value);
      return value.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
      // Any number, integer or float, is accepted as a double.
      if (!value.is_number()) return invalid_type<T>(value);
      return value.get<double>();
    } else {
      return read_integer<T>(value);
    }
  } catch (const std::exception& ex) {
    return fail(describe_parser_error(ex.what()));
  }
}

template <class T>
Result<T> read_field(const json& object, std::string_view key) {
  if (!object.is_object()) {
    // Reading a field of a non-object is a type error naming what was found, e.g. "invalid type:
    // sequence, expected a map".
    return fail("invalid type: " + describe_json_value(object) + ", expected a map");
  }
  auto found = object.find(key);
  if (found == object.end()) return fail("missing field `" + std::string(key) + "`");
  return read_value<T>(*found);
}

template <class T>
Result<std::optional<T>> read_optional_field(const json& object, std::string_view key) {
  if (!object.is_object()) {
    return fail("invalid type: " + describe_json_value(object) + ", expected a map");
  }
  auto found = object.find(key);
  // An absent key and an explicit null both read as an empty optional; any other value must have
  // the right type.
  if (found == object.end() || found->is_null()) return std::optional<T>();
  auto value = read_value<T>(*found);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

// Instantiates the value, field and optional-field readers for one type, so that other files can
// call them.
#define QORVAL_JSON_READERS(T)                                                   \
  template Result<T> read_value<T>(const json&);                                 \
  template Result<T> read_field<T>(const json&, std::string_view);               \
  template Result<std::optional<T>> read_optional_field<T>(const json&, std::string_view);

QORVAL_JSON_READERS(std::string)
QORVAL_JSON_READERS(bool)
QORVAL_JSON_READERS(std::uint32_t)
QORVAL_JSON_READERS(std::int32_t)
QORVAL_JSON_READERS(std::uint64_t)
QORVAL_JSON_READERS(std::int64_t)
QORVAL_JSON_READERS(double)
QORVAL_JSON_READERS(json)

#undef QORVAL_JSON_READERS

}  // namespace base
