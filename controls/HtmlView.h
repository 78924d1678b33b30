// CHtmlView: the program's browser view, a scrolled window that shows one HTML page.
//
// There is no web engine in the program: the page is drawn by the HTML drawer
// (controls/HtmlDrawer.h) with its subset of HTML, the markup and styles the drawer
// knows (no line wrapping; tags it does not know, such as html, head, title, p or img,
// are left out and their text drawn; line feeds and tabs of the page are dropped; only
// &lt; &gt; &amp; &quot; are entities). The page starts at 8 pixels from the top-left
// corner on the window colour, and the view scrolls when it is larger than the window.
//
// Navigation keeps the order of a browser: Navigate2 asks OnBeforeNavigate2, which may
// cancel; "about:blank" (any case) loads the empty page; any other address with a
// scheme is handed to the link opener (controls/UrlOpener.h: mailto: to the desktop,
// anything else to the default browser) and the view is left with an empty page; a
// relative address opens nothing. Either way the document completes later, from the
// message queue, with OnDocumentComplete. A click on a link (press and release over
// the same link) navigates to its href.
//
// The page's text is written through the document (GetHtmlDocument): Write opens a new
// page when none is being written, Close ends it and shows it, Clear empties the page
// being written.
#pragma once

#include <memory>
#include <vector>

#include "controls/HtmlDrawer.h"
#include "platform/afx/view.h"

class CHtmlView;

class CHtmlDocument {
 public:
  explicit CHtmlDocument(CHtmlView* view) : m_view(view) {}

  // Empties the page being written (nothing when none is open).
  void Clear();
  // Opens a new, empty page first when none is being written, then appends `text`.
  void Write(const CString& text);
  // Ends writing: the written page is shown (nothing when none is open).
  void Close();
  bool IsOpen() const { return m_open; }
  // The page shown.
  const CString& GetText() const { return m_text; }

 private:
  friend class CHtmlView;
  CHtmlView* m_view;
  CString m_text;
  CString m_writing;
  bool m_open = false;
};

class CHtmlView : public CScrollView {
  DECLARE_DYNAMIC(CHtmlView)

 public:
  // Where the page starts inside the view.
  static constexpr int kPageMargin = 8;

  CHtmlView();
  ~CHtmlView() override;

  // Navigates to `url`. The flags, target frame and headers are handed to
  // OnBeforeNavigate2 as they are; the post data (its first `postDataLength` bytes, or
  // up to its first zero byte when the length is 0) likewise.
  void Navigate2(LPCTSTR url, DWORD flags = 0, LPCTSTR targetFrameName = nullptr, LPCTSTR headers = nullptr,
                 LPCVOID postData = nullptr, DWORD postDataLength = 0);
  // The document of the page; null before the window exists or after the browser
  // was released (ReleaseBrowser).
  CHtmlDocument* GetHtmlDocument();
  // The address of the last completed navigation.
  const CString& GetLocationURL() const { return m_location; }
  CHtmlDrawer& GetDrawer() { return m_drawer; }
  // The size of the page as last laid out, the margins included.
  SIZE GetPageSize() const { return m_pageSize; }

  // Before each navigation; setting *cancel stops it. The default does nothing.
  virtual void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName,
                                 const std::vector<BYTE>& postData, LPCTSTR headers, BOOL* cancel);
  // After each navigation, once its page is there. The default does nothing.
  virtual void OnDocumentComplete(LPCTSTR url);

  void OnDraw(CDC* dc) override;

 protected:
  // Lays the shown page out again and repaints it (after Close).
  void PageChanged();
  // Drops the document and any navigation under way: the view shows nothing more.
  void ReleaseBrowser();
  BOOL IsBrowserReleased() const { return m_document == nullptr; }

  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg LRESULT OnNavigationDone(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  friend class CHtmlDocument;
  // The hot area of the href link under a point of the client area, or -1.
  int LinkAt(CPoint point) const;

  CHtmlDrawer m_drawer;
  std::unique_ptr<CHtmlDocument> m_document;
  std::vector<CString> m_pendingUrls;  // navigations waiting for their completion
  CString m_location;
  SIZE m_pageSize{0, 0};
  int m_pressedLink = -1;
};
