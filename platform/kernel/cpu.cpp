/*
 * Answers questions about time, the processor, memory and the process's priority class from Linux
 * and C++ library sources. The performance counter and the tick count read monotonic clocks in
 * different units. Processor features come from one cached cpuid query. The two priority calls
 * share an atomic and accept just the pseudo-handle that GetCurrentProcess returns.
 */
#include "platform/kernel/cpu.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/winerror.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define GK_X86 1
#endif

namespace {

// Ten million ticks a second make one tick 100 ns. The value must divide 1'000'000'000 evenly, or
// the integer division in QueryPerformanceCounter would no longer match the reported frequency.
constexpr LONGLONG kCounterFrequency = 10'000'000;
const HANDLE kCurrentProcessPseudoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
std::atomic<DWORD> g_priorityClass{NORMAL_PRIORITY_CLASS};

LONGLONG SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsPriorityClass(DWORD c) {
  return c == NORMAL_PRIORITY_CLASS || c == IDLE_PRIORITY_CLASS || c == HIGH_PRIORITY_CLASS ||
         c == REALTIME_PRIORITY_CLASS || c == BELOW_NORMAL_PRIORITY_CLASS || c == ABOVE_NORMAL_PRIORITY_CLASS;
}

}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (counter == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  counter->QuadPart = SteadyNanoseconds() / (1'000'000'000 / kCounterFrequency);
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  frequency->QuadPart = kCounterFrequency;
  return TRUE;
}

DWORD GetTickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const ULONGLONG ms = static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1'000'000u;
  // The count wraps to 0 after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the
  // elapsed time across the wrap: 0x10 - 0xFFFFFFF0 is 32 ms.
  return static_cast<DWORD>(ms & 0xFFFFFFFF);
}

ULONGLONG gk::ReadTimeStampCounter() {
#ifdef GK_X86
  return __rdtsc();
#else
  // Nanoseconds here, processor ticks above, so callers must not assume a fixed unit.
  return static_cast<ULONGLONG>(SteadyNanoseconds());
#endif
}

#ifdef GK_X86
namespace {

// The feature bits of cpuid leaf 1 (edx), or nothing when the leaf is missing. They
// cannot change while the process runs, and the row loops ask once per row, so the
// instruction (slow, and a VM exit under virtualisation) runs only once.
struct FeatureBits {
  // Separates a missing leaf from one whose bits are all zero.
  bool known = false;
  unsigned int edx = 0;
};

const FeatureBits& ProcessorFeatureBits() {
  static const FeatureBits bits = [] {
    FeatureBits b;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
      b.known = true;
      b.edx = edx;
    }
    return b;
  }();
  return bits;
}

}  // namespace
#endif

BOOL IsProcessorFeaturePresent(DWORD feature) {
#ifdef GK_X86
  const FeatureBits& bits = ProcessorFeatureBits();
  if (!bits.known) return FALSE;
  const unsigned int edx = bits.edx;
  switch (feature) {
    case PF_MMX_INSTRUCTIONS_AVAILABLE: return (edx & bit_MMX) ? TRUE : FALSE;
    case PF_XMMI_INSTRUCTIONS_AVAILABLE: return (edx & bit_SSE) ? TRUE : FALSE;
    // Bit 4 of edx reports the time stamp counter.
    case PF_RDTSC_INSTRUCTION_AVAILABLE: return (edx & (1u << 4)) ? TRUE : FALSE;
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE: return (edx & bit_SSE2) ? TRUE : FALSE;
    default: return FALSE;
  }
#else
  (void)feature;
  return FALSE;
#endif
}

namespace gk {

int UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only processors this thread may run on: pinned to two of eight, it
  // answers 2. The call fails if the kernel's mask is larger than cpu_set_t; then the library's
  // count is used, or 1 if that is 0.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

ULONGLONG AvailableMemoryBytes() {
  FILE* file = std::fopen("/proc/meminfo", "r");
  if (file == nullptr) return 0;
  char line[256];
  ULONGLONG kilobytes = 0;
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    unsigned long long value = 0;
    // The label must match before %llu is reached, so other lines do not yield 1. Without a match
    // the result stays 0, as it does when the file cannot be opened, so callers should read 0 as
    // unknown.
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
      kilobytes = value;
      break;
    }
  }
  std::fclose(file);
  return kilobytes * 1024;
}

}  // namespace gk

void GetSystemInfo(SYSTEM_INFO* info) {
  if (info == nullptr) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  const unsigned count = std::thread::hardware_concurrency();
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwNumberOfProcessors = count > 0 ? count : 1;
}

HANDLE GetCurrentProcess() { return kCurrentProcessPseudoHandle; }

DWORD GetPriorityClass(HANDLE process) {
  // 0 is no valid class, so it can mark the failure.
  if (process != kCurrentProcessPseudoHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return g_priorityClass.load();
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
  if (process != kCurrentProcessPseudoHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!IsPriorityClass(priorityClass)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_priorityClass.store(priorityClass);
  return TRUE;
}
