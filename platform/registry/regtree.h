// The contents of one registry root in memory, and its text form on disk.
//
// A tree is a flat map of keys by their case-folded path ("software\glimmerkit"),
// each key keeping the spelling it was first created with and its values by
// case-folded name. The root key itself has the empty path and always exists.
//
// Text form (UTF-8, one item per line, LF or CR LF):
//
//   glimmerkit-registry 1
//   key "Software\\Glimmerkit\\ResizeCommand"
//   value "Width" dword 0x00000320
//   value "Title" sz "two\nlines"
//
// Names and strings are quoted with the escapes \\ \" \n \r \t and \xHH, so any
// byte (a newline, a zero, an invalid UTF-8 byte) survives. A key line opens the
// key its value lines belong to; its parents exist implicitly. Blank lines and
// lines starting with '#' are ignored. Anything else makes the whole text invalid:
// ParseRegistryText reports where, and the caller decides what to do with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace gk::registry {

// Largest value data a store accepts, and largest store file it reads.
constexpr size_t kMaxValueBytes = 16u << 20;
constexpr size_t kMaxStoreBytes = 256u << 20;

constexpr DWORD kTypeSz = 1;     // REG_SZ
constexpr DWORD kTypeDword = 4;  // REG_DWORD

struct RegValue {
  std::string name;  // as first written
  DWORD type = 0;
  std::string data;  // REG_SZ: the text without a terminating zero; REG_DWORD: 4 bytes LE
};

struct RegKey {
  std::string path;                        // as first written, '\' between the parts
  std::map<std::string, RegValue> values;  // by folded name
};

// Case folding of key paths and value names: ASCII letters only, like the names
// the program uses; other bytes compare exactly.
std::string FoldName(std::string_view name);

class RegTree {
 public:
  RegTree();

  // The key at a folded path, or null.
  RegKey* Find(const std::string& folded);
  const RegKey* Find(const std::string& folded) const;
  // Creates the key and its missing parents; `path` is the spelling for new parts.
  // Returns the key and whether it was new.
  RegKey& Create(std::string_view path, bool* created);
  bool HasSubKeys(const std::string& folded) const;
  // Removes a key that has no sub-keys; false for the root or a missing key.
  bool Remove(const std::string& folded);

  bool operator==(const RegTree& other) const;

  const std::map<std::string, RegKey>& keys() const { return keys_; }

 private:
  std::map<std::string, RegKey> keys_;
};

// Joins a base key path and a sub-key path, dropping empty parts (a leading,
// trailing or doubled backslash).
std::string JoinKeyPath(std::string_view base, std::string_view sub);

std::string FormatRegistryText(const RegTree& tree);

struct ParseResult {
  bool ok = false;
  size_t line = 0;  // where the text went wrong
  std::string reason;
};
ParseResult ParseRegistryText(std::string_view text, RegTree* tree);

}  // namespace gk::registry
