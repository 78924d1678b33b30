// The random sequence, processor and clock services, child processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/cpu.h"
#include "platform/kernel/crand.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/process.h"

namespace {

TEST(KernelRand, ClassicSequence) {
  gk_srand(1);
  // The exact numbers for seed 1 are fixed here, so any change to the generator's arithmetic shows
  // at once.
  const int want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int w : want) EXPECT_EQ(gk_rand(), w);
  gk_srand(1);
  EXPECT_EQ(gk_rand(), 41);
  gk_srand(0);
  // Seed 0 is a seed of its own: it starts with 38, not with the 41 of seed 1.
  EXPECT_EQ(gk_rand(), 38);
  for (int i = 0; i < 1000; ++i) {
    const int v = gk_rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, GK_RAND_MAX);
  }
}

// Draws from several threads together are exactly the draws of one thread.
TEST(KernelRand, OneSequenceAcrossThreads) {
  constexpr int kThreads = 4, kEach = 5000;
  gk_srand(12345);
  // Which thread gets which draw depends on scheduling, so order is dropped and only the values
  // and their counts are compared. A draw lost or handed out twice by a race would change them.
  std::multiset<int> serial;
  for (int i = 0; i < kThreads * kEach; ++i) serial.insert(gk_rand());
  gk_srand(12345);
  std::vector<std::vector<int>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&got, t] {
      // Each thread appends to its own vector, and the outer one has its final size already, so
      // the generator is the only thing they share.
      for (int i = 0; i < kEach; ++i) got[t].push_back(gk_rand());
    });
  }
  for (auto& th : threads) th.join();
  std::multiset<int> together;
  for (auto& g : got) together.insert(g.begin(), g.end());
  EXPECT_EQ(together, serial);
}

TEST(KernelCpu, ClocksAndFeatures) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 10000000);
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  const ULONGLONG t0 = gk::ReadTimeStampCounter();
  const DWORD tick0 = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  EXPECT_GE(b.QuadPart - a.QuadPart, 200000);  // 20 ms in 100-ns ticks
  EXPECT_GT(gk::ReadTimeStampCounter(), t0);
  // The tick count moves in whole milliseconds, so a 20 ms sleep may show as 19. The unsigned
  // difference stays right when the counter wraps past 32 bits.
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - tick0), 19u);
#if defined(__x86_64__)
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE));
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
#endif
  EXPECT_FALSE(IsProcessorFeaturePresent(9999));
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  EXPECT_GE(info.dwPageSize, 4096u);
}

// The clock measurement raises the priority and puts it back; both must succeed.
TEST(KernelCpu, PriorityClassRoundTrip) {
  HANDLE self = GetCurrentProcess();
  const DWORD old = GetPriorityClass(self);
  EXPECT_EQ(old, NORMAL_PRIORITY_CLASS);
  EXPECT_TRUE(SetPriorityClass(self, REALTIME_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(self), REALTIME_PRIORITY_CLASS);
  EXPECT_TRUE(SetPriorityClass(self, old));
  EXPECT_FALSE(SetPriorityClass(self, 0x12345));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetPriorityClass(nullptr), 0u);
}

// Returns the exit code of a finished child. 0xDEAD lies above the codes a POSIX process can exit
// with, so a failed start is not mistaken for one. The wait must come first, since a running child
// would yield STILL_ACTIVE.
DWORD RunAndWait(const std::vector<std::string>& argv) {
  HANDLE p = gk::StartProcess(argv);
  EXPECT_NE(p, nullptr);
  if (!p) return 0xDEAD;
  EXPECT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0xDEAD;
  EXPECT_TRUE(GetExitCodeProcess(p, &code));
  CloseHandle(p);
  return code;
}

TEST(KernelProcess, ExitCodesAndArgumentsAsGiven) {
  EXPECT_EQ(RunAndWait({"sh", "-c", "exit 7"}), 7u);
  // A child ended by a signal reports 128 plus the signal's number, so SIGTERM (15) gives 143.
  EXPECT_EQ(RunAndWait({"/bin/sh", "-c", "kill -TERM $$"}), 128u + 15u);
  // No shell in between: blanks, quotes, '$' and ';' reach the program unchanged.
  const std::string odd = "a b;'$HOME' *";
  // The argument after the script becomes $0, so odd arrives as $1 and the literal as $2.
  EXPECT_EQ(RunAndWait({"sh", "-c", "test \"$1\" = \"$2\"", "sh", odd, "a b;'$HOME' *"}), 0u);
  // An empty argument must still be passed on as an argument, so the script counts one.
  EXPECT_EQ(RunAndWait({"sh", "-c", "test $# -eq 1", "sh", ""}), 0u);

  // A program that cannot be started is reported by StartProcess itself, not by the exit code of a
  // child.
  EXPECT_EQ(gk::StartProcess({"/no/such/program"}), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gk::StartProcess({}), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(KernelProcess, WaitsWithTimeout) {
  DWORD pid = 0;
  HANDLE p = gk::StartProcess({"sleep", "0.3"}, &pid);
  ASSERT_NE(p, nullptr);
  EXPECT_GT(pid, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(p, &code));
  // The query succeeds while the child runs, so only this value tells that it has not finished.
  EXPECT_EQ(code, STILL_ACTIVE);
  // A timeout of 0 only asks for the state. The 10 seconds of the next wait are an upper limit; it
  // returns once the 0.3 s sleep is over.
  EXPECT_EQ(WaitForSingleObject(p, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(p, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(WaitForSingleObject(p, 0), WAIT_OBJECT_0);  // stays signalled
  CloseHandle(p);
}

}  // namespace
