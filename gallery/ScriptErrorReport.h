// How a failed template page is reported to the user.
//
// The report is a modal window showing the message and the failing script line,
// with a button that opens the whole converted program as a text file. The
// window belongs to the application layer; it installs its implementation here
// at start-up. Until one is installed, the message and the failing line are shown
// in a plain message box.
#pragma once

#include "platform/afx/cstring.h"

class CTemplateScriptHost;

class CScriptErrorReporter {
 public:
  virtual ~CScriptErrorReporter() = default;
  // Runs modally. `scriptText` is the whole converted program.
  virtual void ShowScriptError(const CString& message, const CString& failingLine,
                               const CString& scriptText) = 0;
};

// Null puts the message-box fallback back. Answers the reporter installed before.
CScriptErrorReporter* InstallScriptErrorReporter(CScriptErrorReporter* reporter);

// The message for a failed run: the interpreter's last message, then (only when it
// differs) a line break and its scratch text, then "\nLine number: %d".
CString FormatScriptErrorMessage(const CTemplateScriptHost& host);

// Shows the failure of `host`'s last run through the installed reporter.
void ReportScriptError(const CTemplateScriptHost& host);
