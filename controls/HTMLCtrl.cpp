/*
 * Hosts a browser view in a dialog and feeds it text held in memory. CreateFromDlgItem starts
 * loading a blank page; SetHTML may be called before that finishes, since the text is kept and
 * OnDocumentComplete writes it. Later calls write at once.
 */
#include "controls/HTMLCtrl.h"

#include "platform/afx/msgmap.h"

IMPLEMENT_DYNAMIC(CHTMLCtrl, CHtmlView)

BEGIN_MESSAGE_MAP(CHTMLCtrl, CHtmlView)
  ON_WM_DESTROY()
  ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

CHTMLCtrl::~CHTMLCtrl() = default;

BOOL CHTMLCtrl::CreateFromDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr || parent->GetSafeHwnd() == nullptr) return FALSE;
  CWnd placeholder;
  if (!placeholder.SubclassDlgItem(id, parent)) return FALSE;
  // Style and rectangle must be read before the placeholder is destroyed; the new window then
  // reuses its id.
  const DWORD style = placeholder.GetStyle();
  CRect rect;
  placeholder.GetWindowRect(&rect);
  parent->ScreenToClient(&rect);
  placeholder.DestroyWindow();
  const BOOL created = Create(nullptr, nullptr, style, rect, parent, id);
  Navigate("About:Blank");
  return created;
}

void CHTMLCtrl::SetHTML(const CString& text, bool replaceAccents) {
  m_html = text;
  if (replaceAccents) {
    // The program's texts are UTF-8: each letter is its two-byte sequence.
    static const char* const kLetters[][2] = {
        {"\xC3\xA0", "&agrave;"}, {"\xC3\xA1", "&aacute;"}, {"\xC3\xA8", "&egrave;"}, {"\xC3\xA9", "&eacute;"},
        {"\xC3\xAC", "&igrave;"}, {"\xC3\xAD", "&iacute;"}, {"\xC3\xB2", "&ograve;"}, {"\xC3\xB3", "&oacute;"},
        {"\xC3\xB9", "&ugrave;"}, {"\xC3\xBA", "&uacute;"}};
    // The replacement changes the kept text itself, so GetHTML returns "&egrave;" where "è" was
    // passed.
    for (const auto& letter : kLetters) m_html.Replace(letter[0], letter[1]);
  }
  if (m_documentComplete) WriteDocument();
}

void CHTMLCtrl::WriteDocument() {
  CHtmlDocument* document = GetHtmlDocument();
  if (document == nullptr) return;
  document->Clear();
  document->Close();
  document->Write(m_html);
  document->Close();
}

void CHTMLCtrl::Navigate(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, LPCTSTR headers, LPCVOID postData,
                         DWORD postDataLength) {
  Navigate2(url, flags, targetFrameName, headers, postData, postDataLength);
}

void CHTMLCtrl::OnAppLink(LPCTSTR) {}

void CHTMLCtrl::PostNcDestroy() {}

void CHTMLCtrl::OnBeforeNavigate2(LPCTSTR url, DWORD, LPCTSTR, const std::vector<BYTE>&, LPCTSTR, BOOL* cancel) {
  const CString address(url);
  // "APP:details" is cancelled as a navigation and passes "details" on; a bare "app:" passes an
  // empty string.
  if (address.GetLength() >= 4 && address.Left(4).CompareNoCase("app:") == 0) {
    *cancel = TRUE;
    OnAppLink(address.Mid(4));
  }
}

void CHTMLCtrl::OnDocumentComplete(LPCTSTR url) {
  CHtmlView::OnDocumentComplete(url);
  // The flag is not reset by later navigations, and each completion writes the kept text over the
  // page.
  m_documentComplete = true;
  WriteDocument();
}

void CHTMLCtrl::OnDestroy() {
  // The browser is released while the window still exists; CWnd's handler is then called directly,
  // passing over CHtmlView's.
  ReleaseBrowser();
  CWnd::OnDestroy();
}

int CHTMLCtrl::OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message) {
  return CWnd::OnMouseActivate(topLevel, hitTest, message);
}
