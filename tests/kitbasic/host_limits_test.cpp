// Pages run through the embedding entry (kithost) with the limits a host sets for
// downloaded content: stopping a page, its memory, what a page may reach, and
// compiling big pages in time linear in their size.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "Common/kitbasic/io.h"
#include "Common/kitbasic/kithost.h"

namespace {

// Resets the interpreter, runs one page and checks that the run left no tracked block behind, also
// when the page failed.
kithost::RunResult RunPage(const std::string& program, size_t output = 1 << 20) {
  kithost::Reset();
  kithost::RunResult result = kithost::Run(program, output);
  EXPECT_EQ(kithost::TrackedBlocks(), 0u) << program;
  return result;
}

// After any failure the next page runs as usual.
void ExpectUsable() {
  const kithost::RunResult next = RunPage("print \"next\"\n");
  EXPECT_FALSE(next.failed) << next.last_message;
  EXPECT_EQ(next.output, "next\n");
}

}  // namespace

TEST(KitbasicHostLimits, EndlessPagesStopWithTheirErrorAndLine) {
  struct Case {
    const char* program;
    const char* error;
    int first_line, last_line;  // the lines the page may have been running
  };
  const Case cases[] = {
      {"print \"a\"\nlabel top : goto top\n", "Program stopped: it ran too long", 2, 2},
      {"x = 1\ndo\nx = x + 1\nloop\n", "Program stopped: it ran too long", 2, 4},
      {"sub r(n)\nreturn r(n+1)\nend sub\nprint r(1)\n", "Can't allocate memory", 1, 2},
      {"print 1\ndim a(1e6)\n", "Can't allocate memory", 2, 2},
  };
  // Both limits outlast the Reset in RunPage, so setting them once serves the whole loop.
  kithost::SetStepLimit(1000000);
  kithost::SetMemoryLimit(size_t{1} << 20);
  for (const Case& c : cases) {
    const kithost::RunResult r = RunPage(c.program);
    EXPECT_TRUE(r.failed) << c.program;
    EXPECT_EQ(r.first_error, c.error) << c.program << r.last_message;
    EXPECT_GE(r.message_line, c.first_line) << c.program;
    EXPECT_LE(r.message_line, c.last_line) << c.program;
  }
  // Zero lifts a limit. Without this the pages of later tests would still run under these limits.
  kithost::SetStepLimit(0);
  kithost::SetMemoryLimit(0);
  ExpectUsable();
}

TEST(KitbasicHostLimits, StopRequestEndsARunningPageAndItsWait) {
  for (const char* program : {"print 1\nwait 1e9\nprint 2\n", "label top : goto top\n"}) {
    // Run keeps this thread busy until the page ends, so the request comes from a second one. The
    // 60 ms let the page get into its wait or its loop first.
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      kithost::RequestStop();
    });
    const auto start = std::chrono::steady_clock::now();
    const kithost::RunResult r = RunPage(program);
    stopper.join();
    // The first page asks to wait 1e9, so ending within 5 seconds shows that the request also
    // breaks a wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << program;
    EXPECT_TRUE(r.failed) << program;
    EXPECT_EQ(r.first_error, "Program stopped by the user") << program;
    EXPECT_FALSE(kithost::StopRequested()) << "cleared with the run";
  }
  ExpectUsable();
}

TEST(KitbasicHostLimits, DownloadedPagesReachNoPrinterEnvironmentInputOrLibraries) {
  // The callbacks are plain function pointers and cannot capture, hence the static counter.
  // Opening counts the call and succeeds, so a refusal can't come from the printer itself.
  static int opened = 0;
  static const line_printer_ops printer = {[](const char*) { return ++opened > 0; },
                                           [](const char*, size_t) { return true; }, [] { return true; }};
  set_line_printer(&printer);
  setenv("GK_HOST_LIMITS_SECRET", "token", 1);
  struct Case {
    const char* program;
    bool fails;
    const char* output;
  };
  const Case cases[] = {
      {"open #1, printer\nprint #1 \"x\"\nclose #1\n", true, ""},
      {"print \"[\" + peek$(\"env\", \"GK_HOST_LIMITS_SECRET\") + \"]\"\n", false, "[]\n"},
      {"input a$\n", true, ""},
      {"line input a$\n", true, ""},
      {"print peek(#0)\n", true, ""},
      {"poke \"stdout\", \"x\"\n", true, ""},
      {"import mylib\n", true, ""},
  };
  {
    // The limits hold until this block closes; the checks after it depend on that.
    kithost::SandboxScope sandbox(kithost::SandboxPolicy{});
    for (const Case& c : cases) {
      const kithost::RunResult r = RunPage(c.program);
      EXPECT_EQ(r.failed, c.fails) << c.program << r.last_message;
      // A page that fails is checked for its failure alone. The peek$ page succeeds but gets an
      // empty string instead of the variable's value.
      if (!c.fails) EXPECT_EQ(r.output, c.output) << c.program;
    }
  }
  EXPECT_EQ(opened, 0);
  // Without limits the same calls reach them.
  EXPECT_EQ(RunPage("print peek$(\"env\", \"GK_HOST_LIMITS_SECRET\")\n").output, "token\n");
  EXPECT_FALSE(RunPage("open #1, printer\nclose #1\n").failed);
  EXPECT_EQ(opened, 1);
  set_line_printer(nullptr);
  unsetenv("GK_HOST_LIMITS_SECRET");
}

TEST(KitbasicHostLimits, BigPagesCompile) {
  // Many labels and a long string literal: compiling stays linear in the page.
  std::string program;
  // Gives l0 to l19999. The goto below jumps forward to l20000, which is defined after it, over
  // the print between them.
  for (int i = 0; i < 20000; ++i) program += "label l" + std::to_string(i) + "\n";
  program += "a$ = \"" + std::string(1 << 20, 'x') + "\"\n";
  program += "goto l20000\nprint \"skipped\"\nlabel l20000\nprint len(a$)\n";
  const kithost::RunResult r = RunPage(program);
  EXPECT_FALSE(r.failed) << r.last_message;
  // 1 << 20 characters, so nothing of the long literal was cut.
  EXPECT_EQ(r.output, "1048576\n");
  // A duplicate among them is still found.
  EXPECT_TRUE(RunPage("label a\nlabel b\nlabel a\n").failed);
}
