/*
 * Shared helpers for the updater tests: paths to fixture files under a directory fixed at build
 * time, whole-file reads and writes, and Base64 wrappers around base::base64_encode. ScratchDir
 * gives each test a fresh temporary directory that removes itself, local_settings builds
 * UpdaterSettings for endpoints on the plain-HTTP test server, and make_old_bundle lays out a
 * small installed program for install tests to replace.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "base/base64.h"

namespace update_test {

// UPDATE_FIXTURE_DIR must be defined as a macro when compiling this file.
fs::path fixture(const std::string& name) { return fs::path(UPDATE_FIXTURE_DIR) / name; }

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file in binary; an unopenable file yields an empty vector, not an error.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Binary mode keeps "\r\n" and every byte unchanged, which the signature texts need.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string base64_of_text(const std::string& text) {
  // Encodes the string's raw bytes, so text and file contents are encoded byte for byte.
  return base::base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string base64_of_file(const fs::path& path) { return base64_of_text(read_text(path)); }

std::string test_pubkey() { return base64_of_file(fixture("key.pub")); }
std::string package_signature() { return base64_of_file(fixture("package.tar.gz.sig")); }

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "qorval-update-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX inside pattern's buffer, so pattern holds the created
  // path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Adding owner permissions first lets remove_all enter directories a test left without them;
  // errors are ignored so the destructor never throws.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

update::UpdaterSettings local_settings(const std::vector<std::string>& endpoints) {
  nlohmann::json section = {{"endpoints", endpoints},
                            {"pubkey", test_pubkey()},
                            {"dangerousInsecureTransportProtocol", true}};
  auto settings = update::read_updater_settings(section);
  // A section the reader refuses becomes an exception carrying its message.
  if (!settings) throw std::runtime_error(settings.error().message);
  return *settings;
}

void make_old_bundle(const fs::path& location) {
  fs::create_directories(location / "bin");
  write_text(location / "bin/qorval", "#!/bin/sh\necho old\n");
  write_text(location / "VERSION", "old version\n");
  // A file that exists only in the old bundle.
  write_text(location / "old-only.txt", "only in the old bundle\n");
}

}  // namespace update_test
