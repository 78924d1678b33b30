// MicaXPathQuery: evaluates an XPath expression from one context node.
//
// The expression is parsed into location paths (see MicaXPathLocationPath.h); each
// path starts from a set holding only the context node and runs step by step over
// node sets; the results of all paths are united and sorted into document order
// without repeats. Attributes are reached only through the pseudo attribute nodes
// (type AttributePseudo) that the node queries add to the tree before they evaluate.
//
// Where this evaluator differs from standard XPath (on purpose: stored templates are
// written against it):
// - reverse axes collect their nodes in document order, and the positions their
//   predicates see count from the first node of the list, not from the nearest;
// - ancestor and parent hand each ancestor to the predicates as a list of its own, so
//   ancestor::*[1] keeps every element ancestor;
// - descendant, descendant-or-self, self and attribute apply their predicates once,
//   to the list collected over the whole context set;
// - the self axis applies no node test (self::foo is the context node, whatever it
//   is); node() also matches pseudo attribute nodes, a name test never does;
// - the document node and its children share one document-order key, so only the
//   first of them selected stays in the result;
// - a predicate whose value is neither a number, a node set nor convertible to a
//   boolean (the string 'abc') makes the whole step empty.
//
// Including this file's object in a program installs the query as the node selector
// that node-set values inside predicates are evaluated with.
//
// Every failure throws MicaXPathException. Nesting is bounded by the predicate
// engine (kMicaXPathMaxNesting); nothing here recurses on the depth of the tree.
#pragma once

#include <memory>
#include <vector>

#include "xml/MString.h"
#include "xml/MicaXPathLocationPath.h"
#include "xml/MicaXPathPredicate.h"
#include "xml/MicaXPathValue.h"
#include "xml/SharedArray.h"
#include "xml/XmlNodeData.h"

namespace mica::ext::xml {

class MicaXPathQuery {
 public:
  // The query's context node; a null context selects nothing.
  explicit MicaXPathQuery(XmlNodeData* context);
  MicaXPathQuery(const MicaXPathQuery&) = delete;
  MicaXPathQuery& operator=(const MicaXPathQuery&) = delete;
  ~MicaXPathQuery();

  // The nodes the expression selects, in document order, each once.
  MicaXPathNodeSet selectNodes(const mica::common::MString& expression);
  // For each selected node, the value of its first child ("" when it has none, or the
  // child has no value): an element's leading text, a pseudo attribute's value.
  mica::common::SharedArray<mica::common::MString> selectStrings(
      const mica::common::MString& expression);
  // The first of selectStrings, "" when nothing is selected.
  mica::common::MString evaluateString(const mica::common::MString& expression);

  // Appends the paths of expression to paths; "Invalid MicaXPath expression: '...'" on
  // a syntax error. Predicates are compiled here, with this query's compiler.
  void parseLocationPaths(const mica::common::MString& expression, MicaXPathLocationPaths& paths);

  // One step over a node set; "Invalid axis specified: '...'" for an unknown axis,
  // also when nodes is empty.
  MicaXPathNodeSet evaluateStep(const MicaXPathNodeSet& nodes, const MicaXPathStep& step);
  bool testNode(const XmlNodeData* node, const MicaXPathStep& step) const;
  // The nodes of list that pass the step's predicates, in order.
  MicaXPathNodeSet applyPredicates(const MicaXPathNodeSet& list, const MicaXPathStep& step);
  // node and its descendants that pass the node test, node first, then each child's
  // subtree in child order.
  MicaXPathNodeSet collectSubtree(XmlNodeData* node, const MicaXPathStep& step) const;

 private:
  using NodeList = std::vector<XmlNodeData*>;

  // Filters list in place; false when a predicate value abandons the whole step.
  bool filter(NodeList& list, const MicaXPathStep& step);
  // Appends the subtree of node that passes the test to out.
  void appendSubtree(XmlNodeData* node, const MicaXPathStep& step, NodeList& out) const;

  XmlNodeData* context_;
  std::unique_ptr<MicaXPathPredicate> predicate_;  // made when the first predicate is met
};

}  // namespace mica::ext::xml
