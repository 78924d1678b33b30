/*
 * Turns a dialog template into a window bound to a CDialog object. The modal and modeless ways
 * meet in CreateFrom, which uses the platform's modeless creation call, so a modal dialog is the
 * same kind of window with its owner disabled and a message loop run around it. The kModalLoop
 * flag, raised before creation and dropped after the loop, decides which way EndDialog goes.
 * Initialisation, idle updates and the OK and Cancel commands arrive through the message map.
 */
#include "platform/afx/dialog.h"

#include "platform/afx/menu.h"
#include "platform/afx/thread.h"
#include "platform/afx/winapp.h"
#include "platform/resources/resourceloaders.h"
#include "platform/user/windowpos.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
  ON_WM_INITMENUPOPUP()
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {

// The procedure the dialog manager calls behind the message map: everything is
// handled by the map or by the dialog's default handling.
INT_PTR BoundDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

}  // namespace

namespace gk::afx {

// A parent without a window counts as no parent. The owner found is raised to its top-level
// window, so a parent that is a control or child dialog yields the frame around it, which is what
// has to be disabled.
HWND ModalOwner(CWnd* parent, const CWnd* self) {
  HWND owner = parent != nullptr ? parent->m_hWnd : nullptr;
  if (owner == nullptr) {
    CWnd* main = AfxGetMainWnd();
    if (main != nullptr && main != self) owner = main->m_hWnd;
  }
  if (owner == nullptr || !::IsWindow(owner)) return nullptr;
  if (self != nullptr && owner == self->m_hWnd) return nullptr;
  HWND root = ::GetAncestor(owner, GA_ROOT);
  return root != nullptr ? root : owner;
}

}  // namespace gk::afx

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}

CDialog::CDialog(LPCTSTR templateName, CWnd* parent) : m_pParentWnd(parent) {
  if (templateName != nullptr && !IS_INTRESOURCE(templateName)) {
    m_templateName = templateName;
    m_lpszTemplateName = m_templateName;
  } else {
    // Here the pointer is null or carries an id and must not be read as text; null gives help id
    // 0.
    m_lpszTemplateName = templateName;
    m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName));
  }
}

CDialog::~CDialog() {
  // A modeless dialog still up goes with its object.
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
}

bool CDialog::LoadTemplate(gk::res::DialogTemplate* out) const {
  // A template in memory wins over a named one. It is copied, so DoModal can change the style
  // without touching the caller's template.
  if (m_lpDialogTemplate != nullptr) {
    *out = *m_lpDialogTemplate;
    return true;
  }
  if (m_lpszTemplateName == nullptr) return false;
  return gk::res::LoadDialogTemplate(AfxGetInstanceHandle(), m_lpszTemplateName, out);
}

BOOL CDialog::CreateFrom(const gk::res::DialogTemplate& t, HWND owner) {
  HWND hwnd = gk::afx::CreateBound(this, [&] {
    return ::CreateDialogIndirectParam(AfxGetInstanceHandle(), &t, owner, BoundDialogProc, 0);
  });
  return hwnd != nullptr ? TRUE : FALSE;
}

BOOL CDialog::InitModalIndirect(const gk::res::DialogTemplate* dialogTemplate, CWnd* parent) {
  if (dialogTemplate == nullptr) return FALSE;
  m_lpDialogTemplate = dialogTemplate;
  m_lpszTemplateName = nullptr;
  if (parent != nullptr) m_pParentWnd = parent;
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  gk::res::DialogTemplate t;
  if (m_hWnd != nullptr || !LoadTemplate(&t)) return -1;
  t.style &= ~WS_VISIBLE;  // shown by the loop once it is idle

  HWND owner = gk::afx::ModalOwner(m_pParentWnd, this);
  // Only an owner that was enabled is enabled again at the end; one already disabled, say by an
  // outer modal dialog, stays so.
  const bool enableOwner = owner != nullptr && ::IsWindowEnabled(owner);
  if (enableOwner) ::EnableWindow(owner, FALSE);

  // Drops the result of an earlier run of the same object.
  m_nModalResult = -1;
  m_nFlags |= kModalLoop;  // EndDialog inside OnInitDialog ends the run before the loop
  if (CreateFrom(t, owner)) {
    if (m_nFlags & kModalLoop) {
      DWORD flags = MLF_SHOWONIDLE;
      if (t.style & DS_NOIDLEMSG) flags |= MLF_NOIDLEMSG;
      RunModalLoop(flags);
    }
  }
  // Cleared also when creation failed, so a later EndDialog takes the modeless path.
  m_nFlags &= ~kModalLoop;
  // The owner takes the activation back before the dialog goes.
  if (enableOwner && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  // The window may be gone after the loop, hence the repeated handle tests. Activation moved
  // elsewhere in the meantime is not pulled back.
  if (owner != nullptr && ::IsWindow(owner) && m_hWnd != nullptr && ::GetActiveWindow() == m_hWnd) {
    ::SetActiveWindow(owner);
  }
  if (m_hWnd != nullptr) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  if (m_hWnd != nullptr) DestroyWindow();
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  if (m_nFlags & kModalLoop) {
    EndModalLoop(result);
  } else if (m_hWnd != nullptr) {
    ::EndDialog(m_hWnd, result);  // a modeless dialog is hidden
  }
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(MAKEINTRESOURCE(templateId), parent); }

BOOL CDialog::Create(LPCTSTR templateName, CWnd* parent) {
  if (templateName == nullptr) return FALSE;
  if (IS_INTRESOURCE(templateName)) {
    m_lpszTemplateName = templateName;
    // A help id given earlier is kept: built with 100 and created from 200, the dialog still has
    // help id 100.
    if (m_nIDHelp == 0) m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName));
  } else {
    m_templateName = templateName;
    m_lpszTemplateName = m_templateName;
  }
  gk::res::DialogTemplate t;
  if (m_hWnd != nullptr || !gk::res::LoadDialogTemplate(AfxGetInstanceHandle(), m_lpszTemplateName, &t)) return FALSE;
  if (parent != nullptr) m_pParentWnd = parent;
  // Unlike in DoModal, the parent's own window is used and not its top-level one, as a WS_CHILD
  // template needs that exact window as its parent.
  return CreateFrom(t, parent != nullptr ? parent->m_hWnd : nullptr);
}

BOOL CDialog::CreateIndirect(const gk::res::DialogTemplate* dialogTemplate, CWnd* parent) {
  if (dialogTemplate == nullptr || m_hWnd != nullptr) return FALSE;
  if (parent != nullptr) m_pParentWnd = parent;
  return CreateFrom(*dialogTemplate, parent != nullptr ? parent->m_hWnd : nullptr);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
  Default();
  RECT before{};
  ::GetWindowRect(m_hWnd, &before);
  const LRESULT result = OnInitDialog();
  // An owned dialog that its initialisation neither showed nor moved opens centred on
  // its owner, as the class library's dialogs do, instead of at its owner's corner.
  RECT after{}, around{};
  HWND owner = ::IsWindow(m_hWnd) ? ::GetWindow(m_hWnd, GW_OWNER) : nullptr;
  const auto style = static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE));
  if (owner != nullptr && !(style & (WS_CHILD | WS_VISIBLE)) && ::GetWindowRect(m_hWnd, &after) &&
      ::EqualRect(&before, &after) && ::IsWindowVisible(owner) && ::GetWindowRect(owner, &around)) {
    // For an owner from x 100 to 900 and a dialog 300 wide, left is (100 + 900 - 300) / 2 = 350,
    // with 250 pixels on either side. DM_REPOSITION then brings the dialog back inside the desktop
    // if centring pushed it out.
    const int w = after.right - after.left, h = after.bottom - after.top;
    ::SetWindowPos(m_hWnd, nullptr, (around.left + around.right - w) / 2, (around.top + around.bottom - h) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessage(m_hWnd, DM_REPOSITION, 0, 0);
  }
  return result;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // Failed validation leaves the dialog open with what the user typed.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::OnKickIdle(WPARAM, LPARAM count) {
  // Count 0 is the first message of an idle stretch; later ones would only repeat the same work.
  if (count == 0) UpdateDialogControls(this, FALSE);
  return FALSE;
}

LRESULT CDialog::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  UpdateDialogControls(this, FALSE);
  return 0;
}

void CDialog::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
  CWnd::OnInitMenuPopup(popup, index, sysMenu);
  if (!sysMenu) AfxUpdateMenuCommandUI(popup, this, FALSE);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (m_hWnd == nullptr || msg == nullptr) return FALSE;
  // A child dialog leaves the keys to the top-level dialog around it, which moves
  // through nested dialogs itself.
  if (GetStyle() & WS_CHILD) return FALSE;
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return ::IsDialogMessage(m_hWnd, msg);
}

// With FALSE as the last argument the third is a direction, 0 for next and 1 for previous;
// GotoDlgCtrl passes TRUE and the control's handle instead.
void CDialog::NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, FALSE); }
void CDialog::PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, FALSE); }

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control != nullptr && control->m_hWnd != nullptr) {
    ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
  }
}

void CDialog::SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }

void CDialog::MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

void CDialog::CheckRadioButton(int firstId, int lastId, int checkId) {
  ::CheckRadioButton(m_hWnd, firstId, lastId, checkId);
}

int CDialog::GetCheckedRadioButton(int firstId, int lastId) const {
  // Ids without a control are skipped: with 10, 11 and 13 present and 13 checked, 12 is passed
  // over and 13 returned. With several checked the lowest id wins.
  for (int id = firstId; id <= lastId; ++id) {
    HWND item = gk::afx::DlgItemOf(m_hWnd, id);
    if (item != nullptr && ::IsDlgButtonChecked(m_hWnd, id) != 0) return id;
  }
  return 0;
}

void CDialog::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CDialog::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }

// With a null name LoadTemplate finds nothing, so the inherited DoModal answers -1 unless a
// derived class replaces it or a memory template is set.
CCommonDialog::CCommonDialog(CWnd* parent) : CDialog(static_cast<LPCTSTR>(nullptr), parent) {}

HWND CCommonDialog::PreModal() const { return gk::afx::ModalOwner(m_pParentWnd, this); }

void CCommonDialog::PostModal() {}
