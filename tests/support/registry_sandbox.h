// A private registry for one test: XDG_CONFIG_HOME points at a fresh temporary
// folder while the fixture lives, and the store cache is dropped on both ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "tests/support/registry_home.h"

namespace gk::test {

class RegistrySandbox : public RegistryHomeTest {
 protected:
  static constexpr const char* kListKey = "Software\\Glimmerkit\\TestList";

  RegistrySandbox() : RegistryHomeTest("gk-batch") {}

  void TearDown() override {
    if (key_ != nullptr) RegCloseKey(key_);
    RegistryHomeTest::TearDown();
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

 private:
  HKEY key_ = nullptr;
};

}  // namespace gk::test
