/*
 * Turns the filter list of an OPENFILENAMEA into pattern lists, tests file names against them, and
 * carries the choice back into the caller's structure. ParseFilters builds the FileFilter values
 * that MatchesFilter and FilterExtension read. WriteFileResult works out the whole buffer text and
 * its offsets first and checks the size next, so a choice that is too long leaves the offsets,
 * title and flags as they were. Both outcomes that depend on the size also set the common dialog
 * error.
 */
#include "platform/dialogs/fileresult.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace gk::dialogs {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Walks name and pattern together and calls itself only after a '*', once for each place where the
// rest could begin. "*.gz" on "a.tar.gz" tries ".gz" against each tail until ".gz" is left.
bool Match(const char* name, const char* pattern) {
  for (; *pattern; ++pattern, ++name) {
    if (*pattern == '*') {
      while (pattern[1] == '*') ++pattern;
      if (!pattern[1]) return true;
      // The empty tail needs no try: what follows the star here starts with a character that must
      // match something.
      for (const char* n = name; *n; ++n)
        if (Match(n, pattern + 1)) return true;
      return false;
    }
    if (!*name) return false;
    if (*pattern != '?' && Lower(*pattern) != Lower(*name)) return false;
  }
  // The name must be used up as well: "a.c" does not match "a.cpp".
  return !*name;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

std::vector<FileFilter> ParseFilters(LPCSTR filter) {
  std::vector<FileFilter> out;
  if (!filter) return out;
  for (const char* p = filter; *p;) {
    FileFilter f;
    f.description = p;
    p += f.description.size() + 1;
    const std::string patterns = p;
    // With empty patterns p already stands on the second zero and stays there, so the read never
    // passes the end of the list.
    p += patterns.size() + (*p ? 1 : 0);
    size_t start = 0;
    // "*.jpg;*.png" has 11 characters: the pieces end at 5 and 11, start becomes 6 and then 12,
    // which ends the loop.
    while (start <= patterns.size()) {
      const size_t end = std::min(patterns.find(';', start), patterns.size());
      const std::string one = Trim(patterns.substr(start, end - start));
      if (!one.empty()) f.patterns.push_back(one);
      start = end + 1;
    }
    out.push_back(std::move(f));
    if (patterns.empty()) break;  // a description without patterns ends the list
  }
  return out;
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  // Match alone would demand a dot for "*.*".
  if (pattern == "*.*" || pattern == "*") return true;
  return Match(name.c_str(), pattern.c_str());
}

bool MatchesFilter(const std::string& name, const FileFilter& filter) {
  return std::any_of(filter.patterns.begin(), filter.patterns.end(),
                     [&](const std::string& p) { return MatchesPattern(name, p); });
}

std::string FilterExtension(const FileFilter& filter) {
  if (filter.patterns.empty()) return "";
  const std::string& p = filter.patterns.front();
  if (p.size() < 3 || p.compare(0, 2, "*.") != 0) return "";
  const std::string ext = p.substr(2);
  return ext.find_first_of("*?") == std::string::npos ? ext : "";
}

std::string InitialFileText(const OPENFILENAMEA* ofn) {
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return "";
  return std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
}

bool WriteFileResult(OPENFILENAMEA* ofn, const std::vector<std::string>& paths, int filterIndex) {
  if (paths.empty()) return false;
  const bool several = paths.size() > 1;
  const std::string& first = paths.front();
  const size_t slash = first.rfind('/');
  // For "/a.txt" the part before the slash is empty, so the root is named outright.
  std::string folder = slash == 0 ? "/" : first.substr(0, slash);
  std::string text;
  WORD offset = 0, extension = 0;
  if (several) {
    text = folder;
    text.push_back('\0');
    // The offset of the first name: "/home/a" and its zero give 8.
    offset = static_cast<WORD>(std::min<size_t>(text.size(), 0xFFFF));
    for (const std::string& p : paths) {
      text += p.substr(p.rfind('/') + 1);
      text.push_back('\0');
    }
  } else {
    text = first;
    offset = static_cast<WORD>(std::min<size_t>(slash + 1, 0xFFFF));
    const size_t dot = first.rfind('.');
    // "/home/a.txt" gives offset 6 and extension 8. A dot that opens the name, as in ".profile",
    // starts no extension.
    if (dot != std::string::npos && dot > slash + 1) extension = static_cast<WORD>(std::min<size_t>(dot + 1, 0xFFFF));
  }
  text.push_back('\0');  // the end (for several files the second zero)
  if (text.size() > ofn->nMaxFile) {
    // The needed size goes into the first two bytes, low byte first: 300 becomes 0x2C, 0x01.
    if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
      const size_t needed = std::min<size_t>(text.size(), 0xFFFF);
      ofn->lpstrFile[0] = static_cast<char>(needed & 0xFF);
      ofn->lpstrFile[1] = static_cast<char>((needed >> 8) & 0xFF);
    }
    SetCommDlgError(FNERR_BUFFERTOOSMALL);
    return false;
  }
  std::memcpy(ofn->lpstrFile, text.data(), text.size());
  ofn->nFileOffset = offset;
  ofn->nFileExtension = extension;
  // The structure counts filters from 1.
  ofn->nFilterIndex = static_cast<DWORD>(filterIndex + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    const std::string name = several ? std::string() : first.substr(slash + 1);
    const size_t n = std::min<size_t>(name.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, name.data(), n);
    ofn->lpstrFileTitle[n] = 0;
  }
  if (ofn->lpstrDefExt && !several) {
    const std::string ext = extension ? first.substr(extension) : std::string();
    const bool same = ext.size() == std::strlen(ofn->lpstrDefExt) &&
                      std::equal(ext.begin(), ext.end(), ofn->lpstrDefExt,
                                 [](char a, char b) { return Lower(a) == Lower(b); });
    if (same) ofn->Flags &= ~OFN_EXTENSIONDIFFERENT;
    else ofn->Flags |= OFN_EXTENSIONDIFFERENT;
  }
  if (!(ofn->Flags & OFN_NOCHANGEDIR)) {
    if (chdir(folder.c_str()) != 0) {
      // The folder was there a moment ago; the choice stands all the same.
    }
  }
  SetCommDlgError(0);
  return true;
}

}  // namespace gk::dialogs
