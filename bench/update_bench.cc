// Times update verification and extraction against the reference tools on the same files:
// `minisign -Vm` and `tar -xzf`. Prints the ratios (QORVAL's time over the tool's) last.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/base64.h"
#include "update/archive_extract.h"
#include "update/command.h"
#include "update/signature.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Raw bytes of random file content to write; make_bundle stops only once the total reaches this,
// so the last file may push it slightly past.
constexpr std::size_t package_target = std::size_t{151} << 20;  // gives a package of 150 MiB
// best_of runs each measurement this many times and keeps the fastest.
constexpr int rounds = 3;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// getrusage reports the process's high-water resident set, so a later call never returns less than
// an earlier one; on Linux the unit is KiB.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A failed launch or a nonzero exit ends the whole benchmark with status 1, because later steps
// need each command's output.
void run_or_die(const std::vector<std::string>& argv) {
  auto status = update::run_command(argv);
  if (!status || *status != 0) {
    std::fprintf(stderr, "command failed: %s\n", argv[0].c_str());
    std::exit(1);
  }
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A bundle of files whose contents barely compress: random words with a little repetition.
void make_bundle(const fs::path& root) {
  fs::create_directories(root / "bin");
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  std::size_t written = 0;
  for (int index = 0; written < package_target; ++index) {
    // Sixteen files share each libN directory: indexes 0 to 15 go to lib0, and 16 to 31 go to
    // lib1.
    const fs::path file = root / ("lib" + std::to_string(index / 16)) / ("part" + std::to_string(index) + ".bin");
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    // File sizes cycle through 1 MiB plus 0 to 6 times 64 KiB. For example, index 3 gives
    // 1,048,576 + 196,608 = 1,245,184 bytes.
    const std::size_t size = (std::size_t{1} << 20) + (index % 7) * 65536;
    for (std::size_t done = 0; done < size; done += block.size() * 8) {
      // Every 64th word is zero, the only repetition in otherwise random data, so gzip can shrink
      // the files only slightly.
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = (i % 64 == 0) ? 0 : random();
      // The last chunk is cut short: for 1,245,184 bytes, the first write is 1,048,576 bytes and
      // the second 196,608.
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min(size - done, block.size() * 8)));
    }
    written += size;
  }
  // A small executable script, so the archive also carries a file with execute bits.
  std::ofstream(root / "bin/qorval") << "#!/bin/sh\necho bench\n";
  fs::permissions(root / "bin/qorval", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
}

template <class Body>
double best_of(Body body) {
  // Starts above any plausible timing, so the first round always replaces it.
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) best = std::min(best, body());
  return best;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "qorval-update-bench-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the created directory's real
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path work = pattern;

  make_bundle(work / "src/QORVAL");
  const fs::path package_path = work / "package.tar.gz";
  // Archives only the QORVAL directory relative to src; the source tree is then deleted, so
  // extraction outputs are the only copies on disk.
  run_or_die({"tar", "-czf", package_path.string(), "-C", (work / "src").string(), "QORVAL"});
  fs::remove_all(work / "src");
  // Running through sh lets stdout go to /dev/null. The key paths arrive as $1 and $2, after the
  // "sh" that fills $0. -W makes a key with no password, so signing needs no prompt.
  run_or_die({"sh", "-c", "minisign -G -W -f -p \"$1\" -s \"$2\" >/dev/null", "sh", (work / "key.pub").string(),
              (work / "key.sec").string()});
  const fs::path signature_path = work / "package.tar.gz.minisig";
  run_or_die({"minisign", "-S", "-s", (work / "key.sec").string(), "-m", package_path.string(), "-x",
              signature_path.string()});

  auto to_base64 = [](const std::string& text) {
    return base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  // verify_signature is given the complete contents of the key and signature files,
  // base64-encoded.
  const std::string pubkey = to_base64(read_text(work / "key.pub"));
  const std::string signature = to_base64(read_text(signature_path));

  // The package in memory, as a download leaves it: exactly its size, no spare capacity.
  const std::size_t package_size = fs::file_size(package_path);
  std::vector<std::uint8_t> package(package_size);
  std::ifstream(package_path, std::ios::binary)
      .read(reinterpret_cast<char*>(package.data()), static_cast<std::streamsize>(package_size));
  // Taken after the package is loaded, so the later growth comes from verification and extraction.
  const long rss_with_package = peak_rss_kib();

  // Exit status 2 marks a signature our verifier rejects; a failure on the tool side exits with 1
  // through run_or_die.
  const double verify_ours = best_of([&] {
    const auto start = Clock::now();
    if (!update::verify_signature(package, signature, pubkey)) std::exit(2);
    return seconds_since(start);
  });
  // This timing includes starting a minisign process, which the in-process verifier does not pay
  // for.
  const double verify_tool = best_of([&] {
    const auto start = Clock::now();
    run_or_die({"minisign", "-V", "-q", "-p", (work / "key.pub").string(), "-x", signature_path.string(), "-m",
                package_path.string()});
    return seconds_since(start);
  });

  const fs::path ours_dir = work / "ours", tool_dir = work / "tool";
  const double extract_ours = best_of([&] {
    // Each round starts from an empty directory, and the clearing happens before the clock starts.
    fs::remove_all(ours_dir);
    fs::create_directories(ours_dir);
    const auto start = Clock::now();
    // canonical needs the directory to exist, which the lines above ensure; an extraction error
    // prints its message and exits with 3.
    if (auto done = update::extract_package(package, fs::canonical(ours_dir)); !done) {
      std::fprintf(stderr, "%s\n", done.error().message.c_str());
      std::exit(3);
    }
    return seconds_since(start);
  });
  const double extract_tool = best_of([&] {
    fs::remove_all(tool_dir);
    fs::create_directories(tool_dir);
    const auto start = Clock::now();
    run_or_die({"tar", "-xzf", package_path.string(), "-C", tool_dir.string()});
    return seconds_since(start);
  });
  const long rss_peak = peak_rss_kib();
  fs::remove_all(work);

  // The throughput figures divide this size by the best time; for example, 150 MiB in 0.5 s prints
  // 300 MiB/s.
  const double package_mib = static_cast<double>(package_size) / (1 << 20);
  std::printf("package: %.1f MiB gzip tar (best of %d rounds each)\n", package_mib, rounds);
  std::printf("verify  qorval %.3f s   minisign -Vm %.3f s   (%.0f MiB/s vs %.0f MiB/s)\n", verify_ours,
              verify_tool, package_mib / verify_ours, package_mib / verify_tool);
  std::printf("extract qorval %.3f s   tar -xzf     %.3f s   (%.0f MiB/s vs %.0f MiB/s)\n", extract_ours,
              extract_tool, package_mib / extract_ours, package_mib / extract_tool);
  // The overhead subtracts only the package size from the peak, so it includes the process's own
  // baseline memory.
  std::printf("peak RSS: %.1f MiB (package %.1f MiB, before any work %.1f MiB, overhead %.1f MiB)\n",
              rss_peak / 1024.0, package_mib, rss_with_package / 1024.0, rss_peak / 1024.0 - package_mib);
  // A ratio above 1 means QORVAL was slower than the tool; for example, 0.30 s against 0.20 s
  // prints 1.50.
  std::printf("verify ratio: %.2f\n", verify_ours / verify_tool);
  std::printf("extract ratio: %.2f\n", extract_ours / extract_tool);
  return 0;
}
