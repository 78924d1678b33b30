/*
 * Makes and removes temporary folders, and wraps the pair in a fixture with file helpers.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/kernel/paths.h"
#include "tests/support/file_bytes.h"

namespace fs = std::filesystem;

namespace gk::test {

std::string MakeTempFolder(const std::string& prefix) {
  std::string templ = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X characters in place, so templ then holds the real name.
  return ::mkdtemp(templ.data()) != nullptr ? templ : std::string();
}

void RemoveTempFolder(const std::string& folder) {
  // The empty name MakeTempFolder returns on failure.
  if (folder.empty()) return;
  std::error_code ec;
  // The iterator enters a folder only on its next step, after the rights have been added, so
  // locked subfolders can be listed and emptied.
  for (auto& e : fs::recursive_directory_iterator(folder, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(folder, ec);
}

void TempFolderTest::SetUp() {
  dir_ = MakeTempFolder(prefix_);
  ASSERT_FALSE(dir_.empty()) << "cannot make a temporary folder";
}

void TempFolderTest::TearDown() { RemoveTempFolder(dir_); }

std::string TempFolderTest::Path(const std::string& name) const { return gk::JoinPath(dir_, name); }

void TempFolderTest::Put(const std::string& name, const std::string& text) const { WriteText(Path(name), text); }

std::string TempFolderTest::Get(const std::string& name) const { return ReadText(Path(name)); }

}  // namespace gk::test
