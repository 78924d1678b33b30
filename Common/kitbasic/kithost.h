// The narrow entry to the BASIC interpreter for programs that embed it.
//
// Callers outside the interpreter include only this header: it speaks in plain C++
// types, so none of the interpreter's own names (command types such as RECT or
// ERROR) reach code that also sees the platform's declarations.
//
// One interpreter exists per process and it runs on the caller's thread; only one
// embedding host may use it at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kithost {

// Frees whatever an earlier run left and brings the interpreter to a fresh state,
// in host mode (every end of a run comes back to the caller).
void Reset();

// Literal pieces of a page, written to the output by `compile "N"`. Each is
// copied. AddLiteralChunk answers the new piece's number, or -1 when the table
// already holds MaxLiteralChunks() pieces. Reset() drops them all.
int AddLiteralChunk(std::string_view text);
int LiteralChunkCount();
int MaxLiteralChunks();

struct RunResult {
  bool failed = false;        // the run ended at Error or Fatal level
  std::string output;         // what the program wrote into the output buffer
  std::string last_message;   // the interpreter's last message text
  std::string scratch_text;   // the text in which that message was formatted
  std::string first_error;    // a failed run: the text of its first Error or Fatal
  int message_line = -1;      // line where the run failed or last reported, else -1
};

// Compiles and runs `program` (the pieces added since Reset() are available to
// it) with an output buffer that grows up to `output_capacity` bytes, terminator
// included (and within the memory limit). A stop request is cleared at the end.
// Messages are not written anywhere; the last one is in the result. Every
// interpreter allocation is released before this returns.
RunResult Run(const std::string& program, size_t output_capacity);

// Frees every interpreter allocation (also the literal pieces) without preparing
// a new run.
void Release();

// Blocks the interpreter's allocation tracker holds (0 after every Run).
size_t TrackedBlocks();

// ---- Limits for scripts that come with downloaded content ----

// Opens `path` (absolute, or relative to the current directory) when it lies below
// `root`, with every link resolved and checked to stay inside (access 0 read, 1
// write a new file, 2 append); a descriptor, or -1 with errno (EACCES when the
// path is not below the root at all).
using InsideOpener = int (*)(const std::string& root, const std::string& path, int access);

// While a policy is installed, a script's open of a file for reading succeeds only
// for paths inside one of `read_roots`, for writing (or appending) only inside one
// of `write_roots`, and what is opened is what `open_inside` checked (without an
// opener no file opens at all). `import` reads libraries from `library_folder`
// only. system() and system$() are refused with an Error unless `system_allowed`;
// the line printer, input from the standard input (input, line input, peek(#0))
// and poke "stdout" are refused, and peek$("env", ...) answers "".
struct SandboxPolicy {
  std::vector<std::string> read_roots;
  std::vector<std::string> write_roots;
  std::string library_folder;
  InsideOpener open_inside = nullptr;
  bool system_allowed = true;
};
void SetSandbox(const SandboxPolicy& policy);
void ClearSandbox();
bool SandboxActive();

// Opens `path` (relative paths taken from the current directory) with the C mode
// `mode` ("r", "w", "a", with an optional "b"): without a policy plainly; with one
// only inside the allowed roots (errno EACCES when outside every root).
FILE* SandboxOpen(const char* path, const char* mode);
// The library file `file_name` ("name.kit"): from the current folder without a
// policy, from the policy's library folder with one.
FILE* SandboxOpenLibrary(const char* file_name);
bool SandboxAllowsSystem();

// ---- Stopping a page ----

// Asks the running page to stop (any thread may call it; also before the run, so
// a page asked to stop does not start). The executor looks at the request every
// few thousand commands and inside waits; the page then ends with the Error
// "Program stopped by the user" at the line it was running. Reset() clears it.
void RequestStop();
bool StopRequested();
// Asked at the same moments; answering non-zero stops the page like RequestStop.
// The host may let the window system handle its messages in there, so that a
// Cancel button works while the page runs on the interface thread. Null: none.
void SetStopPoll(int (*poll)(void));
// A page may run at most this many commands (0: no limit); beyond it the page
// ends as if stopped, with "Program stopped: it ran too long". Kept across runs.
void SetStepLimit(unsigned long long steps);
// The memory one page may allocate, in bytes (0: no limit); beyond it the page
// ends with the Fatal "Can't allocate memory". Kept across runs.
void SetMemoryLimit(size_t bytes);

// Installs the policy for as long as the guard lives.
class SandboxScope {
 public:
  explicit SandboxScope(const SandboxPolicy& policy) { SetSandbox(policy); }
  ~SandboxScope() { ClearSandbox(); }
  SandboxScope(const SandboxScope&) = delete;
  SandboxScope& operator=(const SandboxScope&) = delete;
};

}  // namespace kithost
