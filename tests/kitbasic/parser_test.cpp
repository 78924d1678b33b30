// Whole programs through the scanner, the parser and the executor, as the template
// host runs them: program text in, collected output, messages and error level out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/kitbasic/bison.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/scanner.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

namespace {

// Everything a test may inspect after a run, held as copies so that it outlives the interpreter
// state that execute() tears down.
struct Outcome {
  std::string output;
  std::vector<std::string> messages;  // message texts, without prefix and location
  // Runs parallel to messages: entry i belongs to message i.
  std::vector<int> lines;             // the line each message was reported at, or -1
  // The interpreter's own record of its latest message, kept apart from the texts collected
  // through the sink so that the two can be compared.
  std::string last_message;
  int level = LEVEL_DEBUG;
  int parse_result = 0;
  bool compiled = false;  // the program was accepted and run
  std::vector<int> commands;  // command types created (when asked to compile only)
};

// Unprocessed message lines of the current run. They live at namespace scope because the sink is a
// lambda without captures; execute() clears them at the start.
std::vector<std::string> g_raw;
char g_output[1 << 16];

struct RunRequest {
  const char *text;
  bool run;
  Outcome *outcome;
};

// Runs inside host_protected_call, which passes one untyped pointer, so the input flags and the
// place for the results travel together in a RunRequest. The steps are parse, check, append END,
// run and finish; a failed check leaves compiled false.
void run_body(void *context) {
  auto *request = static_cast<RunRequest *>(context);
  program_state = STATE_COMPILING;
  request->outcome->parse_result = parse_program();
  // Lower level values are more severe, so this refuses errors and anything worse but lets
  // warnings through. The level is tested as well as the parse result, so an error reported during
  // a parse that returned 0 also prevents the run.
  if (request->outcome->parse_result != 0 || error_level <= LEVEL_ERROR) return;
  request->outcome->compiled = true;
  if (!request->run) {
    // The walk stops before command_tail. As END has not been appended at this point, the last
    // type collected belongs to the program's own final statement.
    for (command *c = command_root; c && c != command_tail; c = c->next)
      request->outcome->commands.push_back(c->type);
    return;
  }
  // Added after the parse, so that execution running off the last statement meets an explicit end.
  append_command(END);
  program_state = STATE_RUNNING;
  run_program();
  finish_run();
}

// The text after "---Level" and the optional " in lib, line N" part.
void split_message(const std::string &raw, std::string *text, int *line) {
  *line = -1;
  size_t colon = raw.find(": ");
  std::string head = raw.substr(0, colon);
  size_t at = head.find(", line ");
  // The 7 is the length of ", line ", so atoi starts at the digits and stops at the end of the
  // head.
  if (at != std::string::npos) *line = std::atoi(head.c_str() + at + 7);
  *text = colon == std::string::npos ? raw : raw.substr(colon + 2);
  // Expected texts in the tables have no newline, so a trailing one is dropped.
  if (!text->empty() && text->back() == '\n') text->pop_back();
}

// Runs one program from a clean state and returns copies of all results. Leftovers are freed
// first, the sink is set before host_init() so that messages from startup are caught too, and
// streams, buffer and text are in place before the protected call. With run set to false the
// program is just compiled and its command types are listed. The caller keeps ownership of input.
Outcome execute(const char *text, bool run = true, FILE *input = nullptr) {
  free_all_tracked();
  g_raw.clear();
  set_message_sink([](const char *line, void *) { g_raw.emplace_back(line); }, nullptr);
  host_init();
  set_standard_files(input, nullptr);
  set_output_buffer(g_output, sizeof g_output);
  set_scanner_text(text);
  rewind_scanner_text();
  Outcome outcome;
  RunRequest request{text, run, &outcome};
  host_protected_call(run_body, &request);
  // Output, last message and level are copied before the cleanup below takes the buffer away and
  // frees the tracked memory.
  outcome.output.assign(get_output_buffer(), output_buffer_length());
  outcome.last_message = last_message;
  outcome.level = error_level;
  int previous_line = -1;
  for (const std::string &raw : g_raw) {
    // Keeps only message lines; other sink text and the "---Immediate" lines would upset the exact
    // comparisons.
    if (raw.rfind("---", 0) != 0 || raw.rfind("---Immediate", 0) == 0) continue;
    std::string message;
    int line = -1;
    split_message(raw, &message, &line);
    // A line is written only when it changes; the message still belongs to it.
    if (line < 0) line = previous_line;
    previous_line = line;
    outcome.messages.push_back(message);
    outcome.lines.push_back(line);
  }
  set_standard_files(nullptr, nullptr);
  set_output_buffer(nullptr, 0);
  free_all_tracked();
  // Doubles as a leak check for each program run through here: nothing may remain tracked after
  // the cleanup.
  EXPECT_EQ(tracked_count(), 0u) << text;
  set_message_sink(nullptr, nullptr);
  return outcome;
}

// Returns an empty string when there are no messages, so a comparison fails normally instead of
// reading past an empty vector.
std::string first_message(const Outcome &o) { return o.messages.empty() ? "" : o.messages[0]; }

struct ProgramCase {
  const char *program;
  const char *output;
};

// Requires the exact output and a level milder than an error, so notes and warnings are accepted.
// The first message is added to the failure text because it usually tells why the output differs.
void expect_outputs(const std::vector<ProgramCase> &cases) {
  for (const ProgramCase &c : cases) {
    Outcome o = execute(c.program);
    EXPECT_EQ(o.output, c.output) << c.program;
    EXPECT_GT(o.level, LEVEL_ERROR) << c.program << "\n" << first_message(o);
  }
}

// Several rows give another result if read strictly from the left. In 3 <= 2 < 1 the 2 < 1 is
// taken first and gives 0, then 3 <= 0 gives 0; from the left it would be 0 < 1, which is 1.
// Likewise 2^3^2 is 8^2 = 64 and not 2^9 = 512.
TEST(KitbasicParser, OperatorPrecedence) {
  expect_outputs({
      {"print 1+2*3", "7\n"},
      {"print 2^3^2", "64\n"},      // powers from the left
      {"print -2^2", "4\n"},        // the negated number is raised
      {"print 2*-3", "-6\n"},
      {"print 2-3-4", "-5\n"},
      {"print 8/4/2", "1\n"},
      {"print (1+2)*3", "9\n"},
      {"print not 1=2", "1\n"},     // not takes the whole comparison
      {"print not 0 and 0", "0\n"}, // not binds tighter than and
      {"print 1 or 0 and 0", "1\n"},
      {"print 0.5 or 0", "0\n"},
      {"print 0 and 1/0", "0\n"},   // the right operand is skipped
      {"print 1 <> 2 = 2", "0\n"},  // = before <>
      {"print 2 >= 1 <= 0", "1\n"}, // <= before >=
      {"print 3 <= 2 < 1", "0\n"},  // < before <=
      {"print 0 < 2 > 1", "1\n"},   // > before <
      {"print 2 > 1 = 0", "1\n"},   // = before >
      {"print \"abc\" < \"abd\"; \"B\" < \"a\"", "1 1\n"},
      {"print \"a\" + \"b\" = \"ab\"", "1\n"},
      {"print \"b\" >= \"a\"; \"b\" <= \"a\"; \"a\" <> \"a\"; \"b\" > \"a\"", "1 0 0 1\n"},
      {"print 7 = 7.0, 1.5e3", "1\t1500\n"},
  });
}

// Between two numbers a semicolon prints a space, but next to a string it prints nothing: 3;4
// gives "3 4" and 3;"a";4 gives "3a4". A comma prints a tab, and either one at the end of a print
// holds back the newline. Assigning to mid$, left$ or right$ replaces characters in place and
// keeps the length, so four characters put into a span of three lose the last. Note that sqr(3) is
// the square, 9, and int(-2.5) cuts to -2.
TEST(KitbasicParser, AssignmentsPrintAndStrings) {
  expect_outputs({
      {"a = 3: b$ = \"x\": print a; b$; a", "3x3\n"},
      {"let a = 2\nlet c$ = \"q\" + \"r\"\nprint a, c$", "2\tqr\n"},
      {"print 3;4", "3 4\n"},
      {"print 3;\"a\";4", "3a4\n"},
      {"print \"a\";\nprint \"b\",\nprint \"c\"", "ab\tc\n"},
      {"? \"q\"", "q\n"},
      {"print 3.5 using \"##.##\"", " 3.50\n"},
      {"print 1234.5 using (\"#,###.#\", \".,\")", "1.234,5\n"},
      {"dim a(3), b$(2)\na(2) = 5: b$(1) = \"s\"\nprint a(2); a(1); b$(1)", "5 0s\n"},
      {"a$ = \"abcdef\": mid$(a$, 2, 3) = \"XYZW\": print a$", "aXYZef\n"},
      {"a$ = \"abcdef\": left$(a$, 2) = \"12\": right$(a$, 1) = \"9\": print a$", "12cde9\n"},
      {"dim t$(1): t$(1) = \"hello\": mid$(t$(1), 5) = \"O\": print t$(1)", "hellO\n"},
      {"print len(\"abc\"), mid$(\"abcdef\", 2, 3), left$(\"abc\", 2), upper$(\"x\")", "3\tbcd\tab\tX\n"},
      {"print str$(12), chr$(65), val(\"2.5\") * 2, instr(\"abc\", \"c\")", "12\tA\t5\t3\n"},
      {"print min(3, 4), max(3, 4), mod(7, -2), int(-2.5), abs(-1), sqr(3)", "3\t4\t1\t-2\t1\t9\n"},
      {"print and(6, 3), or(4, 1), xor(5, 1), atan(1, 1) > 0.78, log(8, 2)", "2\t5\t4\t1\t3\n"},
      {"print peek$(\"os\"), peek(\"version\")", "windows\t2.751\n"},
      {"dim w$(1): n = token(\"a b  c\", w$()): print n; w$(3); arraydim(w$()); arraysize(w$(), 1)", "3c1 3\n"},
      {"s$ = \"x,y\": print token$(s$, \",\"); \"|\"; s$", "x|y\n"},
      {"print glob(\"abc\", \"a*\"), glob(\"abc\", \"a?\")", "1\t0\n"},
      {"a = 1\nprint -a, not a", "-1\t0\n"},
  });
}

// Without then, an if reaches to the end of its line and takes in statements after a colon, and a
// nested if ends at the same newline. A for loop tests before its first pass, so 1 to 0 prints
// nothing, while equal bounds of 0.3 run once.
TEST(KitbasicParser, IfAndLoops) {
  expect_outputs({
      {"if 1 then print \"a\" endif", "a\n"},
      {"x = 2\nif x = 1 then\nprint 1\nelsif x = 2 then\nprint 2\nelseif x = 3\nprint 3\nelse\nprint 4\nendif",
       "2\n"},
      {"x = 9\nif x = 1 then\nprint 1\nelse\nprint 4\nend if", "4\n"},
      {"if 0 print \"x\": print \"y\"\nprint \"z\"", "z\n"},  // all of the line belongs to the if
      {"if 1 print \"x\": print \"y\"\nprint \"z\"", "x\ny\nz\n"},
      {"if 1 if 0 print 1\nprint 2", "2\n"},
      {"for i = 1 to 3: print i;: next i\nprint", "1 2 3\n"},
      {"for i = 3 to 1 step -1: print i;: next\nprint", "3 2 1\n"},
      {"for i = 1 to 0: print i: next i\nprint \"none\"", "none\n"},
      {"for i = 0.3 to 0.3 step 0.1: print i: next", "0.3\n"},
      {"for i = 1 to 2: for j = 1 to 2: print i*10+j;: next j: next i\nprint", "11 12 21 22\n"},
      {"for i = 1 to 5: if i = 2 continue\nif i = 4 break\nprint i;: next\nprint", "1 3\n"},
      {"i = 0\nwhile (i < 3)\ni = i + 1: print i;\nwend\nprint", "1 2 3\n"},
      {"i = 0\nwhile i < 3: i = i + 1: print i;: end while\nprint", "1 2 3\n"},
      {"i = 0\nrepeat\ni = i + 1: print i;\nuntil (i >= 3)\nprint", "1 2 3\n"},
      {"i = 0\ndo\ni = i + 1\nif i > 3 break\nprint i;\nloop\nprint", "1 2 3\n"},
      {"i = 0\ndo\ni = i + 1\nif i = 2 then continue endif\nif i > 3 then break endif\nprint i;\nloop\nprint",
       "1 3\n"},
  });
}

// Cases fall through until a break. In the first program 1 prints "one" and "two", 2 prints "two",
// 3 goes on into the default and prints "three" and "other", and 4 prints "other". A continue
// inside a switch acts on the enclosing loop, even through two switches: there 12 is left out, but
// 22 is printed.
TEST(KitbasicParser, SwitchStatements) {
  expect_outputs({
      {"for i = 1 to 4\nswitch i\ncase 1: print \"one\";\ncase 2: print \"two\";: break\ncase 3\nprint \"three\";\n"
       "default: print \"other\";\nend switch\nnext\nprint",
       "onetwotwothreeotherother\n"},
      {"a$ = \"b\"\nswitch a$\ncase \"a\": print 1\ncase \"b\": print 2\nend switch", "2\n"},
      {"for i = 1 to 3\nswitch i\ncase 2: continue\nend switch\nprint i;\nnext\nprint", "1 3\n"},
      {"for i = 1 to 2\nfor j = 1 to 3\nswitch j\ncase 2\nswitch i\ncase 1: continue\nend switch\nend switch\n"
       "print i*10+j;\nnext j\nnext i\nprint",
       "11 13 21 22 23\n"},
      {"sub f(x)\nswitch x\ncase 1: return 10\ndefault: return 20\nend switch\nend sub\nprint f(1); f(2)",
       "10 20\n"},
  });
  // Checked outside the table because here the message is the result, not the output.
  Outcome mixed = execute("switch 1\ncase \"a\": print 1\nend switch");
  EXPECT_EQ(first_message(mixed), "Cannot mix strings and numbers in a single switch statement");
}

// Missing arguments become 0 or an empty string and numparams counts those really passed, so f(1)
// prints 1, nothing and 1. Arrays are shared with the caller: the 9 stored in b(1) shows up in
// a(1). The selector of on ... goto is clamped to the list, so 0 to 4 over a, b, c picks a, a, b,
// c, c.
TEST(KitbasicParser, SubroutinesJumpsAndData) {
  expect_outputs({
      {"sub twice(a)\nreturn a * 2\nend sub\nprint twice(3)", "6\n"},
      {"sub fact(n)\nif n <= 1 return 1\nreturn n * fact(n - 1)\nend sub\nprint fact(5)", "120\n"},
      {"sub greet$(n$)\nreturn \"hi \" + n$\nend sub\nprint greet$(\"bo\")", "hi bo\n"},
      {"sub f(a, b$)\nprint a; b$; numparams\nend sub\nf(1)\nf()", "11\n00\n"},
      {"x = 5\nsub f()\nlocal x\nx = 1\nprint x\nend sub\nf()\nprint x", "1\n5\n"},
      {"sub c()\nstatic n\nn = n + 1\nreturn n\nend sub\nc(): c()\nprint c()", "3\n"},
      {"dim a(3)\na(1) = 7\nsub g(b())\nprint b(1)\nb(1) = 9\nend sub\ng(a())\nprint a(1)", "7\n9\n"},
      {"sub p(x)\nprint x\nend sub\nexecute(\"p\", 5)", "5\n"},
      {"sub v()\nend sub\nprint v()", "0\n"},
      {"goto skip\nprint 1\nlabel skip\nprint 2", "2\n"},
      {"gosub s\nprint \"back\"\nend\nlabel s\nprint \"in\"\nreturn", "in\nback\n"},
      {"10 print 1\ngoto 30\n20 print 2\n30 print 3", "1\n3\n"},
      {"for i = 0 to 4\non i goto a, b, c\nlabel a: print \"a\";: goto n\nlabel b: print \"b\";: goto n\n"
       "label c: print \"c\";\nlabel n\nnext\nprint",
       "aabcc\n"},
      {"on 2 gosub x, y\nprint \"done\"\nend\nlabel x: print \"x\": return\nlabel y: print \"y\": return",
       "y\ndone\n"},
      {"read a, b$, c\nprint a; b$; c\nrestore\nread d\nprint d\ndata 1, \"two\", -3.5", "1two-3.5\n1\n"},
      {"label second\ndata 5\nread x: print x\nrestore second\nread y: print y", "5\n5\n"},
      {"print 1\nexit 3\nprint 2", "1\n"},
      {"print 1\nend\nprint 2", "1\n"},
      {"on interrupt continue\nbind \"x\"\nwait 0\nprint 1", "1\n"},
      {"doc a documented program\nprint 1", "1\n"},
  });
  // The exit code and the end reason are not part of Outcome. They are read from the interpreter's
  // globals, which the next execute() may change, so these checks must directly follow the run.
  Outcome exit = execute("exit 3");
  EXPECT_EQ(exit_code, 3);
  EXPECT_EQ(end_reason, END_EXIT);
  EXPECT_TRUE(exit.compiled);
}

TEST(KitbasicParser, StreamsAndInput) {
  // The process id keeps test processes running at the same time from sharing the file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kitparse" + std::to_string(getpid()) + ".txt")).string();
  // A file left from an earlier run would make the existence check below pass without the program
  // creating anything.
  std::remove(path.c_str());
  // Covers three ways to open a file: as a statement with for writing, as a statement with a mode
  // string, and as a function whose result is printed. The second also shows that eof is 1 at once
  // on an empty file.
  const std::string program = "open \"" + path + "\" for writing as #2\nprint #2, \"x\"\nclose #2\n"
                              "open #3, \"" + path + "\", \"r\"\nprint eof(#3)\nclose 3\n"
                              "print open(\"" + path + "\", \"r\")";
  Outcome files = execute(program.c_str());
  // Output lands in the host's buffer whatever the stream, so the file stays empty.
  EXPECT_EQ(files.output, "x\n1\n1\n") << first_message(files);
  EXPECT_TRUE(std::filesystem::exists(path));
  std::remove(path.c_str());

  Outcome missing = execute("open #1, \"/nonexistent-folder/file\", \"r\"");
  EXPECT_EQ(missing.messages.size(), 2u);
  // Only the beginning of the message is compared, so whatever follows the file name may vary.
  EXPECT_EQ(first_message(missing).rfind("could not open '/nonexistent-folder/file'", 0), 0u);

  // The size 18 is the 7 bytes of the first line plus the 11 of the second, without the
  // terminating zero. The stream is opened for reading, so the literal behind the const_cast is
  // not written to.
  FILE *in = fmemopen(const_cast<char *>("7 word\nwhole line\n"), 18, "r");
  ASSERT_NE(in, nullptr);
  Outcome input = execute("input \"n: \" n, w$\nline input l$\nprint n + 1; w$; \"|\"; l$", true, in);
  // Closed after execute() has returned, because by then the standard files are reset and the
  // interpreter no longer uses the stream.
  std::fclose(in);
  // The line input finds the line used up and nothing printed since: "?".
  EXPECT_EQ(input.output, "n: ?8word|whole line\n") << first_message(input);
}

// Compile-time messages: text, level, line; the program is not run.
TEST(KitbasicParser, CompileErrorsWithLines) {
  struct Case {
    const char *program;
    std::vector<std::string> messages;
    int line;
  };
  const std::vector<Case> cases = {
      {"print 1\nprint 2 +\nprint 3", {"parse error at end of line"}, 2},
      {"print 1\nprint 2 ) 3", {"parse error at \")\""}, 2},
      {"while (1)\nprint 1", {"1 wend(s) are missing (last at line 1)"}, 2},
      {"for i = 1 to 2\nfor j = 1 to 2\nnext j", {"1 next(s) are missing (last at line 1)"}, 3},
      {"for i = 1 to 2\nnext j", {"'for' and 'next' do not match"}, 2},
      {"repeat\nprint 1", {"1 until(s) are missing (last at line 1)"}, 2},
      {"do\nprint 1", {"1 loop(s) are missing (last at line 1)"}, 2},
      {"if 1 then\nif 2 then\nprint", {"2 endif(s) are missing (last at line 2)"}, 3},
      {"sub f()\nprint", {"1 end-sub(s) are missing (last at line 1)"}, 2},
      {"print 1\nprint 2\ndo\nimport __END_OF_IMPORT\nloop",
       {"do not import a library in a loop or an if-statement",
        "do-loop starting at line 3 has seen no 'loop' yet"},
       4},
      {"print 1\nbreak", {"break outside loop"}, 2},
      {"continue", {"continue outside loop"}, 1},
      {"local x", {"no use for 'local' outside functions"}, 1},
      {"static x", {"no use for 'static' outside functions"}, 1},
      {"sub f()\nsub g()\nend sub\nend sub", {"nested functions not allowed"}, 2},
      {"print 1\nreturn 5", {"can not return value"}, 2},
      {"print \"abc", {"String not terminated"}, 1},
      {"label a\nlabel a", {"duplicate label 'a'"}, 2},
      {"print 1: print 2 +: print 3", {"parse error at \":\""}, 1},
  };
  for (const Case &c : cases) {
    Outcome o = execute(c.program);
    EXPECT_FALSE(o.compiled) << c.program;
    // Exactly an error: a milder level would have let the program run, and a worse one would mean
    // the compiler gave up in another way.
    EXPECT_EQ(o.level, LEVEL_ERROR) << c.program;
    EXPECT_EQ(o.messages, c.messages) << c.program;
    EXPECT_EQ(o.last_message, c.messages.back()) << c.program;
    // Must be an assertion that ends the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(o.lines.empty()) << c.program;
    EXPECT_EQ(o.lines.back(), c.line) << c.program;
    // Some programs have a valid print before the mistake; it must stay silent, because nothing
    // runs until the whole text has been accepted.
    EXPECT_EQ(o.output, "") << c.program;
  }
}

TEST(KitbasicParser, CompilationStopsAtTheFirstErroneousStatement) {
  // The second error is never reached: the parse ends at the separator.
  Outcome o = execute("print 1\nbreak\nbreak\nprint 2");
  EXPECT_EQ(o.messages, std::vector<std::string>{"break outside loop"});
  EXPECT_NE(o.parse_result, 0);
}

// Both complaints are warnings, so run_body() goes on to execute the program. The loop makes one
// pass and the call inside it prints "f".
TEST(KitbasicParser, WarningsDoNotStopTheProgram) {
  Outcome o = execute("for i = 1 to 1\nsub f()\nprint \"f\"\nend sub\nf()\nnext i");
  // Guards the indexing below and allows for further messages after these two.
  ASSERT_GE(o.messages.size(), 2u);
  EXPECT_EQ(o.messages[0], "do not define a function in a loop or an if-statement");
  EXPECT_EQ(o.messages[1], "for-loop starting at line 1 has seen no 'next' yet");
  EXPECT_EQ(o.lines[0], 2);
  EXPECT_EQ(o.output, "f\n");
  EXPECT_EQ(o.level, LEVEL_WARNING);
}

// These programs compile and fail while running. A label inside a subroutine is invisible from
// outside, a surplus argument is refused although missing ones are filled in, and the error
// statement ends the run but keeps the output printed before it.
TEST(KitbasicParser, RunTimeScopesOfLabelsAndSubroutines) {
  Outcome hidden = execute("sub f()\nlabel inner\nend sub\ngoto inner");
  EXPECT_EQ(first_message(hidden), "can't find label 'inner'");
  EXPECT_EQ(hidden.lines[0], 4);
  Outcome surplus = execute("sub f(a)\nend sub\nf(1, 2)");
  EXPECT_EQ(first_message(surplus), "invalid subroutine call: nothing expected, number supplied");
  Outcome error = execute("print 1\nerror \"boom\"\nprint 2");
  EXPECT_EQ(first_message(error), "boom");
  EXPECT_EQ(error.lines[0], 2);
  EXPECT_EQ(error.output, "1\n");
}

// Too many open parentheses must end in an ordinary message and a failed parse instead of
// exhausting memory or crashing. The error comes at an opening parenthesis, before the 1 in the
// middle is reached.
TEST(KitbasicParser, DeepNestingEndsWithStackOverflow) {
  std::string deep = "print " + std::string(12000, '(') + "1" + std::string(12000, ')');
  Outcome o = execute(deep.c_str());
  EXPECT_EQ(first_message(o), "parser stack overflow at \"(\"");
  EXPECT_NE(o.parse_result, 0);
  // Somewhat deep nesting still works: the stacks grow.
  std::string fine = "print " + std::string(300, '(') + "1" + std::string(300, ')');
  EXPECT_EQ(execute(fine.c_str()).output, "1\n");
}

TEST(KitbasicParser, GraphicsStatementsCompile) {
  // In these rows a tag of 1 stands for clear, 2 for fill and 3 for both. The args value tells
  // forms of one command apart: for LINE it is 2 with two points, 1 with only the end point, 0 for
  // close curve and -1 for new curve.
  struct Case {
    const char *program;
    int type;
    int args;
    int tag;
  };
  const Case cases[] = {
      {"open window 100, 200", OPENWIN, 0, 0},
      {"open window 100, 200, \"swiss12\"", OPENWIN, 1, 0},
      {"clear dot 1, 2", DOT, 0, 1},
      {"line 1, 2 to 3, 4", LINE, 2, 0},
      {"clear line to 3, 4", LINE, 1, 1},
      {"new curve", LINE, -1, 0},
      {"close curve", LINE, 0, 0},
      {"fill circle 1, 2, 3", CIRCLE, 0, 2},
      {"clear fill rectangle 1, 2 to 3, 4", RECT, 0, 3},
      {"box 1, 2 to 3, 4", RECT, 0, 0},
      {"text 1, 2, \"a\", \"cc\"", TEXT, 1, 0},
      {"putbit \"1,1:1\" to 1, 2", PUTBIT, 0, 0},
      {"putscreen \"a\" to 1, 2", PUTCHAR, 0, 0},
      {"window origin \"lb\"", MOVEORIGIN, 0, 0},
      {"clear window", CLEARWIN, 0, 0},
      {"close window", CLOSEWIN, 0, 0},
      {"clear screen", CLEARSCR, 0, 0},
      {"open printer \"out.ps\"", OPENPRN, 1, 0},
      {"close printer", CLOSEPRN, 0, 0},
  };
  for (const Case &c : cases) {
    // Compiled without running, so no window or printer is needed.
    Outcome o = execute(c.program, false);
    ASSERT_TRUE(o.compiled) << c.program << ": " << first_message(o);
    ASSERT_FALSE(o.commands.empty()) << c.program;
    EXPECT_EQ(o.commands.back(), c.type) << c.program;
  }
  // The drawing command carries the clause in its tag and its form in args.
  for (const Case &c : cases) {
    // Compiles again without execute(), which would have freed the commands before their fields
    // could be read. The sink drops messages, as the loop above has already shown that these
    // programs are accepted.
    free_all_tracked();
    set_message_sink([](const char *, void *) {}, nullptr);
    host_init();
    set_scanner_text(c.program);
    rewind_scanner_text();
    program_state = STATE_COMPILING;
    ASSERT_EQ(parse_program(), 0) << c.program;
    // last_command has to be read before free_all_tracked() below releases the program.
    EXPECT_EQ(last_command->args, c.args) << c.program;
    EXPECT_EQ(last_command->tag, c.tag) << c.program;
    free_all_tracked();
    set_message_sink(nullptr, nullptr);
  }
}

TEST(KitbasicParser, EmptyLineEndsTheProgram) {
  Outcome o = execute("print 1\n\nprint 2");
  EXPECT_EQ(o.output, "1\n");
  Outcome open_loop = execute("while 1\nprint 1\n\nwend");
  EXPECT_EQ(first_message(open_loop), "1 wend(s) are missing (last at line 1)");
}

}  // namespace
