// The job runner and its worker, driven by spy commands.
#include "batch/jobrunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/progresssink.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "tests/batch/recording_sink.h"

namespace {

using Names = std::vector<std::string>;

// What the spies did, in order, across threads.
class SpyLog {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
  }
  Names Get() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
  }

 private:
  std::mutex m_mutex;
  Names m_entries;
};

// A command that logs its runs and adds Amount (parameter 0) to the first byte of the
// job's picture; Active (parameter 1) says whether it runs at all. An action, when
// given, replaces the default behaviour.
class SpyCommand : public GenericCommand {
 public:
  using Action = std::function<int(CBatchJob&)>;

  SpyCommand(const char* name, SpyLog* log, Action action = {}) : m_log(log), m_action(std::move(action)) {
    Setup(name, false);
  }
  void InitParameters() override {
    static const CommandParameterRow kRows[] = {
        {0, "Amount", CommandParameterRow::Kind::kInteger, 0, 255, 1, true},
        {1, "Active", CommandParameterRow::Kind::kInteger, 0, 1, 1, true},
    };
    AddParameters(kRows);
  }
  bool IsActive(const CParameterList& list) const override { return ReadInt(list, 1) != 0; }
  int Execute(CBatchJob* job) override {
    m_log->Add(GetName());
    if (m_action) return m_action(*job);
    if (job->GetPicture() != nullptr) job->GetPicture()->GetRowFast(0)[0] += ReadInt(*job->GetParameters(), 0);
    return 0;
  }

 private:
  SpyLog* m_log;
  Action m_action;
};

void SetAmount(CParameterList& list, int amount) { list.GetParameter(0)->SetInt(amount); }
void SetActive(CParameterList& list, bool active) { list.GetParameter(1)->SetInt(active ? 1 : 0); }

// Counts WM_GK_JOB_FINISHED reaching a hidden window of the test thread.
class NotifyWindow {
 public:
  NotifyWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &NotifyWindow::Proc;
    wc.lpszClassName = "GkRunnerTestNotify";
    RegisterClass(&wc);
    hwnd = CreateWindowEx(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    finished = 0;
  }
  ~NotifyWindow() { DestroyWindow(hwnd); }
  static LRESULT Proc(HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_GK_JOB_FINISHED) ++finished;
    return DefWindowProc(h, message, w, l);
  }
  HWND hwnd;
  static inline int finished = 0;
};

using gk::test::RecordingSink;

// Blocks its worker until released, ignoring every cancel request.
class Gate {
 public:
  int Hold() {
    entered.store(true);
    while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  }
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
};

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { runner.SetStopTimeout(100); }
  void TearDown() override {
    runner.SetStopTimeout(CJobRunner::kStopTimeoutMs);
    EXPECT_EQ(runner.Shutdown(), 0);
  }

  // Handles this thread's messages until `done` holds; gives up after a long while so a
  // fault fails the test instead of hanging it.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      gk::user::PumpWaitingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gk::user::PumpWaitingMessages();
    return true;
  }
  // Runs the job to its end and delivers the relay's messages.
  void RunToEnd(const CSharedPointer<CBatchJob>& job, const CPipeline& pipeline) {
    runner.Start(job, pipeline, false);
    ASSERT_TRUE(PumpUntil([&] { return !runner.IsRunning(); }));
    runner.Join();
    gk::user::PumpWaitingMessages();
  }

  CSharedPointer<CBatchJob> MakeJob(const std::vector<SpyCommand*>& commands, int items) {
    CSharedPointer<CBatchJob> job(new CBatchJob);
    for (SpyCommand* command : commands) job->GetStore()[command->GetName()] = command->GetParameters();
    for (int i = 0; i < items; ++i) job->AddItem(CBatchItem());
    job->SetSink(&sink);
    job->SetNotifyWindow(notify.hwnd);
    return job;
  }

  CJobRunner runner;
  SpyLog log;
  RecordingSink sink;
  NotifyWindow notify;
};

// --- the run list -------------------------------------------------------------------

enum class Snap { kNone, kSame, kChanged };
struct Step {
  bool active;
  Snap snapshot;
};
struct RunListCase {
  const char* what;
  std::vector<Step> steps;  // commands A, B, C, ... in pipeline order
  Names run;
  const char* lastSkipped;
  Names snapshotsLeft;
};

TEST_F(RunnerTest, RunListSkipsCachedLeadersAndDropsStaleSnapshots) {
  const std::vector<RunListCase> cases = {
      {"all active, nothing cached", {{true, Snap::kNone}, {true, Snap::kNone}, {true, Snap::kNone}},
       {"A", "B", "C"}, nullptr, {}},
      {"inactive commands never run", {{true, Snap::kNone}, {false, Snap::kNone}, {true, Snap::kNone}},
       {"A", "C"}, nullptr, {}},
      {"unchanged leaders are skipped", {{true, Snap::kSame}, {true, Snap::kSame}, {true, Snap::kChanged}},
       {"C"}, "B", {"A", "B"}},
      {"everything after the first change runs", {{true, Snap::kSame}, {true, Snap::kChanged}, {true, Snap::kSame}},
       {"B", "C"}, "A", {"A"}},
      {"an inactive leader keeps the leading run going", {{false, Snap::kNone}, {true, Snap::kSame}, {true, Snap::kNone}},
       {"C"}, "B", {"B"}},
      {"a changed inactive command loses its snapshot", {{true, Snap::kSame}, {false, Snap::kChanged}, {true, Snap::kSame}},
       {"C"}, "A", {"A"}},
      {"the same run twice runs nothing", {{true, Snap::kSame}, {false, Snap::kNone}, {true, Snap::kSame}},
       {}, "C", {"A", "C"}},
  };
  CRasterImage picture;
  picture.CreateRgb(1, 1);
  for (const RunListCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<SpyCommand>> owned;
    CPipeline pipeline;
    CBatchJob job;
    job.SetKeepSnapshots(true);
    job.SetPicture(&picture);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const std::string name(1, static_cast<char>('A' + i));
      owned.push_back(std::make_unique<SpyCommand>(name.c_str(), &log));
      pipeline.push_back(owned.back().get());
      CParameterList list = owned.back()->GetParameters();
      SetActive(list, c.steps[i].active);
      if (c.steps[i].snapshot != Snap::kNone) job.SaveSnapshot(name, list);
      if (c.steps[i].snapshot == Snap::kChanged) SetAmount(list, 50);
      job.GetStore()[name] = list;
    }
    GenericCommand* lastSkipped = nullptr;
    CParameterStore itemStore;
    const CRunList runList = SelectCommandsToRun(pipeline, job, itemStore, &lastSkipped);
    Names run;
    for (const CRunListEntry& entry : runList) run.push_back(entry.command->GetName());
    EXPECT_EQ(run, c.run);
    EXPECT_EQ(lastSkipped == nullptr ? std::string() : lastSkipped->GetName(),
              c.lastSkipped == nullptr ? "" : c.lastSkipped);
    Names left;
    for (const auto& [name, snapshot] : job.GetSnapshots()) left.push_back(name);
    EXPECT_EQ(left, c.snapshotsLeft);
  }
}

TEST_F(RunnerTest, RunListTakesTheItemsListFirstAndLeavesOutCommandsWithout) {
  SpyCommand a("A", &log), b("B", &log), c("C", &log);
  CBatchJob job;
  job.GetStore()["A"] = a.GetParameters();
  job.GetStore()["B"] = b.GetParameters();  // C has no list anywhere
  CParameterStore itemStore;
  itemStore["B"] = b.GetParameters();
  SetActive(itemStore["B"], false);
  const CRunList runList = SelectCommandsToRun({&a, &b, &c}, job, itemStore, nullptr);
  ASSERT_EQ(runList.size(), 1u);
  EXPECT_EQ(runList[0].command, &a);
  EXPECT_EQ(runList[0].parameters, job.GetStore().Find("A"));
}

// --- whole runs --------------------------------------------------------------------

TEST_F(RunnerTest, PreviewReusesSnapshotsBetweenRuns) {
  SpyCommand a("A", &log), b("B", &log), c("C", &log);
  CRasterImage preview;
  preview.CreateRgb(1, 1);
  preview.GetRowFast(0)[0] = 0;
  CSharedPointer<CBatchJob> job(new CBatchJob);
  job->SetKeepSnapshots(true);
  job->SetLockWhileRunning(true);
  job->SetPicture(&preview);
  job->AddItem(CBatchItem(&preview));
  CParameterList la = a.GetParameters(), lb = b.GetParameters(), lc = c.GetParameters();
  SetAmount(la, 1);
  SetAmount(lb, 10);
  SetAmount(lc, 100);
  job->GetStore()["A"] = la;
  job->GetStore()["B"] = lb;
  job->GetStore()["C"] = lc;
  const CPipeline pipeline = {&a, &b, &c};

  RunToEnd(job, pipeline);
  EXPECT_EQ(log.Get(), (Names{"A", "B", "C"}));
  EXPECT_EQ(preview.GetRowFast(0)[0], 111);

  preview.GetRowFast(0)[0] = 0;  // the second run restores C's snapshot, running nothing
  RunToEnd(job, pipeline);
  EXPECT_EQ(log.Get().size(), 3u);
  EXPECT_EQ(preview.GetRowFast(0)[0], 111);

  SetAmount(job->GetStore()["C"], 50);  // only C changed: B's snapshot, then C
  RunToEnd(job, pipeline);
  EXPECT_EQ(log.Get(), (Names{"A", "B", "C", "C"}));
  EXPECT_EQ(preview.GetRowFast(0)[0], 61);
}

TEST_F(RunnerTest, AFailingCommandOnlySkipsItself) {
  CRasterImage pictures[2];
  CRasterImage* seenByC = nullptr;
  SpyCommand a("A", &log);
  // Makes a new picture and fails: the item keeps its picture, the new one is freed.
  SpyCommand fail("Fail", &log, [](CBatchJob& job) {
    job.CreatePicture();
    return -1;
  });
  SpyCommand c("C", &log, [&](CBatchJob& job) {
    seenByC = job.GetPicture();
    return 0;
  });
  CSharedPointer<CBatchJob> job = MakeJob({&a, &fail, &c}, 0);
  for (CRasterImage& picture : pictures) {
    picture.CreateRgb(1, 1);
    picture.GetRowFast(0)[0] = 0;
    job->AddItem(CBatchItem(&picture));
  }
  RunToEnd(job, {&a, &fail, &c});
  EXPECT_EQ(log.Get(), (Names{"A", "Fail", "C", "A", "Fail", "C"}));
  EXPECT_EQ(seenByC, &pictures[1]);
  EXPECT_EQ(pictures[0].GetRowFast(0)[0], 1);
  EXPECT_EQ(NotifyWindow::finished, 1);
  EXPECT_EQ(sink.starts, 1);
  EXPECT_EQ(sink.dones, 1);
  ASSERT_FALSE(sink.positions.empty());
  EXPECT_EQ(sink.positions.back(), 100);
  for (size_t i = 1; i < sink.positions.size(); ++i) EXPECT_GE(sink.positions[i], sink.positions[i - 1]);
}

TEST_F(RunnerTest, ExceptionsOtherThanCancelSkipToTheNextCommand) {
  const std::vector<std::pair<const char*, SpyCommand::Action>> throwers = {
      {"CMException 201", [](CBatchJob&) -> int { throw CMException(ME_FILE_OPEN); }},
      {"std::runtime_error", [](CBatchJob&) -> int { throw std::runtime_error("odd"); }},
      {"not an exception class", [](CBatchJob&) -> int { throw 42; }},
      // A save that frees its picture and then reports the write error.
      {"free then throw", [](CBatchJob& job) -> int {
         job.DeletePicture();
         throw CMException(ME_FILE_WRITE);
       }},
  };
  for (const auto& [what, action] : throwers) {
    SCOPED_TRACE(what);
    SpyLog local;
    SpyCommand load("Load", &local, [](CBatchJob& job) {
      job.CreatePicture()->CreateRgb(1, 1);
      return 0;
    });
    SpyCommand thrower("Throw", &local, action);
    bool pictureAlive = false;
    SpyCommand after("After", &local, [&](CBatchJob& job) {
      // Either the loaded picture (still alive) or none, never a freed one.
      if (job.GetPicture() != nullptr) pictureAlive = job.GetPicture()->GetWidth() == 1;
      return 0;
    });
    NotifyWindow::finished = 0;
    CSharedPointer<CBatchJob> job = MakeJob({&load, &thrower, &after}, 2);
    RunToEnd(job, {&load, &thrower, &after});
    EXPECT_EQ(local.Get(), (Names{"Load", "Throw", "After", "Load", "Throw", "After"}));
    EXPECT_EQ(NotifyWindow::finished, 1);
    if (std::string(what) != "free then throw") {
      EXPECT_TRUE(pictureAlive);
    }
  }
}

TEST_F(RunnerTest, CancelEndsTheWholeJob) {
  const std::vector<std::pair<const char*, SpyCommand::Action>> cancellers = {
      {"status 100", [](CBatchJob&) { return 100; }},
      {"status -6", [](CBatchJob&) { return -6; }},
      {"CMException 100", [](CBatchJob&) -> int { throw CMException(ME_CANCELLED); }},
  };
  int dones = 0;
  for (const auto& [what, action] : cancellers) {
    SCOPED_TRACE(what);
    SpyLog local;
    SpyCommand load("Load", &local, [](CBatchJob& job) {
      job.CreatePicture()->CreateRgb(1, 1);  // freed although no save comes
      return 0;
    });
    SpyCommand cancel("Cancel", &local, action);
    SpyCommand after("After", &local);
    NotifyWindow::finished = 0;
    CSharedPointer<CBatchJob> job = MakeJob({&load, &cancel, &after}, 3);
    RunToEnd(job, {&load, &cancel, &after});
    EXPECT_EQ(local.Get(), (Names{"Load", "Cancel"}));
    EXPECT_EQ(NotifyWindow::finished, 0);  // job finished: not posted
    EXPECT_EQ(sink.dones, ++dones);       // job ended: posted, the sink is done
    ASSERT_FALSE(sink.positions.empty());
    EXPECT_EQ(sink.positions.back(), 100);
  }
}

TEST_F(RunnerTest, AFailureOutsideTheCommandsEndsTheJobQuietly) {
  struct ThrowingActive : SpyCommand {
    using SpyCommand::SpyCommand;
    bool IsActive(const CParameterList&) const override { throw std::logic_error("broken"); }
  } broken("Broken", &log);
  CSharedPointer<CBatchJob> job = MakeJob({&broken}, 2);
  NotifyWindow::finished = 0;
  RunToEnd(job, {&broken});
  EXPECT_TRUE(log.Get().empty());
  EXPECT_EQ(NotifyWindow::finished, 0);
  EXPECT_EQ(sink.dones, 1);
}

TEST_F(RunnerTest, AJobWithoutItemsStartsNothing) {
  SpyCommand a("A", &log);
  Gate gate;
  SpyCommand hold("Hold", &log, [&](CBatchJob&) { return gate.Hold(); });
  runner.Start(MakeJob({&hold}, 1), {&hold}, false);
  ASSERT_TRUE(PumpUntil([&] { return gate.entered.load(); }));
  gate.released = true;  // the empty job's start stops the running one first
  runner.Start(MakeJob({&a}, 0), {&a}, false);
  EXPECT_FALSE(runner.IsRunning());
  ASSERT_TRUE(PumpUntil([&] { return runner.GetStragglerCount() == 0 && sink.dones == 1; }));
  EXPECT_EQ(log.Get(), (Names{"Hold"}));
  EXPECT_EQ(sink.starts, 1);  // only the first job's messages
  EXPECT_EQ(sink.dones, 1);
}

// --- several workers -----------------------------------------------------------------

// A job that asks for every processor is shared out in balanced chunks, one worker
// each; every item runs once under its index in the whole job, the page sees one
// start, a bar that never goes back and one end at 100, and the notify window hears
// once that the run went through. Jobs that keep snapshots always get one worker.
TEST_F(RunnerTest, SeveralWorkersShareTheItemsInBalancedChunks) {
  std::mutex mutex;
  std::map<uintptr_t, std::vector<size_t>> byWorker;  // by the worker's job id
  SpyCommand record("Record", &log, [&](CBatchJob& job) {
    std::lock_guard<std::mutex> lock(mutex);
    byWorker[job.GetTracker()->GetCallerWord(2)].push_back(job.GetItemIndex());
    return 0;
  });
  CSharedPointer<CBatchJob> job = MakeJob({&record}, 10);
  job->SetWorkerCount(CBatchJob::kAllProcessors);
  runner.SetProcessorCount(4);
  NotifyWindow::finished = 0;
  RunToEnd(job, {&record});
  EXPECT_EQ(runner.GetLastWorkerCount(), 4);
  std::vector<size_t> chunkSizes;
  std::vector<size_t> indices;
  for (const auto& [worker, done] : byWorker) {
    chunkSizes.push_back(done.size());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    indices.insert(indices.end(), done.begin(), done.end());
  }
  std::sort(chunkSizes.begin(), chunkSizes.end());
  std::sort(indices.begin(), indices.end());
  EXPECT_EQ(chunkSizes, (std::vector<size_t>{2, 2, 3, 3}));
  EXPECT_EQ(indices, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(sink.starts, 1);
  EXPECT_EQ(sink.dones, 1);
  EXPECT_TRUE(std::is_sorted(sink.positions.begin(), sink.positions.end()));
  ASSERT_FALSE(sink.positions.empty());
  EXPECT_EQ(sink.positions.back(), 100);
  EXPECT_EQ(NotifyWindow::finished, 1);

  // More processors than items: one worker per item. A count the job names is a
  // ceiling; snapshots or the lock mean one worker.
  runner.SetProcessorCount(64);
  EXPECT_EQ(runner.WorkerCountFor(*job), 10);
  job->SetWorkerCount(3);
  EXPECT_EQ(runner.WorkerCountFor(*job), 3);
  job->SetWorkerCount(CBatchJob::kAllProcessors);
  job->SetKeepSnapshots(true);
  EXPECT_EQ(runner.WorkerCountFor(*job), 1);
  job->SetKeepSnapshots(false);
  job->SetLockWhileRunning(true);
  EXPECT_EQ(runner.WorkerCountFor(*job), 1);
  runner.SetProcessorCount(0);
  EXPECT_EQ(CBatchJob().GetWorkerCount(), 1);  // one unless a job asks for more
}

// Stop, the page's abort and a command's cancel on one worker reach every worker of
// a run, and the page still sees the run end once.
TEST_F(RunnerTest, StopAndAbortReachEveryWorker) {
  enum class By { kStop, kAbort, kCommand };
  for (const By by : {By::kStop, By::kAbort, By::kCommand}) {
    SCOPED_TRACE(static_cast<int>(by));
    std::atomic<int> waiting{0};
    SpyLog local;
    SpyCommand wait("Wait", &local, [&](CBatchJob& job) {
      ++waiting;
      if (by == By::kCommand && job.GetItemIndex() == 0) {
        while (waiting.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return command_status::kCancelled;
      }
      while (!job.GetTracker()->PollCancel()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return command_status::kCancelled;
    });
    SpyCommand after("After", &local);
    RecordingSink page;
    CSharedPointer<CBatchJob> job = MakeJob({&wait, &after}, 8);
    job->SetSink(&page);
    job->SetWorkerCount(CBatchJob::kAllProcessors);
    runner.SetProcessorCount(4);
    runner.SetStopTimeout(CJobRunner::kStopTimeoutMs);
    NotifyWindow::finished = 0;
    page.SetRunning();
    runner.Start(job, {&wait, &after}, false);
    ASSERT_TRUE(PumpUntil([&] { return waiting.load() == 4; }));
    if (by == By::kStop) {
      EXPECT_EQ(runner.Stop(), 0);
      EXPECT_EQ(runner.GetStragglerCount(), 0u);
    } else if (by == By::kAbort) {
      page.RequestAbort();
    }
    ASSERT_TRUE(PumpUntil([&] { return !runner.IsRunning() && page.dones == 1; }));
    EXPECT_EQ(local.Get(), Names(4, "Wait"));  // each worker's first picture, nothing after
    EXPECT_EQ(page.starts, 1);
    EXPECT_EQ(page.positions.back(), 100);
    EXPECT_EQ(NotifyWindow::finished, 0);
    runner.Join();
  }
  runner.SetProcessorCount(0);
}

TEST_F(RunnerTest, StopNeverKillsAWorkerThatIgnoresIt) {
  Gate gate;
  SpyCommand hold("Hold", &log, [&](CBatchJob&) { return gate.Hold(); });
  SpyCommand after("After", &log);
  SpyCommand next("Next", &log);
  CSharedPointer<CBatchJob> job = MakeJob({&hold, &after}, 1);
  job->SetLockWhileRunning(true);
  runner.Start(job, {&hold, &after}, false);
  ASSERT_TRUE(PumpUntil([&] { return gate.entered.load(); }));

  EXPECT_EQ(runner.Stop(), 0);  // times out: the worker is left to finish
  EXPECT_FALSE(runner.IsRunning());
  EXPECT_EQ(runner.GetStragglerCount(), 1u);

  // A new run of the same job waits on the shared lock; a new start resets the relay,
  // which must not revive the stopped worker.
  job->GetStore()["Next"] = next.GetParameters();
  runner.Start(job, {&next}, false);
  gate.released = true;
  ASSERT_TRUE(PumpUntil([&] { return runner.GetStragglerCount() == 0 && !runner.IsRunning(); }));
  runner.Join();
  EXPECT_EQ(log.Get(), (Names{"Hold", "Next"}));
}

TEST_F(RunnerTest, AWorkerWaitingForTheLockGivesUpWhenStopped) {
  Gate gate;
  SpyCommand hold("Hold", &log, [&](CBatchJob&) { return gate.Hold(); });
  SpyCommand next("Next", &log);
  CSharedPointer<CBatchJob> job = MakeJob({&hold, &next}, 1);
  job->SetLockWhileRunning(true);
  runner.Start(job, {&hold}, false);
  ASSERT_TRUE(PumpUntil([&] { return gate.entered.load(); }));
  runner.Stop();
  runner.Start(job, {&next}, false);  // waits for the straggler's lock
  runner.SetStopTimeout(CJobRunner::kStopTimeoutMs);
  EXPECT_EQ(runner.Stop(), 0);  // the waiting worker gives up
  EXPECT_EQ(runner.GetStragglerCount(), 1u);  // only the first one is still busy
  gate.released = true;
  ASSERT_TRUE(PumpUntil([&] { return runner.GetStragglerCount() == 0; }));
  EXPECT_EQ(log.Get(), (Names{"Hold"}));
}

TEST_F(RunnerTest, WaitWithMessagesReturnsOnQuit) {
  Gate gate;
  SpyCommand hold("Hold", &log, [&](CBatchJob&) { return gate.Hold(); });
  runner.Start(MakeJob({&hold}, 1), {&hold}, false);
  ASSERT_TRUE(PumpUntil([&] { return gate.entered.load(); }));
  PostQuitMessage(5);
  EXPECT_EQ(runner.WaitWithMessages(), 0u);
  EXPECT_TRUE(runner.IsRunning());
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // still there for the outer loop
  EXPECT_EQ(msg.wParam, 5u);
  gate.released = true;
  EXPECT_EQ(runner.WaitWithMessages(), WAIT_OBJECT_0);
}

TEST_F(RunnerTest, PageWaitsForItsJobThroughTheSink) {
  SpyCommand a("A", &log), b("B", &log);
  sink.SetRunning();
  runner.Start(MakeJob({&a, &b}, 4), {&a, &b}, false);
  sink.WaitUntilDone(runner);
  EXPECT_EQ(log.Get().size(), 8u);
  EXPECT_EQ(sink.starts, 1);
  EXPECT_EQ(sink.dones, 1);
  ASSERT_FALSE(sink.positions.empty());
  EXPECT_EQ(sink.positions.back(), 100);
}

TEST_F(RunnerTest, SinkAbortStopsTheJob) {
  SpyCommand a("A", &log, [&](CBatchJob&) {
    sink.RequestAbort();  // the user pressed the abort button meanwhile
    return 0;
  });
  SpyCommand b("B", &log);
  CSharedPointer<CBatchJob> job = MakeJob({&a, &b}, 3);
  NotifyWindow::finished = 0;
  RunToEnd(job, {&a, &b});
  EXPECT_EQ(log.Get(), (Names{"A"}));
  EXPECT_EQ(NotifyWindow::finished, 0);
  EXPECT_EQ(sink.dones, 1);
}

TEST_F(RunnerTest, RunNowRunsInPlaceAndStopsAtAMissingList) {
  SpyCommand a("A", &log), b("B", &log), c("C", &log);
  CParameterStore first, second;
  first["A"] = a.GetParameters();
  second["C"] = c.GetParameters();
  CRasterImage picture;
  picture.CreateRgb(1, 1);
  picture.GetRowFast(0)[0] = 0;
  CRunNowRecord record{&picture};
  EXPECT_EQ(CJobRunner::RunNow(record, {&a, &c}, first, second), 0);
  EXPECT_EQ(picture.GetRowFast(0)[0], 2);
  EXPECT_EQ(CJobRunner::RunNow(record, {&a, &b, &c}, first, second), command_status::kNoParameters);
  EXPECT_EQ(log.Get(), (Names{"A", "C", "A"}));
  EXPECT_EQ(record.picture, &picture);

  // A picture a command makes is handed to the caller.
  SpyCommand make("Make", &log, [](CBatchJob& job) {
    job.CreatePicture()->CreateRgb(3, 1);
    return 0;
  });
  first["Make"] = make.GetParameters();
  CRunNowRecord empty;
  EXPECT_EQ(CJobRunner::RunNow(empty, {&make}, first, second), 0);
  ASSERT_NE(empty.picture, nullptr);
  std::unique_ptr<CRasterImage> made(empty.picture);
  EXPECT_EQ(made->GetWidth(), 3);
}

TEST_F(RunnerTest, ShutdownWaitsForStragglersAndRefusesNewJobs) {
  Gate gate;
  SpyCommand hold("Hold", &log, [&](CBatchJob&) { return gate.Hold(); });
  SpyCommand a("A", &log);
  runner.Start(MakeJob({&hold}, 1), {&hold}, false);
  ASSERT_TRUE(PumpUntil([&] { return gate.entered.load(); }));
  runner.Stop();
  EXPECT_EQ(runner.Shutdown(), -1);  // still held
  gate.released = true;
  runner.SetStopTimeout(CJobRunner::kStopTimeoutMs);
  EXPECT_EQ(runner.Shutdown(), 0);
  runner.Start(MakeJob({&a}, 1), {&a}, false);
  EXPECT_FALSE(runner.IsRunning());
  EXPECT_EQ(log.Get(), (Names{"Hold"}));
}

}  // namespace
