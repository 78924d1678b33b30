// A private registry for one test: XDG_CONFIG_HOME points at a fresh temporary
// folder while the fixture lives, and the store cache is dropped on both ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace gk::test {

class RegistrySandbox : public ::testing::Test {
 protected:
  static constexpr const char* kListKey = "Software\\Glimmerkit\\TestList";

  void SetUp() override {
    char pattern[] = "/tmp/gk-batch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    gk::registry::DropCachedStores();
  }

  void TearDown() override {
    if (key_ != nullptr) RegCloseKey(key_);
    gk::registry::DropCachedStores();
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(home_);
  }

  // The key Software\Glimmerkit\TestList, created on first use and kept open.
  HKEY Key() {
    if (key_ == nullptr) {
      EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kListKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key_, nullptr),
                ERROR_SUCCESS);
    }
    return key_;
  }

  void PutDword(const char* name, DWORD value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    ASSERT_EQ(RegSetValueExA(Key(), name, 0, REG_DWORD, bytes, 4), ERROR_SUCCESS);
  }

  void PutText(const char* name, const std::string& text) {
    ASSERT_EQ(RegSetValueExA(Key(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                             static_cast<DWORD>(text.size())),
              ERROR_SUCCESS);
  }

  bool HasValue(const char* name) {
    DWORD size = 0;
    return RegQueryValueExA(Key(), name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  }

  // The stored type and bytes of a value; false when it is missing.
  bool GetValue(const char* name, DWORD& type, std::string& bytes) {
    DWORD size = 0;
    if (RegQueryValueExA(Key(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    bytes.assign(size, '\0');
    return RegQueryValueExA(Key(), name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
           ERROR_SUCCESS;
  }

  std::string home_;

 private:
  HKEY key_ = nullptr;
};

}  // namespace gk::test
