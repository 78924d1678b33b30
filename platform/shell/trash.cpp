/*
 * Moves an item into the trash in two steps: it reserves a name by creating a record under info/,
 * then renames the item to that name under files/. TrashFolder picks the location from the
 * environment; MoveToTrash makes missing folders, writes the record through WriteWhole and does
 * the move. The record comes first, and a failure after it exists removes it before the error is
 * returned.
 */
#include "platform/shell/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/winerror.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/syserror.h"
#include "platform/shell/uri.h"

namespace fs = std::filesystem;

namespace gk::shell {

using kernel::ErrorFromErrno;

std::string TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG_DATA_HOME counts as unset, and HOME is tried next.
  if (data && data[0] == '/') return gk::JoinPath(data, "Trash");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return gk::JoinPath(home, ".local/share/Trash");
  return {};
}

namespace {

// Largest number of same-named items the trash is searched through for a free name.
constexpr int kMaxTrashNameTries = 10000;

DWORD ErrorOf(const std::error_code& ec, const std::string& path = {}) { return ErrorFromErrno(ec.value(), path); }

std::string FolderOfTrash(const std::string& trash) { return fs::path(trash).parent_path().string(); }

// write may take fewer bytes than asked, so the loop goes on from done until the whole text is
// out; an interrupted call is repeated.
bool WriteWhole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// First the .trashinfo file is made under a free name (exclusively, so two deletions
// never share a name), then the item moves.
DWORD MoveToTrash(const std::string& path) {
  const std::string trash = TrashFolder();
  if (trash.empty()) return ERROR_PATH_NOT_FOUND;
  const std::string filesDir = gk::JoinPath(trash, "files");
  const std::string infoDir = gk::JoinPath(trash, "info");
  std::error_code ec;
  fs::create_directories(FolderOfTrash(trash), ec);  // the data folder may not exist yet
  // mkdir makes a single level, so trash has to come before its two subfolders. A failure of the
  // call above, whose error is not read, shows up here.
  for (const std::string& dir : {trash, filesDir, infoDir}) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return ErrorFromErrno(errno, dir);
  }
  const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
  if (ec) return ErrorOf(ec);
  std::string base = absolute.filename().string();
  // A path ending in a slash has an empty filename: "/a/b/" yields "b" through its parent.
  if (base.empty()) base = absolute.parent_path().filename().string();

  char date[32];
  const time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string absoluteText = absolute.string();
  while (absoluteText.size() > 1 && absoluteText.back() == '/') absoluteText.pop_back();
  const std::string info =
      "[Trash Info]\nPath=" + PercentEncode(absoluteText, "/") + "\nDeletionDate=" + date + "\n";

  for (int n = 1; n <= kMaxTrashNameTries; ++n) {
    // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on.
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const std::string infoPath = gk::JoinPath(infoDir, name + ".trashinfo");
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return ErrorFromErrno(errno, infoPath);
    }
    const bool written = WriteWhole(fd, info);
    // close is evaluated first, so the descriptor is released even after a failed write.
    if (::close(fd) != 0 || !written) {
      ::unlink(infoPath.c_str());
      return ERROR_CANTWRITE;
    }
    const std::string target = gk::JoinPath(filesDir, name);
    struct stat st;
    // rename would replace an existing file, so a taken target means trying the next number. lstat
    // also sees a dangling link.
    if (::lstat(target.c_str(), &st) == 0) {  // an orphan without its info file
      ::unlink(infoPath.c_str());
      continue;
    }
    if (::rename(absoluteText.c_str(), target.c_str()) == 0) return ERROR_SUCCESS;
    // Saved because the calls below may change errno.
    const int error = errno;
    if (error == EXDEV) {
      // Another file system: copy into the trash, then remove the original. A copy
      // that fails is taken back and the original stays.
      fs::copy(absoluteText, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
      if (!ec) {
        fs::remove_all(absoluteText, ec);
        if (!ec) return ERROR_SUCCESS;
      }
      std::error_code ignored;
      if (fs::exists(fs::symlink_status(absoluteText, ignored))) fs::remove_all(target, ignored);
      ::unlink(infoPath.c_str());
      return ErrorOf(ec);
    }
    ::unlink(infoPath.c_str());
    return ErrorFromErrno(error, absoluteText);
  }
  return ERROR_CANTWRITE;
}

}  // namespace gk::shell
