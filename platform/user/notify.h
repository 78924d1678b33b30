// WM_NOTIFY: the notifications a common control sends its parent, each beginning with
// an NMHDR (the sender, its id and the code), and the codes every control shares.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"

constexpr UINT WM_NOTIFY = 0x004E;  // wParam the control's id, lParam the NMHDR*

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;

// Codes every control may send (negative numbers, kept in a UINT).
constexpr UINT NM_FIRST = 0U - 0U;
constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;
constexpr UINT NM_RELEASEDCAPTURE = NM_FIRST - 16;

namespace gk::user {

// Fills `header` with the control, its id and `code` and sends WM_NOTIFY to its
// parent; answers what the parent answered.
LRESULT SendNotify(HWND control, NMHDR* header, UINT code);

}  // namespace gk::user
