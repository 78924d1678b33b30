// MicaXPathPredicate: compiles the text of an XPath predicate into a list of typed
// items and evaluates that list for one candidate node.
//
// The dialect is this evaluator's own:
// - no unary minus and no signed number literals (write 0 - 1);
// - a "-" that does not follow a blank is joined to what precedes it, so hyphenated
//   names such as local-name and following-sibling stay single tokens (a - b subtracts,
//   a-b is a path);
// - a "*" that follows a name is joined to it as a wildcard (a/*, @*);
// - two operands in a row are joined into one token;
// - a function name is always a function item, even without parentheses, so an
//   element named like a function cannot be tested by a bare name;
// - operators bind by a fixed table, from the tightest: mod, div, *, -, +, >, >=, <,
//   <=, !=, =, and, or; of two equal operators the left one is applied first (so
//   8 * 3 mod 5 is 24);
// - a function's argument count is checked when the call is evaluated.
//
// Limits: a predicate may nest at most kMicaXPathMaxNesting enclosures (parentheses,
// brackets, quotes) and evaluations may nest at most kMicaXPathMaxNesting deep (a path
// inside a predicate carries predicates of its own, evaluated while the outer one
// runs); beyond either, "MicaXPath expression is nested too deeply" is thrown, so a
// crafted expression cannot exhaust the stack.
//
// All failures throw MicaXPathException; compiled predicates are never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "xml/MString.h"
#include "xml/MicaXPathFunction.h"
#include "xml/MicaXPathTokenizer.h"
#include "xml/MicaXPathValue.h"
#include "xml/SharedArray.h"
#include "xml/XmlNodeData.h"

namespace mica::ext::xml {

// A compiled predicate: one item per token, of the types String, Integer, Double,
// NodeSet (a path held as text), Operator, Parenthesis or Function.
using MicaXPathCompiledPredicate = mica::common::SharedArray<MicaXPathValue>;

inline constexpr int32_t kMicaXPathMaxNesting = 32;

class MicaXPathPredicate {
 public:
  // Builds the operator table (lowest precedence first) and the functions.
  MicaXPathPredicate();
  MicaXPathPredicate(const MicaXPathPredicate&) = delete;
  MicaXPathPredicate& operator=(const MicaXPathPredicate&) = delete;
  ~MicaXPathPredicate();

  MicaXPathCompiledPredicate compile(const mica::common::MString& text) const;

  // The value of a compiled predicate for contextNode, a member of contextSet (the set
  // being filtered, read by last() and position()).
  MicaXPathValue evaluate(const MicaXPathCompiledPredicate& items,
                          const MicaXPathNodeSet& contextSet, XmlNodeData* contextNode) const;

  // Evaluates items[first..last], both included: a function call (the name, "(", the
  // arguments, ")") when call is set, else an operator chain. Indices outside the list
  // throw "Invalid parameters to function given to MicaXPathPredicate::evaluateSection".
  MicaXPathValue evaluateSection(const MicaXPathCompiledPredicate& items,
                                 const MicaXPathNodeSet& contextSet, XmlNodeData* contextNode,
                                 int first, int last, bool call) const;

  bool isFunction(const mica::common::MString& name) const;
  const MicaXPathFunction* findFunction(const mica::common::MString& name) const;

  // Appends an operator that binds tighter than every one before it.
  void addOperator(std::unique_ptr<MicaXPathFunction> op);

  // The operator words of the language (among them "mult" and ",", which no operator
  // object bears).
  static bool isOperatorWord(const mica::common::MString& token);

 private:
  MicaXPathValue evaluateCall(const MicaXPathValue* items, int count,
                              const MicaXPathNodeSet& contextSet, XmlNodeData* contextNode) const;
  MicaXPathValue evaluateChain(const MicaXPathValue* items, int count,
                               const MicaXPathNodeSet& contextSet, XmlNodeData* contextNode) const;
  int operatorIndex(const mica::common::MString& name) const;  // -1 when none bears it
  void registerFunction(MicaXPathFunction* function);

  MicaXPathTokenizer tokenizer_;
  std::vector<std::unique_ptr<MicaXPathFunction>> operators_;  // lowest precedence first
  std::vector<std::unique_ptr<MicaXPathFunction>> functions_;  // in creation order
  std::vector<MicaXPathFunction*> lookup_;                     // by name, first one wins
};

}  // namespace mica::ext::xml
