/*
 * Drives the interpreter's process-wide globals on behalf of an embedding program. A run starts
 * from the state Reset prepares, takes in any literal chunks, then compiles and executes inside
 * host_protected_call and copies the outcome into a RunResult before the tracked memory is freed.
 * A ready flag links these steps: Run and Release clear it, and the next AddLiteralChunk or Run
 * then resets first. The sandbox policy and memory limit sit outside that cycle and last until the
 * host changes them.
 */
#include "Common/kitbasic/kithost.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "Common/kitbasic/bison.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/scanner.h"
#include "Common/kitbasic/tracker.h"

namespace kithost {
namespace {

// The interpreter's globals hold a fresh state (Reset called, no run since).
bool g_ready = false;

// Empty means no policy: files open through plain fopen and system calls are allowed.
std::optional<SandboxPolicy> g_sandbox;
size_t g_memory_limit = 0;

void run_body(void*) {
  program_state = STATE_COMPILING;
  parse_program();
  // Nothing worse than a warning while compiling: the program runs.
  if (error_level <= LEVEL_ERROR) return;
  append_command(END);
  program_state = STATE_RUNNING;
  run_program();
  finish_run();
}

// Keeps the text of the first Error or Fatal message of a run: the run's own
// closing message says only that it stopped.
void keep_first_error(const char* line, void* context) {
  // For example, "---Error: no file\n" is stored as "no file". The cut is at the first ": ", so
  // later colons stay in the message.
  auto* first = static_cast<std::string*>(context);
  if (!first->empty() || !line) return;
  const std::string_view text(line);
  if (text.rfind("---Error", 0) != 0 && text.rfind("---Fatal", 0) != 0) return;
  const size_t colon = text.find(": ");
  if (colon == std::string_view::npos) return;
  std::string_view message = text.substr(colon + 2);
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  first->assign(message);
}

}  // namespace

void Reset() {
  free_all_tracked();
  host_init();
  host_mode = 1;
  g_ready = true;
}

int AddLiteralChunk(std::string_view text) {
  if (!g_ready) Reset();
  if (literal_chunk_count >= MAX_LITERAL_CHUNKS) return -1;
  const int n = literal_chunk_count;
  // The index stays valid only until the next Reset, Run or Release, which free the tracked
  // blocks.
  literal_chunks[n] = copy_text_n(text.data(), text.size());
  literal_chunk_count = n + 1;
  return n;
}

int LiteralChunkCount() { return literal_chunk_count; }
int MaxLiteralChunks() { return MAX_LITERAL_CHUNKS; }

RunResult Run(const std::string& program, size_t output_capacity) {
  if (!g_ready) Reset();
  g_ready = false;
  std::string first_error;
  set_message_sink(keep_first_error, &first_error);
  set_scanner_text(program.c_str());
  rewind_scanner_text();
  // The page's limit counts from here: what the host handed over is its own.
  set_tracked_limit(g_memory_limit ? tracked_bytes() + g_memory_limit : 0);
  // Capacities 0 and 1 are raised to 2. If the buffer cannot be set up, the fatal report also goes
  // through host_protected_call, so control returns here and the result is filled as usual.
  if (set_growing_output(output_capacity > 1 ? output_capacity : 2))
    host_protected_call(run_body, nullptr);
  else
    host_protected_call([](void *) { report_error(LEVEL_FATAL, "Can't allocate memory"); }, nullptr);
  set_tracked_limit(0);
  stop_request.store(0);

  // Everything is copied out before the buffer is detached and the tracked blocks are freed.
  RunResult result;
  if (get_output_buffer()) result.output.assign(get_output_buffer(), output_buffer_length());
  result.last_message = last_message;
  if (scratch_text) result.scratch_text = scratch_text;
  // The closing message of a failed run has no line of its own; the line of the
  // message before it is where the run failed.
  result.message_line = last_message_line >= 0 ? last_message_line : last_reported_line;
  result.failed = error_level <= LEVEL_ERROR;
  if (result.failed) result.first_error = first_error;
  set_output_buffer(nullptr, 0);
  // The sink's context points at the local first_error, so it must be removed before returning.
  set_message_sink(nullptr, nullptr);
  free_all_tracked();
  return result;
}

// Clearing the flag keeps a later Run from starting on globals whose blocks are gone.
void Release() {
  free_all_tracked();
  g_ready = false;
}

size_t TrackedBlocks() { return tracked_count(); }

void SetSandbox(const SandboxPolicy& policy) { g_sandbox = policy; }
void ClearSandbox() { g_sandbox.reset(); }
bool SandboxActive() { return g_sandbox.has_value(); }

FILE* SandboxOpen(const char* path, const char* mode) {
  if (!g_sandbox) return std::fopen(path, mode);
  if (!path || !*path || !mode || !g_sandbox->open_inside) {
    errno = EACCES;
    return nullptr;
  }
  const int access = mode[0] == 'r' ? 0 : mode[0] == 'w' ? 1 : 2;
  int error = EACCES;
  for (const std::string& root : access == 0 ? g_sandbox->read_roots : g_sandbox->write_roots) {
    const int fd = g_sandbox->open_inside(root, path, access);
    if (fd >= 0) {
      // On success the FILE owns the descriptor; if fdopen fails it must be closed here.
      FILE* file = fdopen(fd, mode);
      if (!file) close(fd);
      return file;
    }
    // A more specific error outlasts EACCES: ENOENT from one root followed by EACCES from the next
    // reports ENOENT.
    if (errno != EACCES || error == EACCES) error = errno;
  }
  errno = error;
  return nullptr;
}

FILE* SandboxOpenLibrary(const char* file_name) {
  if (!g_sandbox) return std::fopen(file_name, "rb");
  if (g_sandbox->library_folder.empty() || !g_sandbox->open_inside) {
    errno = ENOENT;
    return nullptr;
  }
  std::string path = g_sandbox->library_folder;
  if (path.back() != '/') path += '/';
  path += file_name;
  const int fd = g_sandbox->open_inside(g_sandbox->library_folder, path, 0);
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (fd >= 0 && !file) close(fd);
  return file;
}

bool SandboxAllowsSystem() { return !g_sandbox || g_sandbox->system_allowed; }

void RequestStop() { stop_request.store(1); }
bool StopRequested() { return stop_request.load() != 0; }
void SetStopPoll(int (*poll)(void)) { stop_poll = poll; }
void SetStepLimit(unsigned long long steps) { step_limit = steps; }
// Read when Run starts, so a change during a run applies to the next one.
void SetMemoryLimit(size_t bytes) { g_memory_limit = bytes; }

}  // namespace kithost
