// Property sheets and pages of the class library, over the sheets of
// platform/controls/propsheet.h.
//
// CPropertyPage is a CDialog whose window the sheet makes when it first shows the page;
// the object is bound to that window before OnInitDialog runs, and unbound again when
// the sheet destroys it (the object lives on and may be shown again). The sheet's
// notifications become the virtual calls:
//   PSN_SETACTIVE  OnSetActive      FALSE: the page is passed over
//   PSN_KILLACTIVE OnKillActive     FALSE: the page keeps the activation
//   PSN_WIZBACK    OnWizardBack     0 the previous page, -1 stay, a template id
//   PSN_WIZNEXT    OnWizardNext     0 the next page, -1 stay, a template id
//   PSN_WIZFINISH  OnWizardFinish   FALSE: the wizard stays open
//   PSN_APPLY      OnApply          (calls OnOK) FALSE: the page is shown and the sheet stays
//   PSN_RESET      OnReset          (calls OnCancel)
//   PSN_QUERYCANCEL OnQueryCancel   FALSE: the sheet stays open
// A page never ends a dialog: its OnOK and OnCancel only take the sheet's word.
//
// CPropertySheet keeps its pages in order (it does not own them). DoModal makes the
// sheet and runs it over CWnd::RunModalLoop (the owner disabled meanwhile); it answers
// IDOK (ID_WIZFINISH for a wizard) or IDCANCEL, -1 when the sheet could not be made.
// Create makes it modeless: with WS_CHILD in `style` as a control-parent child of
// `parent` without buttons, which the parent lays out (the tab control's display area
// is where the pages go); a modeless top-level sheet shows no OK, Cancel or Apply.
// AddPage and RemovePage work before and while the sheet is up.
//
// CPropertySheetEx and CPropertyPageEx add what Wizard97 shows: the header and
// watermark bitmaps of the sheet, and each page's header title and subtitle.
#pragma once

#include <vector>

#include "platform/afx/dialog.h"
#include "platform/controls/propsheetdefs.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)

 public:
  CPropertyPage();
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  explicit CPropertyPage(LPCTSTR templateName, UINT captionId = 0);

  // Tells the sheet that the page holds changes (Apply becomes enabled) or not.
  void SetModified(BOOL changed = TRUE);

  virtual BOOL OnSetActive();   // TRUE; from the second activation on, UpdateData(FALSE)
  virtual BOOL OnKillActive();  // UpdateData(TRUE)
  void OnOK() override;         // nothing
  void OnCancel() override;     // nothing
  virtual BOOL OnApply();       // OnOK, TRUE
  virtual void OnReset();       // OnCancel
  virtual BOOL OnQueryCancel();  // TRUE
  virtual LRESULT OnWizardBack();   // 0
  virtual LRESULT OnWizardNext();   // 0
  virtual BOOL OnWizardFinish();    // TRUE

  // What the sheet is given for this page; texts point into the page.
  PROPSHEETPAGEA m_psp{};

  // The record with its texts brought up to date (the sheet copies it).
  const PROPSHEETPAGEA& PreparedRecord();

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  CPropertySheet* GetSheet() const;

  CString m_strCaption;
  CString m_strHeaderTitle;
  CString m_strHeaderSubTitle;

  DECLARE_MESSAGE_MAP()

 private:
  void InitRecord(UINT captionId);
  static INT_PTR PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  bool m_bFirstSetActive = true;
};

class CPropertyPageEx : public CPropertyPage {
  DECLARE_DYNAMIC(CPropertyPageEx)

 public:
  CPropertyPageEx();
  explicit CPropertyPageEx(UINT templateId, UINT captionId = 0, UINT headerTitleId = 0, UINT headerSubTitleId = 0);
  explicit CPropertyPageEx(LPCTSTR templateName, UINT captionId = 0, UINT headerTitleId = 0,
                           UINT headerSubTitleId = 0);

 private:
  void SetHeaderTexts(UINT headerTitleId, UINT headerSubTitleId);
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)

 public:
  CPropertySheet();
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const;
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;  // -1 when it is not in the sheet
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);

  void SetTitle(LPCTSTR text, UINT style = 0);  // style PSH_PROPTITLE or 0
  void SetWizardMode();
  BOOL IsWizard() const;
  void SetWizardButtons(DWORD flags);  // PSWIZB_ bits
  void SetFinishText(LPCTSTR text);
  BOOL PressButton(int button);  // PSBTN_
  CWnd* GetTabControl() const;

  virtual INT_PTR DoModal();
  // style -1: a captioned top-level window with a system menu.
  virtual BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD exStyle = 0);
  void EndDialog(int result);

  BOOL ContinueModal() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  PROPSHEETHEADERA m_psh{};
  CWnd* m_pParentWnd = nullptr;

 protected:
  std::vector<CPropertyPage*> m_pages;
  CString m_strCaption;

  DECLARE_MESSAGE_MAP()

 private:
  void Init(CWnd* parent, UINT selectPage);
  // Makes the sheet window, bound to this object; false when it could not be made.
  bool MakeSheet(DWORD style, DWORD exStyle, HWND parent, bool visible);
  static int SheetCallback(HWND hwnd, UINT message, LPARAM lParam);

  DWORD m_createStyle = 0, m_createExStyle = 0;
  bool m_createVisible = false;
};

class CPropertySheetEx : public CPropertySheet {
  DECLARE_DYNAMIC(CPropertySheetEx)

 public:
  CPropertySheetEx();
  explicit CPropertySheetEx(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0, HBITMAP watermark = nullptr,
                            HPALETTE palette = nullptr, HBITMAP header = nullptr);
  explicit CPropertySheetEx(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0,
                            HBITMAP watermark = nullptr, HPALETTE palette = nullptr, HBITMAP header = nullptr);

 private:
  void SetBitmaps(HBITMAP watermark, HBITMAP header);
};
