/*
 * Gives benchmarks a display. When none is set, the same argv is re-run under xvfb-run with a
 * virtual screen, and an environment marker stops the re-run process from doing this again.
 */
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// Runs the program again under xvfb-run when there is no display.
inline void ensure_display(char** argv) {
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QORVAL_BENCH_UNDER_XVFB")) return;
  setenv("QORVAL_BENCH_UNDER_XVFB", "1", 1);
  std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                          const_cast<char*>("-screen 0 1280x1024x24")};
  for (char** arg = argv; *arg; ++arg) args.push_back(*arg);
  args.push_back(nullptr);
  // execvp returns only if it fails, so the lines after it run only on failure.
  execvp("xvfb-run", args.data());
  std::fprintf(stderr, "no display, and xvfb-run cannot be started\n");
  std::exit(1);
}

}  // namespace bench
