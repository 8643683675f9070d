#pragma once

// Runs the web-platform URL test data (urltestdata.json, toascii.json, percent-encoding.json) against base::parse_url.

#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace url_conformance {

struct CaseResult {
  std::string input;   // the case's input, as in the file
  std::string base;    // "" when the case has no base
  std::vector<std::string> mismatches;  // empty when the case passed
};

// Cases that may fail on this system, keyed by input, with the reason.
[[nodiscard]] const std::map<std::string, std::string>& known_exceptions();

// Runs every case of a test-data file (either format; string entries are comments).
[[nodiscard]] base::Result<std::vector<CaseResult>> run_file(const std::string& path);

// One line describing a failed case, for logs.
[[nodiscard]] std::string describe(const CaseResult& result);

}  // namespace url_conformance
