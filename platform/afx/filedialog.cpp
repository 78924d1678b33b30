/*
 * Wraps GetOpenFileName and GetSaveFileName around one m_ofn structure, whose pointers lead into
 * the object's own strings and arrays unless the caller redirects them. The constructor fills it,
 * DoModal passes it to the dialog, and the getters read the result straight from lpstrFile without
 * keeping a copy. HoldsSeveral tells apart the two layouts of that buffer: one full path, or a
 * folder followed by zero-separated names.
 */
#include "platform/afx/filedialog.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/paths.h"

IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD flags,
                         LPCTSTR filter, CWnd* parent)
    : CCommonDialog(parent), m_bOpenFileDialog(openFileDialog) {
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLESIZING;
  if (filter) {
    filter_ = filter;
    std::replace(filter_.begin(), filter_.end(), '|', '\0');
    filter_.push_back('\0');  // always a double zero at the end
    filter_.push_back('\0');
    // Taken only after the last push_back, which may move the string's storage and would leave
    // this pointer dangling.
    m_ofn.lpstrFilter = filter_.c_str();
  }
  if (defaultExtension) {
    defaultExtension_ = defaultExtension;
    m_ofn.lpstrDefExt = defaultExtension_.c_str();
  }
  if (fileName) {
    // A longer name is cut to MAX_PATH - 1 bytes, so the zero-filled array still ends in a zero.
    const size_t n = std::min(std::strlen(fileName), sizeof fileName_ - 1);
    std::memcpy(fileName_, fileName, n);
  }
  m_ofn.lpstrFile = fileName_;
  m_ofn.nMaxFile = sizeof fileName_;
  m_ofn.lpstrFileTitle = fileTitle_;
  m_ofn.nMaxFileTitle = sizeof fileTitle_;
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = PreModal();
  const BOOL chosen = m_bOpenFileDialog ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
  PostModal();
  return chosen ? IDOK : IDCANCEL;
}

bool CFileDialog::HoldsSeveral() const {
  // Offset 0 has no character before it, and an offset past the buffer must not be read.
  if (!m_ofn.lpstrFile || m_ofn.nFileOffset == 0 || m_ofn.nFileOffset >= m_ofn.nMaxFile) return false;
  return m_ofn.lpstrFile[m_ofn.nFileOffset - 1] == '\0';  // the folder ends before the first name
}

CString CFileDialog::GetPathName() const {
  if (!m_ofn.lpstrFile) return CString();
  return CString(std::string(m_ofn.lpstrFile, strnlen(m_ofn.lpstrFile, m_ofn.nMaxFile)).c_str());
}

CString CFileDialog::GetFileName() const {
  if (HoldsSeveral() || !m_ofn.lpstrFile) return CString();
  const CString path = GetPathName();
  // Without a slash ReverseFind gives -1, and Mid(0) keeps the whole text.
  return path.Mid(path.ReverseFind('/') + 1);
}

CString CFileDialog::GetFileExt() const {
  const CString name = GetFileName();
  const int dot = name.ReverseFind('.');
  // A leading dot does not start an extension: "a.tar.gz" gives "gz", ".profile" gives "".
  return dot > 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
  const CString name = GetFileName();
  const int dot = name.ReverseFind('.');
  return dot > 0 ? name.Left(dot) : name;
}

POSITION CFileDialog::GetStartPosition() const {
  if (!m_ofn.lpstrFile || m_ofn.nMaxFile == 0 || m_ofn.lpstrFile[0] == '\0') return nullptr;
  return reinterpret_cast<POSITION>(m_ofn.lpstrFile);
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
  const char* buffer = m_ofn.lpstrFile;
  const char* at = reinterpret_cast<const char*>(pos);
  const size_t size = m_ofn.nMaxFile;
  // A position is a raw pointer into lpstrFile, so one from before the caller changed buffers ends
  // the walk here.
  if (!buffer || !at || at < buffer || at >= buffer + size) {
    pos = nullptr;
    return CString();
  }
  if (!HoldsSeveral()) {
    pos = nullptr;
    return GetPathName();
  }
  if (at == buffer) at = buffer + m_ofn.nFileOffset;  // the first name
  const size_t left = size - static_cast<size_t>(at - buffer);
  const std::string name(at, strnlen(at, left));
  const char* next = at + name.size() + 1;
  // The bound is tested before the byte is read. With "/d", "a", "b" at 0, 3 and 5, the walk goes
  // 0, 3, 5 and stops at the empty name at 7.
  pos = next < buffer + size && *next ? reinterpret_cast<POSITION>(const_cast<char*>(next)) : nullptr;
  const std::string folder(buffer, strnlen(buffer, size));
  return CString(gk::JoinPath(folder, name).c_str());
}
