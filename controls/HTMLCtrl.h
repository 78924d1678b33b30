// CHTMLCtrl: an HTML page inside a dialog, made in place of a placeholder control of
// the dialog resource. It shows the text its dialog gives it in the browser view
// (controls/HtmlView.h, with what that view can draw) and turns links whose address
// starts with "app:" (any case) into calls of OnAppLink instead of navigations.
//
//   class CSampleView : public CHTMLCtrl { void OnAppLink(LPCTSTR what) override; };
//   m_sample.CreateFromDlgItem(1238, this);   // in OnInitDialog
//   m_sample.SetHTML(text);
//
// The control is a member of its dialog: its window going does not delete it.
#pragma once

#include "controls/HtmlView.h"

class CHTMLCtrl : public CHtmlView {
  DECLARE_DYNAMIC(CHTMLCtrl)

 public:
  CHTMLCtrl() = default;
  ~CHTMLCtrl() override;

  // Takes the place, style, rectangle and id of the parent's control `id` and loads
  // the blank page; FALSE (nothing made) when the parent has no such control.
  BOOL CreateFromDlgItem(UINT id, CWnd* parent);
  // Keeps `text` and shows it: at once when the page is complete, else when it
  // completes. With `replaceAccents` the letters à á è é ì í ò ó ù ú (in UTF-8) are
  // first written as their entities.
  void SetHTML(const CString& text, bool replaceAccents = false);
  const CString& GetHTML() const { return m_html; }
  BOOL IsDocumentComplete() const { return m_documentComplete; }
  // Writes the kept text into the page (a new page: clear, close, write, close).
  void WriteDocument();
  void Navigate(LPCTSTR url, DWORD flags = 0, LPCTSTR targetFrameName = nullptr, LPCTSTR headers = nullptr,
                LPCVOID postData = nullptr, DWORD postDataLength = 0);

  // A link to "app:<what>" was activated; the default does nothing.
  virtual void OnAppLink(LPCTSTR what);

 protected:
  void PostNcDestroy() override;
  void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, const std::vector<BYTE>& postData,
                         LPCTSTR headers, BOOL* cancel) override;
  void OnDocumentComplete(LPCTSTR url) override;

  afx_msg void OnDestroy();
  afx_msg int OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  CString m_html;
  bool m_documentComplete = false;
};
