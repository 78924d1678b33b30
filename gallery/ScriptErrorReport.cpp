#include "gallery/ScriptErrorReport.h"

#include "gallery/TemplateScriptHost.h"
#include "platform/user/messagebox.h"

namespace {

class CMessageBoxScriptErrorReporter : public CScriptErrorReporter {
 public:
  void ShowScriptError(const CString& message, const CString& failingLine, const CString&) override {
    CString text = message;
    if (!failingLine.IsEmpty()) text += CString("\n\n") + failingLine;
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
  }
};

CMessageBoxScriptErrorReporter g_fallback;
CScriptErrorReporter* g_reporter = nullptr;

}  // namespace

CScriptErrorReporter* InstallScriptErrorReporter(CScriptErrorReporter* reporter) {
  CScriptErrorReporter* previous = g_reporter;
  g_reporter = reporter;
  return previous;
}

CString FormatScriptErrorMessage(const CTemplateScriptHost& host) {
  CString message = host.LastMessage;
  if (host.ScratchText.Compare(host.LastMessage) != 0) message += CString("\n") + host.ScratchText;
  message.AppendFormat("\nLine number: %d", host.FailingLineNumber);
  return message;
}

void ReportScriptError(const CTemplateScriptHost& host) {
  CScriptErrorReporter* reporter = g_reporter ? g_reporter : &g_fallback;
  reporter->ShowScriptError(FormatScriptErrorMessage(host), host.FailingLine, host.Program);
}
