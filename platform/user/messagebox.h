// Message boxes. Every MessageBox and AfxMessageBox goes through one installable
// handler: the window system installs the one that shows real boxes; until then, and
// in tests, the default handler is a recorder that keeps every box it is asked for
// and answers with a scripted button or the style's default button.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// Buttons.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button (first, second, third).
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows `text` with `caption` (null texts count as empty) and answers the button pressed.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The class library's box, captioned with the program's title. The string-id form shows string `promptId` of the program's resources
// (an empty text when the table has none).
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));

namespace gk {

// The caption of AfxMessageBox: string AFX_IDS_APP_TITLE of the program's resources,
// or kProgramTitle when the table has none.
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
constexpr const char* kProgramTitle = "Glimmerkit";

// The button `type` makes default: its MB_DEFBUTTONn entry among its buttons, the
// first button when there are fewer.
int DefaultMessageBoxAnswer(UINT type);

class MessageBoxHandler {
 public:
  virtual ~MessageBoxHandler() = default;
  // Called on the thread that asked for the box; answers an ID* value.
  virtual int Show(HWND owner, const char* text, const char* caption, UINT type) = 0;
};

// Installs `handler` (not owned; it must outlive its use) and returns the one it
// replaces; nullptr goes back to the default recorder.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler);
// The handler installed, nullptr while the default recorder answers.
MessageBoxHandler* InstalledMessageBoxHandler();

// Keeps every box; safe to use from several threads.
class MessageBoxRecorder : public MessageBoxHandler {
 public:
  struct Entry {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int answer;
  };

  int Show(HWND owner, const char* text, const char* caption, UINT type) override;

  // The next boxes answer these buttons in order; after them, the default button.
  void QueueAnswer(int answer);
  std::vector<Entry> Entries() const;
  void Clear();  // forgets the entries and the queued answers

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::deque<int> answers_;
};

// The recorder that serves while no other handler is installed.
MessageBoxRecorder& DefaultMessageBoxRecorder();

}  // namespace gk
