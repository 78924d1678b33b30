// Typing into a long multi-line edit: one character and one line break in the middle
// of about 100,000 characters, wrapped at words and not, and moving by pages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/controls/edit.h"
#include "platform/user/window.h"

namespace {

std::string LongText() {
  std::string text;
  for (int i = 0; i < 2400; ++i) {
    char line[64];
    snprintf(line, sizeof line, "%05d Строка текста number %05d!!!\r\n", i, i);
    text += line;
  }
  return text;
}

HWND MakeEdit(DWORD style) {
  gk::controls::RegisterEditClass();
  HWND edit = CreateWindowEx(0, "Edit", "", WS_POPUP | style, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  const std::string text = LongText();
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessage(edit, EM_SETSEL, text.size() / 2, text.size() / 2);
  return edit;
}

void TypeInTheMiddle(benchmark::State& state) {
  const DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | (state.range(0) ? 0 : ES_AUTOHSCROLL);
  HWND edit = MakeEdit(style);
  for (auto _ : state) {
    SendMessage(edit, WM_CHAR, 'x', 0);
    SendMessage(edit, WM_CHAR, '\r', 0);
    SendMessage(edit, WM_CHAR, '\b', 0);
    SendMessage(edit, WM_CHAR, '\b', 0);
  }
  DestroyWindow(edit);
}
BENCHMARK(TypeInTheMiddle)->Arg(0)->Arg(1)->ArgName("wrapped");

}  // namespace
