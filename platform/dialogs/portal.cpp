/*
 * Talks to the desktop portal over D-Bus to let the user choose files or pick a colour. Each
 * public call opens its own bus connection and closes it on return. Both choosers go through
 * CallPortalRequest, which takes one function that builds the method call and another that reads
 * the results, and does the waiting between them. The reply to the method call only names a
 * request object; the user's answer comes later as that object's Response signal. File answers
 * arrive as URIs, are decoded by PathFromFileUri and then cut down to one folder.
 */
#include "platform/dialogs/portal.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/user/message.h"
#include "platform/user/windowpos.h"

namespace gk::dialogs {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kChooserInterface[] = "org.freedesktop.portal.FileChooser";
constexpr char kScreenshotInterface[] = "org.freedesktop.portal.Screenshot";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
// Limits the wait for the reply to the method call, not the time the user takes to answer.
constexpr int kCallTimeoutMs = 30000;
constexpr int kPollMs = 20;

// Together with the process id this gives each request in the process its own token, so two
// requests do not share a request path.
std::atomic<unsigned> g_token{0};

// A private connection to the session bus, closed when it goes.
class Bus {
 public:
  // On a missing address, a failed connection or a failed registration conn_ stays null, so get()
  // must be tested before use.
  Bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return;
    DBusError err;
    dbus_error_init(&err);
    conn_ = dbus_connection_open_private(address, &err);
    // A private connection is not registered by itself. Registration gives it the unique name from
    // which CallPortalRequest builds the request path.
    if (conn_ && !dbus_bus_register(conn_, &err)) {
      // libdbus requires a private connection to be closed before its last reference is dropped.
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
      conn_ = nullptr;
    }
    dbus_error_free(&err);
  }
  ~Bus() {
    if (conn_) {
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    }
  }
  // A copy would close and release the same connection a second time.
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
  DBusConnection* get() const { return conn_; }

 private:
  DBusConnection* conn_ = nullptr;
};

// Asks the bus which services it can start on demand, so a portal that is installed but not
// running yet still counts. A failed call or a reply of another shape answers false.
bool Activatable(DBusConnection* conn) {
  DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "ListActivatableNames");
  if (!call) return false;
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, call, 2000, &err);
  dbus_message_unref(call);
  dbus_error_free(&err);
  if (!reply) return false;
  bool found = false;
  DBusMessageIter it, names;
  if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
    dbus_message_iter_recurse(&it, &names);
    while (!found && dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING) {
      const char* name = nullptr;
      dbus_message_iter_get_basic(&names, &name);
      found = name && std::strcmp(name, kPortalName) == 0;
      dbus_message_iter_next(&names);
    }
  }
  dbus_message_unref(reply);
  return found;
}

// a{sv} entries.
void OpenEntry(DBusMessageIter* dict, DBusMessageIter* entry, DBusMessageIter* variant, const char* key,
               const char* signature) {
  // Leaves both containers open for the caller to append the value to `variant`. The value must
  // match `signature`, and CloseEntry must follow before anything else is appended to `dict`.
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, entry);
  dbus_message_iter_append_basic(entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(entry, DBUS_TYPE_VARIANT, signature, variant);
}
// Closes the inner container first; libdbus needs the reverse of the opening order.
void CloseEntry(DBusMessageIter* dict, DBusMessageIter* entry, DBusMessageIter* variant) {
  dbus_message_iter_close_container(entry, variant);
  dbus_message_iter_close_container(dict, entry);
}
void AddString(DBusMessageIter* dict, const char* key, const std::string& value) {
  DBusMessageIter entry, variant;
  OpenEntry(dict, &entry, &variant, key, "s");
  const char* v = value.c_str();
  // For strings libdbus takes the address of the char pointer, not the pointer itself.
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &v);
  CloseEntry(dict, &entry, &variant);
}
void AddBool(DBusMessageIter* dict, const char* key, bool value) {
  DBusMessageIter entry, variant;
  OpenEntry(dict, &entry, &variant, key, "b");
  // D-Bus booleans are 32 bits wide, so the address of a C++ bool would make libdbus read past it.
  dbus_bool_t v = value ? TRUE : FALSE;
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &v);
  CloseEntry(dict, &entry, &variant);
}
// A path as the portal wants it: bytes with a closing zero.
void AddBytes(DBusMessageIter* dict, const char* key, const std::string& value) {
  DBusMessageIter entry, variant, array;
  OpenEntry(dict, &entry, &variant, key, "ay");
  dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &array);
  const char* bytes = value.c_str();
  // The count takes in the closing zero: "/a" goes out as 3 bytes.
  dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &bytes, static_cast<int>(value.size() + 1));
  dbus_message_iter_close_container(&variant, &array);
  CloseEntry(dict, &entry, &variant);
}
// One filter: (sa(us)), every pattern a glob (kind 0).
void AppendFilter(DBusMessageIter* into, const FileFilter& f) {
  DBusMessageIter filter, patterns, pattern;
  dbus_message_iter_open_container(into, DBUS_TYPE_STRUCT, nullptr, &filter);
  const char* name = f.description.c_str();
  dbus_message_iter_append_basic(&filter, DBUS_TYPE_STRING, &name);
  dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns);
  for (const std::string& p : f.patterns) {
    dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
    dbus_uint32_t kind = 0;
    // As a glob "*.*" matches only names with a dot, so it is sent as "*" to take in files without
    // an extension.
    const char* glob = p == "*.*" ? "*" : p.c_str();
    dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &kind);
    dbus_message_iter_append_basic(&pattern, DBUS_TYPE_STRING, &glob);
    dbus_message_iter_close_container(&patterns, &pattern);
  }
  dbus_message_iter_close_container(&filter, &patterns);
  dbus_message_iter_close_container(into, &filter);
}

// Builds the whole chooser call, with `token` as the name for the request object. The caller owns
// the message and must unref it; null means it could not be made.
DBusMessage* MakeCall(const PortalRequest& r, const std::string& token) {
  DBusMessage* call =
      dbus_message_new_method_call(kPortalName, kPortalPath, kChooserInterface, r.save ? "SaveFile" : "OpenFile");
  if (!call) return nullptr;
  DBusMessageIter args, dict;
  dbus_message_iter_init_append(call, &args);
  const char* parent = "";
  const char* title = r.title.c_str();
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  AddString(&dict, "handle_token", token);
  AddBool(&dict, "modal", true);
  if (!r.save) AddBool(&dict, "multiple", r.multiple);
  if (!r.filters.empty()) {
    DBusMessageIter entry, variant, array;
    OpenEntry(&dict, &entry, &variant, "filters", "a(sa(us))");
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &array);
    for (const FileFilter& f : r.filters) AppendFilter(&array, f);
    dbus_message_iter_close_container(&variant, &array);
    CloseEntry(&dict, &entry, &variant);
    // An index out of range just leaves the option out. AppendFilter writes the same structure
    // here as in the list above, so the portal can match the two.
    if (r.filterIndex >= 0 && r.filterIndex < static_cast<int>(r.filters.size())) {
      OpenEntry(&dict, &entry, &variant, "current_filter", "(sa(us))");
      AppendFilter(&variant, r.filters[static_cast<size_t>(r.filterIndex)]);
      CloseEntry(&dict, &entry, &variant);
    }
  }
  if (r.save && !r.name.empty()) AddString(&dict, "current_name", r.name);
  if (!r.folder.empty()) AddBytes(&dict, "current_folder", r.folder);
  dbus_message_iter_close_container(&args, &dict);
  return call;
}

// The value of one hex digit in either case, or -1, by which PathFromFileUri rejects a malformed
// escape.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The Response's results: the addresses and the filter left chosen.
void ReadResults(DBusMessageIter* dict, const PortalRequest& r, PortalResult* out) {
  DBusMessageIter entry, variant, inner;
  // Checks the type of each value before reading it, since libdbus does not allow reading a basic
  // value as another type. Unknown keys are skipped.
  while (dbus_message_iter_get_arg_type(dict) == DBUS_TYPE_DICT_ENTRY) {
    dbus_message_iter_recurse(dict, &entry);
    const char* key = nullptr;
    if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    if (key && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&entry, &variant);
      if (std::strcmp(key, "uris") == 0 && dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&variant, &inner);
        while (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_STRING) {
          const char* uri = nullptr;
          dbus_message_iter_get_basic(&inner, &uri);
          const std::string path = PathFromFileUri(uri ? uri : "");
          // An address that cannot be decoded comes back empty and is dropped, while the others
          // are kept.
          if (!path.empty()) out->paths.push_back(path);
          dbus_message_iter_next(&inner);
        }
      } else if (std::strcmp(key, "current_filter") == 0 &&
                 dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRUCT) {
        dbus_message_iter_recurse(&variant, &inner);
        const char* name = nullptr;
        if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&inner, &name);
        // The portal returns the filter itself, not its index, so it is found again by
        // description. Among equal descriptions the last wins; without a match filterIndex keeps
        // its value.
        for (size_t i = 0; name && i < r.filters.size(); ++i)
          if (r.filters[i].description == name) out->filterIndex = static_cast<int>(i);
      }
    }
    dbus_message_iter_next(dict);
  }
}

// Calls a portal method that answers through a request object (its last option
// "handle_token" is `token`), then waits for the request's Response while our windows
// keep painting and `owner` is disabled; `read` gets the results of a success.
PortalAnswer CallPortalRequest(Bus& bus, const std::function<DBusMessage*(const std::string& token)>& makeCall,
                               HWND owner, const std::function<void(DBusMessageIter* results)>& read) {
  // The request object's path is known before the call, so the answer cannot come
  // before we listen for it.
  std::string sender = dbus_bus_get_unique_name(bus.get());
  // The portal's rule for the path: the unique name ":1.42" becomes "1_42", so the request path
  // ends in "/request/1_42/" and the token.
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  const std::string token = "gk" + std::to_string(getpid()) + "_" + std::to_string(++g_token);
  std::string handle = std::string(kPortalPath) + "/request/" + sender + "/" + token;
  auto listen = [&](const std::string& path) {
    const std::string rule = "type='signal',interface='" + std::string(kRequestInterface) +
                             "',member='Response',path='" + path + "'";
    // Without an error argument libdbus does not wait for the bus to confirm the rule. The order
    // still holds, because the rule goes out on the same connection ahead of the call.
    dbus_bus_add_match(bus.get(), rule.c_str(), nullptr);
  };
  listen(handle);

  DBusMessage* call = makeCall(token);
  if (!call) return PortalAnswer::kFailed;
  DBusError err;
  dbus_error_init(&err);
  // Blocks without pumping messages, so our windows do not repaint until the portal has replied.
  // Signals that arrive meanwhile stay queued for the loop below.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus.get(), call, kCallTimeoutMs, &err);
  dbus_message_unref(call);
  dbus_error_free(&err);
  if (!reply) return PortalAnswer::kFailed;
  const char* answered = nullptr;
  // `answered` points into the reply, so it has to be copied into `handle` before the reply is
  // released.
  if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &answered, DBUS_TYPE_INVALID) && answered &&
      handle != answered) {
    handle = answered;  // an older portal names its own request object
    listen(handle);
  }
  dbus_message_unref(reply);

  // Only an owner that was enabled is disabled and later enabled again; one the caller had already
  // disabled stays so.
  const bool disable = owner && IsWindowEnabled(owner);
  if (disable) EnableWindow(owner, FALSE);
  PortalAnswer answer = PortalAnswer::kFailed;
  bool done = false;
  // Ends at the Response or when the bus connection is lost, which leaves the answer at kFailed.
  // There is no time limit, as the user may take as long as they like.
  while (!done && dbus_connection_get_is_connected(bus.get())) {
    // Waits at most kPollMs for traffic, so windows get their messages about every 20 ms while the
    // bus is quiet.
    dbus_connection_read_write(bus.get(), kPollMs);
    // Empties the queue even after the Response was found; each popped message belongs to us and
    // must be released.
    while (DBusMessage* msg = dbus_connection_pop_message(bus.get())) {
      if (!done && dbus_message_is_signal(msg, kRequestInterface, "Response") && dbus_message_get_path(msg) &&
          handle == dbus_message_get_path(msg)) {
        DBusMessageIter it, dict;
        // Stays 2 when the signal carries no code, so a malformed Response ends as kFailed. 0 is
        // success, 1 is cancelled by the user.
        dbus_uint32_t code = 2;
        if (dbus_message_iter_init(msg, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
          dbus_message_iter_get_basic(&it, &code);
          dbus_message_iter_next(&it);
          if (code == 0 && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
            dbus_message_iter_recurse(&it, &dict);
            // Runs while `msg` is alive; the strings that `read` sees belong to it and must be
            // copied to be kept.
            read(&dict);
          }
        }
        done = true;
        answer = code == 0 ? PortalAnswer::kChosen : code == 1 ? PortalAnswer::kCancelled : PortalAnswer::kFailed;
      }
      dbus_message_unref(msg);
    }
    gk::user::PumpWaitingMessages();
  }
  if (disable) EnableWindow(owner, TRUE);
  return answer;
}

// PickColor's answer: "color", three doubles from 0 to 1.
bool ReadPickedColor(DBusMessageIter* dict, COLORREF* color) {
  // Writes *color only when all three channels were read; otherwise returns false and leaves it
  // alone.
  bool found = false;
  DBusMessageIter entry, variant, parts;
  while (dbus_message_iter_get_arg_type(dict) == DBUS_TYPE_DICT_ENTRY) {
    dbus_message_iter_recurse(dict, &entry);
    const char* key = nullptr;
    if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    if (key && std::strcmp(key, "color") == 0 && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&entry, &variant);
      if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRUCT) {
        dbus_message_iter_recurse(&variant, &parts);
        int channels[3] = {0, 0, 0};
        int count = 0;
        while (count < 3 && dbus_message_iter_get_arg_type(&parts) == DBUS_TYPE_DOUBLE) {
          double value = 0;
          dbus_message_iter_get_basic(&parts, &value);
          // NaN and the infinities become 0, since lround has no defined result for them.
          if (!std::isfinite(value)) value = 0;
          // Clamped to 0..1 before scaling, so the result fits a byte: 0.5 gives 127.5, rounded to
          // 128, and 1.7 gives 255.
          channels[count++] = static_cast<int>(std::lround(std::fmin(1.0, std::fmax(0.0, value)) * 255));
          dbus_message_iter_next(&parts);
        }
        if (count == 3) {
          *color = RGB(static_cast<BYTE>(channels[0]), static_cast<BYTE>(channels[1]), static_cast<BYTE>(channels[2]));
          found = true;
        }
      }
    }
    dbus_message_iter_next(dict);
  }
  return found;
}

}  // namespace

std::string PathFromFileUri(const std::string& uri) {
  std::string rest;
  // Cutting 7 of the 8 matched characters keeps the slash that begins the path; the localhost form
  // keeps its slash in the same way.
  if (uri.compare(0, 8, "file:///") == 0) rest = uri.substr(7);
  else if (uri.compare(0, 17, "file://localhost/") == 0) rest = uri.substr(16);
  else return "";
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path.push_back(rest[i]);
      continue;
    }
    // Two digits must follow the "%": in "/a%2" i is 2 and the size 4, so the address is refused.
    if (i + 2 >= rest.size()) return "";
    const int hi = Hex(rest[i + 1]), lo = Hex(rest[i + 2]);
    // A decoded zero byte would end the path early wherever it is used as a C string.
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return "";
    // "%20" gives 2 * 16 + 0 = 32, a blank. The bytes are not checked to be valid UTF-8.
    path.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return path;
}

bool PortalFileChooserAvailable() {
  Bus bus;
  if (!bus.get()) return false;
  DBusError err;
  dbus_error_init(&err);
  // A failed query counts as not owned, and the list of startable services then decides.
  const bool owned = dbus_bus_name_has_owner(bus.get(), kPortalName, &err);
  dbus_error_free(&err);
  return owned || Activatable(bus.get());
}

// Blocks until the user has answered. When it returns kChosen, result->paths holds at least one
// path, and exactly one unless request.multiple is set.
PortalAnswer RunPortalFileChooser(const PortalRequest& request, PortalResult* result) {
  Bus bus;
  if (!bus.get() || !result) return PortalAnswer::kFailed;
  *result = PortalResult{};
  // Set beforehand, so the requested filter stands when the portal does not report one.
  result->filterIndex = request.filterIndex;
  PortalAnswer answer = CallPortalRequest(
      bus, [&](const std::string& token) { return MakeCall(request, token); }, request.owner,
      [&](DBusMessageIter* results) { ReadResults(results, request, result); });
  if (answer == PortalAnswer::kChosen) {
    // One folder for the buffer's layout: the first file's.
    const std::string& first = result->paths.empty() ? std::string() : result->paths.front();
    // Keeps the closing slash: "/a/x.txt" gives "/a/". With no paths both strings are empty and
    // the loop below does nothing.
    const std::string folder = first.substr(0, first.rfind('/') + 1);
    // With "/a/x", "/a/y", "/b/z" and "/a/c/w" only the first two are kept: the third lies in
    // another folder and the fourth in a subfolder.
    std::vector<std::string> kept;
    for (const std::string& p : result->paths)
      if (p.compare(0, folder.size(), folder) == 0 && p.find('/', folder.size()) == std::string::npos) kept.push_back(p);
    if (!request.multiple && kept.size() > 1) kept.resize(1);
    result->paths = kept;
    // A success without any usable path is reported as a cancel, so callers need not handle an
    // empty choice.
    if (kept.empty()) answer = PortalAnswer::kCancelled;
  }
  return answer;
}

PortalAnswer RunPortalColorPicker(HWND owner, COLORREF* color) {
  Bus bus;
  if (!bus.get() || !color) return PortalAnswer::kFailed;
  bool found = false;
  // The colour is collected here first, so the caller's value is untouched unless the answer is
  // kChosen.
  COLORREF picked = 0;
  PortalAnswer answer = CallPortalRequest(
      bus,
      [](const std::string& token) {
        // The call takes only a parent window and the options, and the token must be among them
        // for the request path to match.
        DBusMessage* call = dbus_message_new_method_call(kPortalName, kPortalPath, kScreenshotInterface, "PickColor");
        if (!call) return call;
        DBusMessageIter args, dict;
        dbus_message_iter_init_append(call, &args);
        const char* parent = "";
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        AddString(&dict, "handle_token", token);
        dbus_message_iter_close_container(&args, &dict);
        return call;
      },
      owner, [&](DBusMessageIter* results) { found = ReadPickedColor(results, &picked); });
  // The portal may report success without a readable colour, which must not pass as a choice.
  if (answer == PortalAnswer::kChosen && !found) answer = PortalAnswer::kFailed;
  if (answer == PortalAnswer::kChosen) *color = picked;
  return answer;
}

}  // namespace gk::dialogs
