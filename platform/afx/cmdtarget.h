// CCmdTarget: the base of every class with a message map (windows, the application,
// its threads). OnCmdMsg finds the handler of a command, a command-state update, a
// notification or a reflected notification in the message maps (platform/afx/msgmap.h).
#pragma once

#include "platform/afx/msgmap.h"
#include "platform/afx/object.h"

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;

  // nCode: CN_COMMAND or a control's code (WM_COMMAND), MAKELONG(code, WM_NOTIFY),
  // MAKELONG(code, WM_REFLECT_BASE + WM_COMMAND or WM_NOTIFY), or CN_UPDATE_COMMAND_UI.
  // pExtra: AFX_NOTIFY* for notifications, CCmdUI* for updates. With pHandlerInfo the
  // handler is only looked up (TRUE and the info filled when there is one).
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  // The wait cursor (platform/afx/winapp.h, CWaitCursor).
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

namespace gk::afx {

// The first entry of `map` or its bases for `message` (a window message, or a
// registered one through its variable); null when none.
const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message);
// The first entry of `map` or its bases for a command or notification.
const AFX_MSGMAP_ENTRY* FindCommandEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);

}  // namespace gk::afx
