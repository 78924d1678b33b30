/*
 * Turns an open request into one launched process and reports the outcome as a small integer cast
 * to a handle, with the last error set to match. ShellExecute sorts the item in a fixed order:
 * URL, existing path, then stored command. Open passes an item to the desktop's launcher, while
 * Start runs a program directly. Both finish through Answer or Failure, so the result and the last
 * error are set together.
 */
#include "platform/shell/shellexecute.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/syserror.h"
#include "platform/shell/launcher.h"
#include "platform/shell/uri.h"

namespace fs = std::filesystem;

namespace {

// What a successful call answers: any value above 32.
constexpr INT_PTR kHandedOver = 42;

// xdg-open's exit statuses.
constexpr DWORD kOpenerFileMissing = 2;

HINSTANCE Answer(INT code, DWORD error) {
  SetLastError(error);
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(code));
}

// Codes other than the three listed here set ERROR_NO_ASSOCIATION.
HINSTANCE Failure(INT code) {
  const DWORD error = code == SE_ERR_FNF   ? ERROR_FILE_NOT_FOUND
                      : code == SE_ERR_PNF ? ERROR_PATH_NOT_FOUND
                      : code == SE_ERR_ACCESSDENIED ? ERROR_ACCESS_DENIED
                                                    : ERROR_NO_ASSOCIATION;
  return Answer(code, error);
}

// Hands one document, folder or URL to the desktop's launcher.
HINSTANCE Open(const std::string& item) {
  const gk::shell::LaunchResult r = gk::shell::Launch({gk::shell::kOpener, item}, gk::shell::kLaunchReportMs);
  if (!r.started) return Failure(SE_ERR_NOASSOC);
  // An opener still running when the wait ends counts as success. Exit status 2 gives SE_ERR_FNF,
  // and any other nonzero status gives SE_ERR_NOASSOC.
  if (r.exited && r.exitCode != 0) return Failure(r.exitCode == kOpenerFileMissing ? SE_ERR_FNF : SE_ERR_NOASSOC);
  return Answer(static_cast<INT>(kHandedOver), ERROR_SUCCESS);
}

// Starts a program; a program that starts has taken the item, whatever it answers.
// The launcher itself, named by a stored command, reports as Open does.
HINSTANCE Start(std::vector<std::string> argv, const char* parameters) {
  const std::string argument = parameters != nullptr ? parameters : "";
  // Substitution runs even for an empty argument, but an empty argument is never appended as an
  // extra word.
  if (!gk::shell::SubstitutePlaceholders(argv, argument) && !argument.empty()) argv.push_back(argument);
  // Compares only the last path component, because argv[0] may be a full path found by
  // FindProgram.
  const bool opener = fs::path(argv[0]).filename() == gk::shell::kOpener;
  const gk::shell::LaunchResult r = gk::shell::Launch(argv, opener ? gk::shell::kLaunchReportMs : 0);
  if (!r.started) return Failure(r.error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
  if (opener && r.exited && r.exitCode != 0) {
    return Failure(r.exitCode == kOpenerFileMissing ? SE_ERR_FNF : SE_ERR_NOASSOC);
  }
  return Answer(static_cast<INT>(kHandedOver), ERROR_SUCCESS);
}

}  // namespace

HINSTANCE ShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
  const std::string action = verb != nullptr ? verb : "";
  const bool explore = action == "explore";
  if (!action.empty() && action != "open" && !explore) return Failure(SE_ERR_NOASSOC);
  if (file == nullptr || *file == '\0') return Failure(SE_ERR_FNF);
  const std::string name(file);

  // Must come before the path handling, which would join a URL to the base folder.
  if (gk::shell::HasUrlScheme(name)) return explore ? Failure(SE_ERR_NOASSOC) : Open(name);

  std::string path = name;
  if (path[0] != '/') {
    std::string base;
    if (directory != nullptr && *directory != '\0') {
      base = directory;
    } else {
      std::error_code ec;
      base = fs::current_path(ec).string();
    }
    path = gk::JoinPath(base, path);
  }
  // Works on the text alone: "/a/b/../c" becomes "/a/c" even if b is a symbolic link.
  path = fs::path(path).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // Saves errno before the calls below can change it.
    const DWORD error = gk::kernel::ErrorFromErrno(errno, path);
    if (parameters != nullptr && !explore) {
      // Splits the original text, not the joined path: `xdg-open "%1"` yields two words, and Start
      // fills the second.
      std::vector<std::string> argv = gk::shell::SplitCommandLine(name);
      if (!argv.empty()) {
        const std::string program = gk::shell::FindProgram(argv[0]);
        if (!program.empty()) {
          argv[0] = program;
          return Start(std::move(argv), parameters);
        }
      }
    }
    return Failure(error == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF : SE_ERR_FNF);
  }
  if (S_ISDIR(st.st_mode)) return Open(path);
  if (explore) return Failure(SE_ERR_NOASSOC);
  if (gk::shell::IsProgramFile(path)) return Start({path}, parameters);
  return Open(path);
}
