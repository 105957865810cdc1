#pragma once
// The fixture of the INI file tests: a cv.ini in a fresh temporary directory.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace corvane::platform {

class IniFileTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "cv.ini"; }
  std::string gbk_path() const { return gbk_from_native(file()); }
  std::string read(std::string_view section, std::string_view key, std::size_t size = 10240) {
    return read_profile_string(gbk_path(), section, key, size);
  }
  bool write(std::string_view section, std::string_view key, std::string_view value) {
    return write_profile_string(gbk_path(), section, key, value);
  }
  // Everything in the directory besides cv.ini: a failed or finished write leaves no
  // temporary file behind.
  std::size_t other_entries() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().filename() != "cv.ini") ++n;
    return n;
  }

  test::TempDir dir_;
};

}  // namespace corvane::platform
