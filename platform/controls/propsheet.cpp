/*
 * Runs property sheets and wizards as dialogs whose pages are child dialogs. Page handles stand
 * for records in a process-wide table; PropertySheetA collects them in a Sheet and creates the
 * dialog, and SheetProc takes the Sheet over at WM_INITDIALOG, where Build lays everything out and
 * SetCurSel brings up the first page. Clicks and page changes go through Press and SetCurSel,
 * which ask the pages by WM_NOTIFY and act on the answers. A page's window is made when first
 * wanted, and a page without one takes no part in applying or resetting. The sheet destroys its
 * page handles with its window.
 */
#include "platform/controls/propsheet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/handletable.h"
#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/controls/button.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/tab.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/resources/resourceloaders.h"
#include "platform/resources/resources.h"
#include "platform/resources/templates.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/nonclient.h"
#include "platform/user/paint.h"
#include "platform/user/resimages.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace {

// The pointers in psp refer to the texts and template held in this same record, so it lives behind
// a shared pointer and must not be copied or moved once CreatePropertySheetPageA has set them.
struct PageRecord {
  PROPSHEETPAGEA psp{};  // the copy the page's procedure is handed
  gk::res::DialogTemplate dialog;
  LPARAM templateId = 0;  // what PSM_IDTOINDEX and the page answers compare with
  std::string title, headerTitle, headerSubTitle;
  HWND hwnd = nullptr;
  bool changed = false;
};

using PageTable = gk::HandleTable<PageRecord, HPROPSHEETPAGE>;
PageTable& Pages() {
  static auto* table = new PageTable(0x50004, 4);  // lives until the process ends
  return *table;
}

// The page record size before the header texts were added; shorter records are refused.
constexpr size_t kShortestPage = offsetof(PROPSHEETPAGEA, pszHeaderTitle);

constexpr char kPropertiesPrefix[] = "Свойства: ";

// Layout in dialog units of the sheet's font.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;
constexpr int kHeaderHeight = 34;     // the Wizard97 band
constexpr int kHeaderTitleX = 15;
constexpr int kHeaderTitleY = 6;
constexpr int kHeaderSubTitleX = 22;
constexpr int kHeaderSubTitleY = 17;

// Accepts either a string or a resource id packed in the pointer, and returns a copy so that the
// caller's buffer need not outlive the call. Null and a failed load give an empty string; resource
// text is cut to the buffer.
std::string Text(HINSTANCE instance, LPCSTR text) {
  if (text == nullptr) return {};
  if (IS_INTRESOURCE(text)) {
    char buffer[1024] = {0};
    const int n = LoadString(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buffer, sizeof buffer);
    return std::string(buffer, static_cast<size_t>(std::max(0, n)));
  }
  return text;
}

// The window goes before the release callback, because the page's procedure may still use what
// lParam points to while it handles its own destruction. The caller keeps the shared pointer, so
// psp stays valid during the callback although the handle is already out of the table.
void Release(const std::shared_ptr<PageRecord>& page) {
  if (page->hwnd != nullptr && IsWindow(page->hwnd)) DestroyWindow(page->hwnd);
  page->hwnd = nullptr;
  if ((page->psp.dwFlags & PSP_USECALLBACK) && page->psp.pfnCallback)
    page->psp.pfnCallback(nullptr, PSPCB_RELEASE, &page->psp);
}

// Allocated by PropertySheetA and owned by the window from WM_INITDIALOG on; from then BusyScope
// deletes it. Page handles in the list belong to the sheet whether it made them or was given them.
struct Sheet {
  HWND hwnd = nullptr;
  PROPSHEETHEADERA header{};
  std::string caption;
  bool wizard = false, wizard97 = false, child = false, modeless = false;
  std::vector<HPROPSHEETPAGE> pages;
  int cur = -1;
  UINT start = 0;
  HWND tab = nullptr, ok = nullptr, cancel = nullptr, apply = nullptr, help = nullptr;
  HWND back = nullptr, next = nullptr, finish = nullptr;
  RECT pageArea{};  // client coordinates: a wizard page with the header band, any tabbed page
  RECT fullArea{};  // a wizard page without it
  int lineY = 0;    // the etched line above a wizard's buttons
  int headerHeight = 0;
  DWORD wizButtons = PSWIZB_BACK | PSWIZB_NEXT;
  bool finishText = false;
  HBITMAP headerBitmap = nullptr, watermark = nullptr;
  bool ownHeaderBitmap = false, ownWatermark = false;
  HFONT titleFont = nullptr;
  bool ended = false;
  INT_PTR result = -1;
  bool* adopted = nullptr;  // set once the window owns the sheet
  // Messages of the sheet being handled (a page may destroy the sheet from inside a
  // notification): the record goes when the window has gone and the last one returns.
  int busy = 0;
  bool gone = false;

  ~Sheet() {
    if (titleFont) DeleteObject(titleFont);
    if (ownHeaderBitmap) DeleteObject(headerBitmap);
    if (ownWatermark) DeleteObject(watermark);
  }
  int Count() const { return static_cast<int>(pages.size()); }
  // Null for an index out of range and for a handle that has left the table. The shared pointer
  // keeps the record alive while a caller uses it, even if a page destroys the handle meanwhile.
  std::shared_ptr<PageRecord> Page(int i) const {
    return i >= 0 && i < Count() ? Pages().Find(pages[static_cast<size_t>(i)]) : nullptr;
  }
  HWND PageWindow(int i) const {
    auto p = Page(i);
    return p && p->hwnd && IsWindow(p->hwnd) ? p->hwnd : nullptr;
  }
  int IndexOf(HPROPSHEETPAGE h) const {
    for (int i = 0; i < Count(); ++i)
      if (pages[static_cast<size_t>(i)] == h) return i;
    return -1;
  }
  int IndexOfWindow(HWND w) const {
    for (int i = 0; i < Count(); ++i)
      if (w != nullptr && PageWindow(i) == w) return i;
    return -1;
  }
  int IndexOfId(LPARAM id) const {
    for (int i = 0; i < Count(); ++i)
      if (auto p = Page(i); p && p->templateId == id) return i;
    return -1;
  }
};

Sheet* SheetOf(HWND hwnd) { return reinterpret_cast<Sheet*>(GetWindowLongPtr(hwnd, DWLP_USER)); }

// Messages nest: if a page destroys the sheet while it answers PSN_APPLY, busy is 1 from
// WM_COMMAND and 2 inside WM_NCDESTROY, which sets gone. The count falls back to 1, the outer code
// finishes with a valid Sheet, and its scope deletes the record at 0.
struct BusyScope {
  explicit BusyScope(Sheet* sheet) : s(sheet) { ++s->busy; }
  ~BusyScope() {
    if (--s->busy == 0 && s->gone) delete s;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  Sheet* s;
};

// Converts dialog units to pixels. The right and bottom fields are mapped from x + w and y + h, so
// callers that want a size pass 0 for the origin and read it from there.
RECT Dlu(HWND hwnd, int x, int y, int w, int h) {
  RECT r{x, y, x + w, y + h};
  MapDialogRect(hwnd, &r);
  return r;
}

// A page dialog answers through DWLP_MSGRESULT, which SendMessage hands back. A missing page
// answers 0, which the callers take as consent, so a sheet with nothing shown can still be closed.
LRESULT NotifyPage(Sheet& s, HWND page, UINT code, LPARAM lParam = 0) {
  if (page == nullptr) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s.hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  return SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// IsWindowVisible also looks at the parents, so this is false for a sheet's buttons while the
// sheet itself is hidden.
bool Usable(HWND w) { return w != nullptr && IsWindowVisible(w) && IsWindowEnabled(w); }

// Where page `i` goes, in the sheet's client coordinates.
RECT AreaOf(Sheet& s, int i) {
  if (!s.wizard) {
    if (s.tab == nullptr) return s.pageArea;
    RECT r{};
    GetWindowRect(s.tab, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(s.hwnd, &a);
    ScreenToClient(s.hwnd, &b);
    RECT area{a.x, a.y, b.x, b.y};
    SendMessage(s.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    return area;
  }
  auto page = s.Page(i);
  if (s.wizard97 && page && (page->psp.dwFlags & PSP_HIDEHEADER)) {
    RECT area = s.fullArea;
    BITMAP bm{};
    // The page starts to the right of the watermark: with an area 500 wide and a bitmap 160 wide
    // it gets 160 to 500. The limit keeps the width from going negative when the bitmap is wider
    // than the area.
    if (s.watermark && GetObject(s.watermark, sizeof bm, &bm)) area.left = std::min<LONG>(area.right, bm.bmWidth);
    return area;
  }
  return s.pageArea;
}

// The page's window, made the first time.
HWND MakePage(Sheet& s, int i) {
  auto page = s.Page(i);
  if (!page) return nullptr;
  if (page->hwnd && IsWindow(page->hwnd)) return page->hwnd;
  if ((page->psp.dwFlags & PSP_USECALLBACK) && page->psp.pfnCallback &&
      !page->psp.pfnCallback(nullptr, PSPCB_CREATE, &page->psp))
    return nullptr;
  gk::res::DialogTemplate t = page->dialog;
  // The page has to live inside the sheet, so frame, caption and popup styles are taken off a copy
  // of the template. WS_VISIBLE goes too, because the page must stay hidden until it has accepted
  // PSN_SETACTIVE and Show brings it up.
  t.style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DISABLED | WS_VISIBLE | WS_THICKFRAME | DS_MODALFRAME |
               WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  t.style |= WS_CHILD | DS_CONTROL | DS_3DLOOK;
  t.x = t.y = 0;
  HWND hwnd = CreateDialogIndirectParam(page->psp.hInstance, &t, s.hwnd, page->psp.pfnDlgProc,
                                        reinterpret_cast<LPARAM>(&page->psp));
  if (hwnd == nullptr) return nullptr;
  page->hwnd = hwnd;
  // Every page gets the area's size, unless it sized itself while it was initialised.
  RECT natural{0, 0, t.cx, t.cy}, client{};
  MapDialogRect(hwnd, &natural);
  GetClientRect(hwnd, &client);
  // A client size that differs from the template's means WM_INITDIALOG resized the page; its own
  // size is then kept and just the position is set.
  const bool ownSize = client.right != natural.right || client.bottom != natural.bottom;
  const RECT area = AreaOf(s, i);
  SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOACTIVATE | (ownSize ? SWP_NOSIZE : 0));
  return hwnd;
}

// Asks the shown page whether it may be left; a nonzero answer refuses. Callers that go on to
// PSN_APPLY or to another page run this first and let a refusal stop what follows.
bool KillActive(Sheet& s) {
  HWND page = s.PageWindow(s.cur);
  return page == nullptr || NotifyPage(s, page, PSN_KILLACTIVE) == 0;
}

void SetDefault(Sheet& s, int id) { SendMessage(s.hwnd, DM_SETDEFID, static_cast<WPARAM>(id), 0); }

HWND DefaultButton(Sheet& s) {
  const LRESULT def = SendMessage(s.hwnd, DM_GETDEFID, 0, 0);
  HWND button = HIWORD(def) == DC_HASDEFID ? GetDlgItem(s.hwnd, LOWORD(def)) : nullptr;
  return Usable(button) ? button : nullptr;
}

// The focus is kept away from a hidden or disabled window and from a page that went:
// a sheet button that had it (`before`) hands it to the default button, anything else
// to the first control of the page shown.
void MendFocus(Sheet& s, HWND page, HWND before = nullptr) {
  // Acts just when the sheet's top-level window is the active one, so that a change in a
  // background sheet does not pull the focus away from another window.
  if (!IsWindowVisible(s.hwnd) || GetActiveWindow() != GetAncestor(s.hwnd, GA_ROOT)) return;
  HWND focus = GetFocus();
  if (focus != nullptr && focus != s.hwnd && IsChild(s.hwnd, focus) && Usable(focus)) return;
  // A sheet embedded in another dialog shares that window with foreign controls; focus on one of
  // those is left alone.
  if (focus != nullptr && focus != s.hwnd && !IsChild(s.hwnd, focus)) return;
  const bool fromButton = before != nullptr && before != s.tab && GetParent(before) == s.hwnd &&
                          s.IndexOfWindow(before) < 0;
  HWND target = fromButton ? DefaultButton(s) : nullptr;
  if (target == nullptr && page != nullptr) target = GetNextDlgTabItem(page, nullptr, FALSE);
  if (!Usable(target)) target = DefaultButton(s);
  if (Usable(target)) SendMessage(s.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
}

// Enables or disables a button of the sheet, moving the focus off it when it goes.
void EnableButton(Sheet& s, HWND button, bool enable) {
  if (button == nullptr) return;
  HWND before = GetFocus();
  EnableWindow(button, enable);
  if (!enable && before == button) MendFocus(s, s.PageWindow(s.cur), before);
}

void UpdateCaption(Sheet& s) {
  std::string caption = s.caption;
  if (s.wizard) {
    auto page = s.Page(s.cur);
    if (page && !page->title.empty()) caption = page->title;
  }
  SetWindowText(s.hwnd, caption.c_str());
}

void Show(Sheet& s, int i) {
  HWND old = s.PageWindow(s.cur);
  HWND page = s.PageWindow(i);
  // Set before any window is shown, so messages sent back by the page during ShowWindow find the
  // new index. The old page is hidden after the new one is up, which avoids a glimpse of the bare
  // sheet.
  s.cur = i;
  if (page) {
    const RECT area = AreaOf(s, i);
    SetWindowPos(page, HWND_TOP, area.left, area.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // Shown through ShowWindow, so the page hears WM_SHOWWINDOW each time it comes up.
    ShowWindow(page, SW_SHOWNA);
  }
  if (old && old != page) ShowWindow(old, SW_HIDE);
  if (s.tab) SendMessage(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
  if (s.wizard) {
    UpdateCaption(s);
    InvalidateRect(s.hwnd, nullptr, TRUE);
  }
  if (s.help) {
    auto rec = s.Page(i);
    EnableWindow(s.help, rec && (rec->psp.dwFlags & PSP_HASHELP));
  }
  MendFocus(s, page);
}

// Shows page `index`, or the one its PSN_SETACTIVE points at; `direction` (+1, -1)
// is where a page that passes itself over leads, 0: nowhere.
bool SetCurSel(Sheet& s, int index, int direction, bool askOld) {
  if (index < 0 || index >= s.Count()) return false;
  if (askOld && !KillActive(s)) return false;
  int target = index;
  // Pages can send the search round in circles by naming each other, so the tries are limited:
  // three pages allow eight.
  for (int guard = 0; guard <= 2 * s.Count() + 1; ++guard) {
    if (target < 0 || target >= s.Count()) break;
    HWND page = MakePage(s, target);
    if (page == nullptr) break;
    const LRESULT answer = NotifyPage(s, page, PSN_SETACTIVE);
    if (answer == 0) {
      Show(s, target);
      return true;
    }
    // 0 accepts. -1 passes the page over: from page 1 going forward the next try is page 2.
    // Another value names a page by template id; an unknown one becomes -1 and ends the loop at
    // its next test.
    if (answer == -1) {
      if (direction == 0) break;
      target += direction;
    } else {
      target = s.IndexOfId(answer);
    }
  }
  // Nothing could be shown: the page that was there stays active.
  if (askOld && s.cur >= 0) NotifyPage(s, s.PageWindow(s.cur), PSN_SETACTIVE);
  if (s.tab) SendMessage(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.cur), 0);
  return false;
}

void SetWizButtons(Sheet& s, DWORD flags) {
  if (!s.wizard) return;
  s.wizButtons = flags;
  const bool hasFinish = (s.header.dwFlags & PSH_WIZARDHASFINISH) != 0;
  const bool finishWanted = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  HWND before = GetFocus();
  // After PSM_SETFINISHTEXT, new flags are still stored but no longer show, hide or enable these
  // buttons; they affect just the default button and the focus.
  if (!s.finishText) {
    EnableWindow(s.back, (flags & PSWIZB_BACK) != 0);
    EnableWindow(s.next, (flags & PSWIZB_NEXT) != 0);
    // Without PSH_WIZARDHASFINISH Next and Finish occupy the same rectangle, so one hides the
    // other: flags of PSWIZB_BACK | PSWIZB_FINISH hide Next and show Finish enabled, while
    // PSWIZB_DISABLEDFINISH shows it greyed.
    const bool finishShown = hasFinish || finishWanted;
    ShowWindow(s.next, hasFinish || !finishShown ? SW_SHOWNA : SW_HIDE);
    ShowWindow(s.finish, finishShown ? SW_SHOWNA : SW_HIDE);
    EnableWindow(s.finish, (flags & PSWIZB_FINISH) != 0);
  }
  // The sheet itself may not be on the screen yet (a first page sets its buttons while
  // it is activated): what counts is the button's own state.
  auto offered = [](HWND b) {
    return b != nullptr && (GetWindowLong(b, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(b);
  };
  if (offered(s.finish) && (!offered(s.next) || !(flags & PSWIZB_NEXT)))
    SetDefault(s, ID_WIZFINISH);
  else if (offered(s.next))
    SetDefault(s, ID_WIZNEXT);
  MendFocus(s, s.PageWindow(s.cur), before);
}

void End(Sheet& s, INT_PTR result) {
  // A modal sheet leaves its loop with this result. A modeless one keeps its window: the owner
  // learns of the end when PSM_GETCURRENTPAGEHWND turns 0, reads PSM_GETRESULT and destroys the
  // window itself.
  s.ended = true;
  s.result = result;
  if (gk::user::DialogIsModal(s.hwnd))
    EndDialog(s.hwnd, result);
  else
    PostMessage(s.hwnd, WM_NULL, 0, 0);  // wakes whatever loop waits for the sheet
}

bool ApplyAll(Sheet& s, bool closing) {
  // Pages are asked in order and a refusal stops the round, so earlier pages may have applied
  // while later ones were not asked. The changed marks are cleared further down once none has
  // refused.
  for (int i = 0; i < s.Count(); ++i) {
    HWND page = s.PageWindow(i);
    if (page == nullptr) continue;
    const LRESULT answer = NotifyPage(s, page, PSN_APPLY, closing ? TRUE : FALSE);
    if (answer == PSNRET_INVALID_NOCHANGEPAGE) {
      if (i != s.cur) SetCurSel(s, i, 0, false);
      return false;
    }
    if (answer == PSNRET_INVALID) return false;
  }
  for (int i = 0; i < s.Count(); ++i)
    if (auto p = s.Page(i)) p->changed = false;
  EnableButton(s, s.apply, false);
  return true;
}

// Next and Back: the page's answer first, then the move.
void Step(Sheet& s, int direction) {
  HWND page = s.PageWindow(s.cur);
  const LRESULT answer = NotifyPage(s, page, direction > 0 ? PSN_WIZNEXT : PSN_WIZBACK);
  // -1 keeps the page; 0 moves to the neighbour, so Next on page 2 leads to 3; another value is a
  // template id. Back on the first page gives -1 and ends below, while a target past the end is
  // turned down by SetCurSel.
  if (answer == -1) return;
  const int target = answer == 0 ? s.cur + direction : s.IndexOfId(answer);
  if (target < 0) return;
  SetCurSel(s, target, direction, true);
}

void Press(Sheet& s, int id) {
  switch (id) {
    case ID_WIZBACK: Step(s, -1); break;
    case ID_WIZNEXT: Step(s, +1); break;
    case ID_WIZFINISH:
      // Finish sends neither PSN_KILLACTIVE nor PSN_APPLY; the page shown decides alone, and a
      // nonzero answer keeps the wizard open.
      if (NotifyPage(s, s.PageWindow(s.cur), PSN_WIZFINISH) == 0) End(s, 1);
      break;
    case IDOK:
      // The order counts: a page that fails its check in PSN_KILLACTIVE stops the round of
      // PSN_APPLY before it begins.
      if (KillActive(s) && ApplyAll(s, true)) End(s, 1);
      break;
    case ID_APPLY_NOW:
      if (KillActive(s) && ApplyAll(s, false)) NotifyPage(s, s.PageWindow(s.cur), PSN_SETACTIVE);
      break;
    case IDCANCEL:
      if (NotifyPage(s, s.PageWindow(s.cur), PSN_QUERYCANCEL) != 0) return;
      for (int i = 0; i < s.Count(); ++i) NotifyPage(s, s.PageWindow(i), PSN_RESET);
      End(s, 0);
      break;
    case IDHELP: NotifyPage(s, s.PageWindow(s.cur), PSN_HELP); break;
  }
}

HWND ButtonOf(Sheet& s, int id) {
  switch (id) {
    case IDOK: return s.ok;
    case IDCANCEL: return s.cancel;
    case ID_APPLY_NOW: return s.apply;
    case IDHELP: return s.help;
    case ID_WIZBACK: return s.back;
    case ID_WIZNEXT: return s.next;
    case ID_WIZFINISH: return s.finish;
  }
  return nullptr;
}

// A page whose record has gone still gets an item with an empty label, which keeps tab indices
// equal to page indices.
void InsertTab(Sheet& s, int i) {
  if (s.tab == nullptr) return;
  auto page = s.Page(i);
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  std::string text = page ? page->title : std::string();
  item.pszText = text.data();
  SendMessage(s.tab, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
}

bool AddPage(Sheet& s, HPROPSHEETPAGE h) {
  // A handle may be in the sheet once, since the sheet destroys each listed handle when it goes.
  if (!Pages().Find(h) || s.IndexOf(h) >= 0) return false;
  s.pages.push_back(h);
  InsertTab(s, s.Count() - 1);
  if (s.cur < 0) SetCurSel(s, s.Count() - 1, +1, false);
  return true;
}

void RemovePage(Sheet& s, int index) {
  if (index < 0 || index >= s.Count()) return;
  if (index == s.cur) {
    // The neighbour after the page is preferred: of pages 0 to 2, removing 1 shows 2 and removing
    // 2 shows 1. This happens while the list is still whole, so the indices hold.
    const int other = index + 1 < s.Count() ? index + 1 : index - 1;
    if (other < 0 || !SetCurSel(s, other, other > index ? +1 : -1, false)) {
      if (HWND w = s.PageWindow(s.cur)) ShowWindow(w, SW_HIDE);
      s.cur = -1;
    }
  }
  const HPROPSHEETPAGE h = s.pages[static_cast<size_t>(index)];
  s.pages.erase(s.pages.begin() + index);
  // After removing 1 with page 2 shown, the same page is now at index 1.
  if (s.cur > index) --s.cur;
  if (s.tab) {
    SendMessage(s.tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    SendMessage(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.cur), 0);
  }
  DestroyPropertySheetPage(h);
}

HWND MakeButton(Sheet& s, int id, const char* text, RECT r, bool visible) {
  HWND b = CreateWindowEx(0, WC_BUTTON, text, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | (visible ? WS_VISIBLE : 0),
                          r.left, r.top, r.right - r.left, r.bottom - r.top, s.hwnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  SendMessage(b, WM_SETFONT, SendMessage(s.hwnd, WM_GETFONT, 0, 0), FALSE);
  return b;
}

HBITMAP SheetBitmap(const Sheet& s, DWORD useHandle, HBITMAP handle, LPCSTR name, bool* own) {
  *own = false;
  // own stays false for a handle from the header, so the destructor leaves it to the caller; a
  // named bitmap is loaded here and becomes the sheet's.
  if (s.header.dwFlags & useHandle) return handle;
  if (name == nullptr) return nullptr;
  *own = true;
  return LoadBitmap(s.header.hInstance, name);
}

// Lays the sheet out around pages of the largest template's size.
void Build(Sheet& s) {
  HWND hwnd = s.hwnd;
  SIZE page{0, 0};
  for (int i = 0; i < s.Count(); ++i) {
    auto p = s.Page(i);
    if (!p) continue;
    const RECT r = Dlu(hwnd, 0, 0, p->dialog.cx, p->dialog.cy);
    page.cx = std::max<LONG>(page.cx, r.right);
    page.cy = std::max<LONG>(page.cy, r.bottom);
  }
  const RECT m = Dlu(hwnd, 0, 0, kMargin, kMargin);
  const RECT bsize = Dlu(hwnd, 0, 0, kButtonWidth, kButtonHeight);
  const int bw = bsize.right, bh = bsize.bottom, gap = Dlu(hwnd, 0, 0, kButtonGap, 0).right;
  // A child sheet keeps its buttons hidden but still creates them, so PSM_PRESSBUTTON and the
  // enabled states work the same for a host with its own buttons.
  const bool buttons = !s.child;
  SIZE client{0, 0};
  int buttonsTop = 0;
  if (!s.wizard) {
    const int x = s.child ? 0 : m.right, y = s.child ? 0 : m.bottom;
    // Created at a provisional width and filled before it is measured: the number of tab rows
    // depends on the width and the labels, and TCM_ADJUSTRECT with TRUE needs those rows to turn
    // the page size into the outer size set below.
    s.tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | TCS_MULTILINE,
                           x, y, page.cx + 2 * gk::controls::kTabFrame, page.cy, hwnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSheetTabControlId)), nullptr, nullptr);
    SendMessage(s.tab, WM_SETFONT, SendMessage(hwnd, WM_GETFONT, 0, 0), FALSE);
    for (int i = 0; i < s.Count(); ++i) InsertTab(s, i);
    RECT outer{0, 0, page.cx, page.cy};
    SendMessage(s.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&outer));
    SetWindowPos(s.tab, nullptr, x, y, outer.right - outer.left, outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
    client.cx = x + (outer.right - outer.left) + (s.child ? 0 : m.right);
    buttonsTop = y + (outer.bottom - outer.top) + m.bottom;
    client.cy = s.child ? y + (outer.bottom - outer.top) : buttonsTop + bh + m.bottom;
    s.pageArea = AreaOf(s, 0);
    int right = client.cx - m.right;
    // Places from the right edge inwards. With a client width of 400, a margin of 10, buttons of
    // 75 and a gap of 6 the first takes 315 to 390 and the second 234 to 309.
    auto place = [&](int width) {
      RECT r{right - width, buttonsTop, right, buttonsTop + bh};
      right -= width + gap;
      return r;
    };
    // From the right: Help, Apply, Cancel, OK.
    RECT helpRect{}, applyRect{}, cancelRect{}, okRect{};
    if (s.header.dwFlags & PSH_HASHELP) helpRect = place(bw);
    if (!(s.header.dwFlags & PSH_NOAPPLYNOW)) applyRect = place(bw);
    cancelRect = place(bw);
    okRect = place(bw);
    s.ok = MakeButton(s, IDOK, "ОК", okRect, buttons);
    s.cancel = MakeButton(s, IDCANCEL, "Отмена", cancelRect, buttons);
    if (!(s.header.dwFlags & PSH_NOAPPLYNOW)) {
      s.apply = MakeButton(s, ID_APPLY_NOW, "Применить", applyRect, buttons);
      EnableWindow(s.apply, FALSE);
    }
    if (s.header.dwFlags & PSH_HASHELP) s.help = MakeButton(s, IDHELP, "Справка", helpRect, buttons);
    SendMessage(s.ok, BM_SETSTYLE, BS_DEFPUSHBUTTON, FALSE);
    SetDefault(s, IDOK);
  } else {
    if (s.wizard97 && (s.header.dwFlags & PSH_HEADER))
      s.headerBitmap = SheetBitmap(s, PSH_USEHBMHEADER, s.header.hbmHeader, s.header.pszbmHeader, &s.ownHeaderBitmap);
    if (s.wizard97 && (s.header.dwFlags & PSH_WATERMARK))
      s.watermark = SheetBitmap(s, PSH_USEHBMWATERMARK, s.header.hbmWatermark, s.header.pszbmWatermark, &s.ownWatermark);
    s.headerHeight = 0;
    if (s.wizard97) {
      s.headerHeight = Dlu(hwnd, 0, 0, 0, kHeaderHeight).bottom;
      BITMAP bm{};
      if (s.headerBitmap && GetObject(s.headerBitmap, sizeof bm, &bm))
        s.headerHeight = std::max<int>(s.headerHeight, bm.bmHeight + m.bottom);
    }
    const int top = s.headerHeight + m.bottom;
    s.pageArea = RECT{m.right, top, m.right + page.cx, top + page.cy};
    client.cx = page.cx + 2 * m.right;
    BITMAP wm{};
    if (s.watermark && GetObject(s.watermark, sizeof wm, &wm))  // a page beside it keeps its width
      client.cx = std::max<int>(client.cx, wm.bmWidth + page.cx);
    s.lineY = s.pageArea.bottom + m.bottom;
    s.fullArea = RECT{0, 0, client.cx, s.lineY};
    buttonsTop = s.lineY + m.bottom;
    client.cy = buttonsTop + bh + m.bottom;
    int right = client.cx - m.right;
    auto place = [&](int width, int after) {
      RECT r{right - width, buttonsTop, right, buttonsTop + bh};
      right -= width + after;
      return r;
    };
    RECT helpRect{};
    if (s.header.dwFlags & PSH_HASHELP) helpRect = place(bw, gap);
    const RECT cancelRect = place(bw, gap);
    const bool hasFinish = (s.header.dwFlags & PSH_WIZARDHASFINISH) != 0;
    RECT finishRect{};
    if (hasFinish) finishRect = place(bw, gap);
    // The zero gap makes Back touch Next, so the pair reads as one control.
    const RECT nextRect = place(bw, 0);
    if (!hasFinish) finishRect = nextRect;
    const RECT backRect = place(bw, gap);
    s.back = MakeButton(s, ID_WIZBACK, "< Назад", backRect, buttons);
    s.next = MakeButton(s, ID_WIZNEXT, "Далее >", nextRect, buttons);
    s.finish = MakeButton(s, ID_WIZFINISH, "Готово", finishRect, buttons && hasFinish);
    s.cancel = MakeButton(s, IDCANCEL, "Отмена", cancelRect, buttons);
    if (s.header.dwFlags & PSH_HASHELP) s.help = MakeButton(s, IDHELP, "Справка", helpRect, buttons);
    SetWizButtons(s, s.wizButtons);
    if (s.wizard97) {
      LOGFONT lf{};
      GetObject(reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0)), sizeof lf, &lf);
      lf.lfWeight = FW_BOLD;
      s.titleFont = CreateFontIndirect(&lf);
    }
  }

  // The window around that client area; a top-level sheet is centred on its owner.
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  RECT outer{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  const int w = outer.right - outer.left, h = outer.bottom - outer.top;
  if (s.child) {
    SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    RECT around{};
    // A hidden or absent owner gives nothing to centre on, so the work area serves instead.
    // DM_REPOSITION then pulls the window back on the screen if the owner lies near an edge.
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner == nullptr || !IsWindowVisible(owner) || !GetWindowRect(owner, &around))
      SystemParametersInfo(SPI_GETWORKAREA, 0, &around, 0);
    SetWindowPos(hwnd, nullptr, (around.left + around.right - w) / 2, (around.top + around.bottom - h) / 2, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessage(hwnd, DM_REPOSITION, 0, 0);
  }
}

void PaintWizard(Sheet& s, HDC dc) {
  RECT client{};
  GetClientRect(s.hwnd, &client);
  auto page = s.Page(s.cur);
  const bool band = s.wizard97 && page && !(page->psp.dwFlags & PSP_HIDEHEADER);
  if (band) {
    RECT r{0, 0, client.right, s.headerHeight};
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    int textRight = client.right - Dlu(s.hwnd, 0, 0, kMargin, 0).right;
    BITMAP bm{};
    if (s.headerBitmap && GetObject(s.headerBitmap, sizeof bm, &bm)) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, s.headerBitmap);
      const int x = textRight - bm.bmWidth, y = (s.headerHeight - bm.bmHeight) / 2;
      BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
      textRight = x - Dlu(s.hwnd, 0, 0, kMargin, 0).right;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const RECT title = Dlu(s.hwnd, kHeaderTitleX, kHeaderTitleY, 0, 0);
    const RECT sub = Dlu(s.hwnd, kHeaderSubTitleX, kHeaderSubTitleY, 0, 0);
    HGDIOBJ oldFont = SelectObject(dc, s.titleFont ? s.titleFont : reinterpret_cast<HFONT>(SendMessage(s.hwnd, WM_GETFONT, 0, 0)));
    RECT t{title.left, title.top, textRight, sub.top};
    DrawText(dc, page->headerTitle.c_str(), -1, &t, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(s.hwnd, WM_GETFONT, 0, 0)));
    RECT st{sub.left, sub.top, textRight, s.headerHeight};
    DrawText(dc, page->headerSubTitle.c_str(), -1, &st, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    RECT line{0, s.headerHeight - 1, client.right, s.headerHeight + 1};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
  } else if (s.wizard97 && page && s.watermark) {
    BITMAP bm{};
    if (GetObject(s.watermark, sizeof bm, &bm)) {
      RECT r{0, 0, bm.bmWidth, s.lineY};
      FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, s.watermark);
      BitBlt(dc, 0, 0, bm.bmWidth, std::min<int>(bm.bmHeight, s.lineY), mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
  }
  RECT line{0, s.lineY, client.right, s.lineY + 2};
  DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
}

bool SwitchKeys(Sheet& s, const MSG* msg) {
  if (s.wizard || s.tab == nullptr || msg == nullptr || msg->message != WM_KEYDOWN) return false;
  if (msg->hwnd != s.hwnd && !IsChild(s.hwnd, msg->hwnd)) return false;
  if (GetKeyState(VK_CONTROL) >= 0) return false;
  int step = 0;
  if (msg->wParam == VK_TAB) step = GetKeyState(VK_SHIFT) < 0 ? -1 : +1;
  if (msg->wParam == VK_NEXT) step = +1;
  if (msg->wParam == VK_PRIOR) step = -1;
  if (step == 0 || s.Count() < 2) return false;
  // Wraps at both ends: with three pages, forward from 2 gives (2 + 1 + 3) % 3 = 0 and back from 0
  // gives (0 - 1 + 3) % 3 = 2. Adding the count keeps the operand from going negative. The key
  // counts as used even if the page refuses to be left.
  SetCurSel(s, (s.cur + step + s.Count()) % s.Count(), 0, true);
  return true;
}

// A dialog procedure can return just handled or not; the real answer goes into DWLP_MSGRESULT, and
// TRUE makes the dialog hand it to the sender.
INT_PTR Answer(HWND hwnd, LRESULT value) {
  SetWindowLongPtr(hwnd, DWLP_MSGRESULT, value);
  return TRUE;
}

INT_PTR SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* s = reinterpret_cast<Sheet*>(lParam);
    s->hwnd = hwnd;
    *s->adopted = true;
    // Stored before Build, because the controls made there and the pages made by SetCurSel send
    // messages back that need the sheet.
    SetWindowLongPtr(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
    BusyScope scope(s);
    Build(*s);
    // A start index past the end is cut to the last page: 9 with three pages gives 2. The
    // direction +1 lets a first page that answers -1 pass on to its successor.
    const int start = static_cast<int>(std::min<UINT>(s->start, static_cast<UINT>(std::max(0, s->Count() - 1))));
    if (s->Count() > 0) SetCurSel(*s, start, +1, false);
    if (s->wizard && s->cur < 0) UpdateCaption(*s);
    if ((s->header.dwFlags & PSH_USECALLBACK) && s->header.pfnCallback)
      s->header.pfnCallback(hwnd, PSCB_INITIALIZED, 0);
    return FALSE;  // the page shown decides the focus when the sheet is activated
  }
  Sheet* s = SheetOf(hwnd);
  if (s == nullptr) return FALSE;
  BusyScope scope(s);
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      HWND button = ButtonOf(*s, id);
      if (button == nullptr || HIWORD(wParam) != BN_CLICKED) return FALSE;
      // The buttons of a child sheet are hidden, so Usable would reject them; for those being
      // enabled is enough.
      if (Usable(button) || (s->child && IsWindowEnabled(button))) Press(*s, id);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header == nullptr || header->hwndFrom != s->tab || s->tab == nullptr) return FALSE;
      if (header->code == TCN_SELCHANGING) return Answer(hwnd, KillActive(*s) ? FALSE : TRUE);
      if (header->code == TCN_SELCHANGE) {
        const int index = static_cast<int>(SendMessage(s->tab, TCM_GETCURSEL, 0, 0));
        // The tab has already moved and PSN_KILLACTIVE was settled in TCN_SELCHANGING, hence
        // askOld false. If the new page declines, the old one is told it is active and the tab
        // goes back to it.
        if (index != s->cur && !SetCurSel(*s, index, 0, false)) {
          NotifyPage(*s, s->PageWindow(s->cur), PSN_SETACTIVE);
          SendMessage(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->cur), 0);
        }
        return Answer(hwnd, 0);
      }
      return FALSE;
    }
    case WM_PAINT: {
      if (!s->wizard) return FALSE;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintWizard(*s, dc);
      EndPaint(hwnd, &ps);
      return TRUE;
    }
    case WM_NCDESTROY: {
      SetWindowLongPtr(hwnd, DWLP_USER, 0);
      for (HPROPSHEETPAGE h : s->pages) DestroyPropertySheetPage(h);
      s->pages.clear();
      s->cur = -1;
      s->gone = true;  // deleted by the scope once nothing of it runs any more
      return FALSE;
    }
    case PSM_SETCURSEL: {
      const auto h = reinterpret_cast<HPROPSHEETPAGE>(lParam);
      const int index = h ? s->IndexOf(h) : static_cast<int>(wParam);
      // In a wizard a page that passes itself over leads on in the direction of travel; in a
      // tabbed sheet a refusal leaves the old page.
      const int direction = s->wizard ? (index < s->cur ? -1 : +1) : 0;
      return Answer(hwnd, SetCurSel(*s, index, direction, true));
    }
    case PSM_SETCURSELID: {
      const int index = s->IndexOfId(lParam);
      return Answer(hwnd, SetCurSel(*s, index, s->wizard ? (index < s->cur ? -1 : +1) : 0, true));
    }
    case PSM_ADDPAGE: return Answer(hwnd, AddPage(*s, reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_REMOVEPAGE: {
      const auto h = reinterpret_cast<HPROPSHEETPAGE>(lParam);
      RemovePage(*s, h ? s->IndexOf(h) : static_cast<int>(wParam));
      return Answer(hwnd, TRUE);
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      if (auto p = s->Page(s->IndexOfWindow(reinterpret_cast<HWND>(wParam)))) p->changed = message == PSM_CHANGED;
      // Counted over the pages, because one page taking back its change must not disable Apply
      // while another still has one.
      bool any = false;
      for (int i = 0; i < s->Count(); ++i)
        if (auto p = s->Page(i)) any = any || p->changed;
      EnableButton(*s, s->apply, any);
      return Answer(hwnd, 0);
    }
    case PSM_APPLY: return Answer(hwnd, KillActive(*s) && ApplyAll(*s, false));
    case PSM_CANCELTOCLOSE:
      EnableButton(*s, s->cancel, false);
      if (s->ok) SetWindowText(s->ok, "Закрыть");
      return Answer(hwnd, 0);
    case PSM_SETTITLE: {
      const std::string text = Text(s->header.hInstance, reinterpret_cast<LPCSTR>(lParam));
      s->caption = (wParam & PSH_PROPTITLE) ? kPropertiesPrefix + text : text;
      UpdateCaption(*s);
      return Answer(hwnd, 0);
    }
    case PSM_SETWIZBUTTONS: SetWizButtons(*s, static_cast<DWORD>(lParam)); return Answer(hwnd, 0);
    case PSM_PRESSBUTTON: {
      static constexpr int kIds[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
      // wParam is an index into kIds, so its order is part of the message's contract. The press is
      // posted, not sent: it runs after the current notification returns, and WM_COMMAND tests
      // then whether the button can be used.
      if (wParam < std::size(kIds))
        if (HWND b = ButtonOf(*s, kIds[wParam]))
          PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(kIds[wParam], BN_CLICKED), reinterpret_cast<LPARAM>(b));
      return Answer(hwnd, 0);
    }
    case PSM_SETFINISHTEXT:
      if (s->wizard) {
        // Must be set before SetWizButtons below, which could otherwise bring Next out again by
        // the stored flags; it is called for the default button and the focus.
        s->finishText = true;
        SetWindowText(s->finish, Text(s->header.hInstance, reinterpret_cast<LPCSTR>(lParam)).c_str());
        ShowWindow(s->back, SW_HIDE);
        ShowWindow(s->next, SW_HIDE);
        if (!s->child) ShowWindow(s->finish, SW_SHOWNA);
        EnableWindow(s->finish, TRUE);
        SetWizButtons(*s, s->wizButtons);
      }
      return Answer(hwnd, 0);
    case PSM_SETHEADERTITLE:
    case PSM_SETHEADERSUBTITLE:
      if (auto p = s->Page(static_cast<int>(wParam))) {
        (message == PSM_SETHEADERTITLE ? p->headerTitle : p->headerSubTitle) =
            Text(p->psp.hInstance, reinterpret_cast<LPCSTR>(lParam));
        if (static_cast<int>(wParam) == s->cur && s->wizard97) InvalidateRect(hwnd, nullptr, TRUE);
      }
      return Answer(hwnd, 0);
    case PSM_GETTABCONTROL: return Answer(hwnd, reinterpret_cast<LRESULT>(s->tab));
    case PSM_ISDIALOGMESSAGE: {
      auto* msg = reinterpret_cast<MSG*>(lParam);
      if (SwitchKeys(*s, msg)) return Answer(hwnd, TRUE);
      return Answer(hwnd, msg != nullptr && IsDialogMessage(hwnd, msg));
    }
    case PSM_GETCURRENTPAGEHWND:
      // Null once the sheet has ended is the sign for the loop of a modeless sheet to destroy it.
      return Answer(hwnd, s->ended ? 0 : reinterpret_cast<LRESULT>(s->PageWindow(s->cur)));
    case PSM_HWNDTOINDEX: return Answer(hwnd, s->IndexOfWindow(reinterpret_cast<HWND>(wParam)));
    case PSM_INDEXTOHWND: return Answer(hwnd, reinterpret_cast<LRESULT>(s->PageWindow(static_cast<int>(wParam))));
    case PSM_PAGETOINDEX: return Answer(hwnd, s->IndexOf(reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_INDEXTOPAGE: {
      const int i = static_cast<int>(wParam);
      return Answer(hwnd, i >= 0 && i < s->Count() ? reinterpret_cast<LRESULT>(s->pages[static_cast<size_t>(i)]) : 0);
    }
    case PSM_IDTOINDEX: return Answer(hwnd, s->IndexOfId(lParam));
    case PSM_INDEXTOID: {
      auto p = s->Page(static_cast<int>(wParam));
      return Answer(hwnd, p ? p->templateId : 0);
    }
    case PSM_GETRESULT: return Answer(hwnd, s->ended ? s->result : -1);
  }
  return FALSE;
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA record) {
  if (record == nullptr || record->dwSize < kShortestPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto page = std::make_shared<PageRecord>();
  // Copies no more than the caller's record holds; the fields beyond a shorter one stay zero from
  // the initialiser.
  std::memcpy(&page->psp, record, std::min<size_t>(record->dwSize, sizeof(PROPSHEETPAGEA)));
  page->psp.dwSize = sizeof(PROPSHEETPAGEA);
  PROPSHEETPAGEA& psp = page->psp;
  if (psp.dwFlags & PSP_DLGINDIRECT) {
    if (psp.pResource == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    page->dialog = *psp.pResource;
    // The caller's own pointer is kept as the id, since that is what the caller will compare with;
    // psp is then pointed at the private copy, so the caller's template may go.
    page->templateId = reinterpret_cast<LPARAM>(psp.pResource);
    psp.pResource = &page->dialog;
  } else {
    if (!gk::res::LoadDialogTemplate(psp.hInstance, psp.pszTemplate, &page->dialog)) return nullptr;
    page->templateId = reinterpret_cast<LPARAM>(psp.pszTemplate);
    if (!IS_INTRESOURCE(psp.pszTemplate)) psp.pszTemplate = nullptr;  // the caller's text may go
  }
  page->title = (psp.dwFlags & PSP_USETITLE) ? Text(psp.hInstance, psp.pszTitle) : page->dialog.caption;
  if (record->dwSize >= sizeof(PROPSHEETPAGEA)) {
    if (psp.dwFlags & PSP_USEHEADERTITLE) page->headerTitle = Text(psp.hInstance, psp.pszHeaderTitle);
    if (psp.dwFlags & PSP_USEHEADERSUBTITLE) page->headerSubTitle = Text(psp.hInstance, psp.pszHeaderSubTitle);
  }
  psp.pszTitle = page->title.c_str();
  psp.pszHeaderTitle = page->headerTitle.c_str();
  psp.pszHeaderSubTitle = page->headerSubTitle.c_str();
  HPROPSHEETPAGE handle = Pages().Add(page);
  if ((psp.dwFlags & PSP_USECALLBACK) && psp.pfnCallback) psp.pfnCallback(nullptr, PSPCB_ADDREF, &page->psp);
  return handle;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE handle) {
  // Taken out of the table first, so a second call for the same handle, even from inside the
  // release callback, fails instead of releasing twice.
  std::shared_ptr<PageRecord> page = Pages().Remove(handle);
  if (!page) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Release(page);
  return TRUE;
}

INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header) {
  if (header == nullptr || header->dwSize < sizeof(PROPSHEETHEADERA) || (header->nPages > 0 && header->ppsp == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  InitCommonControls();
  auto sheet = std::make_unique<Sheet>();
  Sheet& s = *sheet;
  // A shallow copy: its strings and bitmap names are still the caller's, which holds for Build
  // because that runs inside the CreateDialogIndirectParam call below.
  s.header = *header;
  s.wizard = (header->dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0;
  s.wizard97 = (header->dwFlags & PSH_WIZARD97) != 0;
  s.modeless = (header->dwFlags & PSH_MODELESS) != 0;
  s.caption = Text(header->hInstance, header->pszCaption);
  if ((header->dwFlags & PSH_PROPTITLE) && !s.wizard) s.caption = kPropertiesPrefix + s.caption;
  for (UINT i = 0; i < header->nPages; ++i) {
    HPROPSHEETPAGE h = (header->dwFlags & PSH_PROPSHEETPAGE) ? CreatePropertySheetPageA(&header->ppsp[i])
                                                               : header->phpage[i];
    // A page that could not be made is left out, so later ones move down and nStartPage counts the
    // pages that remain.
    if (h != nullptr && Pages().Find(h)) s.pages.push_back(h);
  }
  s.start = header->nStartPage;
  if (header->dwFlags & PSH_USEPSTARTPAGE) {
    const std::string wanted = Text(header->hInstance, header->pStartPage);
    s.start = 0;
    // If no title matches, the first page is used; if several match, the last one wins.
    for (int i = 0; i < s.Count(); ++i)
      if (auto p = s.Page(i); p && p->title == wanted) s.start = static_cast<UINT>(i);
  }

  gk::res::DialogTemplate t;
  t.style = DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU | (s.modeless ? WS_VISIBLE : 0);
  t.pointSize = 8;
  t.faceName = "MS Shell Dlg";
  t.caption = s.caption;
  if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback)
    header->pfnCallback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(&t));
  // Read after the callback, which may turn the sheet into a child through the template. Such a
  // sheet is modeless whatever the header says.
  s.child = (t.style & WS_CHILD) != 0;
  if (s.child) {
    t.style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    t.style |= DS_CONTROL;
    s.modeless = true;
  }
  const bool visible = (t.style & WS_VISIBLE) != 0;
  // The window is made hidden and shown at the end, so that the layout and the first page's set-up
  // are not seen happening.
  t.style &= ~WS_VISIBLE;
  HWND parent = header->hwndParent;
  if (!s.child && parent != nullptr) {
    HWND root = GetAncestor(parent, GA_ROOT);
    if (root != nullptr) parent = root;
  }
  bool adopted = false;
  s.adopted = &adopted;
  HWND hwnd = CreateDialogIndirectParam(header->hInstance, &t, parent, SheetProc,
                                        reinterpret_cast<LPARAM>(sheet.get()));
  Sheet* raw = sheet.release();
  // If WM_INITDIALOG ran, the window owns the sheet and may already have deleted it, so the local
  // flag is tested rather than anything in the record. Otherwise the pages and the sheet are
  // released here.
  if (!adopted) {  // the window never took it
    for (HPROPSHEETPAGE h : raw->pages) DestroyPropertySheetPage(h);
    delete raw;
  }
  if (hwnd == nullptr) return -1;
  raw->adopted = nullptr;
  if (s.modeless) {
    if (visible) ShowWindow(hwnd, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(hwnd);
  }
  auto keys = [hwnd](MSG* msg) {
    Sheet* live = SheetOf(hwnd);
    return live != nullptr && SwitchKeys(*live, msg);
  };
  return gk::user::RunModalDialog(hwnd, {}, keys);
}
