// The message box as a real dialog, for the installable handler of
// platform/user/messagebox.h. Tests keep the recorder unless they install this.
//
// The box is a modal dialog of push buttons ("Button" controls) under the text, which
// it draws itself beside the style's system icon, wrapped to kMessageBoxTextWidth
// pixels. MB_DEFBUTTONn picks the button that is default and has the focus; Esc and
// the close box answer IDCANCEL where there is a Cancel button and IDOK for MB_OK,
// and do nothing otherwise. MB_TOPMOST makes it topmost, MB_SETFOREGROUND brings it to
// the front. The owner (the caller's active window when none is given, and only a
// window of the calling thread) is disabled while the box is up. Ctrl+C or Ctrl+Insert
// copies caption, text and buttons to the clipboard.
#pragma once

#include "platform/user/messagebox.h"

namespace gk::dialogs {

// The widest the text grows before it wraps.
constexpr int kMessageBoxTextWidth = 420;

class DialogMessageBoxHandler : public MessageBoxHandler {
 public:
  // 0 when the box could not be made (no "Button" class, say).
  int Show(HWND owner, const char* text, const char* caption, UINT type) override;
};

// The handler the program installs at start-up.
DialogMessageBoxHandler& MessageBoxDialogs();

// The text Ctrl+C puts on the clipboard.
std::string MessageBoxClipboardText(const char* text, const char* caption, UINT type);

}  // namespace gk::dialogs
