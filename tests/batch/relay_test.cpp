// The progress relay window and the event sink.
#include "batch/progressrelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "batch/jobrunner.h"
#include "batch/progresssink.h"
#include "platform/user/message.h"

namespace {

// Records what the relay tells it, in order: "start", a percentage, "done".
class RecordingSink : public CEventProgressSink {
 public:
  void OnStart() override {
    calls.push_back("start");
    CEventProgressSink::OnStart();
  }
  void SetPos(int percent) override { calls.push_back(std::to_string(percent)); }
  void OnDone() override {
    calls.push_back("done");
    CEventProgressSink::OnDone();
  }
  std::vector<std::string> calls;
};

void Post(const CProgressRelayWnd& relay, UINT message, int jobId, int percent = 0) {
  ASSERT_TRUE(PostMessage(relay.GetSafeHwnd(), message, static_cast<WPARAM>(jobId), percent));
}

void DrainQueue() {
  ASSERT_TRUE(gk::user::PumpWaitingMessages());
}

using Calls = std::vector<std::string>;

TEST(ProgressRelayTest, AveragesRunningJobsAndNeverGoesBack) {
  CProgressRelayWnd relay;
  RecordingSink sink;
  relay.SetSink(&sink);
  Post(relay, WM_GK_JOB_STARTED, 1);
  Post(relay, WM_GK_JOB_STARTED, 2);
  DrainQueue();
  // One message at a time, so none is folded into the next.
  const std::vector<std::pair<int, int>> progress = {{1, 40}, {2, 60}, {1, 20}, {1, 100}, {2, 100}};
  for (auto [job, percent] : progress) {
    Post(relay, WM_GK_JOB_PROGRESS, job, percent);
    DrainQueue();
  }
  Post(relay, WM_GK_JOB_ENDED, 7);  // unknown id: ignored, the run goes on
  DrainQueue();
  EXPECT_EQ(relay.GetJobCount(), 2u);
  EXPECT_EQ(relay.OnJobEnd(7, 0), -1);
  Post(relay, WM_GK_JOB_ENDED, 1);
  Post(relay, WM_GK_JOB_ENDED, 2);
  DrainQueue();
  // 40 + 0 -> 20; 40 + 60 -> 50; 20 + 60 -> 40 < 50 -> 50; 100 + 60 -> 80; 100.
  EXPECT_EQ(sink.calls, (Calls{"start", "20", "50", "50", "80", "100", "done", "100"}));
}

// A run whose job count the runner named: one start and one end however the jobs'
// messages interleave (the first may end before the second starts), and the bar
// counts a job not started yet as 0 and one that ended as 100.
TEST(ProgressRelayTest, ARunOfKnownJobsStartsAndEndsOnce) {
  CProgressRelayWnd relay;
  RecordingSink sink;
  relay.SetSink(&sink);
  relay.Reset(10, 3);
  Post(relay, WM_GK_JOB_STARTED, 10);
  Post(relay, WM_GK_JOB_PROGRESS, 10, 60);
  DrainQueue();
  Post(relay, WM_GK_JOB_ENDED, 10);
  Post(relay, WM_GK_JOB_STARTED, 11);
  Post(relay, WM_GK_JOB_STARTED, 13);  // not a job of this run
  DrainQueue();
  Post(relay, WM_GK_JOB_PROGRESS, 11, 30);
  DrainQueue();
  Post(relay, WM_GK_JOB_STARTED, 12);
  Post(relay, WM_GK_JOB_ENDED, 11);
  // Two jobs' news in one burst: each counts for its own job.
  Post(relay, WM_GK_JOB_PROGRESS, 12, 90);
  Post(relay, WM_GK_JOB_PROGRESS, 10, 5);  // an ended job's late news
  DrainQueue();
  EXPECT_EQ(relay.GetJobCount(), 1u);
  Post(relay, WM_GK_JOB_ENDED, 12);
  DrainQueue();
  // 60 / 3 -> 20; 100 + 30 -> 43; 100 + 100 + 90 -> 96; done.
  EXPECT_EQ(sink.calls, (Calls{"start", "20", "43", "96", "done", "100"}));
}

TEST(ProgressRelayTest, BurstOfProgressGivesOneUpdateWithTheLastValue) {
  CProgressRelayWnd relay;
  RecordingSink sink;
  relay.SetSink(&sink);
  Post(relay, WM_GK_JOB_STARTED, 0);
  for (int i = 1; i <= 10; ++i) Post(relay, WM_GK_JOB_PROGRESS, 0, i * 7);
  DrainQueue();
  EXPECT_EQ(sink.calls, (Calls{"start", "70"}));
}

TEST(ProgressRelayTest, ResetForgetsEarlierRunsAndTheirStaleMessages) {
  CProgressRelayWnd relay;
  RecordingSink sink;
  relay.SetSink(&sink);
  Post(relay, WM_GK_JOB_STARTED, 3);
  Post(relay, WM_GK_JOB_PROGRESS, 3, 90);
  DrainQueue();
  relay.Abort();
  relay.Reset();
  EXPECT_FALSE(relay.IsAbortSet());
  EXPECT_EQ(relay.GetJobCount(), 0u);
  Post(relay, WM_GK_JOB_PROGRESS, 3, 95);  // the old run's job: not known any more
  Post(relay, WM_GK_JOB_ENDED, 3);
  Post(relay, WM_GK_JOB_STARTED, 4);       // a new run starts from 0
  DrainQueue();
  Post(relay, WM_GK_JOB_PROGRESS, 4, 10);
  DrainQueue();
  EXPECT_EQ(sink.calls, (Calls{"start", "90", "start", "10"}));
}

TEST(ProgressRelayTest, AStoppedRunsLateStartAndEndDoNotReachTheNextRun) {
  CProgressRelayWnd relay;
  RecordingSink sink;
  relay.SetSink(&sink);
  relay.Reset(5);  // the new run's jobs are 5 and up
  Post(relay, WM_GK_JOB_STARTED, 5);
  Post(relay, WM_GK_JOB_STARTED, 2);  // a stopped job's news, still queued
  Post(relay, WM_GK_JOB_PROGRESS, 2, 100);
  Post(relay, WM_GK_JOB_ENDED, 2);
  DrainQueue();
  EXPECT_EQ(relay.GetJobCount(), 1u);
  Post(relay, WM_GK_JOB_PROGRESS, 5, 30);
  Post(relay, WM_GK_JOB_ENDED, 5);
  DrainQueue();
  EXPECT_EQ(sink.calls, (Calls{"start", "30", "done", "100"}));  // the sink ends at 100
}

TEST(ProgressRelayTest, WithoutSinkNothingIsCalled) {
  CProgressRelayWnd relay;
  Post(relay, WM_GK_JOB_STARTED, 0);
  Post(relay, WM_GK_JOB_PROGRESS, 0, 30);
  Post(relay, WM_GK_JOB_ENDED, 0);
  DrainQueue();
  EXPECT_EQ(relay.GetLastValue(), 30);
  EXPECT_EQ(relay.GetJobCount(), 0u);
}

TEST(ProgressRelayTest, ASinkThatThrowsDoesNotBreakTheMessageLoop) {
  struct ThrowingSink : CEventProgressSink {
    void SetPos(int) override { throw std::runtime_error("bar gone"); }
  } sink;
  CProgressRelayWnd relay;
  relay.SetSink(&sink);
  Post(relay, WM_GK_JOB_STARTED, 0);
  Post(relay, WM_GK_JOB_PROGRESS, 0, 50);
  Post(relay, WM_GK_JOB_ENDED, 0);
  DrainQueue();
  EXPECT_EQ(relay.GetJobCount(), 0u);
}

TEST(ProgressRelayTest, AbortComesFromTheFlagOrTheSink) {
  CProgressRelayWnd relay;
  CRelayState& state = *relay.GetState();
  RecordingSink sink;
  EXPECT_FALSE(state.QueryAbort());
  relay.SetSink(&sink);
  EXPECT_FALSE(state.QueryAbort());
  sink.RequestAbort();
  EXPECT_TRUE(state.QueryAbort());
  sink.SetRunning();  // a new page run clears the sink's request
  EXPECT_FALSE(state.QueryAbort());
  relay.Abort();
  EXPECT_TRUE(state.QueryAbort());
  relay.Reset();
  relay.SetSink(nullptr);
  EXPECT_FALSE(state.QueryAbort());
}

TEST(ProgressRelayTest, DestroyedRelayLeavesWorkersAStoppedState) {
  RecordingSink sink;
  CSharedPointer<CRelayState> state;
  {
    CProgressRelayWnd relay;
    relay.SetSink(&sink);
    state = relay.GetState();
  }
  EXPECT_TRUE(state->QueryAbort());
  EXPECT_EQ(state->GetSink(), nullptr);
}

// A loader thread starting runs (reset, new sink) and workers polling for abort while
// the user interface handles progress: run under ThreadSanitizer to see races.
TEST(ProgressRelayTest, ResetAndSinkChangesFromOtherThreadsAreSafe) {
  CProgressRelayWnd relay;
  RecordingSink sinks[2];
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    for (int i = 0; !stop.load(); ++i) {
      relay.Reset();
      relay.SetSink(&sinks[i % 2]);
    }
  });
  std::thread worker([&] {
    while (!stop.load()) relay.GetState()->QueryAbort();
  });
  for (int i = 0; i < 300; ++i) {
    Post(relay, WM_GK_JOB_STARTED, i);
    Post(relay, WM_GK_JOB_PROGRESS, i, i % 101);
    Post(relay, WM_GK_JOB_ENDED, i);
    DrainQueue();
  }
  stop = true;
  loader.join();
  worker.join();
  for (const RecordingSink& sink : sinks) {
    for (const std::string& call : sink.calls) {
      if (call != "start" && call != "done") {
        EXPECT_LE(std::stoi(call), 100);
      }
    }
  }
}

TEST(EventProgressSinkTest, LifecycleOfOneRun) {
  CJobRunner runner;  // no workers: the wait goes straight to the event
  RecordingSink sink;
  sink.WaitUntilDone(runner);  // born set: returns at once, taking the event
  EXPECT_EQ(WaitForSingleObject(sink.GetEventHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  sink.SetRunning();
  EXPECT_TRUE(sink.IsRunning());
  EXPECT_FALSE(sink.IsAbortRequested());
  sink.OnStart();
  EXPECT_EQ(WaitForSingleObject(sink.GetEventHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The relay's end message arrives while the page waits: the wait handles it.
  runner.GetRelay().SetSink(&sink);
  PostMessage(runner.GetRelay().GetSafeHwnd(), WM_GK_JOB_STARTED, 0, 0);
  PostMessage(runner.GetRelay().GetSafeHwnd(), WM_GK_JOB_ENDED, 0, 0);
  sink.WaitUntilDone(runner);
  EXPECT_EQ(sink.calls, (Calls{"start", "start", "done", "100"}));
  EXPECT_EQ(WaitForSingleObject(sink.GetEventHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));  // consumed
  sink.ClearRunning();
  EXPECT_FALSE(sink.IsRunning());
}

TEST(EventProgressSinkTest, QuitDuringTheWaitEndsItAndStaysQueued) {
  CJobRunner runner;
  RecordingSink sink;
  sink.OnStart();  // the event is reset: only the quit can end the wait
  PostQuitMessage(3);
  sink.WaitUntilDone(runner);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
