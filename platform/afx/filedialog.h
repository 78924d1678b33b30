// CFileDialog: the open and save dialogs (platform/dialogs/filedialog.h) as class-library
// objects. The constructor fills m_ofn (the filter written with '|' between its parts
// and "||" at its end, the default extension, the initial file name, the flags); the
// caller may change m_ofn before DoModal, and for several files usually gives it a
// large buffer of its own (lpstrFile, nMaxFile), as the object's own holds MAX_PATH
// bytes. DoModal answers IDOK or IDCANCEL (also for a failure: CommDlgExtendedError
// says which, FNERR_BUFFERTOOSMALL for a choice larger than the buffer).
//
// The choice: GetPathName (the one file's full path), GetFileName, GetFileExt,
// GetFileTitle; for every file of a multiple choice GetStartPosition and then
// GetNextPathName until the position is null.
#pragma once

#include <string>

#include "platform/afx/cstring.h"
#include "platform/afx/dialog.h"
#include "platform/afx/position.h"
#include "platform/dialogs/filedialog.h"

class CFileDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CFileDialog)

 public:
  explicit CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension = nullptr, LPCTSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                       CWnd* parent = nullptr);
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  INT_PTR DoModal() override;

  // A single file's full path; with several files the folder.
  CString GetPathName() const;
  CString GetFileName() const;   // the name with its extension
  CString GetFileExt() const;    // after the last dot of the name, "" without one
  CString GetFileTitle() const;  // the name without its extension
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) ? TRUE : FALSE; }

  // Null when nothing was chosen.
  POSITION GetStartPosition() const;
  // The full path at `pos`; `pos` moves to the next file, null after the last one.
  CString GetNextPathName(POSITION& pos) const;

  OPENFILENAMEA m_ofn{};

 protected:
  BOOL m_bOpenFileDialog;

 private:
  // Whether the buffer holds a folder and several names.
  bool HoldsSeveral() const;

  std::string filter_;  // the pairs with their zeros
  std::string defaultExtension_;
  char fileName_[MAX_PATH] = {};
  char fileTitle_[64] = {};
};
