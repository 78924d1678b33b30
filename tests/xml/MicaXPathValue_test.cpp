/*
 * Checks the shared array, the typed XPath value with its conversions, the selection of node sets
 * from a context node, and the parameter check of functions. The conversion table turns a result
 * or a thrown message into one string through Outcome, so that success and failure are compared in
 * the same way. The node-set tests take their context node from the fixture's document and read
 * back the last path handed to the node selector. That selector is state shared between tests, so
 * a test that replaces it has to put the old one back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/Exception.h"
#include "xml/MicaXPathFunction.h"
#include "xml/MicaXPathValue.h"
#include "xml/SharedArray.h"
#include "xpath_test_util.h"

namespace {

using namespace mica::ext::xml;
using mica::common::MString;
using mica::common::SharedArray;
using xpathtest::Str;
using xpathtest::V;

// The outcome of one conversion as text: the result, or the exception's message.
template <typename F>
std::string Outcome(F convert) {
  // Just MicaXPathException becomes text here; an exception of another type passes through to the
  // test and fails it.
  try {
    return convert();
  } catch (const MicaXPathException& e) {
    return Str(e.GetMessage());
  }
}

TEST(SharedArray, CopiesShareAndChangesBuildNewStorage) {
  SharedArray<MString> a = SharedArray<MString>::create(2);
  ASSERT_EQ(a.getCount(), 2);
  EXPECT_EQ(a.at(0).GetLength(), 0);  // strings start empty
  a.at(0) = "one";
  a.at(1) = "two";

  // b starts on the same storage as a, so the append below has to give b new storage with three
  // elements; growing the shared block would change a's count of 2 as well.
  SharedArray<MString> b = a.share();
  SharedArray<MString> extra = SharedArray<MString>::create(1);
  extra.at(0) = "three";
  b.appendAll(extra);
  ASSERT_EQ(b.getCount(), 3);
  EXPECT_EQ(Str(b.at(2)), "three");
  EXPECT_EQ(a.getCount(), 2) << "the other holder keeps the old contents";

  // A clone has elements of its own, so the write through c must not show up in a.
  SharedArray<MString> c = a.clone();
  c.at(0) = "changed";
  EXPECT_EQ(Str(a.at(0)), "one");

  b.appendAll(SharedArray<MString>());  // nothing changes with an empty array
  EXPECT_EQ(b.getCount(), 3);
  // Assigning an array to itself must not drop the storage before taking hold of it again; reading
  // element 0 afterwards shows that the contents survived.
  b.assign(b);
  EXPECT_EQ(Str(b.at(0)), "one");
  b.assign(a);
  EXPECT_EQ(b.getCount(), 2);
  // The assignment above made b a holder of a's storage, so this release gives up one hold and
  // must leave "two" readable through b.
  a.release();
  EXPECT_EQ(a.getCount(), 0);
  EXPECT_EQ(Str(b.at(1)), "two") << "storage lives while a holder remains";

  // An array without storage has to accept an append, ending with c's two elements, and takeOver
  // must then replace these two instead of adding to them.
  SharedArray<MString> empty;
  empty.appendAll(c);
  EXPECT_EQ(empty.getCount(), 2);
  empty.takeOver(SharedArray<MString>::create(0));
  EXPECT_EQ(empty.getCount(), 0);
}

TEST(SharedArray, PointersAndNestedArraysStartEmpty) {
  auto nodes = SharedArray<XmlNodeData*>::create(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nodes.at(i), nullptr);
  auto keys = SharedArray<SharedArray<int32_t>>::create(2);
  keys.at(0) = SharedArray<int32_t>::create(4);
  EXPECT_EQ(keys.at(0).at(3), 0);
  EXPECT_EQ(keys.at(1).getCount(), 0);
  // The copy is a second holder of the outer array, so releasing keys must leave the inner arrays
  // alive: the first one still counts 4.
  SharedArray<SharedArray<int32_t>> keysCopy = keys;
  keys.release();  // nested storage is freed with the last holder (ASan checks leaks)
  EXPECT_EQ(keysCopy.at(0).getCount(), 4);
}

TEST(MicaXPathValue, ConstructorsGiveTypeAndText) {
  struct Case {
    MicaXPathValue value;
    int32_t type;
    const char* text;
  };
  // A double's text has six decimals and a three-digit exponent, so 3.5 is expected as
  // 3.500000e+000, where printf's %e commonly gives 3.500000e+00.
  const std::vector<Case> cases = {
      {MicaXPathValue(), String, ""},
      {MicaXPathValue("x"), String, "x"},
      {MicaXPathValue(MString("a b")), String, "a b"},
      {MicaXPathValue(MString("12"), Integer), Integer, "12"},
      {MicaXPathValue(true), Boolean, "true"},
      {MicaXPathValue(false), Boolean, "false"},
      {MicaXPathValue(int32_t{-5}), Integer, "-5"},
      {MicaXPathValue(3.5), Double, "3.500000e+000"},
      {MicaXPathValue(1e20), Double, "1.000000e+020"},
      {MicaXPathValue(-0.25), Double, "-2.500000e-001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.getType(), c.type);
    EXPECT_EQ(Str(c.value.getText()), c.text);
  }
}

TEST(MicaXPathValue, ConversionsToBooleanIntegerAndDouble) {
  struct Case {
    MicaXPathValue value;
    const char* boolean;
    const char* integer;
    const char* number;  // printed with %g
  };
  const char* kNoBool = "Cannot convert value to boolean";
  const char* kNoInt = "Cannot convert value to integer";
  const char* kNoDouble = "Cannot convert value to double";
  const std::vector<Case> cases = {
      {V("12.9", Double), "true", "12", "12.9"},
      {V("-12.9", Double), "true", "-12", "-12.9"},
      {V("abc", String), "true", "0", "0"},
      {V("false", String), "true", "0", "0"},  // a non-empty string
      {V("", String), "false", "0", "0"},
      {V("12abc", String), "true", "12", "12"},
      {V("0x10", String), "true", "0", "0"},  // no hexadecimal numbers
      {V("0", Integer), "false", "0", "0"},
      {V("0.0", Double), "false", "0", "0"},
      {V("abc", Integer), "false", "0", "0"},  // no number: 0
      {V("true", Boolean), "true", "1", "1"},
      {V("false", Boolean), "false", "0", "0"},
      {V("yes", Boolean), "false", "0", "0"},
      // Beyond the 32-bit range an integer saturates instead of being undefined.
      {V("2147483648", Integer), "true", "2147483647", "2.14748e+09"},
      {V("1e400", Double), "true", "2147483647", "inf"},
      {V("-1e400", Double), "true", "-2147483648", "-inf"},
      {V("a", NodeSet), kNoBool, kNoInt, kNoDouble},
      {V("*", Operator), kNoBool, kNoInt, kNoDouble},
      {V("(", Parenthesis), kNoBool, kNoInt, kNoDouble},
      {V("count", Function), kNoBool, kNoInt, kNoDouble},
      {V("1", static_cast<MicaXPathValueType>(-1)), kNoBool, kNoInt, kNoDouble},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Str(c.value.getText()) + " type " + std::to_string(c.value.getType()));
    // Each conversion has its own Outcome call, so one that throws does not keep the other two
    // from being checked.
    EXPECT_EQ(Outcome([&] { return std::string(c.value.toBoolean() ? "true" : "false"); }),
              c.boolean);
    EXPECT_EQ(Outcome([&] { return std::to_string(c.value.toInteger()); }), c.integer);
    EXPECT_EQ(Outcome([&] {
                char text[32];
                // %g keeps six significant digits, which is why 2147483648 is expected as
                // 2.14748e+09.
                std::snprintf(text, sizeof text, "%g", c.value.toDouble());
                return std::string(text);
              }),
              c.number);
  }
}

TEST(MicaXPathValue, CanConvertToEachTarget) {
  struct Case {
    MicaXPathValue value;
    const char* targets;  // one digit per target code 0 to 7: String Integer Double
                          // Boolean NodeSet Operator Parenthesis Function
  };
  const std::vector<Case> cases = {
      {V("abc", String), "10001000"},
      {V("12", String), "11101000"},
      {V(" 1.5e3", String), "11101000"},
      {V("true", String), "10011000"},
      {V("false", String), "10011000"},
      {V("", String), "10001000"},
      {V("3", Integer), "11110000"},
      {V("abc", Integer), "11010000"},  // its own type always converts
      {V("2.5", Double), "11110000"},
      {V("true", Boolean), "10011000"},
      {V("a/b", NodeSet), "10011000"},
      {V("*", Operator), "10001100"},
      {V("+", Operator), "10000100"},
      {V("(", Parenthesis), "10000010"},
      {V("count", Function), "10000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Str(c.value.getText()) + " type " + std::to_string(c.value.getType()));
    std::string got;
    // The digit at position i answers for target code i: "12" as a String gives 11101000, that is
    // yes for codes 0, 1, 2 and 4. Codes just outside 0 to 7 are tried separately and must be
    // refused.
    for (int32_t target = 0; target < 8; ++target) got += c.value.canConvert(target) ? '1' : '0';
    EXPECT_EQ(got, c.targets);
    EXPECT_FALSE(c.value.canConvert(-1));
    EXPECT_FALSE(c.value.canConvert(8));
  }
}

class MicaXPathValueNodes : public xpathtest::DocumentTest {};

TEST_F(MicaXPathValueNodes, NodeSetValuesAreSelectedFromTheContextNode) {
  XmlNodeData* r = Root();
  EXPECT_EQ(Str(V("name", NodeSet).toString(r)), "") << "an element has no value";
  EXPECT_EQ(Str(V("name/text()", NodeSet).toString(r)), "x");
  EXPECT_EQ(Str(V("none", NodeSet).toString(r)), "");
  EXPECT_EQ(Str(V("name", String).toString(r)), "name");
  EXPECT_EQ(Str(V("7", Integer).toString(r)), "7");

  // The star is both the multiplication operator and a name test, so an Operator value holding it
  // selects all children, while "+" is refused further down.
  MicaXPathNodeSet all = V("*", Operator).toNodeSet(r);
  ASSERT_EQ(all.getCount(), r->childCount);
  for (int i = 0; i < all.getCount(); ++i) EXPECT_EQ(all.at(i), r->children[i]);
  EXPECT_EQ(xpathtest::LastSelectedPath(), "/*");

  EXPECT_EQ(V("v", NodeSet).toNodeSet(r).getCount(), 2);
  EXPECT_EQ(xpathtest::LastSelectedPath(), "/v") << "a relative path gets a leading slash";
  V("/v", NodeSet).toNodeSet(r);
  EXPECT_EQ(xpathtest::LastSelectedPath(), "/v");

  for (const MicaXPathValue& v : {V("1", Integer), V("v", String), V("+", Operator)}) {
    EXPECT_EQ(Outcome([&] { return std::to_string(v.toNodeSet(r).getCount()); }),
              "Cannot convert value to nodeset");
  }
}

TEST_F(MicaXPathValueNodes, WithoutASelectorNodeSetsCannotBeMade) {
  // The setter returns the selector in use so far. The check below is an EXPECT, which carries on
  // after a failure, so the line that restores the selector is still reached.
  MicaXPathNodeSelector previous = setMicaXPathNodeSelector(nullptr);
  EXPECT_EQ(Outcome([&] { return std::to_string(V("v", NodeSet).toNodeSet(Root()).getCount()); }),
            "Cannot convert value to nodeset");
  setMicaXPathNodeSelector(previous);
}

class TestFunction : public MicaXPathFunction {
 public:
  // The base class gets the name that appears in the error message; evaluate stays empty because
  // this test never calls it.
  TestFunction() : MicaXPathFunction("sum", 1) {}
  void evaluate(MicaXPathValue&, const MicaXPathNodeSet&, XmlNodeData*,
                const MicaXPathArguments&) const override {}
};

TEST(MicaXPathFunction, CheckParameterNamesTheFunctionAndTheText) {
  TestFunction f;
  EXPECT_EQ(Str(f.getName()), "sum");
  EXPECT_EQ(f.getArgumentCount(), 1);
  EXPECT_TRUE(f.checkParameter(V("12", String), Integer));
  EXPECT_TRUE(f.checkParameter(V("x", String), String));
  // A mismatch is reported by throwing, not by returning false, so reaching FAIL means that the
  // bad parameter was accepted.
  try {
    f.checkParameter(V("x", String), Integer);
    FAIL() << "no exception";
  } catch (const MicaXPathException& e) {
    EXPECT_EQ(Str(e.GetMessage()), "Invalid parameter passed to sum: 'x'");
    EXPECT_EQ(Str(e.GetName()), "MicaXPathException");
  }
}

}  // namespace
