#include "platform/shell/shellfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/files.h"
#include "platform/kernel/findfile.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/syserror.h"
#include "platform/shell/trash.h"

namespace fs = std::filesystem;

namespace gk::shell {
namespace {

using kernel::ErrorFromErrno;

DWORD ErrorOf(const std::error_code& ec, const std::string& path = {}) { return ErrorFromErrno(ec.value(), path); }

// What one operation has to remember across its items.
struct Run {
  bool replace = false;   // FOF_NOCONFIRMATION: an existing target may be replaced
  bool declined = false;  // an item was left because replacing it would have needed a question
  DWORD first = ERROR_SUCCESS;
  void Note(DWORD error) {
    if (first == ERROR_SUCCESS) first = error;
  }
};

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(path), ec);
  std::string text = (ec ? fs::path(path) : p).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool IsRootFolder(const std::string& path) { return Absolute(path) == "/"; }

std::string BaseName(const std::string& path) {
  const std::string absolute = Absolute(path);
  return absolute.substr(absolute.find_last_of('/') + 1);
}

// True when `inner` is `outer` or lies inside it (as absolute, normalised paths).
bool IsWithin(const std::string& inner, const std::string& outer) {
  const std::string a = Absolute(inner), b = Absolute(outer);
  return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && (b == "/" || a[b.size()] == '/'));
}

// The names one entry of a list stands for: itself, or every match of a wildcard in
// its last component ("." and ".." never match). `wildcard` tells which it was.
DWORD ExpandName(const std::string& name, std::vector<std::string>* out, bool* wildcard) {
  const auto slash = name.find_last_of('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  *wildcard = kernel::HasWildcards(last.c_str());
  if (!*wildcard) {
    out->push_back(name);
    return ERROR_SUCCESS;
  }
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno, folder);
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (kernel::MatchesWildcard(last.c_str(), entry->d_name)) out->push_back(gk::JoinPath(folder, entry->d_name));
  }
  ::closedir(dir);
  return ERROR_SUCCESS;
}

// The names of a list: each ended by a zero, the list by an empty name.
std::vector<std::string> NamesOf(const char* list) {
  std::vector<std::string> names;
  if (list == nullptr) return names;
  for (const char* name = list; *name; name += std::strlen(name) + 1) names.emplace_back(name);
  return names;
}

DWORD DeleteOne(const std::string& path, bool toTrash) {
  if (IsRootFolder(path)) return ERROR_ACCESS_DENIED;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return ErrorFromErrno(errno, path);
  if (toTrash) return MoveToTrash(path);
  std::error_code ec;
  fs::remove_all(fs::path(path), ec);  // does not follow symbolic links
  return ec ? ErrorOf(ec, path) : ERROR_SUCCESS;
}

enum class Kind { kMissing, kFile, kFolder, kLink };

Kind KindOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Kind::kMissing;
  if (S_ISLNK(st.st_mode)) return Kind::kLink;
  return S_ISDIR(st.st_mode) ? Kind::kFolder : Kind::kFile;
}

// Whether `target` may be written: missing, or replaceable by an item of the same
// kind with the run's consent. A folder is never replaced by a file or the reverse.
bool MayWrite(const std::string& target, Kind source, Run& run, DWORD* error) {
  const Kind existing = KindOf(target);
  *error = ERROR_SUCCESS;
  if (existing == Kind::kMissing) return true;
  if ((existing == Kind::kFolder) != (source == Kind::kFolder)) {
    *error = ERROR_ALREADY_EXISTS;
    return false;
  }
  if (source == Kind::kFolder) return true;  // folders merge
  if (!run.replace) {
    run.declined = true;
    return false;
  }
  return true;
}

using ItemFunction = DWORD (*)(const std::string& source, const std::string& target, Run& run);

// Runs `item` on every entry of the folder `source` and its namesake in `target`;
// the first error, after trying them all.
DWORD ForEachChild(const std::string& source, const std::string& target, Run& run, ItemFunction item) {
  DIR* dir = ::opendir(source.c_str());
  if (dir == nullptr) return ErrorFromErrno(errno, source);
  std::vector<std::string> children;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) children.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  DWORD first = ERROR_SUCCESS;
  for (const std::string& child : children) {
    const DWORD e = item(gk::JoinPath(source, child), gk::JoinPath(target, child), run);
    if (first == ERROR_SUCCESS) first = e;
  }
  return first;
}

DWORD CopyItem(const std::string& source, const std::string& target, Run& run) {
  const Kind kind = KindOf(source);
  if (kind == Kind::kMissing) return ErrorFromErrno(errno, source);
  DWORD error = ERROR_SUCCESS;
  if (!MayWrite(target, kind, run, &error)) return error;
  std::error_code ec;
  switch (kind) {
    case Kind::kLink:  // the link itself, never what it points to
      fs::remove(target, ec);
      fs::copy_symlink(source, target, ec);
      return ec ? ErrorOf(ec, target) : ERROR_SUCCESS;
    case Kind::kFile:
      return CopyFile(source.c_str(), target.c_str(), FALSE) ? ERROR_SUCCESS : GetLastError();
    default:
      break;
  }
  if (KindOf(target) == Kind::kMissing && ::mkdir(target.c_str(), 0777) != 0) return ErrorFromErrno(errno, target);
  return ForEachChild(source, target, run, &CopyItem);
}

DWORD MoveItem(const std::string& source, const std::string& target, Run& run) {
  const Kind kind = KindOf(source);
  if (kind == Kind::kMissing) return ErrorFromErrno(errno, source);
  DWORD error = ERROR_SUCCESS;
  if (!MayWrite(target, kind, run, &error)) return error;
  if (kind == Kind::kFolder && KindOf(target) == Kind::kFolder) {
    // Into an existing folder: its items move one by one, then the emptied source goes.
    const DWORD first = ForEachChild(source, target, run, &MoveItem);
    if (first == ERROR_SUCCESS) ::rmdir(source.c_str());  // a declined item keeps it
    return first;
  }
  if (::rename(source.c_str(), target.c_str()) == 0) return ERROR_SUCCESS;
  if (errno != EXDEV) return ErrorFromErrno(errno, target);
  // Another file system: copy, and remove the source only when everything arrived.
  const DWORD copied = CopyItem(source, target, run);
  if (copied != ERROR_SUCCESS) return copied;
  std::error_code ec;
  fs::remove_all(source, ec);
  return ec ? ErrorOf(ec, source) : ERROR_SUCCESS;
}

DWORD Delete(const std::vector<std::string>& names, bool toTrash) {
  DWORD first = ERROR_SUCCESS;
  for (const std::string& name : names) {
    std::vector<std::string> items;
    bool wildcard = false;
    DWORD error = ExpandName(name, &items, &wildcard);
    for (const std::string& item : items) {
      const DWORD e = DeleteOne(item, toTrash);
      if (error == ERROR_SUCCESS) error = e;
    }
    if (first == ERROR_SUCCESS) first = error;
  }
  return first;
}

DWORD Rename(const std::vector<std::string>& from, const std::vector<std::string>& to) {
  if (from.size() != 1 || to.size() != 1 || kernel::HasWildcards(from[0].c_str())) return ERROR_INVALID_PARAMETER;
  if (KindOf(from[0]) == Kind::kMissing) return ErrorFromErrno(errno, from[0]);
  if (IsRootFolder(from[0])) return ERROR_ACCESS_DENIED;
  // Never over an existing name, even when one appears at the last moment.
  if (::renameat2(AT_FDCWD, from[0].c_str(), AT_FDCWD, to[0].c_str(), RENAME_NOREPLACE) == 0) return ERROR_SUCCESS;
  if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
  if (errno != EINVAL) return ErrorFromErrno(errno, to[0]);
  if (KindOf(to[0]) != Kind::kMissing) return ERROR_ALREADY_EXISTS;  // a file system without RENAME_NOREPLACE
  return ::rename(from[0].c_str(), to[0].c_str()) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno, to[0]);
}

DWORD CopyOrMove(const std::vector<std::string>& from, const std::vector<std::string>& to, bool move, Run& run) {
  if (to.size() != 1) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> sources;
  bool anyWildcard = false;
  for (const std::string& name : from) {
    bool wildcard = false;
    run.Note(ExpandName(name, &sources, &wildcard));
    anyWildcard = anyWildcard || wildcard;
  }
  const std::string& destination = to[0];
  // Several sources, a pattern, or an existing folder as the target: the items go
  // into that folder under their own names (it is made when missing).
  const bool intoFolder = anyWildcard || from.size() > 1 || KindOf(destination) == Kind::kFolder;
  if (intoFolder && KindOf(destination) == Kind::kMissing && !sources.empty()) {
    const int made = SHCreateDirectoryEx(nullptr, destination.c_str(), nullptr);
    if (made != static_cast<int>(ERROR_SUCCESS)) return static_cast<DWORD>(made);
  }
  for (const std::string& source : sources) {
    const std::string target = intoFolder ? gk::JoinPath(destination, BaseName(source)) : destination;
    if (IsWithin(target, source)) {  // onto itself or into its own tree
      run.Note(ERROR_INVALID_PARAMETER);
      continue;
    }
    run.Note(move ? MoveItem(source, target, run) : CopyItem(source, target, run));
  }
  return run.first;
}

}  // namespace
}  // namespace gk::shell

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
  if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return static_cast<int>(ERROR_PATH_NOT_FOUND);
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(ERROR_SUCCESS);
}

int SHFileOperation(LPSHFILEOPSTRUCTA op) {
  using namespace gk::shell;
  if (op == nullptr || op->pFrom == nullptr) return static_cast<int>(ERROR_INVALID_PARAMETER);
  op->fAnyOperationsAborted = FALSE;
  const std::vector<std::string> from = NamesOf(op->pFrom);
  const std::vector<std::string> to = NamesOf(op->pTo);
  Run run;
  run.replace = (op->fFlags & FOF_NOCONFIRMATION) != 0;
  DWORD result = ERROR_SUCCESS;
  switch (op->wFunc) {
    case FO_DELETE: result = Delete(from, (op->fFlags & FOF_ALLOWUNDO) != 0); break;
    case FO_RENAME: result = Rename(from, to); break;
    case FO_COPY: result = CopyOrMove(from, to, false, run); break;
    case FO_MOVE: result = CopyOrMove(from, to, true, run); break;
    default: return static_cast<int>(ERROR_INVALID_FUNCTION);
  }
  if (run.declined) op->fAnyOperationsAborted = TRUE;
  return static_cast<int>(result);
}
