/*
 * Runs shell commands for tests and fakes helper programs with recording scripts. A script that
 * Add writes appends its arguments to <name>.calls beside it, and Calls parses that log back into
 * one list per call. The log file is the only link between the test and the processes it starts,
 * so calls from any process are seen. PATH and XDG_CACHE_HOME are process-wide, so two
 * RecordingTools must end in the reverse order of their making.
 */
#include "tests/support/shell_tools.h"

#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/temp_folder.h"

namespace gk::test {

// The shell looks in the current PATH, so while a RecordingTools lives, real outside tools are not
// found by bare name.
bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool RunShell(const std::string& command, Bytes* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  uint8_t buffer[4096];
  size_t n = 0;
  // Read to the end even when no output is wanted, so the command cannot block on a full pipe.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    if (output != nullptr) output->insert(output->end(), buffer, buffer + n);
  const int status = ::pclose(pipe);
  // A command killed by a signal is false too, as is one the shell cannot find (status 127).
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RecordingTools::RecordingTools() : folder_(MakeTempFolder("gk-tools")) {
  const char* path = std::getenv("PATH");
  // Remembered apart from the text, so that an unset variable is unset again and not left empty.
  hadPath_ = path != nullptr;
  if (path) oldPath_ = path;
  ::setenv("PATH", folder_.c_str(), 1);
  const char* cache = std::getenv("XDG_CACHE_HOME");
  hadCache_ = cache != nullptr;
  if (cache) oldCache_ = cache;
  ::setenv("XDG_CACHE_HOME", (folder_ + "/cache").c_str(), 1);
}

RecordingTools::~RecordingTools() {
  if (hadPath_) ::setenv("PATH", oldPath_.c_str(), 1);
  else ::unsetenv("PATH");
  if (hadCache_) ::setenv("XDG_CACHE_HOME", oldCache_.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
  RemoveTempFolder(folder_);
}

void RecordingTools::Add(const std::string& name, int exitStatus, const std::string& alsoRun) {
  // Each call appends its argument count and its arguments, each ended by a zero byte,
  // by one printf (one write), so that calls running at once never mix and a reader sees
  // whole ones.
  const std::string script = folder_ + "/" + name;
  // Written under another name and renamed when complete, so a program starting the tool meanwhile
  // gets the old script or the new one, never half of one. The log is left alone, so calls from
  // before a replacement still count.
  std::ofstream out(script + ".new", std::ios::binary | std::ios::trunc);
  out << "#!/bin/sh\n"
      << "printf '%s\\000' \"$#\" \"$@\" >> '" << script << ".calls'\n"
      << alsoRun << "\n"
      << "exit " << exitStatus << "\n";
  out.close();
  ::chmod((script + ".new").c_str(), 0755);
  std::rename((script + ".new").c_str(), script.c_str());
}

// Removes the script only; its log stays, and Calls still reads it.
void RecordingTools::Remove(const std::string& name) { ::unlink((folder_ + "/" + name).c_str()); }

std::vector<std::vector<std::string>> RecordingTools::Calls(const std::string& name) const {
  std::ifstream in(folder_ + "/" + name + ".calls", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  for (size_t start = 0; start < log.size();) {
    const size_t end = log.find('\0', start);
    // A last field without its zero byte is still being written and is left out.
    if (end == std::string::npos) break;
    fields.push_back(log.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::vector<std::string>> calls;
  // A call with "a" and "b" is logged as 2, a, b and gives {a, b}; one without arguments is logged
  // as 0 and gives an empty list.
  for (size_t i = 0; i < fields.size();) {
    const std::string& head = fields[i++];
    if (head.empty() || head.find_first_not_of("0123456789") != std::string::npos) break;  // not a record
    const size_t count = std::stoul(head);
    // Fewer fields than the count promises: the record is not complete yet.
    if (i + count > fields.size()) break;
    calls.emplace_back(fields.begin() + static_cast<std::ptrdiff_t>(i),
                       fields.begin() + static_cast<std::ptrdiff_t>(i + count));
    i += count;
  }
  return calls;
}

// Polls up to 500 times, 10 ms apart, so about 5 seconds. On a timeout it returns what is there,
// so the caller still has to check the size.
std::vector<std::vector<std::string>> RecordingTools::CallsOnceThere(const std::string& name, size_t count) const {
  for (int i = 0; i < 500; ++i) {
    auto calls = Calls(name);
    if (calls.size() >= count) return calls;
    ::usleep(10000);
  }
  return Calls(name);
}

}  // namespace gk::test
