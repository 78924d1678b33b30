// How the shell starts the desktop's helper programs (xdg-open, xdg-email) and the
// programs named by stored commands: always from an argument vector, never through
// a command interpreter, so no text handed over can become another command or a
// second argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace gk::shell {

// The desktop's launcher for documents, folders and links.
constexpr const char* kOpener = "xdg-open";

// How long a launch waits for the launcher to report that it could not open the
// item; a launcher still running after that has handed the item over.
constexpr DWORD kLaunchReportMs = 2000;

// Splits a stored command into its words: blanks and tabs separate words, double
// quotes group blanks into a word (the quotes themselves go), and a backslash just
// before a double quote stands for the quote. Nothing else is special: no variables,
// no globbing, no redirection.
std::vector<std::string> SplitCommandLine(std::string_view text);

// Puts `argument` in place of the placeholders %1, %u, %U, %f, %F, %l and %L of every
// word ("%%" is one '%'); an argument that was only a placeholder is dropped when
// `argument` is empty. Answers whether there was a placeholder.
bool SubstitutePlaceholders(std::vector<std::string>& argv, const std::string& argument);

// The path of the program `name`: a name with '/' as it is, other names searched on
// $PATH; only executable regular files count. Empty when there is none.
std::string FindProgram(const std::string& name);

// True for an executable regular file that the system would run: an ELF binary or a
// script with a "#!" line. Pictures on a file system that marks every file
// executable are not programs.
bool IsProgramFile(const std::string& path);

struct LaunchResult {
  bool started = false;
  bool exited = false;  // within the wait
  DWORD exitCode = 0;   // when exited; 128 + the signal when a signal ended it
  DWORD error = 0;      // when not started (ERROR_FILE_NOT_FOUND: no such program)
};

// Starts argv and waits up to `waitMs` (INFINITE: until it ends) for it to end. The
// child is never killed; one still running goes on by itself.
LaunchResult Launch(const std::vector<std::string>& argv, DWORD waitMs);

}  // namespace gk::shell
