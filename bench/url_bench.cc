// Prints how fast the URL parser is on every input of the web-platform URL test data,
// each parsed against its base where the case has one: URLs per second and ns per URL.
// Usage: bench-url [urltestdata.json]

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url.h"

namespace {

struct Case {
  std::string input;
  std::optional<base::Url> base;
};

std::vector<Case> load_cases(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const auto cases = nlohmann::json::parse(text.str(), nullptr, false);
  std::vector<Case> out;
  if (!cases.is_array()) return out;
  for (const auto& entry : cases) {
    if (!entry.is_object() || !entry.contains("input")) continue;
    Case c{entry["input"].get<std::string>(), std::nullopt};
    if (entry.value("base", nlohmann::json()).is_string()) {
      auto base_url = base::parse_url(entry["base"].get<std::string>());
      if (!base_url) continue;  // the case is about a bad base; nothing to time
      c.base = std::move(*base_url);
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Runs `round` over all cases until at least a second has passed; returns ns per URL.
template <class Round>
double ns_per_url(std::size_t cases, Round round) {
  round();  // warm-up
  std::size_t rounds = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> elapsed{};
  do {
    round();
    ++rounds;
    elapsed = std::chrono::steady_clock::now() - start;
  } while (elapsed.count() < 1.0);
  return elapsed.count() * 1e9 / static_cast<double>(rounds * cases);
}

void report(const char* what, double ns) {
  std::printf("%-28s %12.0f URLs/s %10.1f ns/URL\n", what, 1e9 / ns, ns);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : QORVAL_URL_BENCH_DATA;
  const std::vector<Case> cases = load_cases(path);
  if (cases.empty()) {
    std::fprintf(stderr, "no cases read from %s\n", path);
    return 1;
  }
  std::size_t sink = 0;
  const double parse_ns = ns_per_url(cases.size(), [&] {
    for (const Case& c : cases) {
      auto url = base::parse_url(c.input, c.base ? &*c.base : nullptr);
      sink += url ? url->path.size() : 1;
    }
  });
  const double href_ns = ns_per_url(cases.size(), [&] {
    for (const Case& c : cases) {
      auto url = base::parse_url(c.input, c.base ? &*c.base : nullptr);
      sink += url ? url->href().size() : 1;
    }
  });
  std::printf("url parser: %zu inputs of %s\n", cases.size(), path);
  report("parse", parse_ns);
  report("parse + href", href_ns);
  std::printf("(checksum %zu)\n", sink);
  return 0;
}
