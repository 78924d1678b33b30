// CDialog: a window object over a dialog made from a template (a resource by id or
// name, or a template in memory), run modally by DoModal or made modeless by Create.
//
// DoModal: disables the owner (the parent's top-level window, else the application's
// main window), makes the dialog hidden and bound to this object before its first
// message, and runs CWnd::RunModalLoop, which shows it at the first idle moment. The
// loop asks ContinueModal after every message; EndDialog (OnOK, OnCancel) ends it with
// its result. Then the dialog is hidden, the owner enabled and activated again, and
// the window destroyed. DoModal answers the result given to EndDialog; -1 when the
// dialog could not be made, or the loop ended without EndDialog (ContinueModal
// answering FALSE, WM_QUIT, the window destroyed).
//
// Create/CreateIndirect make a modeless dialog (a DS_CONTROL | WS_CHILD template makes
// a child of `parent`); EndDialog then only hides it, and DestroyWindow ends it.
//
// Messages: WM_INITDIALOG calls OnInitDialog (TRUE: the dialog puts the focus on its
// first tab stop); IDOK and IDCANCEL commands call OnOK and OnCancel (WM_CLOSE and Esc
// arrive as IDCANCEL). PreTranslateMessage gives keyboard messages of a top-level
// dialog's tree to IsDialogMessage (Tab, arrows, Enter, Esc, mnemonics).
//
// Command-state updates: at idle time in the modal loop (WM_KICKIDLE) and on
// WM_IDLEUPDATECMDUI the dialog runs UpdateDialogControls(this, FALSE), so
// ON_UPDATE_COMMAND_UI entries of its map set the state of its controls; a popup menu
// it owns gets the same for its items when it opens (WM_INITMENUPOPUP, not for the
// system menu). Items and controls without an update handler are left as they are.
#pragma once

#include "platform/afx/cmdui.h"
#include "platform/afx/wnd.h"
#include "platform/resources/templates.h"
#include "platform/user/dialog.h"

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCTSTR templateName, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modal.
  virtual INT_PTR DoModal();
  // A template in memory for DoModal (the caller keeps it alive until DoModal returns).
  BOOL InitModalIndirect(const gk::res::DialogTemplate* dialogTemplate, CWnd* parent = nullptr);
  void EndDialog(int result);

  // Modeless.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL Create(LPCTSTR templateName, CWnd* parent = nullptr);
  BOOL CreateIndirect(const gk::res::DialogTemplate* dialogTemplate, CWnd* parent = nullptr);

  // Overridables.
  virtual BOOL OnInitDialog();  // UpdateData(FALSE); TRUE
  virtual void OnOK();          // UpdateData(TRUE), then EndDialog(IDOK) when it succeeded
  virtual void OnCancel();      // EndDialog(IDCANCEL)
  BOOL PreTranslateMessage(MSG* msg) override;

  // Navigation and the default button.
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id);
  DWORD GetDefID() const;  // MAKELONG(id, DC_HASDEFID)

  // Dialog units to pixels with the dialog's font.
  void MapDialogRect(LPRECT rect) const;

  // Buttons by id.
  void CheckRadioButton(int firstId, int lastId, int checkId);
  // The first checked button with an id from firstId to lastId; 0 when none is.
  int GetCheckedRadioButton(int firstId, int lastId) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;

  LPCTSTR m_lpszTemplateName = nullptr;  // a name, or MAKEINTRESOURCE(id)
  UINT m_nIDHelp = 0;
  const gk::res::DialogTemplate* m_lpDialogTemplate = nullptr;
  CWnd* m_pParentWnd = nullptr;

 protected:
  afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnKickIdle(WPARAM wParam, LPARAM count);
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);

  DECLARE_MESSAGE_MAP()

 private:
  // Makes the dialog from `t` with `owner` and binds it to this object.
  BOOL CreateFrom(const gk::res::DialogTemplate& t, HWND owner);
  bool LoadTemplate(gk::res::DialogTemplate* out) const;

  CString m_templateName;  // holds a named template's text
};

// The base of the common-dialog wrappers (file, colour): no template of its own; the
// wrapper's DoModal runs the common dialog with PreModal's owner and calls PostModal.
class CCommonDialog : public CDialog {
  DECLARE_DYNAMIC(CCommonDialog)

 public:
  explicit CCommonDialog(CWnd* parent = nullptr);

 protected:
  // The owner for the common dialog (see gk::afx::ModalOwner); nothing is disabled here,
  // the common dialog's own modal loop does that.
  HWND PreModal() const;
  void PostModal();
};

namespace gk::afx {

// The owner of a modal dialog of `parent`: its top-level window; with no parent the
// calling thread's main window unless that is `self` (or not a window). Null when
// there is none.
HWND ModalOwner(CWnd* parent, const CWnd* self = nullptr);

}  // namespace gk::afx
