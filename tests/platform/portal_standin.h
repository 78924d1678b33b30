// A stand-in for the desktop's file-chooser portal: a private dbus-daemon on a socket
// in a test's folder (DBUS_SESSION_BUS_ADDRESS points at it while it runs) and, on a
// thread of its own, a service that owns org.freedesktop.portal.Desktop, records
// each OpenFile / SaveFile call and answers it with the Response the test set; the
// screenshot portal's PickColor likewise, with the colour the test set.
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
  std::string method;  // "OpenFile", "SaveFile" or "PickColor"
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
  // The answer to the next PickColor calls: the response code and red, green and blue
  // from 0 to 1.
  void AnswerColor(uint32_t code, double red, double green, double blue);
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
  double color_[3] = {0, 0, 0};
  PortalCall last_;
};

}  // namespace gk::test
