/*
 * Tests update::verify_signature, which takes the data bytes, the Base64 text of a minisign-style
 * signature file and a Base64 public key, and returns an error with a message on failure. Fixture
 * files supply a package, its prehashed and legacy signatures, a tampered package, and a signature
 * and key from a second key pair. lines_of and join split the signature text and rebuild it so
 * that single lines can be altered, and verify_error flattens each result to "" on success or to
 * the error message. The tests pin which check wins when a file is wrong in more than one way.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "test_support.h"
#include "update/signature.h"

namespace {

using namespace update_test;

// Splits on '\n' without keeping it, and a trailing newline adds no empty last line; "a\nb\n" and
// "a\nb" both give {"a", "b"}, and any '\r' stays in its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Appends end after every line, the last one included, so join(lines_of(t), "\n") rebuilds t
// whenever t ended with a newline.
std::string join(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// Success maps to "", so each check can compare against either "" or an exact message.
std::string verify_error(const std::vector<std::uint8_t>& data, const std::string& signature,
                         const std::string& pubkey = test_pubkey()) {
  auto result = update::verify_signature(data, signature, pubkey);
  return result ? "" : result.error().message;
}

TEST(Signature, AcceptsPrehashedAndLegacySignaturesMadeByMinisign) {
  const auto package = read_bytes(fixture("package.tar.gz"));
  const std::string prehashed = read_text(fixture("package.tar.gz.sig"));
  const std::string legacy = read_text(fixture("package.tar.gz.legacy.sig"));
  ASSERT_EQ(base::base64_decode(lines_of(prehashed)[1]).value()[1], 'D');
  ASSERT_EQ(base::base64_decode(lines_of(legacy)[1]).value()[1], 'd');
  EXPECT_EQ(verify_error(package, base64_of_text(prehashed)), "");
  EXPECT_EQ(verify_error(package, base64_of_text(legacy)), "");
  // Empty data with its own signature must verify too.
  EXPECT_EQ(verify_error({}, base64_of_file(fixture("empty.bin.sig"))), "");

  // CR LF line ends, and no line end after the last line, read the same.
  EXPECT_EQ(verify_error(package, base64_of_text(join(lines_of(prehashed), "\r\n"))), "");
  // pop_back drops the final '\n', so the appended text starts a fifth line, which must be ignored
  // rather than refused.
  auto last_without_end = join(lines_of(prehashed), "\n");
  last_without_end.pop_back();
  EXPECT_EQ(verify_error(package, base64_of_text(last_without_end + "\nignored fifth line")), "");
}

TEST(Signature, RefusesTamperedDataCommentsAndForeignKeys) {
  const auto package = read_bytes(fixture("package.tar.gz"));
  const std::string signature = read_text(fixture("package.tar.gz.sig"));
  const std::string failed = "The signature verification failed";

  // Both signature kinds reject the tampered package with the same generic message.
  EXPECT_EQ(verify_error(read_bytes(fixture("tampered.tar.gz")), base64_of_text(signature)), failed);
  auto legacy = base64_of_file(fixture("package.tar.gz.legacy.sig"));
  EXPECT_EQ(verify_error(read_bytes(fixture("tampered.tar.gz")), legacy), failed);

  auto lines = lines_of(signature);
  // The comment line is covered by the signature, so this one-bit change must fail verification
  // rather than parsing.
  lines[2].back() ^= 1;  // one changed character of the trusted comment
  EXPECT_EQ(verify_error(package, base64_of_text(join(lines, "\n"))), failed);

  // A key mismatch gives its own message, whether the signature comes from the other key or the
  // other public key is passed in.
  EXPECT_EQ(verify_error(package, base64_of_file(fixture("package.tar.gz.other.sig"))),
            "The signature was created with a different key than the one provided");
  EXPECT_EQ(verify_error(package, base64_of_text(signature), base64_of_file(fixture("other.pub"))),
            "The signature was created with a different key than the one provided");
}

TEST(Signature, ReportsMalformedFilesWithTheirTexts) {
  const auto package = read_bytes(fixture("package.tar.gz"));
  const std::string signature = read_text(fixture("package.tar.gz.sig"));
  const auto lines = lines_of(signature);
  const std::string invalid = "Invalid encoding in minisign data";
  const std::string unsupported = "This signature algorithm is not supported by this implementation";

  // Rebuilds a Base64 signature text with one line replaced and every other line unchanged.
  auto with_line = [&](std::size_t index, const std::string& replacement) {
    auto changed = lines;
    changed[index] = replacement;
    return base64_of_text(join(changed, "\n"));
  };
  auto signature_bytes = base::base64_decode(lines[1]).value();
  auto with_algorithm = [&](char second) {
    auto bytes = signature_bytes;
    bytes[1] = static_cast<std::uint8_t>(second);
    return with_line(1, base::base64_encode(bytes));
  };

  struct Case {
    std::string signature;
    std::string error;
  } cases[] = {
      {with_line(2, "trusted comment qorval"), invalid},
      {with_line(2, "trusted comment:"), invalid},
      {with_line(1, lines[1].substr(0, 20)), invalid},
      {with_line(3, "!!!!"), invalid},
      {with_line(3, lines[3].substr(4)), invalid},
      {base64_of_text(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n"), invalid},
      {with_algorithm('X'), unsupported},
  };
  // The streamed signature text shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(verify_error(package, c.signature), c.error) << c.signature;

  // An algorithm check comes after the length and comment checks.
  auto bad_both = lines;
  auto wrong_algorithm = signature_bytes;
  wrong_algorithm[0] = 'X';
  bad_both[1] = base::base64_encode(wrong_algorithm);
  bad_both[2] = "no prefix";
  EXPECT_EQ(verify_error(package, base64_of_text(join(bad_both, "\n"))), invalid);

  // The raw file instead of its Base64 text: the decoder's error.
  const std::string raw_error = verify_error(package, signature);
  EXPECT_FALSE(raw_error.empty());
  EXPECT_NE(raw_error, invalid);

  // Decoded bytes that are not UTF-8.
  const std::string not_utf8 = base::base64_encode(std::vector<std::uint8_t>{0xff, 0xfe, 0x0a});
  const std::string utf8_error = verify_error(package, not_utf8);
  // The message must quote the offending Base64 input and mention Base64.
  EXPECT_NE(utf8_error.find(not_utf8), std::string::npos) << utf8_error;
  EXPECT_NE(utf8_error.find("Base64"), std::string::npos) << utf8_error;
  // The same UTF-8 check applies to the public key argument and quotes it in the same way.
  EXPECT_NE(verify_error(package, base64_of_text(signature), not_utf8).find(not_utf8), std::string::npos);

  // A public key whose second line is cut short.
  auto key_lines = lines_of(read_text(fixture("key.pub")));
  // A key line that loses its first four characters is reported as invalid encoding, as a cut
  // signature line is.
  EXPECT_EQ(verify_error(package, base64_of_text(signature), base64_of_text(key_lines[0] + "\n" + key_lines[1].substr(4))),
            invalid);
}

}  // namespace
