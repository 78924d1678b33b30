#include "gallery/ScriptErrorSink.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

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

// The view files written so far; they go when the program ends (the viewer runs on
// its own and may still be reading one while the program runs).
class ViewFiles {
 public:
  ~ViewFiles() { RemoveAll(); }
  void Add(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(path);
  }
  void RemoveAll() {
    std::vector<std::string> paths;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      paths.swap(paths_);
    }
    for (const std::string& path : paths) DeleteFileA(path.c_str());
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

ViewFiles& WrittenViewFiles() {
  static ViewFiles files;
  return files;
}

}  // namespace

bool WriteScriptViewFile(const CString& scriptText, CString& path) {
  char folder[MAX_PATH + 1] = "";
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return false;
  ViewFiles& written = WrittenViewFiles();  // made before the first file, so it outlives them all
  // A fresh random name each time; a name that is taken (by anything, also a link
  // placed there) is never opened, only passed over.
  static std::mutex randomMutex;
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint32_t number = 0;
    {
      std::lock_guard<std::mutex> lock(randomMutex);
      number = static_cast<uint32_t>(random());
    }
    char name[32];
    snprintf(name, sizeof name, "err%08X.txt", static_cast<unsigned>(number));
    const std::string candidate = std::string(folder) + name;
    const DWORD error = WriteNewFile(candidate, scriptText.str());
    if (error == 0) {
      written.Add(candidate);
      path = CString(candidate);
      return true;
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void RemoveScriptViewFiles() { WrittenViewFiles().RemoveAll(); }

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
