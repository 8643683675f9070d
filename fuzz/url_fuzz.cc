// libFuzzer entry point for the URL parser. Besides not crashing, every URL it accepts must
// serialise to printable ASCII that parses back to the same URL, relative parsing against
// assorted bases must hold the same, and the helper functions must keep their contracts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/percent_encoding.h"
#include "base/url.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_printable_ascii(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

void check_parsed(const base::Result<base::Url>& url) {
  if (!url) {
    check(!url.error().message.empty());
    return;
  }
  const std::string href = url->href();
  check(is_printable_ascii(href));
  auto again = base::parse_url(href);
  check(again.has_value());
  check(again->href() == href);
  check(*again == *url);
  // The getters and origin only read the record; run them for the sanitizers.
  check(href.starts_with(url->protocol()));
  check(url->host_component().size() >= url->hostname().size());
  check(href.find(url->pathname()) != std::string::npos);
  (void)url->origin();
  (void)url->search();
  (void)url->hash();
  (void)url->port_or_known_default();
  (void)url->path_segments();
}

const base::Url& fixed_base(int which) {
  static const base::Url bases[] = {
      *base::parse_url("https://user:pass@example.com:8080/dir/file?query#fragment"),
      *base::parse_url("file:///C:/dir/file"),
      *base::parse_url("file://host/dir/file"),
      *base::parse_url("sc://host/dir/file"),
      *base::parse_url("sc:opaque?query"),
  };
  return bases[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto url = base::parse_url(text);
  check_parsed(url);
  for (int i = 0; i < 5; ++i) check_parsed(base::parse_url(text, &fixed_base(i)));
  if (url) check_parsed(base::parse_url(text, &*url));

  // The text as base, and as a base given in text form.
  check_parsed(base::parse_url("../x?y#z", text));

  auto ascii = base::domain_to_ascii(text);
  if (ascii) {
    check(!ascii->empty());
    for (char c : *ascii) check(static_cast<unsigned char>(c) < 0x80);
    auto again = base::domain_to_ascii(*ascii);
    check(again.has_value() && *again == *ascii);
  }
  (void)base::domain_to_ascii(text, true);

  const std::string encoded = base::utf8_percent_encode(text, base::PercentEncodeSet::component);
  check(base::percent_decode(encoded) == text);
  check(is_printable_ascii(encoded));
  const std::string repaired = base::replace_invalid_utf8(text);
  check(base::is_valid_utf8(repaired));
  check(base::is_valid_utf8(text) == (repaired == text));
  return 0;
}
