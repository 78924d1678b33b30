// CListBox and CComboBox: thin class-library objects over the "ListBox" and "ComboBox"
// controls (platform/controls/listbox.h, combobox.h); every member sends the control's
// message and answers what the control answered (LB_ERR / CB_ERR on failure). Create
// makes the control as a child of `parent`; SubclassDlgItem binds one of a dialog.
// Owner drawing reaches derived classes through the reflected message-map entries
// (ON_WM_DRAWITEM_REFLECT, ON_WM_MEASUREITEM_REFLECT).
#pragma once

#include "platform/afx/wnd.h"
#include "platform/controls/combobox.h"
#include "platform/controls/listbox.h"

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetCount() const;
  int AddString(LPCTSTR text);
  int InsertString(int index, LPCTSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetText(int index, LPTSTR buffer) const;
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetSel(int index) const;
  int SetSel(int index, BOOL select = TRUE);
  int GetSelCount() const;
  int GetSelItems(int room, int* items) const;
  int FindString(int startAfter, LPCTSTR text) const;
  int FindStringExact(int startAfter, LPCTSTR text) const;
  int SelectString(int startAfter, LPCTSTR text);
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  int GetTopIndex() const;
  int SetTopIndex(int index);
  int GetItemRect(int index, LPRECT rect) const;
  // The item nearest to a client point; `outside` is set when the point is not on it.
  UINT ItemFromPoint(CPoint pt, BOOL& outside) const;
  int SetItemHeight(int index, UINT height);
  int GetItemHeight(int index) const;
  int GetCaretIndex() const;
  int SetCaretIndex(int index);
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetCount() const;
  int AddString(LPCTSTR text);
  int InsertString(int index, LPCTSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetLBText(int index, LPTSTR buffer) const;
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const;
  int FindString(int startAfter, LPCTSTR text) const;
  int FindStringExact(int startAfter, LPCTSTR text) const;
  int SelectString(int startAfter, LPCTSTR text);
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  BOOL LimitText(int maxChars);
  DWORD GetEditSel() const;
  BOOL SetEditSel(int start, int end);
  BOOL GetDroppedState() const;
  void ShowDropDown(BOOL show = TRUE);
  void GetDroppedControlRect(LPRECT rect) const;
  int GetDroppedWidth() const;
  int SetDroppedWidth(UINT width);
  int GetItemHeight(int index) const;
  int SetItemHeight(int index, UINT height);
  int GetTopIndex() const;
  int SetTopIndex(int index);
  BOOL GetComboBoxInfo(PCOMBOBOXINFO info) const;
};
