#include "platform/files/fileutils.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string_view>

#include "platform/base/winerror.h"
#include "platform/kernel/files.h"
#include "platform/kernel/findfile.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/shell/shellfiles.h"
#include "platform/user/messagebox.h"

namespace fs = std::filesystem;

namespace {

// Bytes moved per read and write of a copy.
constexpr DWORD kCopyChunk = 64 * 1024;
// Hidden names tried beside a target before the copy gives up with 200.
constexpr int kMaxPartNames = 100;

// Fixed text of the gallery clean-up question; %s is the folder.
constexpr const char* kClearGalleryQuestion =
    "Каталог %s уже существует.\nПереместить в корзину страницы (*.html), стили (*.css) и изображения (*.jpg) "
    "в нём и папки Thumbs, Images и Misc?";

// The part of `path` before its last '/', npos when it has none.
size_t LastSeparator(std::string_view path) { return path.rfind('/'); }

// Closes a handle when it goes out of scope, with the call that belongs to its kind.
template <BOOL (*CloseFunction)(HANDLE)>
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ~ScopedHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseFunction(h_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  // Closes now and answers whether the close worked.
  bool Close() {
    const bool ok = CloseFunction(h_) != FALSE;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};
using HandleCloser = ScopedHandle<CloseHandle>;
using SearchCloser = ScopedHandle<FindClose>;

// Creates a new hidden file beside `target` for the copy to be written to. When the
// target's folder is missing and `makeFolder` is set, that one level is made and the
// creation tried again.
HANDLE CreatePartFile(const std::string& target, std::string& partName, bool makeFolder) {
  const size_t slash = LastSeparator(target);
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  bool madeFolder = false;
  for (int n = 0; n < kMaxPartNames; ++n) {
    partName = gk::JoinPath(folder, "." + name + ".part" + std::to_string(n));
    HANDLE h = CreateFileA(partName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    if (!makeFolder || error != ERROR_PATH_NOT_FOUND || madeFolder || slash == std::string::npos || slash == 0)
      break;
    madeFolder = true;
    if (!CreateDirectory(folder.c_str(), nullptr)) break;  // one level only
    --n;  // the same name again, now that the folder exists
  }
  return INVALID_HANDLE_VALUE;
}

int CopyFileContents(const char* source, const char* target) {
  if (source == nullptr || target == nullptr || *target == '\0') return ME_BAD_ARGUMENT;
  const DWORD sourceAttributes = GetFileAttributesA(source);
  if (sourceAttributes == INVALID_FILE_ATTRIBUTES || (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return ME_FILE_OPEN;
  }
  if (IsSameFile(source, target)) return ME_BAD_ARGUMENT;

  HANDLE in = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr);
  if (in == INVALID_HANDLE_VALUE) return ME_FILE_OPEN;
  HandleCloser inCloser(in);

  // What the target's own open would refuse is refused before anything is written.
  const DWORD targetAttributes = GetFileAttributesA(target);
  if (targetAttributes != INVALID_FILE_ATTRIBUTES &&
      (targetAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return ME_FILE_CREATE;
  }

  std::string part;
  HANDLE out = CreatePartFile(target, part, true);
  if (out == INVALID_HANDLE_VALUE) return ME_FILE_CREATE;
  HandleCloser outCloser(out);

  int code = ME_SUCCESS;
  std::vector<BYTE> buffer(kCopyChunk);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), kCopyChunk, &got, nullptr)) {
      code = ME_FILE_READ;
      break;
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!WriteFile(out, buffer.data(), got, &written, nullptr) || written != got) {
      code = ME_FILE_WRITE;
      break;
    }
  }
  if (code == ME_SUCCESS && !FlushFileBuffers(out)) code = ME_FILE_WRITE;
  if (!outCloser.Close() && code == ME_SUCCESS) code = ME_FILE_WRITE;
  if (code == ME_SUCCESS && std::rename(part.c_str(), target) != 0) code = ME_FILE_CREATE;
  if (code != ME_SUCCESS) DeleteFileA(part.c_str());
  return code;
}

// True when `inner` is `outer` or lies inside it (both made absolute, links resolved
// as far as they exist).
bool IsWithin(const std::string& inner, const std::string& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
  if (ec) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // the empty last element of a path ending in '/'
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

// Copies every match of `pattern` in `sourceFolder` into `targetFolder` (both ending
// in '/'); throws the first failing single copy. Inside the tree (`inTree`) the target
// folder is made, with any missing parents, just before its first file: a sub-folder
// then never depends on the order in which its entries happen to be listed.
void CopyMatches(const std::string& sourceFolder, const std::string& pattern, const std::string& targetFolder,
                 bool inTree) {
  bool targetReady = !inTree;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFile((sourceFolder + pattern).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  SearchCloser closer(search);
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;  // never follow a link
    const std::string from = sourceFolder + name;
    const std::string to = targetFolder + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (IsWithin(targetFolder, from)) continue;  // would copy the tree into itself
      CopyMatches(from + "/", "*", to + "/", true);
      continue;
    }
    if (!targetReady) {
      SHCreateDirectoryEx(nullptr, targetFolder.c_str(), nullptr);  // a failure shows as the copy's 200
      targetReady = true;
    }
    const int code = CopyFileContents(from.c_str(), to.c_str());
    if (code == ME_BAD_ARGUMENT) continue;  // the file itself: nothing to copy
    ThrowError(code);
  } while (FindNextFile(search, &data));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// atoi without its overflow: the leading number of the text, clamped to int.
int LeadingNumber(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

bool IsSameFile(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

int ReplaceFileThrough(const std::string& target, const std::function<bool(const std::string& part)>& write) {
  if (target.empty()) return ME_FILE_CREATE;
  std::string part;
  HANDLE created = CreatePartFile(target, part, false);
  if (created == INVALID_HANDLE_VALUE) return ME_FILE_CREATE;
  CloseHandle(created);
  bool ok = false;
  try {
    ok = write(part);
  } catch (...) {
    ok = false;
  }
  if (ok && std::rename(part.c_str(), target.c_str()) == 0) return ME_SUCCESS;
  DeleteFileA(part.c_str());
  return ME_FILE_WRITE;
}

int ReplaceFileContents(const std::string& target, std::string_view bytes) {
  return ReplaceFileThrough(target, [bytes](const std::string& part) {
    HANDLE out = CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    HandleCloser closer(out);
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, kCopyChunk));
      DWORD written = 0;
      ok = WriteFile(out, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
      done += chunk;
    }
    if (ok) ok = FlushFileBuffers(out) != FALSE;
    return closer.Close() && ok;
  });
}

CErrorResult CopyOneFile(const char* source, const char* target) {
  return CErrorResult(CopyFileContents(source, target));
}

CErrorResult CopyFolder(const char* source, const char* target) {
  if (source == nullptr || target == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  if (!gk::kernel::HasWildcards(source)) return CopyOneFile(source, target);
  const std::string_view from(source), to(target);
  const size_t fromSlash = LastSeparator(from);
  const size_t toSlash = LastSeparator(to);
  if (fromSlash == std::string_view::npos || toSlash == std::string_view::npos) {
    return CErrorResult(ME_BAD_ARGUMENT);
  }
  CopyMatches(std::string(from.substr(0, fromSlash + 1)), std::string(from.substr(fromSlash + 1)),
              std::string(to.substr(0, toSlash + 1)), false);
  return CErrorResult();
}

bool SplitMultiString(const char* buffer, std::vector<CString>& names) {
  if (buffer == nullptr) return true;
  for (const char* p = buffer; *p != '\0'; p += std::strlen(p) + 1) names.emplace_back(p);
  return true;
}

void SortCStringsNoCase(std::vector<CString>& names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
}

void SortStdStrings(std::vector<std::string>& names) { std::sort(names.begin(), names.end()); }

bool ParseExifDateTime(const char* text, CTime& time) {
  if (text == nullptr || std::strchr(text, ':') == nullptr) return false;
  // Each part is the number at the cursor; the cursor then moves past the part's
  // delimiter, or to the end when there is none (so the later parts count 0).
  const char* cursor = text;
  auto next = [&cursor](char delimiter) {
    const int value = LeadingNumber(cursor);
    const char* end = std::strchr(cursor, delimiter);
    cursor = end != nullptr ? end + 1 : cursor + std::strlen(cursor);
    return value;
  };
  const int year = next(':');
  const int month = next(':');
  const int day = next(' ');
  const int hour = next(':');
  const int minute = next(':');
  const int second = LeadingNumber(cursor);
  time = CTime(year, month, day, hour, minute, second, -1);
  return true;
}

CString CompactAppPath(const char* programFolder, const char* path) {
  const std::string_view folder(programFolder != nullptr ? programFolder : "");
  const std::string_view text(path != nullptr ? path : "");
  // Only a whole leading folder counts: /opt/app is not the start of /opt/app2.
  if (!folder.empty() && StartsWithNoCase(text, folder) &&
      (text.size() == folder.size() || text[folder.size()] == '/' || folder.back() == '/')) {
    return CString(std::string(kAppPathPlaceholder) + std::string(text.substr(folder.size())));
  }
  return CString(std::string(text));
}

CString ExpandAppPath(const char* programFolder, const char* path) {
  const std::string_view text(path != nullptr ? path : "");
  const std::string_view placeholder(kAppPathPlaceholder);
  if (StartsWithNoCase(text, placeholder)) {
    return CString(std::string(programFolder != nullptr ? programFolder : "") +
                   std::string(text.substr(placeholder.size())));
  }
  return CString(std::string(text));
}

bool DeleteTree(const char* path, bool toTrash) {
  if (path == nullptr || *path == '\0') return true;
  std::string names(path);
  names.append(2, '\0');  // one name, then the empty name that ends the list
  SHFILEOPSTRUCTA operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = names.c_str();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | (toTrash ? FOF_ALLOWUNDO : 0);
  SHFileOperation(&operation);  // failures are not reported
  return operation.fAnyOperationsAborted == FALSE;
}

void StripTrailingSeparator(CString& path) {
  const int length = path.GetLength();
  if (length > 1 && path[length - 1] == '/') path.Delete(length - 1);
}

void EnsureTrailingSeparator(CString& path) {
  std::string text = path.str();
  gk::AppendSlash(text);
  path = text;
}

bool ProbeFolder(const char* path, DWORD& lastError) {
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  lastError = GetLastError();
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

namespace {

// The path as the file system resolves it, for comparing.
std::filesystem::path Resolved(const std::string& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  if (ec) resolved = std::filesystem::path(path).lexically_normal();
  return resolved;
}

// True when one of `kept` (resolved paths) is `item` or lies inside it.
bool HoldsKept(const std::string& item, const std::set<std::string>& kept) {
  if (kept.count(item) != 0) return true;
  const std::string inside = item + "/";
  const auto next = kept.lower_bound(inside);
  return next != kept.end() && next->compare(0, inside.size(), inside) == 0;
}

// Moves to the trash what `pattern` matches in `folder`, except what holds a kept file.
void TrashMatches(const std::string& folder, const char* pattern, const std::set<std::string>& kept) {
  const std::string full = gk::JoinPath(folder, pattern);
  if (kept.empty()) {
    DeleteTree(full.c_str(), true);
    return;
  }
  std::vector<std::string> matches;
  WIN32_FIND_DATAA data{};
  HANDLE search = FindFirstFile(full.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") matches.push_back(gk::JoinPath(folder, name));
  } while (FindNextFile(search, &data));
  FindClose(search);
  for (const std::string& match : matches) {
    if (!HoldsKept(Resolved(match).string(), kept)) DeleteTree(match.c_str(), true);
  }
}

}  // namespace

int PrepareOutputFolder(CString& folder, bool dontAskToCreate, bool gallery, bool dontAskToClear,
                        const std::vector<std::string>& keep) {
  using namespace output_folder;
  // Trailing blanks go first: on this system they would be part of the name, and the
  // folder probed, created and handed back must be one and the same.
  CString path = folder;
  path.TrimRight();
  StripTrailingSeparator(path);
  CString givenBack = path;
  EnsureTrailingSeparator(givenBack);
  auto fail = [&](int result) {
    folder = givenBack;
    return result;
  };

  DWORD error = 0;
  if (path.IsEmpty() || !ProbeFolder(path, error)) {
    if (path.IsEmpty() || error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE) {
      AfxMessageBox(1200, MB_OK);
      return fail(kFailed);
    }
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return fail(kFailed);
    if (!dontAskToCreate && AfxMessageBox(1198, MB_YESNO) != IDYES) return fail(kDeclined);
    const int created = SHCreateDirectoryEx(nullptr, path, nullptr);
    if (created != static_cast<int>(ERROR_SUCCESS) && created != static_cast<int>(ERROR_ALREADY_EXISTS)) {
      AfxMessageBox(1102, MB_OK);
      return fail(kFailed);
    }
  } else {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      AfxMessageBox(1102, MB_OK);  // a file stands where the folder should be
      return fail(kFailed);
    }
    if (gallery) {
      if (!dontAskToClear) {
        CString question;
        question.Format(kClearGalleryQuestion, static_cast<LPCTSTR>(givenBack));
        const int answer = AfxMessageBox(question, MB_YESNOCANCEL);
        if (answer == IDCANCEL) return fail(kDeclined);
        if (answer == IDNO) return fail(kKept);
      }
      // Into the trash, not gone for good: the folder may hold the user's own photos.
      std::set<std::string> kept;
      for (const std::string& file : keep) kept.insert(Resolved(file).string());
      for (const char* name : {"*.html", "*.css", "*.jpg", "Thumbs", "Images", "Misc"}) {
        TrashMatches(path.str(), name, kept);
      }
    }
  }
  folder = givenBack;
  return kReady;
}

// ---- Paths kept inside a folder ------------------------------------------------------

namespace gk::inside {
namespace {

bool g_componentWalk = false;

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = -1;
  }

 private:
  int fd_;
};

// The components of a relative path; "" and "." dropped.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
  return out.empty() ? std::string(".") : out;
}

// Opens `relative` below the folder `rootFd` by walking its components without
// following any link; ".." never climbs above the root.
int WalkBeneath(int rootFd, const std::string& relative, int flags, mode_t mode) {
  const std::vector<std::string> parts = Components(relative);
  std::vector<Fd> stack;  // the folders walked into below the root
  auto current = [&] { return stack.empty() ? rootFd : stack.back().Get(); };
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "..") {
      if (stack.empty()) {
        errno = EXDEV;
        return -1;
      }
      stack.pop_back();
      continue;
    }
    const int next = ::openat(current(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    stack.emplace_back(next);
  }
  if (parts.empty()) return ::openat(rootFd, ".", flags | O_CLOEXEC, mode);
  if (parts.back() == "..") {
    if (stack.empty()) {
      errno = EXDEV;
      return -1;
    }
    stack.pop_back();
    return ::openat(current(), ".", flags | O_CLOEXEC, mode);
  }
  return ::openat(current(), parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int OpenBeneath(int rootFd, const std::string& relative, int flags, mode_t mode) {
  const std::string path = relative.empty() ? std::string(".") : relative;
#ifdef SYS_openat2
  if (!g_componentWalk) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
    // Without the call (an older kernel, or a filter that refuses it): the walk.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  }
#endif
  return WalkBeneath(rootFd, path, flags, mode);
}

int OpenRoot(const std::string& root) {
  return ::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The folder that holds the last component of `relative`, and that component.
int OpenParent(const std::string& root, std::string_view relative, bool create, std::string* name) {
  const std::vector<std::string> parts = Components(relative);
  if (parts.empty() || parts.back() == "..") {
    errno = EINVAL;
    return -1;
  }
  *name = parts.back();
  return OpenFolder(root, Joined(parts, parts.size() - 1), create);
}

bool IsFreshTarget(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Takes the non-blocking mode back off a file opened with it (so a FIFO could not
// hold the open), once it is known to be a regular file.
int KeepRegular(int fd) {
  struct stat st{};
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Fd closer(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes a new file `name` in the folder `dirFd` through `write` under a hidden name
// renamed over `name` only when complete. 0, 200 or 203.
int ReplaceIn(int dirFd, const std::string& name, const std::function<bool(int fd)>& write) {
  std::string part;
  Fd out;
  for (int n = 0; n < kMaxPartNames && out.Get() < 0; ++n) {
    part = "." + name + ".part" + std::to_string(n);
    out = Fd(::openat(dirFd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.Get() < 0 && errno != EEXIST) break;
  }
  if (out.Get() < 0) return ME_FILE_CREATE;
  bool ok = false;
  try {
    ok = write(out.Get());
  } catch (...) {
    ok = false;
  }
  if (ok) ok = ::fsync(out.Get()) == 0;
  if (::close(out.Release()) != 0) ok = false;
  if (ok && ::renameat(dirFd, part.c_str(), dirFd, name.c_str()) == 0) return ME_SUCCESS;
  ::unlinkat(dirFd, part.c_str(), 0);
  return ME_FILE_WRITE;
}

bool LeadsOut(int error) { return error == EXDEV || error == ELOOP || error == ENOTDIR; }

struct CopyContext {
  const std::string* sourceRoot;
  const std::function<void(const std::string&)>* outside;
  std::string* failed;
  std::set<std::pair<dev_t, ino_t>> targetChain;  // the target folder and those above it
};

// Copies the open regular file `in` to `name` in the folder `targetFd`.
int CopyInto(int in, int targetFd, const std::string& name) {
  struct stat source{}, existing{};
  if (::fstat(in, &source) == 0 && ::fstatat(targetFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      source.st_dev == existing.st_dev && source.st_ino == existing.st_ino)
    return ME_SUCCESS;  // the file itself
  bool readFailed = false;
  const int code = ReplaceIn(targetFd, name, [&](int out) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
      const ssize_t got = ::read(in, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        readFailed = true;
        return false;
      }
      if (got == 0) return true;
      if (!WriteAll(out, buffer.data(), static_cast<size_t>(got))) return false;
    }
  });
  return readFailed ? ME_FILE_READ : code;
}

// Copies every match of `pattern` in the source folder `sourceRel` into the target
// folder `targetFd` (made by the caller), sub-folders with everything in them.
int CopyMatches(CopyContext& context, const std::string& sourceRel, const std::string& pattern, int targetFd,
                const std::string& targetPath) {
  Fd sourceFd(OpenFolder(*context.sourceRoot, sourceRel, false));
  if (sourceFd.Get() < 0) {
    if (LeadsOut(errno)) (*context.outside)(sourceRel);
    return ME_SUCCESS;  // a missing folder matches nothing
  }
  const int listFd = ::openat(sourceFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (dir == nullptr) {
    if (listFd >= 0) ::close(listFd);
    return ME_SUCCESS;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (gk::kernel::MatchesWildcard(pattern.c_str(), name.c_str())) names.push_back(name);
  }
  ::closedir(dir);
  const std::string prefix = sourceRel == "." || sourceRel.empty() ? std::string() : sourceRel + "/";
  for (const std::string& name : names) {
    const std::string from = prefix + name;
    struct stat st{};
    if (::fstatat(sourceFd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // Never followed; one that leads out of the package is reported.
      Fd probe(OpenBeneath(sourceFd.Get(), name, O_RDONLY | O_NONBLOCK, 0));
      if (probe.Get() < 0 && LeadsOut(errno)) (*context.outside)(from);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (context.targetChain.count({st.st_dev, st.st_ino})) continue;  // never into itself
      if (::mkdirat(targetFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        *context.failed = gk::JoinPath(targetPath, name);
        return ME_FILE_CREATE;
      }
      Fd sub(OpenBeneath(targetFd, name, O_PATH | O_DIRECTORY, 0));
      if (sub.Get() < 0) {
        *context.failed = gk::JoinPath(targetPath, name);
        return ME_FILE_CREATE;
      }
      const int code = CopyMatches(context, from, "*", sub.Get(), gk::JoinPath(targetPath, name));
      if (code != ME_SUCCESS) return code;
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;  // FIFOs, devices and sockets are no package files
    Fd in(KeepRegular(OpenBeneath(sourceFd.Get(), name, O_RDONLY | O_NONBLOCK, 0)));
    if (in.Get() < 0) {
      *context.failed = gk::JoinPath(*context.sourceRoot, from);
      return ME_FILE_OPEN;
    }
    const int code = CopyInto(in.Get(), targetFd, name);
    if (code != ME_SUCCESS) {
      *context.failed = gk::JoinPath(targetPath, name);
      return code;
    }
  }
  return ME_SUCCESS;
}

}  // namespace

void UseComponentWalkForTests(bool on) { g_componentWalk = on; }

int OpenRegularFile(const std::string& path) {
  return KeepRegular(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

int OpenFolder(const std::string& root, std::string_view relative, bool create) {
  Fd rootFd(OpenRoot(root));
  if (rootFd.Get() < 0) return -1;
  const std::vector<std::string> parts = Components(relative);
  if (!create) return OpenBeneath(rootFd.Get(), Joined(parts, parts.size()), O_PATH | O_DIRECTORY, 0);
  // Level by level: each folder is made inside the one opened before it.
  Fd current(OpenBeneath(rootFd.Get(), ".", O_PATH | O_DIRECTORY, 0));
  for (size_t i = 0; i < parts.size() && current.Get() >= 0; ++i) {
    if (parts[i] != ".." && ::mkdirat(current.Get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) return -1;
    current = Fd(OpenBeneath(rootFd.Get(), Joined(parts, i + 1), O_PATH | O_DIRECTORY, 0));
  }
  return current.Release();
}

int OpenFile(const std::string& root, std::string_view relative, Access access) {
  if (access == Access::kRead) {
    Fd rootFd(OpenRoot(root));
    if (rootFd.Get() < 0) return -1;
    const std::vector<std::string> parts = Components(relative);
    if (parts.empty()) {
      errno = EISDIR;
      return -1;
    }
    return KeepRegular(OpenBeneath(rootFd.Get(), Joined(parts, parts.size()), O_RDONLY | O_NONBLOCK, 0));
  }
  std::string name;
  Fd folder(OpenParent(root, relative, false, &name));
  if (folder.Get() < 0) return -1;
  if (access == Access::kAppend) {
    Fd existing(::openat(folder.Get(), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (existing.Get() >= 0) {
      struct stat st{};
      if (::fstat(existing.Get(), &st) == 0 && IsFreshTarget(st)) return KeepRegular(existing.Release());
      errno = EACCES;  // a link to something else: never written through
      return -1;
    }
    if (errno != ENOENT) return -1;
  } else if (::unlinkat(folder.Get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return -1;
  }
  return ::openat(folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int ReplaceFile(const std::string& root, std::string_view relative, std::string_view bytes) {
  std::string name;
  Fd folder(OpenParent(root, relative, false, &name));
  if (folder.Get() < 0) return ME_FILE_CREATE;
  return ReplaceIn(folder.Get(), name, [bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

bool RelativeTo(const std::string& root, const std::string& path, std::string* relative) {
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(path), ec).lexically_normal();
  if (ec || path.empty() || root.empty()) return false;
  const fs::path given = fs::absolute(fs::path(root), ec).lexically_normal();
  const fs::path resolved = fs::weakly_canonical(given, ec);
  for (const fs::path& r : {given, resolved}) {
    if (r.empty()) continue;
    auto pi = p.begin();
    bool match = true;
    for (auto ri = r.begin(); ri != r.end() && match; ++ri) {
      if (ri->empty()) continue;  // the empty last part of a root ending in '/'
      match = pi != p.end() && *pi == *ri;
      if (match) ++pi;
    }
    if (!match || pi == p.end()) continue;
    std::string rest;
    for (; pi != p.end(); ++pi)
      if (!pi->empty()) rest += (rest.empty() ? "" : "/") + pi->string();
    if (rest.empty() || rest == ".." || rest.rfind("../", 0) == 0) continue;
    *relative = rest;
    return true;
  }
  return false;
}

int CopyFolder(const std::string& sourceRoot, std::string_view source, const std::string& targetRoot,
               std::string_view target, const std::function<void(const std::string& path)>& outside,
               std::string* failed) {
  std::string ignored;
  if (failed == nullptr) failed = &ignored;
  failed->clear();
  // The folders: everything up to the last '/' ("art/" is the folder art).
  auto folderOf = [](std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash));
  };
  const std::vector<std::string> from = Components(source), to = Components(target);
  if (from.empty() || to.empty() || source.back() == '/') return ME_BAD_ARGUMENT;
  const std::string sourceFolder = folderOf(source);
  const std::string targetFolder = folderOf(target);
  const std::string targetPath = gk::JoinPath(targetRoot, targetFolder == "." ? std::string() : targetFolder);
  if (!gk::kernel::HasWildcards(from.back().c_str())) {
    if (target.back() == '/') return ME_BAD_ARGUMENT;
    Fd in(OpenFile(sourceRoot, source, Access::kRead));
    if (in.Get() < 0) {
      if (LeadsOut(errno)) {
        outside(gk::JoinPath(sourceRoot, std::string(source)));
        return ME_SUCCESS;
      }
      *failed = gk::JoinPath(sourceRoot, std::string(source));
      return ME_FILE_OPEN;
    }
    Fd folder(OpenFolder(targetRoot, targetFolder, true));
    if (folder.Get() < 0 && LeadsOut(errno)) {
      outside(gk::JoinPath(targetRoot, std::string(target)));
      return ME_SUCCESS;
    }
    const int code = folder.Get() < 0 ? ME_FILE_CREATE : CopyInto(in.Get(), folder.Get(), to.back());
    if (code != ME_SUCCESS) *failed = gk::JoinPath(targetRoot, std::string(target));
    return code;
  }
  Fd folder(OpenFolder(targetRoot, targetFolder, true));
  if (folder.Get() < 0 && LeadsOut(errno)) {
    outside(targetPath);
    return ME_SUCCESS;
  }
  if (folder.Get() < 0) {
    *failed = targetPath;
    return ME_FILE_CREATE;
  }
  CopyContext context{&sourceRoot, &outside, failed, {}};
  // The target folder and every folder above it: a source folder among them is not
  // copied, so a tree never goes into itself.
  for (Fd up(::openat(folder.Get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC)); up.Get() >= 0;) {
    struct stat st{};
    if (::fstat(up.Get(), &st) != 0 || !context.targetChain.insert({st.st_dev, st.st_ino}).second) break;
    up = Fd(::openat(up.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return CopyMatches(context, sourceFolder, from.back(), folder.Get(), targetPath);
}

}  // namespace gk::inside
