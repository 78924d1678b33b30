// CHoverHelp: the hover help of the whole user-interface thread. A mouse hook notices
// when the mouse rests over a control whose id has a help text; after 800 ms the text
// is shown next to the cursor, and it goes again when the mouse leaves the control,
// moves onto the tip, or after about 70 seconds over the same control (which then
// shows nothing more until the mouse leaves it).
//
// Help texts are resources: the HTML resource whose id is the control id, else the
// string-table text with that id (shown through the HTML drawer as well). A control
// id of 0 never has help. Only the program's own windows have help, and only while
// they are active and no modal dialog is above them: a system dialog's control, or one
// behind a modal dialog, shows nothing even when its id has a text.
//
// States: idle (no timer, hidden), waiting (timer 800 ms, current id set), shown
// (visible, timer 700 ms), timed out (hidden, current id kept, no timer).
#pragma once

#include "controls/ToolTipWnd.h"
#include "platform/user/hooks.h"

class CHoverHelp : public CHtmlToolTipWnd {
 public:
  static constexpr UINT_PTR kTimerId = 102;
  static constexpr UINT kShowDelayMs = 800;
  static constexpr UINT kShownTickMs = 700;
  static constexpr int kShownLimit = 9999;  // shown time, in steps of 100 per tick

  // The one instance, made on first use.
  static CHoverHelp& Instance();

  // Creates the window (owned by the application's main window) and hooks the mouse
  // messages of the calling thread; answers the hook. Once is enough: a second call
  // answers the hook already there.
  HHOOK Install();
  // Takes the hook away and destroys the window (the hook otherwise stays until the
  // thread ends).
  void Uninstall();

  // The help text of control `id` (taken modulo 65536); with `onlyTest` only whether
  // there is one.
  static bool GetHelpText(int id, CString* text, bool onlyTest);
  // Whether the window under the cursor has help, or is this window.
  bool IsHelpAvailable() const;
  // Stops the timer and hides the tip; without `keepId` forgets the control too.
  void Reset(bool keepId);

  int GetCurrentId() const { return m_currentId; }

 protected:
  CHoverHelp() = default;
  ~CHoverHelp() override;

  static LRESULT MouseHookProc(int code, WPARAM wParam, LPARAM lParam);
  // Whether `window` lies in a window that the program made (not one of the system's
  // dialogs).
  static bool IsOwnControl(HWND window);
  // Whether the window under `point` has help: a control of one of the program's
  // windows that may show tips now (TakesHoverFeedback), or this window.
  bool IsHelpAvailableAt(POINT point) const;
  void OnMouseMoveHooked(const MOUSEHOOKSTRUCT& mouse);

  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

  HHOOK m_hook = nullptr;
  int m_currentId = -1;
  int m_shownTime = 0;
};
