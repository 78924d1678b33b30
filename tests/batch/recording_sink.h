// A progress sink that records what the relay tells it, as a progress bar would see
// it. `abortWhen`, when set, is asked by the workers on every poll.
#pragma once

#include <functional>
#include <vector>

#include "batch/progresssink.h"

namespace gk::test {

class RecordingSink : public CEventProgressSink {
 public:
  void OnStart() override {
    ++starts;
    CEventProgressSink::OnStart();
  }
  void SetPos(int percent) override { positions.push_back(percent); }
  void OnDone() override {
    ++dones;
    CEventProgressSink::OnDone();
  }
  bool IsAbortRequested() override {
    if (abortWhen && abortWhen()) RequestAbort();
    return CEventProgressSink::IsAbortRequested();
  }

  int starts = 0;
  int dones = 0;
  std::vector<int> positions;
  std::function<bool()> abortWhen;
};

}  // namespace gk::test
