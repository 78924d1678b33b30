/*
 * Runs a private message bus as a child process and plays the desktop portal on it. Start writes
 * the bus configuration, spawns the daemon, connects, claims the portal's name and then launches
 * the Serve thread. Serve turns each known method call into a PortalCall, then sends the method
 * reply and a Response signal built from the answer set beforehand. The test's thread and Serve
 * share the answer and the last call under mutex_, while the connection is left to Serve until
 * Stop has joined it.
 */
#include "tests/platform/portal_standin.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace gk::test {
namespace {

constexpr char kName[] = "org.freedesktop.portal.Desktop";

// Reads without moving the iterator, so callers advance it themselves. An argument of another
// type, or none, gives an empty string.
std::string StringArg(DBusMessageIter* it) {
  const char* s = nullptr;
  if (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(it, &s);
  return s ? s : "";
}

// The name of a (sa(us)) filter.
std::string FilterName(DBusMessageIter* filter) {
  DBusMessageIter inner;
  dbus_message_iter_recurse(filter, &inner);
  return StringArg(&inner);
}

// Reads the a{sv} options into the call; answers the handle token.
std::string ReadOptions(DBusMessageIter* dict, PortalCall* call) {
  std::string token;
  DBusMessageIter entry, value, inner;
  // The iterator reports DBUS_TYPE_INVALID past the last entry, which ends the loop. Unknown keys
  // match no branch and are skipped.
  while (dbus_message_iter_get_arg_type(dict) == DBUS_TYPE_DICT_ENTRY) {
    dbus_message_iter_recurse(dict, &entry);
    const std::string key = StringArg(&entry);
    dbus_message_iter_next(&entry);
    // Each value is wrapped in a variant, so one more level has to be entered before its type can
    // be read.
    dbus_message_iter_recurse(&entry, &value);
    if (key == "handle_token") {
      token = StringArg(&value);
    } else if (key == "multiple") {
      // D-Bus booleans are 32 bits wide; reading one straight into a C++ bool would write past it.
      dbus_bool_t b = FALSE;
      dbus_message_iter_get_basic(&value, &b);
      call->multiple = b;
    } else if (key == "current_name") {
      call->currentName = StringArg(&value);
    } else if (key == "current_filter") {
      call->currentFilter = FilterName(&value);
    } else if (key == "filters") {
      dbus_message_iter_recurse(&value, &inner);
      while (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_STRUCT) {
        call->filters.push_back(FilterName(&inner));
        dbus_message_iter_next(&inner);
      }
    } else if (key == "current_folder") {
      dbus_message_iter_recurse(&value, &inner);
      const char* bytes = nullptr;
      int n = 0;
      dbus_message_iter_get_fixed_array(&inner, &bytes, &n);
      // The folder arrives as bytes with a closing zero, which is cut off: "/tmp" comes as 5 bytes
      // and 4 are kept.
      call->currentFolder = std::string(bytes, static_cast<size_t>(n > 0 ? n - 1 : 0));
    }
    dbus_message_iter_next(dict);
  }
  return token;
}

}  // namespace

// A failure after the daemon has been spawned leaves daemon_, and perhaps conn_, set; Stop, which
// the destructor also calls, cleans them up.
bool PortalStandIn::Start(const std::string& folder) {
  const std::string socket = folder + "/bus";
  const std::string config = folder + "/bus.conf";
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before the daemon reads it.
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << socket
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n";
  const std::string configArg = "--config-file=" + config;
  // With --nofork the daemon stays the direct child, so the process id from the spawn is the one
  // Stop can signal and wait for.
  char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                  const_cast<char*>("--nofork"), nullptr};
  // Its complaints go to a log beside the socket.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, (folder + "/bus.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int spawned = posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // A failed spawn leaves the id unspecified; -1 keeps Stop from signalling some other process.
    daemon_ = -1;
    return false;
  }
  const std::string address = "unix:path=" + socket;
  DBusError err;
  // The socket appears some time after the spawn, so connecting is retried: 250 tries with 20 ms
  // pauses, about five seconds.
  for (int i = 0; i < 250 && !conn_; ++i) {
    dbus_error_init(&err);
    // A private connection is not shared with other libdbus users in this process, and libdbus
    // lets its owner close it, as Stop does.
    conn_ = dbus_connection_open_private(address.c_str(), &err);
    dbus_error_free(&err);
    if (!conn_) usleep(20000);
  }
  if (!conn_) return false;
  dbus_error_init(&err);
  // The bus accepts no other request before registration. Without queueing, a name already taken
  // is an error at once rather than a wait.
  const bool ok = dbus_bus_register(conn_, &err) &&
                  dbus_bus_request_name(conn_, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) ==
                      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
  dbus_error_free(&err);
  if (!ok) return false;
  // Set only now, so whoever reads this address finds the portal's name already owned. The calls
  // that follow wait on the connection until Serve reads them.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void PortalStandIn::Stop() {
  // The thread must end before the connection is closed, since Serve uses it without a lock. The
  // daemon goes last, and waitpid keeps it from remaining as a zombie.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (conn_) {
    dbus_connection_close(conn_);
    dbus_connection_unref(conn_);
    conn_ = nullptr;
  }
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
  }
}

void PortalStandIn::Answer(uint32_t code, std::vector<std::string> uris) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The code is shared with AnswerColor, so whichever was called last decides it for file and
  // colour requests alike.
  code_ = code;
  uris_ = std::move(uris);
}

void PortalStandIn::AnswerColor(uint32_t code, double red, double green, double blue) {
  std::lock_guard<std::mutex> lock(mutex_);
  code_ = code;
  color_[0] = red;
  color_[1] = green;
  color_[2] = blue;
}

PortalCall PortalStandIn::LastCall() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

void PortalStandIn::Serve() {
  while (!stop_ && dbus_connection_get_is_connected(conn_)) {
    // Waits at most 20 ms for traffic, which bounds how long Stop has to wait for the thread. It
    // only moves bytes; messages are taken from the queue below.
    dbus_connection_read_write(conn_, 20);
    while (DBusMessage* msg = dbus_connection_pop_message(conn_)) {
      const bool open = dbus_message_is_method_call(msg, "org.freedesktop.portal.FileChooser", "OpenFile");
      const bool save = dbus_message_is_method_call(msg, "org.freedesktop.portal.FileChooser", "SaveFile");
      const bool pick = dbus_message_is_method_call(msg, "org.freedesktop.portal.Screenshot", "PickColor");
      if (open || save || pick) {
        PortalCall call;
        call.method = open ? "OpenFile" : save ? "SaveFile" : "PickColor";
        DBusMessageIter it, dict;
        dbus_message_iter_init(msg, &it);
        dbus_message_iter_next(&it);  // the parent window
        // PickColor has no title argument: its options follow the parent window directly.
        if (!pick) {
          call.title = StringArg(&it);
          dbus_message_iter_next(&it);
        }
        dbus_message_iter_recurse(&it, &dict);
        const std::string token = ReadOptions(&dict, &call);
        std::string sender = dbus_message_get_sender(msg);
        // The request path follows the portal's rule, by which a client can work it out before
        // calling: sender ":1.42" with token "t1" ends in "1_42/t1".
        sender.erase(0, 1);
        for (char& c : sender)
          if (c == '.') c = '_';
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        uint32_t code;
        std::vector<std::string> uris;
        double color[3];
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // Stored before anything is sent, so a client that has its reply finds its own call in
          // LastCall. The lock covers only the copying, not the bus traffic.
          last_ = call;
          code = code_;
          uris = uris_;
          std::copy(color_, color_ + 3, color);
        }
        DBusMessage* reply = dbus_message_new_method_return(msg);
        // Points into handle, which has to stay unchanged until the signal below has been built.
        const char* path = handle.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
        dbus_connection_send(conn_, reply, nullptr);
        dbus_message_unref(reply);

        // The signal names no destination, so it is broadcast and reaches clients through their
        // match rules. It is sent after the reply, which carries the same path.
        DBusMessage* response = dbus_message_new_signal(path, "org.freedesktop.portal.Request", "Response");
        DBusMessageIter out, results, entry, variant, array;
        dbus_message_iter_init_append(response, &out);
        dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &code);
        // The body is a code and an a{sv} dictionary with one entry. Its value is a structure of
        // three doubles for a colour and an array of strings for files.
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &results);
        dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = pick ? "color" : "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        if (pick) {
          dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "(ddd)", &variant);
          dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &array);
          for (double& channel : color) dbus_message_iter_append_basic(&array, DBUS_TYPE_DOUBLE, &channel);
        } else {
          dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
          dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &array);
          for (const std::string& u : uris) {
            const char* s = u.c_str();
            dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &s);
          }
        }
        // Containers must be closed innermost first. Here array is the iterator of either the
        // structure or the string array, so both shapes share these lines.
        dbus_message_iter_close_container(&variant, &array);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&results, &entry);
        dbus_message_iter_close_container(&out, &results);
        dbus_connection_send(conn_, response, nullptr);
        dbus_message_unref(response);
        // Writes out both queued messages now instead of leaving them for the next round of the
        // loop.
        dbus_connection_flush(conn_);
      }
      dbus_message_unref(msg);
    }
  }
}

}  // namespace gk::test
