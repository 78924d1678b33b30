// A private registry for one test: XDG_CONFIG_HOME points at a fresh temporary folder
// while the test runs, and the store cache is dropped on both ends, so no test reads
// or leaves settings of the user or of another test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace gk::test {

class RegistryHomeTest : public ::testing::Test {
 protected:
  // The folder is named <prefix>-XXXXXX.
  explicit RegistryHomeTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override;
  void TearDown() override;

  std::string home_;  // what XDG_CONFIG_HOME points at

 private:
  std::string prefix_;
};

}  // namespace gk::test
