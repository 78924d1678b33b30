#include "Common/kitbasic/kithost.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "Common/kitbasic/bison.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/scanner.h"
#include "Common/kitbasic/tracker.h"

namespace kithost {
namespace {

namespace fs = std::filesystem;

// The interpreter's globals hold a fresh state (Reset called, no run since).
bool g_ready = false;

std::optional<SandboxPolicy> g_sandbox;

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

// An absolute, normalised form with every existing part's links resolved; empty
// when the path cannot be resolved.
fs::path resolve(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return {};
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return {};
  return resolved.lexically_normal();
}

bool inside_any(const char* path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots)
    if (PathInside(path, root)) return true;
  return false;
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
  literal_chunks[n] = copy_text_n(text.data(), text.size());
  literal_chunk_count = n + 1;
  return n;
}

int LiteralChunkCount() { return literal_chunk_count; }
int MaxLiteralChunks() { return MAX_LITERAL_CHUNKS; }

RunResult Run(const std::string& program, size_t output_capacity) {
  if (!g_ready) Reset();
  g_ready = false;
  std::vector<char> buffer(output_capacity > 0 ? output_capacity : 1);
  std::string first_error;
  set_message_sink(keep_first_error, &first_error);
  set_scanner_text(program.c_str());
  rewind_scanner_text();
  set_output_buffer(buffer.data(), buffer.size());
  clear_output_buffer();
  host_protected_call(run_body, nullptr);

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
  set_message_sink(nullptr, nullptr);
  free_all_tracked();
  return result;
}

void Release() {
  free_all_tracked();
  g_ready = false;
}

size_t TrackedBlocks() { return tracked_count(); }

void SetSandbox(const SandboxPolicy& policy) { g_sandbox = policy; }
void ClearSandbox() { g_sandbox.reset(); }

bool SandboxAllowsOpen(const char* path, bool for_writing) {
  if (!g_sandbox) return true;
  if (!path || !*path) return false;
  return inside_any(path, for_writing ? g_sandbox->write_roots : g_sandbox->read_roots);
}

bool SandboxAllowsSystem() { return !g_sandbox || g_sandbox->system_allowed; }

bool PathInside(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  const fs::path p = resolve(path);
  const fs::path r = resolve(root);
  if (p.empty() || r.empty()) return false;
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // the empty last part of a root ending in '/'
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

}  // namespace kithost
