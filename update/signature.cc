/*
 * Verifies a minisign signature with libsodium. The Base64 public-key and signature texts are
 * decoded, checked as UTF-8, split into lines and parsed into fixed-size byte fields. Then the key
 * IDs are compared, the data (or its BLAKE2b-512 digest) is checked against the signature, and the
 * global signature is checked over the signature plus trusted comment. Each step returns on the
 * first failure, so later steps only see well-formed input. The first line of each file, the
 * untrusted comment, is never read.
 */
#include "update/signature.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.h"

namespace update {
namespace {

constexpr const char* invalid_encoding = "Invalid encoding in minisign data";
constexpr const char* unsupported_algorithm =
    "This signature algorithm is not supported by this implementation";

// Byte sizes of the decoded lines: a public-key line is 2 algorithm bytes + 8 key-ID bytes + 32
// key bytes = 42, a signature line is 2 + 8 + 64 = 74, and the global-signature line is 64.
constexpr std::size_t key_id_size = 8;
constexpr std::size_t public_key_size = crypto_sign_PUBLICKEYBYTES;  // 32
constexpr std::size_t signature_size = crypto_sign_BYTES;            // 64
constexpr std::string_view trusted_prefix = "trusted comment: ";

struct PublicKey {
  std::array<std::uint8_t, key_id_size> key_id;
  std::array<std::uint8_t, public_key_size> key;
};

struct SignatureFile {
  bool prehashed = false;
  std::array<std::uint8_t, key_id_size> key_id;
  std::array<std::uint8_t, signature_size> signature;
  std::string trusted_comment;
  std::array<std::uint8_t, signature_size> global_signature;
};

// Strict UTF-8 check. It rejects overlong forms (C0 and C1 lead bytes, 3-byte values below 0x800,
// 4-byte values below 0x10000), surrogates D800 to DFFF, values above 0x10FFFF, and truncated or
// malformed continuation bytes. For example, E2 82 AC decodes to 0x20AC and passes, while E0 80 80
// decodes to 0 and fails as overlong.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    std::uint32_t point;
    if (c < 0x80) { ++i; continue; }
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; point = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; point = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; point = c & 0x07; }
    else return false;
    // The last continuation byte sits at i + extra, which must lie inside the text.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    if ((extra == 2 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
        (extra == 3 && (point < 0x10000 || point > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// Base64 text to the UTF-8 text of a minisign file.
base::Result<std::string> decode_file_text(std::string_view base64_text) {
  auto bytes = base::base64_decode(base64_text);
  if (!bytes) return std::unexpected(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) {
    return base::fail("The signature " + std::string(base64_text) +
                      " is not decodable; check that it is a valid Base64 string. The signature "
                      "must be the contents of the signature file made by the release packaging "
                      "tool, as a string.");
  }
  return text;
}

// Lines split at "\n", each without its "\r".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Returns nothing on bad Base64 and on any length other than `size`, so callers can index the
// bytes up to `size` without further checks.
std::optional<std::vector<std::uint8_t>> decode_exact(std::string_view base64_text, std::size_t size) {
  auto bytes = base::base64_decode(base64_text);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

// Reads the first two bytes. Callers pass only buffers whose length decode_exact has already
// fixed, so both bytes exist.
bool is_supported_algorithm(const std::vector<std::uint8_t>& bytes) {
  return bytes[0] == 'E' && (bytes[1] == 'd' || bytes[1] == 'D');
}

base::Result<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 2) return base::fail(invalid_encoding);
  // The second line holds the algorithm, key ID and key; any lines after it are ignored.
  auto bytes = decode_exact(lines[1], 2 + key_id_size + public_key_size);
  if (!bytes) return base::fail(invalid_encoding);
  if (!is_supported_algorithm(*bytes)) return base::fail(unsupported_algorithm);
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, key_id_size);
  std::memcpy(key.key.data(), bytes->data() + 2 + key_id_size, public_key_size);
  return key;
}

base::Result<SignatureFile> parse_signature_file(std::string_view text) {
  const auto lines = split_lines(text);
  // Four lines are needed: untrusted comment, signature, trusted comment, global signature. The
  // algorithm is checked only after all encoding checks, so a malformed file reports the encoding
  // error first.
  if (lines.size() < 4) return base::fail(invalid_encoding);
  auto signature = decode_exact(lines[1], 2 + key_id_size + signature_size);
  if (!signature) return base::fail(invalid_encoding);
  if (!lines[2].starts_with(trusted_prefix)) {
    return base::fail(invalid_encoding);
  }
  auto global = decode_exact(lines[3], signature_size);
  if (!global) return base::fail(invalid_encoding);
  if (!is_supported_algorithm(*signature)) return base::fail(unsupported_algorithm);

  SignatureFile file;
  // A second algorithm byte of 'D' marks the prehashed kind. With 'd' the raw data itself is what
  // was signed.
  file.prehashed = (*signature)[1] == 'D';
  std::memcpy(file.key_id.data(), signature->data() + 2, key_id_size);
  std::memcpy(file.signature.data(), signature->data() + 2 + key_id_size, signature_size);
  file.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  std::memcpy(file.global_signature.data(), global->data(), signature_size);
  return file;
}

}  // namespace

base::Result<void> verify_signature(std::span<const std::uint8_t> data,
                                    std::string_view signature_base64,
                                    std::string_view pubkey_base64) {
  // sodium_init returns 0, or 1 when already initialised, and a negative value only on failure, so
  // calling it on every verification is fine.
  if (sodium_init() < 0) return base::fail("The signature verification failed");

  auto key_text = decode_file_text(pubkey_base64);
  if (!key_text) return std::unexpected(key_text.error());
  auto key = parse_public_key(*key_text);
  if (!key) return std::unexpected(key.error());

  auto signature_text = decode_file_text(signature_base64);
  if (!signature_text) return std::unexpected(signature_text.error());
  auto signature = parse_signature_file(*signature_text);
  if (!signature) return std::unexpected(signature.error());

  // Key IDs are compared before any cryptographic check, which gives a distinct message when the
  // signature was made with another key.
  if (signature->key_id != key->key_id) {
    return base::fail("The signature was created with a different key than the one provided");
  }

  constexpr const char* verification_failed = "The signature verification failed";
  int verified;
  if (signature->prehashed) {
    // For the prehashed kind, the signed message is the 64-byte unkeyed BLAKE2b digest of the
    // data, not the data itself.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest;  // BLAKE2b-512
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature->signature.data(), digest.data(),
                                           digest.size(), key->key.data());
  } else {
    verified = crypto_sign_verify_detached(signature->signature.data(), data.data(), data.size(),
                                           key->key.data());
  }
  if (verified != 0) return base::fail(verification_failed);

  // The global signature covers the 64 signature bytes followed by the trusted comment text after
  // its prefix. Altering the comment, or pairing it with another signature, therefore fails here
  // even when the data check passed.
  std::vector<std::uint8_t> global_message(signature->signature.begin(), signature->signature.end());
  global_message.insert(global_message.end(), signature->trusted_comment.begin(),
                        signature->trusted_comment.end());
  if (crypto_sign_verify_detached(signature->global_signature.data(), global_message.data(),
                                  global_message.size(), key->key.data()) != 0) {
    return base::fail(verification_failed);
  }
  return {};
}

}  // namespace update
