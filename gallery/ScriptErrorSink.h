// What the script-error window does, without the window: a recorder that stands in
// for it in headless runs and tests, and the "view script" step that hands the whole
// converted program to the desktop's text viewer as a temporary file.
//
// The window itself implements CScriptErrorReporter (ScriptErrorReport.h): it shows
// the message and the failing line modally, and its view button calls
// WriteScriptViewFile and opens the file it names.
#pragma once

#include <mutex>
#include <vector>

#include "gallery/ScriptErrorReport.h"
#include "platform/afx/cstring.h"

// The text shown when the view file cannot be created.
constexpr const char* kScriptViewFileError = "Can't create temporary script file";

// Writes `scriptText` to a new file "err<hex>.txt" in the temporary folder and puts
// its path into `path`. The file is created exclusively under a fresh random name
// (never opened through a name somebody else placed there) and is removed when the
// program ends. False when no file could be made; `path` is then unchanged.
bool WriteScriptViewFile(const CString& scriptText, CString& path);
// Removes every view file written so far (what the end of the program does).
void RemoveScriptViewFiles();

// Keeps every report instead of showing it. Installs itself for its lifetime and
// puts back the reporter that was there before.
class CScriptErrorRecorder : public CScriptErrorReporter {
 public:
  struct Report {
    CString message;
    CString failingLine;
    CString scriptText;
  };

  CScriptErrorRecorder();
  ~CScriptErrorRecorder() override;
  CScriptErrorRecorder(const CScriptErrorRecorder&) = delete;
  CScriptErrorRecorder& operator=(const CScriptErrorRecorder&) = delete;

  void ShowScriptError(const CString& message, const CString& failingLine,
                       const CString& scriptText) override;

  std::vector<Report> Reports() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
  CScriptErrorReporter* previous_;
};
