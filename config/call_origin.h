#pragma once

#include <string_view>

#include "base/url.h"

namespace config {

// The shell's local-content origin; its pages count as the program's own.
inline constexpr std::string_view local_content_scheme = "canopy";
inline constexpr std::string_view local_content_host = "localhost";

enum class OriginKind { own, foreign };

// Where a page call comes from: one of the program's own pages or a foreign page.
struct CallOrigin {
  OriginKind kind = OriginKind::foreign;
  base::Url url;  // the page's URL as the call reported it

  [[nodiscard]] bool is_own() const { return kind == OriginKind::own; }
};

// Own when `origin_url` is on the local-content origin (same scheme and host) or has the same
// scheme, host and port as `frontend_address` (any path); foreign otherwise.
[[nodiscard]] CallOrigin classify_origin(const base::Url& origin_url, const base::Url& frontend_address);

}  // namespace config
