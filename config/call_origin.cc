#include "config/call_origin.h"

namespace config {
namespace {

bool is_local_content(const base::Url& url) {
  return url.scheme == local_content_scheme && url.host == local_content_host;
}

bool shares_origin_with(const base::Url& url, const base::Url& frontend_address) {
  return url.host.has_value() && url.scheme == frontend_address.scheme && url.host == frontend_address.host &&
         url.port_or_known_default() == frontend_address.port_or_known_default();
}

}  // namespace

CallOrigin classify_origin(const base::Url& origin_url, const base::Url& frontend_address) {
  bool own = is_local_content(origin_url) || shares_origin_with(origin_url, frontend_address);
  return {own ? OriginKind::own : OriginKind::foreign, origin_url};
}

}  // namespace config
