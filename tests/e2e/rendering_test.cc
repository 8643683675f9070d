// What the page draws keeps moving in the real window, whatever rendering mode the machine gets:
// frames are read back from the screen while a CSS animation and a canvas redraw run.
#include <gtest/gtest.h>

#include <set>

#include "harness.h"

namespace e2e {
namespace {

constexpr int box_row = 50;     // a row through the animated box
constexpr int canvas_row = 230;  // a row through the canvas
constexpr int canvas_column = 30;

constexpr const char* animation_head = R"(<style>
body { margin: 0; background: #000; }
#box { position: absolute; left: 0; top: 20px; width: 60px; height: 60px; background: #f00;
       animation: slide 1.5s linear infinite alternate; }
@keyframes slide { from { transform: translateX(0); } to { transform: translateX(1000px); } }
#canvas { position: absolute; left: 0; top: 200px; }
</style>)";

constexpr const char* animation_body = R"(<div id="box"></div><canvas id="canvas" width="60" height="60"></canvas>
<script>
const pen = document.getElementById('canvas').getContext('2d');
let frame = 0;
(function draw() {
  pen.fillStyle = `rgb(0, ${(frame * 8) % 256}, 255)`;
  pen.fillRect(0, 0, 60, 60);
  frame += 1;
  requestAnimationFrame(draw);
})();
</script>)";

struct Frame {
  int width = 0, height = 0;
  std::string rgb;  // 3 bytes a pixel, rows top to bottom

  const unsigned char* pixel(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  // Left edge of the red box in a row, or -1.
  int red_from(int y) const {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = pixel(x, y);
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) return x;
    }
    return -1;
  }
};

Frame grab(const std::string& window, const Geometry& geometry) {
  Frame frame{geometry.width, geometry.height,
              run_command({"import", "-silent", "-window", window, "-depth", "8", "rgb:-"})};
  if (frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height * 3) frame.rgb.clear();
  return frame;
}

TEST(RenderingTest, CssAnimationAndCanvasKeepMovingOnTheScreen) {
  PageServer server(front_end_port);
  server.set_page("/", page(animation_body, animation_head));
  AppProcess app;
  ASSERT_TRUE(server.eval("return 1;", 20s)) << app.stderr_text();
  const std::string window = app.window_id();
  ASSERT_FALSE(window.empty());
  const auto geometry = window_geometry(window);
  ASSERT_TRUE(geometry);
  // The page has been painted at least once before frames are compared.
  ASSERT_TRUE(server.eval("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;"));

  std::set<int> box_positions;
  std::set<int> canvas_greens;
  for (int i = 0; i < 5; ++i) {
    const Frame frame = grab(window, *geometry);
    ASSERT_FALSE(frame.rgb.empty()) << "no frame read back";
    const int box = frame.red_from(box_row);
    EXPECT_GE(box, 0) << "the animated box is not on the screen";
    box_positions.insert(box);
    canvas_greens.insert(frame.pixel(canvas_column, canvas_row)[1]);
    std::this_thread::sleep_for(200ms);
  }
  screenshot("css-animation");
  EXPECT_GE(box_positions.size(), 3u) << "the CSS animation does not move on the screen";
  EXPECT_GE(canvas_greens.size(), 2u) << "the canvas is not redrawn on the screen";
}

}  // namespace
}  // namespace e2e
