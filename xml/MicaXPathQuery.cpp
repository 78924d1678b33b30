/*
 * Parses an expression into location paths and runs each from the context node, feeding the node
 * set of one step into the next, then unites and sorts the results. evaluateStep gathers
 * candidates by axis and passes them in groups to filter, which applies the step's predicates in
 * turn. A path inside a predicate comes back through the selector installed here and runs in a
 * query of its own. The string methods build on selectNodes.
 */
#include "xml/MicaXPathQuery.h"

#include "xml/Exception.h"
#include "xml/MicaXPathNodeSet.h"

namespace mica::ext::xml {

using mica::common::kEmptyMString;
using mica::common::MString;
using mica::common::SharedArray;

namespace {

// The order must match kNames in findAxis, which casts a table index straight to this type.
// Unknown stays last because it has no name there.
enum class Axis {
  Child,
  Descendant,
  Parent,
  Ancestor,
  FollowingSibling,
  PrecedingSibling,
  Following,
  Preceding,
  DescendantOrSelf,
  AncestorOrSelf,
  Self,
  Attribute,
  Unknown,
};

Axis findAxis(const MString& name) {
  static const char* const kNames[] = {"child",
                                       "descendant",
                                       "parent",
                                       "ancestor",
                                       "following-sibling",
                                       "preceding-sibling",
                                       "following",
                                       "preceding",
                                       "descendant-or-self",
                                       "ancestor-or-self",
                                       "self",
                                       "attribute"};
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    // Whole names are compared, so "following" (index 6) is not taken for "following-sibling"
    // (index 4).
    if (name.Compare(kNames[i]) == 0) return static_cast<Axis>(i);
  }
  return Axis::Unknown;
}

bool isElement(const XmlNodeData* node) { return node != nullptr && node->type == Element; }

// The parent of node when it is an element other than node itself, else null.
XmlNodeData* elementParent(const XmlNodeData* node) {
  // A parent that is not an element ends the climb, so the parent and ancestor axes never yield
  // it. The test against node itself keeps the climbing loops from running forever on a node that
  // is its own parent.
  if (node == nullptr || node->parent == node || !isElement(node->parent)) return nullptr;
  return node->parent;
}

bool nameEquals(const XmlNodeData* node, const MString& name) {
  // A node without a name compares as the empty string, which keeps a null pointer out of Compare.
  return name.Compare(node->name != nullptr ? node->name : "") == 0;
}

// The position of node in siblings, -1 when it is not there.
int indexIn(const MicaXPathNodeSet& siblings, const XmlNodeData* node) {
  for (int i = 0; i < siblings.getCount(); ++i) {
    if (siblings.at(i) == node) return i;
  }
  return -1;
}

// Selects the nodes of a path inside a predicate with a query of its own.
MicaXPathNodeSet selectWithQuery(XmlNodeData* context, const MString& path) {
  MicaXPathQuery query(context);
  return query.selectNodes(path);
}

// The comma expression makes the call run while statics are initialized; the bool only gives it
// something to initialize.
[[maybe_unused]] const bool gSelectorInstalled = (setMicaXPathNodeSelector(&selectWithQuery), true);

}  // namespace

// The pointer is kept but not owned, so the tree has to outlive the query.
MicaXPathQuery::MicaXPathQuery(XmlNodeData* context) : context_(context) {}

MicaXPathQuery::~MicaXPathQuery() = default;

MicaXPathNodeSet MicaXPathQuery::selectNodes(const MString& expression) {
  MicaXPathLocationPaths paths;
  // Parsing ends before any step runs, so a syntax error in the last path throws before the first
  // one is evaluated.
  parseLocationPaths(expression, paths);
  NodeList result;
  for (int p = 0; p < paths.getCount(); ++p) {
    const MicaXPathLocationPath& path = paths.at(p);
    // A query without a node has nothing to start from; a null entry must never
    // reach a result.
    MicaXPathNodeSet current;
    if (context_ != nullptr) current = toNodeSet(NodeList{context_});
    // For a/b the first pass leaves the a children and the second their b children. An empty set
    // still goes through the remaining steps, so an unknown axis further on is still reported.
    for (int s = 0; s < path.getCount(); ++s) current = evaluateStep(current, path.at(s));
    for (int i = 0; i < current.getCount(); ++i) result.push_back(current.at(i));
  }
  MicaXPathNodeSet nodes = toNodeSet(result);
  // Two paths that select the same node put it into result twice; the sort leaves one. A single
  // node needs neither ordering nor merging.
  return nodes.getCount() > 1 ? sortDocumentOrder(nodes) : nodes;
}

SharedArray<MString> MicaXPathQuery::selectStrings(const MString& expression) {
  const MicaXPathNodeSet nodes = selectNodes(expression);
  SharedArray<MString> strings = SharedArray<MString>::create(nodes.getCount());
  for (int i = 0; i < nodes.getCount(); ++i) {
    const XmlNodeData* node = nodes.at(i);
    // Only the first child counts: an element holding the text x, an element b and the text y
    // gives x. A node without a usable first child keeps its slot, so string i still belongs to
    // node i.
    const XmlNodeData* first =
        (node != nullptr && node->type != Null && node->childCount > 0 && node->children != nullptr)
            ? node->children[0]
            : nullptr;
    if (first != nullptr && first->type != Null && first->value != nullptr) {
      strings.at(i) = MString(first->value);
    }
  }
  return strings;
}

MString MicaXPathQuery::evaluateString(const MString& expression) {
  const SharedArray<MString> strings = selectStrings(expression);
  return strings.getCount() > 0 ? strings.at(0) : kEmptyMString;
}

bool MicaXPathQuery::testNode(const XmlNodeData* node, const MicaXPathStep& step) const {
  if (node == nullptr) return false;
  const MString& test = step.nodeTest;
  if (test.Compare("node()") == 0) return true;
  // An element is decided here for good, so text() and the other type tests cannot match one. For
  // other node types "*" and plain names fall through to false, which is why the attribute axis
  // compares names itself.
  if (node->type == Element) return test.Compare("*") == 0 || nameEquals(node, test);
  if (test.Compare("text()") == 0) return node->type == Text || node->type == CData;
  if (test.Compare("comment()") == 0) return node->type == Comment;
  if (test.Compare("processing-instruction()") == 0) return node->type == ProcessingInstruction;
  return false;
}

MicaXPathNodeSet MicaXPathQuery::collectSubtree(XmlNodeData* node,
                                                const MicaXPathStep& step) const {
  NodeList out;
  appendSubtree(node, step, out);
  return toNodeSet(out);
}

void MicaXPathQuery::appendSubtree(XmlNodeData* node, const MicaXPathStep& step,
                                   NodeList& out) const {
  // Pre-order with an explicit stack, so a deep tree cannot exhaust the call stack.
  NodeList pending;
  if (node != nullptr) pending.push_back(node);
  while (!pending.empty()) {
    XmlNodeData* current = pending.back();
    pending.pop_back();
    // A node that fails the test is still expanded, so matches below it are found.
    if (testNode(current, step)) out.push_back(current);
    const MicaXPathNodeSet children = childNodes(current, false);
    // Pushed last to first because the stack returns the newest entry: with children b and c, b
    // and its whole subtree come out before c.
    for (int i = children.getCount() - 1; i >= 0; --i) pending.push_back(children.at(i));
  }
}

MicaXPathNodeSet MicaXPathQuery::applyPredicates(const MicaXPathNodeSet& list,
                                                 const MicaXPathStep& step) {
  NodeList nodes = toNodeVector(list);
  if (!filter(nodes, step)) return MicaXPathNodeSet();
  return toNodeSet(nodes);
}

bool MicaXPathQuery::filter(NodeList& list, const MicaXPathStep& step) {
  // Each predicate sees only what the one before it kept, numbered from 1 again: on five nodes,
  // [position() > 2] followed by [1] keeps the third. Without predicates the list passes
  // unchanged.
  for (int p = 0; p < step.predicates.getCount(); ++p) {
    const MicaXPathCompiledPredicate& items = step.predicates.at(p);
    if (predicate_ == nullptr) predicate_ = std::make_unique<MicaXPathPredicate>();
    // Taken before any node is dropped, so last() and position() refer to the same set for every
    // candidate of this predicate.
    const MicaXPathNodeSet contextSet = toNodeSet(list);
    NodeList kept;
    for (size_t i = 0; i < list.size(); ++i) {
      XmlNodeData* node = list[i];
      const MicaXPathValue value = predicate_->evaluate(items, contextSet, node);
      bool keep = false;
      switch (value.getType()) {
        case Integer:
        case Double:
          // A number is a position counted from 1 while i counts from 0, so the value 2 keeps the
          // node at i = 1 and 0 keeps none.
          keep = static_cast<int64_t>(value.toInteger()) == static_cast<int64_t>(i) + 1;
          break;
        case NodeSet:
          // A path is true when it selects something. A relative one such as b asks whether this
          // candidate has a b child; one starting with a slash is evaluated from the query's
          // context node.
          keep = value.toNodeSet(value.getText().StartsWith("/") ? context_ : node).getCount() > 0;
          break;
        default:
          if (!value.canConvert(Boolean)) {
            // One unusable value ends the whole filter: the remaining candidates are not
            // evaluated, and those already in kept are lost with it.
            list.clear();
            return false;
          }
          keep = value.toBoolean();
          break;
      }
      if (keep) kept.push_back(node);
    }
    list.swap(kept);
  }
  return true;
}

MicaXPathNodeSet MicaXPathQuery::evaluateStep(const MicaXPathNodeSet& nodes,
                                              const MicaXPathStep& step) {
  const Axis axis = findAxis(step.axis);
  if (axis == Axis::Unknown) {
    throw MicaXPathException("Invalid axis specified: '" + step.axis + "'");
  }

  NodeList result;
  // Filters list with the predicates and appends the survivors; false when the step
  // was abandoned.
  auto appendFiltered = [&](NodeList& list) {
    // Callers answer false by returning an empty set, which also discards the groups appended
    // earlier.
    if (!filter(list, step)) return false;
    result.insert(result.end(), list.begin(), list.end());
    return true;
  };
  // The siblings after node (forward) or before it, from the first sibling on: each
  // sibling that passes the node test, or each sibling's subtree.
  auto siblingsOf = [&](const XmlNodeData* node, bool forward, bool subtrees) {
    NodeList list;
    const MicaXPathNodeSet siblings = siblingNodes(node);
    const int at = indexIn(siblings, node);
    // Without this return an index of -1 would make the forward range start at 0 and take in the
    // whole list.
    if (at < 0) return list;
    // With four siblings and at = 1, forward covers 2 and 3 and backward covers 0; node itself is
    // in neither range.
    const int from = forward ? at + 1 : 0;
    const int to = forward ? siblings.getCount() : at;
    for (int i = from; i < to; ++i) {
      if (subtrees) {
        appendSubtree(siblings.at(i), step, list);
      } else if (testNode(siblings.at(i), step)) {
        list.push_back(siblings.at(i));
      }
    }
    return list;
  };
  // Each element ancestor of node that passes the test, nearest first.
  auto ancestors = [&](const XmlNodeData* node) {
    NodeList list;
    for (XmlNodeData* a = elementParent(node); a != nullptr; a = elementParent(a)) {
      if (testNode(a, step)) list.push_back(a);
    }
    return list;
  };

  // The axes differ in how candidates are grouped, and the grouping decides what a position means.
  // Over two parents that each have children, child::*[1] keeps one node per parent, since each
  // context node has its own list, while descendant::*[1] keeps one node in total.
  switch (axis) {
    case Axis::Self: {
      NodeList list = toNodeVector(nodes);
      if (!appendFiltered(list)) return MicaXPathNodeSet();
      break;
    }
    case Axis::Descendant:
    case Axis::DescendantOrSelf:
    case Axis::Attribute: {
      NodeList list;
      for (int n = 0; n < nodes.getCount(); ++n) {
        XmlNodeData* node = nodes.at(n);
        if (axis == Axis::DescendantOrSelf) {
          appendSubtree(node, step, list);
        } else if (axis == Axis::Descendant) {
          // Starting from the children rather than from node is what leaves node itself out.
          const MicaXPathNodeSet children = childNodes(node, false);
          for (int c = 0; c < children.getCount(); ++c) appendSubtree(children.at(c), step, list);
        } else {
          const MicaXPathNodeSet pseudo = childNodes(node, true);
          const bool all = step.nodeTest.Compare("*") == 0;
          for (int c = 0; c < pseudo.getCount(); ++c) {
            if (all) {
              list.push_back(pseudo.at(c));
            } else if (nameEquals(pseudo.at(c), step.nodeTest)) {
              list.push_back(pseudo.at(c));
              // An element cannot carry two attributes of the same name, so the first match
              // settles it. Only the search in this node ends; the next context node is still
              // examined.
              break;
            }
          }
        }
      }
      if (!appendFiltered(list)) return MicaXPathNodeSet();
      break;
    }
    default:
      for (int n = 0; n < nodes.getCount(); ++n) {
        XmlNodeData* node = nodes.at(n);
        bool kept = true;
        switch (axis) {
          case Axis::Child: {
            const MicaXPathNodeSet children = childNodes(node, false);
            NodeList list;
            for (int c = 0; c < children.getCount(); ++c) {
              if (testNode(children.at(c), step)) list.push_back(children.at(c));
            }
            kept = appendFiltered(list);
            break;
          }
          case Axis::Parent: {
            XmlNodeData* parent = elementParent(node);
            if (parent != nullptr && testNode(parent, step)) {
              // In a list of one the position is always 1, so parent::*[2] selects nothing.
              NodeList list{parent};
              kept = appendFiltered(list);
            }
            break;
          }
          case Axis::Ancestor:
            for (XmlNodeData* a : ancestors(node)) {
              NodeList list{a};
              // The break leaves only the loop over ancestors; kept carries the failure to the
              // check after the switch.
              if (!(kept = appendFiltered(list))) break;
            }
            break;
          case Axis::AncestorOrSelf: {
            if (testNode(node, step)) result.push_back(node);
            NodeList list = ancestors(node);
            kept = appendFiltered(list);
            break;
          }
          case Axis::FollowingSibling:
          case Axis::PrecedingSibling: {
            // A context node that is not an element adds nothing here, but kept stays true, so the
            // other context nodes are still processed.
            if (!isElement(node)) break;
            NodeList list = siblingsOf(node, axis == Axis::FollowingSibling, false);
            kept = appendFiltered(list);
            break;
          }
          case Axis::Following:
          case Axis::Preceding: {
            if (!isElement(node)) break;
            // One group for the node's own siblings, then one for each element
            // ancestor's siblings, walking upwards.
            for (const XmlNodeData* level = node; level != nullptr && kept;
                 level = elementParent(level)) {
              // Siblings bring their subtrees along, while level itself is left out, so no
              // ancestor is selected. Positions restart at each level: following::*[1] can keep
              // one node per level.
              NodeList list = siblingsOf(level, axis == Axis::Following, true);
              kept = appendFiltered(list);
            }
            break;
          }
          default:
            break;
        }
        // An abandoned group empties the step for all context nodes, including those already done.
        if (!kept) return MicaXPathNodeSet();
      }
      break;
  }
  return toNodeSet(result);
}

}  // namespace mica::ext::xml
