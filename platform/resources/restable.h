// The layout of a compiled resource module, as the resource compiler (res/rescomp.cpp)
// writes it. A module is a sorted string table plus a list of typed binary resources.
#pragma once

#include <cstddef>

namespace gk::res {

struct StringEntry {
  unsigned id;
  const char* text;  // UTF-8, NUL-terminated
  size_t size;       // bytes, without the terminator
};

struct BinaryEntry {
  unsigned typeId;       // RT_* number, or 0 when the type has a name
  const char* typeName;  // e.g. "PNGImage"; nullptr for numbered types
  unsigned id;           // resource id, or 0 when the resource has a name
  const char* name;      // upper-case name; nullptr for numbered resources
  const unsigned char* data;
  size_t size;
};

struct ModuleTable {
  const StringEntry* strings;  // sorted by id
  size_t stringCount;
  const BinaryEntry* binaries;
  size_t binaryCount;
};

// The program's own resources, compiled from res/.
extern const ModuleTable kProgramResources;

}  // namespace gk::res
