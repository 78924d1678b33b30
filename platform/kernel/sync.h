// Events, threads, sleeping and interlocked operations of the kernel.
//
// Events and threads are waitable kernel objects (platform/kernel/handles.h): wait on
// them with WaitForSingleObject / WaitForMultipleObjects and close them with
// CloseHandle. A thread runs its function on a std::thread; its handle becomes
// signalled when the function returns, and the exit code is the function's result.
// Threads are never stopped from outside: a worker ends by returning.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/handles.h"

// Events. Names are accepted and ignored: every event is private to the process.
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Threads.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// The stack size is accepted and ignored. threadId may be null.
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
// Lowers the suspend count; the thread starts when it reaches 0. Returns the previous
// count, or 0xFFFFFFFF for a handle that is not a thread.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread has not returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// The pseudo-handle naming the calling thread (accepted by the priority calls only;
// it is not a table handle and needs no CloseHandle).
HANDLE GetCurrentThread();
// Priorities are remembered and answered back, but do not change the scheduling.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// A second handle to the same kernel object (both must be closed). The process
// handles are accepted and ignored: there is only this process.
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);

void Sleep(DWORD milliseconds);

// Interlocked operations on 32-bit values (sequentially consistent).
LONG InterlockedIncrement(LONG* target);
LONG InterlockedDecrement(LONG* target);
LONG InterlockedExchange(LONG* target, LONG value);
LONG InterlockedExchangeAdd(LONG* target, LONG value);
LONG InterlockedCompareExchange(LONG* target, LONG exchange, LONG comparand);
