/*
 * Builds small interpreter programs command by command, runs them, and compares the printed
 * output, the first error message and the resulting symbols with what is expected. The op, emit
 * and helper calls only append commands, so nothing they describe happens until run(), whereas
 * find_symbol and the host calls act at once. Subroutine bodies are therefore emitted after the
 * calls that use them, behind an END. Table-driven tests start each case with refresh(), so that
 * commands, symbols and messages of one case cannot reach the next. Array helpers share one stack
 * convention: a marker from PUSHFREE first, then the indices.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/kitbasic/arrays.h"
#include "tests/kitbasic/script_fixture.h"

namespace kitbasic_test {
namespace {

using Body = std::function<void()>;
using Indices = std::vector<double>;

// SetUp() and refresh() both end in real_variables(), because the base fixture installs recording
// handlers that would otherwise stand in for the symbol commands tested here. A test that needs
// several programs calls refresh() between them.
class Symbols : public Script {
 protected:
  void SetUp() override {
    Script::SetUp();
    real_variables();
  }
  static void refresh() {
    fresh();
    real_variables();
  }
  // The fixture's recording variables give way to the interpreter's own; BELL
  // records how many tracked blocks are live, WAIT stands for an in-place string
  // consumer that takes the text and drops its first byte.
  static void real_variables() {
    // The symbol commands go in first and the BELL and WAIT handlers after them, so these two
    // stand whatever the first call installs.
    install_symbol_commands();
    install_command_handler(BELL, [](command *) {
      printed.push_back("blocks " + std::to_string(tracked_count()));
    });
    install_command_handler(WAIT, [](command *) {
      stack_entry *e = stack_pop(STACK_STRING);
      char *text = static_cast<char *>(e->text);
      e->text = nullptr;  // the variable's own text: taken, changed in place
      // The length moved is that of the whole text, which is one more than the bytes after the
      // first, so the terminator moves too: "abc" moves three bytes, 'b', 'c' and the zero.
      if (*text) std::memmove(text, text + 1, std::strlen(text));
      stack_push_number(static_cast<double>(std::strlen(text)));
    });
  }

  static void gets(const char *var) { op(PUSHSTRSYM, var); }
  static void sets(const char *var) { op(POPSTRSYM, var); }

  // The marker goes below the numbers, so the array command can tell how many indices it was
  // given. An empty list leaves just the marker, which is how a reference to the whole array is
  // written.
  static void indices(const Indices &at) {
    op(PUSHFREE);
    for (double i : at) num(i);
  }
  // The tag picks the element type: 'd' for numbers and 's' for strings. Sizes are the highest
  // valid indices, not counts, since index 0 exists as well: {5} gives six elements.
  static command *dim(const char *name, const Indices &sizes, int tag = 'd') {
    indices(sizes);
    return emit_dim(name, tag);
  }
  // The mode says what is done with the element: 0 reads a number, 2 reads a string and 4 hands
  // out the string's own text for changing in place. The two store() overloads use 1 for numbers
  // and 3 for strings.
  static void load(const char *name, const Indices &at, int mode = 0) {
    indices(at);
    emit_doarray(name, mode);
  }
  // The value is pushed after the indices, so it lies on top of them when the array command runs.
  static void store(const char *name, const Indices &at, double value) {
    indices(at);
    num(value);
    emit_doarray(name, 1);
  }
  static void store(const char *name, const Indices &at, const char *text) {
    indices(at);
    str(text);
    emit_doarray(name, 3);
  }
  static void array_ref(const char *name, int kind = STACK_NUMARRAYREF) {
    op(PUSHFREE);
    emit_doarray(name, kind == STACK_NUMARRAYREF ? 0 : 2);  // no indices: a reference
  }

  // sub name(...): PUSHSYMLIST and CLEARREFS on entry, `params` takes the arguments,
  // CLEARREFS and POPSYMLIST on the way out; the call statement drops the 0 it gives.
  static void sub(const char *name, const Body &params, const Body &body) {
    emit_label(name, USER_FUNCTION);
    op(PUSHSYMLIST);
    command *enter = op(CLEARREFS);
    params();
    // After the parameters have taken their arguments, the marker pushed by call() has to be on
    // top. A leftover argument would fail this check; the POP then removes the marker itself.
    emit_require(STACK_FREE);
    op(POP);
    body();
    command *leave = op(CLEARREFS);
    op(POPSYMLIST);
    emit_retval(0, 1);
    op(RET_FROM_FUN);
    // Both CLEARREFS commands get the same jump target, the first command after entry that carries
    // a name, or null if there is none. The search must wait until parameters and body have been
    // emitted, because the commands it looks for are among them.
    command *first = enter->next;
    while (first && !first->name) first = first->next;
    enter->jump = leave->jump = first;
  }
  // Only the name is emitted, so the subroutine may follow later in the program. The marker goes
  // below the arguments, and the parameter code of sub() checks for it once they are taken.
  static void call(const char *name, const Body &arguments = [] {}) {
    op(PUSHFREE);
    arguments();
    emit_call(name);
    op(POP);
  }

  static std::string run_printed() {
    run();
    return joined();
  }
  // Gives null when no array symbol of that name is visible from the current scope, so callers
  // assert on the result before they read it.
  static const array_info *array_of(const char *name) {
    symbol *sym = find_symbol(name, SYM_ARRAY, LOOKUP_FIND);
    return sym ? static_cast<const array_info *>(sym->pointer) : nullptr;
  }
};

TEST_F(Symbols, VariablesAndThePredefinedOne) {
  num(2.5);
  set("main.a");
  str("text");
  sets("main.a$");
  get("main.a");
  print();
  gets("main.a$");
  print();
  gets("main.never$");  // unset: the empty string
  print();
  get("main.never");
  print();
  load("main.a", {1});  // a() is a third symbol, not dimensioned
  run();
  // The two adjacent spaces enclose the empty string printed for the unset string variable; the
  // unset number prints as 0.
  EXPECT_EQ(joined(), "2.5 text  0");
  EXPECT_EQ(first_message(), "'a()' is neither array nor subroutine");
  const symbol *os = find_symbol("kitos$", SYM_STRING, LOOKUP_FIND);
  ASSERT_NE(os, nullptr);
  EXPECT_STREQ(symbol_text(os), "windows");
  // Name and kind together identify a symbol, so asking for a number under the name of a string
  // finds nothing. A null name gives null even in a mode that creates symbols.
  EXPECT_EQ(find_symbol("kitos$", SYM_NUMBER, LOOKUP_FIND), nullptr);
  EXPECT_EQ(find_symbol(nullptr, SYM_STRING, LOOKUP_GLOBAL), nullptr);
}

TEST_F(Symbols, LookupModesOverTheScopeStack) {
  // Global list: main.g (number), lib.g (number); caller: main.c; current: main.x.
  auto build = [] {
    // Three lists result, with main.g in both the global and the caller's list. Its values 1 and 4
    // show which list a lookup reached: LOOKUP_FIND gives 1 because it passes over the caller, and
    // LOOKUP_CALLER gives 4.
    refresh();
    find_symbol("main.g", SYM_NUMBER, LOOKUP_GLOBAL)->value = 1;
    find_symbol("lib.g", SYM_NUMBER, LOOKUP_GLOBAL)->value = 2;
    push_symbol_list();
    find_symbol("main.c", SYM_NUMBER, LOOKUP_LOCAL)->value = 3;
    find_symbol("main.g", SYM_NUMBER, LOOKUP_LOCAL)->value = 4;  // the caller shadows main.g
    push_symbol_list();
    find_symbol("main.x", SYM_NUMBER, LOOKUP_LOCAL)->value = 5;
  };
  struct Case { const char *name; int mode; double value; };  // value -1: null
  // LOOKUP_HERE stops at the current list, so main.g is null there although the global one exists.
  // Names are case-sensitive, which makes main.G unknown.
  const Case cases[] = {
      {"main.x", LOOKUP_FIND, 5},   {"main.g", LOOKUP_FIND, 1},   {"lib.g", LOOKUP_FIND, 2},
      {"main.c", LOOKUP_FIND, -1},  // the caller's locals are not visible
      {"main.c", LOOKUP_CALLER, 3}, {"main.g", LOOKUP_CALLER, 4}, {"main.x", LOOKUP_CALLER, -1},
      {"main.x", LOOKUP_HERE, 5},   {"main.g", LOOKUP_HERE, -1},  {"main.G", LOOKUP_FIND, -1},
  };
  for (const Case &c : cases) {
    build();
    const symbol *sym = find_symbol(c.name, SYM_NUMBER, c.mode);
    if (c.value < 0) {
      EXPECT_EQ(sym, nullptr) << c.name << " mode " << c.mode;
    } else {
      ASSERT_NE(sym, nullptr) << c.name << " mode " << c.mode;
      EXPECT_EQ(sym->value, c.value) << c.name << " mode " << c.mode;
    }
  }

  // Creating modes: LOCAL creates in the current list, GLOBAL in the global one
  // (even from a call), and kinds never mix.
  build();
  symbol *local = find_symbol("main.new", SYM_NUMBER, LOOKUP_LOCAL);
  // New symbols are appended, so the one just made is the last of its list.
  EXPECT_EQ(current_symbols->last, local);
  symbol *global = find_symbol("main.other", SYM_STRING, LOOKUP_GLOBAL);
  EXPECT_EQ(global_symbols->last, global);
  EXPECT_EQ(find_symbol("main.other", SYM_STRING, LOOKUP_HERE), nullptr);
  EXPECT_EQ(find_symbol("main.other", SYM_NUMBER, LOOKUP_FIND), nullptr);
  // main.x exists only in the current list, so the value 5 shows that LOOKUP_GLOBAL looks there
  // before it would create anything in the global list.
  EXPECT_EQ(find_symbol("main.x", SYM_NUMBER, LOOKUP_GLOBAL)->value, 5);  // found, not made
  // These two pops match the two pushes in build() and leave the global list as the current one.
  pop_symbol_list();
  pop_symbol_list();
  EXPECT_EQ(current_symbols, global_symbols);
  EXPECT_EQ(global_symbols->upper, nullptr);
  pop_symbol_list();  // the global list stays
  EXPECT_EQ(current_symbols, global_symbols);
  EXPECT_EQ(first_message(), "no symbol list left to remove");
}

TEST_F(Symbols, LocalsShadowGlobalsAndStaticsSurviveCalls) {
  // x = 5; f() three times, g() once; print x.
  // sub f: local x: static n: n = n + 1: x = n * 10: print x: print n: h()
  // sub g: static n: n = n + 100: print n
  // sub h: print x   (sees the global x, not f's local)
  num(5);
  set("main.x");
  call("main.f");
  call("main.f");
  call("main.g");
  call("main.f");
  get("main.x");
  print();
  // Without this END, control would run on into the body of f, which comes next in the command
  // list.
  op(END);
  sub("main.f", [] {}, [] {
    emit_makelocal("main.x", SYM_NUMBER);
    // The static is stored under a name that includes the subroutine, while the body reaches it as
    // plain main.n. This keeps the counters of f and g apart although both bodies use the same
    // name.
    emit_makestatic("main.n@f", SYM_NUMBER);
    get("main.n");
    num(1);
    emit_arith('+');
    set("main.n");
    get("main.n");
    num(10);
    emit_arith('*');
    set("main.x");
    get("main.x");
    print();
    call("main.h");
  });
  sub("main.g", [] {}, [] {
    emit_makestatic("main.n@g", SYM_NUMBER);
    get("main.n");
    num(100);
    emit_arith('+');
    set("main.n");
    get("main.n");
    print();
  });
  sub("main.h", [] {}, [] {
    get("main.x");
    print();
  });
  // The calls to f print 10, 20 and 30, each followed by the 5 that h reads from the global x. g
  // prints 100 between the second and the third, and the last 5 shows that the global x was never
  // touched.
  EXPECT_EQ(run_printed(), "10 5 20 5 100 30 5 5");
  EXPECT_EQ(first_message(), "");
  // The statics are found here after all calls have returned: three calls added 1 to the one of f,
  // and a single call added 100 to the one of g.
  EXPECT_EQ(find_symbol("main.n@f", SYM_NUMBER, LOOKUP_FIND)->value, 3);
  EXPECT_EQ(find_symbol("main.n@g", SYM_NUMBER, LOOKUP_FIND)->value, 100);
}

TEST_F(Symbols, ScopeErrorsAndNumparams) {
  struct Case { const char *name; Body body; const char *message; };
  const Case cases[] = {
      {"local twice", [] {
         emit_makelocal("main.x", SYM_NUMBER);
         emit_makelocal("main.x", SYM_NUMBER);
       }, "local variable 'x' already defined within this subroutine"},
      {"local of another kind", [] {
         // A number, a string and an array may share a name within one subroutine, so no message
         // is expected here.
         emit_makelocal("main.x", SYM_NUMBER);
         emit_makelocal("main.x", SYM_STRING);
         emit_makelocal("main.x", SYM_ARRAY);
       }, ""},
      {"static after local", [] {
         emit_makelocal("main.s", SYM_NUMBER);
         emit_makestatic("main.s@f", SYM_NUMBER);
       }, "static variable 's' already defined within this subroutine"},
      {"array parameter twice", [] {
         // The link for an array parameter needs a free local name, and the local array made just
         // before already holds it.
         emit_makelocal("main.p", SYM_ARRAY);
         emit_pusharrayref("main.a", STACK_NUMARRAYREF);
         emit_arraylink("main.p", STACK_NUMARRAYREF);
       }, "'p()' already defined within this subroutine"},
  };
  for (const Case &c : cases) {
    refresh();
    call("main.f");
    print("after");
    op(END);
    sub("main.f", [] {}, c.body);
    run();
    EXPECT_EQ(first_message(), c.message) << c.name;
  }

  // numparams counts every argument, numbers or not.
  struct Count { Body arguments; int given; const char *printed; };
  const Count counts[] = {
      {[] { num(1); str("two"); num(3); }, 3, "3"},
      {[] {}, 0, "0"},
  };
  for (const Count &c : counts) {
    refresh();
    call("main.f", c.arguments);
    op(END);
    const int given = c.given;
    sub("main.f", [given] {
      // The count is taken while the arguments still lie above the marker, so it has to come
      // before they are popped.
      emit_numparam();
      get("main.numparams");
      print();
      // The arguments must be gone before the marker check that sub() emits after this code.
      for (int i = 0; i < given; ++i) op(POP);  // the grammar pops them into locals
    }, [] {});
    EXPECT_EQ(run_printed(), c.printed);
    EXPECT_EQ(first_message(), "");
  }
}

TEST_F(Symbols, DimensionsAndBoundsAcrossOneToTenDimensions) {
  for (int n = 1; n <= MAX_ARRAY_DIMENSIONS; ++n) {
    refresh();
    Indices sizes, last, beyond;
    for (int k = 0; k < n; ++k) {
      // Sizes cycle through 1, 2 and 3 so that neighbouring dimensions differ and an exchange of
      // two of them would show up in the results.
      sizes.push_back(k % 3 + 1);  // declared sizes 1, 2, 3, 1, ...
      last.push_back(k % 3 + 1);
    }
    beyond = last;
    // Only the last index is one too high, so the error must name position n. With n = 3 the sizes
    // are 1, 2, 3 and the access is (1, 2, 4), reported as "index 3 (=4) out of range".
    beyond[n - 1] += 1;
    dim("main.a", sizes);
    store("main.a", last, 7);
    load("main.a", last);
    print();
    Indices zero(n, 0.0);
    load("main.a", zero);  // never assigned
    print();
    array_ref("main.a");
    op(ARRAYDIMENSION);
    print();
    for (int k = 1; k <= n; ++k) {
      array_ref("main.a");
      num(k);
      op(ARRAYSIZE);
      print();
    }
    // This access ends the program with an error, so it comes after everything that has to be
    // printed.
    load("main.a", beyond);
    // For n = 3 the whole output is "7 0 3 1 2 3": the stored value, the unassigned element, the
    // number of dimensions, then each size as declared.
    std::string expected = "7 0 " + std::to_string(n);
    for (int k = 0; k < n; ++k) expected += " " + std::to_string(k % 3 + 1);
    EXPECT_EQ(run_printed(), expected) << n << " dimensions";
    EXPECT_EQ(first_message(), "index " + std::to_string(n) + " (=" +
                                   std::to_string(n % 3 == 0 ? 4 : n % 3 + 1) + ") out of range")
        << n;
    const array_info *a = array_of("main.a");
    ASSERT_NE(a, nullptr);
    // The last index varies fastest: the element at the last indices is the last one.
    EXPECT_EQ(static_cast<double *>(a->storage)[array_element_count(a) - 1], 7);
  }
}

TEST_F(Symbols, ElementLayoutAndIndexConversions) {
  // Both arrays list the last script index first, and each bound is the declared size plus one.
  // The entries after the third are zero, and the split has to give zeros there too.
  const int bounds[MAX_ARRAY_DIMENSIONS] = {4, 3, 2};  // dim a(1, 2, 3)
  const int at[MAX_ARRAY_DIMENSIONS] = {3, 1, 1};       // a(1, 1, 3)
  EXPECT_EQ(linear_index(at, bounds), 3 + 4 * (1 + 3 * 1));
  int back[MAX_ARRAY_DIMENSIONS];
  // The way back from 19: 19 % 4 = 3, leaving 4; 4 % 3 = 1, leaving 1; and that is the index of
  // the slowest dimension.
  split_linear_index(linear_index(at, bounds), bounds, back);
  for (int k = 0; k < MAX_ARRAY_DIMENSIONS; ++k) EXPECT_EQ(back[k], at[k]) << k;

  // Script indices are converted toward zero.
  dim("main.a$", {3}, 's');
  // 2.9 and 2 name the same element. -0.5 becomes 0, which is valid, while -1 stays below the
  // range and is reported with its value.
  store("main.a$", {2.9}, "two");
  load("main.a$", {2}, 2);
  print();
  load("main.a$", {-0.5}, 2);  // 0: never assigned
  print();
  load("main.a$", {-1}, 2);
  EXPECT_EQ(run_printed(), "two ");
  EXPECT_EQ(first_message(), "index 1 (=-1) out of range");
}

TEST_F(Symbols, ArrayErrors) {
  struct Case { const char *name; Body body; const char *message; };
  const Case cases[] = {
      {"dim a(0)", [] { dim("main.a", {0}); }, "array index 1 is less or equal zero"},
      {"dim a(2, -1)", [] { dim("main.a", {2, -1}); }, "array index 2 is less or equal zero"},
      {"string index in dim", [] {
         // The marker is pushed by hand because indices() can only push numbers.
         op(PUSHFREE);
         str("1");
         emit_dim("main.a", 'd');
       }, "only numerical indices allowed for arrays"},
      {"string index in access", [] {
         dim("main.a", {2});
         op(PUSHFREE);
         str("1");
         emit_doarray("main.a", 0);
       }, "only numerical indices allowed for arrays"},
      {"eleven indices", [] { dim("main.a", Indices(11, 1.0)); }, "more than 10 indices"},
      {"index count", [] {
         dim("main.a", {2});
         load("main.a", {1, 1});
       }, "2 indices supplied, 1 expected for 'a()'"},
      {"subroutine of that name", [] { dim("main.f", {2}); }, "array 'f()' conflicts with user subroutine"},
      {"undefined array", [] { load("main.q", {1}); }, "'q()' is neither array nor subroutine"},
      {"arraydim of undefined", [] {
         emit_pusharrayref("main.q", STACK_NUMARRAYREF);
         op(ARRAYDIMENSION);
       }, "array 'q()' is not defined"},
      {"arraysize beyond", [] {
         dim("main.a", {2, 2});
         emit_pusharrayref("main.a", STACK_NUMARRAYREF);
         num(3);
         op(ARRAYSIZE);
       }, "only indices between 1 and 2 allowed"},
      {"numeric access to a string array", [] {
         dim("main.a", {2}, 's');
         load("main.a", {1});
       }, "'a()' is not a numeric array"},
      {"dimension count change", [] {
         dim("main.a", {5});
         dim("main.a", {5, 2});
       }, "cannot change dimension of 'a()' from 1 to 2"},
  };
  for (const Case &c : cases) {
    refresh();
    c.body();
    print("not reached");
    op(END);
    // The label gives the case that dimensions main.f a subroutine to collide with. It stands
    // behind END, so no case runs into it.
    emit_label("main.f", USER_FUNCTION);
    run();
    EXPECT_EQ(first_message(), c.message) << c.name;
    EXPECT_EQ(joined(), "") << c.name;
  }
  // The changed dimension count still took effect; the element a(5) kept its place.
  const array_info *a = array_of("main.a");
  ASSERT_NE(a, nullptr);
  // The last case in the table is the one that changes the dimension count, and no refresh()
  // follows it, so its array is still there to be inspected.
  EXPECT_EQ(a->dimensions, 2);
}

TEST_F(Symbols, RedimensioningNeverShrinksAndKeepsElements) {
  dim("main.a", {5});
  store("main.a", {5}, 55);
  dim("main.a", {2});  // keeps all six
  load("main.a", {5});
  print();
  dim("main.m$", {1, 2}, 's');
  store("main.m$", {1, 2}, "corner");
  store("main.m$", {0, 1}, "inner");
  // Growing the second dimension moves elements: (1, 2) was at position 2 + 3 * 1 = 5 and is now
  // at 2 + 5 * 1 = 7. Copying the old storage as one block would put "corner" in the wrong place.
  dim("main.m$", {3, 4}, 's');
  load("main.m$", {1, 2}, 2);
  print();
  load("main.m$", {0, 1}, 2);
  print();
  load("main.m$", {3, 4}, 2);  // new: empty
  // The bar makes the empty element visible in the output, where a lone empty string would be easy
  // to overlook.
  str("|");
  op(CONCAT);
  print();
  array_ref("main.m$", STACK_STRINGARRAYREF);
  num(2);
  op(ARRAYSIZE);
  print();
  EXPECT_EQ(run_printed(), "55 corner inner | 4");
  EXPECT_EQ(first_message(), "");
  EXPECT_EQ(array_element_count(array_of("main.a")), 6);
}

TEST_F(Symbols, AbsurdSizesAreRefusedAndTheOldArrayKept) {
  struct Case { const char *name; Indices sizes; int tag; };
  // Each dimension holds its size plus one, so 65536 by 65536 needs 65537 * 65537 elements, which
  // 32 bits would reduce to 131073. Ten dimensions of 100 make 10^20, more than even 64 bits can
  // hold.
  const Case cases[] = {
      {"one huge dimension", {1e9}, 'd'},
      {"beyond the int range", {1e300}, 'd'},
      {"product wraps 32 bits", {65536, 65536}, 'd'},
      {"ten dimensions of 100", Indices(10, 99.0), 'd'},
      {"string array", {5e6}, 's'},
  };
  for (const Case &c : cases) {
    refresh();
    // An array of size 1 in every dimension comes first, with its last element set, so there is
    // something the refused dim could damage. It has the same number of dimensions, which leaves
    // the size as the only reason to refuse.
    indices(Indices(c.sizes.size(), 1.0));
    emit_dim("main.a", c.tag);
    if (c.tag == 's')
      store("main.a", Indices(c.sizes.size(), 1.0), "kept");
    else
      store("main.a", Indices(c.sizes.size(), 1.0), 3);
    dim("main.a", c.sizes, c.tag);
    print("not reached");
    run();
    const long long limit = c.tag == 's' ? MAX_STRING_ARRAY_ELEMENTS : MAX_NUMBER_ARRAY_ELEMENTS;
    EXPECT_EQ(first_message(), "array 'a()' would have more than " + std::to_string(limit) + " elements")
        << c.name;
    const array_info *a = array_of("main.a");
    ASSERT_NE(a, nullptr) << c.name;
    const int64_t count = array_element_count(a);
    // Size 1 means the indices 0 and 1, so n dimensions give 2^n elements: 2 for one dimension,
    // 1024 for ten.
    EXPECT_EQ(count, 1LL << c.sizes.size()) << c.name;
    if (c.tag == 's')
      EXPECT_STREQ(static_cast<char **>(a->storage)[count - 1], "kept") << c.name;
    else
      EXPECT_EQ(static_cast<double *>(a->storage)[count - 1], 3) << c.name;
  }
}

TEST_F(Symbols, ArrayParametersReachTheCallersArray) {
  // sub f: local q(): dim q(2): q(1) = 7: g(q()): print q(1): print arraysize(q(), 1)
  // sub g(p()): print p(1): p(1) = 9: dim p(4)
  call("main.f");
  op(END);
  sub("main.f", [] {}, [] {
    emit_makelocal("main.q", SYM_ARRAY);
    dim("main.q", {2});
    store("main.q", {1}, 7);
    // q is a local of f, and a plain lookup from within g would not see it. The array reference
    // passed here is what connects p to it.
    call("main.g", [] { array_ref("main.q"); });
    load("main.q", {1});
    print();
    emit_pusharrayref("main.q", STACK_NUMARRAYREF);
    num(1);
    op(ARRAYSIZE);
    print();
  });
  sub("main.g", [] {
         emit_require(STACK_NUMARRAYREF);
         emit_arraylink("main.p", STACK_NUMARRAYREF);
       },
       [] {
         load("main.p", {1});
         print();
         store("main.p", {1}, 9);
         dim("main.p", {4});
       });
  // The 7 is printed by g through p. The 9 and the 4 are read by f through q after the return, so
  // both the assignment and the new size reached the caller's array.
  EXPECT_EQ(run_printed(), "7 9 4");
  EXPECT_EQ(first_message(), "");
}

TEST_F(Symbols, MissingArrayArgumentGivesADummy) {
  struct Case { const char *name; Body use; const char *printed; const char *message; };
  const Case cases[] = {
      {"arraydim", [] {
         array_ref("main.p");
         op(ARRAYDIMENSION);
         print();
       }, "0", ""},
      {"element", [] { load("main.p", {1}); }, "", "array parameter 'p()' has not been supplied"},
      {"arraysize", [] {
         array_ref("main.p");
         num(1);
         op(ARRAYSIZE);
       }, "", "only indices between 1 and 0 allowed"},
  };
  for (const Case &c : cases) {
    refresh();
    // No argument is passed, so the check for an array reference meets the bare marker. The
    // program goes on with an array of no dimensions, which is why arraydim gives 0 and the valid
    // range for arraysize is the empty one from 1 to 0.
    call("main.f");
    op(END);
    sub("main.f", [] {
           emit_require(STACK_NUMARRAYREF);
           emit_arraylink("main.p", STACK_NUMARRAYREF);
         },
         c.use);
    EXPECT_EQ(run_printed(), c.printed) << c.name;
    EXPECT_EQ(first_message(), c.message) << c.name;
  }
}

TEST_F(Symbols, InPlaceTextsAreTheVariablesOwn) {
  str("abc");
  sets("main.s$");
  op(PUSHSTRPTR, "main.s$");
  op(WAIT);
  print();
  gets("main.s$");
  print();
  op(PUSHSTRPTR, "main.unset$");  // gets a text of its own
  op(WAIT);
  print();
  dim("main.a$", {1}, 's');
  store("main.a$", {1}, "xyz");
  load("main.a$", {1}, 4);
  op(WAIT);
  print();
  load("main.a$", {1}, 2);
  print();
  // Each count is the length after the first byte was dropped: 2 for "bc", 0 for the unset
  // variable and 2 for "yz". The reads that follow find the shortened texts, so no copy was
  // changed instead.
  EXPECT_EQ(run_printed(), "2 bc 0 2 yz");
  EXPECT_EQ(first_message(), "");
}

TEST_F(Symbols, HostDefinedVariables) {
  ASSERT_NE(host_set_number("__image_count", 2), nullptr);
  ASSERT_NE(host_set_string("__thumb_name$", "old"), nullptr);
  // The quotes are part of the value and must come back unchanged, as the text is data and not
  // script source.
  ASSERT_NE(host_set_string("__thumb_name$", "t\"1\".jpg"), nullptr);  // overwrites
  const double widths[] = {640, 480};
  const char *const names[] = {"a.jpg", "b.jpg"};
  // The host's first value lands at index 1, so __widths(2) is 480 and __names$(1) is "a.jpg".
  // Index 0 exists but stays empty.
  ASSERT_NE(host_set_number_array("__widths", widths, 2), nullptr);
  ASSERT_NE(host_set_string_array("__names$", names, 2), nullptr);
  // A null pointer is accepted with a count of zero and gives an array whose size is 0. The
  // negative count, the oversized one and the missing names below are refused with null.
  ASSERT_NE(host_set_string_array("__empty$", nullptr, 0), nullptr);
  EXPECT_EQ(host_set_number_array("__bad", widths, -1), nullptr);
  EXPECT_EQ(host_set_number_array("__huge", nullptr, 1 << 30), nullptr);
  EXPECT_EQ(host_set_number(nullptr, 1), nullptr);
  EXPECT_EQ(host_set_string("", "x"), nullptr);

  get("main.__image_count");
  print();
  gets("main.__thumb_name$");
  print();
  load("main.__widths", {2});
  print();
  load("main.__names$", {1}, 2);
  print();
  load("main.__names$", {0}, 2);
  str("|");
  op(CONCAT);
  print();
  array_ref("main.__empty$", STACK_STRINGARRAYREF);
  num(1);
  op(ARRAYSIZE);
  print();
  // End without an error: the failed host calls above reported theirs already.
  error_level = LEVEL_DEBUG;
  // Just the run state and the messages are put back; refresh() would start over without the host
  // variables and the commands emitted above.
  end_reason = END_NONE;
  program_state = STATE_INITIALISED;
  lines.clear();
  EXPECT_EQ(run_printed(), "2 t\"1\".jpg 480 a.jpg | 0");
  EXPECT_EQ(first_message(), "");
}

TEST_F(Symbols, CallsLeaveNothingBehind) {
  // Every call makes locals, a static, a string and an array; after the first
  // call the number of live blocks no longer grows.
  call("main.f");
  // The first count is taken after one call, because the static made by that call stays for good.
  // Five further calls must then leave the count as it was.
  op(BELL);
  for (int i = 0; i < 5; ++i) call("main.f");
  op(BELL);
  op(END);
  sub("main.f", [] {}, [] {
    emit_makelocal("main.t$", SYM_STRING);
    emit_makestatic("main.n@f", SYM_NUMBER);
    str("some text");
    sets("main.t$");
    emit_makelocal("main.q$", SYM_ARRAY);
    dim("main.q$", {3, 3}, 's');
    store("main.q$", {2, 2}, "x");
    // Enlarging the array while it holds a string includes the replaced storage in the count, not
    // only what is released on return.
    dim("main.q$", {4, 4}, 's');
  });
  run();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0], printed[1]);
  EXPECT_EQ(first_message(), "");
}

TEST_F(Symbols, SymbolDumpAndDebugMessages) {
  find_symbol("main.n", SYM_NUMBER, LOOKUP_GLOBAL);
  push_symbol_list();
  find_symbol("main.s$", SYM_STRING, LOOKUP_LOCAL);
  find_symbol("main.a", SYM_ARRAY, LOOKUP_LOCAL);
  dump_symbols();
  ASSERT_EQ(lines.size(), 4u);
  // The dump goes from the current list to the global one and lists symbols in order of creation,
  // so the predefined kitos$ comes before main.n.
  EXPECT_EQ(lines[0], "---Dump: head of symbol stack\n");
  EXPECT_EQ(lines[1], "---Dump:  STRING:main.s$ ARRAY:main.a\n");
  EXPECT_EQ(lines[2], "---Dump:  STRING:kitos$ NUMBER:main.n\n");
  EXPECT_EQ(lines[3], "---Dump: root of symbol stack\n");

  lines.clear();
  info_level = LEVEL_DEBUG;
  find_symbol("main.a", SYM_ARRAY, LOOKUP_FIND);
  pop_symbol_list();
  ASSERT_GE(lines.size(), 2u);
  // main.a is the second symbol of the current list, hence two symbols searched in one list.
  EXPECT_EQ(lines[0], "---Debug: found symbol 'main.a()' after searching 2 symbol(s) in 1 stack(s)\n");
  EXPECT_EQ(lines.back(), "---Debug: removed symbol list with 2 symbols\n");
}

}  // namespace
}  // namespace kitbasic_test
