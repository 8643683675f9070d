// Every case of the web-platform URL test data.

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/url/url_conformance.h"

namespace {

// Known exceptions are skipped silently; every other mismatch becomes a non-fatal failure so that
// all of them are reported. Fewer than five results is taken as a sign of a truncated file.
void expect_all_cases_pass(const std::string& file) {
  auto results = url_conformance::run_file(std::string(QORVAL_URL_TESTDATA) + "/" + file);
  ASSERT_TRUE(results.has_value()) << results.error().message;
  ASSERT_GE(results->size(), 5u) << "test data looks truncated";
  for (const auto& result : *results) {
    if (result.mismatches.empty()) continue;
    if (url_conformance::known_exceptions().contains(result.input)) continue;
    ADD_FAILURE() << url_conformance::describe(result);
  }
}

TEST(UrlTestData, EveryCaseMatches) { expect_all_cases_pass("urltestdata.json"); }

TEST(UrlTestData, EveryToAsciiCaseMatches) { expect_all_cases_pass("toascii.json"); }

TEST(UrlTestData, EveryPercentEncodingCaseMatches) { expect_all_cases_pass("percent-encoding.json"); }

}  // namespace
