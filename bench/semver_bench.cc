// Prints how many version comparisons per second the update decision manages:
// each comparison parses two version texts and orders them with build metadata.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/semver.h"

namespace {

// Every entry has to parse, because the parsed list below calls value() on each result. With these
// 18 texts one round covers 18 × 18 = 324 ordered pairs, each version also compared with itself.
const std::vector<std::string_view> versions = {
    "0.21.0",           "0.21.1",          "0.22.0-beta.1",       "0.22.0-beta.2",
    "0.22.0-rc.1",      "0.22.0",          "1.0.0-alpha",         "1.0.0-alpha.1",
    "1.0.0-alpha.beta", "1.0.0-beta.11",   "1.0.0+20240601",      "1.0.0+build.001",
    "1.0.0+build.1",    "1.2.3-rc.1+exp.sha.5114f85",            "10.20.30",
    "2.0.0+a.b.c.d",    "18446744073709551615.0.0",               "0.0.1-x-y-z.--",
};

// Times a single call of work on the steady clock and divides the given operation count by the
// elapsed seconds, so the caller must pass exactly the number of comparisons that work performs.
template <class Work>
double per_second(std::size_t operations, Work work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(operations) / elapsed.count();
}

}  // namespace

int main() {
  constexpr std::size_t rounds = 20'000;
  const std::size_t pairs = versions.size() * versions.size();
  long long checksum = 0;

  // This pass runs a tenth of the rounds (2 000), so its count is rounds × pairs / 10 = 2 000 ×
  // 324 = 648 000 comparisons.
  double parse_and_compare = per_second(rounds * pairs / 10, [&] {
    for (std::size_t r = 0; r < rounds / 10; ++r) {
      for (auto a : versions) {
        for (auto b : versions) {
          auto left = base::parse_version(a);
          auto right = base::parse_version(b);
          // Adding each result into checksum, which is printed at the end, keeps every
          // comparison's result in use.
          if (left && right) checksum += base::compare_with_build(*left, *right) < 0;
        }
      }
    }
  });

  // Parsed once up front, so the second measurement contains only compare_with_build.
  std::vector<base::Version> parsed;
  for (auto text : versions) parsed.push_back(base::parse_version(text).value());
  double compare_only = per_second(rounds * pairs, [&] {
    for (std::size_t r = 0; r < rounds; ++r) {
      for (const auto& a : parsed) {
        for (const auto& b : parsed) checksum += base::compare_with_build(a, b) > 0;
      }
    }
  });

  std::printf("semver parse + compare_with_build: %.0f comparisons/s\n", parse_and_compare);
  std::printf("semver compare_with_build (parsed): %.0f comparisons/s\n", compare_only);
  std::printf("(%zu versions, checksum %lld)\n", versions.size(), checksum);
  return 0;
}
