/*
 * Drives the standard controls by turning calls on a wrapper object into window messages, or
 * scroll bar functions, for the control behind m_hWnd. The data stays in the control, and nothing
 * here caches it: getters ask again each time, and results are the control's replies, unpacked
 * where one number carries two values. A control has to be created or attached before the other
 * calls mean anything. Most Create methods go through MakeControl; the tooltip, a popup, builds
 * itself. Structures passed to a control live on the caller's stack, which works because
 * SendMessage returns after the message has been handled.
 */
#include "platform/afx/ctrlwrappers.h"

#include <cstring>
#include <string>

#include "platform/afx/imagelist.h"
#include "platform/user/resimages.h"

// Each wrapper is registered with CWnd as its direct base, so run-time class checks see the
// controls as siblings, not as kinds of one another.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {

// One control of `className` as a child of `parent`.
BOOL MakeControl(CWnd* wnd, LPCTSTR className, LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // WS_CHILD is added here so that callers may leave it out; without it `id` would not be taken as
  // a child control's number.
  return wnd->CreateEx(0, className, text, style | WS_CHILD, rect, parent, id);
}

// For replies that are numbers: the LRESULT is cut to T, so -1 stays -1 in an int. Handles and
// pointers cannot go through static_cast, which is why methods that return them call SendMessage
// themselves. The window is const so that getters can use this too.
template <class T>
T Send(const CWnd* wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return static_cast<T>(::SendMessage(wnd->m_hWnd, message, wParam, lParam));
}

// Turns a pointer or handle into the message's LPARAM. What it points to has to stay valid until
// SendMessage returns, which locals do.
template <class T>
LPARAM Ptr(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

CImageList* ImageListOf(LRESULT answer) { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(answer)); }
// A null list becomes a null handle, which takes the present image list off the control.
LPARAM ImageListHandle(CImageList* list) { return reinterpret_cast<LPARAM>(list != nullptr ? list->m_hImageList : nullptr); }

}  // namespace

// CButton.
BEGIN_MESSAGE_MAP(CButton, CWnd)
  ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

BOOL CButton::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(this, WC_BUTTON, text, style, rect, parent, id);
}
// 0 is unchecked, 1 checked and 2 the undetermined state of a three-state box, so the result is
// not a plain yes or no.
int CButton::GetCheck() const { return Send<int>(this, BM_GETCHECK); }
void CButton::SetCheck(int check) { ::SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
// A set of bits (check state, pushed, focus): test it with &, since several can be on together.
UINT CButton::GetState() const { return Send<UINT>(this, BM_GETSTATE); }
// Changes the pushed look alone; the check mark stays as it is and no click is reported.
void CButton::SetState(BOOL highlight) { ::SendMessage(m_hWnd, BM_SETSTATE, highlight, 0); }
// The low 16 bits of a window style belong to the control class, the high ones are the general WS_
// flags. A visible tab-stop check box with style 0x50010003 gives 0x0003.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFFFF; }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { ::SendMessage(m_hWnd, BM_SETSTYLE, style, redraw); }
// The reply is the icon set before, or null. A caller that owns the old icon needs this value to
// destroy it.
HICON CButton::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(::SendMessage(m_hWnd, BM_SETIMAGE, IMAGE_ICON, Ptr(icon)));
}
HICON CButton::GetIcon() const { return reinterpret_cast<HICON>(::SendMessage(m_hWnd, BM_GETIMAGE, IMAGE_ICON, 0)); }
HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(::SendMessage(m_hWnd, BM_SETIMAGE, IMAGE_BITMAP, Ptr(bitmap)));
}
HBITMAP CButton::GetBitmap() const {
  return reinterpret_cast<HBITMAP>(::SendMessage(m_hWnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
}
// Target of the reflected WM_DRAWITEM from the message map. The body is empty, so this class
// itself paints nothing for an owner-drawn button.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// CStatic.
BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(this, WC_STATIC, text, style, rect, parent, id);
}
// STM_SETICON takes the handle in wParam, unlike the SETIMAGE messages, which have the image type
// there and the handle in lParam.
HICON CStatic::SetIcon(HICON icon) { return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0)); }
HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_GETICON, 0, 0)); }
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(::SendMessage(m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, Ptr(bitmap)));
}
HBITMAP CStatic::GetBitmap() const {
  return reinterpret_cast<HBITMAP>(::SendMessage(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

// CEdit.
BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // There is no text parameter; the edit field starts out empty.
  return MakeControl(this, "Edit", "", style, rect, parent, id);
}
// Start in the low word, end in the high word. Positions above 65535 do not fit; the overload with
// two ints has no such limit.
DWORD CEdit::GetSel() const { return Send<DWORD>(this, EM_GETSEL); }
void CEdit::GetSel(int& start, int& end) const {
  // The control writes both positions through these pointers at full 32-bit width, so the packed
  // reply is ignored. The zeros remain if nothing answers.
  DWORD s = 0, e = 0;
  ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), Ptr(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}
void CEdit::SetSel(DWORD selection, BOOL noScroll) {
  // The casts to short keep the sign, so that a packed -1 survives: 0xFFFF0000 gives start 0 and
  // end -1, which selects everything. Positions above 32767 need the overload with two ints.
  SetSel(static_cast<short>(LOWORD(selection)), static_cast<short>(HIWORD(selection)), noScroll);
}
// Start 0 with end -1 selects the whole text; start -1 removes the selection.
void CEdit::SetSel(int start, int end, BOOL noScroll) {
  ::SendMessage(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end);
  // EM_SETSEL moves the selection without scrolling, so bringing the caret into view takes a
  // second message. It must come after the first, or the old caret position would be shown.
  if (!noScroll) ::SendMessage(m_hWnd, EM_SCROLLCARET, 0, 0);
}
// Null counts as empty text, which deletes the selection. With canUndo set, the user can take the
// replacement back.
void CEdit::ReplaceSel(LPCTSTR text, BOOL canUndo) { ::SendMessage(m_hWnd, EM_REPLACESEL, canUndo, Ptr(text != nullptr ? text : "")); }
// Restricts what the user can type or paste; text the program sets may still be longer.
void CEdit::LimitText(int maxBytes) { ::SendMessage(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(maxBytes), 0); }
void CEdit::SetLimitText(UINT maxBytes) { ::SendMessage(m_hWnd, EM_SETLIMITTEXT, maxBytes, 0); }
UINT CEdit::GetLimitText() const { return Send<UINT>(this, EM_GETLIMITTEXT); }
// Goes by message because the control does not pick up a changed ES_READONLY style bit after it
// has been created.
BOOL CEdit::SetReadOnly(BOOL readOnly) { return Send<BOOL>(this, EM_SETREADONLY, readOnly); }
BOOL CEdit::GetModify() const { return Send<BOOL>(this, EM_GETMODIFY); }
void CEdit::SetModify(BOOL modified) { ::SendMessage(m_hWnd, EM_SETMODIFY, modified, 0); }
int CEdit::GetLineCount() const { return Send<int>(this, EM_GETLINECOUNT); }
// Line -1 means the line with the caret. A line number past the end gives -1.
int CEdit::LineIndex(int line) const { return Send<int>(this, EM_LINEINDEX, static_cast<WPARAM>(line)); }
int CEdit::LineLength(int charIndex) const { return Send<int>(this, EM_LINELENGTH, static_cast<WPARAM>(charIndex)); }
int CEdit::LineFromChar(int charIndex) const { return Send<int>(this, EM_LINEFROMCHAR, static_cast<WPARAM>(charIndex)); }
// Copies one line, without adding a terminator: the caller must use the returned count. The work
// is done in a buffer of its own, so the size word never appears in the caller's memory and bytes
// past the count stay untouched.
int CEdit::GetLine(int line, LPTSTR buffer, int maxLength) const {
  if (buffer == nullptr || maxLength <= 0) return 0;
  // The control reads the size from the buffer's first word, so room for it is needed.
  std::string room(static_cast<size_t>(maxLength < 2 ? 2 : maxLength), '\0');
  // The size has to fit a 16-bit word, so at most 65535 bytes of a line can be fetched. It is
  // stored low byte first: 300 (0x012C) becomes 0x2C, 0x01.
  const WORD size = static_cast<WORD>(maxLength > 0xFFFF ? 0xFFFF : maxLength);
  room[0] = static_cast<char>(size & 0xFF);
  room[1] = static_cast<char>(size >> 8);
  const int got = Send<int>(this, EM_GETLINE, static_cast<WPARAM>(line), Ptr(room.data()));
  // Keeps the count within the caller's buffer whatever the reply. For an empty or missing line it
  // is 0, and the size bytes still standing in `room` are not copied as text.
  const int n = got < 0 ? 0 : (got > maxLength ? maxLength : got);
  room.copy(buffer, static_cast<size_t>(n));
  return n;
}
int CEdit::GetFirstVisibleLine() const { return Send<int>(this, EM_GETFIRSTVISIBLELINE); }
// The order is swapped on purpose: the message wants characters in wParam and lines in lParam.
void CEdit::LineScroll(int lines, int chars) { ::SendMessage(m_hWnd, EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
void CEdit::GetRect(LPRECT rect) const { ::SendMessage(m_hWnd, EM_GETRECT, 0, Ptr(rect)); }
// Both flags are sent, so both margins change together; to alter one, pass the other's present
// value from GetMargins (left in the low word, right in the high word).
void CEdit::SetMargins(UINT left, UINT right) {
  ::SendMessage(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right));
}
DWORD CEdit::GetMargins() const { return Send<DWORD>(this, EM_GETMARGINS); }
// Goes through unsigned char so that a byte above 0x7F is not sign-extended: 0xE9 stays 0xE9. 0
// turns the masking off.
void CEdit::SetPasswordChar(TCHAR ch) { ::SendMessage(m_hWnd, EM_SETPASSWORDCHAR, static_cast<unsigned char>(ch), 0); }
TCHAR CEdit::GetPasswordChar() const { return static_cast<TCHAR>(Send<int>(this, EM_GETPASSWORDCHAR)); }
// For an edit control the reply is packed: character index in the low word, line number in the
// high word. Callers must split it.
int CEdit::CharFromPos(CPoint point) const {
  return Send<int>(this, EM_CHARFROMPOS, 0, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}
CPoint CEdit::PosFromChar(UINT charIndex) const {
  const DWORD at = Send<DWORD>(this, EM_POSFROMCHAR, charIndex);
  // The words are read as signed because a character scrolled out to the left or top has negative
  // coordinates: 0xFFF6 is -10.
  return CPoint(static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at)));
}
BOOL CEdit::CanUndo() const { return Send<BOOL>(this, EM_CANUNDO); }
BOOL CEdit::Undo() { return Send<BOOL>(this, EM_UNDO); }
void CEdit::EmptyUndoBuffer() { ::SendMessage(m_hWnd, EM_EMPTYUNDOBUFFER, 0, 0); }
void CEdit::Cut() { ::SendMessage(m_hWnd, WM_CUT, 0, 0); }
void CEdit::Copy() { ::SendMessage(m_hWnd, WM_COPY, 0, 0); }
void CEdit::Paste() { ::SendMessage(m_hWnd, WM_PASTE, 0, 0); }
// Deletes the selection, not the whole text, and leaves the clipboard alone.
void CEdit::Clear() { ::SendMessage(m_hWnd, WM_CLEAR, 0, 0); }

// CScrollBar.
BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(this, WC_SCROLLBAR, "", style, rect, parent, id);
}
// SB_CTL says that the handle is itself a scroll bar, not a window with bars on its edges. The ::
// reaches the system function behind the member of the same name; the methods below do likewise.
int CScrollBar::GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
int CScrollBar::SetScrollPos(int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
  // Read into locals first, because the caller may pass null for a limit it does not need.
  int lo = 0, hi = 0;
  ::GetScrollRange(m_hWnd, SB_CTL, &lo, &hi);
  if (minPos != nullptr) *minPos = lo;
  if (maxPos != nullptr) *maxPos = hi;
}
void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
  ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
}
// The caller fills fMask and the fields it names; cbSize is set here. The system function answers
// with the scroll position, where 0 is a normal value, so its reply is not used as success: TRUE
// just means that `info` was not null.
BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO info, BOOL redraw) {
  if (info == nullptr) return FALSE;
  info->cbSize = sizeof(SCROLLINFO);
  ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
  return TRUE;
}
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) const {
  if (info == nullptr) return FALSE;
  info->cbSize = sizeof(SCROLLINFO);
  // Overwrites the caller's fMask; the mask parameter decides which fields are filled.
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}
// The highest position the user can scroll to, which is less than nMax once a page size is set,
// because the last page must end at nMax.
int CScrollBar::GetScrollLimit() const {
  SCROLLINFO info{};
  if (!GetScrollInfo(&info, SIF_RANGE | SIF_PAGE)) return 0;
  // With a range of 0..99 and a page of 10 the limit is 99 - 9 = 90. A page of 0 means no page
  // size, and nMax itself can be reached.
  const int limit = info.nMax - (info.nPage > 0 ? static_cast<int>(info.nPage) - 1 : 0);
  // A page larger than the range would give a limit below the minimum: 0..5 with a page of 10
  // gives -4, and the answer becomes 0.
  return limit < info.nMin ? info.nMin : limit;
}
void CScrollBar::ShowScrollBar(BOOL show) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
BOOL CScrollBar::EnableScrollBar(UINT arrows) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }

// CSpinButtonCtrl.
BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(this, UPDOWN_CLASS, "", style, rect, parent, id);
}
// The upper limit goes into the low word and the lower into the high word, the reverse of the
// progress bar's SetRange. Lower may exceed upper; the up arrow then counts down in value.
void CSpinButtonCtrl::SetRange(short lower, short upper) {
  ::SendMessage(m_hWnd, UDM_SETRANGE, 0, MAKELONG(static_cast<WORD>(upper), static_cast<WORD>(lower)));
}
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
  ::SendMessage(m_hWnd, UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}
DWORD CSpinButtonCtrl::GetRange() const { return Send<DWORD>(this, UDM_GETRANGE); }
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
  const DWORD range = GetRange();
  // The casts to short restore negative limits: 0xFF9C0064 is read as lower -100 and upper 100.
  lower = static_cast<short>(HIWORD(range));
  upper = static_cast<short>(LOWORD(range));
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
  ::SendMessage(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), Ptr(&upper));
}
// Returns the previous position. Both the new and the old value travel as signed 16-bit numbers,
// so larger positions need SetPos32.
int CSpinButtonCtrl::SetPos(int pos) {
  return static_cast<short>(LOWORD(::SendMessage(m_hWnd, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(pos), 0))));
}
int CSpinButtonCtrl::GetPos() const { return Send<int>(this, UDM_GETPOS); }
int CSpinButtonCtrl::SetPos32(int pos) { return Send<int>(this, UDM_SETPOS32, 0, pos); }
// `error` may be null; otherwise the control sets it to nonzero when it could not read a valid
// position, for example from its buddy's text.
int CSpinButtonCtrl::GetPos32(BOOL* error) const { return Send<int>(this, UDM_GETPOS32, 0, Ptr(error)); }
// Returns the former buddy. Null detaches the present one.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  HWND handle = buddy != nullptr ? buddy->m_hWnd : nullptr;
  return FromHandle(reinterpret_cast<HWND>(::SendMessage(m_hWnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(handle), 0)));
}
CWnd* CSpinButtonCtrl::GetBuddy() const { return FromHandle(reinterpret_cast<HWND>(::SendMessage(m_hWnd, UDM_GETBUDDY, 0, 0))); }
// `accel` points to `count` steps, which should be in ascending order of their seconds.
BOOL CSpinButtonCtrl::SetAccel(int count, UDACCEL* accel) {
  return Send<BOOL>(this, UDM_SETACCEL, static_cast<WPARAM>(count), Ptr(accel));
}
UINT CSpinButtonCtrl::GetAccel(int count, UDACCEL* accel) const {
  return Send<UINT>(this, UDM_GETACCEL, static_cast<WPARAM>(count), Ptr(accel));
}

// CSliderCtrl.
BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(this, TRACKBAR_CLASS, "", style, rect, parent, id);
}
int CSliderCtrl::GetPos() const { return Send<int>(this, TBM_GETPOS); }
// TRUE makes the slider redraw at the new position at once.
void CSliderCtrl::SetPos(int pos) { ::SendMessage(m_hWnd, TBM_SETPOS, TRUE, pos); }
// Sends two messages because the single TBM_SETRANGE packs both limits into 16 bits each. The
// first asks for no redraw, so the slider is not painted with one new and one old limit.
void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL redraw) {
  ::SendMessage(m_hWnd, TBM_SETRANGEMIN, FALSE, minPos);
  ::SendMessage(m_hWnd, TBM_SETRANGEMAX, redraw, maxPos);
}
void CSliderCtrl::GetRange(int& minPos, int& maxPos) const {
  minPos = GetRangeMin();
  maxPos = GetRangeMax();
}
int CSliderCtrl::GetRangeMin() const { return Send<int>(this, TBM_GETRANGEMIN); }
int CSliderCtrl::GetRangeMax() const { return Send<int>(this, TBM_GETRANGEMAX); }
void CSliderCtrl::SetRangeMin(int minPos, BOOL redraw) { ::SendMessage(m_hWnd, TBM_SETRANGEMIN, redraw, minPos); }
void CSliderCtrl::SetRangeMax(int maxPos, BOOL redraw) { ::SendMessage(m_hWnd, TBM_SETRANGEMAX, redraw, maxPos); }
// Has an effect on sliders created with TBS_AUTOTICKS.
void CSliderCtrl::SetTicFreq(int frequency) { ::SendMessage(m_hWnd, TBM_SETTICFREQ, static_cast<WPARAM>(frequency), 0); }
// The step for Page Up, Page Down and clicks beside the thumb; the line size is the step for the
// arrow keys. Both setters return the previous size.
int CSliderCtrl::SetPageSize(int size) { return Send<int>(this, TBM_SETPAGESIZE, 0, size); }
int CSliderCtrl::GetPageSize() const { return Send<int>(this, TBM_GETPAGESIZE); }
int CSliderCtrl::SetLineSize(int size) { return Send<int>(this, TBM_SETLINESIZE, 0, size); }
int CSliderCtrl::GetLineSize() const { return Send<int>(this, TBM_GETLINESIZE); }
void CSliderCtrl::GetThumbRect(LPRECT rect) const { ::SendMessage(m_hWnd, TBM_GETTHUMBRECT, 0, Ptr(rect)); }
void CSliderCtrl::GetChannelRect(LPRECT rect) const { ::SendMessage(m_hWnd, TBM_GETCHANNELRECT, 0, Ptr(rect)); }

// CProgressCtrl.
BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(this, PROGRESS_CLASS, "", style, rect, parent, id);
}
// Here the lower limit goes into the low word. Limits beyond 16 bits need SetRange32.
void CProgressCtrl::SetRange(short lower, short upper) {
  ::SendMessage(m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
}
void CProgressCtrl::SetRange32(int lower, int upper) {
  ::SendMessage(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}
void CProgressCtrl::GetRange(int& lower, int& upper) const {
  // The message's own reply holds just one limit, so both are taken from this structure; it stays
  // 0..0 if nothing fills it.
  PBRANGE range{0, 0};
  ::SendMessage(m_hWnd, PBM_GETRANGE, TRUE, Ptr(&range));
  lower = range.iLow;
  upper = range.iHigh;
}
// Returns the position before the change, as OffsetPos and StepIt do.
int CProgressCtrl::SetPos(int pos) { return Send<int>(this, PBM_SETPOS, static_cast<WPARAM>(pos)); }
int CProgressCtrl::GetPos() const { return Send<int>(this, PBM_GETPOS); }
int CProgressCtrl::OffsetPos(int delta) { return Send<int>(this, PBM_DELTAPOS, static_cast<WPARAM>(delta)); }
int CProgressCtrl::SetStep(int step) { return Send<int>(this, PBM_SETSTEP, static_cast<WPARAM>(step)); }
// Advances by the amount given to SetStep. Passing the upper limit does not stop the bar: it
// starts over from the beginning.
int CProgressCtrl::StepIt() { return Send<int>(this, PBM_STEPIT); }
COLORREF CProgressCtrl::SetBarColor(COLORREF colour) { return Send<COLORREF>(this, PBM_SETBARCOLOR, 0, colour); }
COLORREF CProgressCtrl::SetBkColor(COLORREF colour) { return Send<COLORREF>(this, PBM_SETBKCOLOR, 0, colour); }
// Needs a bar created with PBS_MARQUEE; the interval is the time between animation steps.
BOOL CProgressCtrl::SetMarquee(BOOL on, int intervalMs) { return Send<BOOL>(this, PBM_SETMARQUEE, on, intervalMs); }

// CTabCtrl.
BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(this, WC_TABCONTROL, "", style, rect, parent, id);
}
int CTabCtrl::GetItemCount() const { return Send<int>(this, TCM_GETITEMCOUNT); }
// info->mask chooses the fields to fetch. For the text, the caller must also supply pszText and
// its size in cchTextMax.
BOOL CTabCtrl::GetItem(int item, TCITEM* info) const {
  return Send<BOOL>(this, TCM_GETITEM, static_cast<WPARAM>(item), Ptr(info));
}
BOOL CTabCtrl::SetItem(int item, TCITEM* info) { return Send<BOOL>(this, TCM_SETITEM, static_cast<WPARAM>(item), Ptr(info)); }
LONG CTabCtrl::InsertItem(int item, TCITEM* info) {
  return Send<LONG>(this, TCM_INSERTITEM, static_cast<WPARAM>(item), Ptr(info));
}
LONG CTabCtrl::InsertItem(int item, LPCTSTR text, int image) {
  TCITEM info{};
  // A negative image leaves the image flag out, so the control ignores the iImage value set below.
  info.mask = TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0);
  // The structure has a non-const text pointer because it also serves for reading; on insertion
  // the control does not write through it.
  info.pszText = const_cast<LPSTR>(text != nullptr ? text : "");
  info.iImage = image;
  return InsertItem(item, &info);
}
BOOL CTabCtrl::DeleteItem(int item) { return Send<BOOL>(this, TCM_DELETEITEM, static_cast<WPARAM>(item)); }
BOOL CTabCtrl::DeleteAllItems() { return Send<BOOL>(this, TCM_DELETEALLITEMS); }
BOOL CTabCtrl::GetItemRect(int item, LPRECT rect) const {
  return Send<BOOL>(this, TCM_GETITEMRECT, static_cast<WPARAM>(item), Ptr(rect));
}
int CTabCtrl::GetCurSel() const { return Send<int>(this, TCM_GETCURSEL); }
// Returns the index selected before, or -1. The control sends no selection-change notification for
// this, so the caller has to switch the page itself.
int CTabCtrl::SetCurSel(int item) { return Send<int>(this, TCM_SETCURSEL, static_cast<WPARAM>(item)); }
int CTabCtrl::GetCurFocus() const { return Send<int>(this, TCM_GETCURFOCUS); }
void CTabCtrl::SetCurFocus(int item) { ::SendMessage(m_hWnd, TCM_SETCURFOCUS, static_cast<WPARAM>(item), 0); }
int CTabCtrl::HitTest(TCHITTESTINFO* info) const { return Send<int>(this, TCM_HITTEST, 0, Ptr(info)); }
// Converts `rect` in place: TRUE turns a wanted page area into the size of the whole control,
// FALSE turns the control's rectangle into the area left for the page.
void CTabCtrl::AdjustRect(BOOL larger, LPRECT rect) { ::SendMessage(m_hWnd, TCM_ADJUSTRECT, larger, Ptr(rect)); }
// Width and height are packed as 16-bit words both ways; the result is the previous size.
CSize CTabCtrl::SetItemSize(CSize size) {
  const DWORD old = Send<DWORD>(this, TCM_SETITEMSIZE, 0, MAKELPARAM(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
  return CSize(LOWORD(old), HIWORD(old));
}
void CTabCtrl::SetPadding(CSize size) {
  ::SendMessage(m_hWnd, TCM_SETPADDING, 0, MAKELPARAM(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
}
int CTabCtrl::GetRowCount() const { return Send<int>(this, TCM_GETROWCOUNT); }
CImageList* CTabCtrl::SetImageList(CImageList* list) {
  return ImageListOf(::SendMessage(m_hWnd, TCM_SETIMAGELIST, 0, ImageListHandle(list)));
}
CImageList* CTabCtrl::GetImageList() const { return ImageListOf(::SendMessage(m_hWnd, TCM_GETIMAGELIST, 0, 0)); }

// CToolTipCtrl.
BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // Created as a popup, so `parent` is its owner and the tip can extend past that window's edges.
  // The default position and size suffice because the control places and sizes itself for each
  // tip.
  return CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, parent != nullptr ? parent->m_hWnd : nullptr, nullptr);
}
// Builds the key by which the control finds a tool. With toolId 0 the tool is the whole window,
// identified by its handle; otherwise it is an area of `wnd` identified by toolId. Adding,
// updating and deleting must use the same pair. The structure is cleared first, so callers set
// text and rectangle afterwards.
void CToolTipCtrl::FillTool(TOOLINFO& info, CWnd* wnd, UINT_PTR toolId) {
  info = TOOLINFO{};
  info.cbSize = sizeof(TOOLINFO);
  info.hwnd = wnd != nullptr ? wnd->m_hWnd : nullptr;
  info.uId = toolId;
  if (toolId == 0 && wnd != nullptr) {
    info.uFlags = TTF_IDISHWND;
    info.uId = reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
  }
}
void CToolTipCtrl::Activate(BOOL activate) { ::SendMessage(m_hWnd, TTM_ACTIVATE, activate, 0); }
// One value sets all three times in fixed proportion: 500 gives 500 ms until the tip shows, 5000
// ms until it goes and 100 ms when moving on to another tool.
void CToolTipCtrl::SetDelayTime(UINT delayMs) { ::SendMessage(m_hWnd, TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(delayMs)); }
void CToolTipCtrl::SetDelayTime(DWORD which, int delayMs) { ::SendMessage(m_hWnd, TTM_SETDELAYTIME, which, delayMs); }
int CToolTipCtrl::GetDelayTime(DWORD which) const { return Send<int>(this, TTM_GETDELAYTIME, which); }
BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR toolId) {
  if (wnd == nullptr) return FALSE;
  TOOLINFO info;
  // Without a rectangle toolId is dropped and the whole window becomes the tool. Later calls for
  // that tool must therefore pass 0, whatever id was given here.
  FillTool(info, wnd, rect != nullptr ? toolId : 0);
  if (rect != nullptr) info.rect = *rect;
  // The pointer goes through unchanged, so LPSTR_TEXTCALLBACK can be given to have the text
  // requested when it is needed.
  info.lpszText = const_cast<LPSTR>(text);
  return Send<BOOL>(this, TTM_ADDTOOL, 0, Ptr(&info));
}
void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR toolId) {
  TOOLINFO info;
  FillTool(info, wnd, toolId);
  ::SendMessage(m_hWnd, TTM_DELTOOL, 0, Ptr(&info));
}
void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR toolId) {
  TOOLINFO info;
  FillTool(info, wnd, toolId);
  info.lpszText = const_cast<LPSTR>(text);
  ::SendMessage(m_hWnd, TTM_UPDATETIPTEXT, 0, Ptr(&info));
}
void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR toolId, LPCRECT rect) {
  // A missing rectangle leaves the tool's area as it was.
  if (rect == nullptr) return;
  TOOLINFO info;
  FillTool(info, wnd, toolId);
  info.rect = *rect;
  ::SendMessage(m_hWnd, TTM_NEWTOOLRECT, 0, Ptr(&info));
}
BOOL CToolTipCtrl::GetToolInfo(TOOLINFO* info, CWnd* wnd, UINT_PTR toolId) const {
  if (info == nullptr) return FALSE;
  // FillTool clears the whole structure, so the caller's text buffer is saved and put back. The
  // message carries no buffer size: the buffer must be large enough for the tip text.
  LPSTR buffer = info->lpszText;
  FillTool(*info, wnd, toolId);
  info->lpszText = buffer;
  return Send<BOOL>(this, TTM_GETTOOLINFO, 0, Ptr(info));
}
void CToolTipCtrl::SetToolInfo(TOOLINFO* info) { ::SendMessage(m_hWnd, TTM_SETTOOLINFO, 0, Ptr(info)); }
int CToolTipCtrl::GetToolCount() const { return Send<int>(this, TTM_GETTOOLCOUNT); }
// Tools added through AddTool do not carry TTF_SUBCLASS, so the control does not watch their
// windows itself; the mouse messages have to be passed on here for tips to appear.
void CToolTipCtrl::RelayEvent(LPMSG msg) { ::SendMessage(m_hWnd, TTM_RELAYEVENT, 0, Ptr(msg)); }
// Setting a width also allows tips of several lines; -1 removes the limit.
int CToolTipCtrl::SetMaxTipWidth(int width) { return Send<int>(this, TTM_SETMAXTIPWIDTH, 0, width); }
void CToolTipCtrl::Pop() { ::SendMessage(m_hWnd, TTM_POP, 0, 0); }
void CToolTipCtrl::Update() { ::SendMessage(m_hWnd, TTM_UPDATE, 0, 0); }
void CToolTipCtrl::Popup() { ::SendMessage(m_hWnd, TTM_POPUP, 0, 0); }
// Meant for tools with the TTF_TRACK flag, which FillTool does not set. Such a tip is shown and
// hidden by this call and moved by TrackPosition.
void CToolTipCtrl::TrackActivate(TOOLINFO* info, BOOL activate) {
  ::SendMessage(m_hWnd, TTM_TRACKACTIVATE, activate, Ptr(info));
}
void CToolTipCtrl::TrackPosition(POINT screenPoint) {
  ::SendMessage(m_hWnd, TTM_TRACKPOSITION, 0, MAKELPARAM(static_cast<WORD>(screenPoint.x), static_cast<WORD>(screenPoint.y)));
}
BOOL CToolTipCtrl::HitTest(CWnd* wnd, CPoint point, TOOLINFO* info) const {
  if (wnd == nullptr) return FALSE;
  TTHITTESTINFOA hit{};
  hit.hwnd = wnd->m_hWnd;
  hit.pt = point;
  hit.ti.cbSize = sizeof(TOOLINFO);
  // info->lpszText is read before the call, so it must be null or point to a buffer for the text,
  // even though the other fields are pure output.
  if (info != nullptr) hit.ti.lpszText = info->lpszText;
  const BOOL found = Send<BOOL>(this, TTM_HITTEST, 0, Ptr(&hit));
  // Replaces the caller's whole structure on a hit; after a miss it is unchanged.
  if (found && info != nullptr) *info = hit.ti;
  return found;
}

// CTreeCtrl.
BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(this, WC_TREEVIEW, "", style, rect, parent, id);
}
HTREEITEM CTreeCtrl::InsertItem(TVINSERTSTRUCT* insert) {
  return reinterpret_cast<HTREEITEM>(::SendMessage(m_hWnd, TVM_INSERTITEM, 0, Ptr(insert)));
}
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<LPSTR>(text != nullptr ? text : "");
  return InsertItem(&insert);
}
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  insert.item.pszText = const_cast<LPSTR>(text != nullptr ? text : "");
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  return InsertItem(&insert);
}
// Takes the item's whole subtree with it, so handles to its children become invalid too.
// DeleteAllItems relies on this by deleting the root.
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) { return Send<BOOL>(this, TVM_DELETEITEM, 0, Ptr(item)); }
BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) { return Send<BOOL>(this, TVM_EXPAND, code, Ptr(item)); }
// `rect` is input and output at once: it carries the item handle in and the coordinates out. On
// FALSE, as for an item hidden under a collapsed parent, its contents are not coordinates. memcpy
// is used because a RECT need not be aligned for a handle.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  if (rect == nullptr) return FALSE;
  std::memcpy(rect, &item, sizeof item);  // the control reads the item from the rectangle
  return Send<BOOL>(this, TVM_GETITEMRECT, textOnly, Ptr(rect));
}
UINT CTreeCtrl::GetCount() const { return Send<UINT>(this, TVM_GETCOUNT); }
UINT CTreeCtrl::GetIndent() const { return Send<UINT>(this, TVM_GETINDENT); }
void CTreeCtrl::SetIndent(UINT indent) { ::SendMessage(m_hWnd, TVM_SETINDENT, indent, 0); }
CImageList* CTreeCtrl::SetImageList(CImageList* list, int which) {
  return ImageListOf(::SendMessage(m_hWnd, TVM_SETIMAGELIST, static_cast<WPARAM>(which), ImageListHandle(list)));
}
CImageList* CTreeCtrl::GetImageList(UINT which) const {
  return ImageListOf(::SendMessage(m_hWnd, TVM_GETIMAGELIST, which, 0));
}
// The navigation methods below are this one message with different codes; null means that there is
// no such item. Root, selection and first visible item do not depend on a starting item, so they
// pass null.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  return reinterpret_cast<HTREEITEM>(::SendMessage(m_hWnd, TVM_GETNEXTITEM, code, Ptr(item)));
}
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
BOOL CTreeCtrl::SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
// The code decides the effect: TVGN_CARET selects, TVGN_DROPHILITE marks a drop target,
// TVGN_FIRSTVISIBLE scrolls the item to the top. A null item with TVGN_CARET clears the selection.
BOOL CTreeCtrl::Select(HTREEITEM item, UINT code) { return Send<BOOL>(this, TVM_SELECTITEM, code, Ptr(item)); }
BOOL CTreeCtrl::GetItem(TVITEM* item) const { return Send<BOOL>(this, TVM_GETITEM, 0, Ptr(item)); }
BOOL CTreeCtrl::SetItem(TVITEM* item) { return Send<BOOL>(this, TVM_SETITEM, 0, Ptr(item)); }
// A failed query gives the empty string, the same as an item without text.
CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Item texts may be long: grow the buffer until the text fits.
  for (int size = 256; size <= (1 << 20); size *= 4) {
    std::string buffer(static_cast<size_t>(size), '\0');
    TVITEM info{};
    info.mask = TVIF_TEXT | TVIF_HANDLE;
    info.hItem = item;
    info.pszText = buffer.data();
    info.cchTextMax = size;
    if (!GetItem(&info)) return CString();
    // The item has no stored text of its own to return; LPSTR_TEXTCALLBACK is a marker value and
    // must not be read as a string.
    if (info.pszText == nullptr || info.pszText == LPSTR_TEXTCALLBACK) return CString();
    const char* text = info.pszText;
    const size_t length = std::char_traits<char>::length(text);
    // A text that exactly fills the buffer may have been cut, so it is fetched again: with 256
    // bytes, 254 characters are accepted and 255 lead to a try with 1024. If the control pointed
    // pszText at a string of its own instead, that one is complete.
    if (text != buffer.data() || length + 1 < static_cast<size_t>(size)) return CString(text);
  }
  // Reached when even the 1 MiB buffer was filled; no shortened text is returned.
  return CString();
}
BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEM info{};
  info.mask = TVIF_TEXT | TVIF_HANDLE;
  info.hItem = item;
  info.pszText = const_cast<LPSTR>(text != nullptr ? text : "");
  return SetItem(&info);
}
// 0 can mean a failed query as well as a stored 0.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM info{};
  info.mask = TVIF_PARAM | TVIF_HANDLE;
  info.hItem = item;
  return GetItem(&info) ? static_cast<DWORD_PTR>(info.lParam) : 0;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEM info{};
  info.mask = TVIF_PARAM | TVIF_HANDLE;
  info.hItem = item;
  info.lParam = static_cast<LPARAM>(data);
  return SetItem(&info);
}
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  TVITEM info{};
  info.mask = TVIF_STATE | TVIF_HANDLE;
  info.hItem = item;
  info.stateMask = mask;
  // Bits outside the mask are removed because the control may report more than was asked for.
  // Callers can test the result directly; a failed query reads as no bits set.
  return GetItem(&info) ? (info.state & mask) : 0;
}
// Only the bits in `mask` change: state 0 with mask TVIS_BOLD turns bold off and leaves the rest
// alone.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEM info{};
  info.mask = TVIF_STATE | TVIF_HANDLE;
  info.hItem = item;
  info.state = state;
  info.stateMask = mask;
  return SetItem(&info);
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEM info{};
  info.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  info.hItem = item;
  // On failure both output values keep what the caller had in them.
  if (!GetItem(&info)) return FALSE;
  image = info.iImage;
  selectedImage = info.iSelectedImage;
  return TRUE;
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEM info{};
  info.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  info.hItem = item;
  info.iImage = image;
  info.iSelectedImage = selectedImage;
  return SetItem(&info);
}
// Reports the item's child flag, which a program can set before it has inserted any children, so
// GetChildItem may still return null.
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEM info{};
  info.mask = TVIF_CHILDREN | TVIF_HANDLE;
  info.hItem = item;
  return GetItem(&info) && info.cChildren != 0;
}
HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  TVHITTESTINFO hit{};
  hit.pt = point;
  HTREEITEM item = HitTest(&hit);
  // The flags are filled in by the call above and tell which part was hit, such as icon, label or
  // button. They are useful even when no item was found.
  if (flags != nullptr) *flags = hit.flags;
  return item;
}
HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
  return reinterpret_cast<HTREEITEM>(::SendMessage(m_hWnd, TVM_HITTEST, 0, Ptr(info)));
}
// Expands parents and scrolls as needed. FALSE is not a failure: the reply is nonzero just when
// the tree scrolled without expanding anything.
BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) { return Send<BOOL>(this, TVM_ENSUREVISIBLE, 0, Ptr(item)); }
// How many items fit fully into the window, not how many are expanded.
UINT CTreeCtrl::GetVisibleCount() const { return Send<UINT>(this, TVM_GETVISIBLECOUNT); }
// Returns the previous height; -1 restores the default. Odd heights are rounded down unless the
// tree has TVS_NONEVENHEIGHT.
int CTreeCtrl::SetItemHeight(int height) { return Send<int>(this, TVM_SETITEMHEIGHT, static_cast<WPARAM>(height)); }
int CTreeCtrl::GetItemHeight() const { return Send<int>(this, TVM_GETITEMHEIGHT); }
