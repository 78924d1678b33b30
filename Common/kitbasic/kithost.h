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
// it) with an output buffer of `output_capacity` bytes, terminator included.
// Messages are not written anywhere; the last one is in the result. Every
// interpreter allocation is released before this returns.
RunResult Run(const std::string& program, size_t output_capacity);

// Frees every interpreter allocation (also the literal pieces) without preparing
// a new run.
void Release();

// Blocks the interpreter's allocation tracker holds (0 after every Run).
size_t TrackedBlocks();

// ---- File and command limits for scripts that come with downloaded content ----

// While a policy is installed, a script's open of a file for reading succeeds only
// for paths inside one of `read_roots`, for writing (or appending) only inside one
// of `write_roots`; when `system_allowed` is false, system() and system$() are
// refused with an Error. Paths are compared after resolving "..", "." and symbolic
// links, so neither can lead out of a root.
struct SandboxPolicy {
  std::vector<std::string> read_roots;
  std::vector<std::string> write_roots;
  bool system_allowed = true;
};
void SetSandbox(const SandboxPolicy& policy);
void ClearSandbox();

// True when there is no policy or `path` lies inside an allowed root.
bool SandboxAllowsOpen(const char* path, bool for_writing);
bool SandboxAllowsSystem();

// Whether `path` (relative paths taken from the current directory) resolves to
// `root` itself or to something below it, after resolving "..", "." and links.
bool PathInside(const std::string& path, const std::string& root);

// Installs the policy for as long as the guard lives.
class SandboxScope {
 public:
  explicit SandboxScope(const SandboxPolicy& policy) { SetSandbox(policy); }
  ~SandboxScope() { ClearSandbox(); }
  SandboxScope(const SandboxScope&) = delete;
  SandboxScope& operator=(const SandboxScope&) = delete;
};

}  // namespace kithost
