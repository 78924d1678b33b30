/*
 * Composes the message about pictures that were not written, and shows it only when there are
 * some.
 */
#include "app/FailedPictures.h"

#include <algorithm>
#include <cstring>

#include "platform/user/messagebox.h"

namespace {

CString NameOf(const CString& path) {
  const char* text = path;
  // The later of the two separators counts; a path with neither is returned whole.
  const char* slash = std::max(strrchr(text, '/'), strrchr(text, '\\'));
  return slash != nullptr ? CString(slash + 1) : path;
}

}  // namespace

CString FailedPicturesText(const std::vector<CString>& paths, size_t total) {
  CString names;
  const size_t listed = std::min(paths.size(), kFailedPicturesListed);
  for (size_t i = 0; i < listed; ++i) {
    names += NameOf(paths[i]);
    names += "\n";
  }
  // With 13 failures, 10 names are listed and this line counts 3 more.
  if (paths.size() > listed) {
    CString line;
    line.Format(kFailedPicturesMore, static_cast<int>(paths.size() - listed));
    names += line;
    names += "\n";
  }
  names.TrimRight();
  CString text;
  // The total is never shown smaller than the number of failures.
  text.Format(kFailedPicturesText, static_cast<int>(paths.size()), static_cast<int>(std::max(total, paths.size())),
              static_cast<const char*>(names));
  return text;
}

bool ReportFailedPictures(const std::vector<CString>& paths, size_t total) {
  if (paths.empty()) return false;
  AfxMessageBox(FailedPicturesText(paths, total), MB_ICONEXCLAMATION);
  return true;
}
