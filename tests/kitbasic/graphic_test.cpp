// The graphics window and printing, through BASIC programs: the window's memory
// picture, getbit$ and putbit, keys and mouse events through inkey$, printing into
// PDF files, and the refusal inside a host with limits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Common/kitbasic/graphic.h"
#include "Common/kitbasic/graphic_device.h"
#include "Common/kitbasic/kithost.h"
#include "platform/gdi/printdc.h"
#include "platform/gdi/surface.h"
#include "platform/registry/registry.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/surface.h"
#include "platform/user/windowpos.h"
#include "tests/kitbasic/graphic_run.h"
// The graphics window is cleared in the menu colour of the classic palette its pictures were drawn with.
#include "tests/support/classic_look.h"
#include "tests/support/file_bytes.h"
#include "tests/support/golden.h"
#include "tests/support/registry_home.h"
#include "tests/support/shell_tools.h"

namespace {

using kitbasic_test::GraphicRun;
using kitbasic_test::run_graphic;

class KitbasicGraphic : public gk::test::RegistryHomeTest {
 protected:
  KitbasicGraphic() : RegistryHomeTest("gk-graphic") {}

  static void SetSetting(const char* name, const char* value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\kitbasic", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                             static_cast<DWORD>(std::strlen(value) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The pixels set black in the window at the end of `program`, as rows of '#' and '.'
  // for the area x0..x1, y0..y1.
  static std::string Pixels(const std::string& program, int x0, int y0, int x1, int y1,
                            GraphicRun* run = nullptr) {
    std::string picture;
    GraphicRun r = run_graphic(program, [&] {
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) picture += graphic_pixel(x, y) ? '#' : '.';
        picture += '\n';
      }
    });
    EXPECT_FALSE(r.failed) << program;
    if (run) *run = r;
    return picture;
  }
};

TEST_F(KitbasicGraphic, EdgeCasesOfTheWindow) {
  // With the origin "lb" the dot at 10, 10 lands in column 10, row 90.
  std::string dot;
  run_graphic("open window 100, 100\nwindow origin \"lb\"\ndot 10, 10\n", [&] {
    dot = std::to_string(graphic_pixel(10, 90)) + std::to_string(graphic_pixel(10, 10));
  });
  EXPECT_EQ(dot, "10");

  // A 3 x 2 area gives 2 digits; the first digit's lowest bit is the top-left pixel.
  GraphicRun bits = run_graphic("open window 100, 100\ndot 0, 0\ndot 1, 1\nprint getbit$(0, 0 to 2, 1)\n");
  EXPECT_EQ(bits.output, "3,2:11\n");

  // putbit at a negative position draws only what falls inside the window.
  EXPECT_EQ(Pixels("open window 20, 20\nputbit \"4,4:ffff\" to -2, -1\n", 0, 0, 3, 3),
            "##..\n##..\n##..\n....\n");

  // The corners of a rectangle may come in either order; the right and bottom edges
  // belong to it.
  const std::string one = Pixels("open window 20, 20\nrectangle 10, 10 to 5, 5\n", 4, 4, 11, 11);
  EXPECT_EQ(one, Pixels("open window 20, 20\nrectangle 5, 5 to 10, 10\n", 4, 4, 11, 11));
  EXPECT_EQ(one, "........\n.######.\n.#....#.\n.#....#.\n.#....#.\n.#....#.\n.######.\n........\n");

  // close window without a window warns and the program goes on.
  GraphicRun close = run_graphic("close window\nprint \"on\"\n");
  EXPECT_FALSE(close.failed);
  EXPECT_TRUE(close.has("Warning: Got no window to close"));
  EXPECT_EQ(close.output, "on\n");
}

TEST_F(KitbasicGraphic, TextAlignedCentreCentre) {
  // "cc" centres the text on x and puts its bottom edge at y + font height / 2.
  int left = 1000, right = -1, top = 1000, bottom = -1;
  run_graphic("open window 100, 100\ntext 50, 50, \"HHHH\", \"cc\"\n", [&] {
    const gk::gdi::Surface s = gk::gdi::GetSurface(static_cast<HDC>(graphic_memory_context()));
    ASSERT_TRUE(s);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if ((s.Pixel32(x, y) & 0xFF) < 128) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
  });
  ASSERT_GE(right, left);
  EXPECT_NEAR((left + right + 1) / 2.0, 50, 1.5);
  // Capital letters end on the baseline, a little above the cell's bottom edge at 56.
  EXPECT_LT(bottom, 56);
  EXPECT_GT(bottom, 50);
  EXPECT_GT(top, 40);
}

TEST_F(KitbasicGraphic, CommandErrors) {
  struct Case {
    const char* program;
    const char* message;
  } cases[] = {
      {"dot 1, 1\n", "Error: Got no window to draw"},
      {"print getbit$(0, 0 to 1, 1)\n", "Error: Got no window to draw"},
      {"window origin \"xx\"\n", "Error: invalid window origin"},
      {"open window 10, 0\n", "Error: winheight less than 1 pixel"},
      {"open window 0, 10\n", "Error: winwidth less than 1 pixel"},
      {"open window 10, 10\ntext 1, 1, \"a\", \"zz\"\n", "Error: invalid text-alignement"},
      {"open window 10, 10\nputbit \"1,1:1\" to 0, 0, \"mix\"\n", "Error: Invalid mode for bitblit: 'mix'"},
      {"open window 10, 10\nputbit \"2,2:g\" to 0, 0\n", "Error: Invalid bitmap"},
      {"open window 10, 10\nputbit \"4,4:f\" to 0, 0\n", "Error: Invalid bitmap"},
      {"open window 10, 10\nputbit \"99999999,99999999:f\" to 0, 0\n", "Error: Invalid bitmap"},
      {"open window 10, 10\nopen window 10, 10\n", "Warning: Window already open"},
      {"open window 10, 10, \"fancy12\"\n", "Warning: Don't know font 'fancy' using 'swiss' instead"},
  };
  for (const Case& c : cases) {
    const GraphicRun run = run_graphic(c.program);
    EXPECT_TRUE(run.has(c.message)) << c.program << (run.messages.empty() ? "" : run.messages[0]);
  }
}

TEST_F(KitbasicGraphic, GetbitReadsBackWhatPutbitDrew) {
  const char* program =
      "open window 40, 30\n"
      "a$ = \"5,3:a5c3\"\n"
      "putbit a$ to 10, 10\n"
      "print getbit$(10, 10 to 14, 12)\n"
      "putbit a$ to 10, 10, \"xor\"\n"
      "print getbit$(14, 12 to 10, 10)\n"
      "window origin \"rb\"\n"
      "putbit \"2,1:3\" to 5, 5\n"
      "print getbit$(5, 5 to 4, 5)\n";
  const GraphicRun run = run_graphic(program);
  EXPECT_FALSE(run.failed);
  // 15 pixels need 4 digits; the unused top bit of the last one reads back as 0.
  EXPECT_EQ(run.output, "5,3:a5c3\n5,3:0000\n2,1:3\n");
}

TEST_F(KitbasicGraphic, DrawingMatchesItsGolden) {
  SetSetting("font", "roman16");
  const char* program =
      "open window 120, 90\n"
      "rectangle 4, 4 to 115, 85\n"
      "fill rectangle 10, 10 to 30, 30\n"
      "clear fill rectangle 15, 15 to 25, 25\n"
      "circle 60, 30, 18\n"
      "fill circle 95, 30, 10\n"
      "clear dot 95, 30\n"
      "line 10, 40 to 110, 50\n"
      "new curve\n"
      "line 20, 70\nline 30, 55\nline 40, 70\nclose curve\n"
      "text 110, 80, \"Kit\", \"rb\"\n"
      "window origin \"cc\"\n"
      "dot 0, 20\n";
  run_graphic(program, [] {
    const gk::gdi::Surface s = gk::gdi::GetSurface(static_cast<HDC>(graphic_memory_context()));
    ASSERT_TRUE(s);
    EXPECT_TRUE(gk::test::MatchesGolden(s, "golden/kitbasic/drawing.png"));
    // The window's thread paints the picture into the window's client area.
    HWND hwnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(graphic_window_id()));
    RECT frame{};
    POINT client{0, 0};
    ASSERT_TRUE(GetWindowRect(hwnd, &frame));
    ASSERT_TRUE(ClientToScreen(hwnd, &client));
    const int dx = client.x - frame.left, dy = client.y - frame.top;
    bool shown = false;
    for (int attempt = 0; attempt < 400 && !shown; ++attempt) {
      std::vector<DWORD> pixels;
      int w = 0, h = 0;
      shown = gk::user::CopyWindowSurface(hwnd, &pixels, &w, &h) && w >= dx + s.width && h >= dy + s.height;
      for (int y = 0; shown && y < s.height; ++y)
        for (int x = 0; shown && x < s.width; ++x)
          shown = (pixels[static_cast<size_t>(y + dy) * w + x + dx] & 0xFFFFFF) == (s.Pixel32(x, y) & 0xFFFFFF);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(shown);
  });
}

TEST_F(KitbasicGraphic, InkeyGivesKeysAndMouseEvents) {
  std::atomic<bool> done{false};
  std::thread user([&] {
    // Waits for the window, then types and clicks into it.
    HWND hwnd = nullptr;
    for (int i = 0; i < 500 && !hwnd && !done; ++i) {
      hwnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(graphic_window_id()));
      if (!hwnd) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!hwnd) return;
    auto at = [&](int x, int y) {
      POINT p{x, y};
      ClientToScreen(hwnd, &p);
      return p;
    };
    gk::user::InjectText("q");
    gk::user::InjectKey(VK_LEFT, true);
    gk::user::InjectKey(VK_LEFT, false);
    gk::user::InjectKey(VK_SHIFT, true);  // no key of its own
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at(12, 7));
    gk::user::InjectKey(VK_SHIFT, false);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at(2, 3));
  });
  const GraphicRun run = run_graphic(
      "clear screen\nopen window 50, 50\n"
      "for i = 1 to 4 : a$ = inkey$(5) : print a$ : next i\n"
      "print mousex; \" \"; mousey; \" \"; mouseb; \" \"; mousemod\n"
      "print inkey$(0)\n");
  done = true;
  user.join();
  EXPECT_FALSE(run.failed);
  EXPECT_EQ(run.output, "q\nleft\nMB1d+1:0012,0007\nMB1u+0:0002,0003\n2 3 -1 0\n\n");
}

TEST_F(KitbasicGraphic, PrintingWritesOnePdfPagePerClear) {
  if (!gk::test::HaveTool("pdfinfo") || !gk::test::HaveTool("pdftoppm")) GTEST_SKIP() << "no poppler tools";
  const std::string pdf = home_ + "/drawing.pdf";
  const GraphicRun run = run_graphic("open window 100, 100\nopen printer \"" + pdf +
                                     "\"\n"
                                     "fill rectangle 10, 10 to 40, 40\n"
                                     "clear window\n"
                                     "fill circle 70, 70, 15\n"
                                     "text 10, 95, \"Kit\"\n"
                                     "close printer\nclose window\n");
  ASSERT_FALSE(run.failed) << (run.messages.empty() ? "" : run.messages[0]);
  gk::test::Bytes info;
  ASSERT_TRUE(gk::test::RunShell("pdfinfo '" + pdf + "'", &info));
  const std::string text(info.begin(), info.end());
  const size_t pages = text.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << text;
  EXPECT_EQ(std::atoi(text.c_str() + pages + 6), 2) << text;

  // At 30 dots per inch a window pixel is 2.28 page pixels, after a margin of 5.
  ASSERT_TRUE(gk::test::RunShell("pdftoppm -r 30 -gray '" + pdf + "' '" + home_ + "/page'"));
  auto page = [&](int n) {
    std::ifstream in(home_ + "/page-" + std::to_string(n) + ".pgm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::string pixels(static_cast<size_t>(w) * h, '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return std::make_pair(w, pixels);
  };
  auto at = [](const std::pair<int, std::string>& p, double wx, double wy) {
    const int x = static_cast<int>(5 + wx * 2.28), y = static_cast<int>(5 + wy * 2.28);
    return static_cast<unsigned char>(p.second[static_cast<size_t>(y) * p.first + x]);
  };
  const auto first = page(1), second = page(2);
  EXPECT_LT(at(first, 25, 25), 64);    // inside the rectangle
  EXPECT_GT(at(first, 60, 60), 192);   // outside it
  EXPECT_GT(at(first, 70, 70), 192);   // the circle is on the next page
  EXPECT_LT(at(second, 70, 70), 64);
  EXPECT_GT(at(second, 25, 25), 192);
  EXPECT_GT(at(second, 70, 50), 192);  // above the circle
}

// Without a file the document goes to the spooler's default printer, named by LPDEST.
struct Spooled {
  std::string printer, document;
  int pages = -1;
} g_spooled;

TEST_F(KitbasicGraphic, PrintingWithoutAFileGoesToTheDefaultPrinter) {
  if (!gk::test::HaveTool("pdfinfo")) GTEST_SKIP() << "no poppler tools";
  const char* old = std::getenv("LPDEST");
  const std::string saved = old ? old : "";
  setenv("LPDEST", "office", 1);
  g_spooled = Spooled{};
  gk::gdi::SetPrinterSpooler([](const std::string& printer, const std::string& document, const std::string& pdf) {
    g_spooled.printer = printer;
    g_spooled.document = document;
    gk::test::Bytes info;
    if (gk::test::RunShell("pdfinfo '" + pdf + "'", &info)) {
      const std::string text(info.begin(), info.end());
      const size_t at = text.find("Pages:");
      if (at != std::string::npos) g_spooled.pages = std::atoi(text.c_str() + at + 6);
    }
    return true;
  });
  const GraphicRun run = run_graphic(
      "open window 50, 50\nopen printer\nline 0, 0 to 49, 49\nclear window\nclear window\n"
      "putbit \"1,1:1\" to 3, 3\nclose printer\n");
  gk::gdi::SetPrinterSpooler(nullptr);
  old ? setenv("LPDEST", saved.c_str(), 1) : unsetenv("LPDEST");
  EXPECT_FALSE(run.failed) << (run.messages.empty() ? "" : run.messages[0]);
  EXPECT_EQ(g_spooled.printer, "office");
  EXPECT_EQ(g_spooled.document, "kitbasic grafics");
  EXPECT_EQ(g_spooled.pages, 3);

  // Printing into a file refuses putbit; the line printer cannot open meanwhile.
  const std::string pdf = home_ + "/refused.pdf";
  const std::string open = "open window 50, 50\nopen printer \"" + pdf + "\"\n";
  EXPECT_TRUE(run_graphic(open + "open #3, printer\n").has("Error: cannot open printer: already printing grafics"));
  EXPECT_TRUE(run_graphic(open + "putbit \"1,1:1\" to 3, 3\n").has("Error: Cannot bitblit to printer"));
}

TEST_F(KitbasicGraphic, TemplatesGetNoGraphics) {
  kithost::SandboxPolicy policy;
  kithost::SandboxScope sandbox(policy);
  for (const char* program : {"open window 100, 100\n", "open printer \"x.pdf\"\n", "print getbit$(0,0 to 1,1)\n"}) {
    kithost::Reset();
    const kithost::RunResult run = kithost::Run(program, 1 << 16);
    EXPECT_TRUE(run.failed) << program;
    EXPECT_EQ(run.first_error, "graphics are not available in templates") << program;
    EXPECT_EQ(graphic_window_id(), 0u);
  }
}

TEST_F(KitbasicGraphic, WindowSettingsComeFromTheRegistry) {
  // The font's digits become the font height; the run after starts over.
  SetSetting("font", "modern20");
  GraphicRun run = run_graphic("open window 30, 30\nprint peek(\"fontheight\")\n");
  EXPECT_EQ(run.output, "20\n");
  run = run_graphic("print peek(\"fontheight\")\n");
  EXPECT_EQ(run.output, "10\n");
  // The geometry places the window ("WxH+X+Y", "+X+Y" or "X+Y"); one that does not
  // read keeps the default place 30, 30.
  const struct {
    const char* geometry;
    LONG x, y;
  } places[] = {{"200x100+40+50", 40, 50}, {"+70+80", 70, 80}, {"nonsense", 30, 30}};
  for (const auto& place : places) {
    SetSetting("geometry", place.geometry);
    RECT frame{};
    run = run_graphic("open window 30, 30\ndot 1, 1\n", [&] {
      GetWindowRect(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(graphic_window_id())), &frame);
    });
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(frame.left, place.x) << place.geometry;
    EXPECT_EQ(frame.top, place.y) << place.geometry;
  }
}

}  // namespace
