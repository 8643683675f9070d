// url-conformance [--strict] FILE...: runs URL test-data files, prints each failing case and
// ends with "N passed, M failed". Known exceptions are printed as SKIP lines with their reason and
// counted on a line of their own before the last (--strict counts them as failures). Exits non-zero when a case fails or a file cannot be read.

#include <cstdio>
#include <string_view>

#include "tests/unit/url/url_conformance.h"

int main(int argc, char** argv) {
  bool strict = false;
  int first_file = 1;
  if (argc > 1 && std::string_view(argv[1]) == "--strict") {
    strict = true;
    first_file = 2;
  }
  if (argc <= first_file) {
    std::fprintf(stderr, "usage: %s [--strict] FILE...\n", argv[0]);
    return 2;
  }
  int passed = 0, failed = 0, skipped = 0;
  bool read_error = false;
  const auto& exceptions = url_conformance::known_exceptions();
  for (int i = first_file; i < argc; ++i) {
    auto results = url_conformance::run_file(argv[i]);
    if (!results) {
      std::fprintf(stderr, "%s\n", results.error().message.c_str());
      read_error = true;
      continue;
    }
    for (const auto& result : *results) {
      if (result.mismatches.empty()) {
        ++passed;
        continue;
      }
      const auto exception = exceptions.find(result.input);
      if (!strict && exception != exceptions.end()) {
        ++skipped;
        std::printf("SKIP %s (%s)\n", url_conformance::describe(result).c_str() + 5, exception->second.c_str());
        continue;
      }
      ++failed;
      std::printf("%s\n", url_conformance::describe(result).c_str());
    }
  }
  if (skipped > 0) std::printf("%d skipped as known exceptions\n", skipped);
  std::printf("%d passed, %d failed\n", passed, failed);
  return (failed > 0 || read_error) ? 1 : 0;
}
