// One registry root kept in one file, e.g. ~/.config/glimmerkit/current-user.reg.
//
// Reading: the parsed tree is cached together with an open descriptor of the file
// it came from; a read re-parses only when the path now names another file (or the
// same file with another size or time), so changes by another running copy of the
// program are seen on the next call. Holding the descriptor keeps the old file's
// inode alive, so its number cannot be reused by a newer file.
//
// Writing: under an exclusive flock on "<name>.lock" the file is read again, the
// change is applied to a copy of the tree, and the result goes to a new temporary
// file in the same folder, which is flushed, renamed over the store and followed
// by a flush of the folder. A crash at any point leaves either the old or the new
// complete file; temporary files that a killed writer left behind are removed by
// the next writer (only writers under the lock create them).
//
// A file that cannot be parsed is renamed to "<name>.corrupt-<date>-<time>", one
// line on stderr says so, and the store continues empty, so the program starts with
// its defaults and the user's old file is kept. When even the rename fails, every
// call on the store fails with ERROR_REGISTRY_CORRUPT and the file is left alone.
//
// Not thread-safe: the caller serialises all calls.
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/registry/regtree.h"

struct stat;

namespace gk::registry {

class RegFile {
 public:
  // `folder` is where the store lives (created with mode 0700 on the first write);
  // `name` the file name without folder. While the file does not exist the store
  // reads as `absent`; the first write starts from it.
  RegFile(std::string folder, std::string name, RegTree absent = RegTree());
  ~RegFile();
  RegFile(const RegFile&) = delete;
  RegFile& operator=(const RegFile&) = delete;

  // Brings the cached tree up to date; on success *tree points at it until the next call.
  LONG Read(const RegTree** tree);

  // Applies `change` to a copy of the current tree; when it answers ERROR_SUCCESS
  // and the tree differs, writes the result. The change's own error is passed on.
  LONG Modify(const std::function<LONG(RegTree&)>& change);

  const std::string& path() const { return path_; }

 private:
  struct Identity {
    unsigned long long dev = 0, ino = 0;
    long long size = -1, mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const Identity&) const = default;
  };

  static Identity IdentityOf(const struct stat& st);
  LONG Refresh(bool locked);
  LONG MoveAside(const Identity& bad, const std::string& why);
  LONG Commit(const RegTree& tree);
  void RemoveStaleTemporaries();
  void Hold(int fd, const Identity& id);

  std::string folder_, name_, path_;
  RegTree absent_;
  RegTree tree_;
  int heldFd_ = -1;
  Identity held_;
  bool broken_ = false;
};

// Called after a new store file is complete and flushed, just before it replaces
// the old one. Lets the tests kill a writer at the worst moment; null by default.
void SetBeforeReplaceHook(void (*hook)());

// The folder of the stores: $XDG_CONFIG_HOME/glimmerkit when that is an absolute
// path, else $HOME/.config/glimmerkit; empty when neither can be found.
std::string StoreFolder();

}  // namespace gk::registry
