/*
 * Answers the registry calls by turning handles into key paths and paths into keys of a
 * file-backed tree. A call that reads or alters keys takes g_mutex, then goes through WithKey to
 * read or ChangeKey to alter; both use Prepare to resolve the handle, check its access and find
 * the root's store. An open key is remembered as a root number and folded path rather than a
 * pointer, so it is looked up afresh in whatever tree the store has at that moment. The helpers
 * that touch the shared tables expect the mutex to be held already.
 */
#include "platform/registry/registry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/registry/regfile.h"
#include "platform/registry/regtree.h"

using gk::registry::FoldName;
using gk::registry::JoinKeyPath;
using gk::registry::RegFile;
using gk::registry::RegKey;
using gk::registry::RegTree;
using gk::registry::RegValue;

namespace {

// Root handles are this value plus an index into kRootFiles, so the order of the names must follow
// the HKEY_ constants: 0x80000001 minus 0x80000000 is 1, current-user.reg.
constexpr ULONG_PTR kFirstRoot = 0x80000000u;
constexpr const char* kRootFiles[] = {"classes-root.reg", "current-user.reg", "local-machine.reg"};
constexpr size_t kRootCount = sizeof kRootFiles / sizeof kRootFiles[0];

// An open key: which root, and its case-folded path there.
struct KeyRef {
  size_t root = 0;
  std::string folded;
  REGSAM access = 0;
};

// Everything below is guarded by g_mutex.
std::mutex g_mutex;
std::map<ULONG_PTR, KeyRef> g_openKeys;
// Handle values go up in steps of 4 (0x10000, 0x10004 and so on) and are not given out again, so a
// closed handle does not come to name another key.
ULONG_PTR g_nextKey = 0x10000;
std::string g_storeFolder;
std::unique_ptr<RegFile> g_stores[kRootCount];

bool Resolve(HKEY hKey, KeyRef* out) {
  const auto value = reinterpret_cast<ULONG_PTR>(hKey);
  if (value >= kFirstRoot && value < kFirstRoot + kRootCount) {
    *out = KeyRef{value - kFirstRoot, std::string(), KEY_ALL_ACCESS};
    return true;
  }
  auto it = g_openKeys.find(value);
  if (it == g_openKeys.end()) return false;
  *out = it->second;
  return true;
}

HKEY NewHandle(size_t root, std::string folded, REGSAM access) {
  const ULONG_PTR value = g_nextKey;
  g_nextKey += 4;
  g_openKeys.emplace(value, KeyRef{root, std::move(folded), access});
  return reinterpret_cast<HKEY>(value);
}

// What the classes root holds while its file does not exist: the command the shell
// starts for web links, the desktop's launcher (see platform/shell/shellexecute.h).
RegTree BuiltInClasses() {
  RegTree tree;
  bool created = false;
  // Create also makes the three parents, "http", "http\shell" and "http\shell\open". The empty
  // name is the key's default value.
  RegKey& command = tree.Create("http\\shell\\open\\command", &created);
  command.values.emplace("", RegValue{"", REG_SZ, "xdg-open \"%1\""});
  return tree;
}

// The store of a root in the current store folder (which the environment decides,
// so tests can move it).
RegFile* StoreFor(size_t root) {
  const std::string folder = gk::registry::StoreFolder();
  if (folder.empty()) return nullptr;
  // A moved folder invalidates the stores of all roots at once. Open handles survive it, since
  // they hold only root, path and access, and then refer to the new folder's files.
  if (folder != g_storeFolder) {
    for (auto& store : g_stores) store.reset();
    g_storeFolder = folder;
  }
  if (!g_stores[root]) {
    g_stores[root] = std::make_unique<RegFile>(folder, kRootFiles[root], root == 0 ? BuiltInClasses() : RegTree());
  }
  return g_stores[root].get();
}

std::string_view NameOf(LPCSTR name) { return name != nullptr ? std::string_view(name) : std::string_view(); }

// The open key a handle names, checked for the access a call needs, and its store.
LONG Prepare(HKEY hKey, REGSAM needed, KeyRef* ref, RegFile** store) {
  if (!Resolve(hKey, ref)) return ERROR_INVALID_HANDLE;
  // All bits of needed must be present: a key opened with KEY_READ (0x20019) lacks KEY_SET_VALUE
  // (0x2) and is refused. With needed 0 any open handle passes.
  if ((ref->access & needed) != needed) return ERROR_ACCESS_DENIED;
  *store = StoreFor(ref->root);
  return *store != nullptr ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

// Runs `body` with the key the handle names, as the store reads now.
template <typename Body>
LONG WithKey(HKEY hKey, REGSAM needed, Body body) {
  KeyRef ref;
  RegFile* store = nullptr;
  if (const LONG r = Prepare(hKey, needed, &ref, &store); r != ERROR_SUCCESS) return r;
  const RegTree* tree = nullptr;
  if (const LONG r = store->Read(&tree); r != ERROR_SUCCESS) return r;
  const RegKey* key = tree->Find(ref.folded);
  // The handle is still open, but its key was removed, perhaps by another process. If the same
  // path is created again, the handle works again.
  if (key == nullptr) return ERROR_KEY_DELETED;
  return body(ref, *tree, *key);
}

// Runs `change` under the store's lock on the key the handle names; the store
// writes the tree when the change altered it.
template <typename Change>
LONG ChangeKey(HKEY hKey, REGSAM needed, Change change) {
  KeyRef ref;
  RegFile* store = nullptr;
  if (const LONG r = Prepare(hKey, needed, &ref, &store); r != ERROR_SUCCESS) return r;
  // The lookup is inside the callback because Modify first brings the tree up to date with the
  // file; a key found earlier could belong to an older tree. An error from here discards the
  // altered copy.
  return store->Modify([&](RegTree& tree) -> LONG {
    RegKey* key = tree.Find(ref.folded);
    if (key == nullptr) return ERROR_KEY_DELETED;
    return change(ref, tree, *key);
  });
}

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string folded;
  size_t root = 0;
  const LONG r = WithKey(hKey, 0, [&](const KeyRef& ref, const RegTree& tree, const RegKey&) -> LONG {
    root = ref.root;
    // An empty sub-key leaves the path as it was; with the handle on "software", "Foo\Bar" gives
    // "software\foo\bar".
    folded = FoldName(JoinKeyPath(ref.folded, NameOf(lpSubKey)));
    return tree.Find(folded) != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (r != ERROR_SUCCESS) return r;
  *phkResult = NewHandle(root, std::move(folded), samDesired);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*Reserved*/, LPSTR /*lpClass*/, DWORD /*dwOptions*/,
                     REGSAM samDesired, LPVOID /*lpSecurityAttributes*/, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string folded;
  size_t root = 0;
  bool created = false;
  // Even a plain open goes through Modify, so that looking for the key and creating it happen
  // under one lock. When the key exists the tree stays equal and the store file is not rewritten.
  const LONG r = ChangeKey(hKey, 0, [&](const KeyRef& ref, RegTree& tree, RegKey&) -> LONG {
    root = ref.root;
    const std::string path = JoinKeyPath(ref.folded, NameOf(lpSubKey));
    folded = FoldName(path);
    if (tree.Find(folded) != nullptr) return ERROR_SUCCESS;
    if ((ref.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    // The existing parts keep their spelling; only the new ones take the caller's.
    tree.Create(path, &created);
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS) return r;
  if (lpdwDisposition != nullptr) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *phkResult = NewHandle(root, std::move(folded), samDesired);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  return WithKey(hKey, KEY_QUERY_VALUE, [&](const KeyRef&, const RegTree&, const RegKey& key) -> LONG {
    auto it = key.values.find(FoldName(NameOf(lpValueName)));
    if (it == key.values.end()) return ERROR_FILE_NOT_FOUND;
    const RegValue& value = it->second;
    // Texts read back with their terminating zero.
    const size_t size = value.data.size() + (value.type == REG_SZ ? 1 : 0);
    // Set before the size check, so the caller learns the type even with ERROR_MORE_DATA.
    if (lpType != nullptr) *lpType = value.type;
    if (lpData == nullptr) {
      if (lpcbData != nullptr) *lpcbData = static_cast<DWORD>(size);
      return ERROR_SUCCESS;
    }
    // For the text "abc" size is 4: a buffer of 3 bytes is refused and gets nothing, not even part
    // of the text.
    if (*lpcbData < size) {
      *lpcbData = static_cast<DWORD>(size);
      return ERROR_MORE_DATA;
    }
    if (!value.data.empty()) std::memcpy(lpData, value.data.data(), value.data.size());
    if (value.type == REG_SZ) lpData[value.data.size()] = 0;
    *lpcbData = static_cast<DWORD>(size);
    return ERROR_SUCCESS;
  });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  std::string data(reinterpret_cast<const char*>(lpData), lpData != nullptr ? cbData : 0);
  if (dwType == REG_DWORD) {
    if (data.size() != 4) return ERROR_INVALID_PARAMETER;
  } else if (dwType == REG_SZ) {
    // At most one terminating zero is dropped, so "abc" with cbData 3 or 4 is stored alike as
    // three bytes; zeros before it are part of the text.
    if (!data.empty() && data.back() == '\0') data.pop_back();
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  if (data.size() > gk::registry::kMaxValueBytes) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  return ChangeKey(hKey, KEY_SET_VALUE, [&](const KeyRef&, RegTree&, RegKey& key) -> LONG {
    const std::string name(NameOf(lpValueName));
    // Finds the value or adds an empty one. Writing the same type and data again leaves the tree
    // equal, so the file is not rewritten.
    RegValue& value = key.values[FoldName(name)];
    if (value.name.empty()) value.name = name;  // a new value; an old one keeps its spelling
    value.type = dwType;
    value.data = std::move(data);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return ChangeKey(hKey, KEY_SET_VALUE, [&](const KeyRef&, RegTree&, RegKey& key) -> LONG {
    return key.values.erase(FoldName(NameOf(lpValueName))) == 1 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (NameOf(lpSubKey).empty()) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  return ChangeKey(hKey, 0, [&](const KeyRef& ref, RegTree& tree, RegKey&) -> LONG {
    const std::string folded = FoldName(JoinKeyPath(ref.folded, NameOf(lpSubKey)));
    // A sub-key made of backslashes alone joins to the handle's own path; without the first test
    // that key itself could be deleted.
    if (folded == ref.folded || tree.Find(folded) == nullptr) return ERROR_FILE_NOT_FOUND;
    if (tree.HasSubKeys(folded)) return ERROR_ACCESS_DENIED;
    tree.Remove(folded);
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY hKey) {
  const auto value = reinterpret_cast<ULONG_PTR>(hKey);
  // Roots are not in g_openKeys, so without this test closing one would answer
  // ERROR_INVALID_HANDLE.
  if (value >= kFirstRoot && value < kFirstRoot + kRootCount) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_openKeys.erase(value) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace gk::registry {
void DropCachedStores() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& store : g_stores) store.reset();
  g_storeFolder.clear();
}
}  // namespace gk::registry
