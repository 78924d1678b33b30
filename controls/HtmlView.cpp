/*
 * Shows a page written by the program in a scrolling window and passes followed links to an
 * outside opener. Written text collects in a buffer and becomes the page on Close, which has the
 * view measure it and scroll to the top. Navigate2 first asks OnBeforeNavigate2, then queues the
 * address and posts a message; its handler empties the page and reports completion. The mouse
 * handlers add the scroll position to a point before asking the drawer what lies there.
 */
#include "controls/HtmlView.h"

#include <cctype>
#include <cstring>

#include "controls/UrlOpener.h"
#include "platform/afx/msgmap.h"
#include "platform/user/cursor.h"
#include "platform/user/resimages.h"

namespace {

// A registered number belongs to its name, so it cannot clash with the WM_USER messages of a base
// class.
const UINT kNavigationDone = RegisterWindowMessage("GkHtmlViewNavigationDone");

// Whether the address starts with a scheme ("http:", "mailto:", ...): only such
// addresses leave the program. A page written into the view has no address of its
// own, so a relative one leads nowhere (and never to a file of the current folder).
bool HasScheme(const CString& address) {
  const std::string& text = address.str();
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == ':') return true;
    // A character no scheme may hold ends the search, so "a/b:c" has none in spite of its colon.
    if (!std::isalnum(ch) && ch != '+' && ch != '-' && ch != '.') return false;
  }
  return false;
}

}  // namespace

void CHtmlDocument::Clear() {
  // Drops only the text being written; the page on show stays until Close.
  if (m_open) m_writing.Empty();
}

void CHtmlDocument::Write(const CString& text) {
  // The first Write after a Close begins a new page: writing "a", closing, writing "b" and closing
  // leaves "b".
  if (!m_open) {
    m_open = true;
    m_writing.Empty();
  }
  m_writing += text;
}

void CHtmlDocument::Close() {
  if (!m_open) return;
  m_open = false;
  m_text = m_writing;
  m_writing.Empty();
  // Called last, because the view asks the document for its text to measure it.
  m_view->PageChanged();
}

IMPLEMENT_DYNAMIC(CHtmlView, CScrollView)

BEGIN_MESSAGE_MAP(CHtmlView, CScrollView)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
  ON_REGISTERED_MESSAGE(kNavigationDone, OnNavigationDone)
END_MESSAGE_MAP()

CHtmlView::CHtmlView() : m_document(std::make_unique<CHtmlDocument>(this)) {
  // As in a browser, line breaks of the page's source are no breaks.
  m_drawer.SetControlCharsAsTags(false);
}

CHtmlView::~CHtmlView() = default;

// Null without a window, and also after ReleaseBrowser, so callers must test it.
CHtmlDocument* CHtmlView::GetHtmlDocument() { return m_hWnd != nullptr ? m_document.get() : nullptr; }

void CHtmlView::Navigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, LPCTSTR headers, LPCVOID postData,
                          DWORD postDataLength) {
  if (m_hWnd == nullptr || m_document == nullptr) return;
  std::vector<BYTE> data;
  if (postData != nullptr) {
    const BYTE* bytes = static_cast<const BYTE*>(postData);
    // A length of 0 means zero-terminated text: "a=1" gives three bytes. Data that holds zero
    // bytes needs its length passed.
    const size_t length = postDataLength != 0 ? postDataLength : std::strlen(static_cast<const char*>(postData));
    data.assign(bytes, bytes + length);
  }
  const CString address(url);
  BOOL cancel = FALSE;
  OnBeforeNavigate2(address, flags, targetFrameName != nullptr ? targetFrameName : "", data,
                    headers != nullptr ? headers : "", &cancel);
  // The override may have destroyed the window or released the document, so both are tested again.
  if (cancel || m_hWnd == nullptr || m_document == nullptr) return;
  if (address.CompareNoCase("about:blank") != 0 && HasScheme(address)) {
    CUrlOpener opener;
    opener.Open(address, TRUE);
  }
  // The message carries no address, so each one posted has its entry here, taken in the same
  // order. Posting lets Navigate2 return before OnDocumentComplete runs.
  m_pendingUrls.push_back(address);
  PostMessage(kNavigationDone);
}

LRESULT CHtmlView::OnNavigationDone(WPARAM, LPARAM) {
  // ReleaseBrowser may have emptied the queue while messages were still on their way.
  if (m_document == nullptr || m_pendingUrls.empty()) return 0;
  const CString url = m_pendingUrls.front();
  m_pendingUrls.erase(m_pendingUrls.begin());
  // The page that was navigated to: empty here, whatever the address.
  m_document->m_open = false;
  // Anything written between Navigate2 and this message is lost, closed or not, so a page is to be
  // written from OnDocumentComplete or later.
  m_document->m_writing.Empty();
  m_document->m_text.Empty();
  m_location = url;
  PageChanged();
  OnDocumentComplete(url);
  return 0;
}

// Leaves the cancel flag FALSE as Navigate2 set it, so navigation goes on unless an override sets
// it.
void CHtmlView::OnBeforeNavigate2(LPCTSTR, DWORD, LPCTSTR, const std::vector<BYTE>&, LPCTSTR, BOOL*) {}

void CHtmlView::OnDocumentComplete(LPCTSTR) {}

void CHtmlView::ReleaseBrowser() {
  // A null document marks the view as released; navigation, measuring and drawing test for it and
  // do nothing.
  m_document.reset();
  m_pendingUrls.clear();
}

void CHtmlView::PageChanged() {
  if (m_hWnd == nullptr || m_document == nullptr) return;
  HDC dc = ::GetDC(m_hWnd);
  const SIZE size = m_drawer.MeasureHtml(dc, m_document->GetText());
  ::ReleaseDC(m_hWnd, dc);
  m_pageSize = SIZE{size.cx + 2 * kPageMargin, size.cy + 2 * kPageMargin};
  // The index refers to the hot areas of the old page and means nothing in the new one.
  m_pressedLink = -1;
  SetScrollSizes(MM_TEXT, m_pageSize);
  ScrollToPosition(POINT{0, 0});
  Invalidate(TRUE);
}

void CHtmlView::OnDraw(CDC* dc) {
  if (m_document == nullptr) return;
  const CString& text = m_document->GetText();
  // Measured again with the dc being drawn on, whose font metrics may differ from the window's.
  const SIZE size = m_drawer.MeasureHtml(dc->GetSafeHdc(), text);
  m_drawer.DrawHtml(dc->GetSafeHdc(), text, kPageMargin, kPageMargin, kPageMargin + size.cx,
                    kPageMargin + size.cy);
}

int CHtmlView::LinkAt(CPoint point) const {
  const CPoint scroll = GetDeviceScrollPosition();
  // Hot areas are in page coordinates: a click at y = 30 in a view scrolled by 200 is tested at
  // 230.
  const int index = m_drawer.HitTestHotArea(POINT{point.x + scroll.x, point.y + scroll.y});
  if (index < 0) return -1;
  const HtmlHotArea& area = m_drawer.GetHotAreas()[static_cast<size_t>(index)];
  return area.linkType == kHtmlLinkHref && !area.target.IsEmpty() ? index : -1;
}

void CHtmlView::OnLButtonDown(UINT flags, CPoint point) {
  m_pressedLink = LinkAt(point);
  CScrollView::OnLButtonDown(flags, point);
}

void CHtmlView::OnLButtonUp(UINT flags, CPoint point) {
  const int pressed = m_pressedLink;
  // Cleared before the base class runs, so a press counts for one release only.
  m_pressedLink = -1;
  CScrollView::OnLButtonUp(flags, point);
  // The link is followed only when press and release hit the same one; the new lookup also shows
  // that the index still fits the hot areas.
  if (pressed >= 0 && LinkAt(point) == pressed) {
    // A copy: navigating lays the page out again.
    const CString target = m_drawer.GetHotAreas()[static_cast<size_t>(pressed)].target;
    Navigate2(target);
  }
}

BOOL CHtmlView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (hitTest != HTCLIENT) return CScrollView::OnSetCursor(wnd, hitTest, message);
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(&point);
  const CPoint scroll = GetDeviceScrollPosition();
  // Read before OnLinkCursor, which may change it; the page is repainted only when the link under
  // the mouse differs.
  const int hovered = m_drawer.GetHoveredLink();
  if (!m_drawer.OnLinkCursor(POINT{point.x + scroll.x, point.y + scroll.y}))
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
  // a:hover may look different from a:link.
  if (m_drawer.GetHoveredLink() != hovered) Invalidate(TRUE);
  // TRUE ends the handling, so the window class's cursor does not replace the one just set.
  return TRUE;
}
