// Processor and clock services: the performance counter, the tick count, the
// time-stamp counter, processor features, the processor count and the process
// priority class.
//
// The performance counter runs at 10 MHz on the steady clock (so short intervals
// come out in whole ticks of 100 ns). Priorities are remembered and answered back but
// never change the scheduling: raising them needs privileges a desktop program does
// not have, and nothing relies on the effect.
#pragma once

#include "platform/base/wintypes.h"

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds since the system started, wrapping after 49.7 days.
DWORD GetTickCount();

namespace gk {
// The processor's time-stamp counter (cycles); on processors without one, the steady
// clock in nanoseconds.
ULONGLONG ReadTimeStampCounter();
// The processors this process may run on (its affinity mask), at least 1.
int UsableProcessorCount();
// Memory the system could give programs now without swapping (MemAvailable), in
// bytes; 0 when the system does not say.
ULONGLONG AvailableMemoryBytes();
}  // namespace gk

constexpr DWORD PF_MMX_INSTRUCTIONS_AVAILABLE = 3;
constexpr DWORD PF_XMMI_INSTRUCTIONS_AVAILABLE = 6;     // SSE
constexpr DWORD PF_RDTSC_INSTRUCTION_AVAILABLE = 8;
constexpr DWORD PF_XMMI64_INSTRUCTIONS_AVAILABLE = 10;  // SSE2
// Asks the processor (cpuid, once per process: the answer cannot change); FALSE for
// features this layer does not know.
BOOL IsProcessorFeaturePresent(DWORD feature);

struct SYSTEM_INFO {
  DWORD dwPageSize;
  DWORD dwNumberOfProcessors;
};
void GetSystemInfo(SYSTEM_INFO* info);

// The pseudo-handle naming this process (needs no CloseHandle).
HANDLE GetCurrentProcess();
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x00000100;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;
// Only the current process; another handle fails with ERROR_INVALID_HANDLE.
DWORD GetPriorityClass(HANDLE process);
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
