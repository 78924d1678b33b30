/*
 * Turns a command, notification or command-state update into a call of a member handler. OnCmdMsg
 * splits nCode into a message and a code, asks FindCommandEntry for a match in the map that the
 * virtual GetMessageMap returns, and calls the entry with a MsgCall. Both searches climb from the
 * given map through pfnGetBaseMap, so a derived class's entry wins over its base's.
 */
#include "platform/afx/cmdtarget.h"

#include "platform/afx/cmdui.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The null pfn ends the list. Both searches stop on it, so a map without such an entry would be
  // read past its end.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace gk::afx {

const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message) {
  for (; map != nullptr; map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
      if (e->pnRegistered != nullptr) {
        if (message >= GK_FIRST_REGISTERED_MESSAGE && *e->pnRegistered == message) return e;
      } else if (e->nMessage == message && e->nCode == 0 && e->nID == 0 && e->nLastID == 0) {
        return e;
      }
    }
  }
  return nullptr;
}

const AFX_MSGMAP_ENTRY* FindCommandEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
  for (; map != nullptr; map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
      if (e->pnRegistered == nullptr && e->nMessage == message && e->nCode == code && id >= e->nID &&
          id <= e->nLastID) {
        return e;
      }
    }
  }
  return nullptr;
}

}  // namespace gk::afx

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT message = WM_COMMAND;
  UINT code = gk::afx::kUpdateCode;
  if (nCode != CN_UPDATE_COMMAND_UI) {
    code = LOWORD(static_cast<DWORD>(nCode));
    // A nonzero high word replaces the message: MAKELONG(5, WM_NOTIFY) looks for WM_NOTIFY with
    // code 5, while a plain 5 stays a WM_COMMAND code.
    if (HIWORD(static_cast<DWORD>(nCode)) != 0) message = HIWORD(static_cast<DWORD>(nCode));
  }
  const AFX_MSGMAP_ENTRY* entry = gk::afx::FindCommandEntry(GetMessageMap(), message, code, nID);
  if (entry == nullptr) return FALSE;
  // A lookup returns before the handler runs; CCmdUI::DoUpdate relies on this to learn whether a
  // command has one.
  if (pHandlerInfo != nullptr) {
    pHandlerInfo->pTarget = this;
    pHandlerInfo->pEntry = entry;
    return TRUE;
  }
  gk::afx::MsgCall call;
  call.message = message;
  call.id = nID;
  call.extra = pExtra;
  if (nCode == CN_UPDATE_COMMAND_UI && pExtra != nullptr) {
    // A handler that asks for the update to be routed on has not handled it.
    auto* ui = static_cast<CCmdUI*>(pExtra);
    ui->m_bContinueRouting = FALSE;
    entry->pfn(this, call);
    // Read the answer before the flag is cleared for the next target.
    const BOOL handled = !ui->m_bContinueRouting;
    ui->m_bContinueRouting = FALSE;
    return handled;
  }
  return entry->pfn(this, call) ? TRUE : FALSE;
}
