/*
 * Runs the three web-platform URL test-data formats against base::parse_url and records every
 * mismatch per case instead of stopping at the first. run_file reads a JSON array and sends each
 * object entry to one runner, chosen by the shape of its "output" field. Each runner returns a
 * CaseResult whose mismatches list is empty on a pass. known_exceptions lists inputs expected to
 * fail with older ICU, and describe turns a result into one log line.
 */
#include "tests/unit/url/url_conformance.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unicode/uvernum.h>

#include "base/url.h"

namespace url_conformance {
namespace {

using nlohmann::json;

// Dumps the text as an ASCII-only JSON string; the replace handler keeps ill-formed UTF-8 in
// inputs from making the dump throw.
std::string quoted(const std::string& text) { return json(text).dump(-1, ' ', true, json::error_handler_t::replace); }

void expect_equal(CaseResult& result, const char* component, const std::string& actual, const json& expected) {
  // A component that is absent or not a string in the data is not checked.
  if (!expected.is_string()) return;
  const auto& want = expected.get_ref<const std::string&>();
  if (actual != want) {
    result.mismatches.push_back(std::string(component) + ": got " + quoted(actual) + ", want " + quoted(want));
  }
}

void expect_failure(CaseResult& result, const base::Result<base::Url>& parsed, const std::string& context) {
  if (parsed) result.mismatches.push_back(context + ": parsed as " + quoted(parsed->href()) + ", want failure");
}

base::Result<base::Url> parse_with_base(const std::string& input, const json& base) {
  // A string base means a relative parse; a null or absent base means the input is parsed on its
  // own.
  if (base.is_string()) return base::parse_url(input, std::string_view(base.get_ref<const std::string&>()));
  return base::parse_url(input);
}

CaseResult run_url_case(const json& entry) {
  CaseResult result;
  result.input = entry.at("input").get<std::string>();
  // An absent "base" becomes null, which parse_with_base treats as no base.
  const json base = entry.value("base", json());
  if (base.is_string()) result.base = base.get<std::string>();
  const auto parsed = parse_with_base(result.input, base);

  if (entry.value("failure", false)) {
    expect_failure(result, parsed, "input");
    if (!base.is_string()) {
      // A failing input must also fail as a base, and against every base its "relativeTo" does not name.
      const std::string relative_to = entry.value("relativeTo", "");
      auto as_base = base::parse_url(result.input);
      // An input that does parse on its own must still be unusable as a base: resolving
      // "about:blank" against it has to fail.
      if (as_base) expect_failure(result, base::parse_url("about:blank", &*as_base), "as base");
      // An empty "relativeTo" adds both extra bases, "non-opaque-path-base" adds only about:blank,
      // and any other value adds neither.
      if (relative_to.empty() || relative_to == "non-opaque-path-base") {
        expect_failure(result, base::parse_url(result.input, std::string_view("about:blank")), "against about:blank");
      }
      if (relative_to.empty()) {
        expect_failure(result, base::parse_url(result.input, std::string_view("https://example.com/")),
                       "against https://example.com/");
      }
    }
    return result;
  }
  if (!parsed) {
    // An unexpected failure is recorded with the parser's own message, and no component is
    // compared.
    result.mismatches.push_back("failed: " + parsed.error().message);
    return result;
  }
  const base::Url& url = *parsed;
  expect_equal(result, "href", url.href(), entry.value("href", json()));
  expect_equal(result, "protocol", url.protocol(), entry.value("protocol", json()));
  expect_equal(result, "username", url.username_component(), entry.value("username", json()));
  expect_equal(result, "password", url.password_component(), entry.value("password", json()));
  expect_equal(result, "host", url.host_component(), entry.value("host", json()));
  expect_equal(result, "hostname", url.hostname(), entry.value("hostname", json()));
  expect_equal(result, "port", url.port_component(), entry.value("port", json()));
  expect_equal(result, "pathname", url.pathname(), entry.value("pathname", json()));
  expect_equal(result, "search", url.search(), entry.value("search", json()));
  expect_equal(result, "hash", url.hash(), entry.value("hash", json()));
  expect_equal(result, "origin", url.origin(), entry.value("origin", json()));
  // The serialisation parses back to itself.
  const std::string href = url.href();
  const auto reparsed = base::parse_url(href);
  if (!reparsed) {
    result.mismatches.push_back("href does not parse again: " + reparsed.error().message);
  } else if (reparsed->href() != href) {
    result.mismatches.push_back("href not stable: " + quoted(reparsed->href()));
  }
  return result;
}

// toascii.json: the input is used as the host of "https://INPUT/x".
CaseResult run_to_ascii_case(const json& entry) {
  CaseResult result;
  result.input = entry.at("input").get<std::string>();
  const auto parsed = base::parse_url("https://" + result.input + "/x");
  const json& output = entry.at("output");
  // A null output means the host must be rejected.
  if (output.is_null()) {
    expect_failure(result, parsed, "input");
    return result;
  }
  if (!parsed) {
    result.mismatches.push_back("failed: " + parsed.error().message);
    return result;
  }
  expect_equal(result, "host", parsed->host_component(), output);
  expect_equal(result, "hostname", parsed->hostname(), output);
  expect_equal(result, "pathname", parsed->pathname(), json("/x"));
  // Output is not null here; if it is not a string, get throws, and run_file reports the whole
  // file as malformed.
  expect_equal(result, "href", parsed->href(), json("https://" + output.get<std::string>() + "/x"));
  return result;
}

// percent-encoding.json: the input as the query of a special URL, UTF-8 column only.
CaseResult run_percent_encoding_case(const json& entry) {
  CaseResult result;
  result.input = entry.at("input").get<std::string>();
  const json& expected = entry.at("output").value("utf-8", json());
  // The input also goes into the fragment, but only the search is compared. A row without a
  // "utf-8" key compares nothing and fails only if parsing fails.
  const auto parsed = base::parse_url("https://doesnotmatter.invalid/?" + result.input + "#" + result.input);
  if (!parsed) {
    result.mismatches.push_back("failed: " + parsed.error().message);
    return result;
  }
  if (expected.is_string()) expect_equal(result, "search", parsed->search(), json("?" + expected.get<std::string>()));
  return result;
}

}  // namespace

const std::map<std::string, std::string>& known_exceptions() {
  // Debian 12 ships ICU 72, whose IDNA mapping table is Unicode 15.0. The data expects the
  // Unicode 15.1 table, which maps or ignores these code points instead of disallowing them.
#if U_ICU_VERSION_MAJOR_NUM < 74
  static const std::map<std::string, std::string> exceptions = {
      {"look\u180Eout.net", "ICU 72 (Unicode 15.0): U+180E disallowed; ignored since Unicode 15.1"},
      {"look\u206Bout.net", "ICU 72 (Unicode 15.0): U+206B disallowed; ignored since Unicode 15.1"},
      {"\u04C0.com", "ICU 72 (Unicode 15.0): U+04C0 disallowed; mapped to U+04CF since Unicode 15.1"},
      {"\U0002F868.com", "ICU 72 (Unicode 15.0): U+2F868 disallowed; mapped to U+36FC since Unicode 15.1"},
      {"\u2183.com", "ICU 72 (Unicode 15.0): U+2183 disallowed; mapped to U+2184 since Unicode 15.1"},
      {"\u1E9E.com", "ICU 72 (Unicode 15.0): U+1E9E maps to \"ss\"; to U+00DF since Unicode 15.1"},
      {"\u1E9E.foo.com", "ICU 72 (Unicode 15.0): U+1E9E maps to \"ss\"; to U+00DF since Unicode 15.1"},
  };
#else
  // With ICU 74 or later the map is empty, so every mismatch counts as a failure.
  static const std::map<std::string, std::string> exceptions;
#endif
  return exceptions;
}

base::Result<std::vector<CaseResult>> run_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return base::fail("cannot open " + path);
  std::stringstream text;
  text << file.rdbuf();
  json cases;
  // Syntax errors come back as an error result naming the file instead of an exception.
  try {
    cases = json::parse(text.str());
  } catch (const json::exception& error) {
    return base::fail(path + ": " + error.what());
  }
  if (!cases.is_array()) return base::fail(path + ": not a JSON array");
  std::vector<CaseResult> results;
  try {
    // Entries that are not objects are skipped. Entries without "output" are URL cases, those with
    // an object output are percent-encoding cases, and all others, with a string or null output,
    // are host cases.
    for (const json& entry : cases) {
      if (!entry.is_object()) continue;
      if (!entry.contains("output")) {
        results.push_back(run_url_case(entry));
      } else if (entry.at("output").is_object()) {
        results.push_back(run_percent_encoding_case(entry));
      } else {
        results.push_back(run_to_ascii_case(entry));
      }
    }
  } catch (const json::exception& error) {
    // A type error in any case fails the whole file, and results gathered so far are dropped.
    return base::fail(path + ": malformed case: " + error.what());
  }
  return results;
}

std::string describe(const CaseResult& result) {
  // The "FAIL " prefix is five characters, followed by the quoted input and, when present, the
  // quoted base.
  std::string line = "FAIL " + quoted(result.input);
  if (!result.base.empty()) line += " base " + quoted(result.base);
  for (const auto& mismatch : result.mismatches) line += "; " + mismatch;
  return line;
}

}  // namespace url_conformance
