// Domain to ASCII: UTS #46 processing through ICU.

#include <unicode/uidna.h>

#include <climits>
#include <memory>

#include "base/percent_encoding.h"
#include "base/url.h"

namespace base {
namespace {

// Deleter that lets a unique_ptr own and close an ICU IDNA object.
struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaHandle = std::unique_ptr<UIDNA, IdnaCloser>;

IdnaHandle open_idna(bool be_strict) {
  // Nontransitional processing in both directions plus the bidi and CONTEXTJ checks; strict mode
  // adds the STD3 ASCII rules.
  std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE;
  if (be_strict) options |= UIDNA_USE_STD3_RULES;
  UErrorCode status = U_ZERO_ERROR;
  IdnaHandle idna(uidna_openUTS46(options, &status));
  // On failure the handle is released and null returned, which icu_to_ascii reports as an error.
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

// ICU's processors are immutable once made and safe to share between threads.
const UIDNA* idna_processor(bool be_strict) {
  // Both processors are opened on the first call in either mode; a failed open stays null for the
  // life of the process.
  static const IdnaHandle lenient = open_idna(false);
  static const IdnaHandle strict = open_idna(true);
  return be_strict ? strict.get() : lenient.get();
}

// Errors that only the strict form reports: hyphen placement (CheckHyphens) and
// DNS lengths (VerifyDnsLength).
constexpr std::uint32_t strict_only_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

Result<std::string> icu_to_ascii(std::string_view domain, bool be_strict) {
  const UIDNA* idna = idna_processor(be_strict);
  if (idna == nullptr) return fail("invalid domain: IDNA processing is unavailable");
  // Keeps domain.size() * 2 + 64 and the int32_t casts below within range.
  if (domain.size() > INT_MAX / 4) return fail("invalid domain: too long");

  // A first guess at the output size; if it is too small ICU reports the needed length.
  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
    // After an overflow `length` holds the required size, so the buffer is resized and the call
    // repeated once; an overflow on the second attempt counts as a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return fail("invalid domain: IDNA processing failed");
    std::uint32_t errors = info.errors;
    // In lenient mode these bits are cleared, so a label with a leading hyphen, for example, still
    // converts.
    if (!be_strict) errors &= ~strict_only_errors;
    if (errors != 0) return fail("invalid domain: not a valid internationalized domain name");
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return fail("invalid domain: IDNA processing failed");
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  // Strict mode always goes through ICU, so its STD3 and length checks also apply to ASCII input.
  if (!be_strict && is_ascii(domain)) {
    // ASCII input only needs lower-casing.
    result.assign(domain);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else if (is_valid_utf8(domain)) {
    auto converted = icu_to_ascii(domain, be_strict);
    if (!converted) return converted;
    result = std::move(*converted);
  } else {
    auto converted = icu_to_ascii(replace_invalid_utf8(domain), be_strict);
    if (!converted) return converted;
    result = std::move(*converted);
  }
  // Empty output fails in both modes, so an empty domain is rejected even on the ASCII path.
  if (result.empty()) return fail("invalid domain: empty host");
  return result;
}

}  // namespace base
