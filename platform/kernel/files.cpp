/*
 * Implements Win32-style file calls on top of Linux descriptors. CreateFile turns a name into a
 * FileObject, which owns the descriptor and stays listed in a process-wide share table until it is
 * destroyed; the handle calls look that object up again, check its access and then make the system
 * call. Opening and deleting hold the table's mutex from the sharing check to the end of their
 * work, so two threads cannot both pass the check. Copying and moving by name are built on the
 * same open path and on rename. Failures are turned from errno into the last error.
 */
#include "platform/kernel/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/base/winerror.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/syserror.h"

namespace gk::kernel {
namespace {

// DELETE is left out on purpose: an open asking only for DELETE gets a name-only descriptor, yet
// Conflicts still counts it for sharing.
constexpr DWORD kDataAccess = GENERIC_READ | GENERIC_WRITE;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
// FILETIME of 1970-01-01: 369 years of 100-ns intervals.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ULL;

// Only regular files qualify, so a folder without write bits is not reported as read-only. Mode
// 0444 is read-only, 0644 is not; a single write bit for anyone is enough to make the answer
// false.
bool IsReadOnlyFile(mode_t mode) { return S_ISREG(mode) && (mode & kWriteBits) == 0; }

// Gives a pointer into `path`, not a copy: "a/b.txt" yields "b.txt", a name without a slash yields
// itself, and "a/" yields an empty string.
const char* LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

using FileKey = std::pair<dev_t, ino_t>;

// What one open asked for and what it lets others do; Conflicts needs both halves to compare two
// opens.
struct OpenRecord {
  DWORD access;
  DWORD share;
};

// Every open file of the process, by identity, with its access and sharing: the
// exact form of the platform's sharing rules within this process.
struct ShareTable {
  // Guards `opens`. It is not recursive, and ~FileObject takes it, so the last reference to a
  // FileObject must never be dropped while it is held.
  std::mutex mutex;
  // A multimap because one file may be open several times. The key is device and inode, so two
  // paths or hard links to the same file meet under one key. The pointers lead into live
  // FileObjects, which remove their own entry when destroyed.
  std::multimap<FileKey, const OpenRecord*> opens;
};

// Never freed, so a FileObject destroyed during static destruction at exit still finds a valid
// table and mutex.
ShareTable& Shares() {
  static ShareTable* table = new ShareTable;  // lives until the process ends
  return *table;
}

// Both directions: the new open must allow what the old one does, and the other way.
// Opens without data access (probing a name, reading attributes) take no part.
bool Conflicts(const OpenRecord& a, DWORD access, DWORD share) {
  constexpr DWORD kShared = GENERIC_READ | GENERIC_WRITE | DELETE;
  if (!(access & kShared) || !(a.access & kShared)) return false;
  // True when `acc` uses a right that `sh` does not grant.
  auto denied = [](DWORD acc, DWORD sh) {
    return ((acc & GENERIC_READ) && !(sh & FILE_SHARE_READ)) ||
           ((acc & GENERIC_WRITE) && !(sh & FILE_SHARE_WRITE)) ||
           ((acc & DELETE) && !(sh & FILE_SHARE_DELETE));
  };
  // Example: a reader sharing only FILE_SHARE_READ is open, and a second reader arrives with share
  // 0. The first test passes, but the second fails because the newcomer does not tolerate the
  // existing reader, so the opens conflict.
  return denied(access, a.share) || denied(a.access, share);
}

// Called with Shares().mutex held.
bool ConflictsWithOpens(const FileKey& key, DWORD access, DWORD share) {
  // A file nobody has open gives an empty range, and so no conflict.
  auto range = Shares().opens.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    if (Conflicts(*it->second, access, share)) return true;
  }
  return false;
}

// Owns one open descriptor and its entry in the share table. Its lifetime is the lifetime of the
// open: creation registers the sharing record, destruction withdraws it and closes the descriptor.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, std::string path, DWORD access, DWORD share, FileKey key)
      : fd_(fd), path_(std::move(path)), record_{access, share}, key_(key) {
    // The table keeps the address of record_, so the object must stay where it was built;
    // make_shared and the deleted copy operations see to that.
    Shares().opens.emplace(key_, &record_);  // the caller holds the table mutex
  }
  ~FileObject() override {
    {
      // The lock covers only the table work. The descriptor is still open here, which keeps the
      // inode from being reused, so key_ cannot have come to mean another file.
      std::lock_guard<std::mutex> lock(Shares().mutex);
      auto range = Shares().opens.equal_range(key_);
      for (auto it = range.first; it != range.second; ++it) {
        // Matched by address, since other opens of the same file share the key and may carry equal
        // access and share values.
        if (it->second == &record_) {
          Shares().opens.erase(it);
          break;
        }
      }
    }
    ::close(fd_);
  }
  // A copy would close the same descriptor twice and would have no table entry of its own.
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  int fd() const { return fd_; }
  // The name as given to the open; SetFileTime falls back on it when the descriptor cannot change
  // times.
  const std::string& path() const { return path_; }
  bool CanRead() const { return record_.access & GENERIC_READ; }
  bool CanWrite() const { return record_.access & GENERIC_WRITE; }
  FileKey key() const { return key_; }

 private:
  int fd_;
  std::string path_;
  OpenRecord record_;
  FileKey key_;
};

// The single way to open a file here. It checks the arguments, opens or creates the name, then
// applies the sharing rules to the file actually opened, and only after that truncates. Returns
// null with the last error set on failure; on success the last error is set too, to tell whether
// the file was already there.
std::shared_ptr<FileObject> OpenFileObject(const char* name, DWORD access, DWORD share, DWORD disposition,
                                           DWORD flags) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool wantsData = (access & kDataAccess) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const bool creates = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  if (disposition == TRUNCATE_EXISTING && !write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }

  int openFlags = O_CLOEXEC;
  // O_PATH names the file without opening its contents, so no read permission on it is needed, but
  // reads, writes and locks on such a descriptor fail.
  if (!wantsData) {
    openFlags |= O_PATH;
  } else if (write) {
    openFlags |= (access & GENERIC_READ) ? O_RDWR : O_WRONLY;
  } else {
    openFlags |= O_RDONLY;
  }
  if (flags & FILE_FLAG_WRITE_THROUGH) openFlags |= O_DSYNC;
  // The umask still narrows these bits: 0666 under umask 022 becomes 0644.
  const mode_t createMode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

  // Held until return, so the sharing check and the registration in FileObject's constructor are
  // one step for the other threads.
  std::lock_guard<std::mutex> lock(Shares().mutex);
  int fd = -1;
  bool existed = false;
  // The name can change between stat and open. If it vanishes, open gives ENOENT and a creating
  // disposition tries again; if it appears, O_EXCL gives EEXIST and the next pass opens it as
  // existing. The limit of 8 passes keeps this from going on forever.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    struct stat st;
    if (::stat(name, &st) == 0) {
      existed = true;
      if (disposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return nullptr;
      }
      if (S_ISDIR(st.st_mode)) {
        // Folders need the backup flag, and even then can be neither written nor truncated.
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || write || truncates) {
          SetLastError(ERROR_ACCESS_DENIED);
          return nullptr;
        }
      } else if ((write || truncates) && IsReadOnlyFile(st.st_mode)) {
        // Tested on the mode bits rather than left to open, which would let a privileged user
        // write to the file anyway.
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      // No O_TRUNC here: an open later refused for sharing must leave the contents untouched.
      fd = ::open(name, openFlags);
      if (fd < 0 && !(errno == ENOENT && creates)) {
        SetLastErrorFromErrno(errno, name);
        return nullptr;
      }
    } else {
      if (errno != ENOENT || !creates) {
        SetLastErrorFromErrno(errno, name);
        return nullptr;
      }
      // An earlier pass may have set this to true. Left so, a failure below would leave behind the
      // file created here, and success would report ERROR_ALREADY_EXISTS.
      existed = false;
      // O_PATH cannot create; a name-only open of a new file is made read-only.
      const int createFlags = (wantsData ? openFlags : (O_CLOEXEC | O_RDONLY)) | O_CREAT | O_EXCL;
      fd = ::open(name, createFlags, createMode);
      if (fd < 0 && errno != EEXIST) {
        SetLastErrorFromErrno(errno, name);
        return nullptr;
      }
    }
  }
  if (fd < 0) {
    // A dangling symbolic link (never written through), or a name that kept
    // appearing and vanishing.
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Undoes the open after a late failure. The name is removed only if this call created it; a file
  // that was already there is kept.
  auto fail = [&](DWORD error) -> std::shared_ptr<FileObject> {
    ::close(fd);
    if (!existed) ::unlink(name);
    SetLastError(error);
    return nullptr;
  };

  // Asks the descriptor, not the name, because the name may point to another file by now; the key
  // must belong to what was opened.
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(ErrorFromErrno(errno));
  const FileKey key{st.st_dev, st.st_ino};
  if (ConflictsWithOpens(key, access, share)) return fail(ERROR_SHARING_VIOLATION);
  if (wantsData) {
    // Other processes: an open without sharing excludes every other open.
    const int mode = (share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == 0 ? LOCK_EX : LOCK_SH;
    // LOCK_NB keeps the call from waiting with the table mutex held. Only a lock held elsewhere
    // refuses the open; other flock errors, such as a file system without locks, are passed over.
    if (::flock(fd, mode | LOCK_NB) != 0 && errno == EWOULDBLOCK) return fail(ERROR_SHARING_VIOLATION);
  }
  if (existed && truncates) {
    if (::ftruncate(fd, 0) != 0) return fail(ErrorFromErrno(errno));
    if (disposition == CREATE_ALWAYS) {
      // The read-only flag strips the write bits, so 0644 becomes 0444; without the flag the old
      // mode stays. The descriptor already open keeps its write access.
      const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~kWriteBits) : st.st_mode;
      if ((mode & 07777) != (st.st_mode & 07777)) ::fchmod(fd, mode & 07777);
    }
  }
  auto object = std::make_shared<FileObject>(fd, name, access, share, key);
  // A success can carry ERROR_ALREADY_EXISTS, which is how callers of CREATE_ALWAYS and
  // OPEN_ALWAYS learn that the file was not new.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return object;
}

// The returned reference keeps the descriptor open for the length of the caller's operation. On
// null the last error is already set, so callers just return their failure value.
std::shared_ptr<FileObject> LookupFile(HANDLE file) {
  auto object = LookupHandleAs<FileObject>(file);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

bool StatAt(int dirfd, const char* path, bool noFollow, struct statx* out) {
  int flags = AT_STATX_SYNC_AS_STAT | (noFollow ? AT_SYMLINK_NOFOLLOW : 0);
  // With AT_EMPTY_PATH an empty path means the file behind `dirfd` itself, which is how
  // GetFileTime asks about an open handle.
  if (*path == '\0') flags |= AT_EMPTY_PATH;
  if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, out) != 0) {
    // The path is passed on only when it is relative to the working directory; under another
    // folder it would name the wrong place.
    SetLastErrorFromErrno(errno, dirfd == AT_FDCWD ? std::string(path) : std::string());
    return false;
  }
  return true;
}

FILETIME FromStatx(const struct statx_timestamp& t) {
  timespec ts{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
  return FileTimeFromTimespec(ts);
}

// Writes all of `count` bytes, retrying after interruptions and short writes.
bool WriteAll(int fd, const BYTE* data, size_t count, size_t* done) {
  *done = 0;
  while (*done < count) {
    const ssize_t n = ::write(fd, data + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    *done += static_cast<size_t>(n);
  }
  return true;
}

// Copies the bytes of `from` into `to` (both open); false with the last error set.
bool CopyBytes(int from, int to) {
  // 64 KiB per round, held on the heap rather than the stack.
  static constexpr size_t kChunk = 1 << 16;
  auto buffer = std::make_unique<BYTE[]>(kChunk);
  for (;;) {
    const ssize_t n = ::read(from, buffer.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (n == 0) return true;
    size_t done;
    if (!WriteAll(to, buffer.get(), static_cast<size_t>(n), &done)) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
}

// Examples: "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

FILETIME FileTimeFromTimespec(const timespec& ts) {
  // Works in 100 ns units and drops the remainder: 1 s and 250 ns become 10000000 + 2 = 10000002
  // units, before the shift to 1601.
  const LONGLONG units = static_cast<LONGLONG>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
  const LONGLONG value = units + static_cast<LONGLONG>(kUnixEpochAsFileTime);
  // Times before 1601 cannot be expressed and become 0.
  const ULONGLONG v = value < 0 ? 0 : static_cast<ULONGLONG>(value);
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFF), static_cast<DWORD>(v >> 32)};
}

timespec TimespecFromFileTime(const FILETIME& ft) {
  const ULONGLONG v = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  const LONGLONG units = static_cast<LONGLONG>(v - kUnixEpochAsFileTime);  // wraps to negative before 1970
  LONGLONG sec = units / 10000000LL;
  LONGLONG rest = units % 10000000LL;
  // C++ division rounds toward zero, but tv_nsec must not be negative. One unit before 1970 gives
  // sec 0 and rest -1, corrected to sec -1 and rest 9999999, that is 999999900 ns.
  if (rest < 0) {
    rest += 10000000LL;
    --sec;
  }
  return timespec{static_cast<time_t>(sec), static_cast<long>(rest * 100)};
}

bool QueryAttributeData(int dirfd, const char* path, const char* name, bool noFollow,
                        WIN32_FILE_ATTRIBUTE_DATA* data) {
  struct statx sx;
  if (!StatAt(dirfd, path, noFollow, &sx)) return false;
  DWORD attributes = 0;
  if (S_ISDIR(sx.stx_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (IsReadOnlyFile(sx.stx_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
  // "." and ".." are folder references, not hidden names. A null `name` skips the test.
  if (name && name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  struct statx link;
  // A followed stat describes the target and hides the link, so a second stat without following
  // detects it. An empty path has no link to look at.
  if (S_ISLNK(sx.stx_mode) ||
      (!noFollow && *path != '\0' && StatAt(dirfd, path, true, &link) && S_ISLNK(link.stx_mode))) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  }
  // NORMAL stands alone: it is reported only when no other attribute applies.
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  data->dwFileAttributes = attributes;
  // The mask tells whether the file system really supplied a birth time; without that bit the
  // field holds no usable value.
  data->ftCreationTime = FromStatx((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
  data->ftLastAccessTime = FromStatx(sx.stx_atime);
  data->ftLastWriteTime = FromStatx(sx.stx_mtime);
  const ULONGLONG size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  return true;
}

}  // namespace gk::kernel

using gk::kernel::FileObject;
using gk::kernel::LookupFile;

HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, void*, DWORD disposition, DWORD flagsAndAttributes,
                  HANDLE) {
  auto object = gk::kernel::OpenFileObject(name, access, share, disposition, flagsAndAttributes);
  if (!object) return INVALID_HANDLE_VALUE;
  // Saved across RegisterHandle, so that the caller sees the result of the open whatever
  // registration does to the last error.
  const DWORD error = GetLastError();  // ERROR_ALREADY_EXISTS tells an open of an existing file
  HANDLE handle = gk::kernel::RegisterHandle(std::move(object));
  SetLastError(error);
  return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, void* overlapped) {
  // Cleared before any check, so a failed call never leaves an old count behind.
  if (read) *read = 0;
  auto f = LookupFile(file);
  if (!f) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->CanRead()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  size_t done = 0;
  BYTE* out = static_cast<BYTE*>(buffer);
  // Keeps reading after a short read, so fewer than `count` bytes on success means the end of the
  // file was reached.
  while (done < count) {
    const ssize_t n = ::read(f->fd(), out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      gk::kernel::SetLastErrorFromErrno(errno);
      if (read) *read = static_cast<DWORD>(done);
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (read) *read = static_cast<DWORD>(done);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, void* overlapped) {
  if (written) *written = 0;
  auto f = LookupFile(file);
  if (!f) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  size_t done = 0;
  const bool ok = gk::kernel::WriteAll(f->fd(), static_cast<const BYTE*>(buffer), count, &done);
  // Set on failure too, so the caller learns how much reached the file.
  if (written) *written = static_cast<DWORD>(done);
  if (!ok) {
    gk::kernel::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = LookupFile(file);
  if (!f) return FALSE;
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::fsync(f->fd()) != 0) {
    gk::kernel::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
  auto f = LookupFile(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  int64_t move = distance;
  // Both halves go through unsigned types so the low one is not sign-extended. High -1 with
  // distance -10 joins to 0xFFFFFFFFFFFFFFF6, a move of -10; high 0 with distance -1 is a move
  // forward by 4294967295.
  if (high) move = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                        static_cast<uint32_t>(distance));
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = ::lseek(f->fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = ::fstat(f->fd(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  } else if (method != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    gk::kernel::SetLastErrorFromErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target;
  // The target is worked out and checked before the file position is touched, so a refused move
  // leaves it where it was.
  if (__builtin_add_overflow(base, move, &target) || target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the answer must fit, and must not look like the failure value.
  if (!high && target >= static_cast<int64_t>(INVALID_SET_FILE_POINTER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (::lseek(f->fd(), target, SEEK_SET) < 0) {
    gk::kernel::SetLastErrorFromErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (high) *high = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFF);
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = LookupFile(file);
  if (!f) return FALSE;
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Cuts the file at the current position, or extends it with zeros when the position lies past
  // the end.
  const off_t position = ::lseek(f->fd(), 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(f->fd(), position) != 0) {
    gk::kernel::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  auto f = LookupFile(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (::fstat(f->fd(), &st) != 0) {
    gk::kernel::SetLastErrorFromErrno(errno);
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high) {
    *high = static_cast<DWORD>(size >> 32);
  } else if (size >= INVALID_FILE_SIZE) {
    SetLastError(ERROR_FILE_TOO_LARGE);  // a size cut to 32 bits would be a wrong answer
    return INVALID_FILE_SIZE;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL DeleteFile(LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st;
  // lstat looks at a symbolic link itself: the link is what gets removed, and opens of its target,
  // listed under the target's inode, do not block that.
  if (::lstat(name, &st) != 0) {
    gk::kernel::SetLastErrorFromErrno(errno, name);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode) || gk::kernel::IsReadOnlyFile(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(gk::kernel::Shares().mutex);
  // Deleting is treated as an open with DELETE access that shares everything, so it conflicts only
  // with opens that did not grant FILE_SHARE_DELETE. The mutex stays held through unlink, so no
  // new open in this process slips in between.
  if (gk::kernel::ConflictsWithOpens({st.st_dev, st.st_ino}, DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (::unlink(name) != 0) {
    gk::kernel::SetLastErrorFromErrno(errno, name);
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (from == nullptr || to == nullptr || *to == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Sharing only reads refuses a source that this process has open for writing. It also makes
  // copying a file onto itself fail, since the target open below conflicts with this one.
  auto source = gk::kernel::OpenFileObject(from, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (!source) return FALSE;
  struct stat st;
  if (::fstat(source->fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // An existing target must be writable and not in use, as if it were opened for
  // writing; it is held open until it is replaced.
  std::shared_ptr<FileObject> target;
  struct stat tst;
  if (::stat(to, &tst) == 0) {
    if (failIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    // OPEN_EXISTING does not truncate, so the old contents survive until the rename.
    target = gk::kernel::OpenFileObject(to, GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    if (!target) return FALSE;
  }

  // The same folder means the same file system, which rename needs. "out/a.txt" is written as
  // "out/.a.txt.copy-XXXXXX", with mkostemp replacing the six X's.
  std::string temp = gk::kernel::FolderOf(to) + "/." + gk::kernel::LastComponent(to) + ".copy-XXXXXX";
  const int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    gk::kernel::SetLastErrorFromErrno(errno, to);
    return FALSE;
  }
  bool ok = gk::kernel::CopyBytes(source->fd(), out);
  if (ok) {
    // Set after the bytes, because writing would move the last-write time again.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    // mkostemp creates the file with mode 0600, so the source's mode has to be applied. fsync
    // comes before the rename so that the new name does not point at data not yet on disk.
    if (::fchmod(out, st.st_mode & 07777) != 0 || ::fsync(out) != 0) {
      gk::kernel::SetLastErrorFromErrno(errno);
      ok = false;
    }
  }
  // A close error counts, but does not replace the last error of an earlier failure.
  if (::close(out) != 0 && ok) {
    gk::kernel::SetLastErrorFromErrno(errno);
    ok = false;
  }
  if (ok) {
    // The target may have appeared since the stat above; RENAME_NOREPLACE makes the kernel check
    // again in the same step as the rename.
    const int r = failIfExists ? ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to, RENAME_NOREPLACE)
                               : ::rename(temp.c_str(), to);
    if (r != 0) {
      SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : gk::kernel::ErrorFromErrno(errno, to));
      ok = false;
    }
  }
  if (!ok) ::unlink(temp.c_str());
  else SetLastError(ERROR_SUCCESS);
  return ok ? TRUE : FALSE;
}

BOOL MoveFile(LPCSTR from, LPCSTR to) {
  if (from == nullptr || to == nullptr || *from == '\0' || *to == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return TRUE;
  int error = errno;
  if (error == EINVAL) {  // the file system cannot refuse replacing by itself
    struct stat st;
    if (::lstat(to, &st) == 0) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (::rename(from, to) == 0) return TRUE;
    // A failed plain rename goes on through the same handling below, including the copy for EXDEV.
    error = errno;
  }
  if (error == EXDEV) {
    struct stat st;
    // Only regular files are copied across file systems; a folder or a link falls through and
    // reports the EXDEV error.
    if (::lstat(from, &st) == 0 && S_ISREG(st.st_mode)) {
      if (!CopyFile(from, to, TRUE)) return FALSE;
      if (::unlink(from) != 0) {
        // Kept because the next unlink may overwrite errno.
        const int unlinkError = errno;
        ::unlink(to);  // keep one copy only: the original
        gk::kernel::SetLastErrorFromErrno(unlinkError, from);
        return FALSE;
      }
      return TRUE;
    }
  }
  SetLastError(error == EEXIST || error == ENOTEMPTY ? ERROR_ALREADY_EXISTS
                                                     : gk::kernel::ErrorFromErrno(error, from));
  return FALSE;
}

DWORD GetFileAttributes(LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!gk::kernel::QueryAttributeData(AT_FDCWD, name, gk::kernel::LastComponent(name), false, &data)) {
    return INVALID_FILE_ATTRIBUTES;
  }
  return data.dwFileAttributes;
}

BOOL SetFileAttributes(LPCSTR name, DWORD attributes) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st;
  if (::stat(name, &st) != 0) {
    gk::kernel::SetLastErrorFromErrno(errno, name);
    return FALSE;
  }
  if (!S_ISREG(st.st_mode)) return TRUE;  // folders keep their permissions
  mode_t mode = st.st_mode & 07777;
  // Setting the attribute turns 0664 into 0444. Clearing it adds only the owner's write bit, 0444
  // to 0644, and leaves a file that has some write bit as it is.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~gk::kernel::kWriteBits;
  } else if ((mode & gk::kernel::kWriteBits) == 0) {
    mode |= S_IWUSR;
  }
  if (mode != (st.st_mode & 07777) && ::chmod(name, mode) != 0) {
    gk::kernel::SetLastErrorFromErrno(errno, name);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileAttributesEx(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (name == nullptr || *name == '\0' || level != GetFileExInfoStandard || info == nullptr) {
    SetLastError(name == nullptr || *name == '\0' ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!gk::kernel::QueryAttributeData(AT_FDCWD, name, gk::kernel::LastComponent(name), false, &data)) {
    return FALSE;
  }
  *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info) = data;
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = LookupFile(file);
  if (!f) return FALSE;
  WIN32_FILE_ATTRIBUTE_DATA data;
  // The empty path selects the open file itself, so the answer holds even after a rename. No name
  // is needed, as the attributes are not used.
  if (!gk::kernel::QueryAttributeData(f->fd(), "", nullptr, false, &data)) return FALSE;
  if (creation) *creation = data.ftCreationTime;
  if (lastAccess) *lastAccess = data.ftLastAccessTime;
  if (lastWrite) *lastWrite = data.ftLastWriteTime;
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto f = LookupFile(file);
  if (!f) return FALSE;
  timespec times[2];
  // UTIME_OMIT leaves a time unchanged when its pointer is null.
  times[0] = lastAccess ? gk::kernel::TimespecFromFileTime(*lastAccess) : timespec{0, UTIME_OMIT};
  times[1] = lastWrite ? gk::kernel::TimespecFromFileTime(*lastWrite) : timespec{0, UTIME_OMIT};
  // A name-only open has no descriptor that can change times; its path can.
  if (::futimens(f->fd(), times) != 0 &&
      (errno != EBADF || ::utimensat(AT_FDCWD, f->path().c_str(), times, 0) != 0)) {
    gk::kernel::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectory(LPCSTR name, void*) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (::mkdir(name, 0777) != 0) {
    // For mkdir, ENOENT means that a folder on the way is missing, so the error is reported as a
    // path problem rather than a missing file.
    gk::kernel::SetLastErrorFromErrno(errno == ENOENT ? ENOTDIR : errno, name);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectory(LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st;
  // lstat makes a link to a folder count as a non-folder. If lstat itself fails, rmdir below fails
  // as well and supplies the error.
  if (::lstat(name, &st) == 0 && !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (::rmdir(name) != 0) {
    gk::kernel::SetLastErrorFromErrno(errno, name);
    return FALSE;
  }
  return TRUE;
}
