#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "update/checker.h"
#include "update/settings.h"

namespace update_test {

namespace fs = std::filesystem;

fs::path fixture(const std::string& name);
std::vector<std::uint8_t> read_bytes(const fs::path& path);
std::string read_text(const fs::path& path);
void write_text(const fs::path& path, const std::string& text);

// Base64 of a fixture file, as the configuration and manifests carry them.
std::string base64_of_file(const fs::path& path);
std::string base64_of_text(const std::string& text);

// The configured public key (fixtures/key.pub) and the package signature in Base64.
std::string test_pubkey();
std::string package_signature();

// A fresh directory under the system temporary directory, removed by the destructor.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  fs::path path;
};

// Settings for endpoints on the local test server (insecure transport allowed).
update::UpdaterSettings local_settings(const std::vector<std::string>& endpoints);

// A directory holding an installed bundle: bin/qorval and VERSION "old version".
void make_old_bundle(const fs::path& location);

}  // namespace update_test
