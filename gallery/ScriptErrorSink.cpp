#include "gallery/ScriptErrorSink.h"

#include <string>

#include "platform/base/winerror.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"

namespace {

// Writes `text` into a file that must not exist yet. 0, ERROR_FILE_EXISTS when the
// name is taken (also by a link), or the error that stopped it.
DWORD WriteNewFile(const std::string& path, const std::string& text) {
  if (text.size() > 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  DWORD error = 0;
  if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written != text.size())
    error = GetLastError() != 0 ? GetLastError() : ERROR_DISK_FULL;
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error != 0) DeleteFileA(path.c_str());
  return error;
}

}  // namespace

bool WriteScriptViewFile(const CString& scriptText, CString& path) {
  char folder[MAX_PATH + 1] = "";
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return false;
  // A ".txt" name that is taken already (left from an earlier view, or placed
  // there) is never reused: reserve another number and try again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    char reserved[MAX_PATH + 1] = "";
    if (GetTempFileNameA(folder, "err", 0, reserved) == 0) return false;
    std::string name = reserved;
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    name += ".txt";
    const DWORD error = WriteNewFile(name, scriptText.str());
    if (error == 0) {
      path = CString(name);
      return true;
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

CScriptErrorRecorder::CScriptErrorRecorder() : previous_(InstallScriptErrorReporter(this)) {}

CScriptErrorRecorder::~CScriptErrorRecorder() { InstallScriptErrorReporter(previous_); }

void CScriptErrorRecorder::ShowScriptError(const CString& message, const CString& failingLine,
                                           const CString& scriptText) {
  std::lock_guard<std::mutex> lock(mutex_);
  reports_.push_back({message, failingLine, scriptText});
}

std::vector<CScriptErrorRecorder::Report> CScriptErrorRecorder::Reports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reports_;
}
