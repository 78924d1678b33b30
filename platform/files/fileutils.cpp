#include "platform/files/fileutils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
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
    "Каталог %s уже существует.\n Вы хотите удалить всё, связанное с этой галереей?";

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

int PrepareOutputFolder(CString& folder, bool dontAskToCreate, bool gallery, bool dontAskToClear) {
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
      for (const char* name : {"*.html", "*.css", "*.jpg", "Thumbs", "Images", "Misc"}) {
        DeleteTree(gk::JoinPath(path.str(), name).c_str(), true);
      }
    }
  }
  folder = givenBack;
  return kReady;
}
