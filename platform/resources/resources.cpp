/*
 * Looks up strings and typed binary resources in tables compiled into the program. A module handle
 * is the address of such a table and a resource handle the address of its entry, so finding,
 * loading and locking only pass pointers along, and nothing needs releasing. Strings are found by
 * binary search; the binary list is scanned in order and the first match wins.
 */
#include "platform/resources/resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/base/winerror.h"

namespace {

// The handle is cast back unchecked, so it must be null or hold the address of a ModuleTable.
const gk::res::ModuleTable* TableOf(HINSTANCE module) {
  if (module == nullptr) return &gk::res::kProgramResources;
  return reinterpret_cast<const gk::res::ModuleTable*>(module);
}

// Numbered and named entries never match each other: an integer or "#123" needs an entry without a
// name, and other text is compared without regard to case.
bool NameMatches(LPCSTR wanted, unsigned id, const char* name) {
  if (IS_INTRESOURCE(wanted)) return name == nullptr && id == reinterpret_cast<ULONG_PTR>(wanted);
  if (wanted[0] == '#') {  // "#123" names resource 123
    char* end = nullptr;
    unsigned long v = std::strtoul(wanted + 1, &end, 10);
    // Trailing characters rule the number out: "#12a" stops at 'a' and matches nothing.
    return *end == '\0' && name == nullptr && id == v;
  }
  return name != nullptr && strcasecmp(name, wanted) == 0;
}

bool TypeMatches(LPCSTR wanted, unsigned typeId, const char* typeName) {
  if (IS_INTRESOURCE(wanted)) return typeName == nullptr && typeId == reinterpret_cast<ULONG_PTR>(wanted);
  return typeName != nullptr && strcasecmp(typeName, wanted) == 0;
}

}  // namespace

HINSTANCE GetProgramInstance() {
  return GkModuleFromTable(&gk::res::kProgramResources);
}

HINSTANCE AfxGetResourceHandle() { return GetProgramInstance(); }

HINSTANCE GkModuleFromTable(const gk::res::ModuleTable* table) {
  return reinterpret_cast<HINSTANCE>(const_cast<gk::res::ModuleTable*>(table));
}

const char* GkFindString(HINSTANCE module, UINT id, size_t* size) {
  const gk::res::ModuleTable* t = TableOf(module);
  const gk::res::StringEntry* end = t->strings + t->stringCount;
  const gk::res::StringEntry* it = std::lower_bound(
      t->strings, end, id, [](const gk::res::StringEntry& e, UINT v) { return e.id < v; });
  // lower_bound stops at the first id not below the wanted one, which may be a larger id.
  if (it == end || it->id != id) return nullptr;
  if (size) *size = it->size;
  return it->text;
}

int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int bufferMax) {
  if (buffer == nullptr || bufferMax <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Done before the lookup so that a missing string leaves an empty text.
  buffer[0] = '\0';
  size_t size = 0;
  const char* text = GkFindString(module, id, &size);
  if (text == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // One byte is kept for the terminator. With the bytes 61 C3 A9 and a bufferMax of 3, n starts at
  // 2; text[2] is the continuation byte A9, so n drops to 1 and only 61 is copied.
  size_t n = std::min(size, static_cast<size_t>(bufferMax) - 1);
  // Step back over continuation bytes so that no character is cut in half.
  if (n < size)
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const gk::res::ModuleTable* t = TableOf(module);
  // Separates an unknown type from an unknown name within a known type when the scan fails.
  bool typeSeen = false;
  for (size_t i = 0; i < t->binaryCount; ++i) {
    const gk::res::BinaryEntry& e = t->binaries[i];
    if (!TypeMatches(type, e.typeId, e.typeName)) continue;
    typeSeen = true;
    if (NameMatches(name, e.id, e.name))
      return reinterpret_cast<HRSRC>(const_cast<gk::res::BinaryEntry*>(&e));
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<HGLOBAL>(resource);
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(reinterpret_cast<const gk::res::BinaryEntry*>(resource)->size);
}

LPVOID LockResource(HGLOBAL loaded) {
  if (loaded == nullptr) return nullptr;
  const auto* e = reinterpret_cast<const gk::res::BinaryEntry*>(loaded);
  return const_cast<unsigned char*>(e->data);
}

BOOL FreeResource(HGLOBAL) { return FALSE; }
