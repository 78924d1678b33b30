/*
 * Makes, ages out and removes the folders in the user's cache that hold copies of mailed pictures.
 * NewMailSendFolder gets the root from MailCopiesFolder, clears old sends and makes a fresh
 * sub-folder; RemoveMailSendFolder takes one back. Both removals accept only real folders of the
 * user with the send prefix and delete them through RemoveEntryAt, relative to the open root.
 * Makers report failure as an empty string, while removers pass over it silently.
 */
#include "app/MailFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/kernel/paths.h"

namespace {

// A real folder (no link) of this user.
bool IsOwnFolder(const struct stat& info) { return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid(); }

// Makes `path` a folder of the user's own, owner only; false when it is anything else.
bool MakeOwnFolder(const std::string& path) {
  // An existing entry is no error here; the checks below decide whether it will do.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  // lstat looks at the entry itself, so a link to a folder counts as a link and is refused.
  if (::lstat(path.c_str(), &info) != 0 || !IsOwnFolder(info)) return false;
  // A folder found with 0755, say, is narrowed to 0700.
  if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// Removes the entry `name` of the open folder `parent`: a folder with everything in it
// (opened without following a link), anything else (a link included) as it is.
void RemoveEntryAt(int parent, const char* name) {
  // Files and links go at once, a link without its target. EISDIR or EPERM is how unlink refuses a
  // folder; any other error ends the attempt.
  if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // On success the stream owns the descriptor and closedir closes it, so it is closed by hand only
  // on failure.
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  // Names are collected first, because removing entries while readdir is still walking may change
  // what it returns.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  for (const std::string& inner : names) RemoveEntryAt(::dirfd(folder), inner.c_str());
  ::closedir(folder);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Refusing '/' keeps the name to one level: "send-a/.." does not pass.
bool IsSendName(const char* name) {
  return std::strncmp(name, mail_folder::kSendPrefix, std::strlen(mail_folder::kSendPrefix)) == 0 &&
         std::strchr(name, '/') == nullptr;
}

}  // namespace

std::string MailCopiesFolder() {
  std::string cache;
  const char* cacheHome = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // Only absolute paths count; a relative XDG_CACHE_HOME falls through to HOME.
  if (cacheHome != nullptr && cacheHome[0] == '/') {
    cache = cacheHome;
  } else if (home != nullptr && home[0] == '/') {
    cache = gk::JoinPath(home, ".cache");
  } else {
    return std::string();
  }
  // The levels up to the cache folder as the user has them (made when missing); ours
  // must be real folders of the user's own.
  for (size_t at = 1; at != std::string::npos;) {
    // For "/home/u/.cache" this makes "/home", "/home/u" and then the whole path, where find
    // returns npos and the loop ends. Results are ignored, since existing levels fail normally and
    // a missing one shows up in MakeOwnFolder.
    at = cache.find('/', at + 1);
    ::mkdir(cache.substr(0, at).c_str(), 0700);
  }
  const std::string own = gk::JoinPath(cache, "glimmerkit");
  const std::string mail = gk::JoinPath(own, "mail");
  // The order matters, as mkdir makes one level at a time.
  if (!MakeOwnFolder(own) || !MakeOwnFolder(mail)) return std::string();
  return mail + "/";
}

void RemoveOldMailSends(const std::string& root, std::chrono::seconds age) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  // Age counts from the folder's modification time, which moves when entries are added, removed or
  // renamed in it. A folder exactly at the limit stays.
  const time_t oldest = std::time(nullptr) - static_cast<time_t>(age.count());
  std::vector<std::string> old;
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsSendName(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (IsOwnFolder(info) && info.st_mtime < oldest) old.emplace_back(entry->d_name);
  }
  for (const std::string& name : old) RemoveEntryAt(::dirfd(folder), name.c_str());
  ::closedir(folder);
}

std::string NewMailSendFolder() {
  const std::string root = MailCopiesFolder();
  if (root.empty()) return std::string();
  RemoveOldMailSends(root);
  std::string pattern = root + mail_folder::kSendPrefix + "XXXXXX";
  // mkdtemp replaces the six X in place, so the pattern must be writable and holds the real name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  return pattern + "/";
}

void RemoveMailSendFolder(const std::string& folder) {
  const std::string root = MailCopiesFolder();
  // The root ends with '/', so a neighbour such as "mailbox/" does not match, and the root itself
  // is refused for its length.
  if (root.empty() || folder.size() <= root.size() || folder.compare(0, root.size(), root) != 0) return;
  // What is left of ".../mail/send-a1B2c3/" is "send-a1B2c3/"; its closing slash must go, because
  // IsSendName refuses one.
  std::string name = folder.substr(root.size());
  while (!name.empty() && name.back() == '/') name.pop_back();
  if (!IsSendName(name.c_str())) return;
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnFolder(info)) RemoveEntryAt(fd, name.c_str());
  ::close(fd);
}
