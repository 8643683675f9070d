#include <gtest/gtest.h>

#include "shell/gtk/gl_renderer.h"

namespace {

// Renderer names as GL drivers report them: acceleration stays on for every real GPU, also when
// its name mentions the LLVM compiler that Mesa uses for it.
TEST(GlRenderer, OnlySoftwareRenderersCountAsSoftware) {
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"SwiftShader Device (Subzero) (0x0000C0DE)", true},
      {"AMD Radeon RX 6800 XT (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3070/PCIe/SSE2", false},
      {"virgl (Intel(R) UHD Graphics 630)", false},
      {"", false},
  };
  for (const auto& [renderer, software] : cases) {
    EXPECT_EQ(shell::gtk::is_software_renderer(renderer), software) << renderer;
  }
}

}  // namespace
