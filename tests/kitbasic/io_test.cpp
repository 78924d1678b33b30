/*
 * Tests streams, printing, input, the line printer and the console by building command lists by
 * hand instead of compiling BASIC text. Helpers append commands, run() executes them, and the
 * checks then read the output buffer, the recorded messages and the last stream error. The
 * interpreter's state is global, so a scenario starts with fresh(), which SetUp has already called
 * once, and nothing that is appended takes effect before run(). Files live in a directory of their
 * own for each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"
#include "tests/kitbasic/script_fixture.h"
#include "tests/support/file_bytes.h"

namespace {

// Messages from the interpreter, one entry for each call of the sink. fresh() empties it.
std::vector<std::string> g_lines;
void record_line(const char *text, void *) { g_lines.emplace_back(text); }


// A line printer that keeps what it receives.
struct PrinterRecord {
  bool available = true;
  int opened = 0, closed = 0;
  std::string document, bytes;
} g_printer;
// The callbacks can't capture, so they work on g_printer. Setting available to false makes opening
// fail without counting it.
const line_printer_ops recording_printer = {
    [](const char *name) {
      if (!g_printer.available) return false;
      ++g_printer.opened;
      g_printer.document = name;
      return true;
    },
    [](const char *bytes, size_t n) {
      g_printer.bytes.append(bytes, n);
      return true;
    },
    [] {
      ++g_printer.closed;
      return true;
    }};

std::string read_file(const std::string &path) { return gk::test::ReadText(path); }

class KitbasicIo : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run side by side out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("gk-io-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    g_printer = PrinterRecord{};
    set_line_printer(&recording_printer);
    fresh();
  }
  void TearDown() override {
    // The session ends while the buffer, the printer and the directory are still in place, and
    // they are taken away after it.
    kitbasic_test::end_session();
    set_output_buffer(nullptr, 0);
    set_line_printer(nullptr);
    set_standard_files(nullptr, nullptr);
    std::filesystem::remove_all(dir_);
  }

  // A fresh interpreter with the output collected in `buffer_`.
  void fresh(bool with_buffer = true) {
    // Frees what an earlier scenario allocated before the interpreter is set up anew, so commands
    // have to be appended after this call.
    kitbasic_test::release_all_tracked();
    g_lines.clear();
    set_message_sink(record_line, nullptr);
    host_init();
    // These two push the operands made by str and dbl. Tests that use DBLADD, POP or BELL install
    // a handler for it themselves.
    install_command_handler(PUSHSTR, kitbasic_test::push_str);
    install_command_handler(PUSHDBL, kitbasic_test::push_dbl);
    // Without a buffer, text printed to a stream goes into its file; with one, the buffer takes
    // it.
    set_output_buffer(with_buffer ? buffer_ : nullptr, sizeof buffer_);
  }

  // Appends a command that pushes the text at run time. Operands are appended in the order in
  // which they are to be pushed, before the command that takes them.
  static void str(const char *text) {
    append_command(PUSHSTR)->pointer = copy_text(text);
  }
  static void dbl(double value) {
    // The command keeps a pointer, so the number needs memory that lives until the run. As a
    // tracked block it is freed with the rest.
    double *slot = static_cast<double *>(tracked_alloc(sizeof(double)));
    *slot = value;
    append_command(PUSHDBL)->pointer = slot;
  }
  static void print_number(double v) { dbl(v); emit_print('d'); }
  static void print_string(const char *s) { str(s); emit_print('s'); }

  // open #n, name$, mode$ with its result printed (the function form).
  static void open_numbered(double n, const std::string &name, const char *mode) {
    dbl(n);
    str(name.c_str());
    str(mode);
    // Bit 1 goes with a pushed stream number and bit 2 with a pushed mode. The printer tests use 1
    // | 8 and push just the number.
    emit_open(1 | 2);
  }
  // Leaves out the number, so the interpreter picks a free stream.
  static void open_free(const std::string &name, const char *mode) {
    str(name.c_str());
    str(mode);
    emit_open(2);
  }
  // Makes stream n current for the commands that body appends, for reading if input is 1 and for
  // writing if it is 0. The body is called here, while the list is being built, so that its
  // commands land between the push and the pop.
  static void on_stream(double n, int input, const std::function<void()> &body) {
    dbl(n);
    append_command(cPUSHSTREAM)->args = input;
    body();
    append_command(cPOPSTREAM)->args = input;
  }
  static void close_stream(double n) {
    dbl(n);
    append_command(CLOSE);
  }

  static int run() { return kitbasic_test::run_as_host(); }

  std::string output() const { return std::string(buffer_, output_buffer_length()); }
  static bool said(const std::string &text) {
    for (const std::string &line : g_lines)
      if (line.size() >= text.size() + 3 &&
          line.compare(line.size() - text.size() - 1, text.size(), text) == 0)
        return true;
    return false;
  }
  std::string path(const char *name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  char buffer_[4096];
};

TEST_F(KitbasicIo, PrintItemsInTheBuffer) {
  struct Case { const char *what; std::function<void()> build; const char *expected; };
  // A blank separates two numbers in a row: 3 and 4 give "3 4", but "3x4" with a string between
  // them. Whole numbers strictly between -2147483648 and 2147483647 print in full; the bounds
  // themselves already switch to six significant digits with a three-digit exponent.
  const Case cases[] = {
      {"two numbers", [] { print_number(3); print_number(4); }, "3 4"},
      {"string between", [] { print_number(3); print_string("x"); print_number(4); }, "3x4"},
      {"string then number", [] { print_string("a"); print_number(-7); }, "a-7"},
      {"fraction", [] { print_number(1.5); }, "1.5"},
      {"large", [] { print_number(1e20); }, "1e+020"},
      {"int bounds", [] { print_number(2147483646); print_number(-2147483647); },
       "2147483646 -2147483647"},
      {"outside int", [] { print_number(2147483647); print_number(-2147483648.0); },
       "2.14748e+009 -2.14748e+009"},
      {"tab and line end", [] { print_string("a"); emit_print('t'); emit_print('n'); },
       "a\t\n"},
      {"using", [] { dbl(1234.5); str("#,###.#"); emit_print('u'); }, "1,234.5"},
      {"using separators",
       [] { dbl(1234.5); str("#,###.#"); str(".,"); emit_print('U'); }, "1.234,5"},
      {"using after number", [] { print_number(1); dbl(3); str("%5.2f"); emit_print('u'); },
       "1  3.00"},
      {"number after using", [] { dbl(2); str("#"); emit_print('u'); print_number(5); },
       "2 5"},
      {"colour reset is silent", [] { print_number(1); emit_colour(0); }, "1"},
  };
  for (const Case &c : cases) {
    // Each case needs its own start, or the output and messages of the one before would be counted
    // in.
    fresh();
    c.build();
    run();
    EXPECT_EQ(output(), c.expected) << c.what;
    EXPECT_TRUE(g_lines.empty()) << c.what << ": " << (g_lines.empty() ? "" : g_lines[0]);
  }
}

TEST_F(KitbasicIo, PictureAndPercentFormats) {
  struct Case { double value; const char *format; const char *separators; const char *expected; };
  // In a picture each character is one place, and the number is set to the right: 7 in "#,###"
  // gives four blanks and the 7. A value that doesn't fit yields the picture itself. Width is not
  // the sole limit, since 3e10 has 11 digits and is still refused by 12 places. A negative value
  // that rounds to zero loses its sign, as -0.04 does in "#.#".
  const Case cases[] = {
      {1234.5, "#,###.#", nullptr, "1,234.5"},
      {1234.5, "#,###.#", ".,", "1.234,5"},
      {-0.04, "#.#", nullptr, "0.0"},
      {-0.4, "##.#", nullptr, "-0.4"},
      {-12.345, "####.##", nullptr, " -12.35"},
      {12345, "##", nullptr, "##"},
      {-5, "#", nullptr, "#"},  // no room for the sign
      {7, "#,###", nullptr, "    7"},
      {0.5, "", nullptr, ""},
      {2.5, "#.", nullptr, "3."},
      {0.25, ".##", nullptr, ".25"},
      {3e10, "############", nullptr, "############"},
      {3, "%5.2f", nullptr, " 3.00"},
      {3, "%-6.1f", nullptr, "3.0   "},
      {1500, "%.2e", nullptr, "1.50e+003"},
      {42, "%+5g", nullptr, "  +42"},
      {42, "%3.f", nullptr, " 42"},
  };
  char out[SCRATCH_SIZE];
  for (const Case &c : cases) {
    ASSERT_TRUE(format_number_using(c.value, c.format, c.separators, out, sizeof out))
        << c.format;
    EXPECT_STREQ(out, c.expected) << c.value << " " << c.format;
  }
  // A percent format needs a width: "%g" and "%.f" are refused here, while "%+5g" and "%3.f" pass
  // above.
  for (const char *bad : {"%g", "%.f", "%", "%5.2d", "%5.2f x", "%--5f", "#.#.#", "#.#,",
                          "##a", "%9999.9999f"})
    EXPECT_FALSE(format_number_using(1e300, bad, nullptr, out, sizeof out)) << bad;
}

// The format is examined when the command runs, so the text printed before it stays and the text
// after it is missing.
TEST_F(KitbasicIo, InvalidUsingFormatStopsTheRun) {
  print_string("before");
  dbl(1);
  str("%g");
  emit_print('u');
  print_string("after");
  run();
  EXPECT_EQ(output(), "before");
  EXPECT_TRUE(said("'%g' is not a valid format"));
}

TEST_F(KitbasicIo, BufferOverflowKeepsWhatWasCollected) {
  char small[8];
  set_output_buffer(small, sizeof small);
  print_string("abc");
  print_string("defg");  // 3 + 4 + 1 is not below 8
  // This would fit (3 + 1 + 1 is below 8). That it is missing shows that the run stopped at the
  // overflow.
  print_string("x");
  run();
  EXPECT_STREQ(small, "abc");
  EXPECT_TRUE(said("Not enough space for output buffer"));
  EXPECT_EQ(end_reason, END_ERROR);
}

TEST_F(KitbasicIo, WriteAppendReadSeekAndEofOnFiles) {
  const std::string file = path("data.txt");
  // Write, then append, without an output buffer: the text goes into the file.
  fresh(false);
  open_numbered(3, file, "w");
  // Takes the result that open left on the stack and stops the run if it was a failure.
  append_command(CHECKOPEN);
  on_stream(3, 0, [] { print_string("one two"); emit_print('n'); print_number(42); emit_print('n'); });
  close_stream(3);
  open_free(file, "a");  // gets stream 1
  append_command(CHECKOPEN);
  on_stream(1, 0, [] { print_string("last line"); emit_print('n'); });
  close_stream(1);
  run();
  // The text after << is evaluated when the check fails, so g_lines[0] is not touched while the
  // list is empty.
  EXPECT_TRUE(g_lines.empty()) << g_lines[0];
  EXPECT_EQ(read_file(file), "one two\n42\nlast line\n");

  // Read it back: tokens, a number, a whole line, end of file, seek back.
  fresh();
  open_numbered(2, file, "r");
  append_command(CHECKOPEN);
  on_stream(2, 1, [] {
    emit_input('s', 0); emit_print('s'); print_string("|");
    emit_input('s', 0); emit_print('s'); print_string("|");
    // Reads 42 as a number and adds 1. The 43 in the output shows that it really arrived as a
    // number.
    emit_input('d', 0); dbl(1); append_command(DBLADD); emit_print('d'); print_string("|");
    emit_input('s', 1); emit_print('s'); print_string("|");
  });
  dbl(2); append_command(TESTEOF); emit_print('d');
  // The file has 21 bytes, so 5 before the end is byte 16, the start of "line" in "last line". The
  // end-of-file test and the seek each print 1, hence "1 1".
  dbl(2); dbl(-5); str("END"); append_command(SEEK2); emit_print('d');
  on_stream(2, 1, [] { print_string("|"); emit_input('s', 1); emit_print('s'); });
  // Byte 4 is the "t" of "two". CHECKSEEK takes the result of this seek, so no number is printed
  // for it.
  dbl(2); dbl(4); append_command(SEEK); append_command(CHECKSEEK);
  on_stream(2, 1, [] { print_string("|"); emit_input('s', 0); emit_print('s'); });
  dbl(2); append_command(TESTEOF); emit_print('d');
  close_stream(2);
  // A closed stream counts as being at its end: the test gives 0 before the close and 1 after it.
  dbl(2); append_command(TESTEOF); emit_print('d');
  // Installing the handler after the list is built is early enough, as it is needed at run time.
  install_command_handler(DBLADD, [](command *) {
    double b = stack_pop(STACK_NUMBER)->number;
    double a = stack_pop(STACK_NUMBER)->number;
    stack_push_number(a + b);
  });
  run();
  EXPECT_TRUE(g_lines.empty()) << g_lines[0];
  EXPECT_EQ(output(), "one|two|43|last line|1 1|line|two0 1");
}

// Opening with "w" still creates the file, but the printed text ends up in the output buffer.
TEST_F(KitbasicIo, BufferTakesFileOutputAndFileStaysEmpty) {
  const std::string file = path("empty.txt");
  open_numbered(5, file, "w");
  append_command(CHECKOPEN);
  on_stream(5, 0, [] { print_string("page text"); });
  close_stream(5);
  run();
  EXPECT_EQ(output(), "page text");
  EXPECT_EQ(read_file(file), "");
}

// Each failure is tried in both forms. The function form returns 0 and leaves code and text to be
// asked for; the statement form, with CHECKOPEN, stops the run with the same text.
TEST_F(KitbasicIo, OpenFailuresSetCodeAndText) {
  const std::string file = path("taken.txt");
  std::ofstream(file) << "x";
  struct Case {
    const char *what;
    std::function<void(const std::string &)> build;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {"bad mode", [](const std::string &f) { open_numbered(1, f, "rw"); }, 3,
       "'rw' is not a valid filemode"},
      {"mode case", [](const std::string &f) { open_numbered(1, f, "R"); }, 3,
       "'R' is not a valid filemode"},
      {"stream 17", [](const std::string &f) { open_numbered(17, f, "r"); }, 9,
       "invalid stream: 17 (can handle only streams from 1 to 16)"},
      {"stream 0", [](const std::string &f) { open_numbered(0, f, "r"); }, 9,
       "invalid stream: 0 (can handle only streams from 1 to 16)"},
      {"standard streams", [](const std::string &f) { open_numbered(1234, f, "r"); }, 2,
       "stream already in use"},
      {"in use",
       [](const std::string &f) {
         open_numbered(4, f, "r");
         // Drops the result of the first open, which succeeds, so that the print below shows the
         // second one's.
         append_command(POP);
         open_numbered(4, f, "r");
       },
       2, "stream already in use"},
      {"missing file",
       [](const std::string &f) { open_numbered(1, f + ".missing/x", "r"); }, 4,
       "could not open '" + file + ".missing/x': No such file or directory"},
      {"no printer",
       [](const std::string &) {
         // Set while the list is built and still in force during the run. The loop sets it back
         // after run(), since fresh() doesn't touch g_printer.
         g_printer.available = false;
         dbl(6);
         emit_open(1 | 8);
       },
       7, "could not open line printer"},
      {"printing graphics",
       [](const std::string &) {
         graphics_printing_to_file = 1;
         dbl(6);
         emit_open(1 | 8);
       },
       6, "cannot open printer: already printing grafics"},
  };
  for (const Case &c : cases) {
    fresh();
    install_command_handler(POP, [](command *) { stack_pop(STACK_ANY); });
    c.build(file);
    emit_print('d');  // the result
    run();
    EXPECT_EQ(output(), "0") << c.what;
    EXPECT_EQ(last_stream_error_code(), c.code) << c.what;
    EXPECT_EQ(std::string(error_text), c.text) << c.what;
    // Not before run(), because the printer is opened there.
    g_printer.available = true;

    // The statement form stops with the same text.
    fresh();
    install_command_handler(POP, [](command *) { stack_pop(STACK_ANY); });
    c.build(file);
    append_command(CHECKOPEN);
    print_string("not reached");
    run();
    EXPECT_EQ(output(), "") << c.what;
    EXPECT_TRUE(said(c.text)) << c.what;
    g_printer.available = true;
  }
}

TEST_F(KitbasicIo, FifteenFreeStreamsThenExplicitSixteen) {
  const std::string file = path("many.txt");
  std::ofstream(file) << "x";
  // Automatic choice ends at stream 15, so the sixteenth open gives 0. Stream 16 has to be asked
  // for by number.
  for (int i = 0; i < 16; ++i) {
    open_free(file, "r");
    emit_print('d');
  }
  open_numbered(16, file, "r");
  emit_print('d');
  run();
  EXPECT_EQ(output(), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 0 16");
  // The successful open of stream 16 cleared the error left by the failed one before it.
  EXPECT_EQ(last_stream_error_code(), 0);
  // The run ended: every stream the script left open is closed.
  for (int n = 1; n <= STREAM_COUNT; ++n) EXPECT_EQ(stream_mode(n), STREAM_CLOSED) << n;

  fresh();
  // The results stay on the stack unused; the error code and text are what counts here.
  for (int i = 0; i < 16; ++i) open_free(file, "r");
  run();
  EXPECT_EQ(last_stream_error_code(), 5);
  EXPECT_STREQ(error_text, "reached maximum number of open files");
}

TEST_F(KitbasicIo, SeekFailures) {
  const std::string file = path("seek.txt");
  std::ofstream(file) << "abc";
  struct Case { std::function<void()> build; int code; const char *text; };
  // Stream 1 is open on a file of three bytes in each case. The failures are an unknown mode word,
  // a stream that was not opened and a position before the start of the file.
  const Case cases[] = {
      {[] { dbl(1); dbl(0); str("middle"); append_command(SEEK2); }, 12,
       "seek mode 'middle' is none of begin,end,here"},
      {[] { dbl(3); dbl(0); append_command(SEEK); }, 11, "stream 3 not open"},
      {[] { dbl(1); dbl(-10); append_command(SEEK); }, 10,
       "could not position stream 1 to byte -10"},
  };
  for (const Case &c : cases) {
    fresh();
    open_numbered(1, file, "r");
    append_command(CHECKOPEN);
    c.build();
    // A failed seek gives 0 and lets the run go on, unlike one followed by CHECKSEEK.
    emit_print('d');
    run();
    EXPECT_EQ(output(), "0") << c.text;
    EXPECT_EQ(last_stream_error_code(), c.code) << c.text;
    EXPECT_STREQ(error_text, c.text);
  }
}

TEST_F(KitbasicIo, StreamMessages) {
  struct Case { std::function<void()> build; const char *line; };
  const Case cases[] = {
      {[] { close_stream(3); }, "---Warning in standard input, line 0: stream 3 already closed\n"},
      {[] { close_stream(0); },
       "---Error in standard input, line 0: invalid stream: 0 (can handle only streams from 1 to 16)\n"},
      {[] { on_stream(5, 0, [] { print_string("x"); }); },
       "---Error in standard input, line 0: stream 5 not open for writing or printing\n"},
      {[] { on_stream(5, 1, [] { emit_input('s', 1); }); },
       "---Error in standard input, line 0: stream 5 not open for reading\n"},
      {[] { on_stream(-3, 0, [] {}); },
       "---Error in standard input, line 0: invalid stream: -3 (can handle only streams from 1 to 16)\n"},
  };
  for (const Case &c : cases) {
    fresh();
    c.build();
    run();
    ASSERT_FALSE(g_lines.empty()) << c.line;
    EXPECT_EQ(g_lines[0], c.line);
    EXPECT_EQ(output(), "");
  }
  // close #1234 does nothing.
  fresh();
  close_stream(1234);
  close_stream(-1234);
  run();
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(KitbasicIo, StreamsLeftOpenAreFlushedAndClosed) {
  const std::string file = path("open.txt");
  // No buffer, so that the text goes to the file and its content can show that it was flushed.
  fresh(false);
  open_numbered(7, file, "w");
  append_command(CHECKOPEN);
  on_stream(7, 0, [] { print_string("kept"); });
  run();
  EXPECT_EQ(stream_mode(7), STREAM_CLOSED);
  EXPECT_EQ(stream_file(7), nullptr);
  EXPECT_EQ(read_file(file), "kept");
  // The current stream is also back at the standard one for whatever runs next.
  EXPECT_EQ(current_stream_number(), STANDARD_STREAMS);
}

TEST_F(KitbasicIo, LinePrinterBypassesTheBuffer) {
  dbl(9);
  emit_open(1 | 8);
  append_command(CHECKOPEN);
  on_stream(9, 0, [] { print_string("hello"); print_number(1); print_number(2); emit_print('n'); });
  // Printed outside on_stream, so it goes to the buffer even though the printer is still open.
  print_string("page");
  close_stream(9);
  run();
  EXPECT_TRUE(g_lines.empty()) << g_lines[0];
  EXPECT_EQ(output(), "page");
  EXPECT_EQ(g_printer.document, "kitbasic text");
  // A line end is sent as "\n\r", and closing adds a form feed and a zero byte. The length 12 is
  // given because a plain literal would end before that zero.
  EXPECT_EQ(g_printer.bytes, std::string("hello1 2\n\r\f\0", 12));
  EXPECT_EQ(g_printer.opened, 1);
  EXPECT_EQ(g_printer.closed, 1);
  EXPECT_EQ(line_printer_stream(), -1);

  // Left open: the document is still finished at the end of the run.
  fresh();
  g_printer = PrinterRecord{};
  dbl(2);
  emit_open(1 | 8);
  run();
  EXPECT_EQ(g_printer.closed, 1);
  EXPECT_EQ(g_printer.bytes, std::string("\f\0", 2));
}

TEST_F(KitbasicIo, DefaultPrinterWithoutLpCannotOpen) {
  const char *old = std::getenv("PATH");
  // A copy, because the pointer from getenv may no longer hold after setenv.
  const std::string saved = old ? old : "";
  ::setenv("PATH", dir_.c_str(), 1);
  // Goes back to the default printer. PATH now names the empty test directory, so no lp program
  // can be found there.
  set_line_printer(nullptr);
  dbl(1);
  emit_open(1 | 8);
  emit_print('d');
  run();
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(output(), "0");
  EXPECT_EQ(last_stream_error_code(), 7);
}

TEST_F(KitbasicIo, StandardInputTokensLinesAndPrompt) {
  const std::string file = path("stdin.txt");
  // The first line gives 3 and 4.5, and what is left of it is dropped. Reading a whole line then
  // gives "whole line " without the control character and the carriage return but with its last
  // blank. The empty line gives an empty string, and "last" is read although no newline follows
  // it.
  std::ofstream(file, std::ios::binary) << "  3   4.5x \r\nwhole\x01 line \r\n\nlast";
  FILE *in = std::fopen(file.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  set_standard_files(in, nullptr);
  fresh();
  append_command(PROMPT);
  emit_input('d', 0); emit_print('d');
  append_command(PROMPT);  // the line is not used up: no prompt
  emit_input('d', 0); emit_print('d');  // "4.5x" reads as 4.5
  print_string("|");
  append_command(PROMPT);  // printed since the line was read: no prompt
  emit_input('s', 1); emit_print('s');
  print_string("|");
  emit_input('s', 1); emit_print('s');  // the empty line
  print_string("|");
  emit_input('s', 0); emit_print('s');
  emit_input('s', 0); emit_print('s');  // end of input: empty
  print_string("|");
  run();
  std::fclose(in);
  EXPECT_TRUE(g_lines.empty()) << g_lines[0];
  EXPECT_EQ(output(), "?3 4.5|whole line ||last|");
}

TEST_F(KitbasicIo, ReadControlsKeepsControlCharacters) {
  const std::string file = path("controls.txt");
  // The literal is split because "\x02b" would be read as one hexadecimal escape.
  std::ofstream(file, std::ios::binary) << "a\x02" "b\r\n";
  open_numbered(1, file, "rb");
  append_command(CHECKOPEN);
  append_command(BELL);  // stands in for poke "read_controls", 1
  install_command_handler(BELL, [](command *) { read_controls = 1; });
  on_stream(1, 1, [] { emit_input('s', 1); emit_print('s'); });
  run();
  // Both the \x02 and the carriage return stay, where the standard input test above loses such
  // characters. The newline still ends the line.
  EXPECT_EQ(output(), "a\x02" "b\r");
}

TEST_F(KitbasicIo, Escapes) {
  struct Case { const char *in; std::string out; };
  // At most two hexadecimal digits belong to \x, so \x414 is "A" followed by "4", and one digit is
  // enough at the end of the text. An unknown escape keeps its backslash, as does a single one at
  // the end.
  const Case cases[] = {
      {R"(a\"b\'c\?d\\e)", "a\"b'c?d\\e"},
      {R"(\a\b\f\n\r\t\v)", "\a\b\f\n\r\t\v"},
      {R"(\x41\x4a\x4Bz\x7)", "AJKz\x07"},
      {R"(\x414)", "A4"},
      {R"(ab\xq)", "ab"},  // a zero byte ends the text
      {R"(\q\%)", "\\q\\%"},
      {"end\\", "end\\"},
      {"", ""},
  };
  for (const Case &c : cases) {
    std::string buffer = c.in;
    process_escapes(buffer.data());
    // The text is changed in place and may get shorter, while the string keeps its old length.
    // Going through c_str() ends it at the first zero byte.
    EXPECT_EQ(std::string(buffer.c_str()), c.out) << c.in;
  }
}

TEST_F(KitbasicIo, ConsoleOperationsWithoutAConsole) {
  struct Case { std::function<void()> build; const char *text; };
  // emit_colour(2) takes a foreground name and emit_colour(3) a foreground and then a background
  // name. Without CLEARSCR even a valid colour such as "red" is refused.
  const Case cases[] = {
      {[] { dbl(1); dbl(2); append_command(MOVE); }, "need to call 'clear screen' first"},
      {[] { emit_colour(1); }, "need to call 'clear screen' first"},
      {[] { str("red"); emit_colour(2); }, "need to call 'clear screen' first"},
      {[] { append_command(CLEARSCR); str("pink"); emit_colour(2); },
       "unknown foreground colour: 'pink'"},
      {[] { append_command(CLEARSCR); str("RED"); str("sky"); emit_colour(3); },
       "unknown background colour: 'sky'"},
      {[] { append_command(CLEARSCR); str("3x2:"); dbl(0); dbl(0); append_command(PUTCHAR); },
       "illegal screen string"},
  };
  for (const Case &c : cases) {
    fresh();
    c.build();
    run();
    EXPECT_TRUE(said(c.text)) << c.text;
  }
  // In console mode the operations pass without a message and print still works.
  fresh();
  append_command(CLEARSCR);
  dbl(1); dbl(2); append_command(MOVE);
  // Colour names are accepted in any case, in full or as their first three letters.
  str("Yellow"); str("blu"); emit_colour(3);
  emit_colour(1);
  str("2,1:a:Whi:Bla,b:Whi:Bla"); dbl(0); dbl(0); append_command(PUTCHAR);
  print_number(1);
  emit_print('n');
  run();
  EXPECT_TRUE(g_lines.empty()) << g_lines[0];
  EXPECT_EQ(output(), "1\n");

  // inkey$ never waits, whatever the time.
  fresh();
  // Called directly rather than through a command, so the message is there without a run.
  EXPECT_STREQ(console_inkey(-1), "");
  EXPECT_TRUE(said("need to call 'clear screen' first"));
  // Does by hand what CLEARSCR does in the lists above, as far as these calls need it.
  console_mode = 1;
  EXPECT_STREQ(console_inkey(-1), "");
  EXPECT_STREQ(console_inkey(1e9), "");
  // The corners may be swapped: columns 2 to 1 and row 1 give an area of 2 x 1.
  EXPECT_STREQ(console_getscreen(2, 1, 1, 1), "2,1: blbl blb");
  // An area this large gives a null pointer instead of a string.
  EXPECT_EQ(console_getscreen(0, 0, 100000, 100000), nullptr);
  EXPECT_EQ(colour_index("MAGENTA"), 7);
  EXPECT_EQ(colour_index("gre"), 4);
  // Neither a full name nor a three-letter form, so it is refused although "gre" alone is known.
  EXPECT_EQ(colour_index("grey"), -1);
}

}  // namespace
