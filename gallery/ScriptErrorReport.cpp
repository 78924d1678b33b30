/*
 * Joins a host's result fields into one text and hands it, with the failing line and the program,
 * to the reporter in use. The installed pointer is never deleted here, so its owner must keep the
 * object alive until another replaces it.
 */
#include "gallery/ScriptErrorReport.h"

#include <atomic>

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
std::atomic<CScriptErrorReporter*> g_reporter{nullptr};

}  // namespace

CScriptErrorReporter* InstallScriptErrorReporter(CScriptErrorReporter* reporter) {
  return g_reporter.exchange(reporter);
}

CString FormatScriptErrorMessage(const CTemplateScriptHost& host) {
  CString message = host.LastMessage;
  // Run sets both texts alike when a page has too many literal pieces; this test keeps that
  // message from appearing twice.
  if (host.ScratchText.Compare(host.LastMessage) != 0) message += CString("\n") + host.ScratchText;
  message.AppendFormat("\nLine number: %d", host.FailingLineNumber);
  return message;
}

void ReportScriptError(const CTemplateScriptHost& host) {
  // Loaded once, so the null test and the call see the same pointer even if another thread swaps
  // it.
  CScriptErrorReporter* installed = g_reporter.load();
  CScriptErrorReporter* reporter = installed != nullptr ? installed : &g_fallback;
  reporter->ShowScriptError(FormatScriptErrorMessage(host), host.FailingLine, host.Program);
}
