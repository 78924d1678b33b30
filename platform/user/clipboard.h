// The clipboard: text shared between windows and, through the presenter, with the
// desktop.
//
// CF_TEXT and CF_UNICODETEXT hold the same text, UTF-8 with a closing zero, in a
// global memory block (platform/kernel/globalmem.h); setting either makes both
// available. A block handed to SetClipboardData belongs to the clipboard from then on
// (the caller must not free it); GetClipboardData answers the clipboard's own block,
// valid until the clipboard is emptied. Other formats are kept as given.
//
// One window (or thread, with NULL) has the clipboard open at a time. The presenter
// connects it to the desktop's clipboard with a clipboard bridge: CloseClipboard after a
// change offers the text to the desktop, and OpenClipboard (and IsClipboardFormatAvailable
// while the clipboard is closed) takes the desktop's text when another program put one there.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees what the clipboard held; the opener becomes its owner.
BOOL EmptyClipboard();
// Answers `data`, or NULL (no block, or the clipboard is not open: ERROR_CLIPBOARD_NOT_OPEN).
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

namespace gk::user {

class ClipboardBridge {
 public:
  virtual ~ClipboardBridge() = default;
  // The desktop's text, when another program put text there since it was last asked.
  virtual bool TakeDesktopText(std::string* utf8) = 0;
  // Our text for the desktop's clipboard (empty: ours holds no text).
  virtual void OfferText(const std::string& utf8) = 0;
};
// Null disconnects. Called with the clipboard's own lock held: a bridge must not call
// the clipboard functions back.
void SetClipboardBridge(ClipboardBridge* bridge);

}  // namespace gk::user
