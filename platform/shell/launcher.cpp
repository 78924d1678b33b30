/*
 * Turns stored command text into an argument vector, fills in its placeholders, finds programs and
 * starts them. Splitting comes before substitution, so blanks and quotes in the inserted argument
 * cannot create further words. Launch then waits a limited time and reports separately whether the
 * child started and whether it ended.
 */
#include "platform/shell/launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/winerror.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/process.h"

namespace gk::shell {

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from the text of the word so that an empty pair of quotes still yields an
  // empty argument. A quote that is never closed runs to the end of the text.
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      word += '"';
      inWord = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool SubstitutePlaceholders(std::vector<std::string>& argv, const std::string& argument) {
  bool any = false;
  std::vector<std::string> out;
  for (const std::string& word : argv) {
    std::string result;
    bool placeholderOnly = true, had = false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] == '%' && i + 1 < word.size()) {
        const char next = word[i + 1];
        if (std::strchr("1uUfFlL", next) != nullptr) {
          // The scan goes on in the word, not in the inserted text, so a '%' inside the argument
          // is never expanded again.
          result += argument;
          had = true;
          ++i;
          continue;
        }
        if (next == '%') {
          result += '%';
          placeholderOnly = false;
          ++i;
          continue;
        }
      }
      result += word[i];
      placeholderOnly = false;
    }
    any = any || had;
    // With an empty argument the word "%u" disappears, while "--file=%u" stays as "--file=" and a
    // word that was empty from the start is kept.
    if (had && placeholderOnly && argument.empty()) continue;
    out.push_back(std::move(result));
  }
  argv = std::move(out);
  return any;
}

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The comparison includes dirs.size() so that a trailing colon gives one last empty entry. As
  // elsewhere in PATH, an empty entry means the current directory: "/bin:" searches /bin and then
  // ".".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = gk::JoinPath(dir.empty() ? "." : dir, name);
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

bool IsProgramFile(const std::string& path) {
  if (!IsExecutableFile(path)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  // The literal is split after \x7f because the 'E' would otherwise be read as another hexadecimal
  // digit of the escape.
  return (n >= 2 && head[0] == '#' && head[1] == '!') || (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0);
}

LaunchResult Launch(const std::vector<std::string>& argv, DWORD waitMs) {
  LaunchResult result;
  HANDLE process = gk::StartProcess(argv);
  if (process == nullptr) {
    result.error = GetLastError();
    return result;
  }
  result.started = true;
  if (WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0) {
    result.exited = GetExitCodeProcess(process, &result.exitCode) != FALSE;
  }
  // Closing the handle does not end the child, so one that outlasts the wait keeps running and
  // exited stays false.
  CloseHandle(process);
  return result;
}

}  // namespace gk::shell
