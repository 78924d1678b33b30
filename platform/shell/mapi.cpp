/*
 * Translates a MAPI message into a command line for the mail composer and its exit code back into
 * a MAPI result. Recipients and attachments are checked while the arguments are gathered, so a bad
 * one returns before anything is started. The call then blocks until the composer ends, because
 * only its exit code tells the outcome.
 */
#include "platform/shell/mapi.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/kernel/handles.h"
#include "platform/shell/launcher.h"
#include "platform/shell/uri.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kComposer = "xdg-email";

// The address of a recipient: its address without an "SMTP:" in front, else its name.
std::string AddressOf(const MapiRecipDesc& recipient) {
  std::string address = recipient.lpszAddress != nullptr ? recipient.lpszAddress : "";
  if (address.size() >= 5 && (address.compare(0, 5, "SMTP:") == 0 || address.compare(0, 5, "smtp:") == 0))
    address.erase(0, 5);
  if (address.empty() && recipient.lpszName != nullptr) address = recipient.lpszName;
  return address;
}

// An exit code of 128 plus the signal number marks an end by a signal, so SIGINT, which is 2,
// arrives as 130.
bool IsInterruption(DWORD code) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    if (code == 128u + static_cast<DWORD>(sig)) return true;
  return false;
}

}  // namespace

ULONG MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage message, FLAGS, ULONG) {
  if (message == nullptr) return MAPI_E_FAILURE;
  std::vector<std::string> argv = {kComposer, "--utf8"};
  if (message->lpszSubject != nullptr && *message->lpszSubject != '\0') {
    argv.insert(argv.end(), {"--subject", message->lpszSubject});
  }
  if (message->lpszNoteText != nullptr && *message->lpszNoteText != '\0') {
    argv.insert(argv.end(), {"--body", message->lpszNoteText});
  }
  std::string to;
  for (ULONG i = 0; i < message->nRecipCount && message->lpRecips != nullptr; ++i) {
    const MapiRecipDesc& recipient = message->lpRecips[i];
    const std::string address = AddressOf(recipient);
    // An address starting with '-' could be taken for an option by the composer.
    if (address.empty() || address[0] == '-') return MAPI_E_UNKNOWN_RECIPIENT;
    if (recipient.ulRecipClass == MAPI_CC || recipient.ulRecipClass == MAPI_BCC) {
      // Copies get an option per address, while recipients of every other class are collected into
      // one comma-separated mailto: argument that goes last.
      argv.insert(argv.end(), {recipient.ulRecipClass == MAPI_CC ? "--cc" : "--bcc", address});
    } else {
      to += (to.empty() ? "" : ",") + gk::shell::PercentEncode(address, "@+");
    }
  }
  for (ULONG i = 0; i < message->nFileCount && message->lpFiles != nullptr; ++i) {
    const char* file = message->lpFiles[i].lpszPathName;
    struct stat st;
    if (file == nullptr || ::stat(file, &st) != 0 || !S_ISREG(st.st_mode)) return MAPI_E_ATTACHMENT_NOT_FOUND;
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    // The path is made absolute so that it does not depend on the folder the composer works in; if
    // that fails, the path as given is used.
    argv.insert(argv.end(), {"--attach", (ec ? fs::path(file) : absolute).lexically_normal().string()});
  }
  if (!to.empty()) argv.push_back("mailto:" + to);

  const gk::shell::LaunchResult r = gk::shell::Launch(argv, INFINITE);
  if (!r.started || !r.exited) return MAPI_E_FAILURE;
  if (r.exitCode == 0) return SUCCESS_SUCCESS;
  return IsInterruption(r.exitCode) ? MAPI_E_USER_ABORT : MAPI_E_FAILURE;
}
