// The line printer: raw text for the system's default printer.
//
// The text is spooled into a private temporary file while the stream is open and
// handed to `lp` (started from an argument vector, never through a shell) when the
// stream closes. Without `lp` on the path there is no printer to open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "Common/kitbasic/io.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/process.h"

namespace {

constexpr DWORD kSpoolerWaitMs = 60000;  // lp only queues the file; never wait longer

int spool_fd = -1;
std::string spool_path;
std::string document;

bool lp_on_path() {
  const char *path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const std::string candidate = gk::JoinPath(dir, "lp");
      if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

bool lp_open(const char *document_name) {
  if (spool_fd >= 0 || !lp_on_path()) return false;
  std::string pattern = gk::JoinPath(gk::TempFolder(), "gk-lineprinter-XXXXXX");
  spool_fd = ::mkstemp(pattern.data());
  if (spool_fd < 0) return false;
  spool_path = pattern;
  document = document_name ? document_name : "";
  return true;
}

bool lp_write(const char *bytes, size_t length) {
  if (spool_fd < 0) return false;
  while (length > 0) {
    const ssize_t n = ::write(spool_fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool lp_close() {
  if (spool_fd < 0) return false;
  bool ok = ::close(spool_fd) == 0;
  spool_fd = -1;
  if (ok) {
    HANDLE process = gk::StartProcess({"lp", "-t", document, "-o", "raw", spool_path});
    ok = process != nullptr;
    if (process) {
      DWORD code = 1;
      ok = WaitForSingleObject(process, kSpoolerWaitMs) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process, &code) && code == 0;
      CloseHandle(process);
    }
  }
  ::unlink(spool_path.c_str());
  spool_path.clear();
  return ok;
}

const line_printer_ops lp_printer = {lp_open, lp_write, lp_close};
const line_printer_ops *installed_printer = nullptr;

}  // namespace

void set_line_printer(const line_printer_ops *ops) { installed_printer = ops; }
const line_printer_ops *default_line_printer(void) { return &lp_printer; }
const line_printer_ops *active_line_printer(void) {
  return installed_printer ? installed_printer : &lp_printer;
}
