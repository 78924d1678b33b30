/*
 * Answers one profile value, the default printer, and the fallback text for everything else.
 * GetProfileString asks DefaultPrinter, which tries the environment first and then the two
 * lpoptions files through DefaultIn. An empty name at one source moves the search on to the next.
 */
#include "platform/kernel/profile.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/kernel/paths.h"

namespace {

// The name after "Default" in an lpoptions file ("Default name[/instance] options").
std::string DefaultIn(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Default ", 0) != 0) continue;
    const size_t start = line.find_first_not_of(" \t", 8);
    if (start == std::string::npos) return "";
    // For "Default laser/draft sides=one" start is 8 and end is 13, which gives "laser"; the
    // instance and the options are dropped.
    const size_t end = line.find_first_of(" \t\r/", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return "";
}

std::string DefaultPrinter() {
  for (const char* variable : {"LPDEST", "PRINTER"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string name = DefaultIn(gk::JoinPath(gk::JoinPath(home, ".cups"), "lpoptions"));
    if (!name.empty()) return name;
  }
  return DefaultIn("/etc/cups/lpoptions");
}

}  // namespace

DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR out, DWORD size) {
  std::string value = fallback ? fallback : "";
  if (section && key && strcasecmp(section, "windows") == 0 && strcasecmp(key, "device") == 0) {
    const std::string printer = DefaultPrinter();
    // A comma would end the name early for every reader of the value.
    if (!printer.empty() && printer.find(',') == std::string::npos) value = printer + ",winspool,lp";
  }
  if (!out || size == 0) return 0;
  // Backs up when the cut would fall inside a UTF-8 character. The three bytes of "aé" with size 3
  // give n = 2, where a continuation byte stands, so n drops to 1 and only "a" is copied.
  size_t n = std::min<size_t>(value.size(), size - 1);
  while (n > 0 && n < value.size() && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}
