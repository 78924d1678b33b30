/*
 * Turns a help request into a page on disk and hands that page to the desktop through
 * ShellExecuteA. The file name gives the help folder and perhaps a topic, a context id is
 * translated through the folder's map, and the topic is then checked against the folder. Whatever
 * does not lead to an existing page falls back to the index page, and a missing index page ends
 * the call with an error.
 */
#include "platform/shell/htmlhelp.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/winerror.h"
#include "platform/kernel/paths.h"
#include "platform/shell/shellexecute.h"
#include "platform/shell/uri.h"
#include "platform/user/windowpos.h"

namespace {

constexpr const char* kHelpFolder = "Help";
constexpr const char* kIndexPage = "index.html";
constexpr const char* kContextMap = "contexts.txt";
// Largest context map read.
constexpr std::streamsize kMaxContextMapBytes = 1 << 20;

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The help folder beside the named help file (the program folder's when none).
std::string HelpFolderOf(const std::string& file) {
  if (file.empty()) return gk::JoinPath(gk::ProgramFolder(), kHelpFolder);
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(file, ec).lexically_normal().string();
  const std::string& path = ec ? file : absolute;
  return gk::JoinPath(path.substr(0, path.find_last_of('/') + 1), kHelpFolder);
}

// A topic as a page of the folder: relative, without "..", an existing file. Empty
// when it is none of these.
std::string PageOf(const std::string& folder, std::string topic, std::string* anchor) {
  // The anchor is split off first because it is no part of the file name: "page.html#part" looks
  // for "page.html" and hands "part" back through the pointer.
  const size_t hash = topic.find('#');
  if (hash != std::string::npos) {
    *anchor = topic.substr(hash + 1);
    topic.resize(hash);
  }
  while (!topic.empty() && topic[0] == '/') topic.erase(0, 1);
  if (topic.empty()) return {};
  std::istringstream parts(topic);
  // Whole components are compared, so "a/../b" is refused while a name such as "a..b" passes.
  for (std::string part; std::getline(parts, part, '/');)
    if (part == "..") return {};
  const std::string page = gk::JoinPath(folder, topic);
  return IsRegularFile(page) ? page : std::string();
}

// The page the context map names for `id`, empty when it names none.
std::string TopicOfContext(const std::string& folder, DWORD_PTR id) {
  std::ifstream map(gk::JoinPath(folder, kContextMap), std::ios::binary);
  if (!map) return {};
  std::string text(static_cast<size_t>(kMaxContextMapBytes), '\0');
  map.read(text.data(), kMaxContextMapBytes);
  text.resize(static_cast<size_t>(map.gcount()));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string key, page;
    // A line with fewer than two fields is skipped, which covers blank lines, and text after the
    // second field is ignored.
    if (!(fields >> key >> page) || key[0] == '#') continue;
    // The prefix needs at least one digit after it: "0x1F" is read as 31, while a bare "0x" is
    // taken as decimal, stops at the 'x' and is skipped.
    const bool hex = key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X');
    char* end = nullptr;
    const unsigned long long value = std::strtoull(key.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    // The sign test is needed because strtoull accepts "-1" and wraps it to a huge value, which
    // could then match an id.
    if (end == nullptr || *end != '\0' || key[0] == '-' || key[0] == '+') continue;
    if (value == static_cast<unsigned long long>(id)) return page;
  }
  return {};
}

}  // namespace

HWND HtmlHelp(HWND, LPCSTR file, UINT command, DWORD_PTR data) {
  if (command == HH_CLOSE_ALL) {
    SetLastError(ERROR_SUCCESS);
    return nullptr;
  }
  if (command != HH_DISPLAY_TOPIC && command != HH_HELP_CONTEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = file != nullptr ? file : "";
  std::string topic;
  // The window suffix goes before the topic is split off, or it would stay in the page name.
  // "program.chm::/page.html>main" ends as the file "program.chm" and the topic "/page.html",
  // whose leading slash PageOf drops.
  if (const size_t window = name.find('>'); window != std::string::npos) name.resize(window);
  if (const size_t inside = name.find("::"); inside != std::string::npos) {
    topic = name.substr(inside + 2);
    name.resize(inside);
  }
  if (command == HH_DISPLAY_TOPIC && data != 0) topic = reinterpret_cast<const char*>(data);
  const std::string folder = HelpFolderOf(name);
  if (command == HH_HELP_CONTEXT) topic = TopicOfContext(folder, data);

  std::string anchor;
  std::string page = PageOf(folder, topic, &anchor);
  if (page.empty()) {
    // The anchor belonged to the page that was not found and means nothing in the index page.
    anchor.clear();
    page = gk::JoinPath(folder, kIndexPage);
    if (!IsRegularFile(page)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  }
  const std::string target =
      anchor.empty() ? page : "file://" + gk::shell::PercentEncode(page, "/") + "#" + gk::shell::PercentEncode(anchor, "");
  const INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA reports success by a value above 32; otherwise the last error stays as that call
  // left it.
  if (result > 32) SetLastError(ERROR_SUCCESS);
  return nullptr;
}
