/*
 * Wraps the system's property sheet in window objects. MakeSheet collects a record from each page,
 * starts a modeless sheet and binds its window to the sheet object; DoModal adds a message loop of
 * its own on top, while Create returns at once. Each record carries its page's address, which
 * PageProc uses to bind the page window when the sheet makes it. From then on OnNotify turns the
 * sheet's notifications into virtual calls. Before a window exists, settings collect in m_psh and
 * m_pages; afterwards most calls become PSM_ messages.
 */
#include "platform/afx/propsheet.h"

#include <algorithm>

#include "platform/afx/winapp.h"
#include "platform/controls/propsheet.h"
#include "platform/resources/templates.h"

// These records hold no creation function, so CreateObject on any of the four gives null.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertyPageEx, CPropertyPage)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)
IMPLEMENT_DYNAMIC(CPropertySheetEx, CPropertySheet)

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
END_MESSAGE_MAP()

namespace {

// The sheet whose window is being made on this thread (its creation callback reads
// the styles asked for).
thread_local CPropertySheet* tMaking = nullptr;

// WS_VISIBLE is left out: DoModal starts hidden and lets its loop show the sheet, and Create adds
// the bit for its default style.
constexpr DWORD kPopupSheet = DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU;

}  // namespace

// Pages.

CPropertyPage::CPropertyPage() { InitRecord(0); }

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) { InitRecord(captionId); }

CPropertyPage::CPropertyPage(LPCTSTR templateName, UINT captionId) : CDialog(templateName) { InitRecord(captionId); }

// PSP_USETITLE is set only when the caption string loads; without it the sheet takes the tab text
// from the page's dialog template.
void CPropertyPage::InitRecord(UINT captionId) {
  m_psp.dwSize = sizeof m_psp;
  m_psp.dwFlags = PSP_DEFAULT;
  m_psp.pfnDlgProc = PageProc;
  if (captionId != 0 && m_strCaption.LoadString(captionId)) m_psp.dwFlags |= PSP_USETITLE;
}

// Refreshes the pointers each time, because a caption or header string changed since the last call
// may have moved its buffer. The result refers to m_psp itself, so the strings must stay unchanged
// until the sheet has copied the record.
const PROPSHEETPAGEA& CPropertyPage::PreparedRecord() {
  m_psp.dwSize = sizeof m_psp;
  m_psp.hInstance = AfxGetInstanceHandle();
  // pResource and pszTemplate share storage, and PSP_DLGINDIRECT tells the sheet which one is
  // meant, so flag and pointer must change together.
  if (m_lpDialogTemplate != nullptr) {
    m_psp.dwFlags |= PSP_DLGINDIRECT;
    m_psp.pResource = m_lpDialogTemplate;
  } else {
    m_psp.dwFlags &= ~PSP_DLGINDIRECT;
    m_psp.pszTemplate = m_lpszTemplateName;
  }
  m_psp.pfnDlgProc = PageProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
  m_psp.pszTitle = m_strCaption;
  m_psp.pszHeaderTitle = m_strHeaderTitle;
  m_psp.pszHeaderSubTitle = m_strHeaderSubTitle;
  if (!m_strHeaderTitle.IsEmpty()) m_psp.dwFlags |= PSP_USEHEADERTITLE;
  if (!m_strHeaderSubTitle.IsEmpty()) m_psp.dwFlags |= PSP_USEHEADERSUBTITLE;
  return m_psp;
}

// The page's window was made by the sheet: the object takes it over before its
// OnInitDialog.
INT_PTR CPropertyPage::PageProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  // Only WM_INITDIALOG matters here, since it brings the record whose lParam is the page object;
  // once subclassed, the window's messages reach the object directly.
  if (message != WM_INITDIALOG) return FALSE;
  auto* record = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
  auto* page = record != nullptr ? reinterpret_cast<CPropertyPage*>(record->lParam) : nullptr;
  // A page object can hold one window at a time. When it is already bound or binding fails,
  // OnInitDialog is skipped and TRUE leaves the focus to the dialog manager.
  if (page == nullptr || page->m_hWnd != nullptr || !page->SubclassWindow(hwnd)) return TRUE;
  // Set again for each new window, so a page shown in a second sheet run also skips the transfer
  // in its first OnSetActive.
  page->m_bFirstSetActive = true;
  return page->OnInitDialog();
}

CPropertySheet* CPropertyPage::GetSheet() const {
  if (m_hWnd == nullptr) return nullptr;
  // Gives null when the parent window has no permanent object or that object is not a
  // CPropertySheet.
  return dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

void CPropertyPage::SetModified(BOOL changed) {
  if (m_hWnd == nullptr) return;
  HWND sheet = ::GetParent(m_hWnd);
  if (sheet != nullptr)
    ::SendMessage(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CPropertyPage::OnSetActive() {
  if (m_bFirstSetActive)
    m_bFirstSetActive = false;
  else
    UpdateData(FALSE);
  return TRUE;
}

// A failed transfer or validation returns FALSE, which OnNotify turns into TRUE for
// PSN_KILLACTIVE, and the sheet then stays on this page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  // Only notifications from the parent sheet are decoded here; those from the page's own controls
  // go on to CDialog, even if a code happens to be equal.
  if (header != nullptr && m_hWnd != nullptr && header->hwndFrom == ::GetParent(m_hWnd)) {
    switch (header->code) {
      case PSN_SETACTIVE: *result = OnSetActive() ? 0 : -1; return TRUE;
      // The sheet reads a nonzero answer as a refusal, so the BOOL results of the virtual calls
      // are inverted here and below. The back and next answers pass through unchanged, as they may
      // carry a template id.
      case PSN_KILLACTIVE: *result = OnKillActive() ? FALSE : TRUE; return TRUE;
      case PSN_APPLY: *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; return TRUE;
      case PSN_RESET: OnReset(); *result = 0; return TRUE;
      case PSN_QUERYCANCEL: *result = OnQueryCancel() ? FALSE : TRUE; return TRUE;
      case PSN_WIZBACK: *result = OnWizardBack(); return TRUE;
      case PSN_WIZNEXT: *result = OnWizardNext(); return TRUE;
      case PSN_WIZFINISH: *result = OnWizardFinish() ? FALSE : TRUE; return TRUE;
      default: break;
    }
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

CPropertyPageEx::CPropertyPageEx() = default;

CPropertyPageEx::CPropertyPageEx(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubTitleId)
    : CPropertyPage(templateId, captionId) {
  SetHeaderTexts(headerTitleId, headerSubTitleId);
}

CPropertyPageEx::CPropertyPageEx(LPCTSTR templateName, UINT captionId, UINT headerTitleId, UINT headerSubTitleId)
    : CPropertyPage(templateName, captionId) {
  SetHeaderTexts(headerTitleId, headerSubTitleId);
}

// Loading the texts is enough: PreparedRecord sets the matching header flags when the strings are
// not empty. An id of 0 leaves its text empty.
void CPropertyPageEx::SetHeaderTexts(UINT headerTitleId, UINT headerSubTitleId) {
  if (headerTitleId != 0) m_strHeaderTitle.LoadString(headerTitleId);
  if (headerSubTitleId != 0) m_strHeaderSubTitle.LoadString(headerSubTitleId);
}

// Sheets.

CPropertySheet::CPropertySheet() { Init(nullptr, 0); }

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) {
  Init(parent, selectPage);
  if (captionId != 0) m_strCaption.LoadString(captionId);
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage) {
  Init(parent, selectPage);
  if (caption != nullptr) m_strCaption = caption;
}

void CPropertySheet::Init(CWnd* parent, UINT selectPage) {
  m_pParentWnd = parent;
  m_psh.dwSize = sizeof m_psh;
  m_psh.dwFlags = PSH_PROPSHEETPAGE;
  m_psh.nStartPage = selectPage;
}

CPropertySheet::~CPropertySheet() {
  // Destroys the window only while it is still bound to this object. This runs before the members
  // go, so m_pages is still valid during the teardown, but overrides in derived classes are no
  // longer called.
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
}

int CPropertySheet::SheetCallback(HWND, UINT message, LPARAM lParam) {
  if (message == PSCB_PRECREATE && tMaking != nullptr && lParam != 0) {
    auto* t = reinterpret_cast<gk::res::DialogTemplate*>(lParam);
    // DS_SETFONT must survive from the template, because it says that font data follow the header;
    // dropping it would make the rest of the template be misread. Other style bits are replaced by
    // those asked for.
    t->style = (t->style & (DS_SETFONT | DS_3DLOOK)) | tMaking->m_createStyle;
    if (tMaking->m_createVisible)
      t->style |= WS_VISIBLE;
    else
      t->style &= ~WS_VISIBLE;
    t->exStyle = tMaking->m_createExStyle;
  }
  return 0;
}

bool CPropertySheet::MakeSheet(DWORD style, DWORD exStyle, HWND parent, bool visible) {
  // One object drives one window, so a second call while the sheet is up fails without touching
  // it.
  if (m_hWnd != nullptr) return false;
  std::vector<PROPSHEETPAGEA> records;
  for (CPropertyPage* page : m_pages) records.push_back(page->PreparedRecord());
  // Works on a copy, so pointers to the local records and the forced flags never get into m_psh,
  // and the object can make another sheet later.
  PROPSHEETHEADERA h = m_psh;
  h.dwSize = sizeof h;
  // PSH_USEPSTARTPAGE is cleared because the start page is given by number. PSH_MODELESS applies
  // to modal use too, since DoModal runs the loop itself.
  h.dwFlags = (h.dwFlags & ~PSH_USEPSTARTPAGE) | PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USECALLBACK;
  h.hwndParent = parent;
  h.hInstance = AfxGetInstanceHandle();
  h.pszCaption = m_strCaption;
  h.nPages = static_cast<UINT>(records.size());
  h.ppsp = records.data();
  h.pfnCallback = SheetCallback;
  // A start page out of range falls back to the first: with 3 pages, 2 is kept and 3 becomes 0.
  if (h.nStartPage >= h.nPages) h.nStartPage = 0;
  m_createStyle = style & ~WS_VISIBLE;
  m_createExStyle = exStyle;
  m_createVisible = visible;
  // The previous value is put back afterwards, so a sheet made while another is being created on
  // this thread does not lose the outer one.
  CPropertySheet* outer = tMaking;
  tMaking = this;
  HWND hwnd = gk::afx::CreateBound(this, [&h]() -> HWND {
    const INT_PTR made = PropertySheetA(&h);
    // PropertySheetA reports failure as -1, not null, so it is translated before the value is used
    // as a window handle.
    return made == -1 ? nullptr : reinterpret_cast<HWND>(made);
  });
  tMaking = outer;
  return hwnd != nullptr;
}

INT_PTR CPropertySheet::DoModal() {
  if (m_hWnd != nullptr) return -1;
  HWND owner = gk::afx::ModalOwner(m_pParentWnd, this);
  // An owner that was already disabled is left alone and is not enabled at the end.
  const bool enableOwner = owner != nullptr && ::IsWindowEnabled(owner);
  if (enableOwner) ::EnableWindow(owner, FALSE);
  // Stays -1 if MakeSheet fails, which is how the caller learns that no sheet appeared.
  m_nModalResult = -1;
  m_nFlags |= kModalLoop;
  // ContinueModal is asked once before the loop, as the sheet may already have ended while it was
  // being made. MLF_SHOWONIDLE shows the hidden window when the queue first runs empty.
  if (MakeSheet(kPopupSheet, 0, owner, false) && ContinueModal()) RunModalLoop(MLF_SHOWONIDLE);
  m_nFlags &= ~kModalLoop;
  // The owner must be enabled before the sheet is hidden and destroyed; otherwise the system could
  // not activate it and might bring another application's window forward. IsWindow guards against
  // an owner destroyed during the loop.
  if (enableOwner && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (owner != nullptr && ::IsWindow(owner) && m_hWnd != nullptr && ::GetActiveWindow() == m_hWnd)
    ::SetActiveWindow(owner);
  if (m_hWnd != nullptr) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    DestroyWindow();
  }
  return m_nModalResult;
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle) {
  if (style == static_cast<DWORD>(-1)) style = kPopupSheet | WS_VISIBLE;
  // A null parent keeps the one given to the constructor.
  if (parent != nullptr) m_pParentWnd = parent;
  HWND parentWindow = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  if (!MakeSheet(style, exStyle, parentWindow, (style & WS_VISIBLE) != 0)) return FALSE;
  // Wizards keep their buttons, since these are how the user moves between pages.
  if (!(style & WS_CHILD) && !IsWizard()) {
    for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP})
      if (HWND button = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(button, SW_HIDE);
  }
  return TRUE;
}

// In modal use this only stops the loop, and DoModal then destroys the window. A modeless sheet is
// destroyed right here and the result is dropped.
void CPropertySheet::EndDialog(int result) {
  if (m_nFlags & kModalLoop)
    EndModalLoop(result);
  else if (m_hWnd != nullptr)
    DestroyWindow();
}

BOOL CPropertySheet::ContinueModal() {
  // The base is asked first, so a result given through EndDialog is not replaced by the sheet's
  // own.
  if (!CWnd::ContinueModal()) return FALSE;
  if (m_hWnd != nullptr && ::SendMessage(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0) == 0) {
    // The sheet ended through its own buttons.
    const LRESULT result = ::SendMessage(m_hWnd, PSM_GETRESULT, 0, 0);
    // A result of 1 gives IDOK, or ID_WIZFINISH for a wizard; 0 gives IDCANCEL.
    m_nModalResult = result > 0 ? (IsWizard() ? ID_WIZFINISH : IDOK) : IDCANCEL;
    return FALSE;
  }
  return TRUE;
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  if (m_hWnd == nullptr || msg == nullptr) return FALSE;
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  // Keys for windows outside the sheet are left to others.
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  if (GetStyle() & WS_CHILD) {
    // A sheet inside a dialog takes only its page keys (Ctrl+Tab, Ctrl+Shift+Tab,
    // Ctrl+PgUp, Ctrl+PgDn); the dialog around it handles the rest.
    const bool pageKey = msg->message == WM_KEYDOWN && ::GetKeyState(VK_CONTROL) < 0 &&
                         (msg->wParam == VK_TAB || msg->wParam == VK_PRIOR || msg->wParam == VK_NEXT);
    if (!pageKey) return FALSE;
  }
  return ::SendMessage(m_hWnd, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  // Null and repeated pages are ignored, so each page has a single index.
  if (page == nullptr || GetPageIndex(page) >= 0) return;
  m_pages.push_back(page);
  if (m_hWnd == nullptr) return;
  // The handle belongs to the sheet once PSM_ADDPAGE succeeds; if it is refused, it must be
  // destroyed here.
  HPROPSHEETPAGE handle = CreatePropertySheetPageA(&page->PreparedRecord());
  if (handle != nullptr && !::SendMessage(m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle)))
    DestroyPropertySheetPage(handle);
}

// A page not in the sheet gives -1, which the index overload ignores.
void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  // The window is told first, while the index still means the same page in the sheet and in
  // m_pages.
  if (m_hWnd != nullptr) ::SendMessage(m_hWnd, PSM_REMOVEPAGE, static_cast<WPARAM>(index), 0);
  m_pages.erase(m_pages.begin() + index);
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(m_pages.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Before the window exists this is the page to start on, which may lie outside the list.
// Afterwards it is -1 if the sheet has no current page, and GetActivePage then gives null.
int CPropertySheet::GetActiveIndex() const {
  if (m_hWnd == nullptr) return static_cast<int>(m_psh.nStartPage);
  const LRESULT page = ::SendMessage(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0);
  return page == 0 ? -1 : static_cast<int>(::SendMessage(m_hWnd, PSM_HWNDTOINDEX, static_cast<WPARAM>(page), 0));
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (m_hWnd == nullptr) {
    // Remembered for MakeSheet, which opens the sheet on this page.
    m_psh.nStartPage = static_cast<UINT>(index);
    return TRUE;
  }
  return ::SendMessage(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0) != 0;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::SetTitle(LPCTSTR text, UINT style) {
  m_strCaption = text != nullptr ? text : "";
  // Only the PSH_PROPTITLE bit is taken from the style, so other bits cannot disturb the header
  // flags.
  m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (style & PSH_PROPTITLE);
  if (m_hWnd != nullptr) ::SendMessage(m_hWnd, PSM_SETTITLE, style, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(m_strCaption)));
}

// Call this before the sheet is made: MakeSheet copies the flags once, and a window already up
// does not change.
void CPropertySheet::SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
BOOL CPropertySheet::IsWizard() const { return (m_psh.dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0; }

void CPropertySheet::SetWizardButtons(DWORD flags) {
  // Nothing is stored, so a call before the window exists has no effect; OnSetActive of a page is
  // a usual place for it.
  if (m_hWnd != nullptr) ::SendMessage(m_hWnd, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

void CPropertySheet::SetFinishText(LPCTSTR text) {
  if (m_hWnd != nullptr) ::SendMessage(m_hWnd, PSM_SETFINISHTEXT, 0, reinterpret_cast<LPARAM>(text));
}

BOOL CPropertySheet::PressButton(int button) {
  if (m_hWnd == nullptr) return FALSE;
  ::SendMessage(m_hWnd, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
  // TRUE means that the message was sent, not that the button's action succeeded.
  return TRUE;
}

CWnd* CPropertySheet::GetTabControl() const {
  if (m_hWnd == nullptr) return nullptr;
  HWND tab = reinterpret_cast<HWND>(::SendMessage(m_hWnd, PSM_GETTABCONTROL, 0, 0));
  return tab != nullptr ? CWnd::FromHandle(tab) : nullptr;
}

CPropertySheetEx::CPropertySheetEx() = default;

// The palette argument is accepted but not used.
CPropertySheetEx::CPropertySheetEx(UINT captionId, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE,
                                   HBITMAP header)
    : CPropertySheet(captionId, parent, selectPage) {
  SetBitmaps(watermark, header);
}

CPropertySheetEx::CPropertySheetEx(LPCTSTR caption, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE,
                                   HBITMAP header)
    : CPropertySheet(caption, parent, selectPage) {
  SetBitmaps(watermark, header);
}

// The PSH_USEHBM flags tell the sheet that the fields hold bitmap handles, not resource names.
// Just the handles are stored, so the bitmaps must live as long as the sheet uses them; a null
// handle leaves its flags and field as they were.
void CPropertySheetEx::SetBitmaps(HBITMAP watermark, HBITMAP header) {
  if (watermark != nullptr) {
    m_psh.dwFlags |= PSH_WATERMARK | PSH_USEHBMWATERMARK;
    m_psh.hbmWatermark = watermark;
  }
  if (header != nullptr) {
    m_psh.dwFlags |= PSH_HEADER | PSH_USEHBMHEADER;
    m_psh.hbmHeader = header;
  }
}
