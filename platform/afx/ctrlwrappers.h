// Window objects for the standard controls (platform/controls): each makes its control
// with Create (a child of `parent` with the id; WS_CHILD is added) or binds one of a
// dialog with SubclassDlgItem or Attach, and puts the control's messages behind
// members. Every member sends the control's own message, so a wrapper bound to a
// control made some other way behaves the same.
//
// Owner drawing: a CButton receives its own WM_DRAWITEM (reflected from the parent,
// see platform/afx/wnd.h) in the virtual DrawItem, which an owner-drawn subclass
// overrides; the parent's own WM_DRAWITEM handler, when it has one that does not call
// CWnd::OnDrawItem, comes first.
#pragma once

#include "platform/afx/wnd.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/controls/progress.h"
#include "platform/controls/scrollbar.h"
#include "platform/controls/static.h"
#include "platform/controls/tab.h"
#include "platform/controls/tooltip.h"
#include "platform/controls/trackbar.h"
#include "platform/controls/tree.h"
#include "platform/controls/updown.h"
#include "platform/user/scrollbar.h"

class CImageList;

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)

 public:
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetCheck() const;  // BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE
  void SetCheck(int check);
  UINT GetState() const;  // BST_* including BST_PUSHED and BST_FOCUS
  void SetState(BOOL highlight);
  UINT GetButtonStyle() const;
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;

  // BS_OWNERDRAW: draws the button; nothing here.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);

 protected:
  DECLARE_MESSAGE_MAP()
};

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)

 public:
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);

  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  DWORD GetSel() const;  // MAKELONG(start, end)
  void GetSel(int& start, int& end) const;
  void SetSel(DWORD selection, BOOL noScroll = FALSE);
  void SetSel(int start, int end, BOOL noScroll = FALSE);  // (0, -1) all, (-1, ...) none
  void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
  void LimitText(int maxBytes = 0);  // 0: no limit of its own
  void SetLimitText(UINT maxBytes);
  UINT GetLimitText() const;
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  BOOL GetModify() const;
  void SetModify(BOOL modified = TRUE);
  int GetLineCount() const;
  int LineIndex(int line = -1) const;
  int LineLength(int charIndex = -1) const;
  int LineFromChar(int charIndex = -1) const;
  // Copies line `line` into `buffer` (at most maxLength bytes, no terminator); answers
  // the bytes copied.
  int GetLine(int line, LPTSTR buffer, int maxLength) const;
  int GetFirstVisibleLine() const;
  void LineScroll(int lines, int chars = 0);
  void GetRect(LPRECT rect) const;
  void SetMargins(UINT left, UINT right);
  DWORD GetMargins() const;
  void SetPasswordChar(TCHAR ch);
  TCHAR GetPasswordChar() const;
  int CharFromPos(CPoint point) const;  // MAKELONG(char, line)
  CPoint PosFromChar(UINT charIndex) const;
  BOOL CanUndo() const;
  BOOL Undo();
  void EmptyUndoBuffer();
  void Cut();
  void Copy();
  void Paste();
  void Clear();
};

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetScrollPos() const;
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  void GetScrollRange(int* minPos, int* maxPos) const;
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) const;
  int GetScrollLimit() const;  // the largest position (max - page + 1 with a page)
  void ShowScrollBar(BOOL show = TRUE);
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH);
};

class CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  DWORD GetRange() const;  // MAKELONG(upper, lower)
  void GetRange(int& lower, int& upper) const;
  void GetRange32(int& lower, int& upper) const;
  int SetPos(int pos);
  int GetPos() const;  // MAKELONG(position, error)
  int SetPos32(int pos);
  int GetPos32(BOOL* error = nullptr) const;
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const;
  BOOL SetAccel(int count, UDACCEL* accel);
  UINT GetAccel(int count, UDACCEL* accel) const;
};

class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetPos() const;
  void SetPos(int pos);
  void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
  void GetRange(int& minPos, int& maxPos) const;
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetRangeMin(int minPos, BOOL redraw = FALSE);
  void SetRangeMax(int maxPos, BOOL redraw = FALSE);
  void SetTicFreq(int frequency);
  int SetPageSize(int size);
  int GetPageSize() const;
  int SetLineSize(int size);
  int GetLineSize() const;
  void GetThumbRect(LPRECT rect) const;
  void GetChannelRect(LPRECT rect) const;
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int pos);  // answers the old position
  int GetPos() const;
  int OffsetPos(int delta);
  int SetStep(int step);
  int StepIt();
  COLORREF SetBarColor(COLORREF colour);
  COLORREF SetBkColor(COLORREF colour);
  BOOL SetMarquee(BOOL on, int intervalMs);
};

class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetItemCount() const;
  BOOL GetItem(int item, TCITEM* info) const;
  BOOL SetItem(int item, TCITEM* info);
  LONG InsertItem(int item, TCITEM* info);  // answers the index, -1 on failure
  LONG InsertItem(int item, LPCTSTR text, int image = -1);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  BOOL GetItemRect(int item, LPRECT rect) const;
  int GetCurSel() const;
  int SetCurSel(int item);  // answers the previous selection
  int GetCurFocus() const;
  void SetCurFocus(int item);
  int HitTest(TCHITTESTINFO* info) const;
  // TRUE: the display rectangle to the window rectangle; FALSE: the other way.
  void AdjustRect(BOOL larger, LPRECT rect);
  CSize SetItemSize(CSize size);
  void SetPadding(CSize size);
  int GetRowCount() const;
  CImageList* SetImageList(CImageList* list);  // answers the old one (a temporary object)
  CImageList* GetImageList() const;
};

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)

 public:
  // A popup tooltip window owned by `parent` (TTS_* styles).
  BOOL Create(CWnd* parent, DWORD style = 0);

  void Activate(BOOL activate);
  void SetDelayTime(UINT delayMs);  // every delay from the initial one
  void SetDelayTime(DWORD which, int delayMs);
  int GetDelayTime(DWORD which) const;
  // A tool for `wnd`: its rectangle (client coordinates) and id, or with no rectangle
  // the whole window (TTF_IDISHWND). The text may be LPSTR_TEXTCALLBACK.
  BOOL AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
  void DelTool(CWnd* wnd, UINT_PTR toolId = 0);
  void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR toolId = 0);
  void SetToolRect(CWnd* wnd, UINT_PTR toolId, LPCRECT rect);
  BOOL GetToolInfo(TOOLINFO* info, CWnd* wnd, UINT_PTR toolId = 0) const;
  void SetToolInfo(TOOLINFO* info);
  int GetToolCount() const;
  void RelayEvent(LPMSG msg);
  int SetMaxTipWidth(int width);
  void Pop();
  void Update();
  void Popup();
  void TrackActivate(TOOLINFO* info, BOOL activate);
  void TrackPosition(POINT screenPoint);
  BOOL HitTest(CWnd* wnd, CPoint point, TOOLINFO* info) const;

 private:
  static void FillTool(TOOLINFO& info, CWnd* wnd, UINT_PTR toolId);
};

class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  HTREEITEM InsertItem(TVINSERTSTRUCT* insert);
  HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  BOOL Expand(HTREEITEM item, UINT code);  // TVE_*
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
  UINT GetCount() const;
  UINT GetIndent() const;
  void SetIndent(UINT indent);
  CImageList* SetImageList(CImageList* list, int which = TVSIL_NORMAL);  // the old one (temporary)
  CImageList* GetImageList(UINT which = TVSIL_NORMAL) const;
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;  // TVGN_*
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetRootItem() const;
  HTREEITEM GetSelectedItem() const;
  HTREEITEM GetFirstVisibleItem() const;
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
  BOOL SelectItem(HTREEITEM item);
  BOOL Select(HTREEITEM item, UINT code);
  BOOL GetItem(TVITEM* item) const;
  BOOL SetItem(TVITEM* item);
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCTSTR text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  BOOL ItemHasChildren(HTREEITEM item) const;
  HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* info) const;
  BOOL EnsureVisible(HTREEITEM item);
  UINT GetVisibleCount() const;
  int SetItemHeight(int height);
  int GetItemHeight() const;
};
