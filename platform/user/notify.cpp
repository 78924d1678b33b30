/*
 * Completes the caller's notification header and sends it with SendMessage, so the header must
 * stay valid until the call returns; with no receiver the answer is 0.
 */
#include "platform/user/notify.h"

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/user/windowtree.h"

namespace gk::user {

LRESULT SendNotify(HWND control, NMHDR* header, UINT code, HWND to) {
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = code;
  if (to == nullptr) to = GetParent(control);
  if (to == nullptr) return 0;
  return SendMessage(to, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

}  // namespace gk::user
