// A fixture giving each test a fresh folder of its own below the temporary folder,
// removed with everything in it afterwards (read-only entries included).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace gk::test {

// Makes <temporary folder>/<prefix>-XXXXXX, readable and writable by us alone; its
// path without a trailing '/', or "" when it cannot be made.
std::string MakeTempFolder(const std::string& prefix);
// Removes the folder and everything in it, giving back the rights tests took away.
void RemoveTempFolder(const std::string& folder);

class TempFolderTest : public ::testing::Test {
 protected:
  // The folder is named <prefix>-XXXXXX, so a left-over one shows which suite made it.
  explicit TempFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override;
  void TearDown() override;

  // `name` inside the folder.
  std::string Path(const std::string& name) const;
  // A text file in the folder, written and read byte for byte.
  void Put(const std::string& name, const std::string& text) const;
  std::string Get(const std::string& name) const;

  std::string dir_;  // the folder, without a trailing '/'

 private:
  std::string prefix_;
};

}  // namespace gk::test
