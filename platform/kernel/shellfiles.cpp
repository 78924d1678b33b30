/*
 * Creates folder chains and deletes files or folder trees, for good or into the trash.
 * SHFileOperation walks a list of names and passes each to DeleteName, which expands a pattern in
 * the last component and calls DeleteOne for each match. DeleteOne refuses the root, checks that
 * the item exists, and then removes it or calls MoveToTrash. Errors travel back as Windows codes
 * made from errno, and the first one is kept while the remaining names are still tried.
 */
#include "platform/kernel/shellfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/findfile.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/syserror.h"

namespace fs = std::filesystem;

namespace gk::kernel {
namespace {

// Largest number of same-named items the trash is searched through for a free name.
constexpr int kMaxTrashNameTries = 10000;

DWORD ErrorOf(const std::error_code& ec, const std::string& path = {}) { return ErrorFromErrno(ec.value(), path); }

// Relative values of either variable are ignored, since they would make the trash depend on the
// current directory. An empty answer means that there is no trash, and MoveToTrash then fails
// without touching the item.
std::string TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return JoinPath(data, "Trash");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return JoinPath(home, ".local/share/Trash");
  return {};
}

// The Path key of a .trashinfo file: the absolute path with every byte outside the
// unreserved set and '/' written as %XX.
std::string EncodeTrashPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, not characters: a space becomes %20 and "é" in UTF-8 becomes %C3%A9. The bytes
  // must be unsigned, or the shift below could give a negative index into kHex.
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-._~/", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FolderOfTrash(const std::string& trash) { return fs::path(trash).parent_path().string(); }

// write may take only part of the text, so the loop goes on from the first unwritten byte and
// repeats a call that a signal interrupted.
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

// Moves one file or folder into the trash: first the .trashinfo file is made under a
// free name (exclusively, so two deletions never share a name), then the item moves.
DWORD MoveToTrash(const std::string& path) {
  const std::string trash = TrashFolder();
  if (trash.empty()) return ERROR_PATH_NOT_FOUND;
  const std::string filesDir = JoinPath(trash, "files");
  const std::string infoDir = JoinPath(trash, "info");
  std::error_code ec;
  // The result is not checked here: if the folder is still missing, the first mkdir below fails
  // and reports it.
  fs::create_directories(FolderOfTrash(trash), ec);  // the data folder may not exist yet
  // mkdir makes one level at a time, so the trash folder must come before its two subfolders.
  // Folders that exist already are accepted as they are.
  for (const std::string& dir : {trash, filesDir, infoDir}) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return ErrorFromErrno(errno, dir);
  }
  const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
  if (ec) return ErrorOf(ec);
  std::string base = absolute.filename().string();
  // A path with a trailing '/' has an empty filename: for "/data/pics/" the parent path is
  // "/data/pics", whose filename "pics" is used.
  if (base.empty()) base = absolute.parent_path().filename().string();

  char date[32];
  const time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // Trailing slashes are cut so that a symbolic link to a folder is named itself; with a '/' at
  // the end the system would resolve the link.
  std::string absoluteText = absolute.string();
  while (absoluteText.size() > 1 && absoluteText.back() == '/') absoluteText.pop_back();
  const std::string info =
      "[Trash Info]\nPath=" + EncodeTrashPath(absoluteText) + "\nDeletionDate=" + date + "\n";

  // Repeated deletions of "a.txt" take the names "a.txt", "a.txt.2", "a.txt.3" and so on. The item
  // and its info file share the name, so it must be free in both folders.
  for (int n = 1; n <= kMaxTrashNameTries; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const std::string infoPath = JoinPath(infoDir, name + ".trashinfo");
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return ErrorFromErrno(errno, infoPath);
    }
    const bool written = WriteWhole(fd, info);
    // close can report a write error that came late, so it counts as a failure too. The item has
    // not moved yet, and only the info file has to be taken back.
    if (::close(fd) != 0 || !written) {
      ::unlink(infoPath.c_str());
      return ERROR_CANTWRITE;
    }
    const std::string target = JoinPath(filesDir, name);
    struct stat st;
    // rename would silently replace a file already at the target, so an occupied name is given up
    // and the next number tried.
    if (::lstat(target.c_str(), &st) == 0) {  // an orphan without its info file
      ::unlink(infoPath.c_str());
      continue;
    }
    if (::rename(absoluteText.c_str(), target.c_str()) == 0) return ERROR_SUCCESS;
    // Saved at once, because the calls that follow may change errno.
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

// Compares the normalized absolute path, so "/tmp/.." and "." inside the root folder count as the
// root too. Symbolic links are not resolved.
bool IsRootFolder(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(path), ec).lexically_normal();
  return !ec && p == p.root_path();
}

DWORD DeleteOne(const std::string& path, bool toTrash) {
  if (IsRootFolder(path)) return ERROR_ACCESS_DENIED;
  struct stat st;
  // remove_all treats a missing path as success with nothing removed, so a missing name has to be
  // found here. lstat also accepts a link whose target is gone.
  if (::lstat(path.c_str(), &st) != 0) return ErrorFromErrno(errno, path);
  if (toTrash) return MoveToTrash(path);
  std::error_code ec;
  fs::remove_all(fs::path(path), ec);  // does not follow symbolic links
  return ec ? ErrorOf(ec, path) : ERROR_SUCCESS;
}

DWORD DeleteName(const std::string& name, bool toTrash) {
  const auto slash = name.find_last_of('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (!HasWildcards(last.c_str())) return DeleteOne(name, toTrash);
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  DIR* dir = ::opendir(folder.c_str());
  // A missing folder is reported as ERROR_PATH_NOT_FOUND rather than as a missing file, which is
  // why ENOENT is swapped for ENOTDIR.
  if (dir == nullptr) return ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno, folder);
  // The names are collected before anything is deleted, so the folder does not change while
  // readdir is still going through it.
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    // "." and ".." match "*" but are never part of what a pattern deletes.
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (MatchesWildcard(last.c_str(), entry->d_name)) matches.push_back(JoinPath(folder, entry->d_name));
  }
  ::closedir(dir);
  DWORD first = ERROR_SUCCESS;
  for (const std::string& match : matches) {
    const DWORD error = DeleteOne(match, toTrash);
    if (first == ERROR_SUCCESS) first = error;
  }
  return first;
}

}  // namespace
}  // namespace gk::kernel

int SHCreateDirectoryEx(HWND, LPCSTR path, const void*) {
  if (path == nullptr || *path == '\0') return static_cast<int>(ERROR_BAD_PATHNAME);
  const std::string text(path);
  struct stat st;
  if (::stat(path, &st) == 0) {
    return static_cast<int>(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  }
  // Each level in turn, from the first missing one; levels that exist are passed by.
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i != text.size() && text[i] != '/') continue;
    if (text[i - 1] == '/') continue;
    const std::string level = text.substr(0, i);
    if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
      const DWORD error = gk::kernel::ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno, level);
      SetLastError(error);
      return static_cast<int>(error);
    }
  }
  // EEXIST was accepted above without asking what exists. A link that leads nowhere, for instance,
  // passes mkdir that way and is caught here.
  if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return static_cast<int>(ERROR_PATH_NOT_FOUND);
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(ERROR_SUCCESS);
}

int SHFileOperation(LPSHFILEOPSTRUCTA op) {
  if (op == nullptr || op->pFrom == nullptr) return static_cast<int>(ERROR_INVALID_PARAMETER);
  op->fAnyOperationsAborted = FALSE;
  if (op->wFunc != FO_DELETE) return static_cast<int>(ERROR_INVALID_FUNCTION);
  const bool toTrash = (op->fFlags & FOF_ALLOWUNDO) != 0;
  DWORD first = ERROR_SUCCESS;
  // The list "a\0b\0\0" gives "a" and then "b", and stops at the empty name. Without that second
  // zero the loop would read past the end of the list.
  for (const char* name = op->pFrom; *name; name += std::strlen(name) + 1) {
    const DWORD error = gk::kernel::DeleteName(name, toTrash);
    if (first == ERROR_SUCCESS) first = error;
  }
  return static_cast<int>(first);
}
