/*
 * Routes message boxes to one process-wide handler, falling back to a recorder that displays
 * nothing. The id form of AfxMessageBox fetches its text and calls the text form, which adds the
 * title and calls MessageBox. That picks the handler and passes it non-null strings. The recorder
 * takes scripted answers first, then the style's default button.
 */
#include "platform/user/messagebox.h"

#include <atomic>
#include <iterator>

#include "platform/resources/resources.h"

namespace gk {
namespace {

std::atomic<MessageBoxHandler*> g_handler{nullptr};

const char* NonNull(const char* p) { return p ? p : ""; }

}  // namespace

int DefaultMessageBoxAnswer(UINT type) {
  // Indexed by the low four bits of the type, so the rows must stay in the order MB_OK (0) to
  // MB_RETRYCANCEL (5).
  static const std::vector<int> kButtons[] = {
      {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  const UINT kind = type & MB_TYPEMASK;
  const std::vector<int>& buttons = kind < std::size(kButtons) ? kButtons[kind] : kButtons[0];
  // MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103: kind 3, index 1, so IDNO.
  const size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler) { return g_handler.exchange(handler); }

MessageBoxHandler* InstalledMessageBoxHandler() { return g_handler.load(); }

int MessageBoxRecorder::Show(HWND owner, const char* text, const char* caption, UINT type) {
  std::lock_guard<std::mutex> lock(mutex_);
  int answer = DefaultMessageBoxAnswer(type);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  // Direct callers of Show may pass null, from which a std::string must not be built.
  entries_.push_back(Entry{owner, NonNull(text), NonNull(caption), type, answer});
  return answer;
}

void MessageBoxRecorder::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(answer);
}

std::vector<MessageBoxRecorder::Entry> MessageBoxRecorder::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

void MessageBoxRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  answers_.clear();
}

MessageBoxRecorder& DefaultMessageBoxRecorder() {
  static MessageBoxRecorder* recorder = new MessageBoxRecorder;  // lives until the process ends
  return *recorder;
}

}  // namespace gk

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Loaded once, so a concurrent SetMessageBoxHandler cannot change the pointer between the null
  // test and the call.
  gk::MessageBoxHandler* handler = gk::g_handler.load();
  if (handler == nullptr) handler = &gk::DefaultMessageBoxRecorder();
  return handler->Show(owner, gk::NonNull(text), gk::NonNull(caption), type);
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  const char* title = GkFindString(AfxGetResourceHandle(), gk::AFX_IDS_APP_TITLE, nullptr);
  return MessageBox(nullptr, text, title ? title : gk::kProgramTitle, type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
  const char* text = GkFindString(AfxGetResourceHandle(), promptId, nullptr);
  return AfxMessageBox(text, type, helpId);
}
