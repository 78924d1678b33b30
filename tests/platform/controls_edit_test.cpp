// The edit control: typing, keys and the mouse by whole characters, the clipboard and
// undo, notifications, a subclass filtering WM_CHAR, a long multi-line text, and its
// pictures in both looks.
#include <gtest/gtest.h>

#include "platform/gdi/look.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/controls/edit.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/syscolor.h"
#include "platform/kernel/globalmem.h"
#include "platform/user/clipboard.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/scrollbar.h"
#include "platform/user/screen.h"
#include "platform/user/surface.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "tests/support/golden.h"

namespace {

using gk::user::InjectKey;
using gk::user::InjectMouseButtonAt;
using gk::user::MouseButton;
using gk::user::PumpUntilIdle;

// What the parent heard: "EN_CHANGE" and the like, in order.
std::vector<std::string> g_heard;
// ParentProc records notifications for this window alone, so a second edit under the same parent,
// such as the one ExpectLinesOfAFreshLayout makes, leaves g_heard as it is.
HWND g_watched = nullptr;
// Whether the watched edit still had an area waiting to be painted at its latest EN_CHANGE; a
// later one overwrites it.
bool g_paintOwedAtChange = false;

// An unlisted code becomes "?", so an unexpected notification still shows up in the comparison
// instead of being lost.
const char* CodeName(WORD code) {
  switch (code) {
    case EN_SETFOCUS: return "setfocus";
    case EN_KILLFOCUS: return "killfocus";
    case EN_CHANGE: return "change";
    case EN_UPDATE: return "update";
    case EN_MAXTEXT: return "maxtext";
    case EN_HSCROLL: return "hscroll";
    case EN_VSCROLL: return "vscroll";
    default: return "?";
  }
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && reinterpret_cast<HWND>(lParam) == g_watched) {
    g_heard.push_back(CodeName(HIWORD(wParam)));
    // With no rectangle and FALSE for erase, GetUpdateRect merely asks: it neither validates the
    // area nor erases the background, so the check does not disturb what it measures.
    if (HIWORD(wParam) == EN_CHANGE) g_paintOwedAtChange = GetUpdateRect(g_watched, nullptr, FALSE) != FALSE;
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The buffer has one byte more than the text for the terminator, and the length GetWindowText
// returns trims it off again. An empty edit gives a one-byte buffer and then "".
std::string Text(HWND edit) {
  std::string out(static_cast<size_t>(GetWindowTextLength(edit)) + 1, '\0');
  out.resize(static_cast<size_t>(GetWindowText(edit, out.data(), static_cast<int>(out.size()))));
  return out;
}

// The ends are read through pointers because the packed result of EM_GETSEL has 16 bits for each,
// and the long text here runs past 65,535 bytes.
std::pair<DWORD, DWORD> Sel(HWND edit) {
  DWORD a = 0, b = 0;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return {a, b};
}

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Time now moves only by AdvanceTestClock, so double-clicks, timers and the caret do not
    // depend on how fast the machine runs.
    gk::user::SetTestClock(100000);
    gk::user::SetActivationHandler(gk::user::ActivateOnRequest);
    gk::controls::RegisterEditClass();
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = "GkEditTestParent";
    RegisterClass(&wc);
    // The mouse is parked far from the test windows, which lie near the top left, so a position
    // left by an earlier test cannot touch them.
    gk::user::InjectMouseMove(POINT{1900, 1070});
    PumpUntilIdle();
  }
  // The order matters. Clearing g_watched first keeps notifications sent during destruction out of
  // g_heard, the windows must be gone before their class can be unregistered, and the input
  // release covers keys or buttons a failed test left down.
  void TearDown() override {
    g_watched = nullptr;
    if (parent_ != nullptr) DestroyWindow(parent_);
    PumpUntilIdle();
    gk::user::ReleaseAllInput();
    PumpUntilIdle();
    UnregisterClass("GkEditTestParent", nullptr);
    gk::user::UseRealClock();
    g_heard.clear();
  }
  // Made on first use, so a test that never asks for it has no parent window. The size counts on
  // that first call alone; later calls return the same window whatever they pass.
  HWND Parent(int w = 320, int h = 200) {
    if (parent_ == nullptr) {
      parent_ = CreateWindowEx(0, "GkEditTestParent", "", WS_POPUP | WS_VISIBLE, 100, 100, w, h, nullptr, nullptr,
                               nullptr, nullptr);
    }
    return parent_;
  }
  HWND MakeEdit(DWORD style, const char* text = "", int x = 10, int y = 10, int w = 200, int h = 24) {
    HWND edit = CreateWindowEx(WS_EX_CLIENTEDGE, "EDIT", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h,
                               Parent(), reinterpret_cast<HMENU>(static_cast<LONG_PTR>(100 + count_++)), nullptr,
                               nullptr);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns a window.
    EXPECT_NE(edit, nullptr);
    return edit;
  }
  // Modifiers go down before the key and come up after it in reverse order, and a single pump
  // follows the whole chord.
  static void Key(UINT vk, bool shift = false, bool ctrl = false) {
    if (shift) InjectKey(VK_SHIFT, true);
    if (ctrl) InjectKey(VK_CONTROL, true);
    InjectKey(vk, true);
    InjectKey(vk, false);
    if (ctrl) InjectKey(VK_CONTROL, false);
    if (shift) InjectKey(VK_SHIFT, false);
    PumpUntilIdle();
  }
  static POINT ScreenPointOf(HWND edit, DWORD pos) {
    const LRESULT r = SendMessage(edit, EM_POSFROMCHAR, pos, 0);
    // The halves are read as signed because a character scrolled out to the left has a negative x:
    // 0xFFFB must mean -5, not 65531. The added 6 moves the point from the top edge of the line
    // down into it.
    POINT pt{static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r)) + 6};
    ClientToScreen(edit, &pt);
    return pt;
  }
  // A little script: words typed as text ("_" for a space), <Key> with S- and C- for
  // Shift and Ctrl, ^x for Ctrl+letter, @N a click before character N, @N-M a drag
  // from N to M, @@N a double-click at N.
  static void Run(HWND edit, const std::string& script) {
    std::istringstream in(script);
    std::string token;
    while (in >> token) {
      // The step of 1000 before each token keeps a click from joining the click of the token
      // before it into a double-click.
      gk::user::AdvanceTestClock(1000);
      if (token[0] == '@') {
        const bool twice = token.size() > 1 && token[1] == '@';
        // "@1-4" leaves "1-4", which splits at the dash into 1 and 4; "@@10" leaves "10", with no
        // dash, so the whole of it is the start. The numbers are byte offsets, as in EM_GETSEL,
        // and not counts of letters.
        const std::string spec = token.substr(twice ? 2 : 1);
        const size_t dash = spec.find('-');
        const DWORD from = static_cast<DWORD>(std::stoul(spec.substr(0, dash)));
        const POINT a = ScreenPointOf(edit, from);
        InjectMouseButtonAt(MouseButton::kLeft, true, a);
        // The first click is completed and the button pressed again at the same point with the
        // clock standing still. The release further down ends this second press, just as it ends a
        // plain click or a drag.
        if (twice) {
          InjectMouseButtonAt(MouseButton::kLeft, false, a);
          InjectMouseButtonAt(MouseButton::kLeft, true, a);
        }
        const POINT b = dash == std::string::npos ? a : ScreenPointOf(edit, static_cast<DWORD>(std::stoul(spec.substr(dash + 1))));
        if (dash != std::string::npos) gk::user::InjectMouseMove(b);
        InjectMouseButtonAt(MouseButton::kLeft, false, b);
        PumpUntilIdle();
        continue;
      }
      bool shift = false, ctrl = false;
      std::string t = token;
      // Prefixes are stripped until none is left, so "S-C-<Left>" and "CS-<Left>" mean the same.
      // Text to be typed must not begin with one of them, since it would be stripped there too.
      for (;;) {
        if (t.rfind("S-", 0) == 0) { shift = true; t = t.substr(2); continue; }
        if (t.rfind("C-", 0) == 0) { ctrl = true; t = t.substr(2); continue; }
        if (t.rfind("CS-", 0) == 0) { ctrl = shift = true; t = t.substr(3); continue; }
        break;
      }
      if (t.size() == 2 && t[0] == '^') {
        // Virtual key codes of letters are the capital ASCII letters, so "^a" presses 'A' with
        // Ctrl. The cast keeps toupper from getting a negative value, which is undefined.
        Key(static_cast<UINT>(std::toupper(static_cast<unsigned char>(t[1]))), false, true);
      } else if (t.size() > 2 && t.front() == '<' && t.back() == '>') {
        const std::string name = t.substr(1, t.size() - 2);
        struct Named { const char* name; UINT vk; };
        static const Named kKeys[] = {{"Left", VK_LEFT}, {"Right", VK_RIGHT}, {"Up", VK_UP}, {"Down", VK_DOWN},
                                      {"Home", VK_HOME}, {"End", VK_END}, {"PgUp", VK_PRIOR}, {"PgDn", VK_NEXT},
                                      {"Back", VK_BACK}, {"Del", VK_DELETE}, {"Enter", VK_RETURN}};
        UINT vk = 0;
        for (const Named& k : kKeys) {
          if (name == k.name) vk = k.vk;
        }
        // An unknown key name leaves vk at 0. The assertion ends this script, but it returns from
        // Run alone, so the calling test goes on to its own checks.
        ASSERT_NE(vk, 0u) << name;
        Key(vk, shift, ctrl);
      } else {
        // The script is split at white space, so a space to be typed has to be written as "_" and
        // is put back here.
        for (char& c : t) {
          if (c == '_') c = ' ';
        }
        gk::user::InjectText(t);
        PumpUntilIdle();
      }
    }
  }
  // The line starts of `edit` after its edits are those of a new edit given its text.
  void ExpectLinesOfAFreshLayout(HWND edit, DWORD style, int w, int h) {
    // Style and size must be those of `edit`, because the width decides where lines wrap.
    HWND fresh = MakeEdit(style, "", 10, 10, w, h);
    const std::string now = Text(edit);
    SendMessage(fresh, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(now.c_str()));
    const LRESULT lines = SendMessage(edit, EM_GETLINECOUNT, 0, 0);
    // Equal counts come first, so that each index in the loop below is a line in both edits.
    ASSERT_EQ(SendMessage(fresh, EM_GETLINECOUNT, 0, 0), lines);
    for (LRESULT i = 0; i < lines; ++i) {
      ASSERT_EQ(SendMessage(edit, EM_LINEINDEX, i, 0), SendMessage(fresh, EM_LINEINDEX, i, 0)) << i;
    }
    // If an assertion above returns early, this edit stays until TearDown destroys the parent.
    DestroyWindow(fresh);
  }
  // Owned by the fixture; destroying it in TearDown also destroys the edits still inside it.
  HWND parent_ = nullptr;
  // Added to 100 to give the edits of one test different control ids.
  int count_ = 0;
};

// Expected positions are byte offsets. "привет" is 12 bytes, so two Left keys take the caret from
// 12 to 8, and Shift+Left then extends to 6, giving 6 to 8.
TEST_F(EditTest, KeyAndMouseSequencesGiveTextCaretAndSelection) {
  struct Case {
    DWORD style;
    const char* initial;
    const char* script;
    const char* text;
    // Compared without regard to direction: the row with 1, 0 selects backwards from 1 and matches
    // a reported 0, 1.
    DWORD selStart, selEnd;
  };
  // A line break is one step for the caret: after "ab" and Enter it stands at 4, Left takes it to
  // 2 and Right back to 4. The clipboard outlives a case, so each row that pastes also copies or
  // cuts first. The double-click row hits byte 10, inside the first letter of "два", and selects 9
  // to 16: six bytes of word and the space.
  const Case cases[] = {
      {ES_AUTOHSCROLL, "", "abc", "abc", 3, 3},
      // Cyrillic letters are two bytes: the caret steps over whole characters.
      {ES_AUTOHSCROLL, "", "привет <Left> <Left> S-<Left>", "привет", 6, 8},
      {ES_AUTOHSCROLL, "", "a😀b <Left> <Back>", "ab", 1, 1},
      {ES_AUTOHSCROLL, "", "a😀b <Home> <Right> <Del>", "ab", 1, 1},
      {ES_AUTOHSCROLL, "", "one_two_three C-<Left> C-<Left>", "one two three", 4, 4},
      {ES_AUTOHSCROLL, "", "one_two_three <Home> C-<Right> CS-<Right>", "one two three", 4, 8},
      {ES_AUTOHSCROLL, "", "one_two C-<Back>", "one ", 4, 4},
      {ES_AUTOHSCROLL, "", "слово <Left> S-<Home> <Right>", "слово", 8, 8},
      {ES_AUTOHSCROLL, "", "hello <Home> S-<End> ^c <End> ^v", "hellohello", 10, 10},
      {ES_AUTOHSCROLL, "", "hello <Home> S-<Right> S-<Right> ^x <End> ^v", "llohe", 5, 5},
      {ES_AUTOHSCROLL, "", "abc ^a x", "x", 1, 1},
      {ES_AUTOHSCROLL, "", "abc ^a ^c ^v ^v", "abcabc", 6, 6},
      // One undo level: typing is one step, undo again redoes.
      {ES_AUTOHSCROLL, "", "abc ^z", "", 0, 0},
      {ES_AUTOHSCROLL, "", "abc <Back> ^z", "abc", 3, 3},
      {ES_AUTOHSCROLL, "", "abc <Back> ^z ^z", "ab", 2, 2},
      {ES_AUTOHSCROLL, "", "abc <Home> <Del> <Right> S-<Left>", "bc", 1, 0},
      {ES_AUTOHSCROLL | ES_NUMBER, "", "1a2в3", "123", 3, 3},
      {ES_AUTOHSCROLL | ES_UPPERCASE, "", "abпрё", "ABПРЁ", 8, 8},
      {ES_AUTOHSCROLL | ES_LOWERCASE, "", "ABПРЁ", "abпрё", 8, 8},
      {ES_AUTOHSCROLL | ES_READONLY, "xyz", "abc <Back> ^a", "xyz", 0, 3},
      {ES_AUTOHSCROLL, "", "ab <Enter>", "ab", 2, 2},
      // The mouse; a double-click takes the word with the spaces after it.
      {ES_AUTOHSCROLL, "abcdef", "@3", "abcdef", 3, 3},
      {ES_AUTOHSCROLL, "abcdef", "@1-4", "abcdef", 1, 4},
      {ES_AUTOHSCROLL, "один два три", "@@10", "один два три", 9, 16},
      {ES_AUTOHSCROLL, "abcdef", "@4 S-<Home> x", "xef", 1, 1},
      // Multi-line.
      {ES_MULTILINE | ES_AUTOHSCROLL, "", "ab <Enter> cd <Up> <End>", "ab\r\ncd", 2, 2},
      {ES_MULTILINE | ES_AUTOHSCROLL, "", "abc <Enter> d <Up> <Down>", "abc\r\nd", 6, 6},
      {ES_MULTILINE | ES_AUTOHSCROLL, "", "ab <Enter> cd C-<Home> CS-<End>", "ab\r\ncd", 0, 6},
      {ES_MULTILINE | ES_AUTOHSCROLL, "", "ab <Enter> <Back>", "ab", 2, 2},
      {ES_MULTILINE | ES_AUTOHSCROLL, "", "ab <Enter> <Left> <Right>", "ab\r\n", 4, 4},
      {ES_MULTILINE | ES_AUTOHSCROLL, "", "ab <Enter> <Left> <Del>", "ab", 2, 2},
      {ES_MULTILINE | ES_AUTOHSCROLL, "", "ab <Enter> cd @1-5", "ab\r\ncd", 1, 5},
  };
  for (const Case& c : cases) {
    // Multi-line cases get a taller edit, so that two lines can be seen and reached by the mouse.
    HWND edit = MakeEdit(c.style, c.initial, 10, 10, 200, (c.style & ES_MULTILINE) ? 60 : 24);
    // Injected keys go to the window with the focus, so it must be set before the script runs.
    SetFocus(edit);
    PumpUntilIdle();
    Run(edit, c.script);
    const auto sel = Sel(edit);
    EXPECT_EQ(Text(edit), c.text) << c.script;
    EXPECT_EQ(std::min(sel.first, sel.second), std::min(c.selStart, c.selEnd)) << c.script;
    EXPECT_EQ(std::max(sel.first, sel.second), std::max(c.selStart, c.selEnd)) << c.script;
    // The next case builds its edit at the same place, so this one has to go first or the two
    // would overlap under the mouse.
    DestroyWindow(edit);
    PumpUntilIdle();
  }
}

TEST_F(EditTest, MessagesOfTextSelectionLimitAndLines) {
  HWND edit = MakeEdit(ES_AUTOHSCROLL, "привет");
  g_watched = edit;
  // Positions inside a character go to its start; -1 as the caret is the end.
  SendMessage(edit, EM_SETSEL, 3, -1);
  // Byte 3 is the second half of the second letter, which starts at 2.
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{2, 12}));
  // TRUE makes the replacement undoable, which the undo checks below need.
  SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("a\r\nb"));
  EXPECT_EQ(Text(edit), "пa");  // a single line ends at the first line break
  EXPECT_TRUE(SendMessage(edit, EM_CANUNDO, 0, 0));
  EXPECT_TRUE(SendMessage(edit, EM_GETMODIFY, 0, 0));
  EXPECT_TRUE(SendMessage(edit, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(edit), "привет");
  SendMessage(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_FALSE(SendMessage(edit, EM_CANUNDO, 0, 0));
  // WM_GETTEXT never cuts a character in half.
  char small[4] = {};
  // Four bytes hold three of text and the terminator. The first letter takes two and the second
  // would need two more, so the copy stops at 2.
  EXPECT_EQ(SendMessage(edit, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 2);
  EXPECT_STREQ(small, "п");
  // The limit counts bytes and never cuts a character; EN_MAXTEXT tells.
  SendMessage(edit, EM_LIMITTEXT, 13, 0);
  EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 13);
  SendMessage(edit, EM_SETSEL, 12, 12);
  g_heard.clear();
  // The text is 12 bytes and the limit 13, which leaves one byte. "ж" needs two, so nothing goes
  // in, not even the "a" after it that would have fitted, and no update or change is told.
  SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("жa"));
  EXPECT_EQ(Text(edit), "привет");
  EXPECT_EQ(g_heard, std::vector<std::string>{"maxtext"});
  // Zero asks for the largest limit, not for an edit that takes nothing.
  SendMessage(edit, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"));
  // Unlike EM_REPLACESEL, WM_SETTEXT starts afresh: the text counts as unmodified and there is
  // nothing to undo.
  EXPECT_FALSE(SendMessage(edit, EM_GETMODIFY, 0, 0));
  EXPECT_FALSE(SendMessage(edit, EM_CANUNDO, 0, 0));
  // Password: the text is kept, the clipboard gets none of it.
  SendMessage(edit, EM_SETPASSWORDCHAR, '*', 0);
  EXPECT_EQ(SendMessage(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
  // Emptied first, so that text found afterwards could have come only from the WM_COPY below.
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  SendMessage(edit, EM_SETSEL, 0, -1);
  SendMessage(edit, WM_COPY, 0, 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  // Zero takes the password character away. The whole text is still selected from the EM_SETSEL
  // above, and that is what WM_CUT removes.
  SendMessage(edit, EM_SETPASSWORDCHAR, 0, 0);
  SendMessage(edit, WM_CUT, 0, 0);
  EXPECT_EQ(Text(edit), "");
  SendMessage(edit, WM_PASTE, 0, 0);
  // The first paste leaves the caret behind its text, so the second one appends and gives
  // "abcabc".
  SendMessage(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit), "abcabc");
  SendMessage(edit, EM_SETSEL, 1, 2);
  SendMessage(edit, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(edit), "acabc");
  SendMessage(edit, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLong(edit, GWL_STYLE) & ES_READONLY);
  SendMessage(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit), "acabc");
  SendMessage(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(5, 7));
  EXPECT_EQ(SendMessage(edit, EM_GETMARGINS, 0, 0), MAKELONG(5, 7));
  // The first character starts where the left margin of 5 ends.
  EXPECT_EQ(LOWORD(SendMessage(edit, EM_POSFROMCHAR, 0, 0)), 5);
  HFONT font = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
  SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(edit, WM_GETFONT, 0, 0)), font);
  EXPECT_EQ(SendMessage(edit, WM_GETDLGCODE, 0, 0), DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS);

  // Lines of a multi-line edit.
  HWND multi = MakeEdit(ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, "один\r\nдва\r\n\r\nfour", 10, 40, 200, 60);
  EXPECT_TRUE(SendMessage(multi, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
  // The lines start at bytes 0, 10, 18 and 20: "один" is 8 bytes and its break 2, "два" is 6 and
  // its break 2, and the empty line is a break alone.
  EXPECT_EQ(SendMessage(multi, EM_GETLINECOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessage(multi, EM_LINEINDEX, 1, 0), 10);
  EXPECT_EQ(SendMessage(multi, EM_LINEINDEX, 4, 0), -1);
  // EM_LINELENGTH takes a character position, not a line number: 10 lies in "два", which is 6
  // bytes without its break, and 18 is the empty line.
  EXPECT_EQ(SendMessage(multi, EM_LINELENGTH, 10, 0), 6);
  EXPECT_EQ(SendMessage(multi, EM_LINELENGTH, 18, 0), 0);
  EXPECT_EQ(SendMessage(multi, EM_LINEFROMCHAR, 20, 0), 3);
  // EM_GETLINE reads the size of the buffer from its first two bytes and adds no terminator, so
  // the result is compared by its length.
  char line[16];
  *reinterpret_cast<WORD*>(line) = sizeof line;
  EXPECT_EQ(SendMessage(multi, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 6);
  EXPECT_EQ(std::string(line, 6), "два");
  const LRESULT at = SendMessage(multi, EM_POSFROMCHAR, 10, 0);
  // The point goes 2 down from the top edge of the line so that it falls inside. The answer has
  // the character in its low half and the line in its high half.
  const LRESULT back = SendMessage(multi, EM_CHARFROMPOS, 0, MAKELPARAM(LOWORD(at), HIWORD(at) + 2));
  EXPECT_EQ(LOWORD(back), 10);
  EXPECT_EQ(HIWORD(back), 1);
  g_watched = multi;
  g_heard.clear();
  EXPECT_TRUE(SendMessage(multi, EM_LINESCROLL, 0, 2));
  EXPECT_EQ(SendMessage(multi, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  EXPECT_EQ(g_heard, std::vector<std::string>{"vscroll"});
  // Moving the caret does not scroll by itself; EM_SCROLLCARET brings it into view.
  SendMessage(multi, EM_SETSEL, 0, 0);
  SendMessage(multi, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(SendMessage(multi, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(EditTest, ChangeIsToldOncePerChangeAfterDrawingAndNeverForTheSelection) {
  HWND edit = MakeEdit(ES_AUTOHSCROLL);
  g_watched = edit;
  SetFocus(edit);
  PumpUntilIdle();
  EXPECT_EQ(g_heard, std::vector<std::string>{"setfocus"});
  g_heard.clear();
  gk::user::InjectText("аб");
  PumpUntilIdle();
  // Two letters are four bytes, yet there are two pairs: the notifications go by characters.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"update", "change", "update", "change"}));
  EXPECT_FALSE(g_paintOwedAtChange);
  g_heard.clear();
  // A selection by message, by Shift with an arrow and its removal with -1 all leave the text
  // alone, so nothing may be heard.
  SendMessage(edit, EM_SETSEL, 0, -1);
  Key(VK_LEFT, true);
  SendMessage(edit, EM_SETSEL, -1, 0);
  EXPECT_TRUE(g_heard.empty());
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x"));
  SendMessage(edit, EM_SETSEL, 0, -1);
  SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("yz"));
  EXPECT_EQ(g_heard, (std::vector<std::string>{"update", "change", "update", "change"}));
  g_heard.clear();
  SetFocus(nullptr);
  PumpUntilIdle();
  EXPECT_EQ(g_heard, std::vector<std::string>{"killfocus"});
}

// The edit's own procedure, to which DigitsOnly passes what it lets through. It must be set before
// the subclassed edit gets its next message.
WNDPROC g_editProc = nullptr;

LRESULT CALLBACK DigitsOnly(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Codes below 0x20 pass, because Backspace arrives as WM_CHAR 8 and has to keep working. Arrow
  // keys come as WM_KEYDOWN and are not looked at here.
  if (message == WM_CHAR && wParam >= 0x20 && (wParam < '0' || wParam > '9')) return 0;
  return CallWindowProc(g_editProc, hwnd, message, wParam, lParam);
}

TEST_F(EditTest, ASubclassThatSwallowsNonDigitsKeepsOnlyDigits) {
  HWND edit = MakeEdit(ES_AUTOHSCROLL);
  g_editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DigitsOnly)));
  SetFocus(edit);
  PumpUntilIdle();
  // The typing leaves "123" with the caret at 3, Left moves it to 2, the x is swallowed, and
  // Backspace removes the 2, which gives "13" with the caret at 1.
  Run(edit, "1a2-б3 <Left> x <Back>");
  EXPECT_EQ(Text(edit), "13");
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{1, 1}));
}

TEST_F(EditTest, DraggingPastTheEdgeScrollsAndExtendsTheSelection) {
  HWND edit = MakeEdit(ES_AUTOHSCROLL, "Длинная строка, которая не помещается в поле целиком", 10, 10, 100, 24);
  SetFocus(edit);
  PumpUntilIdle();
  InjectMouseButtonAt(MouseButton::kLeft, true, ScreenPointOf(edit, 0));
  POINT outside = ScreenPointOf(edit, 0);
  // The edit is 100 wide, so 150 from the first character is well outside it.
  outside.x += 150;  // right of the control
  gk::user::InjectMouseMove(outside);
  PumpUntilIdle();
  const DWORD first = Sel(edit).second;
  // The mouse stays still with the button down, so further scrolling has to come from time
  // passing. Small steps with a pump after each let it advance bit by bit.
  for (int i = 0; i < 60; ++i) {
    gk::user::AdvanceTestClock(100);
    PumpUntilIdle();
  }
  InjectMouseButtonAt(MouseButton::kLeft, false, outside);
  PumpUntilIdle();
  EXPECT_GT(Sel(edit).second, first);
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{0, static_cast<DWORD>(GetWindowTextLength(edit))}));
  EXPECT_GT(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);  // the first character shown
}

// A long text: lines of 50 bytes, Cyrillic included, about 100,000 characters.
std::string LongText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    // A line is 49 bytes and a terminator, so 64 is enough while the number keeps to five digits.
    char line[64];
    snprintf(line, sizeof line, "%05d Строка текста number %05d!!!\r\n", i, i);
    text += line;
  }
  return text;
}

TEST_F(EditTest, AHundredThousandCharacterTextScrollsToItsEndAndKeepsItsLines) {
  const std::string text = LongText(2400);
  HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, "", 10, 10, 280, 120);
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_EQ(static_cast<size_t>(GetWindowTextLength(edit)), text.size());
  const LRESULT lines = SendMessage(edit, EM_GETLINECOUNT, 0, 0);
  // The last of the 2400 lines also ends in a break, so an empty line follows it.
  EXPECT_EQ(lines, 2401);
  SetFocus(edit);
  PumpUntilIdle();
  Key(VK_END, false, true);
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{static_cast<DWORD>(text.size()), static_cast<DWORD>(text.size())}));
  const LRESULT first = SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  RECT rect;
  SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
  // The height of a line is the distance between the tops of two neighbouring lines. Both are in
  // view, so their positions are small and not negative.
  const LRESULT height = HIWORD(SendMessage(edit, EM_POSFROMCHAR, SendMessage(edit, EM_LINEINDEX, first + 1, 0), 0)) -
                         HIWORD(SendMessage(edit, EM_POSFROMCHAR, SendMessage(edit, EM_LINEINDEX, first, 0), 0));
  // At the end of the text the view holds as many whole lines as fit in the formatting rectangle,
  // and the last of them is the last line.
  EXPECT_EQ(first, lines - (rect.bottom - rect.top) / height);
  // Typing at the end, a line break in the middle and page keys keep the line table
  // the same as laying the whole text out again would.
  Run(edit, "конец <PgUp> <PgUp> <Enter> C-<Home> <PgDn> <Del> <Del>");
  EXPECT_LT(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), first);
  ExpectLinesOfAFreshLayout(edit, ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 280, 120);
}

TEST_F(EditTest, TheOwnVerticalBarFollowsTheLinesAndItsThumbScrolls) {
  HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL, "одна строка", 10, 10, 200, 80);
  PumpUntilIdle();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 0);  // everything fits: the bar stays, with nothing to scroll
  const std::string text = LongText(100);
  SetWindowText(edit, text.c_str());
  SendMessage(edit, EM_LINESCROLL, 0, 30);
  si.fMask = SIF_ALL;
  GetScrollInfo(edit, SB_VERT, &si);
  // 100 lines with a break after each make 101, numbered 0 to 100, and the range ends at the last
  // number.
  EXPECT_EQ(si.nMax, 100);
  EXPECT_EQ(si.nPos, 30);
  const int visible = static_cast<int>(si.nPage);
  EXPECT_GT(visible, 1);
  // Dragging the thumb to the bottom of its channel shows the last lines.
  RECT w{};
  GetWindowRect(edit, &w);
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  // The same range, page and position as the edit's own bar, so the layout computed here puts the
  // thumb where the control has it.
  gk::user::ScrollState state;
  state.max = 100;
  state.page = static_cast<UINT>(visible);
  state.pos = 30;
  // The bar inside the client edge, at the right.
  const gk::user::ScrollLayout bar =
      gk::user::LayoutScrollBar(RECT{w.right - 2 - cx, w.top + 2, w.right - 2, w.bottom - 2}, true, state);
  // A thumb without height would leave no point to press.
  ASSERT_LT(bar.thumb.top, bar.thumb.bottom);
  const int barX = (bar.thumb.left + bar.thumb.right) / 2;
  const POINT thumb{barX, (bar.thumb.top + bar.thumb.bottom) / 2};
  InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, thumb);
  // Only y changes, so the drag stays in line with the bar. It goes 40 past the bottom of the
  // window, and the thumb stops at the end of its channel.
  gk::user::InjectMouseMove(POINT{barX, w.bottom + 40});
  InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, POINT{barX, w.bottom + 40});
  PumpUntilIdle();
  EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 101 - visible);
  si.fMask = SIF_POS;
  GetScrollInfo(edit, SB_VERT, &si);
  EXPECT_EQ(si.nPos, 101 - visible);
}

TEST_F(EditTest, WrappedLinesFollowEditsAsAFreshLayoutWould) {
  const char* words = "Съешь же ещё этих мягких французских булок, да выпей чаю. The quick brown fox jumps.\r\n";
  std::string text;
  for (int i = 0; i < 20; ++i) text += words;
  // Without ES_AUTOHSCROLL a multi-line edit wraps at its width, here 150.
  HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL, "", 10, 10, 150, 100);
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  EXPECT_GT(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 40);
  SetFocus(edit);
  PumpUntilIdle();
  // The edits fall in two places, first inside a wrapped paragraph and then at the very start, so
  // line starts after both have to move while the later paragraphs keep their breaks.
  Run(edit, "<Down> <Down> <End> добавим_ещё_немного_слов <Enter> C-<Home> <Del> <Del> <Del> <Del> <Del> <Del>");
  ExpectLinesOfAFreshLayout(edit, ES_MULTILINE | ES_AUTOVSCROLL, 150, 100);
}

// Builds its own top-level window, separate from the fixture's parent, and the caller destroys it.
HWND PictureWindow(const char* cls) {
  HWND top = CreateWindowEx(0, cls, "", WS_POPUP | WS_VISIBLE, 60, 60, 240, 190, nullptr, nullptr, nullptr, nullptr);
  struct Made { const char* text; DWORD style; int y; int h; };
  const Made made[] = {
      {"Фокус и курсор", ES_AUTOHSCROLL, 8, 23},
      {"Выделенный текст", ES_AUTOHSCROLL | ES_NOHIDESEL, 38, 23},
      {"Только чтение", ES_AUTOHSCROLL | ES_READONLY, 68, 23},
      {"Недоступно", ES_AUTOHSCROLL | WS_DISABLED, 98, 23},
      {"Несколько строк текста переносятся по словам", ES_MULTILINE | ES_READONLY, 128, 52},
  };
  // One for each row of `made`, in the same order; the indices below rely on it.
  HWND edits[5];
  int i = 0;
  for (const Made& m : made) {
    edits[i++] = CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", m.text, WS_CHILD | WS_VISIBLE | m.style, 8, m.y, 224, m.h,
                                top, nullptr, nullptr, nullptr);
  }
  // Ten bytes are the first five letters. ES_NOHIDESEL keeps them highlighted although the focus
  // goes to another edit.
  SendMessage(edits[1], EM_SETSEL, 0, 10);
  SetFocus(edits[0]);
  // Byte 5 is inside the third letter, so the caret goes to its start at 4.
  SendMessage(edits[0], EM_SETSEL, 5, 5);
  return top;
}

TEST_F(EditTest, PicturesInBothLooks) {
  const struct {
    const char* classic;
    const char* golden;
  } looks[] = {{"0", "golden/controls/edit_flat.png"}, {"1", "golden/controls/edit_classic.png"}};
  // The look outlasts the windows, so it is put back at the end for the tests that follow.
  const gk::gdi::Look before = gk::gdi::ActiveLook();
  for (const auto& look : looks) {
    gk::gdi::SetActiveLook(look.classic[0] == '1' ? gk::gdi::Look::kClassic : gk::gdi::Look::kFlat);
    // A new window for each look, so nothing drawn or measured under the other one remains.
    HWND top = PictureWindow("GkEditTestParent");
    // Painting has to finish before the surface is compared. The test clock stands still
    // meanwhile, so the caret is caught in the same phase on each run.
    PumpUntilIdle();
    // EXPECT lets a mismatch in one look go on to the other and to restoring the look.
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(top), look.golden)) << look.golden;
    DestroyWindow(top);
    PumpUntilIdle();
  }
  gk::gdi::SetActiveLook(before);
}

}  // namespace
