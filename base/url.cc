// The URL record: serialisation, origin and component getters.

#include "base/url.h"

namespace base {

bool Url::is_special() const { return is_special_scheme(scheme); }

// Each segment is the text between one "/" and the next, so "/a//b" gives "a", "", "b", "/" gives
// one empty segment and an empty path gives none.
std::vector<std::string_view> Url::path_segments() const {
  std::vector<std::string_view> segments;
  if (opaque_path) return segments;
  const std::string_view text = path;
  std::size_t start = 0;
  while (start < text.size()) {
    // The search starts one past `start` because path[start] is the "/" that opens the current
    // segment.
    const std::size_t next = text.find('/', start + 1);
    const std::size_t end = next == std::string_view::npos ? text.size() : next;
    segments.push_back(text.substr(start + 1, end - start - 1));
    start = end;
  }
  return segments;
}

std::string Url::href_without_fragment() const {
  std::string out;
  // The extra 16 bytes cover "://", ":", "@", "?", a port of up to five digits and the "/."
  // prefix.
  out.reserve(scheme.size() + username.size() + password.size() + (host ? host->size() : 0) + path.size() +
              (query ? query->size() : 0) + (fragment ? fragment->size() : 0) + 16);
  out.append(scheme);
  out.push_back(':');
  if (host) {
    out.append("//");
    if (has_credentials()) {
      out.append(username);
      if (!password.empty()) {
        out.push_back(':');
        out.append(password);
      }
      out.push_back('@');
    }
    out.append(*host);
    // The parser leaves port null when it equals the scheme's default, so a default port never
    // appears here.
    if (port) {
      out.push_back(':');
      out.append(std::to_string(*port));
    }
  } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Keeps a path starting with an empty segment from reading as a host.
    out.append("/.");
  }
  out.append(path);
  if (query) {
    out.push_back('?');
    out.append(*query);
  }
  return out;
}

std::string Url::href() const {
  std::string out = href_without_fragment();
  if (fragment) {
    out.push_back('#');
    out.append(*fragment);
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    // A blob URL takes the origin of the http(s) URL in its path.
    auto inner = parse_url(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or("");
    if (port) out += ":" + std::to_string(*port);
    return out;
  }
  return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_component() const {
  if (!host) return "";
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::hostname() const { return host.value_or(""); }

std::string Url::port_component() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const { return path; }

std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

std::optional<std::uint16_t> Url::port_or_known_default() const {
  if (port) return port;
  return default_port_for_scheme(scheme);
}

}  // namespace base
