/*
 * Reads and writes INI-style profile files, parsing the whole file anew at each request and
 * keeping no cache. A file is loaded as a list of lines, sections and keys are found by scanning
 * it, and a change edits single lines so that comments and order survive before the list is saved
 * as a new file. The public calls hold one mutex while they use a file, so a load and the save
 * that follows it are not mixed with another thread's. The default printer is the one value that
 * can come from elsewhere, namely the spooler's settings.
 */
#include "platform/shell/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/syserror.h"
#include "platform/registry/regfile.h"

namespace {

constexpr const char* kSystemProfile = "win.ini";
// Largest profile file read; a longer one reads as far as this.
constexpr size_t kMaxProfileBytes = 16u << 20;

// Not recursive: a function that holds it must not call one of the public profile functions, which
// take it themselves.
std::mutex g_mutex;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Only ASCII letters are folded, so other bytes, UTF-8 sequences among them, must match exactly
// and the result does not depend on the locale.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A name containing a slash is used as it is, and a bare name is placed in the registry's store
// folder. The result is empty when there is no such folder, which callers must check before they
// open anything.
std::string PathOf(LPCSTR file) {
  const std::string name = file != nullptr && *file != '\0' ? file : kSystemProfile;
  if (name.find('/') != std::string::npos) return name;
  const std::string folder = gk::registry::StoreFolder();
  return folder.empty() ? std::string() : gk::JoinPath(folder, name);
}

// The file as lines without their line ends; `crlf` tells whether it used CR LF.
struct Profile {
  std::vector<std::string> lines;
  // Used by Save for every line, so a file with mixed line ends comes out with one kind.
  bool crlf = false;
};

// Returns false only when open fails for a reason other than a missing file, and callers may then
// read errno. The output is expected to be a fresh Profile, since lines are appended.
bool Load(const std::string& path, Profile* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;  // a missing file is an empty profile
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The size is below the limit whenever this is reached, so the subtraction cannot wrap; the
    // last chunk is clipped to what remains.
    text.append(chunk, static_cast<size_t>(std::min<size_t>(static_cast<size_t>(n), kMaxProfileBytes - text.size())));
    if (text.size() >= kMaxProfileBytes) break;
  }
  ::close(fd);
  size_t start = 0;
  // A line end closes a line and does not open a new one: "a\nb\n" and "a\nb" both give two lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      // The list is empty only while the first line is handled, so that line alone decides the
      // style of the file.
      if (out->lines.empty()) out->crlf = true;
    }
    out->lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// The name of a "[section]" line; false for other lines.
bool SectionOf(std::string_view line, std::string_view* name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  // Text after the first ']' is ignored, so "[ Fonts ] x" names the section "Fonts". The name
  // handed back is a view into the line and lasts only as long as the line is unchanged.
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  *name = Trim(line.substr(1, close - 1));
  return true;
}

// The key and value of a "key=value" line; false for other lines.
bool EntryOf(std::string_view line, std::string_view* key, std::string_view* value) {
  std::string_view name;
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || SectionOf(line, &name)) return false;
  // The first '=' separates, so "path = a=b" has the key "path" and the value "a=b". Blanks around
  // both are dropped, but quotes are still in place here.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *key = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
  return true;
}

// The first section of that name: the index of its header and the end of its lines.
bool FindSection(const Profile& p, std::string_view section, size_t* header, size_t* end) {
  for (size_t i = 0; i < p.lines.size(); ++i) {
    std::string_view name;
    if (!SectionOf(p.lines[i], &name) || !SameName(name, section)) continue;
    *header = i;
    // The end is exclusive: the index of the next header, or the number of lines. A later section
    // of the same name is never looked at.
    size_t j = i + 1;
    while (j < p.lines.size() && !SectionOf(p.lines[j], &name)) ++j;
    *end = j;
    return true;
  }
  return false;
}

bool FindKey(const Profile& p, size_t from, size_t to, std::string_view key, size_t* at, std::string_view* value) {
  // Searches from `from` up to but not including `to`, and the first of several equal keys wins.
  // The value is a view into the profile's lines.
  for (size_t i = from; i < to; ++i) {
    std::string_view k, v;
    if (EntryOf(p.lines[i], &k, &v) && SameName(k, key)) {
      *at = i;
      *value = v;
      return true;
    }
  }
  return false;
}

std::string Unquote(std::string_view v) {
  // Takes away one matching pair, which lets a value keep blanks at its ends because trimming came
  // earlier. A lone quote or an unmatched pair such as "a' stays as it is.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Bytes of `text` that fit in `room`, never cutting a UTF-8 character.
size_t FittingBytes(std::string_view text, size_t room) {
  if (text.size() <= room) return text.size();
  // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the start of the
  // character it would split. With the bytes 61 C3 A9 and room for 2, text[2] is a continuation
  // and text[1] is not, so 1 byte is kept.
  size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// The size must be at least 1, or size - 1 would wrap around; the public calls check this first.
// The answer is the length without the closing zero.
DWORD CopyText(std::string_view text, LPSTR buffer, DWORD size) {
  const size_t n = FittingBytes(text, size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// Names each ended by a zero, the list by another one.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
  // A single byte cannot hold the two zeros that end a list, so it gets one zero and the answer is
  // 0.
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  size_t used = 0;
  for (const std::string& name : names) {
    if (used + name.size() + 1 > size - 1) {
      const size_t n = FittingBytes(name, size - 2 - used);
      std::memcpy(buffer + used, name.data(), n);
      std::memset(buffer + used + n, 0, size - used - n);
      return size - 2;
    }
    std::memcpy(buffer + used, name.c_str(), name.size() + 1);
    used += name.size() + 1;
  }
  // The second zero has room because names are taken whole only while used stays within size - 1.
  // "ab" and "cd" in a large buffer become ab, zero, cd, zero, zero, and the answer is 6, which
  // leaves out this last zero.
  buffer[used] = '\0';
  return static_cast<DWORD>(used);
}

// Accepts only names that the parser would read back as the same kind of line. A key "a=b" would
// return as the key "a", a key starting with ';' would turn into a comment, and a line break would
// add a line of its own.
bool Readable(std::string_view name, bool section) {
  if (name.find_first_of("\r\n") != std::string_view::npos) return false;
  if (section) return name.find(']') == std::string_view::npos;
  const std::string_view t = Trim(name);
  return !t.empty() && name.find('=') == std::string_view::npos && t.front() != ';' && t.front() != '[';
}

// Writes the lines to a new file beside `path`, flushed, then renamed over it.
bool Save(const std::string& path, const Profile& p) {
  const size_t slash = path.find_last_of('/');
  // The new file must lie in the same folder because rename replaces a file in one step only
  // within one file system. A path directly under the root keeps "/" as its folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string text;
  for (const std::string& line : p.lines) text += line + (p.crlf ? "\r\n" : "\n");
  std::string part = gk::JoinPath(folder, "." + path.substr(slash + 1) + ".XXXXXX");
  const int fd = ::mkstemp(part.data());
  if (fd < 0) {
    gk::kernel::SetLastErrorFromErrno(errno, part);
    return false;
  }
  struct stat st;
  // mkstemp creates the file with access for its owner alone, which would otherwise replace the
  // permissions of the existing profile. A new profile keeps that narrow mode.
  if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);  // keep the file's own mode
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    // write may take only part of the text, so the loop goes on from the bytes already done.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Saved now because the close below may change errno. It stays 0 when the writing went well, and
  // then a failure of fsync, close or rename is reported from errno.
  const int error = ok ? 0 : errno;
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(part.c_str(), path.c_str()) != 0) {
    gk::kernel::SetLastErrorFromErrno(error != 0 ? error : errno, path);
    ::unlink(part.c_str());
    return false;
  }
  return true;
}

bool MakeFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  const std::string folder = path.substr(0, slash);
  // Creates the folders from the top down, as mkdir makes one level at a time. For "/a/b/win.ini"
  // the levels are "/a" and "/a/b"; starting at 1 passes over the root slash, and a level that
  // exists already is no error.
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i != folder.size() && folder[i] != '/') continue;
    const std::string level = folder.substr(0, i);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      gk::kernel::SetLastErrorFromErrno(errno, level);
      return false;
    }
  }
  return true;
}

// The value of `key` in `section`, with g_mutex held.
bool Lookup(LPCSTR section, LPCSTR key, LPCSTR file, std::string* value) {
  Profile p;
  const std::string path = PathOf(file);
  if (path.empty() || !Load(path, &p)) return false;
  size_t header = 0, end = 0, at = 0;
  std::string_view text;
  // The key search starts after the header line. The text found is a view into the local profile,
  // so it has to be copied into the caller's string before this function returns.
  if (!FindSection(p, section, &header, &end) || !FindKey(p, header + 1, end, key, &at, &text)) return false;
  *value = Unquote(text);
  return true;
}

// The name after "Default" in a spooler options file ("Default name[/instance] ...").
std::string SpoolerDefaultIn(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests only the start of the line. The 8 below is the length of
    // "Default " with its blank.
    if (line.rfind("Default ", 0) != 0) continue;
    const size_t start = line.find_first_not_of(" \t", 8);
    if (start == std::string::npos) return "";
    // A slash ends the name because an instance follows it: "Default laser/draft sides=2" gives
    // "laser". Only the first such line is used.
    const size_t end = line.find_first_of(" \t\r/", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return "";
}

// The spooler's default printer as the user chose it: LPDEST or PRINTER, else the
// "Default" line of ~/.cups/lpoptions, else of /etc/cups/lpoptions; "" for none.
std::string SpoolerDefault() {
  for (const char* variable : {"LPDEST", "PRINTER"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    std::string name = SpoolerDefaultIn(gk::JoinPath(gk::JoinPath(home, ".cups"), "lpoptions"));
    if (!name.empty()) return name;
  }
  return SpoolerDefaultIn("/etc/cups/lpoptions");
}

}  // namespace

// Answers one value when both names are given, otherwise a list: the sections when the section is
// null, even if a key is given, or the keys of the section when only the key is null.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size, LPCSTR file) {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  SetLastError(ERROR_SUCCESS);
  if (section != nullptr && key != nullptr) {
    std::string value;
    if (Lookup(section, key, file, &value)) return CopyText(value, buffer, size);
    // The fallback loses its trailing blanks but keeps leading ones and quotes, unlike a value
    // read from a file.
    std::string_view text = fallback != nullptr ? fallback : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // Set although text is returned, so a caller can tell a fallback from a stored value.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyText(text, buffer, size);
  }
  // A list of the sections, or of the keys of one section.
  Profile p;
  const std::string path = PathOf(file);
  // A file that cannot be read is treated as empty, so the caller still gets a properly ended
  // empty list.
  if (path.empty() || !Load(path, &p)) p.lines.clear();
  std::vector<std::string> names;
  size_t header = 0, end = 0;
  if (section == nullptr) {
    for (const std::string& line : p.lines) {
      std::string_view name;
      if (SectionOf(line, &name)) names.emplace_back(name);
    }
  } else if (FindSection(p, section, &header, &end)) {
    for (size_t i = header + 1; i < end; ++i) {
      std::string_view k, v;
      if (EntryOf(p.lines[i], &k, &v)) names.emplace_back(k);
    }
  }
  return CopyList(names, buffer, size);
}

// The fallback is used only when the key is missing. A value that does not begin with a number
// gives 0, and digits are read up to the first other character, so "12abc" gives 12.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(fallback);
  std::string text;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!Lookup(section, key, file, &text)) return static_cast<UINT>(fallback);
  }
  const char* s = text.c_str();
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  unsigned long long value = 0;
  // Hexadecimal is accepted after a sign too. Looking at s[1] stays within the string because s[0]
  // is tested first and is then not the closing zero.
  const bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  for (s += hex ? 2 : 0;; ++s) {
    int digit = -1;
    if (*s >= '0' && *s <= '9') digit = *s - '0';
    else if (hex && *s >= 'a' && *s <= 'f') digit = *s - 'a' + 10;
    else if (hex && *s >= 'A' && *s <= 'F') digit = *s - 'A' + 10;
    if (digit < 0) break;
    // Reduced to 32 bits at each digit, so long numbers wrap instead of overflowing the 64-bit
    // value: "4294967297" gives 1.
    value = (value * (hex ? 16 : 10) + static_cast<unsigned>(digit)) & 0xFFFFFFFFull;
  }
  const auto number = static_cast<UINT>(value);
  // Subtracting from an unsigned zero gives the two's complement, so "-5" becomes 4294967291,
  // which is -5 again once cast to INT.
  return negative ? 0u - number : number;
}

// A null key removes the whole section and a null value removes the key; everything else sets one
// line. Names and value are checked before the file is touched, as a line break in any of them
// would change the structure of the file.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (section == nullptr || !Readable(section, true) || (key != nullptr && !Readable(key, false)) ||
      (value != nullptr && std::strpbrk(value, "\r\n") != nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::string path = PathOf(file);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  Profile p;
  if (!Load(path, &p)) {
    gk::kernel::SetLastErrorFromErrno(errno, path);
    return FALSE;
  }
  size_t header = 0, end = 0;
  const bool found = FindSection(p, section, &header, &end);
  if (key == nullptr) {  // the whole section goes
    // Nothing to remove counts as success and returns before the save, so no file or folder is
    // created for it.
    if (!found) return TRUE;
    // The range runs from the header to the next header, so comments and blank lines inside the
    // section go with it.
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(header), p.lines.begin() + static_cast<std::ptrdiff_t>(end));
  } else {
    size_t at = 0;
    std::string_view old;
    const bool has = found && FindKey(p, header + 1, end, key, &at, &old);
    // The value is written unchanged, yet blanks at its ends are trimmed on reading unless it is
    // quoted. When the key exists, its whole line is replaced, including the old spelling of the
    // key.
    const std::string line = std::string(Trim(key)) + "=" + (value != nullptr ? value : "");
    if (value == nullptr) {
      if (!has) return TRUE;
      p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (has) {
      p.lines[at] = line;
    } else if (found) {
      // Keeps the blank lines that separate sections below the new entry. With "[a]", "x=1", a
      // blank line and "[b]", end is 3 and last moves to 2, so the entry follows "x=1". The bound
      // header + 1 keeps it from going above the header.
      size_t last = end;  // after the section's last line that is not blank
      while (last > header + 1 && Trim(p.lines[last - 1]).empty()) --last;
      p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(last), line);
    } else {
      // Sets the new section apart by one blank line, unless the file is empty or already ends
      // with one.
      if (!p.lines.empty() && !Trim(p.lines.back()).empty()) p.lines.emplace_back();
      p.lines.push_back("[" + std::string(Trim(section)) + "]");
      p.lines.push_back(line);
    }
  }
  if (!MakeFolderOf(path) || !Save(path, p)) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, INT fallback) {
  return GetPrivateProfileInt(section, key, fallback, kSystemProfile);
}

// Works as GetPrivateProfileString on the system profile, except for the key "device" in the
// section "windows". When the profile has no such entry, the answer is built from the spooler's
// default printer, so a printer named laser reads as "laser,winspool,lp".
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size) {
  if (buffer != nullptr && size != 0 && section != nullptr && key != nullptr && SameName(section, "windows") &&
      SameName(key, "device")) {
    std::string value;
    bool found = false;
    {
      // Released at the end of this block, since the call at the end of the function locks the
      // same mutex again and would otherwise block forever.
      std::lock_guard<std::mutex> lock(g_mutex);
      found = Lookup(section, key, kSystemProfile, &value);
    }
    // A comma inside the name would end it early for every reader of the value.
    const std::string printer = found ? std::string() : SpoolerDefault();
    if (!found && !printer.empty() && printer.find(',') == std::string::npos) {
      SetLastError(ERROR_SUCCESS);
      return CopyText(printer + ",winspool,lp", buffer, size);
    }
  }
  // Also reached when the entry was found, which is then read a second time, and when no usable
  // printer name exists, which leaves the caller's fallback to apply.
  return GetPrivateProfileString(section, key, fallback, buffer, size, kSystemProfile);
}
