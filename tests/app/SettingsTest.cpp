#include "app/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

class SettingsTest : public testing::Test {
protected:
  void SetUp() override { Clear(); }
  void TearDown() override {
    Clear();
    fs::remove(passwordFile_);
  }
  static void Clear() {
    for (const char* name : {"WSXML_DSN", "WSXML_USER", "WSXML_PASSWORD", "WSXML_PASSWORD_FILE"}) unsetenv(name);
  }
  std::string PasswordFile(const std::string& content) {
    std::ofstream(passwordFile_, std::ios::binary) << content;
    return passwordFile_.string();
  }
  fs::path passwordFile_ = fs::temp_directory_path() / ("wsxml-password-" + std::to_string(getpid()));
};

TEST_F(SettingsTest, DefaultsWithoutVariables) {
  const TSettings s = SettingsFromEnvironment();
  EXPECT_EQ(s.Alias, "webdorvik");
  EXPECT_EQ(s.Username, "sysdba");
  EXPECT_EQ(s.Password, "");
}

TEST_F(SettingsTest, EmptyVariablesCountAsUnset) {
  setenv("WSXML_DSN", "", 1);
  setenv("WSXML_USER", "", 1);
  EXPECT_EQ(SettingsFromEnvironment().Alias, "webdorvik");
  EXPECT_EQ(SettingsFromEnvironment().Username, "sysdba");
}

TEST_F(SettingsTest, VariablesGiveTheSettings) {
  setenv("WSXML_DSN", "puerto", 1);
  setenv("WSXML_USER", "lector", 1);
  setenv("WSXML_PASSWORD", "s3cr3t", 1);
  const TSettings s = SettingsFromEnvironment();
  EXPECT_EQ(s.Alias, "puerto");
  EXPECT_EQ(s.Username, "lector");
  EXPECT_EQ(s.Password, "s3cr3t");
}

TEST_F(SettingsTest, PasswordFileWinsAndOnlyItsFirstLineCounts) {
  setenv("WSXML_PASSWORD", "from-variable", 1);
  for (const char* content : {"from-file\nsecond line\n", "from-file\r\n", "from-file"}) {
    setenv("WSXML_PASSWORD_FILE", PasswordFile(content).c_str(), 1);
    EXPECT_EQ(SettingsFromEnvironment().Password, "from-file");
  }
}

TEST_F(SettingsTest, UnreadablePasswordFileIsAnErrorThatNamesTheSettingOnly) {
  setenv("WSXML_PASSWORD_FILE", "/nonexistent/wsxml-password", 1);
  try {
    SettingsFromEnvironment();
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("WSXML_PASSWORD_FILE"), std::string::npos);
    EXPECT_EQ(std::string(error.what()).find("/nonexistent"), std::string::npos);
  }
}

}  // namespace
