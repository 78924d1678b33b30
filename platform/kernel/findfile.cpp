/*
 * Searches one folder for names that match a wildcard and hands the results out one at a time.
 * FindFirstFile splits the pattern into folder and last component, reads the folder to its end and
 * keeps the matching entries in a FindObject behind a new handle. FindNextFile steps through that
 * stored list without going back to the disk, so later changes in the folder do not show in a
 * running search. FindClose gives the handle up.
 */
#include "platform/kernel/findfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/syserror.h"

namespace gk::kernel {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 sequence starting at `s` (1 for a stray byte), never past the end.
size_t CharLength(const char* s) {
  // Lead byte 0xE2 announces three bytes, but if a plain letter follows it the loop returns 1. The
  // closing zero is no continuation byte either, so a cut sequence ends before it.
  const unsigned char lead = static_cast<unsigned char>(*s);
  size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;
  }
  return n;
}

// Glob matching with backtracking to the last '*' only: linear in practice, never
// exponential.
bool Glob(const char* p, const char* pEnd, const char* n) {
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*n) {
    if (p < pEnd && *p == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pEnd && *p == '?') {
      ++p;
      n += CharLength(n);
    } else if (p < pEnd && FoldAscii(*p) == FoldAscii(*n)) {
      ++p;
      ++n;
    } else if (starP) {
      // Let the last '*' take one more character and retry from there. With "a*bc" and "abbc", 'c'
      // fails against the second 'b', so the star takes the first 'b' and "bc" then matches.
      p = starP;
      starN += CharLength(starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pEnd && *p == '*') ++p;
  return p == pEnd;
}

// The list is complete before the handle is registered and stays as it is; only the position
// moves, and the mutex keeps two threads on one handle from getting the same entry.
class FindObject : public KernelObject {
 public:
  std::vector<WIN32_FIND_DATAA> matches;
  size_t next = 0;
  std::mutex mutex;
};

}  // namespace

bool HasWildcards(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

bool MatchesWildcard(const char* pattern, const char* name) {
  const size_t len = std::strlen(pattern);
  if (Glob(pattern, pattern + len, name)) return true;
  // Second try without the ending: "readme.*" becomes "readme", and "*.*" becomes "*".
  return len >= 2 && pattern[len - 2] == '.' && pattern[len - 1] == '*' && Glob(pattern, pattern + len - 2, name);
}

}  // namespace gk::kernel

HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  using namespace gk::kernel;
  if (pattern == nullptr || data == nullptr || *pattern == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string text(pattern);
  const auto slash = text.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  if (last.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (HasWildcards(folder.c_str())) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  // On success the stream owns the descriptor and closedir releases both; on failure the
  // descriptor must be closed here, after errno has been used.
  DIR* dir = ::fdopendir(dirfd);
  if (dir == nullptr) {
    SetLastErrorFromErrno(errno);
    ::close(dirfd);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<FindObject>();
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    // A name as long as the array would leave no room for its zero.
    if (std::strlen(name) >= sizeof(data->cFileName) || !MatchesWildcard(last.c_str(), name)) continue;
    WIN32_FIND_DATAA found{};
    WIN32_FILE_ATTRIBUTE_DATA info;
    // A dangling symbolic link is still an entry: report the link itself.
    if (!QueryAttributeData(dirfd, name, name, false, &info) &&
        !QueryAttributeData(dirfd, name, name, true, &info)) {
      continue;  // vanished since it was listed
    }
    found.dwFileAttributes = info.dwFileAttributes;
    found.ftCreationTime = info.ftCreationTime;
    found.ftLastAccessTime = info.ftLastAccessTime;
    found.ftLastWriteTime = info.ftLastWriteTime;
    found.nFileSizeHigh = info.nFileSizeHigh;
    found.nFileSizeLow = info.nFileSizeLow;
    std::memcpy(found.cFileName, name, std::strlen(name) + 1);
    search->matches.push_back(found);
  }
  ::closedir(dir);
  if (search->matches.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = search->matches[0];
  // Entry 0 has just been handed out.
  search->next = 1;
  SetLastError(ERROR_SUCCESS);
  return RegisterHandle(std::move(search));
}

BOOL FindNextFile(HANDLE handle, LPWIN32_FIND_DATAA data) {
  auto search = gk::kernel::LookupHandleAs<gk::kernel::FindObject>(handle);
  if (!search || data == nullptr) {
    SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(search->mutex);
  if (search->next >= search->matches.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = search->matches[search->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  // CloseHandle takes a handle of any kernel object, so the type is checked first.
  if (!gk::kernel::LookupHandleAs<gk::kernel::FindObject>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(handle);
}
