/*
 * Turns predicate text into a flat list of typed items and computes the value of such a list for
 * one context node. compile splits the text into tokens, repairs names and operators that the
 * splitting broke apart, and gives each token a type. evaluate works on a copy of the items: it
 * replaces the innermost parenthesis or call by its value until none is left, then reduces the
 * remaining chain of operands and operators. Functions are found by name, while an operator's
 * place in operators_ is also its precedence. Malformed expressions throw MicaXPathException, some
 * from compile and others not before evaluation.
 */
#include "xml/MicaXPathPredicate.h"

#include <algorithm>

#include "xml/Exception.h"
#include "xml/MicaXPathFunctions.h"
#include "xml/MicaXPathOperators.h"

namespace mica::ext::xml {

using mica::common::MString;

namespace {

const char kInvalidExpression[] = "Invalid MicaXPath expression given";
const char kInvalidSection[] =
    "Invalid parameters to function given to MicaXPathPredicate::evaluateSection";
const char kInvalidOperation[] = "Invalid operation specified in MicaXPath expression";
const char kIncompatible[] =
    "Parameters on the left and right side of an operation must be compatible";
const char kTooDeep[] = "MicaXPath expression is nested too deeply";

// Splits predicates: blanks and the single-character operators are delimiters and
// tokens of their own; quotes, brackets and parentheses keep their text together.
const char kDelimiters[] = " (),+=-*!<>";
constexpr int32_t kTokenFlags = MicaXPathTokenizer::EmitDelimiters |
                                MicaXPathTokenizer::TrimTokens |
                                MicaXPathTokenizer::DropEmptyTokens;

[[noreturn]] void fail(const MString& message) { throw MicaXPathException(message); }

bool is(const MString& token, const char* text) { return token.Compare(text) == 0; }

bool isBlank(const MString& token) { return token.Trim().GetLength() == 0; }

// The type is tested as well as the text, so a quoted "(" in the expression, which is a String
// item, does not count as a parenthesis.
bool isParenthesis(const MicaXPathValue& item, const char* text) {
  return item.getType() == Parenthesis && is(item.getText(), text);
}

bool isQuoted(const MString& token) {
  const int n = token.GetLength();
  // A lone quote is its own first and last character; without the length test it would pass as
  // quoted and compile would ask for a text of length -1.
  if (n < 2) return false;
  const char first = *token.At(0);
  return (first == '"' || first == '\'') && *token.At(n - 1) == first;
}

// Counts the evaluations running on this thread: a path inside a predicate is selected
// with predicates of its own, which evaluate while the outer one is still running.
thread_local int32_t tEvaluationDepth = 0;

// Holds one level of tEvaluationDepth for the lifetime of an evaluation, and gives it back when an
// exception unwinds too. Copying is disabled because a copy would count down a second time.
class EvaluationDepthGuard {
 public:
  EvaluationDepthGuard() {
    // Tested before counting up: the destructor does not run for an object whose constructor
    // throws, so the counter must still be unchanged at that point.
    if (tEvaluationDepth >= kMicaXPathMaxNesting) fail(kTooDeep);
    ++tEvaluationDepth;
  }
  ~EvaluationDepthGuard() { --tEvaluationDepth; }
  EvaluationDepthGuard(const EvaluationDepthGuard&) = delete;
  EvaluationDepthGuard& operator=(const EvaluationDepthGuard&) = delete;
};

}  // namespace

MicaXPathPredicate::MicaXPathPredicate() {
  tokenizer_.addEnclosure("\"", "\"", MicaXPathTokenizer::QuoteEnclosure);
  tokenizer_.addEnclosure("'", "'", MicaXPathTokenizer::QuoteEnclosure);
  tokenizer_.addEnclosure("[", "]", MicaXPathTokenizer::BracketEnclosure);
  tokenizer_.addEnclosure("(", ")", MicaXPathTokenizer::BracketEnclosure);

  // Lowest precedence first.
  addOperator(std::make_unique<MicaXPathOrOperator>());
  addOperator(std::make_unique<MicaXPathAndOperator>());
  addOperator(std::make_unique<MicaXPathEqualOperator>());
  addOperator(std::make_unique<MicaXPathNotEqualOperator>());
  addOperator(std::make_unique<MicaXPathLessEqualOperator>());
  addOperator(std::make_unique<MicaXPathLessOperator>());
  addOperator(std::make_unique<MicaXPathGreaterEqualOperator>());
  addOperator(std::make_unique<MicaXPathGreaterOperator>());
  addOperator(std::make_unique<MicaXPathPlusOperator>());
  addOperator(std::make_unique<MicaXPathMinusOperator>());
  addOperator(std::make_unique<MicaXPathMultiplyOperator>());
  addOperator(std::make_unique<MicaXPathDivOperator>());
  addOperator(std::make_unique<MicaXPathModOperator>());

  functions_.push_back(std::make_unique<MicaXPathCountFunction>());
  functions_.push_back(std::make_unique<MicaXPathLastFunction>());
  functions_.push_back(std::make_unique<MicaXPathLocalNameFunction>());
  functions_.push_back(std::make_unique<MicaXPathNameFunction>());
  functions_.push_back(std::make_unique<MicaXPathPositionFunction>());
  functions_.push_back(std::make_unique<MicaXPathConcatFunction>());
  functions_.push_back(std::make_unique<MicaXPathContainsFunction>());
  functions_.push_back(std::make_unique<MicaXPathNormalizeSpaceFunction>());
  functions_.push_back(std::make_unique<MicaXPathStartsWithFunction>());
  functions_.push_back(std::make_unique<MicaXPathStringFunction>());
  functions_.push_back(std::make_unique<MicaXPathStringLengthFunction>());
  functions_.push_back(std::make_unique<MicaXPathSubstringFunction>());
  functions_.push_back(std::make_unique<MicaXPathSubstringAfterFunction>());
  functions_.push_back(std::make_unique<MicaXPathSubstringBeforeFunction>());
  functions_.push_back(std::make_unique<MicaXPathTranslateFunction>());
  functions_.push_back(std::make_unique<MicaXPathCeilingFunction>());
  functions_.push_back(std::make_unique<MicaXPathFloorFunction>());
  functions_.push_back(std::make_unique<MicaXPathRoundFunction>());
  functions_.push_back(std::make_unique<MicaXPathSumFunction>());
  functions_.push_back(std::make_unique<MicaXPathBooleanFunction>());
  functions_.push_back(std::make_unique<MicaXPathFalseFunction>());
  functions_.push_back(std::make_unique<MicaXPathNotFunction>());
  functions_.push_back(std::make_unique<MicaXPathTrueFunction>());

  // lookup_ holds plain pointers to objects owned by functions_, so these entries are valid only
  // as long as functions_ keeps the objects.
  for (const auto& function : functions_) registerFunction(function.get());
}

MicaXPathPredicate::~MicaXPathPredicate() = default;

// Each operator added binds tighter than all those before it, because its index is its precedence.
// A null is dropped, so every index below the size refers to an operator.
void MicaXPathPredicate::addOperator(std::unique_ptr<MicaXPathFunction> op) {
  if (op != nullptr) operators_.push_back(std::move(op));
}

void MicaXPathPredicate::registerFunction(MicaXPathFunction* function) {
  // The first function registered under a name stays; a later one with the same name is ignored,
  // so a built-in function cannot be replaced this way.
  if (findFunction(function->getName()) == nullptr) lookup_.push_back(function);
}

bool MicaXPathPredicate::isFunction(const MString& name) const {
  return findFunction(name) != nullptr;
}

const MicaXPathFunction* MicaXPathPredicate::findFunction(const MString& name) const {
  for (MicaXPathFunction* function : lookup_) {
    if (function->getName().Compare(name) == 0) return function;
  }
  return nullptr;
}

// The index serves both as the position in operators_ and as the precedence that evaluateChain
// compares. -1 means no such operator and ranks below all real ones.
int MicaXPathPredicate::operatorIndex(const MString& name) const {
  for (size_t i = 0; i < operators_.size(); ++i) {
    if (operators_[i]->getName().Compare(name) == 0) return static_cast<int>(i);
  }
  return -1;
}

bool MicaXPathPredicate::isOperatorWord(const MString& token) {
  // Wider than the operators the constructor adds: "," and "mult" are operator words without an
  // operator object. The comma is listed so that it ends an operand and becomes an Operator item,
  // on which evaluateCall splits its arguments.
  static const char* const kWords[] = {"=", "!=",  "<",    "<=",  ">",  ">=",  "+", "-",
                                       "*", "div", "mult", "mod", "or", "and", ","};
  for (const char* word : kWords) {
    if (is(token, word)) return true;
  }
  return false;
}

// A fixed sequence of passes over one token list. The hyphen pass needs the blanks and so runs
// before they are removed, while the passes after it rely on neighbouring tokens being directly
// adjacent.
MicaXPathCompiledPredicate MicaXPathPredicate::compile(const MString& text) const {
  // Split the top level, then split every token again, so that the text inside
  // parentheses is split like the top level at any depth; quoted text and text inside
  // brackets stay whole.
  int32_t depth = 0;
  MicaXPathTokenList top = tokenizer_.tokenize(text, kDelimiters, kTokenFlags, &depth);
  // Rejects deep nesting before the inner levels are split.
  if (depth > kMicaXPathMaxNesting) fail(kTooDeep);
  std::vector<MString> tokens;
  tokens.reserve(static_cast<size_t>(top.getCount()));
  for (int i = 0; i < top.getCount(); ++i) tokens.push_back(top.at(i));
  // The parts are inserted right after position i and the size is read anew on each turn, so the
  // loop reaches them and splits deeper levels in the same pass.
  for (size_t i = 0; i < tokens.size(); ++i) {
    MicaXPathTokenList parts = tokenizer_.tokenize(tokens[i], kDelimiters, kTokenFlags);
    if (parts.getCount() <= 1) continue;
    tokens[i] = parts.at(0);
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, &parts.at(1),
                  &parts.at(0) + parts.getCount());
  }
  auto erase = [&tokens](size_t i) {
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i));
  };

  // A "-" that does not follow a blank belongs to the name before it (local-name,
  // following-sibling, a-b), together with what follows it unless that is a blank.
  for (size_t i = 1; i + 1 < tokens.size();) {
    if (!is(tokens[i], "-") || is(tokens[i - 1], " ")) {
      ++i;
      continue;
    }
    // i does not advance after a join, so the next "-" meets the lengthened name: "a", "-", "b",
    // "-", "c" becomes "a-b", "-", "c" and then "a-b-c". With a blank before it, as in "a - b",
    // the "-" stays an operator.
    tokens[i - 1] += "-";
    if (!isBlank(tokens[i + 1])) {
      tokens[i - 1] += tokens[i + 1];
      // The later token is erased first, so that i still points at the "-" for the second erase.
      erase(i + 1);
    }
    erase(i);
  }

  // The blanks have served their purpose.
  tokens.erase(std::remove_if(tokens.begin(), tokens.end(), isBlank), tokens.end());

  // Two-character comparisons, and "*" as a wildcard after a name (a/*, @*, child::*).
  for (size_t i = 0; i < tokens.size();) {
    const MString& t = tokens[i];
    // The blanks are already gone, so "< =" is joined to "<=" as well.
    if ((is(t, "!") || is(t, "<") || is(t, ">")) && i + 1 < tokens.size() &&
        is(tokens[i + 1], "=")) {
      tokens[i] += "=";
      erase(i + 1);
      ++i;
      continue;
    }
    if (is(t, "*") && i > 0) {
      const MString& before = tokens[i - 1];
      // After an operator, a number or "(" the "*" stays a token of its own: "2 * 3" keeps three
      // tokens, while "@" and "*" become "@*".
      if (!isOperatorWord(before) && !before.IsNumber() && !is(before, "(")) {
        tokens[i - 1] += "*";
        erase(i);
        continue;
      }
    }
    ++i;
  }

  // Two operands in a row become one token; the last token is never joined.
  bool afterOperator = false;
  for (size_t i = 1; i + 1 < tokens.size();) {
    const MString& t = tokens[i];
    if (isOperatorWord(t) || is(t, "(") || is(t, ")")) {
      afterOperator = true;
      ++i;
    } else if (afterOperator) {
      afterOperator = false;
      ++i;
    } else {
      // i stays where it is, so a run of several operands collapses into the same token: "a b = 1"
      // ends as "ab", "=", "1".
      tokens[i - 1] += t;
      erase(i);
    }
  }

  // "()" after a name that is no function makes a node test such as text() or node(),
  // unless its ")" is the last token.
  for (size_t i = 1; i + 2 < tokens.size();) {
    // A known function keeps its parentheses, because evaluate recognises a call by them. "text()
    // = 'a'" has the tokens "text", "(", ")", "=", "'a'" and becomes "text()", "=", "'a'".
    if (is(tokens[i], "(") && is(tokens[i + 1], ")") && !isFunction(tokens[i - 1])) {
      tokens[i - 1] += "()";
      // Erasing twice at i removes "(" and then the ")" that has moved into its place.
      erase(i);
      erase(i);
    } else {
      ++i;
    }
  }

  MicaXPathCompiledPredicate items =
      MicaXPathCompiledPredicate::create(static_cast<int64_t>(tokens.size()));
  for (size_t i = 0; i < tokens.size(); ++i) {
    const MString& t = tokens[i];
    MicaXPathValue item;
    // The order of the tests settles ambiguous words: "div" or "and" is an operator even where a
    // node has that name, and a function name is a Function even without parentheses. Whatever
    // matches nothing else is kept as the text of a path with type NodeSet.
    if (isOperatorWord(t)) {
      item = MicaXPathValue(t, Operator);
    } else if (is(t, "(") || is(t, ")")) {
      item = MicaXPathValue(t, Parenthesis);
    } else if (isFunction(t)) {
      item = MicaXPathValue(t, Function);
    } else if (t.IsNumber()) {
      item = MicaXPathValue(t, t.IsInteger(10) ? Integer : Double);
    } else if (isQuoted(t)) {
      // Drops the quotes. From here on only the String type marks the item as literal text, so
      // '12' stays a String while 12 becomes an Integer.
      item = MicaXPathValue(t.Mid(1, t.GetLength() - 2), String);
    } else {
      item = MicaXPathValue(t, NodeSet);
    }
    items.at(static_cast<int>(i)) = item;
  }
  return items;
}

MicaXPathValue MicaXPathPredicate::evaluate(const MicaXPathCompiledPredicate& items,
                                            const MicaXPathNodeSet& contextSet,
                                            XmlNodeData* contextNode) const {
  EvaluationDepthGuard guard;
  std::vector<MicaXPathValue> work;
  work.reserve(static_cast<size_t>(items.getCount()));
  // The reduction overwrites and erases items, so it works on a copy; the compiled predicate stays
  // as it was and can be evaluated again for the next node.
  for (int i = 0; i < items.getCount(); ++i) work.push_back(items.at(i));

  // Reduce the innermost group or call, then scan again from the start.
  for (;;) {
    int open = -1;
    int close = -1;
    for (size_t i = 0; i < work.size(); ++i) {
      // open moves on to every "(" until the first ")" ends the scan, so the pair found contains
      // no other parenthesis. In "not((1 + 2) = 3)" the first turn finds 1 + 2, and the second
      // finds the call of not around 3 = 3.
      if (isParenthesis(work[i], "(")) {
        open = static_cast<int>(i);
      } else if (isParenthesis(work[i], ")")) {
        close = static_cast<int>(i);
        break;
      }
    }
    if (close < 0) {
      if (open >= 0) fail(kInvalidExpression);
      break;
    }
    // A ")" without a "(" before it leaves open at -1. The item before "(" is read next, so open
    // must be at least 1.
    if (open <= 0) fail(kInvalidExpression);
    const bool call = work[static_cast<size_t>(open) - 1].getType() == Function;
    const int from = call ? open - 1 : open;
    // A call is passed whole, with its name and both parentheses, while a group is passed as its
    // content only. For "(1 + 2)" with "(" at 2 and ")" at 6, the section starts at 3 and has 6 -
    // 2 - 1 = 3 items.
    const MicaXPathValue* section = work.data() + (call ? from : open + 1);
    const int count = call ? close - from + 1 : close - open - 1;
    MicaXPathValue result = call ? evaluateCall(section, count, contextSet, contextNode)
                                 : evaluateChain(section, count, contextSet, contextNode);
    // section points into work, so the value is computed completely before the list changes. It
    // takes the first place of the section and the rest up to ")" is erased, which makes the list
    // shorter on every turn and ends the loop.
    work[static_cast<size_t>(from)] = result;
    work.erase(work.begin() + from + 1, work.begin() + close + 1);
  }

  // A single item is returned as it stands, because evaluateChain rejects a lone operand. An empty
  // list goes on to evaluateChain and fails there.
  if (work.size() == 1) return work[0];
  return evaluateChain(work.data(), static_cast<int>(work.size()), contextSet, contextNode);
}

// Evaluates the items from first to last, both included, either as a call or as an operator chain.
// Parentheses inside the section are not reduced here as evaluate does.
MicaXPathValue MicaXPathPredicate::evaluateSection(const MicaXPathCompiledPredicate& items,
                                                   const MicaXPathNodeSet& contextSet,
                                                   XmlNodeData* contextNode, int first, int last,
                                                   bool call) const {
  EvaluationDepthGuard guard;
  // An empty section (last just before first) is an empty chain.
  if (first < 0 || last >= items.getCount() || last < first - 1) fail(kInvalidSection);
  const int count = last - first + 1;
  // at(first) is not asked for when the section is empty, as first may then lie one past the end.
  // Both callees test count before they read an item.
  const MicaXPathValue* section = count > 0 ? &items.at(first) : nullptr;
  return call ? evaluateCall(section, count, contextSet, contextNode)
              : evaluateChain(section, count, contextSet, contextNode);
}

// Expects nested calls and groups in the arguments to be replaced by their values already, as
// evaluate does by working from the inside out.
MicaXPathValue MicaXPathPredicate::evaluateCall(const MicaXPathValue* items, int count,
                                                const MicaXPathNodeSet& contextSet,
                                                XmlNodeData* contextNode) const {
  // The name, "(", the arguments and ")".
  if (count < 3 || !isParenthesis(items[1], "(") || !isParenthesis(items[count - 1], ")")) {
    fail(kInvalidSection);
  }
  const MString name = items[0].getText();

  // Arguments are the runs between "," items; a run of one item is passed as it
  // stands (a path stays a path), a longer one as the value of its operator chain.
  std::vector<MicaXPathValue> arguments;
  int start = 2;
  for (int i = 2; i < count; ++i) {
    // The closing ")" ends the last argument just as a "," ends the others. A quoted "," has type
    // String and does not separate.
    const bool end = i == count - 1;
    if (!end && !(items[i].getType() == Operator && is(items[i].getText(), ","))) continue;
    const int length = i - start;
    // A run of length 0 adds no argument, so "position()" passes none. In "contains(a, 'x')" the
    // "," at 3 and the ")" at 5 each end a run of one item.
    if (length == 1) {
      arguments.push_back(items[start]);
    } else if (length > 1) {
      arguments.push_back(evaluateChain(items + start, length, contextSet, contextNode));
    }
    start = i + 1;
  }

  const MicaXPathFunction* function = findFunction(name);
  if (function == nullptr) fail("Invalid MicaXPath function specified: '" + name + "'");
  const int32_t expected = function->getArgumentCount();
  // -1 stands for any number of arguments; otherwise the count must match exactly.
  if (expected != -1 && expected != static_cast<int32_t>(arguments.size())) {
    fail("Invalid number of arguments passed to MicaXPath function '" + name + "'");
  }
  MicaXPathArguments list = MicaXPathArguments::create(static_cast<int64_t>(arguments.size()));
  for (size_t i = 0; i < arguments.size(); ++i) list.at(static_cast<int>(i)) = arguments[i];
  MicaXPathValue result;
  function->evaluate(result, contextSet, contextNode, list);
  return result;
}

// Repeatedly applies one operator and puts its value in place of the three items involved, until a
// single value is left.
MicaXPathValue MicaXPathPredicate::evaluateChain(const MicaXPathValue* items, int count,
                                                 const MicaXPathNodeSet& contextSet,
                                                 XmlNodeData* contextNode) const {
  // Operands at even positions, operators at odd ones; a lone operand is no operation.
  if (count < 3 || count % 2 == 0) fail(kInvalidOperation);
  for (int i = 1; i < count; i += 2) {
    if (items[i].getType() != Operator) {
      fail("Invalid MicaXPath operator '" + items[i].getText() + "'");
    }
  }

  std::vector<MicaXPathValue> work(items, items + count);
  for (;;) {
    // The tightest-binding operator; of equals, the leftmost.
    int at = -1;
    int best = -1;
    for (size_t i = 1; i < work.size(); i += 2) {
      const int index = operatorIndex(work[i].getText());
      // Strictly greater, so the first of several equal operators is kept. In 1 + 2 * 3 the "*"
      // has the higher index and gives 6, then 1 + 6 gives 7; in 10 - 4 + 3 the "-" was added
      // after "+" and goes first, giving 6 + 3 = 9.
      if (index > best) {
        best = index;
        at = static_cast<int>(i);
      }
    }
    // Reached when only words without an operator object remain, such as a "," outside the
    // arguments of a call.
    if (at < 0) fail(kInvalidOperation);
    const MicaXPathValue& left = work[static_cast<size_t>(at) - 1];
    const MicaXPathValue& right = work[static_cast<size_t>(at) + 1];
    // Tested on every turn with the current types, since a result put back into work may have
    // another type than the operands it came from.
    if (!left.canConvert(right.getType())) fail(kIncompatible);

    MicaXPathArguments operands = MicaXPathArguments::create(2);
    operands.at(0) = left;
    operands.at(1) = right;
    MicaXPathValue result;
    operators_[static_cast<size_t>(best)]->evaluate(result, contextSet, contextNode, operands);
    if (work.size() == 3) return result;
    // left and right refer to elements of work and must not be used from here on. Removing the
    // operator and its right operand shortens the list by two, so its length stays odd and reaches
    // 3 for the last operation.
    work[static_cast<size_t>(at) - 1] = result;
    work.erase(work.begin() + at, work.begin() + at + 2);
  }
}

}  // namespace mica::ext::xml
