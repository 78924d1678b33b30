/*
 * Tests the interpreter's core by appending commands straight to its program list, without source
 * text, and running them as the host would. Results are read from the message lines caught by a
 * sink, the count of BELL commands that ran, and the engine's global state, such as error_level,
 * end_reason and exit_code. Because that state is global, each program starts from fresh(), which
 * the fixture calls before a test and tests call again between programs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"
#include "tests/kitbasic/script_fixture.h"

namespace {

std::vector<std::string> g_lines;
int g_bell_count = 0;

void record_line(const char *text, void *) { g_lines.emplace_back(text); }

// Pushes the marker that bounds a call's arguments: it goes below the function name and the
// arguments.
void push_free(command *) { stack_push()->type = STACK_FREE; }
void count_bell(command *) { ++g_bell_count; }
// The command's name serves as the message text, so a test picks the text when it appends the
// command.
void warn(command *cmd) { report_error(LEVEL_WARNING, static_cast<const char *>(cmd->name)); }
void fatal(command *cmd) { report_error(LEVEL_FATAL, static_cast<const char *>(cmd->name)); }

// The helpers are static so that lambdas without a capture, such as build_and_run, can call them.
class Kitbasic : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override {
    kitbasic_test::end_session();
    // Tests hand in local arrays as output buffers, so the engine must drop the pointer before the
    // next test.
    set_output_buffer(nullptr, 0);
  }

  // Can be called repeatedly within a test. Blocks of the previous program are released first, the
  // recorded lines are cleared before the sink is set, and the test's handlers are installed after
  // host_init. Command pointers from before the call must not be used afterwards.
  static void fresh() {
    kitbasic_test::release_all_tracked();
    g_lines.clear();
    g_bell_count = 0;
    set_message_sink(record_line, nullptr);
    host_init();
    install_command_handler(PUSHSTR, kitbasic_test::push_str);
    install_command_handler(PUSHDBL, kitbasic_test::push_dbl);
    install_command_handler(PUSHFREE, push_free);
    install_command_handler(BELL, count_bell);
    install_command_handler(WARNING_CMD, warn);
    install_command_handler(FATAL_CMD, fatal);
  }

  // Two otherwise unused types carry the test's own warning and fatal reports.
  static constexpr int WARNING_CMD = MOVE;
  static constexpr int FATAL_CMD = CLEARSCR;

  // compiler_line is set before appending because a new command takes its line number from it.
  static command *str(const char *text, int line = 1) {
    compiler_line = line;
    command *cmd = append_command(PUSHSTR);
    cmd->pointer = copy_text(text);
    return cmd;
  }
  static command *dbl(double value, int line = 1) {
    compiler_line = line;
    command *cmd = append_command(PUSHDBL);
    // The number lives in a tracked block, so it goes away with the rest of the program.
    double *slot = static_cast<double *>(tracked_alloc(sizeof(double)));
    *slot = value;
    cmd->pointer = slot;
    return cmd;
  }
  static command *op(int type, int line = 1, const char *name = nullptr) {
    compiler_line = line;
    return append_command(type, name);
  }

  // What the template host does: run, then end the run.
  static int run() { return kitbasic_test::run_as_host(); }
};

TEST_F(Kitbasic, MessageLevelsPrefixesAndWhatIsKept) {
  // A null line means that nothing reaches the sink, kept tells whether the text lands in
  // last_message, and error_level is the value expected after this and all earlier cases. The
  // order of the cases therefore matters: warning w2 comes after an info and leaves the level at
  // LEVEL_INFO.
  struct Case { int level; const char *text; const char *line; bool kept; int error_level; };
  const Case cases[] = {
      {LEVEL_DEBUG, "g", nullptr, false, LEVEL_DEBUG},
      {LEVEL_NOTE, "n", nullptr, false, LEVEL_NOTE},
      {LEVEL_WARNING, "w", "---Warning: w\n", true, LEVEL_WARNING},
      {LEVEL_DUMP, "d", "---Dump: d\n", true, LEVEL_DUMP},
      {LEVEL_INFO, "i", "---Info: i\n", true, LEVEL_INFO},
      {LEVEL_WARNING, "w2", "---Warning: w2\n", true, LEVEL_INFO},  // level never rises
      {LEVEL_ERROR, "e", "---Error: e\n", true, LEVEL_ERROR},
  };
  for (const Case &c : cases) {
    g_lines.clear();
    // Emptied by hand so that text from the previous case cannot pass for text kept by this one.
    last_message[0] = '\0';
    const char *text = c.text;
    report_error(c.level, text);
    if (c.line) {
      ASSERT_EQ(g_lines.size(), 1u) << c.level;
      EXPECT_EQ(g_lines[0], c.line);
    } else {
      EXPECT_TRUE(g_lines.empty()) << c.level;
    }
    EXPECT_EQ(std::string(last_message), c.kept ? text : "") << c.level;
    EXPECT_EQ(error_level, c.error_level);
  }
  // One error is enough to finish the program and set the exit code, even though no run was
  // started here.
  EXPECT_EQ(end_reason, END_ERROR);
  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(program_state, STATE_FINISHED);
  EXPECT_EQ(error_count, 1);
  EXPECT_EQ(warning_count, 2);
  EXPECT_EQ(note_count, 0);  // not written at the host's info level
}

TEST_F(Kitbasic, LineIsShownOnceUntilItChanges) {
  // In this state the place in a message comes from compiler_line, so the test can move it
  // directly.
  program_state = STATE_COMPILING;
  compiler_line = 7;
  report_error(LEVEL_WARNING, "a");
  report_error(LEVEL_WARNING, "b");
  compiler_line = 8;
  report_error(LEVEL_WARNING, "c");
  // The line is still 8, but a newly started file makes the place appear again.
  new_file_started = 1;
  report_error(LEVEL_WARNING, "d");
  EXPECT_EQ(g_lines, (std::vector<std::string>{"---Warning in standard input, line 7: a\n",
                                               "---Warning: b\n",
                                               "---Warning in standard input, line 8: c\n",
                                               "---Warning in standard input, line 8: d\n"}));
  EXPECT_EQ(last_message_line, 8);
}

TEST_F(Kitbasic, ClosingMessageByWorstLevel) {
  // Clean run: nothing written, nothing kept.
  op(BELL);
  // The host call returns 1 here and also after errors and fatal errors, so it does not tell
  // success; error_level and end_reason do.
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_STREQ(last_message, "");
  EXPECT_EQ(error_level, LEVEL_DEBUG);
  EXPECT_EQ(program_state, STATE_FINISHED);

  fresh();
  op(WARNING_CMD, 2, "careful");
  op(BELL, 3);
  run();
  EXPECT_EQ(g_bell_count, 1);  // a warning does not stop the program
  // The closing line is itself a warning and replaces "careful" as the last message.
  EXPECT_STREQ(last_message, "Program ended with a warning");
  EXPECT_EQ(g_lines.back(), "---Warning: Program ended with a warning\n");
}

TEST_F(Kitbasic, AnErrorStopsAfterTheCurrentCommand) {
  str("first failure", 3);
  op(ERROR, 3);
  op(BELL, 4);
  op(BELL, 5);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(g_bell_count, 0);
  EXPECT_EQ(g_lines, (std::vector<std::string>{
                         "---Error in standard input, line 3: first failure\n",
                         "---Error: Program stopped due to an error\n"}));
  EXPECT_STREQ(last_message, "Program stopped due to an error");
  // The closing message counts as an error too: one from the script plus one at the end.
  EXPECT_EQ(error_count, 2);
  EXPECT_EQ(end_reason, END_ERROR);
  EXPECT_EQ(exit_code, 1);
}

TEST_F(Kitbasic, ScriptTextIsNeverAFormat) {
  // Used as a format, this text would make %s and %n reach for arguments that were not passed. It
  // has to come out unchanged.
  str("100%s %n %d", 1);
  op(ERROR, 1);
  run();
  EXPECT_EQ(g_lines[0], "---Error in standard input, line 1: 100%s %n %d\n");
}

TEST_F(Kitbasic, LongMessagesAreCutWithoutSplittingCharacters) {
  std::string long_text;
  // Each character takes two bytes, so a cut between characters leaves an even length; the 510
  // bytes kept below are 255 whole characters.
  for (int i = 0; i < 6000; ++i) long_text += "\xC3\xA9";  // 12000 bytes of é
  report_errorf(LEVEL_WARNING, "%s", long_text.c_str());
  // Strictly less, because the terminator needs a place in the buffer as well.
  EXPECT_LT(std::strlen(scratch_text), SCRATCH_SIZE);
  EXPECT_EQ(std::strlen(scratch_text) % 2, 0u);
  EXPECT_EQ(std::strlen(last_message), 510u);  // 511 would split a character
  EXPECT_EQ(std::string(last_message), long_text.substr(0, 510));
}

TEST_F(Kitbasic, EndAndExit) {
  op(END, 1);
  op(BELL, 2);
  run();
  EXPECT_EQ(g_bell_count, 0);
  EXPECT_EQ(end_reason, END_REACHED);
  EXPECT_EQ(exit_code, 0);

  struct Case { double value; int code; };
  // The exit value is cut towards zero (-2.9 gives -2), held at the largest int for 1e300, and 0
  // for NaN. A plain cast to int would be undefined for the last two.
  for (const Case c : {Case{3, 3}, Case{-2.9, -2}, Case{1e300, 2147483647}, Case{0.0 / 0.0, 0}}) {
    fresh();
    dbl(c.value);
    op(EXIT);
    op(BELL);
    run();
    EXPECT_EQ(g_bell_count, 0);
    EXPECT_EQ(end_reason, END_EXIT);
    EXPECT_EQ(exit_code, c.code) << c.value;
  }
}

TEST_F(Kitbasic, FatalErrorReturnsToTheHostAtOnce) {
  op(BELL, 1);
  op(FATAL_CMD, 2, "disk on fire");
  op(BELL, 3);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(g_bell_count, 1);
  EXPECT_EQ(g_lines, (std::vector<std::string>{
                         "---Fatal in standard input, line 2: disk on fire\n",
                         "---Immediate exit to system, due to a fatal error.\n"}));
  // Unlike after an ordinary error, the closing line is written to the sink but does not replace
  // the fatal text here.
  EXPECT_STREQ(last_message, "disk on fire");
  EXPECT_EQ(last_message_line, 2);
  EXPECT_EQ(error_level, LEVEL_FATAL);
  EXPECT_EQ(program_state, STATE_FINISHED);
}

TEST_F(Kitbasic, TypedPopsOnAnEmptyStack) {
  // The entry of the root type under the program is a mismatch (Error, run goes
  // on to the end of the command); popping the root itself is Fatal.
  op(EXIT, 1);
  run();
  EXPECT_EQ(g_lines[0], "---Error in standard input, line 1: expected a number but found the root of the stack\n");

  fresh();
  op(ERROR, 1);  // a string is expected: the substitute is reported as empty text
  op(ERROR, 2);
  run();
  EXPECT_EQ(g_lines[0], "---Error in standard input, line 1: expected a string but found the root of the stack\n");

  fresh();
  // STACK_ANY accepts every type, so no mismatch is reported on the way down, and three pops are
  // enough to go past the root of an empty stack.
  install_command_handler(POP, [](command *) {
    stack_pop(STACK_ANY);
    stack_pop(STACK_ANY);
    stack_pop(STACK_ANY);
  });
  op(POP, 4);
  EXPECT_EQ(run(), 1);
  EXPECT_STREQ(last_message, "Popped too much.");
}

TEST_F(Kitbasic, UnknownOrMissingCommandsStopTheRun) {
  install_command_handler(OPENWIN, nullptr);  // a command without its handler
  op(OPENWIN, 1);
  op(BELL, 2);
  run();
  EXPECT_EQ(g_bell_count, 0);
  // The message gives the command's number and the name of the type that follows it, which helps
  // to find a type whose handler was not installed.
  EXPECT_EQ(g_lines[0],
            "---Error in standard input, line 1: Command OPENWIN (129, right before 'DOT') not implemented\n");

  fresh();
  op(LAST_COMMAND, 1);
  run();
  EXPECT_EQ(g_lines[0],
            "---Error in standard input, line 1: Command \?\?\? (142, right before '\?\?\?') not implemented\n");

  fresh();
  // These types must run without any effect or message, so the BELL after them is still reached.
  for (int type : {LABEL, NOP, DOCU, DATA, BREAK_HERE, USER_FUNCTION, COPYFILE}) op(type);
  op(BELL);
  run();
  EXPECT_EQ(g_bell_count, 1);
  EXPECT_EQ(error_level, LEVEL_DEBUG);
}

TEST_F(Kitbasic, CompileAppendsLiteralChunks) {
  literal_chunks[0] = copy_text("<p>");
  literal_chunks[1] = copy_text("</p>");
  literal_chunk_count = 2;
  char buffer[64];
  set_output_buffer(buffer, sizeof buffer);
  // Each text is read as an index into the two chunks. "0" and "1" are found, "2", "-1" and the
  // twenty-digit number match no chunk and add nothing, and "x" counts as index 0, which gives the
  // final <p>.
  for (const char *n : {"0", "1", "1", "2", "-1", "x", "99999999999999999999"}) {
    str(n);
    op(COMPILE);
  }
  run();
  EXPECT_STREQ(buffer, "<p></p></p><p>");  // "x" reads as 0
  EXPECT_EQ(error_level, LEVEL_DEBUG);  // missing chunks report nothing

  fresh();
  literal_chunks[0] = copy_text("0123456789");
  literal_chunk_count = 1;
  // The ten digits and their terminator would take up all 11 bytes, and this case expects an error
  // with the buffer left empty, not a partial copy.
  char small[11];
  set_output_buffer(small, sizeof small);
  str("0");
  op(COMPILE);
  run();
  EXPECT_STREQ(small, "");
  EXPECT_EQ(g_lines[0], "---Error in standard input, line 1: Not enough space for output buffer\n");
}

TEST_F(Kitbasic, ErrorInsideASubroutineReportsTheCallingLine) {
  op(PUSHFREE, 7);
  str("worker", 7);
  // append_execute_command takes no line argument, so the line is set by hand.
  compiler_line = 7;
  append_execute_command(0);
  op(END, 8);
  link_label(op(USER_FUNCTION, 20, "main.worker"));
  str("oops", 21);
  op(ERROR, 21);
  run();
  EXPECT_EQ(g_lines[0], "---Error in standard input, line 7: oops\n");
}

TEST_F(Kitbasic, ExecuteChecksTheNameItCalls) {
  // string_call selects the string form of the call, and number pushes a number where the name
  // belongs. The expected messages show the rule: a string function's name ends in $, a numeric
  // function's does not.
  struct Case { bool string_call; const char *name; bool number; const char *message; };
  const Case cases[] = {
      {false, nullptr, true, "need a string as a function name"},
      {true, "f", false, "expecting the name of a string function (not 'f')"},
      {false, "g$", false, "expecting the name of a numeric function (not 'g$')"},
      {false, "nosuch", false, "subroutine 'main.nosuch' not defined"},
  };
  for (const Case &c : cases) {
    fresh();
    op(PUSHFREE);
    if (c.number)
      dbl(1);
    else
      str(c.name);
    append_execute_command(c.string_call);
    op(BELL);
    run();
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines[0], std::string("---Error in standard input, line 1: ") + c.message + "\n");
    EXPECT_EQ(g_bell_count, 0);
  }
}

TEST_F(Kitbasic, ExecuteReachesTheSubroutineWithItsArguments) {
  // The nearest marker belongs to this call, also when an outer call's arguments
  // lie below it; the first argument ends on top, the return address below.
  op(PUSHFREE);
  // From the bottom the stack holds marker, 5, marker, "sub$", "a", "b" when the call runs. The
  // lower marker and the 5 stand for an outer call and must survive.
  dbl(5);
  op(PUSHFREE);
  str("sub$");
  str("a");
  str("b");
  append_execute_command(1);
  op(END);
  link_label(op(USER_FUNCTION, 1, "main.sub$"));
  // SWAP's handler is replaced by one that takes the stack apart inside the subroutine. The
  // arguments come off in the order they were written, "a" before "b", then a marker, the return
  // address, the call's own marker and the outer 5.
  install_command_handler(SWAP, [](command *) {
    EXPECT_STREQ(static_cast<const char *>(stack_pop(STACK_STRING)->text), "a");
    EXPECT_STREQ(static_cast<const char *>(stack_pop(STACK_STRING)->text), "b");
    EXPECT_EQ(stack_pop(STACK_FREE)->type, STACK_FREE);
    stack_entry *ret = stack_pop(STACK_RETADDCALL);
    // The return address points at the calling command itself, here the string form.
    EXPECT_EQ(static_cast<command *>(ret->text)->type, EXECUTE2);
    EXPECT_EQ(stack_pop(STACK_FREE)->type, STACK_FREE);  // the call's own marker
    EXPECT_EQ(stack_pop(STACK_NUMBER)->number, 5);
    ++g_bell_count;
  });
  op(SWAP);
  op(END);
  run();
  EXPECT_EQ(g_bell_count, 1);
  EXPECT_EQ(error_level, LEVEL_DEBUG);
}

TEST_F(Kitbasic, SecondRunIsIdenticalAndNothingIsLeft) {
  // Returns all that the run left behind, so any state carried over from the first run shows up as
  // a difference in the second.
  auto build_and_run = [] {
    fresh();
    op(WARNING_CMD, 1, "one");
    dbl(2, 2);
    str("two", 3);
    op(ERROR, 3);
    run();
    return std::make_tuple(g_lines, std::string(last_message), last_message_line,
                           error_level, command_count);
  };
  auto first = build_and_run();
  kitbasic_test::release_all_tracked();
  auto second = build_and_run();
  EXPECT_EQ(first, second);
  // The warning, the script's error and the closing message.
  EXPECT_EQ(std::get<0>(first).size(), 3u);
  kitbasic_test::release_all_tracked();
}

TEST_F(Kitbasic, CommandListBookkeeping) {
  library *lib = current_library;
  command *a = op(LABEL, 1, "main.a");
  command *d1 = op(DATA, 2);
  command *b = op(GOTO, 3, "main.b");
  op(DATA, 4);
  command *nameless = op(BELL, 5, "");
  // Serials count every command from 0, named or not: a is 0, the first DATA is 1, b is 2.
  EXPECT_EQ(a->serial, 0);
  EXPECT_EQ(b->serial, 2);
  EXPECT_EQ(b->line, 3);
  EXPECT_EQ(b->library, lib);
  EXPECT_EQ(a->next, d1);
  EXPECT_EQ(d1->prev, a);
  EXPECT_EQ(first_named, a);
  // The chain of named commands passes over the DATA command between a and b.
  EXPECT_EQ(a->next_named, b);
  EXPECT_EQ(last_named, b);
  // An empty name is stored as none, which also keeps the command out of the named chain;
  // last_named is still b.
  EXPECT_EQ(nameless->name, nullptr);
  EXPECT_EQ(lib->first_data, d1);
  // The later DATA command moves neither pointer; both stay at the library's first one.
  EXPECT_EQ(lib->current_data, d1);
  // The tail is a blank command behind the last one appended, not a part of the program.
  EXPECT_EQ(command_tail->prev, nameless);
  EXPECT_EQ(command_tail->type, FIRST_COMMAND);
  EXPECT_STREQ(command_type_name(EXECUTE2), "EXECUTE$");
  EXPECT_STREQ(command_type_name(STRLT), "???");
  EXPECT_STREQ(command_type_name(-1), "???");
  EXPECT_STREQ(key_names[0], "error");
  EXPECT_STREQ(key_names[10], "f0");
}

TEST_F(Kitbasic, NamesAndLibraries) {
  struct Case { const char *name; int add_sub; const char *sub; const char *qualified; };
  const Case cases[] = {
      {"x", 0, nullptr, "main.x"},
      {"lib.x", 1, "f", "lib.x"},
      {"x", 1, "f", "main.x@f"},
      {"x@g", 1, "f", "main.x@g"},
      {"x", 1, nullptr, "main.x"},
  };
  for (const Case &c : cases) {
    // The name gains the library prefix unless it has one, and @ with the current subroutine only
    // if add_sub is set, a subroutine is current, and the name has neither a prefix nor an @
    // already.
    current_sub_name = c.sub;
    EXPECT_STREQ(qualify_name(c.name, c.add_sub), c.qualified) << c.name;
  }
  current_sub_name = nullptr;
  EXPECT_STREQ(display_name("main.x@f"), "x");
  EXPECT_STREQ(display_name("plain"), "plain");
  // Only the part up to the first dot is dropped.
  EXPECT_STREQ(display_name("a.b.c"), "b.c");

  library *lib = find_library("some/dir\\tools.v2.kit", nullptr);
  // The directory is cut at either kind of slash and the rest ends at the first dot, so
  // tools.v2.kit becomes tools.
  EXPECT_STREQ(lib->short_name, "tools");
  EXPECT_EQ(lib->flag, 1);
  EXPECT_EQ(find_library("some/dir\\tools.v2.kit", nullptr), nullptr);  // known, no re-use
  EXPECT_EQ(find_library("standard input", "main"), nullptr);
  EXPECT_STREQ(library_list->name, "standard input");
  EXPECT_EQ(library_list->next, lib);
}

TEST(KitbasicTracker, FreesOnlyWhatItHandedOut) {
  // This test has no fixture, and the count is global, so it begins by emptying the tracker
  // itself.
  free_all_tracked();
  void *a = tracked_alloc(16);
  // A request for zero bytes still yields a block of its own that is counted and can be freed.
  void *zero = tracked_alloc(0);
  EXPECT_NE(zero, nullptr);
  EXPECT_EQ(tracked_count(), 2u);
  int outside = 0;
  tracked_free(&outside);  // unknown block: left alone
  tracked_free(nullptr);
  EXPECT_EQ(tracked_count(), 2u);
  tracked_free(a);
  tracked_free(a);  // already given back: ignored, not a double free
  EXPECT_EQ(tracked_count(), 1u);
  literal_chunks[0] = copy_text("chunk");
  literal_chunk_count = 1;
  free_all_tracked();
  EXPECT_EQ(tracked_count(), 0u);
  // Releasing everything must also reset the chunk table, or its entries would point at freed
  // blocks.
  EXPECT_EQ(literal_chunk_count, 0);
  EXPECT_EQ(literal_chunks[0], nullptr);
}

}  // namespace
