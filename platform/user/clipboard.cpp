/*
 * Keeps one process-wide clipboard: a map from format to memory block, with a mutex that the
 * public functions hold from start to end. A thread opens it, then empties, sets or reads it, then
 * closes it; the calls between check that the calling thread is the opener. Text crosses the
 * bridge both ways: opening pulls in newer desktop text, and closing after a change pushes the
 * clipboard's text out.
 */
#include "platform/user/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/winerror.h"
#include "platform/kernel/globalmem.h"
#include "platform/kernel/threadid.h"

namespace gk::user {
namespace {

struct Clipboard {
  std::mutex mutex;
  bool open = false;
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  bool changed = false;             // emptied or set since it was opened
  std::map<UINT, HGLOBAL> formats;  // CF_TEXT stands for both text formats
  ClipboardBridge* bridge = nullptr;
};

Clipboard& TheClipboard() {
  static Clipboard* clipboard = new Clipboard;  // lives until the process ends
  return *clipboard;
}

// Both text formats share one slot: a block set as CF_UNICODETEXT (13) is stored under CF_TEXT (1)
// and found by either number.
UINT Key(UINT format) { return format == CF_UNICODETEXT ? CF_TEXT : format; }

bool OpenedByCaller(const Clipboard& c) {
  if (c.open && c.openThread == GetCurrentThreadId()) return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

// The caller holds the mutex. Handles that GetClipboardData gave out earlier are dead after this.
void FreeAllLocked(Clipboard& c) {
  for (auto& [format, block] : c.formats) GlobalFree(block);
  c.formats.clear();
}

HGLOBAL TextBlock(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (block == nullptr) return nullptr;
  auto* p = static_cast<char*>(GlobalLock(block));
  std::memcpy(p, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

// The text of a block: up to its first zero, never past its end.
std::string BlockText(HGLOBAL block) {
  SIZE_T size = GlobalSize(block);
  const auto* p = static_cast<const char*>(GlobalLock(block));
  if (p == nullptr) return {};
  std::string text(p, strnlen(p, size));
  GlobalUnlock(block);
  return text;
}

// Takes the desktop's text when another program put one there.
void AdoptDesktopTextLocked(Clipboard& c) {
  std::string desktop;
  if (c.bridge == nullptr || !c.bridge->TakeDesktopText(&desktop)) return;
  // The old content goes only once the new block exists, so a failed allocation leaves formats and
  // owner as they were. The owner becomes null because no window here put the text there.
  if (HGLOBAL block = TextBlock(desktop)) {
    FreeAllLocked(c);
    c.formats[CF_TEXT] = block;
    c.owner = nullptr;
  }
}

}  // namespace

void SetClipboardBridge(ClipboardBridge* bridge) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.bridge = bridge;
}

}  // namespace gk::user

using gk::user::Clipboard;

BOOL OpenClipboard(HWND owner) {
  Clipboard& c = gk::user::TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Opening does not nest: even the thread that has the clipboard open is refused.
  if (c.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.open = true;
  c.openThread = GetCurrentThreadId();
  c.openWindow = owner;
  c.changed = false;
  // Adopting leaves `changed` false, so text just taken from the desktop is not offered back at
  // close unless the opener changes something.
  gk::user::AdoptDesktopTextLocked(c);
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = gk::user::TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!gk::user::OpenedByCaller(c)) return FALSE;
  c.open = false;
  c.openThread = 0;
  c.openWindow = nullptr;
  if (c.changed && c.bridge != nullptr) {
    auto it = c.formats.find(CF_TEXT);
    // A change that leaves no text, such as emptying and then setting another format, offers an
    // empty string.
    c.bridge->OfferText(it == c.formats.end() ? std::string() : gk::user::BlockText(it->second));
  }
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& c = gk::user::TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!gk::user::OpenedByCaller(c)) return FALSE;
  gk::user::FreeAllLocked(c);
  c.owner = c.openWindow;
  c.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clipboard& c = gk::user::TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!gk::user::OpenedByCaller(c)) return nullptr;
  // Only blocks can be stored: rendering on request is not offered.
  if (data == nullptr || (GlobalFlags(data) & GMEM_INVALID_HANDLE)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGLOBAL& slot = c.formats[gk::user::Key(format)];
  // Setting the block that is already stored must not free it, or the slot would hold a dead
  // handle. A new format starts with a null slot.
  if (slot != nullptr && slot != data) GlobalFree(slot);
  slot = data;
  c.changed = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clipboard& c = gk::user::TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!gk::user::OpenedByCaller(c)) return nullptr;
  auto it = c.formats.find(gk::user::Key(format));
  return it == c.formats.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = gk::user::TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Only while closed: adopting frees the blocks, and an opener may still be using a handle it
  // got.
  if (!c.open) gk::user::AdoptDesktopTextLocked(c);
  return c.formats.count(gk::user::Key(format)) != 0 ? TRUE : FALSE;
}

HWND GetClipboardOwner() {
  Clipboard& c = gk::user::TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.owner;
}

HWND GetOpenClipboardWindow() {
  Clipboard& c = gk::user::TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.open ? c.openWindow : nullptr;
}
