// A stand-in for the desktop's file-chooser portal: a private dbus-daemon on a socket
// in a test's folder (DBUS_SESSION_BUS_ADDRESS points at it while it runs) and, on a
// thread of its own, a service that owns org.freedesktop.portal.Desktop, records
// each OpenFile / SaveFile call and answers it with the Response the test set.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct DBusConnection;

namespace gk::test {

struct PortalCall {
  std::string method;  // "OpenFile" or "SaveFile"
  std::string title;
  bool multiple = false;
  std::vector<std::string> filters;  // their names
  std::string currentFilter;
  std::string currentName;
  std::string currentFolder;
};

class PortalStandIn {
 public:
  ~PortalStandIn() { Stop(); }
  // False when no bus could be started.
  bool Start(const std::string& folder);
  void Stop();
  // The answer to the next calls: the response code (0 chosen, 1 cancelled) and the
  // addresses chosen.
  void Answer(uint32_t code, std::vector<std::string> uris);
  PortalCall LastCall();

 private:
  void Serve();

  pid_t daemon_ = -1;
  DBusConnection* conn_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  uint32_t code_ = 0;
  std::vector<std::string> uris_;
  PortalCall last_;
};

}  // namespace gk::test
