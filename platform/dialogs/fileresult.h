// What our file dialog and the portal client share: the caller's filters and the way a
// choice is written back into OPENFILENAMEA.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs/filedialog.h"

namespace gk::dialogs {

struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;  // "*.jpg", "*.*"; empty ones left out
};

// The pairs of lpstrFilter (null: no filters). Reads no further than the double zero.
std::vector<FileFilter> ParseFilters(LPCSTR filter);
// Whether a file name matches a pattern of '*' and '?' (letters without regard to
// case; "*.*" matches every name, also one without a dot).
bool MatchesPattern(const std::string& name, const std::string& pattern);
bool MatchesFilter(const std::string& name, const FileFilter& filter);
// The extension the filter's first pattern names ("*.png" gives "png"), else "".
std::string FilterExtension(const FileFilter& filter);

// Writes the chosen files (full paths, in one folder) into the caller's buffer and the
// fields that go with it (see filedialog.h); the current directory follows unless
// OFN_NOCHANGEDIR. `filterIndex` from 0. False, with FNERR_BUFFERTOOSMALL set, when
// the buffer is too small.
bool WriteFileResult(OPENFILENAMEA* ofn, const std::vector<std::string>& paths, int filterIndex);

// The caller's initial text in lpstrFile (never read past nMaxFile).
std::string InitialFileText(const OPENFILENAMEA* ofn);

}  // namespace gk::dialogs
