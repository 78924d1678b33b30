/*
 * Tests control flow in the interpreter: loops, switches, jumps, gosubs and subroutine calls. Each
 * program is put together from emit helpers, run, and judged by its printed items joined with
 * blanks and by its first message. BELL is turned into a probe that prints the stack depth, so an
 * entry left behind shows up as a number other than 0. Programs share the engine's global state,
 * so refresh() separates one case from the next.
 */
#include <cmath>
#include <functional>
#include <limits>

#include "tests/kitbasic/script_fixture.h"

namespace kitbasic_test {
namespace {

using Body = std::function<void()>;

// A Body passed to the helpers runs while the program is being built and emits its commands at
// that point; the commands themselves run later, in run(). The helpers nest because each places
// its inner bodies between its own marks and labels.
class Flow : public Script {
 protected:
  void SetUp() override {
    Script::SetUp();
    install_depth_probe();
  }
  // BELL records how many values lie above the stack's root entry.
  static void install_depth_probe() {
    install_command_handler(BELL, [](command *) {
      int depth = 0;
      // The walk starts below stack_head, which is not itself a value, and the test for null ends
      // it even if no root entry is found.
      for (stack_entry *e = stack_head->down; e && e->type != STACK_ROOT; e = e->down) ++depth;
      printed.push_back("depth " + std::to_string(depth));
    });
  }
  // The probe is installed again after fresh(), which sets the engine up anew. Between programs,
  // use this instead of fresh().
  static void refresh() {
    fresh();
    install_depth_probe();
  }

  // The counter is not reset between programs, so nested loops and conditions do not share a label
  // name.
  static std::string unique(const char *stem) {
    static int n = 0;
    return std::string("main.") + stem + std::to_string(++n);
  }

  // for var = t to e step s: body: next, compiled with the loop commands.
  static void for_loop(const char *var, double t, double e, double s, const Body &body) {
    const std::string top = unique("top"), out = unique("out");
    num(t);
    set(var);
    // Arms the next SKIPONCE, so the first pass jumps over FORINCREMENT and starts with the value
    // t. It stands before the top label; behind it, each pass would arm it again and the loop
    // would not advance.
    op(RESETSKIPONCE);
    // A continue lands here, above the top label but below RESETSKIPONCE, so the next pass still
    // increments.
    op(CONTINUE_HERE);
    emit_break_mark(0, 1);
    label(top.c_str());
    // Start, end, step and the variable are pushed anew on every pass. FORINCREMENT needs the step
    // directly below the value, and FORCHECK takes all four off and leaves 1 or 0, so nothing
    // stays on the stack while the body runs.
    num(t);
    num(e);
    num(s);
    get(var);
    op(SKIPONCE);
    op(FORINCREMENT);  // not on the first pass
    // One copy is stored in the variable and the other is left for FORCHECK.
    op(DUPLICATE);
    set(var);
    op(FORCHECK);
    // DECIDE skips the following command if the number is not 0, so the jump out of the loop is
    // taken only when the check gave 0.
    op(DECIDE);
    emit_goto(out.c_str());
    body();
    emit_goto(top.c_str());
    label(out.c_str());
    // Takes back the nesting level opened before the top label, so that BREAK_HERE belongs to the
    // level around the loop and a break inside finds the right one.
    emit_break_mark(0, -1);
    op(BREAK_HERE);
  }

  // if the number the condition pushes is not 0, then body.
  static void when(const Body &condition, const Body &body) {
    const std::string skip = unique("skip");
    condition();
    // A number other than 0 skips the goto and so enters the body.
    op(DECIDE);
    emit_goto(skip.c_str());
    body();
    label(skip.c_str());
  }
  static Body equals(const char *var, double value) {
    // The pointer is captured, not the text, so var has to outlive the returned Body; the callers
    // pass literals.
    return [=] { get(var); num(value); emit_compare('='); };
  }

  static void switch_on(const Body &value) {
    // The mark lies below the switch value, and both stay on the stack for as long as the switch
    // runs. The clean-up at the end looks for the mark.
    op(PUSH_SWITCH_MARK);
    emit_break_mark(0, 1);
    op(CONTINUE_CORRECTION);
    value();
  }
  static void on_case(const Body &value, const Body &body) {
    // The BREAK_HERE that opens a case is where the failed compare of the case before it arrives.
    // The minor level is closed in front of it and opened again once this case's own compare is
    // done.
    emit_break_mark(-1, 0);
    op(BREAK_HERE);
    value();
    // A match leaves a number other than 0, so DECIDE skips MINOR_BREAK and the body runs. Without
    // a match MINOR_BREAK goes on to the next case, the default or the end.
    op(SWITCH_COMPARE);
    op(DECIDE);
    op(MINOR_BREAK);
    emit_break_mark(1, 0);
    body();
    // Lets a body without a break run on into the next body, past that case's compare.
    op(NEXT_CASE);
  }
  // Has no compare of its own, so it is entered both after the last failed case and by falling
  // through from the body above it.
  static void on_default(const Body &body) {
    emit_break_mark(-1, 0);
    op(BREAK_HERE);
    body();
  }
  static void switch_end() {
    // The first BREAK_HERE receives a last case that did not match, the second receives the
    // breaks. Both ways then meet at the clean-up, which removes the value and the mark.
    emit_break_mark(-1, 0);
    op(BREAK_HERE);
    emit_break_mark(0, -1);
    op(BREAK_HERE);
    emit_clean_switch_mark(0, 0);
  }
};

TEST_F(Flow, ForLoopsWithPositiveNegativeAndZeroSteps) {
  struct Case { double t, e, s; const char *printed; };
  const Case cases[] = {
      {1, 3, 1, "1 2 3 depth 0"},
      {3, 1, -1, "3 2 1 depth 0"},
      {0, 1, 0.25, "0 0.25 0.5 0.75 1 depth 0"},
      {1, 0, 1, "depth 0"},  // runs zero times
      {0, 1, -1, "depth 0"},
      {2, 2, 0, "2 2 2 2 2 depth 0"},  // never ends by itself: left by break
  };
  for (const Case &c : cases) {
    refresh();
    for_loop("main.i", c.t, c.e, c.s, [] {
      get("main.i");
      print();
      get("main.n");
      num(1);
      emit_arith('+');
      set("main.n");
      // main.n counts the passes, and the fifth one breaks. That ends the loop with step 0 after
      // five prints, while the other cases print no more than five values anyway.
      when([] { get("main.n"); num(5); emit_compare('}'); }, [] { op(BREAK); });
    });
    op(BELL);
    run();
    EXPECT_EQ(joined(), c.printed) << c.t << " " << c.e << " " << c.s;
    EXPECT_EQ(error_level, LEVEL_DEBUG);
  }
}

TEST_F(Flow, ForCommandsOnTheirOwn) {
  // STARTFOR leaves start, end and step and pushes start - step; FORINCREMENT adds
  // the step below the top to the top.
  num(10); num(20); num(4);
  op(STARTFOR);
  // Printing takes from the top: 6, which is 10 - 4, then the step 4, the end 20 and the start 10.
  print(); print(); print(); print();
  // Here 2 is the step and 5 the value. The value becomes 7 and the step stays below it.
  num(2); num(5);
  op(FORINCREMENT);
  print(); print();
  run();
  EXPECT_EQ(joined(), "6 4 20 10 7 2");

  // t, e and s are start, end and step, and v is the value to check. With a step other than 0, v
  // must lie between start and end, both included, and the step must lead from start to end. With
  // step 0 the result is 1 in each case here.
  struct Case { double t, e, s, v; const char *inside; };
  const Case cases[] = {
      {1, 5, 1, 5, "1"}, {1, 5, 1, 6, "0"}, {1, 5, 1, 0, "0"},
      {5, 1, -1, 1, "1"}, {5, 1, -1, 0, "0"}, {5, 1, -1, 6, "0"},
      {2, 2, 0, 2, "1"}, {1, 5, 0, 3, "1"}, {5, 1, 0, 3, "1"},
      {1, 5, -1, 3, "0"},  // wrong direction: the loop is already over
  };
  for (const Case &c : cases) {
    refresh();
    num(c.t); num(c.e); num(c.s); num(c.v);
    op(FORCHECK);
    print();
    // Depth 0 shows that the check removed all four operands.
    op(BELL);
    run();
    EXPECT_EQ(joined(), std::string(c.inside) + " depth 0") << c.t << c.e << c.s << c.v;
  }
}

TEST_F(Flow, SwitchStatements) {
  struct Case {
    const char *name;
    Body build;
    const char *printed;
    const char *message;
  };
  // brk tells whether the body ends in a break or falls through to the next one.
  auto num_case = [](double n, const char *text, bool brk) {
    on_case([=] { num(n); }, [=] { print(text); if (brk) op(BREAK); });
  };
  const Case cases[] = {
      {"match with breaks",
       [&] { switch_on([] { num(2); }); num_case(1, "one", true); num_case(2, "two", true);
             num_case(3, "three", true); on_default([] { print("default"); }); switch_end(); },
       "two depth 0", ""},
      {"fall through",
       [&] { switch_on([] { num(2); }); num_case(1, "one", false); num_case(2, "two", false);
             // Once "two" has matched, the bodies of "three" and the default run without any
             // further compare.
             num_case(3, "three", false); on_default([] { print("default"); }); switch_end(); },
       "two three default depth 0", ""},
      {"no match, default",
       [&] { switch_on([] { num(9); }); num_case(1, "one", true);
             on_default([] { print("default"); }); switch_end(); },
       "default depth 0", ""},
      {"no match, no default",
       [&] { switch_on([] { num(9); }); num_case(1, "one", true); num_case(2, "two", true);
             switch_end(); },
       "depth 0", ""},
      {"strings",
       [&] { switch_on([] { str("b"); });
             on_case([] { str("a"); }, [] { print("A"); op(BREAK); });
             on_case([] { str("b"); }, [] { print("B"); });
             on_case([] { str("c"); }, [] { print("C"); op(BREAK); });
             switch_end(); },
       "B C depth 0", ""},
      {"nested: break leaves the inner switch only",
       [&] { switch_on([] { num(1); });
             on_case([] { num(1); }, [&] {
               switch_on([] { str("x"); });
               // The inner break skips the first "no" and the inner default, and the outer body
               // goes on with "outer".
               on_case([] { str("x"); }, [] { print("inner"); op(BREAK); print("no"); });
               on_default([] { print("no"); });
               switch_end();
               print("outer");
               op(BREAK);
             });
             on_default([] { print("no"); });
             switch_end(); },
       "inner outer depth 0", ""},
      {"number switch, string case",
       [&] { switch_on([] { num(1); });
             // The text "1" is not converted to match the number 1. The error ends the run, so not
             // even the depth is printed.
             on_case([] { str("1"); }, [] { print("no"); });
             switch_end(); },
       "", "Cannot mix strings and numbers in a single switch statement"},
  };
  for (const Case &c : cases) {
    refresh();
    c.build();
    op(BELL);
    run();
    EXPECT_EQ(joined(), c.printed) << c.name;
    EXPECT_EQ(first_message(), c.message) << c.name;
  }
}

TEST_F(Flow, BreakAndContinueAtSeveralDepths) {
  struct Case { const char *name; Body build; const char *printed; };
  // Prints i * 10 + j, so each number shows both counters: 21 is i = 2, j = 1.
  auto ij = [] { get("main.i"); num(10); emit_arith('*'); get("main.j"); emit_arith('+'); print(); };
  const Case cases[] = {
      {"break leaves the inner loop",
       [&] { for_loop("main.i", 1, 3, 1, [&] {
               // The test for j = 2 stands before the print, so each round of the outer loop shows
               // only j = 1.
               for_loop("main.j", 1, 3, 1, [&] { when(equals("main.j", 2), [] { op(BREAK); }); ij(); });
               print("end"); }); },
       "11 end 21 end 31 end depth 0"},
      {"continue in the inner loop",
       [&] { for_loop("main.i", 1, 2, 1, [&] {
               for_loop("main.j", 1, 3, 1, [&] { when(equals("main.j", 2), [] { op(CONTINUE); }); ij(); });
             }); },
       "11 13 21 23 depth 0"},
      {"break in a switch in two loops leaves the switch",
       [&] { for_loop("main.i", 1, 2, 1, [&] {
               for_loop("main.j", 1, 2, 1, [&] {
                 switch_on([] { get("main.j"); });
                 // The break leaves the switch but not the inner loop, so 11 is still printed and
                 // j = 2 follows with "d" and 12.
                 on_case([] { num(1); }, [] { op(BREAK); print("no"); });
                 on_default([&] { print("d"); });
                 switch_end();
                 ij(); }); }); },
       "11 d 12 21 d 22 depth 0"},
      {"continue in a switch continues the loop",
       [&] { for_loop("main.i", 1, 3, 1, [&] {
               switch_on([] { get("main.i"); });
               // For i = 2 the continue jumps over both the print and the switch's clean-up.
               on_case([] { num(2); }, [] { op(CONTINUE); });
               switch_end();
               get("main.i"); print(); }); },
       "1 3 depth 2"},  // the switch left by continue leaves its mark and value behind
      {"continue after a whole switch",
       [&] { for_loop("main.i", 1, 3, 1, [&] {
               switch_on([] { get("main.i"); });
               on_default([] {});
               switch_end();
               when(equals("main.i", 2), [] { op(CONTINUE); });
               get("main.i"); print(); }); },
       "1 3 depth 0"},
  };
  for (const Case &c : cases) {
    refresh();
    c.build();
    op(BELL);
    run();
    EXPECT_EQ(joined(), c.printed) << c.name;
    EXPECT_EQ(error_level, LEVEL_DEBUG) << c.name << ": " << first_message();
  }

  // Resolved once: the break is a jump from then on.
  refresh();
  // Kept from the build so that the command can be looked at after the run, when it has replaced
  // its own type.
  command *brk = nullptr;
  for_loop("main.i", 1, 5, 1, [&] { brk = op(BREAK); });
  run();
  EXPECT_EQ(brk->type, QGOTO);
  EXPECT_EQ(static_cast<command *>(brk->jump)->type, BREAK_HERE);

  for (int type : {BREAK, CONTINUE}) {
    refresh();
    // With no loop or switch around it the search runs off the program, which is fatal and not
    // just an error.
    op(type);
    print("no");
    run();
    EXPECT_EQ(first_message(), type == BREAK ? "break has left program" : "continue has left program");
    EXPECT_EQ(error_level, LEVEL_FATAL);
  }
}

TEST_F(Flow, GotoResolvesOnceAndMayLoop) {
  label("main.again");
  get("main.n");
  num(1);
  emit_arith('+');
  // Storing the number uses up one copy; the other is printed.
  op(DUPLICATE);
  set("main.n");
  print();
  command *jump = nullptr;
  // The jump is taken at 1 and 2. At 3 the compare gives 0 and the program goes on to BELL.
  when([] { get("main.n"); num(3); emit_compare('<'); }, [&] { jump = emit_goto("main.again"); });
  op(BELL);
  run();
  EXPECT_EQ(joined(), "1 2 3 depth 0");
  EXPECT_EQ(jump->type, QGOTO);
  EXPECT_STREQ(static_cast<command *>(jump->jump)->name, "main.again");
}

TEST_F(Flow, JumpErrors) {
  struct Case { const char *name; Body build; const char *message; };
  const Case cases[] = {
      {"missing label", [] { emit_goto("main.nowhere"); }, "can't find label 'nowhere'"},
      {"label of another sub", [] { emit_gosub("main.x@sub"); }, "can't find label 'x' (not in this sub)"},
      {"missing subroutine", [] { op(PUSHFREE); emit_call("main.g"); }, "can't find subroutine 'g'"},
      {"into a switch",
       [] { emit_goto("main.in"); push_switch_id(); label("main.in"); pop_switch_id(); },
       "cannot jump into switch-statement"},
      {"out of a switch",
       [] { push_switch_id(); emit_goto("main.out"); pop_switch_id(); label("main.out"); },
       "cannot jump out of switch-statement"},
      {"between switches",
       [] { push_switch_id(); emit_goto("main.b"); pop_switch_id();
            // The second switch gets a new id although it has the same nesting depth, so the two
            // ids differ.
            push_switch_id(); label("main.b"); pop_switch_id(); },
       "cannot jump between switch statements"},
      {"within one switch",
       [] { push_switch_id(); emit_goto("main.w"); label("main.w"); pop_switch_id(); }, ""},
      {"return without gosub", [] { op(RETURN); }, "RETURN without GOSUB"},
      {"sub return without call", [] { num(1); op(RET_FROM_FUN); },
       "RETURN from a subroutine without CALL"},
  };
  for (const Case &c : cases) {
    refresh();
    c.build();
    print("after");
    run();
    EXPECT_EQ(first_message(), c.message) << c.name;
    // Only the jump within one switch goes through; after any of the errors "after" must not be
    // printed.
    EXPECT_EQ(joined(), *c.message ? "" : "after") << c.name;
  }
}

TEST_F(Flow, GosubAndReturn) {
  emit_gosub("main.twice");
  print("back");
  op(BELL);
  // Keeps the main program from running on into the subroutines below it.
  op(END);
  label("main.twice");
  emit_gosub("main.once");
  emit_gosub("main.once");
  op(RETURN);
  label("main.once");
  print("in");
  op(RETURN);
  run();
  EXPECT_EQ(joined(), "in in back depth 0");
  EXPECT_EQ(error_level, LEVEL_DEBUG);

  // A return inside a switch clears the switch down to the gosub's return address.
  refresh();
  emit_gosub("main.sub");
  print("back");
  op(BELL);
  op(END);
  label("main.sub");
  switch_on([] { num(1); });
  // Without this clean-up the switch value and its mark would still lie above the return address
  // that RETURN needs. The second argument sends it down to that address, and the 0 keeps nothing
  // from above it.
  on_case([] { num(1); }, [] { emit_clean_switch_mark(0, 1); op(RETURN); });
  switch_end();
  op(RETURN);
  run();
  EXPECT_EQ(joined(), "back depth 0");
  EXPECT_EQ(error_level, LEVEL_DEBUG) << first_message();
}

TEST_F(Flow, OnGotoAndOnGosub) {
  struct Case { double n; const char *printed; };
  // The number is cut to a whole one (2.9 selects the second target) and then held to the range of
  // targets: 0, -5 and NaN take the first, 7 and 1e300 the last.
  const Case cases[] = {{0, "a"}, {1, "a"}, {2, "b"}, {3, "c"}, {7, "c"}, {-5, "a"},
                        {std::nan(""), "a"}, {1e300, "c"}, {2.9, "b"}};
  for (bool gosub : {false, true}) {
    for (const Case &c : cases) {
      refresh();
      num(c.n);
      op(SKIPPER);
      for (const char *target : {"main.a", "main.b", "main.c"}) {
        gosub ? emit_gosub(target) : emit_goto(target);
        // After a gosub comes back, FINDNOP goes ahead to the NOP, past the remaining targets.
        // Without it the next gosub in the list would run too.
        op(FINDNOP);
      }
      op(NOP);
      print("after");
      op(BELL);
      op(END);
      for (const char *name : {"a", "b", "c"}) {
        label((std::string("main.") + name).c_str());
        print(name);
        // A goto does not come back, so each of its targets prints the closing items itself and
        // ends the program.
        if (gosub) op(RETURN); else { print("after"); op(BELL); op(END); }
      }
      run();
      EXPECT_EQ(joined(), std::string(c.printed) + " after depth 0") << c.n << gosub;
      EXPECT_EQ(error_level, LEVEL_DEBUG);
    }
  }
}

TEST_F(Flow, SubroutineCallsCheckTheirParameters) {
  // sub f(n, s$): prints its parameters and returns its number + 1.
  auto define_f = [] {
    op(END);
    emit_label("main.f", USER_FUNCTION);
    emit_require(STACK_NUMBER);
    set("main.n");
    emit_require(STACK_STRING);
    print();
    // Expecting the marker here means that nothing more may follow. A third argument is found at
    // this point, after "x" has been printed. POP then removes the marker.
    emit_require(STACK_FREE);
    op(POP);
    get("main.n");
    print();
    get("main.n");
    num(1);
    emit_arith('+');
    emit_retval(1, 1);
    op(RET_FROM_FUN);
    emit_end_function();
  };
  struct Case { const char *name; Body arguments; const char *printed; const char *message; };
  const Case cases[] = {
      {"both", [] { num(4); str("x"); }, "x 4 5 depth 0", ""},
      {"fewer: defaults", [] {}, " 0 1 depth 0", ""},
      {"one too many", [] { num(4); str("x"); num(9); }, "x",
       "invalid subroutine call: nothing expected, number supplied"},
      {"wrong type", [] { str("x"); }, "",
       "invalid subroutine call: number expected, string supplied"},
  };
  for (const Case &c : cases) {
    refresh();
    op(PUSHFREE);
    c.arguments();
    // f returns its number + 1, so 4 comes back as 5 and is printed by the caller.
    emit_call("main.f");
    print();
    op(BELL);
    define_f();
    run();
    EXPECT_EQ(joined(), c.printed) << c.name;
    EXPECT_EQ(first_message(), c.message) << c.name;
  }
}

TEST_F(Flow, RequireDefaultsAndReturnValues) {
  struct Case { int expected; int default_type; };
  for (const Case c : {Case{STACK_STRING, STACK_STRING}, Case{STACK_NUMBER, STACK_NUMBER},
                       Case{STACK_STRINGARRAYREF, STACK_STRINGARRAYREF},
                       Case{STACK_NUMARRAYREF, STACK_NUMARRAYREF}}) {
    refresh();
    op(PUSHFREE);
    // Only the marker is on the stack, so the value popped by WAIT is the default that the check
    // supplied.
    emit_require(c.expected);
    install_command_handler(WAIT, [](command *) {
      stack_entry *e = stack_pop(STACK_ANY);
      printed.push_back(std::to_string(e->type) + ":" + static_cast<const char *>(e->text ? e->text : "-"));
    });
    op(WAIT);
    run();
    // A number has no text, which WAIT shows as "-"; the other three types come with an empty
    // text.
    const std::string text = c.default_type == STACK_NUMBER ? "-" : "";
    EXPECT_EQ(joined(), std::to_string(c.default_type) + ":" + text);
  }

  // Types are 0 for no value, 1 for a number and 2 for a string. A subroutine that returns nothing
  // yields 0 or an empty text, according to its declaration, while a wrong type is an error.
  struct Ret { int returned, declared; const char *printed; const char *message; };
  const Ret rets[] = {
      {0, 1, "0", ""},
      {0, 2, "", ""},
      {1, 1, "7", ""},
      {2, 1, "", "subroutine returns a string but should return a number"},
      {1, 2, "", "subroutine returns a number but should return a string"},
  };
  for (const Ret &r : rets) {
    refresh();
    op(PUSHFREE);
    emit_call("main.g");
    print();
    op(END);
    emit_label("main.g", USER_FUNCTION);
    op(POP);  // the argument marker
    if (r.returned == 1) num(7);
    if (r.returned == 2) str("s");
    emit_retval(r.returned, r.declared);
    op(RET_FROM_FUN);
    run();
    EXPECT_EQ(joined(), r.printed) << r.returned << r.declared;
    EXPECT_EQ(first_message(), r.message);
  }
}

TEST_F(Flow, LibrarySubroutinesAreReachedThroughTheirLink) {
  op(PUSHFREE);
  emit_call("main.f");     // the main program's name for the library's f
  print();
  op(PUSHFREE);
  emit_call("other.f");    // a qualified name nobody defines
  print();
  op(END);
  // The link and the label below are registered for this library, so it must be current before
  // they are emitted.
  current_library = find_library("tools/lib.kit", nullptr);
  ASSERT_NE(emit_sublink("lib.f"), nullptr);
  emit_label("lib.f", USER_FUNCTION);
  op(POP);
  num(42);
  emit_retval(1, 1);
  op(RET_FROM_FUN);
  EXPECT_EQ(emit_sublink("lib.f"), nullptr);  // registered already
  EXPECT_EQ(first_message(), "duplicate subroutine 'f'");
  current_library = library_list;
  EXPECT_EQ(emit_sublink("main.h"), nullptr);  // the main program needs no links
  // The deliberate duplicate above was reported as an error, which sets the level, the end reason
  // and the program state. These are put back by hand, or the run would begin as a finished
  // program.
  lines.clear();
  error_level = LEVEL_DEBUG;
  end_reason = END_NONE;
  program_state = STATE_INITIALISED;
  run();
  EXPECT_EQ(joined(), "42 42");
  EXPECT_EQ(error_level, LEVEL_DEBUG) << first_message();
}

TEST_F(Flow, FunctionOrArrayDecidesAtRunTime) {
  op(PUSHFREE);
  num(3);
  // Whether this is a call or an array access is settled when it runs. main.f exists, so the
  // command turns itself into a call, while main.a$ has no subroutine and becomes an array access.
  command *call = op(FUNCTION_OR_ARRAY, "main.f");
  print();
  command *array = op(STRINGFUNCTION_OR_ARRAY, "main.a$");
  op(END);
  emit_label("main.f", USER_FUNCTION);
  emit_require(STACK_NUMBER);
  num(2);
  emit_arith('*');
  // The result 3 * 2 = 6 lies above the argument marker. Swapping the two lets POP remove the
  // marker and keep the result.
  op(SWAP);
  op(POP);  // the marker
  emit_retval(1, 1);
  op(RET_FROM_FUN);
  run();
  EXPECT_EQ(call->type, QCALL);
  EXPECT_EQ(joined(), "6");
  EXPECT_EQ(array->type, DOARRAY);
  EXPECT_EQ(array->tag, 2);
  EXPECT_EQ(array->args, -1);
}

TEST_F(Flow, DecideSkipOnceAndException) {
  // Only 0 lets the command after DECIDE run. NaN and negative numbers count as true, just like 1.
  for (double v : {0.0, 1.0, -0.5, std::nan("")}) {
    refresh();
    num(v);
    op(DECIDE);
    op(BELL);
    print("end");
    run();
    EXPECT_EQ(joined(), v == 0.0 ? "depth 0 end" : "end") << v;
  }

  refresh();
  op(RESETSKIPONCE);
  // The first SKIPONCE skips its BELL and uses up the arming, so the second BELL runs and prints
  // once.
  for (int pass = 0; pass < 2; ++pass) {
    op(SKIPONCE);
    op(BELL);
  }
  emit_exception(0);
  run();
  EXPECT_EQ(joined(), "depth 0");  // only the first SKIPONCE was armed
  EXPECT_EQ(interrupt_handling, 0);
}

TEST_F(Flow, CleanSwitchMarkKeepsTheTopEntries) {
  // keep is the number of entries on top that survive. to_call chooses how far down the clean-up
  // goes: 0 to the switch mark, which is removed too, 1 to the return address of the call, which
  // remains.
  struct Case { int keep, to_call; const char *printed; };
  const Case cases[] = {
      {0, 0, "1 R"},  // value and mark gone
      {2, 0, "1 R a b"},
      {1, 1, "1 R b"},  // down to the call's return address, which stays
      {0, 1, "1 R"},
      {1, 1, "1 R b"},
      {9, 0, "1 R M v a b"},  // more to keep than there is
  };
  for (const Case &c : cases) {
    refresh();
    install_command_handler(WAIT, [](command *) { push_call_return(current_command); });
    // POKE lists the stack from the bottom: numbers, texts, R for a return address,
    // M for a switch mark.
    install_command_handler(POKE, [](command *) {
      std::vector<std::string> items;
      // The walk goes from the top down and puts each item at the front, so the list reads from
      // the bottom up.
      for (stack_entry *e = stack_head->down; e && e->type != STACK_ROOT; e = e->down) {
        if (e->type == STACK_NUMBER) items.insert(items.begin(), number_text(e->number));
        else if (e->type == STACK_STRING) items.insert(items.begin(), static_cast<const char *>(e->text));
        else items.insert(items.begin(), e->type == STACK_SWITCH_MARK ? "M" : "R");
      }
      printed = items;
    });
    num(1);
    op(WAIT);  // a return address of a call
    op(PUSH_SWITCH_MARK);
    // v plays the switch value, a and b are entries above it, so the stack reads 1 R M v a b.
    // Keeping 2 leaves 1 R a b; a keep of 9 exceeds what lies above the mark, and nothing is
    // removed.
    str("v");
    str("a");
    str("b");
    emit_clean_switch_mark(c.keep, c.to_call);
    op(POKE);
    run();
    EXPECT_EQ(joined(), c.printed) << c.keep << c.to_call;
  }
}

TEST_F(Flow, BuildTimeLabels) {
  // At build time a pending label waits on the same stack that holds values at run time, so each
  // one opened here must be used up again before the program is run.
  auto build = [] {
    emit_jump_to_new_label();   // GOTO ***0, label pending
    emit_pending_label();       // LABEL ***0
    emit_label_and_push_jump();  // LABEL ***1, jump pending
    emit_pending_jump();         // GOTO ***1
    push_new_label();            // ***2 pending
    emit_jump_to_top_label();    // GOTO ***2, still pending
    emit_pending_label();        // LABEL ***2
  };
  build();
  std::string listing;
  // Stops before command_tail, which is the blank command behind the program. Jumps and labels
  // both hold their label's name in pointer.
  for (command *c = command_root; c != command_tail; c = c->next)
    listing += std::string(command_type_name(c->type)) + " " + static_cast<const char *>(c->pointer) + ";";
  EXPECT_EQ(listing, "GOTO ***0;LABEL ***0;LABEL ***1;GOTO ***1;GOTO ***2;LABEL ***2;");
  EXPECT_EQ(stack_head->down->type, STACK_ROOT);  // nothing left pending
  EXPECT_EQ(find_label("***1", FIND_LABEL)->type, LABEL);

  EXPECT_EQ(emit_label("***1", LABEL), nullptr);
  EXPECT_EQ(first_message(), "duplicate label '***1'");
  // Labels and subroutines share one set of names: ***2 exists as a label, so it cannot become a
  // subroutine, and the message names the kind that was asked for.
  EXPECT_EQ(emit_label("***2", USER_FUNCTION), nullptr);
  EXPECT_EQ(lines.back(), "---Error: duplicate subroutine '***2'\n");

  // Label names start again in every run; switch ids never do.
  EXPECT_EQ(current_switch_id(), 0);
  push_switch_id();
  const int first = current_switch_id();
  push_switch_id();
  EXPECT_GT(current_switch_id(), first);
  pop_switch_id();
  // Ids are nested: leaving the inner switch brings back the outer one's id, not a new one.
  EXPECT_EQ(current_switch_id(), first);
  EXPECT_EQ(emit_pushdbl(1)->switch_id, first);
  refresh();
  EXPECT_STREQ(new_label_name(), "***0");
  EXPECT_EQ(current_switch_id(), 0);
  push_switch_id();
  // The two pushes above used first and a later id. A new id must lie beyond both, even after the
  // engine was set up again.
  EXPECT_GT(current_switch_id(), first + 1);

  const int nesting = break_nesting;
  emit_break_mark(0, 1);
  // The nesting count changes while the command is emitted, not when it runs.
  EXPECT_EQ(break_nesting, nesting + 1);
  // Both level changes are packed into one tag: (0, 1) is stored as 3 * 16 + 2 = 50.
  EXPECT_EQ(last_command->tag, 3 * 16 + 2);
}

}  // namespace
}  // namespace kitbasic_test
