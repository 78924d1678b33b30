#include "batch/progresssink.h"

#include "batch/jobrunner.h"
#include "platform/user/message.h"

namespace {
constexpr DWORD kPumpIntervalMs = 200;
}

CEventProgressSink::CEventProgressSink() : m_event(FALSE, FALSE) { m_event.SetEvent(); }

void CEventProgressSink::OnStart() { m_event.ResetEvent(); }

void CEventProgressSink::OnDone() {
  SetPos(100);
  m_event.SetEvent();
}

void CEventProgressSink::WaitUntilDone() { WaitUntilDone(CJobRunner::Instance()); }

void CEventProgressSink::WaitUntilDone(CJobRunner& runner) {
  runner.WaitWithMessages();
  // The workers have ended, but their start and end messages may still be queued: a
  // sink whose event is still set from before would otherwise end the wait before
  // this run ever reached it.
  if (!gk::user::PumpWaitingMessages()) return;
  HANDLE event = m_event.m_hObject;
  while (WaitForSingleObject(event, 0) == WAIT_TIMEOUT) {
    const DWORD result = MsgWaitForMultipleObjects(1, &event, FALSE, kPumpIntervalMs, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0) return;  // the wait took the auto-reset event
    if (result == WAIT_FAILED) return;
    if (result == WAIT_OBJECT_0 + 1 && !gk::user::PumpWaitingMessages()) return;
  }
}
