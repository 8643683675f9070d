/*
 * Serves the "image" commands. "new" checks a page's width, height and RGBA byte array, builds an
 * image record with make_image, stores it in the calling web view's resource table and answers its
 * resource id. "rgba" and "size" find the image again through find_image and answer its raw bytes
 * or its dimensions. "from_bytes" and "from_path" always answer the no-decoder error. make_image
 * and find_image are also used by other facilities that accept images by resource id.
 */
#include <functional>

#include "bridge/args.h"
#include "bridge/bridge_state.h"
#include "bridge/facilities.h"
#include "bridge/images.h"
#include "shell/app.h"

namespace bridge {
namespace {

using shell::answer_error;
using shell::answer_ok;
using shell::CallAnswer;

constexpr std::string_view no_decoder =
    "decoding image files needs the `image-png` or `image-ico` CMake feature, which this build does not enable";

// RGBA bytes: a JSON array of numbers 0 to 255.
base::Result<std::vector<std::uint8_t>> read_bytes(const shell::Json& value) {
  if (!value.is_array()) return base::fail("invalid type: " + base::describe_json_value(value) + ", expected a sequence");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const auto& element : value) {
    // Negative, fractional and non-numeric elements fail here, and so do values above 255, so the
    // narrowing get on the next line cannot wrap.
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
      return base::fail("invalid value: " + base::describe_json_value(element) + ", expected u8");
    }
    bytes.push_back(element.get<std::uint8_t>());
  }
  return bytes;
}

CallAnswer new_image(shell::App& app, const shell::Invocation& call) {
  const Args args(call);
  auto width = args.required<std::uint64_t>("width");
  if (!width) return answer_error(width.error().message);
  auto height = args.required<std::uint64_t>("height");
  if (!height) return answer_error(height.error().message);
  // required_with takes a std::function, and the static wrapper is built once instead of on every
  // call.
  static const std::function<base::Result<std::vector<std::uint8_t>>(const shell::Json&)> reader = read_bytes;
  auto rgba = args.required_with<std::vector<std::uint8_t>>("rgba", reader);
  if (!rgba) return answer_error(rgba.error().message);
  auto image = make_image(std::move(*rgba), *width, *height);
  if (!image) return answer_error(image.error().message);
  auto table = bridge_state(app).resources.webview(call.webview_label);
  // The answer is the resource id the table assigns, and later calls name the image by it.
  return answer_ok(table->add(std::make_shared<Image>(std::move(*image))));
}

CallAnswer read_image(shell::App& app, const shell::Invocation& call) {
  auto rid = Args(call).required<std::uint32_t>("rid");
  if (!rid) return answer_error(rid.error().message);
  auto image = find_image(app, call, *rid);
  if (!image) return answer_error(image.error().message);
  // "rgba" answers the stored bytes raw rather than as a JSON array. The only other command that
  // reaches this line is "size".
  if (call.command == "rgba") return shell::AnswerRaw{(*image)->rgba};
  return answer_ok({{"width", (*image)->width}, {"height", (*image)->height}});
}

class ImageFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "image"; }

  bool handle(shell::App& app, shell::Invocation& call) override {
    if (call.command == "new") {
      call.respond(new_image(app, call));
    } else if (call.command == "rgba" || call.command == "size") {
      call.respond(read_image(app, call));
    } else if (call.command == "from_bytes" || call.command == "from_path") {
      call.respond(answer_error(std::string(no_decoder)));
    } else {
      // Commands not named above return false, and the call gets no response from this facility.
      return false;
    }
    return true;
  }
};

}  // namespace

base::Result<Image> make_image(std::vector<std::uint8_t> rgba, std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return base::fail("an image needs a width and a height above zero");
  // Each side is checked on its own first, so the product is at most 2^24 × 2^24 and cannot
  // overflow 64 bits.
  if (width > max_image_pixels || height > max_image_pixels || width * height > max_image_pixels) {
    return base::fail("an image of " + std::to_string(width) + "×" + std::to_string(height) +
                      " pixels is larger than the " + std::to_string(max_image_pixels) + " pixels allowed");
  }
  // Four bytes per pixel: a 2×3 image needs 2 × 3 × 4 = 24 bytes, and 23 or 25 bytes fail.
  if (rgba.size() != width * height * 4) {
    return base::fail("the RGBA data holds " + std::to_string(rgba.size()) + " bytes where a " + std::to_string(width) +
                      "×" + std::to_string(height) + " image needs " + std::to_string(width * height * 4));
  }
  // Both sides are at most max_image_pixels, which fits in int, so the casts keep their values.
  return Image{static_cast<int>(width), static_cast<int>(height), std::move(rgba)};
}

base::Result<std::shared_ptr<const Image>> find_image(shell::App& app, const shell::Invocation& call, ResourceId rid) {
  auto image = bridge_state(app).resources.find<Image>(call.webview_label, call.window_label, rid);
  // When no table reachable from the call holds an image under the id, the answer is the shared
  // invalid-resource text.
  if (!image) return base::fail(invalid_resource_text(rid));
  return image;
}

std::unique_ptr<shell::Facility> make_image_facility() { return std::make_unique<ImageFacility>(); }

}  // namespace bridge
