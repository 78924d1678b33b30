#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xml/Exception.h"
#include "xml/MicaXPathPredicate.h"
#include "xml/MicaXPathTokenizer.h"
#include "xpath_test_util.h"

namespace {

using mica::common::MString;
using namespace mica::ext::xml;
using xpathtest::Str;

// "a|b|c" for the tokens a, b and c.
std::string Joined(const MicaXPathTokenList& tokens) {
  std::string out;
  for (int i = 0; i < tokens.getCount(); ++i) {
    if (i > 0) out += "|";
    out += Str(tokens.at(i));
  }
  return out;
}

// One letter per type and the text: "F[count]" for the function name count.
std::string Item(const MicaXPathValue& value) {
  static const char kLetters[] = "SIDBNOPF";
  const int type = value.getType();
  std::string out(1, (type >= 0 && type < 8) ? kLetters[type] : '?');
  return out + "[" + Str(value.getText()) + "]";
}

std::string Dump(const MicaXPathCompiledPredicate& items) {
  std::string out;
  for (int i = 0; i < items.getCount(); ++i) out += (i > 0 ? " " : "") + Item(items.at(i));
  return out;
}

// Runs f and gives the message it threw, or "no exception".
template <typename F>
std::string Thrown(F&& f) {
  try {
    f();
  } catch (const MicaXPathException& e) {
    return Str(e.GetMessage());
  }
  return "no exception";
}

// ---- Tokenizer -------------------------------------------------------------------

MicaXPathTokenizer PredicateLikeTokenizer() {
  MicaXPathTokenizer t;
  t.addEnclosure("\"", "\"", MicaXPathTokenizer::QuoteEnclosure);
  t.addEnclosure("'", "'", MicaXPathTokenizer::QuoteEnclosure);
  t.addEnclosure("[", "]", MicaXPathTokenizer::BracketEnclosure);
  t.addEnclosure("(", ")", MicaXPathTokenizer::BracketEnclosure);
  t.addEnclosure("<!--", "-->", MicaXPathTokenizer::QuoteEnclosure);
  return t;
}

TEST(MicaXPathTokenizer, SplitsOutsideEnclosuresOnly) {
  struct Case {
    const char* text;
    const char* delimiters;
    int32_t flags;
    const char* tokens;
  };
  const Case cases[] = {
      {"", ",", 7, ""},
      {"a b", " ", 1, "a| |b"},
      {" a , b ", ",", 0, " a | b "},
      {" a , b ", ",", 2, "a|b"},
      {" a , b ", ",", 3, "a|,|b"},
      {"a,,b", ",", 1, "a|,|,|b"},     // no empty text token between two delimiters
      {"a, ,b", ",", 4, "a|b"},        // the blank token is dropped...
      {"a, x ,b", ",", 4, "a| x |b"},  // ...but others are not trimmed without flag 2
      {",a,", ",", 1, ",|a|,"},
      {"'a,b',c", ",", 1, "'a,b'|,|c"},
      {"x[a[b,c],d],e", ",", 1, "x[a[b,c],d]|,|e"},  // brackets nest
      {"[a']'b],c", ",", 1, "[a']'b]|,|c"},          // a quote opens inside a bracket
      {"'[',x", ",", 1, "'['|,|x"},                  // nothing opens inside a quote
      {"'(' ,x", ",", 3, "'('|,|x"},
      {"a,(b,c", ",", 1, "a|,|(b,c"},  // never closed: the rest stays in the last token
      {"a,'b,c", ",", 1, "a|,|'b,c"},
      {"f(a)b", "()", 1, "f|(|a|)|b"},  // a closing delimiter counts once the stack is empty
      {"f((a)),b", "(),", 1, "f|(|(a)|)|,|b"},
      {"<!--a,b-->,c", ",", 1, "<!--a,b-->|,|c"},  // multi-character enclosure texts
      {"<!-,c", ",", 1, "<!-|,|c"},                // an opening cut short by the end
      {"\"it's\",x", ",", 1, "\"it's\"|,|x"},
  };
  const MicaXPathTokenizer t = PredicateLikeTokenizer();
  for (const Case& c : cases) {
    EXPECT_EQ(Joined(t.tokenize(c.text, c.delimiters, c.flags)), c.tokens)
        << "text '" << c.text << "' flags " << c.flags;
  }
}

TEST(MicaXPathTokenizer, ReportsDeepestNestingAndNeverReadsPastTheEnd) {
  const MicaXPathTokenizer t = PredicateLikeTokenizer();
  int32_t deepest = -1;
  t.tokenize("a(b[c('x')])", ",", 7, &deepest);
  EXPECT_EQ(deepest, 4);
  t.tokenize("'(((('", ",", 7, &deepest);
  EXPECT_EQ(deepest, 1);
  // A closing text longer than what is left of the text: "-->" against "--".
  EXPECT_EQ(Joined(t.tokenize(MString("<!--a--"), ",", 7, &deepest)), "<!--a--");
  // A slice that is not NUL-terminated at its own length.
  const MString whole("x,y,z");
  EXPECT_EQ(Joined(t.tokenize(whole.Left(3), ",", 1)), "x|,|y");
  // Without enclosures or delimiters the text is one token.
  EXPECT_EQ(Joined(MicaXPathTokenizer().tokenize("(a,b)", "", 7)), "(a,b)");
}

TEST(MicaXPathTokenizer, EmptyEnclosureTextsMarkNothing) {
  MicaXPathTokenizer t;
  t.addEnclosure("", ")", MicaXPathTokenizer::BracketEnclosure);
  t.addEnclosure("(", "", MicaXPathTokenizer::BracketEnclosure);
  EXPECT_EQ(Joined(t.tokenize("a,(b,c", ",", 1)), "a|,|(b,c");
}

// ---- Compiling ---------------------------------------------------------------------

TEST(MicaXPathPredicate, CompilesExpressionsToItems) {
  struct Case {
    const char* text;
    const char* items;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"2", "I[2]"},
      {"2.5", "D[2.5]"},
      {"1e3", "D[1e3]"},
      {"'lit'", "S[lit]"},
      {"\"q\" = 'r'", "S[q] O[=] S[r]"},
      {"''", "S[]"},
      {"'", "N[']"},        // a lone quote mark encloses nothing
      {"'abc", "N['abc]"},  // nor does an unclosed one
      {"v", "N[v]"},
      {"position() = 2", "F[position] P[(] P[)] O[=] I[2]"},
      {"last()", "F[last] P[(] P[)]"},
      // Empty parentheses after a name that is no function make a node test, unless
      // the ")" is the last token.
      {"text()", "N[text] P[(] P[)]"},
      {"text() = 'x'", "N[text()] O[=] S[x]"},
      {"node()!='x'", "N[node()] O[!=] S[x]"},
      // Hyphens.
      {"a - b", "N[a] O[-] N[b]"},
      {"a-b", "N[a-b]"},
      {"a -b", "N[a] O[-] N[b]"},
      {"x- 1", "N[x-] I[1]"},
      {"-1", "O[-] I[1]"},
      {"0 - 1", "I[0] O[-] I[1]"},
      {"local-name() = 'q'", "F[local-name] P[(] P[)] O[=] S[q]"},
      {"following-sibling::x", "N[following-sibling::x]"},
      {"substring-after('a=b', '=')", "F[substring-after] P[(] S[a=b] O[,] S[=] P[)]"},
      // Two-character comparisons, also written apart.
      {"a != b", "N[a] O[!=] N[b]"},
      {"a<=b", "N[a] O[<=] N[b]"},
      {"a >= 1", "N[a] O[>=] I[1]"},
      {"a ! = b", "N[a] O[!=] N[b]"},
      {"a < b", "N[a] O[<] N[b]"},
      // "*" after a name is a wildcard; after a number, an operator or "(" it multiplies.
      {"a/* = 1", "N[a/*] O[=] I[1]"},
      {"@*", "N[@*]"},
      {"child::*", "N[child::*]"},
      {"*", "O[*]"},
      {"2 * 3", "I[2] O[*] I[3]"},
      {"1.5*2", "D[1.5] O[*] I[2]"},
      {"a * b", "N[a*] N[b]"},
      {"1 + * 2", "I[1] O[+] O[*] I[2]"},
      {"last() * 2", "F[last] P[(] N[)*] I[2]"},  // even after ")": write 2 * last()
      // Operand joining: two operands in a row become one, except at the end.
      {"a b", "N[a] N[b]"},
      {"x = a b", "N[x] O[=] N[a] N[b]"},
      {"x = a b = c", "N[x] O[=] N[ab] O[=] N[c]"},
      {"(1 + 2) = 3", "N[(1] O[+] I[2] P[)] O[=] I[3]"},
      {"1 + (2 * 3)", "I[1] O[+] P[(] I[2] O[*] I[3] P[)]"},
      {"count(", "F[count] P[(]"},
      // Quoted text stays whole, also with delimiters and the other quote inside.
      {"concat('a, b', 'c')", "F[concat] P[(] S[a, b] O[,] S[c] P[)]"},
      {"concat(\"it's\", '\"')", "F[concat] P[(] S[it's] O[,] S[\"] P[)]"},
      // Text in brackets stays whole: it is a path with predicates of its own.
      {"a[b = 1] = 2", "N[a[b = 1]] O[=] I[2]"},
      {"a[@x='(-)'] and b", "N[a[@x='(-)']] O[and] N[b]"},
      // Parentheses are split at any depth.
      {"string(string(1 + 2))", "F[string] P[(] F[string] P[(] I[1] O[+] I[2] P[)] P[)]"},
      {"1 + ((2 * 3) + 1)", "I[1] O[+] P[(] P[(] I[2] O[*] I[3] P[)] O[+] I[1] P[)]"},
      // Function names are functions even where an element of that name is meant.
      {"name = 'x'", "F[name] O[=] S[x]"},
      {"x = true", "N[x] O[=] F[true]"},
      {"count(name)", "F[count] P[(] F[name] P[)]"},
      {"f()", "N[f] P[(] P[)]"},
      // Operator words.
      {"a and b or c", "N[a] O[and] N[b] O[or] N[c]"},
      {"7 div 2 mod 3", "I[7] O[div] I[2] O[mod] I[3]"},
      {"1 mult 2", "I[1] O[mult] I[2]"},
      {"1, 2", "I[1] O[,] I[2]"},
  };
  MicaXPathPredicate predicate;
  for (const Case& c : cases) {
    EXPECT_EQ(Dump(predicate.compile(c.text)), c.items) << "expression '" << c.text << "'";
  }
}

TEST(MicaXPathPredicate, KnowsItsFunctionsAndOperatorWords) {
  const char* const functions[] = {"count",
                                   "last",
                                   "local-name",
                                   "name",
                                   "position",
                                   "concat",
                                   "contains",
                                   "normalize-space",
                                   "starts-with",
                                   "string",
                                   "string-length",
                                   "substring",
                                   "substring-after",
                                   "substring-before",
                                   "translate",
                                   "ceiling",
                                   "floor",
                                   "round",
                                   "sum",
                                   "boolean",
                                   "false",
                                   "not",
                                   "true"};
  MicaXPathPredicate predicate;
  for (const char* name : functions) {
    EXPECT_TRUE(predicate.isFunction(name)) << name;
    ASSERT_NE(predicate.findFunction(name), nullptr) << name;
    EXPECT_EQ(Str(predicate.findFunction(name)->getName()), name);
  }
  for (const char* other : {"", "Count", "mod", "=", "text", "node", "id"}) {
    EXPECT_FALSE(predicate.isFunction(other)) << other;
    EXPECT_EQ(predicate.findFunction(other), nullptr) << other;
  }
  for (const char* word :
       {"=", "!=", "<", "<=", ">", ">=", "+", "-", "*", "div", "mult", "mod", "or", "and", ","}) {
    EXPECT_TRUE(MicaXPathPredicate::isOperatorWord(word)) << word;
  }
  for (const char* other : {"", "(", "==", "DIV", "|", "not"}) {
    EXPECT_FALSE(MicaXPathPredicate::isOperatorWord(other)) << other;
  }
}

// ---- Evaluating --------------------------------------------------------------------

// <r><name>x</name><v>1</v><v>2.5</v><e/><bad>abc</bad><p:q/></r>; the context set is
// the six children of r.
class MicaXPathEvaluate : public xpathtest::DocumentTest {
 protected:
  // The result as "T[text]", or the message thrown.
  std::string Eval(const char* text, XmlNodeData* node) {
    try {
      return Item(predicate_.evaluate(predicate_.compile(text), RootChildren(), node));
    } catch (const MicaXPathException& e) {
      return Str(e.GetMessage());
    }
  }
  MicaXPathPredicate predicate_;
};

const char kInvalidExpression[] = "Invalid MicaXPath expression given";
const char kInvalidOperation[] = "Invalid operation specified in MicaXPath expression";
const char kIncompatible[] =
    "Parameters on the left and right side of an operation must be compatible";

TEST_F(MicaXPathEvaluate, ResultsAndMessages) {
  struct Case {
    const char* text;
    int node;  // index of the context node among r's children, -1 for r itself
    const char* result;
  };
  const Case cases[] = {
      // A single item is the result as it stands.
      {"2", -1, "I[2]"},
      {"'lit'", -1, "S[lit]"},
      {"v", -1, "N[v]"},
      // Calls.
      {"last()", -1, "I[6]"},
      {"position()", -1, "I[1]"},  // r is not in the set
      {"position() = 2", 1, "B[true]"},
      {"position() = 2", 0, "B[false]"},
      {"name() = 'name'", 0, "B[true]"},
      {"local-name()", 5, "S[q]"},
      {"count(v) = 2", -1, "B[true]"},
      {"concat('a, b', 'c')", -1, "S[a, bc]"},
      {"concat()", -1, "S[]"},
      {"concat(1 + 2, 'x')", -1, "S[3x]"},  // a run of several items is evaluated
      {"concat('a',,'b')", -1, "S[ab]"},    // empty runs are skipped
      {"string-length(concat('ab', 'c')) = 3", -1, "B[true]"},
      {"true() and not(false())", -1, "B[true]"},
      {"substring('hello', 1, 3)", -1, "S[ell]"},
      {"text() = 'x'", 0, "B[true]"},
      {"text() = 'y'", 0, "B[false]"},
      // Precedence, tightest first: mod div * - + > >= < <= != = and or.
      {"1 + 2 * 3", -1, "I[7]"},
      {"10 - 2 - 3", -1, "I[5]"},
      {"8 * 3 mod 5", -1, "I[24]"},
      {"2 * 3 div 6", -1, "D[1.000000e+000]"},  // 2 * (3 div 6)
      {"7 div 2", -1, "D[3.500000e+000]"},
      {"'5' - 2", -1, "I[3]"},
      {"0 - 1", -1, "I[-1]"},
      {"2 = 1 + 1", -1, "B[true]"},
      {"1 < 2 and 3 > 2", -1, "B[true]"},
      {"1 = 2 or 1 = 1", -1, "B[true]"},
      {"1 = 1 and 1 = 2 or 1 = 1", -1, "B[true]"},
      {"1 + (2 * 3)", -1, "I[7]"},
      {"1 + ((2 * 3) + 1)", -1, "I[8]"},
      {"3 * (1 + 1)", -1, "I[6]"},
      {"2 * last()", -1, "I[12]"},
      {"last() * 2", -1, kInvalidExpression},
      // Names of functions are compared as their own text.
      {"name = 'x'", 0, "B[false]"},
      {"name = 'name'", 0, "B[true]"},
      // Parenthesis errors.
      {"count(", -1, kInvalidExpression},
      {"(1 + 2) = 3", -1, kInvalidExpression},
      {"()", -1, kInvalidExpression},
      {")", -1, kInvalidExpression},
      {"1 + 2)", -1, kInvalidExpression},
      {"1 + (2", -1, kInvalidExpression},
      // Chain errors.
      {"", -1, kInvalidOperation},
      {"text()", 0, kInvalidOperation},
      {"-1", -1, kInvalidOperation},
      {"x- 1", -1, kInvalidOperation},
      {"a b", -1, kInvalidOperation},
      {"x = a b", -1, kInvalidOperation},
      {"1 + (2)", -1, kInvalidOperation},  // a group must hold an operation
      {"1 mult 2", -1, kInvalidOperation},
      {"1, 2", -1, kInvalidOperation},
      {"1 (2 + 3) 4", -1, "Invalid MicaXPath operator '5'"},  // after the group
      {"x = true", -1, kIncompatible},
      {"1 < 2 = 1", -1, kIncompatible},  // a boolean is no integer
      {"1 div 0", -1, "Divide by zero encountered in MicaXPath expression"},
      // Calls checked at evaluation.
      {"substring('abc')", -1,
       "Invalid number of arguments passed to MicaXPath function 'substring'"},
      {"last(1)", -1, "Invalid number of arguments passed to MicaXPath function 'last'"},
      {"f(1)", -1, kInvalidOperation},  // no function: a group around one operand
  };
  for (const Case& c : cases) {
    XmlNodeData* node = c.node < 0 ? Root() : RootChildren().at(c.node);
    EXPECT_EQ(Eval(c.text, node), c.result) << "expression '" << c.text << "'";
  }
}

TEST_F(MicaXPathEvaluate, LeavesTheCompiledItemsAlone) {
  const MicaXPathCompiledPredicate items = predicate_.compile("count(v) + 2 * (1 + 2) = 8");
  const std::string before = Dump(items);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Item(predicate_.evaluate(items, RootChildren(), Root())), "B[true]");
  }
  EXPECT_EQ(Dump(items), before);
  const MicaXPathCompiledPredicate failing = predicate_.compile("1 + (2");
  EXPECT_EQ(Thrown([&] { predicate_.evaluate(failing, RootChildren(), Root()); }),
            kInvalidExpression);
  EXPECT_EQ(Dump(failing), "I[1] O[+] P[(] I[2]");
}

TEST_F(MicaXPathEvaluate, SectionsByIndex) {
  auto items = [](std::vector<MicaXPathValue> list) {
    auto array = MicaXPathCompiledPredicate::create(static_cast<int64_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) array.at(static_cast<int>(i)) = list[i];
    return array;
  };
  const auto call = items({MicaXPathValue("f", NodeSet), MicaXPathValue("(", Parenthesis),
                           MicaXPathValue(")", Parenthesis)});
  EXPECT_EQ(Thrown([&] { predicate_.evaluateSection(call, RootChildren(), Root(), 0, 2, true); }),
            "Invalid MicaXPath function specified: 'f'");
  const char kInvalidSection[] =
      "Invalid parameters to function given to MicaXPathPredicate::evaluateSection";
  // The parentheses must be there, and the indices inside the list.
  EXPECT_EQ(Thrown([&] { predicate_.evaluateSection(call, RootChildren(), Root(), 0, 1, true); }),
            kInvalidSection);
  EXPECT_EQ(Thrown([&] { predicate_.evaluateSection(call, RootChildren(), Root(), 0, 3, true); }),
            kInvalidSection);
  EXPECT_EQ(Thrown([&] { predicate_.evaluateSection(call, RootChildren(), Root(), -1, 2, false); }),
            kInvalidSection);
  EXPECT_EQ(Thrown([&] { predicate_.evaluateSection(call, RootChildren(), Root(), 1, 0, false); }),
            kInvalidOperation);
  const auto chain = predicate_.compile("9 - 1 + 2 * 3");
  EXPECT_EQ(Item(predicate_.evaluateSection(chain, RootChildren(), Root(), 0, 6, false)), "I[14]");
  EXPECT_EQ(Item(predicate_.evaluateSection(chain, RootChildren(), Root(), 4, 6, false)), "I[6]");
  EXPECT_EQ(Item(predicate_.evaluateSection(predicate_.compile("last()"), RootChildren(), Root(), 0,
                                            2, true)),
            "I[6]");
}

// An operator named like the spare operator word, for showing that an added operator
// becomes usable and binds tightest.
MICA_XPATH_FUNCTION_CLASS(TestMultOperator, "mult", 2);
void TestMultOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&, XmlNodeData*,
                                const MicaXPathArguments& arguments) const {
  result = MicaXPathValue(arguments.at(0).toInteger() * arguments.at(1).toInteger());
}

TEST_F(MicaXPathEvaluate, AddedOperatorBindsTightest) {
  predicate_.addOperator(std::make_unique<TestMultOperator>());
  EXPECT_EQ(Eval("2 mult 3", Root()), "I[6]");
  EXPECT_EQ(Eval("2 mult 3 mod 4", Root()), "I[2]");  // (2 mult 3) mod 4
}

// ---- Nesting limits ----------------------------------------------------------------

// "1 + (1 + (... 1 + 1 ...))" with depth parenthesised groups; its value is depth + 2.
std::string NestedSum(int depth) {
  std::string text = "1 + 1";
  for (int i = 0; i < depth; ++i) text = "1 + (" + text + ")";
  return text;
}

const char kTooDeep[] = "MicaXPath expression is nested too deeply";

TEST_F(MicaXPathEvaluate, NestingIsBounded) {
  EXPECT_EQ(Eval(NestedSum(kMicaXPathMaxNesting).c_str(), Root()),
            "I[" + std::to_string(kMicaXPathMaxNesting + 2) + "]");
  EXPECT_EQ(Eval(NestedSum(kMicaXPathMaxNesting + 1).c_str(), Root()), kTooDeep);
  EXPECT_EQ(Thrown([&] { predicate_.compile(std::string(100000, '(').c_str()); }), kTooDeep);
  EXPECT_EQ(Thrown([&] { predicate_.compile((std::string(40, '[') + "1").c_str()); }), kTooDeep);
  // Inside quotes nothing nests.
  EXPECT_EQ(Eval(("'" + std::string(100, '(') + "'").c_str(), Root()),
            "S[" + std::string(100, '(') + "]");
}

// A selector whose paths carry a predicate of their own, evaluated while the outer one
// runs, as a path such as a[b[c]] does; here every level selects again.
const MicaXPathPredicate* gRecursivePredicate = nullptr;
MicaXPathCompiledPredicate gRecursiveItems;

MicaXPathNodeSet SelectRecursively(XmlNodeData* context, const MString&) {
  gRecursivePredicate->evaluate(gRecursiveItems, MicaXPathNodeSet(), context);
  return MicaXPathNodeSet();
}

TEST_F(MicaXPathEvaluate, NestedEvaluationsAreBounded) {
  gRecursivePredicate = &predicate_;
  gRecursiveItems = predicate_.compile("count(x) = 0");
  MicaXPathNodeSelector previous = setMicaXPathNodeSelector(SelectRecursively);
  const std::string message =
      Thrown([&] { predicate_.evaluate(gRecursiveItems, RootChildren(), Root()); });
  setMicaXPathNodeSelector(previous);
  gRecursiveItems = MicaXPathCompiledPredicate();
  EXPECT_EQ(message, kTooDeep);
  // The depth count came back down: ordinary evaluation works again.
  EXPECT_EQ(Eval(NestedSum(3).c_str(), Root()), "I[5]");
}

}  // namespace
