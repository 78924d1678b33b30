// system and system$: a command line run by the platform's command interpreter.
//
// The text goes to "/bin/sh -c" as one argument: it is the script's command, run
// as written, and nothing of it is quoted, split or used as a format here. system
// shares the interpreter's standard streams and waits for the command. system$
// gives the command one pipe as its standard output and error and collects what
// it writes in reads of at most 100 bytes, up to a limit.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Common/kitbasic/function.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/kithost.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/tracker.h"

extern char **environ;

namespace {

constexpr char SHELL[] = "/bin/sh";
constexpr size_t READ_PIECE = 100;
// system$ keeps at most this much output; the rest is read and dropped.
constexpr size_t MAX_SYSTEM_OUTPUT = size_t{16} << 20;
// After the command itself has ended, how long a quiet pipe is still read: a
// program it left running in the background may hold the pipe open for ever.
constexpr int DRAIN_MS = 200;
// And how long such a program may go on writing into it before system$ stops.
constexpr long long DRAIN_LIMIT_MS = 2000;

long long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The output collector of system$ (tracked).
char *collected = nullptr;
size_t collected_length = 0;
size_t collected_capacity = 0;

void collect(const char *bytes, size_t n) {
  if (collected_length + n > collected_capacity) {
    size_t capacity = collected_capacity ? collected_capacity : 4096;
    while (capacity < collected_length + n) capacity *= 2;
    char *grown = static_cast<char *>(tracked_alloc(capacity + 1));
    if (collected_length) std::memcpy(grown, collected, collected_length);
    tracked_free(collected);
    collected = grown;
    collected_capacity = capacity;
  }
  std::memcpy(collected + collected_length, bytes, n);
  collected_length += n;
}

// Starts "/bin/sh -c text"; with output_fd >= 0 it becomes the command's standard
// output and error. -1 when the process cannot be started.
pid_t start_shell(const char *text, int output_fd, int close_fd) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  bool ok = true;
  if (output_fd >= 0) {
    ok = posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO) == 0 &&
         posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO) == 0;
  }
  if (ok && close_fd >= 0) ok = posix_spawn_file_actions_addclose(&actions, close_fd) == 0;
  pid_t pid = -1;
  char *const argv[] = {const_cast<char *>(SHELL), const_cast<char *>("-c"),
                        const_cast<char *>(text), nullptr};
  if (ok && posix_spawn(&pid, SHELL, &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return ok ? pid : -1;
}

// The exit code; 128 + the signal for a command a signal ended; -1 when unknown.
int wait_for(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void report_not_started(const char *text) {
  report_errorf(LEVEL_ERROR, "couldn't execute '%s'", text);
}

// Scripts that come with downloaded content may not run commands.
bool refused_by_sandbox() {
  if (kithost::SandboxAllowsSystem()) return false;
  report_error(LEVEL_ERROR, "system() is not allowed for this script");
  return true;
}

}  // namespace

int run_system(const char *command_text) {
  if (!command_text) command_text = "";
  if (refused_by_sandbox()) return -1;
  // What the script printed before must come out before the command's output.
  std::fflush(standard_output_file());
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = start_shell(command_text, -1, -1);
  if (pid < 0) {
    report_not_started(command_text);
    return -1;
  }
  return wait_for(pid);
}

char *run_system_output(const char *command_text) {
  if (!command_text) command_text = "";
  if (refused_by_sandbox()) return copy_text("");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    report_not_started(command_text);
    return copy_text("");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = start_shell(command_text, fds[1], fds[0]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    report_not_started(command_text);
    return copy_text("");
  }
  reset_system_output();
  bool cut = false;
  bool child_done = false;
  long long done_at = 0;
  int exit_status = 0;
  char piece[READ_PIECE];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, child_done ? DRAIN_MS : 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      if (child_done) break;  // the command has ended and the pipe stays quiet
      child_done = waitpid(pid, &exit_status, WNOHANG) == pid;
      if (child_done) done_at = now_ms();
      continue;
    }
    const ssize_t n = read(fds[0], piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file or a broken pipe
    if (child_done && now_ms() - done_at > DRAIN_LIMIT_MS) break;
    const size_t room = MAX_SYSTEM_OUTPUT - collected_length;
    const size_t keep = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
    if (keep) collect(piece, keep);
    if (keep < static_cast<size_t>(n)) cut = true;
  }
  close(fds[0]);
  if (!child_done) wait_for(pid);
  if (cut)
    report_errorf(LEVEL_WARNING, "output of system$() cut after %zu bytes", MAX_SYSTEM_OUTPUT);
  char *result = copy_text_n(collected, collected_length);
  tracked_free(collected);
  reset_system_output();
  return result;
}

void reset_system_output(void) {
  // The block belongs to the tracker, which the host sweeps between runs.
  collected = nullptr;
  collected_length = collected_capacity = 0;
}
