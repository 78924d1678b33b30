/*
 * Starts a child program and turns its end into a signalled kernel object. StartProcess spawns the
 * child, gives its pid to a ProcessObject and hands that object to a detached thread running Reap,
 * then registers a handle for it. Reap blocks in waitpid, stores the exit code and wakes the
 * waiters, while GetExitCodeProcess reads the same fields under WaitMutex().
 */
#include "platform/kernel/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>

#include "platform/base/winerror.h"
#include "platform/kernel/syserror.h"

extern char** environ;

namespace gk::kernel {
namespace {

class ProcessObject : public WaitableObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  bool IsSignaled() const override { return exited_; }

  // Runs on a thread of its own until the child ends, then signals the object.
  static void Reap(std::shared_ptr<ProcessObject> self) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(self->pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    DWORD code = 0xFFFFFFFF;  // the status was lost (SIGCHLD ignored elsewhere)
    if (r == self->pid_) {
      // An exit with status 3 gives 3, and a child ended by signal 9 gives 128 + 9 = 137. Neither
      // form reaches 259, so no ended child is mistaken for STILL_ACTIVE.
      if (WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));
      else if (WIFSIGNALED(status)) code = 128 + static_cast<DWORD>(WTERMSIG(status));
    }
    {
      // Code and flag change under one lock, so whoever sees the object signalled also sees its
      // final code.
      std::lock_guard<std::mutex> lock(WaitMutex());
      self->exitCode_ = code;
      self->exited_ = true;
    }
    NotifyWaiters();
  }

  // With WaitMutex() held.
  DWORD ExitCode() const { return exited_ ? exitCode_ : STILL_ACTIVE; }

 private:
  pid_t pid_;
  bool exited_ = false;
  DWORD exitCode_ = 0;
};

}  // namespace
}  // namespace gk::kernel

HANDLE gk::StartProcess(const std::vector<std::string>& argv, DWORD* processId) {
  if (argv.empty() || argv[0].empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which must outlive the spawn call; the null added
  // below ends the list.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const bool search = argv[0].find('/') == std::string::npos;
  const int error = search ? ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ)
                           : ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) {
    kernel::SetLastErrorFromErrno(error);
    return nullptr;
  }
  auto object = std::make_shared<kernel::ProcessObject>(pid);
  // The thread holds its own reference, so the child is still collected after the caller closes
  // the handle.
  std::thread(&kernel::ProcessObject::Reap, object).detach();
  if (processId) *processId = static_cast<DWORD>(pid);
  return kernel::RegisterHandle(std::move(object));
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto object = gk::kernel::LookupHandleAs<gk::kernel::ProcessObject>(process);
  if (!object || exitCode == nullptr) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
  *exitCode = object->ExitCode();
  return TRUE;
}
