/*
 * Runs the XPath function and operator objects one by one, without parsing an expression first.
 * AllObjects builds one instance of each class and keys it by the name the object itself reports,
 * and every test looks its objects up there. One test checks names and argument counts against a
 * list. A second feeds the table from Cases through evaluate with a fixed context and compares the
 * result's type and text, or the exception's message. The last varies the context node and the
 * context set for functions that take no arguments.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xml/Exception.h"
#include "xml/MicaXPathFunctions.h"
#include "xml/MicaXPathOperators.h"
#include "xpath_test_util.h"

namespace {

using namespace mica::ext::xml;
using xpathtest::Str;
using xpathtest::V;

// These one-letter helpers fix the type tag of an argument, and the tag can decide the outcome
// even when the text is the same. S("2") < S("10") is false because strings compare byte by byte
// and '2' is above '1', while I("2") < S("10") is true because one integer operand makes the
// comparison numeric.
MicaXPathValue S(const char* t) { return V(t, String); }
MicaXPathValue I(const char* t) { return V(t, Integer); }
MicaXPathValue D(const char* t) { return V(t, Double); }
MicaXPathValue B(bool b) { return MicaXPathValue(b); }
// The text is a path to be selected from the context node, not a value. With the fixture document
// P("v") makes count return 2, while S("v"), the same text tagged as a string, makes it throw.
MicaXPathValue P(const char* t) { return V(t, NodeSet); }

// Every function and operator object, by name.
std::map<std::string, std::unique_ptr<MicaXPathFunction>> AllObjects() {
  // A new function or operator class needs a line here and an entry in the expected map of
  // NamesAndArgumentCounts; with only one of the two, the size check there fails.
  std::vector<std::unique_ptr<MicaXPathFunction>> list;
  list.push_back(std::make_unique<MicaXPathCountFunction>());
  list.push_back(std::make_unique<MicaXPathLastFunction>());
  list.push_back(std::make_unique<MicaXPathLocalNameFunction>());
  list.push_back(std::make_unique<MicaXPathNameFunction>());
  list.push_back(std::make_unique<MicaXPathPositionFunction>());
  list.push_back(std::make_unique<MicaXPathConcatFunction>());
  list.push_back(std::make_unique<MicaXPathContainsFunction>());
  list.push_back(std::make_unique<MicaXPathNormalizeSpaceFunction>());
  list.push_back(std::make_unique<MicaXPathStartsWithFunction>());
  list.push_back(std::make_unique<MicaXPathStringFunction>());
  list.push_back(std::make_unique<MicaXPathStringLengthFunction>());
  list.push_back(std::make_unique<MicaXPathSubstringFunction>());
  list.push_back(std::make_unique<MicaXPathSubstringAfterFunction>());
  list.push_back(std::make_unique<MicaXPathSubstringBeforeFunction>());
  list.push_back(std::make_unique<MicaXPathTranslateFunction>());
  list.push_back(std::make_unique<MicaXPathCeilingFunction>());
  list.push_back(std::make_unique<MicaXPathFloorFunction>());
  list.push_back(std::make_unique<MicaXPathRoundFunction>());
  list.push_back(std::make_unique<MicaXPathSumFunction>());
  list.push_back(std::make_unique<MicaXPathBooleanFunction>());
  list.push_back(std::make_unique<MicaXPathFalseFunction>());
  list.push_back(std::make_unique<MicaXPathNotFunction>());
  list.push_back(std::make_unique<MicaXPathTrueFunction>());
  list.push_back(std::make_unique<MicaXPathOrOperator>());
  list.push_back(std::make_unique<MicaXPathAndOperator>());
  list.push_back(std::make_unique<MicaXPathEqualOperator>());
  list.push_back(std::make_unique<MicaXPathNotEqualOperator>());
  list.push_back(std::make_unique<MicaXPathLessEqualOperator>());
  list.push_back(std::make_unique<MicaXPathLessOperator>());
  list.push_back(std::make_unique<MicaXPathGreaterEqualOperator>());
  list.push_back(std::make_unique<MicaXPathGreaterOperator>());
  list.push_back(std::make_unique<MicaXPathPlusOperator>());
  list.push_back(std::make_unique<MicaXPathMinusOperator>());
  list.push_back(std::make_unique<MicaXPathMultiplyOperator>());
  list.push_back(std::make_unique<MicaXPathDivOperator>());
  list.push_back(std::make_unique<MicaXPathModOperator>());
  std::map<std::string, std::unique_ptr<MicaXPathFunction>> byName;
  // The key is read through f before the pointer is moved out, since std::move is only a cast and
  // the transfer happens inside the assignment. If two objects report the same name, the later one
  // replaces and destroys the earlier, so the map ends up smaller than the list.
  for (auto& f : list) byName[Str(f->getName())] = std::move(f);
  return byName;
}

TEST(MicaXPathFunctions, NamesAndArgumentCounts) {
  // A count of -1 stands for any number of arguments: the call table passes concat none, three and
  // four. The entries with 0 that still depend on something, such as name or position, read the
  // context node or the context set instead.
  const std::map<std::string, int> expected = {
      {"count", 1}, {"last", 0}, {"local-name", 0}, {"name", 0}, {"position", 0},
      {"concat", -1}, {"contains", 2}, {"normalize-space", 1}, {"starts-with", 2},
      {"string", 1}, {"string-length", 1}, {"substring", 3}, {"substring-after", 2},
      {"substring-before", 2}, {"translate", 3}, {"ceiling", 1}, {"floor", 1}, {"round", 1},
      {"sum", 1}, {"boolean", 1}, {"false", 0}, {"not", 1}, {"true", 0},
      {"or", 2}, {"and", 2}, {"=", 2}, {"!=", 2}, {"<=", 2}, {"<", 2}, {">=", 2}, {">", 2},
      {"+", 2}, {"-", 2}, {"*", 2}, {"div", 2}, {"mod", 2}};
  auto objects = AllObjects();
  // Equal sizes together with the lookup of each expected name below prove that both sets of names
  // are the same. The size alone would miss a renamed object, and the lookups alone would miss an
  // extra one.
  ASSERT_EQ(objects.size(), expected.size()) << "a name is used twice";
  for (const auto& [name, count] : expected) {
    // This has to be fatal and come before the next line: operator[] on a missing name would
    // insert a null pointer, which would then be dereferenced.
    ASSERT_TRUE(objects.count(name)) << name;
    EXPECT_EQ(objects[name]->getArgumentCount(), count) << name;
  }
}

// One call and its expected outcome. The context is not part of the row, because all rows run with
// the same node and set.
struct Case {
  const char* name;
  std::vector<MicaXPathValue> args;
  // Checked apart from the text because the type can depend on the values: 6 div 2 is expected as
  // Integer 3, but 7 div 2 as a Double.
  int32_t type;        // the result's type, or -1 when the call throws
  // Compared as exact text, so a Double has to be written with six decimals and a three-digit
  // exponent. For example, sum over v/text() adds 1 and 2.5 and must read 3.500000e+000.
  const char* result;  // the result's text, or the exception's message
};

// Must differ from every type a row can expect, since it alone tells a row that should throw from
// one that should return.
constexpr int32_t kThrows = -1;
// Expected from both div and mod. Doubles get no infinity either: 1.0 div 0 has to throw as well.
const char* const kDivZero = "Divide by zero encountered in MicaXPath expression";
// Expected when a node set such as P("name") has to become a boolean. A string that fails in or,
// and, or not gives a different message, which names the function and the text.
const char* const kNoBool = "Cannot convert value to boolean";

// The fixture's context: node r of <r><name>x</name><v>1</v><v>2.5</v><e/><bad>abc</bad>
// <p:q/></r>, context set r's six children (r itself is not in it).
const std::vector<Case>& Cases() {
  // Built on the first call and kept for the whole run. Some rows need arithmetic to read.
  // Substring counts from 0 and takes a length: "hello", 1, 3 gives "ell"; a start of -2 acts as
  // 0, and a length of -1 runs to the end. Ceiling, floor and round clamp to the 32-bit range, so
  // floor of 99999999999 is 2147483647, and round takes halves away from zero, so -2.5 gives -3.
  // Integer + - * wrap instead: 65536 * 65537 is 4294967296 + 65536, which leaves 65536.
  static const std::vector<Case> cases = {
      // Node-set functions.
      {"count", {P("v")}, Integer, "2"},
      {"count", {P("none")}, Integer, "0"},
      {"count", {S("v")}, kThrows, "Cannot convert value to nodeset"},  // passes the test only
      {"count", {I("1")}, kThrows, "Invalid parameter passed to count: '1'"},
      {"last", {}, Integer, "6"},
      {"local-name", {}, String, "r"},
      {"name", {}, String, "r"},
      {"position", {}, Integer, "1"},

      // String functions.
      {"concat", {S("a"), S("b"), S("c")}, String, "abc"},
      {"concat", {}, String, ""},
      {"concat", {P("name/text()"), I("1"), D("2.5"), B(true)}, String, "x12.5true"},
      {"contains", {S("abc"), S("bc")}, Boolean, "true"},
      {"contains", {S("abc"), S("x")}, Boolean, "false"},
      {"contains", {S("abc"), S("")}, Boolean, "false"},
      {"contains", {S(""), S("")}, Boolean, "false"},
      {"contains", {P("bad/text()"), S("b")}, Boolean, "true"},
      {"normalize-space", {S("  a  b  ")}, String, "a  b"},
      {"normalize-space", {S(" \t\n\v\f\rz\r\n")}, String, "z"},
      {"starts-with", {S("abc"), S("ab")}, Boolean, "true"},
      {"starts-with", {S("abc"), S("")}, Boolean, "true"},
      {"starts-with", {S(""), S("a")}, Boolean, "false"},
      {"starts-with", {S("ab"), S("abc")}, Boolean, "false"},
      {"string", {P("name/text()")}, String, "x"},
      {"string", {P("name")}, String, ""},  // an element has no value
      {"string", {I("12")}, String, "12"},
      {"string-length", {S("hello")}, Integer, "5"},
      {"string-length", {S("")}, Integer, "0"},
      {"string-length", {S("\xc3\xa9")}, Integer, "2"},  // bytes, not characters
      {"substring", {S("hello"), I("1"), I("3")}, String, "ell"},
      {"substring", {S("hello"), I("0"), I("-1")}, String, "hello"},
      {"substring", {S("hello"), I("-2"), I("2")}, String, "he"},
      {"substring", {S("hello"), I("3"), I("10")}, String, "lo"},
      {"substring", {S("hello"), I("1"), I("-5")}, String, ""},
      {"substring", {S("hello"), I("1"), I("0")}, String, ""},
      {"substring", {S("hello"), I("9"), I("-1")}, String, ""},
      {"substring", {S(""), I("0"), I("-1")}, String, ""},
      {"substring", {S("hello"), D("1.9"), S("2")}, String, "el"},
      {"substring", {S("hello"), S("x"), I("1")}, kThrows,
       "Invalid parameter passed to substring: 'x'"},
      {"substring", {S("hello")}, kThrows,
       "Invalid number of arguments passed to MicaXPath function 'substring'"},
      {"substring-after", {S("a=b"), S("=")}, String, "=b"},
      {"substring-after", {S("ab"), S("x")}, String, "ab"},
      {"substring-after", {S("ab"), S("")}, String, "ab"},
      {"substring-before", {S("a=b"), S("=")}, String, "a"},
      {"substring-before", {S("=b"), S("=")}, String, ""},
      {"substring-before", {S("ab"), S("x")}, String, "ab"},
      {"translate", {S("abc"), S("ab"), S("ba")}, String, "aac"},
      {"translate", {S("a"), S("ab"), S("bc")}, String, "c"},
      {"translate", {S("hello"), S("lo"), S("LO")}, String, "heLLO"},
      {"translate", {S("abc"), S("ab"), S("x")}, kThrows,
       "The second and third parameters to MicaXPath function 'translate' must be the same "
       "length"},

      // Number functions: all give integers.
      {"ceiling", {D("-1.5")}, Integer, "-1"},
      {"ceiling", {D("1.2")}, Integer, "2"},
      {"ceiling", {I("3")}, Integer, "3"},
      {"ceiling", {D("1e400")}, Integer, "2147483647"},
      {"ceiling", {S("-1e400")}, Integer, "-2147483648"},
      {"ceiling", {S("abc")}, kThrows, "Invalid parameter passed to ceiling: 'abc'"},
      {"floor", {D("-1.5")}, Integer, "-2"},
      {"floor", {D("2.7")}, Integer, "2"},
      {"floor", {S("7")}, Integer, "7"},
      {"floor", {S("99999999999")}, Integer, "2147483647"},
      {"round", {D("2.5")}, Integer, "3"},
      {"round", {D("-2.5")}, Integer, "-3"},
      {"round", {D("2.4")}, Integer, "2"},
      {"round", {D("-0.4")}, Integer, "0"},
      {"round", {I("-7")}, Integer, "-7"},
      {"round", {D("1e10")}, Integer, "2147483647"},
      {"sum", {P("v/text()")}, Double, "3.500000e+000"},
      {"sum", {P("none")}, Double, "0.000000e+000"},
      {"sum", {P("v")}, kThrows,  // elements have no value
       "Node does not contain a valid numeric data for use with function 'sum'"},
      {"sum", {P("bad/text()")}, kThrows,
       "Node does not contain a valid numeric data for use with function 'sum'"},

      // Boolean functions.
      {"boolean", {S("false")}, Boolean, "true"},  // a non-empty string
      {"boolean", {S("abc")}, Boolean, "false"},   // cannot convert, so false
      {"boolean", {I("0")}, Boolean, "false"},
      {"boolean", {D("0.5")}, Boolean, "true"},
      {"boolean", {B(false)}, Boolean, "false"},
      {"boolean", {P("name")}, kThrows, kNoBool},
      {"false", {}, Boolean, "false"},
      {"true", {}, Boolean, "true"},
      {"not", {P("none")}, Boolean, "true"},
      {"not", {P("name")}, Boolean, "false"},
      {"not", {B(true)}, Boolean, "false"},
      {"not", {I("0")}, Boolean, "true"},
      {"not", {S("false")}, Boolean, "false"},
      {"not", {S("abc")}, kThrows, "Invalid parameter passed to not: 'abc'"},

      // or, and: the right operand is converted only when needed.
      {"or", {B(false), B(true)}, Boolean, "true"},
      {"or", {B(false), B(false)}, Boolean, "false"},
      {"or", {B(true), P("name")}, Boolean, "true"},
      {"or", {B(false), P("name")}, kThrows, kNoBool},
      {"or", {S("abc"), B(true)}, kThrows, "Invalid parameter passed to or: 'abc'"},
      {"and", {B(true), B(false)}, Boolean, "false"},
      {"and", {B(false), P("name")}, Boolean, "false"},
      {"and", {I("1"), D("2")}, Boolean, "true"},
      {"and", {B(true), S("x")}, kThrows, "Invalid parameter passed to and: 'x'"},

      // = by the first rule that applies.
      {"=", {I("1"), S("1.0")}, Boolean, "true"},
      {"=", {D("1.5"), S("1.50")}, Boolean, "true"},
      {"=", {I("1"), S("1.9")}, Boolean, "true"},  // both integer value 1
      {"=", {D("1"), S("1.9")}, Boolean, "false"},
      {"=", {I("1"), S("abc")}, Boolean, "false"},
      {"=", {S("abc"), I("0")}, kThrows, "Invalid parameter passed to =: 'abc'"},
      {"=", {B(true), S("true")}, Boolean, "true"},
      {"=", {B(false), S("")}, Boolean, "true"},
      {"=", {B(true), P("name")}, kThrows, kNoBool},
      {"=", {S("a"), S("a")}, Boolean, "true"},
      {"=", {S("a"), S("b")}, Boolean, "false"},
      {"=", {P("name"), S("x")}, Boolean, "true"},  // the element's first child
      {"=", {S("x"), P("name")}, Boolean, "true"},
      {"=", {P("name/text()"), S("x")}, Boolean, "true"},  // a text node's own value
      {"=", {P("e"), S("")}, Boolean, "true"},
      {"=", {P("e"), S("x")}, Boolean, "false"},
      {"=", {P("none"), S("")}, Boolean, "false"},
      {"=", {P("v"), P("v")}, Boolean, "true"},
      {"=", {P("v"), P("name")}, Boolean, "false"},

      {"!=", {I("1"), S("1.0")}, Boolean, "false"},
      {"!=", {D("1"), I("1")}, Boolean, "false"},
      {"!=", {S("a"), S("b")}, Boolean, "true"},
      {"!=", {P("name"), S("x")}, Boolean, "true"},  // the element's own (empty) value

      {"<", {S("abc"), S("abd")}, Boolean, "true"},
      {"<", {S("ab"), S("abc")}, Boolean, "true"},
      {"<", {S("abc"), S("ab")}, Boolean, "false"},
      {"<", {S("a"), S("c")}, Boolean, "true"},
      {">", {S("c"), S("a")}, Boolean, "true"},
      {"<", {S("\xe9"), S("z")}, Boolean, "false"},  // bytes compare unsigned
      {"<", {S("2"), S("10")}, Boolean, "false"},
      {"<", {I("2"), S("10")}, Boolean, "true"},
      {"<", {D("2.5"), I("3")}, Boolean, "true"},
      {"<", {S("x"), I("3")}, kThrows, "Invalid parameter passed to <: 'x'"},
      {"<=", {I("3"), I("3")}, Boolean, "true"},
      {"<=", {S("b"), S("a")}, Boolean, "false"},
      {">", {D("3.5"), I("3")}, Boolean, "true"},
      {">", {I("3"), D("3.5")}, Boolean, "false"},
      {">=", {S("b"), S("b")}, Boolean, "true"},
      {">=", {I("2"), I("3")}, Boolean, "false"},

      // Arithmetic.
      {"+", {S("a"), S("b")}, String, "ab"},
      {"+", {P("name/text()"), S("y")}, String, "xy"},
      {"+", {S("1"), I("2")}, Integer, "3"},
      {"+", {I("1"), D("2.5")}, Double, "3.500000e+000"},
      {"+", {B(true), B(true)}, kThrows, "Incompatible types for MicaXPath operator '+'"},
      {"+", {I("2147483647"), I("1")}, Integer, "-2147483648"},  // wraps, never traps
      {"-", {S("5"), I("2")}, Integer, "3"},
      {"-", {D("1"), I("3")}, Double, "-2.000000e+000"},
      {"-", {I("-2147483648"), I("1")}, Integer, "2147483647"},
      {"-", {B(true), B(true)}, kThrows, "Incompatible types for MicaXPath operator '-'"},
      {"-", {S("a"), S("b")}, kThrows, "Incompatible types for MicaXPath operator '-'"},
      {"*", {I("6"), I("7")}, Integer, "42"},
      {"*", {D("0.5"), I("3")}, Double, "1.500000e+000"},
      {"*", {I("65536"), I("65537")}, Integer, "65536"},
      {"*", {S("a"), S("b")}, kThrows, "Incompatible types for MicaXPath operator '*'"},
      {"div", {I("7"), I("2")}, Double, "3.500000e+000"},
      {"div", {I("-7"), I("2")}, Double, "-3.500000e+000"},
      {"div", {I("6"), I("2")}, Integer, "3"},
      {"div", {D("1"), D("4")}, Double, "2.500000e-001"},
      {"div", {I("1"), I("0")}, kThrows, kDivZero},
      {"div", {D("1.0"), I("0")}, kThrows, kDivZero},
      {"div", {I("1"), S("0.5")}, kThrows, kDivZero},  // integer value 0
      {"div", {I("-2147483648"), I("-1")}, Integer, "-2147483648"},
      {"div", {S("a"), S("b")}, kThrows, "Incompatible types for MicaXPath operator 'div'"},
      {"mod", {S("-7"), I("2")}, Integer, "-1"},
      {"mod", {I("7"), I("-3")}, Integer, "1"},
      {"mod", {D("7.9"), I("2")}, Integer, "1"},
      {"mod", {I("1"), I("0")}, kThrows, kDivZero},
      {"mod", {I("-2147483648"), I("-1")}, Integer, "0"},
      {"mod", {S("x"), I("2")}, kThrows, "Invalid parameter passed to mod: 'x'"},
  };
  // Returning a reference is valid because the vector is static; callers can keep pointers into
  // it.
  return cases;
}

// Adds nothing to the base fixture, which supplies Root and RootChildren; it only gives the tests
// below a suite name of their own.
class MicaXPathCalls : public xpathtest::DocumentTest {};

TEST_F(MicaXPathCalls, ResultsAndMessagesOfTheTable) {
  // The same objects serve all rows, including rows that follow a throw, so a result must not
  // depend on earlier calls.
  auto objects = AllObjects();
  // The context node passed below is r, which is not a member of this set. That is why the table
  // expects last to be 6 but position to be 1.
  MicaXPathNodeSet contextSet = RootChildren();
  for (const Case& c : Cases()) {
    std::string what = c.name;
    for (const MicaXPathValue& a : c.args) what += " [" + Str(a.getText()) + "]";
    // Many rows share a function name, so the label adds the argument texts, as in "substring
    // [hello] [1] [3]". Types are not shown: I("1") and S("1") look alike in it.
    SCOPED_TRACE(what);
    // Stops the whole test, not just this row, because the lookup by operator[] below would
    // otherwise create a null entry and call through it.
    ASSERT_TRUE(objects.count(c.name));
    // Sized from the row and not from getArgumentCount, so that a row can pass a wrong number on
    // purpose. Substring with one argument relies on this to reach the exception about the
    // argument count.
    auto arguments = MicaXPathArguments::create(static_cast<int64_t>(c.args.size()));
    for (size_t i = 0; i < c.args.size(); ++i) arguments.at(static_cast<int>(i)) = c.args[i];

    // A marker value that no row expects, neither by text nor by type. It shows whether evaluate
    // wrote to the result: a throwing call must leave it alone, and a call that returns without
    // setting it fails the checks at the end of the loop.
    MicaXPathValue result(mica::common::MString("untouched"), Function);
    try {
      objects[c.name]->evaluate(result, contextSet, Root(), arguments);
    } catch (const MicaXPathException& e) {
      // Fails for a row that expected a result, and the streamed message then tells what was
      // thrown instead.
      EXPECT_EQ(c.type, kThrows) << "threw " << Str(e.GetMessage());
      EXPECT_EQ(Str(e.GetMessage()), c.result);
      EXPECT_EQ(Str(result.getText()), "untouched") << "a failed call leaves no result";
      // The checks below are for calls that returned; on a row that threw as expected they would
      // compare the marker and fail.
      continue;
    }
    // Also catches a row that should have thrown but returned, since no result type equals
    // kThrows.
    EXPECT_EQ(result.getType(), c.type);
    EXPECT_EQ(Str(result.getText()), c.result);
  }
}

// Covers what the table cannot, as its context is fixed: other context nodes, a null node and an
// empty context set.
TEST_F(MicaXPathCalls, ContextNodeFunctions) {
  auto objects = AllObjects();
  MicaXPathNodeSet set = RootChildren();
  XmlNodeData* r = Root();
  // Hides the outer Case inside this test. It carries a node in place of arguments and no type,
  // because only the result's text is compared here.
  struct Case {
    const char* name;
    // May be null: name then gives an empty string, and last still gives 6 because it depends on
    // the set alone.
    XmlNodeData* node;
    const char* result;
  };
  // Not static, unlike the big table, because the rows hold pointers into the document of this
  // test run. Positions count from 1, so children[2], the second v, is expected at 3.
  const std::vector<Case> cases = {
      {"name", r->children[5], "p:q"},
      {"local-name", r->children[5], "q"},
      {"name", r->children[0]->children[0], ""},  // a text node has no name
      {"local-name", r->children[0]->children[0], ""},
      {"name", nullptr, ""},
      {"position", r->children[2], "3"},
      {"position", r->children[0], "1"},
      {"last", nullptr, "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MicaXPathValue result;
    // There is no lookup check here, so each name in the rows above must be one that AllObjects
    // provides.
    objects[c.name]->evaluate(result, set, c.node, MicaXPathArguments());
    EXPECT_EQ(Str(result.getText()), c.result);
  }
  MicaXPathValue result;
  // With an empty set the two functions part ways: last reports the size, 0, while position still
  // gives 1 for a node it cannot find, just as it does for r in the table.
  objects["last"]->evaluate(result, MicaXPathNodeSet(), r, MicaXPathArguments());
  EXPECT_EQ(Str(result.getText()), "0");
  // Reuses the result that last has just set to 0, so the expected 1 also proves that the old
  // value is overwritten.
  objects["position"]->evaluate(result, MicaXPathNodeSet(), r, MicaXPathArguments());
  EXPECT_EQ(Str(result.getText()), "1");
}

}  // namespace
