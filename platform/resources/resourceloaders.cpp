/*
 * Finds a resource's bytes and turns them into structures: dialog and menu templates are decoded
 * afresh into the caller's object, while accelerator tables stay in one process-wide store and are
 * handed out as handles. Tables from resources and tables made at run time share that store, and
 * each accelerator function takes its mutex before touching it. Copying and destroying resolve a
 * handle through the same check, so they agree on which handles are live.
 */
#include "platform/resources/resourceloaders.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/base/winerror.h"

namespace gk::res {

// A failed lookup keeps the error FindResource set; an entry without data gets its own error here.
// `size` may be null and is written only on success.
const void* FindResourceBytes(HINSTANCE module, LPCSTR name, LPCSTR type, size_t* size) {
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (size != nullptr) *size = SizeofResource(module, found);
  return bytes;
}

namespace {

template <class T, class Read>
bool LoadTemplate(HINSTANCE module, LPCSTR name, LPCSTR type, T* out, Read read) {
  // Tested before the lookup, so a null `out` is reported as a parameter error even when the
  // resource is missing too.
  if (out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  size_t size = 0;
  const void* bytes = FindResourceBytes(module, name, type, &size);
  if (bytes == nullptr) return false;
  if (!read(bytes, size, out)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

// Accelerator tables of resources, kept for the life of the process. A handle is the
// table's index plus a base, so that 0 never names one.
struct AcceleratorTables {
  // Guards all the members below. Slots are never erased, because a handle is derived from the
  // position; the three vectors must therefore grow together.
  std::mutex mutex;
  // Keyed by the address of the resource's bytes, so MAKEINTRESOURCE(102) and "#102" share one
  // table.
  std::map<const void*, size_t> byResource;
  std::vector<std::vector<ACCEL>> tables;
  std::vector<bool> made;  // made by CreateAcceleratorTable (and not yet destroyed)
  std::vector<bool> gone;  // destroyed: the handle stays invalid
};

AcceleratorTables& Accelerators() {
  static AcceleratorTables* tables = new AcceleratorTables;  // lives until the process ends
  return *tables;
}

// Slot 2 becomes handle 0xACC0002, and subtracting the base gives 2 back.
constexpr ULONG_PTR kAccelHandleBase = 0xACC0000;

// The slot of a live table's handle (the caller holds the mutex); false with
// ERROR_INVALID_HANDLE for any other value.
bool Slot(const AcceleratorTables& all, HACCEL handle, size_t* index) {
  const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(handle);
  // The order matters: the unsigned subtraction would wrap for a value below the base, and `gone`
  // may be indexed only once the slot is known to exist.
  if (value < kAccelHandleBase || value - kAccelHandleBase >= all.tables.size() || all.gone[value - kAccelHandleBase]) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *index = value - kAccelHandleBase;
  return true;
}

}  // namespace

bool LoadDialogTemplate(HINSTANCE module, LPCSTR name, DialogTemplate* out) {
  return LoadTemplate(module, name, RT_DIALOG, out, ReadDialogTemplate);
}

bool LoadMenuTemplate(HINSTANCE module, LPCSTR name, MenuTemplate* out) {
  return LoadTemplate(module, name, RT_MENU, out, ReadMenuTemplate);
}

}  // namespace gk::res

HACCEL LoadAccelerators(HINSTANCE module, LPCSTR name) {
  using namespace gk::res;
  size_t size = 0;
  const void* bytes = FindResourceBytes(module, name, RT_ACCELERATOR, &size);
  if (bytes == nullptr) return nullptr;
  AcceleratorTables& all = Accelerators();
  std::lock_guard<std::mutex> lock(all.mutex);
  auto it = all.byResource.find(bytes);
  if (it == all.byResource.end()) {
    std::vector<ACCEL> table;
    // Parsed before anything is stored, so a failure leaves no slot behind and a later call tries
    // again.
    if (!ReadAcceleratorTable(bytes, size, &table)) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return nullptr;
    }
    all.tables.push_back(std::move(table));
    all.made.push_back(false);
    all.gone.push_back(false);
    it = all.byResource.emplace(bytes, all.tables.size() - 1).first;
  }
  return reinterpret_cast<HACCEL>(kAccelHandleBase + it->second);
}

int CopyAcceleratorTable(HACCEL handle, ACCEL* entries, int count) {
  using namespace gk::res;
  AcceleratorTables& all = Accelerators();
  std::lock_guard<std::mutex> lock(all.mutex);
  size_t index = 0;
  if (!Slot(all, handle, &index)) return 0;
  const std::vector<ACCEL>& table = all.tables[index];
  if (entries == nullptr) return static_cast<int>(table.size());
  int n = 0;
  for (; n < count && n < static_cast<int>(table.size()); ++n) entries[n] = table[static_cast<size_t>(n)];
  return n;
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  using namespace gk::res;
  if (entries == nullptr || count <= 0 || static_cast<size_t>(count) > kMaxAccelerators) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  AcceleratorTables& all = Accelerators();
  std::lock_guard<std::mutex> lock(all.mutex);
  all.tables.emplace_back(entries, entries + count);
  all.made.push_back(true);
  all.gone.push_back(false);
  return reinterpret_cast<HACCEL>(kAccelHandleBase + all.tables.size() - 1);
}

BOOL DestroyAcceleratorTable(HACCEL handle) {
  using namespace gk::res;
  // Tables of resources stay for the process; made ones go (their slot stays used, so
  // the handle never names another table).
  AcceleratorTables& all = Accelerators();
  std::lock_guard<std::mutex> lock(all.mutex);
  size_t index = 0;
  if (!Slot(all, handle, &index)) return FALSE;
  if (all.made[index]) {
    all.gone[index] = true;
    all.made[index] = false;
    // Swapping with an empty vector gives up the entries' memory, which clear() could keep as
    // capacity.
    std::vector<ACCEL>().swap(all.tables[index]);
  }
  return TRUE;
}
