#include "imaging/core/ProgressTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the callbacks saw; the tracker's first caller word points at it.
struct Recorder {
  std::vector<int> values;
  int polls = 0;
  int cancelAtValue = -1;  // the progress callback answers 1 at this value
  bool cancelPolls = false;
};

Recorder* RecorderOf(CProgressTracker* tracker) { return reinterpret_cast<Recorder*>(tracker->GetCallerWord(0)); }

int OnProgress(CProgressTracker* tracker) {
  Recorder* r = RecorderOf(tracker);
  const int value = tracker->GetValue();
  r->values.push_back(value);
  return value == r->cancelAtValue ? 1 : 0;
}

int OnPoll(CProgressTracker* tracker) {
  Recorder* r = RecorderOf(tracker);
  ++r->polls;
  return r->cancelPolls ? 1 : 0;
}

void Watch(CProgressTracker& root, Recorder& recorder) {
  root.SetCallerWord(0, reinterpret_cast<uintptr_t>(&recorder));
  root.SetProgressCallback(OnProgress);
  root.SetPollCallback(OnPoll);
}

TEST(ProgressTracker, RootValues) {
  CProgressTracker root;
  EXPECT_EQ(root.GetParent(), &root);
  EXPECT_EQ(root.GetChild(), nullptr);
  EXPECT_EQ(root.GetRange(), 100);
  EXPECT_EQ(root.GetTotal(), 100);
  EXPECT_EQ(root.GetStepCount(), 1);
  EXPECT_TRUE(root.IsReporting());
  EXPECT_EQ(root.GetValue(), 0);
  EXPECT_EQ(root.SetPosition(37), 0);  // no callbacks: never cancels
  EXPECT_EQ(root.GetValue(), 37);
  root.SetTotal(8);
  EXPECT_EQ(root.SetPosition(3), 0);
  EXPECT_EQ(root.GetValue(), 100 * 3 / 8);
}

TEST(ProgressTracker, StepsAndNestedTrackers) {
  CProgressTracker root;
  root.SetStepCount(3);
  EXPECT_NEAR(root.GetStepSize(), 33.333, 0.001);
  const int bases[] = {0, 33, 66};
  for (int step = 0; step < 3; ++step) {
    root.SetStep(step);
    EXPECT_EQ(root.GetBase(), bases[step]) << step;
  }
  // Bases do not depend on the steps visited before.
  root.SetStep(2);
  root.SetStep(1);
  EXPECT_EQ(root.GetBase(), 33);
  {
    CProgressTracker child(&root);
    EXPECT_EQ(root.GetChild(), &child);
    EXPECT_EQ(child.GetParent(), &root);
    EXPECT_EQ(child.GetRange(), 33);
    EXPECT_EQ(child.GetBase(), 33);
    child.SetTotal(10);
    child.SetPosition(5);
    EXPECT_EQ(child.GetValue(), 33 * 5 / 10 + 33);  // 49
    child.SetPosition(10);
    EXPECT_EQ(child.GetValue(), 66);
    EXPECT_EQ(root.GetBase(), 33);  // the parent is not written while the child runs
    {
      // A grandchild over half of the child's range.
      child.SetStepCount(2);
      child.SetStep(1);
      CProgressTracker grandchild(&child);
      EXPECT_EQ(grandchild.GetRange(), 16);
      EXPECT_EQ(grandchild.GetTotal(), 10);  // the parent's total until set
      grandchild.SetPosition(10);
      EXPECT_EQ(grandchild.GetValue(), 16 + 49);
    }
    EXPECT_EQ(child.GetStep(), 2);
    EXPECT_EQ(child.GetChild(), nullptr);
  }
  EXPECT_EQ(root.GetChild(), nullptr);
  EXPECT_EQ(root.GetStep(), 2);
  EXPECT_EQ(root.GetBase(), 66);
  EXPECT_EQ(root.GetPosition(), 0);
  root.NextStep();
  EXPECT_EQ(root.GetBase(), 100);

  // A step count below 1 is one step over the whole range.
  CProgressTracker other;
  other.SetStepCount(0);
  EXPECT_EQ(other.GetStepCount(), 1);
  EXPECT_EQ(other.GetStepSize(), 100.0);
  other.SetStep(1);
  EXPECT_EQ(other.GetBase(), 100);
}

TEST(ProgressTracker, CallbacksOnlyOnChangeElsePolls) {
  Recorder recorder;
  CProgressTracker root;
  Watch(root, recorder);
  root.SetTotal(200);
  EXPECT_EQ(root.SetPosition(2), 0);  // value 1
  EXPECT_EQ(root.SetPosition(2), 0);  // same value: poll instead
  EXPECT_EQ(root.SetPosition(3), 0);  // 300 / 200 is still 1
  EXPECT_EQ(root.SetPosition(4), 0);  // value 2
  EXPECT_EQ(recorder.values, (std::vector<int>{1, 2}));
  EXPECT_EQ(recorder.polls, 2);

  // Nested trackers report through the root's callbacks on the root's scale.
  root.SetTotal(100);
  root.SetStepCount(2);
  root.SetStep(1);
  recorder.values.clear();
  {
    CProgressTracker child(&root);
    EXPECT_EQ(child.GetCallerWord(0), root.GetCallerWord(0));
    child.SetTotal(4);
    for (int done = 1; done <= 4; ++done) EXPECT_EQ(child.SetPosition(done), 0);
  }
  EXPECT_EQ(recorder.values, (std::vector<int>{62, 75, 87, 100}));

  // Without reporting only the poll callback is asked.
  recorder.values.clear();
  recorder.polls = 0;
  root.SetReporting(false);
  root.SetTotal(10);
  root.SetPosition(5);
  EXPECT_TRUE(recorder.values.empty());
  EXPECT_EQ(recorder.polls, 1);
}

TEST(ProgressTracker, CancellingThroughEitherCallback) {
  Recorder recorder;
  CProgressTracker root;
  Watch(root, recorder);
  root.SetTotal(10);
  recorder.cancelAtValue = 30;
  EXPECT_EQ(root.SetPosition(2), 0);
  EXPECT_NE(root.SetPosition(3), 0);
  recorder.cancelPolls = true;
  EXPECT_TRUE(root.PollCancel());
  EXPECT_EQ(root.SetPosition(3), 1);  // unchanged value: the poll answers
  EXPECT_EQ(root.SetPosition(4), 0);  // changed value: only the progress callback answers
  CProgressTracker none;
  EXPECT_FALSE(none.PollCancel());
}

TEST(ProgressTracker, TotalZero) {
  Recorder recorder;
  CProgressTracker root;
  Watch(root, recorder);
  root.SetTotal(0);
  EXPECT_EQ(root.SetPosition(5), 0);  // last value 0: no change, a poll
  EXPECT_EQ(recorder.polls, 1);
  EXPECT_TRUE(recorder.values.empty());
  root.SetTotal(10);
  root.SetPosition(5);  // value 50
  root.SetTotal(0);
  EXPECT_EQ(root.GetValue(), 0);
  EXPECT_EQ(root.GetLastValue(), 50);  // left alone
  recorder.values.clear();
  root.SetPosition(1);  // last value 50 differs from 0: the callback is called
  EXPECT_EQ(recorder.values, (std::vector<int>{0}));
}

TEST(ProgressTracker, ResetKeepsTheMiddleCallerWords) {
  Recorder recorder;
  CProgressTracker root;
  Watch(root, recorder);
  for (int i = 1; i < 4; ++i) root.SetCallerWord(i, 10u + i);
  root.SetStepCount(4);
  root.SetStep(3);
  root.SetReporting(false);
  root.Reset();
  EXPECT_EQ(root.GetCallerWord(0), 0u);
  EXPECT_EQ(root.GetCallerWord(1), 11u);
  EXPECT_EQ(root.GetCallerWord(2), 12u);
  EXPECT_EQ(root.GetCallerWord(3), 0u);
  EXPECT_EQ(root.GetCallerWord(4), 0u);
  EXPECT_EQ(root.GetBase(), 0);
  EXPECT_EQ(root.GetStep(), 0);
  EXPECT_EQ(root.GetStepCount(), 1);
  EXPECT_TRUE(root.IsReporting());
  EXPECT_EQ(root.SetPosition(50), 0);  // callbacks gone
  EXPECT_TRUE(recorder.values.empty());
  EXPECT_EQ(recorder.polls, 0);
}

}  // namespace
