/*
 * Imitates run-time library loading with a fixed table of modules compiled into the program. A
 * library name is reduced to its bare form and looked up, and the address of the matching entry's
 * resource table serves as the handle. The other calls recognise a handle by comparing it with
 * those addresses, so the table entries must stay where they are for as long as handles are in
 * use.
 */
#include "platform/shell/modules.h"

#include <cstring>
#include <string>

#include "platform/base/winerror.h"
#include "platform/resources/restable.h"
#include "platform/shell/launcher.h"
#include "platform/shell/mapi.h"
#include "platform/theme/theme.h"

namespace {

struct Export {
  const char* name;
  FARPROC entry;
};

struct BuiltInModule {
  // First, so that the module handle is also an (empty) resource table: resource
  // calls given this handle find nothing instead of reading something else.
  gk::res::ModuleTable resources;
  const char* name;  // upper case, without ".DLL"
  const Export* exports;
  size_t exportCount;
  // Null means the module can be loaded unconditionally; otherwise the function is asked at each
  // load.
  bool (*available)();
};

bool HaveMailComposer() { return !gk::shell::FindProgram("xdg-email").empty(); }

const Export kMapiExports[] = {
    {"MAPISendMail", reinterpret_cast<FARPROC>(&MAPISendMail)},
};

// The visual styles of platform/theme; OpenThemeData answers no theme in the classic look.
const Export kThemeExports[] = {
    {"OpenThemeData", reinterpret_cast<FARPROC>(&OpenThemeData)},
    {"CloseThemeData", reinterpret_cast<FARPROC>(&CloseThemeData)},
    {"DrawThemeBackground", reinterpret_cast<FARPROC>(&DrawThemeBackground)},
    {"IsThemeActive", reinterpret_cast<FARPROC>(&IsThemeActive)},
    {"IsAppThemed", reinterpret_cast<FARPROC>(&IsAppThemed)},
};

BuiltInModule g_modules[] = {
    {{nullptr, 0, nullptr, 0}, "MAPI32", kMapiExports, sizeof kMapiExports / sizeof kMapiExports[0], &HaveMailComposer},
    {{nullptr, 0, nullptr, 0}, "UXTHEME", kThemeExports, sizeof kThemeExports / sizeof kThemeExports[0], nullptr},
};

// The module's own name: without a folder, in upper case, without ".DLL".
std::string ModuleName(const char* text) {
  std::string name(text);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DLL") == 0) name.resize(name.size() - 4);
  return name;
}

// Only addresses are compared and the handle is never read through, so a foreign or null handle
// simply gives null.
const BuiltInModule* ModuleOf(HMODULE module) {
  for (const BuiltInModule& m : g_modules)
    if (reinterpret_cast<HMODULE>(const_cast<gk::res::ModuleTable*>(&m.resources)) == module) return &m;
  return nullptr;
}

}  // namespace

HMODULE LoadLibrary(LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string wanted = ModuleName(name);
  for (BuiltInModule& m : g_modules) {
    if (wanted != m.name) continue;
    // Leaving the loop leads to the same error as an unknown name, so a caller sees an unavailable
    // module as one that is not installed.
    if (m.available != nullptr && !m.available()) break;
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HMODULE>(&m.resources);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  const BuiltInModule* m = ModuleOf(module);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Windows callers may pass an entry number in place of the name, as a pointer value of at most
  // 0xFFFF. Such a value must not reach strcmp, which would read memory at that address. Names are
  // compared with regard to case.
  if (name != nullptr && reinterpret_cast<ULONG_PTR>(name) > 0xFFFF) {  // no entry numbers
    for (size_t i = 0; i < m->exportCount; ++i) {
      if (std::strcmp(m->exports[i].name, name) == 0) return m->exports[i].entry;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  if (ModuleOf(module) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // No references are counted, so the handle goes on working after this call.
  return TRUE;
}
