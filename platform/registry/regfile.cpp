/*
 * Keeps a registry tree in step with one file on disk. A read goes through Refresh, which compares
 * the file's identity with the one held, parses only on a difference and hands unreadable files to
 * MoveAside. A change goes through Modify, which takes the store's lock, refreshes, alters a copy
 * of the tree and lets Commit replace the file. The cached tree, the held descriptor with its
 * identity and the broken mark must change together, since the next Refresh decides from them
 * whether the cache can answer.
 */
#include "platform/registry/regfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/base/winerror.h"

namespace gk::registry {

namespace {

void (*g_beforeReplace)() = nullptr;

constexpr const char* kTempInfix = ".tmp-";

LONG ReadError(int err) { return err == EACCES || err == EPERM ? ERROR_ACCESS_DENIED : ERROR_CANTREAD; }
LONG WriteError(int err) {
  return err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
}

// Creates the folder and its missing parents with mode 0700.
bool MakeFolders(const std::string& folder) {
  // Starts at 1 so that the leading slash is not taken for a folder of its own: "/a/b" makes "/a"
  // at position 2 and "/a/b" at position 4, the end of the string.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Holds the exclusive lock of one store while it lives.
class StoreLock {
 public:
  explicit StoreLock(const std::string& lockPath) {
    // The lock is on a file of its own because Commit replaces the store file by rename, and a
    // lock on the old inode would not stop a writer that opens the new one.
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = WriteError(errno);
      return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = ERROR_CANTWRITE;
        return;
      }
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  LONG error() const { return error_; }

 private:
  int fd_ = -1;
  LONG error_ = ERROR_SUCCESS;
};

}  // namespace

void SetBeforeReplaceHook(void (*hook)()) { g_beforeReplace = hook; }

std::string StoreFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/glimmerkit";
  const char* home = std::getenv("HOME");
  std::string base;
  if (home != nullptr && home[0] == '/') {
    base = home;
  } else {
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
      base = found->pw_dir;
    }
  }
  return base.empty() ? std::string() : base + "/.config/glimmerkit";
}

// path_ is built from the members, not the parameters, which have been moved from by then; this
// depends on folder_ and name_ being declared before path_.
RegFile::RegFile(std::string folder, std::string name, RegTree absent)
    : folder_(std::move(folder)), name_(std::move(name)), path_(folder_ + "/" + name_), absent_(std::move(absent)) {}

RegFile::~RegFile() {
  if (heldFd_ >= 0) close(heldFd_);
}

RegFile::Identity RegFile::IdentityOf(const struct stat& st) {
  return Identity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long long>(st.st_mtim.tv_nsec)};
}

// Takes over fd, which may be -1, and closes the one held before. Callers must not close fd
// afterwards.
void RegFile::Hold(int fd, const Identity& id) {
  if (heldFd_ >= 0) close(heldFd_);
  heldFd_ = fd;
  held_ = id;
}

LONG RegFile::Read(const RegTree** tree) {
  const LONG r = Refresh(false);
  if (r == ERROR_SUCCESS) *tree = &tree_;
  return r;
}

LONG RegFile::Refresh(bool locked) {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is a normal state: the store reads as absent_, and the default identity has
    // size -1, which no real file has.
    if (errno != ENOENT) return ReadError(errno);
    Hold(-1, Identity{});
    tree_ = absent_;
    broken_ = false;
    return ERROR_SUCCESS;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return ReadError(err);
  }
  const Identity id = IdentityOf(st);
  // A match counts only while a descriptor is held or the file is known to be broken; in the
  // broken state the same file answers with the error at once, without another parse or message on
  // stderr.
  if (id == held_ && (heldFd_ >= 0 || broken_)) {
    close(fd);
    return broken_ ? ERROR_REGISTRY_CORRUPT : ERROR_SUCCESS;
  }

  std::string text;
  ParseResult parsed;
  RegTree tree;
  if (!S_ISREG(st.st_mode)) {
    parsed.reason = "not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxStoreBytes) {
    parsed.reason = "larger than a store may be";
  } else {
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int err = errno;
        close(fd);
        return ReadError(err);
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
    parsed = ParseRegistryText(text, &tree);
  }
  if (parsed.ok) {
    tree_ = std::move(tree);
    broken_ = false;
    Hold(fd, id);
    return ERROR_SUCCESS;
  }
  close(fd);
  // flock belongs to the open file description, so a caller that already has the lock must pass
  // locked as true: a second StoreLock in the same process would wait for the first one forever.
  if (!locked) {
    // Move the file aside only under the lock, after making sure no other copy
    // of the program has replaced it in the meantime.
    StoreLock lock(folder_ + "/" + name_ + ".lock");
    if (lock.error() != ERROR_SUCCESS) return lock.error();
    // Starts again from open, so the verdict comes from the file as it is under the lock; locked
    // is now true, so this goes one level deep.
    return Refresh(true);
  }
  const std::string why =
      parsed.line != 0 ? "line " + std::to_string(parsed.line) + ": " + parsed.reason : parsed.reason;
  return MoveAside(id, why);
}

LONG RegFile::MoveAside(const Identity& bad, const std::string& why) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  struct tm tmNow;
  localtime_r(&now, &tmNow);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmNow);
  std::string target;
  bool moved = false;
  for (int n = 1; n <= 100 && !moved; ++n) {
    target = path_ + ".corrupt-" + stamp + (n > 1 ? "-" + std::to_string(n) : std::string());
    if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      moved = true;
    } else if (errno == EINVAL || errno == ENOSYS) {
      // A file system without no-replace renames: we hold the lock, so check first.
      struct stat st;
      if (lstat(target.c_str(), &st) != 0 && errno == ENOENT && rename(path_.c_str(), target.c_str()) == 0) {
        moved = true;
      }
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (!moved) {
    std::fprintf(stderr, "glimmerkit: the settings store %s cannot be read (%s) and cannot be moved aside; "
                 "it is left untouched and the settings are not available\n", path_.c_str(), why.c_str());
    // Remembers which file was bad, so that Refresh can recognise it; a replaced or edited file is
    // parsed anew.
    Hold(-1, bad);
    broken_ = true;
    return ERROR_REGISTRY_CORRUPT;
  }
  std::fprintf(stderr, "glimmerkit: the settings store %s cannot be read (%s); it was moved to %s "
               "and the settings start empty\n", path_.c_str(), why.c_str(), target.c_str());
  Hold(-1, Identity{});
  tree_ = absent_;
  broken_ = false;
  return ERROR_SUCCESS;
}

void RegFile::RemoveStaleTemporaries() {
  DIR* dir = opendir(folder_.c_str());
  if (dir == nullptr) return;
  const std::string prefix = name_ + kTempInfix;
  std::vector<std::string> stale;
  while (struct dirent* entry = readdir(dir)) {
    if (std::string_view(entry->d_name).starts_with(prefix)) stale.emplace_back(entry->d_name);
  }
  for (const std::string& file : stale) unlinkat(dirfd(dir), file.c_str(), 0);
  closedir(dir);
}

LONG RegFile::Commit(const RegTree& tree) {
  static unsigned long counter = 0;
  const std::string text = FormatRegistryText(tree);
  // The process id keeps running copies apart and the counter keeps the writes of one process
  // apart; O_EXCL makes the open fail rather than reuse a file.
  const std::string temp =
      path_ + kTempInfix + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return WriteError(errno);
  const auto fail = [&](int err) {
    close(fd);
    unlink(temp.c_str());
    return WriteError(err);
  };
  // The data must reach the disk before the rename, or a crash could leave the store's name on an
  // incomplete file.
  if (!WriteAll(fd, text) || fsync(fd) != 0) return fail(errno);
  // Taken from the temporary file: a rename keeps the inode, size and modification time, so the
  // next Refresh recognises the file as its own and does not parse it.
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(errno);
  if (g_beforeReplace != nullptr) g_beforeReplace();
  if (rename(temp.c_str(), path_.c_str()) != 0) return fail(errno);
  const int dirFd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);  // some file systems refuse; the rename itself has happened
    close(dirFd);
  }
  Hold(fd, IdentityOf(st));
  broken_ = false;
  return ERROR_SUCCESS;
}

LONG RegFile::Modify(const std::function<LONG(RegTree&)>& change) {
  if (!MakeFolders(folder_)) return WriteError(errno);
  StoreLock lock(folder_ + "/" + name_ + ".lock");
  if (lock.error() != ERROR_SUCCESS) return lock.error();
  LONG r = Refresh(true);
  if (r != ERROR_SUCCESS) return r;
  RegTree next = tree_;
  r = change(next);
  // An error or a change without effect ends here with nothing written; tree_ is still the old
  // tree, because only the copy was altered.
  if (r != ERROR_SUCCESS || next == tree_) return r;
  RemoveStaleTemporaries();
  r = Commit(next);
  if (r == ERROR_SUCCESS) tree_ = std::move(next);
  return r;
}

}  // namespace gk::registry
