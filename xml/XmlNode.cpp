/*
 * Implements handles on tree nodes, a walk over a subtree, and XPath queries built on both. A
 * query expands attributes into temporary child nodes, evaluates the expression from the handle's
 * node, and removes those nodes through a scope object's destructor before the caller sees the
 * result. Node results are therefore filtered while the temporary nodes still exist. Handles only
 * point at nodes, so they are usable only as long as the tree is.
 */
#include "xml/XmlNode.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "xml/Exception.h"
#include "xml/MicaXPathQuery.h"
#include "xml/XmlDocument.h"

namespace mica::ext::xml {

using mica::common::MString;
using mica::common::SharedArray;

// ---- Attribute handles -------------------------------------------------------------

XmlAttributeHandle::~XmlAttributeHandle() = default;

// ---- Node handles ------------------------------------------------------------------

XmlNodeHandle::XmlNodeHandle(XmlNodeData* node) : node_(node) {
  std::memset(&empty_, 0, sizeof empty_);
}

XmlNodeHandle::XmlNodeHandle(const XmlNodeHandle& other) : XmlNodeHandle(other.node_) {
  // The copied pointer would lead into other's own empty_ member and dangle once other is gone, so
  // this handle gets an empty node of its own.
  if (other.node_ == &other.empty_) makeEmpty();
}

XmlNodeHandle& XmlNodeHandle::operator=(const XmlNodeHandle& other) {
  if (this != &other) {
    if (other.node_ == &other.empty_) {
      makeEmpty();
    } else {
      node_ = other.node_;
    }
  }
  return *this;
}

XmlNodeHandle::~XmlNodeHandle() = default;

void XmlNodeHandle::setNode(XmlNodeData* node) { node_ = node; }

void XmlNodeHandle::makeEmpty() {
  std::memset(&empty_, 0, sizeof empty_);
  empty_.parent = &empty_;
  node_ = &empty_;
}

uint32_t XmlNodeHandle::getChildCount() const {
  // A negative count means no children here; the cast below would turn -1 into 4294967295.
  if (isEmpty() || node_->childCount < 0 || node_->children == nullptr) return 0;
  return static_cast<uint32_t>(node_->childCount);
}

uint32_t XmlNodeHandle::getAttributeCount() const {
  if (isEmpty() || node_->attributes == nullptr) return 0;
  return node_->attributeCount;
}

XmlNodeHandle XmlNodeHandle::getChild(uint32_t index) const {
  XmlNodeHandle child;
  if (index < getChildCount() && node_->children[index] != nullptr) {
    child.setNode(node_->children[index]);
  } else {
    child.makeEmpty();
  }
  return child;
}

XmlAttributeHandle XmlNodeHandle::getAttribute(uint32_t index) const {
  if (index >= getAttributeCount()) return XmlAttributeHandle();
  return XmlAttributeHandle(node_->attributes[index]);
}

XmlNodeHandle XmlNodeHandle::appendChild(XmlNodeType type) {
  XmlNodeHandle child;
  child.makeEmpty();
  if (isEmpty()) return child;
  // A node of type Document that is not its own parent is refused.
  const bool documentNode = node_->type == Document && node_->parent == node_;
  if (!documentNode && node_->type != Element) return child;
  XmlNodeData* created = appendChildNode(node_, 1, type);
  if (created == nullptr) return child;
  // createNode marks both strings as in place; with the flags cleared, freeing the node also frees
  // any text stored in it later.
  created->nameInPlace = 0;
  created->valueInPlace = 0;
  child.setNode(created);
  return child;
}

// Visits the subtree depth first, each node before its children. If the start has children a and
// b, and a has a child c, forEach sees a, c, b; the start itself is not passed to it. begin and
// end run only when the walker starts at depth 0, so a walk nested in another one with the same
// walker skips both.
bool XmlNodeHandle::traverse(XmlTreeWalker& walker) {
  const int32_t startDepth = walker.depth();
  if (startDepth == 0 && !walker.begin(*this)) return false;

  // One frame per node whose children are being visited. Each node's child count is
  // read once, when its frame is made, after forEach has seen the node.
  struct Frame {
    XmlNodeData* node;
    // Fixed on entry, so children appended later to a node already entered are not visited, but
    // those that forEach adds to the node it was given are.
    int32_t count;
    int32_t next;
  };
  std::vector<Frame> frames;
  auto enter = [&](XmlNodeData* node) {
    if (node == nullptr || node->type == Null) return;
    // Each push goes with exactly one frame; the pops in stop and in the loop rely on that to
    // bring the walker back to its depth.
    walker.push();
    frames.push_back({node, node->children != nullptr ? node->childCount : 0, 0});
  };
  auto stop = [&]() {
    // Leave the walker as deep as it was, so that it can walk again.
    for (size_t i = 0; i < frames.size(); ++i) walker.pop();
    return false;
  };

  enter(node_);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    // The array may have shrunk under a walker that removed children.
    if (frame.next >= frame.count || frame.next >= frame.node->childCount) {
      frames.pop_back();
      walker.pop();
      continue;
    }
    // next moves on before the child is handed out, and frame must not be used after enter, whose
    // push_back may move the frames.
    XmlNodeData* child = frame.node->children[frame.next++];
    if (child == nullptr) continue;
    XmlNodeHandle handle(child);
    if (!walker.forEach(handle)) return stop();
    enter(child);
  }
  return startDepth != 0 ? true : walker.end(*this);
}

// ---- Queries -----------------------------------------------------------------------

namespace {

// Takes away the attribute nodes a query added, however the query ends.
class AttributeNodesScope {
 public:
  // Only stores the node. Expansion is a separate call so that the destructor already stands when
  // it runs: if it fails halfway, the nodes added so far are still removed.
  explicit AttributeNodesScope(XmlNodeHandle& node) : node_(node) {}
  AttributeNodesScope(const AttributeNodesScope&) = delete;
  AttributeNodesScope& operator=(const AttributeNodesScope&) = delete;
  ~AttributeNodesScope() {
    // An exception leaving a destructor would end the program, so it stops here.
    try {
      XmlAttributeRemover remover;
      node_.traverse(remover);
    } catch (...) {
      // Only the walk's own stack can fail to grow; the tree is freed with its
      // document either way.
    }
  }

  void expand() {
    XmlAttributeExpander expander;
    node_.traverse(expander);
  }

 private:
  XmlNodeHandle& node_;
};

// Looks at the node and its direct parent only, which covers an attribute node and the text
// directly inside it.
bool insideAttributeNode(const XmlNodeData* node) {
  if (node == nullptr) return false;
  if (node->type == AttributePseudo) return true;
  const XmlNodeData* parent = node->parent;
  return parent != nullptr && parent != node && parent->type == AttributePseudo;
}

// Runs evaluate while the attribute nodes exist. They are gone when this returns, so evaluate must
// not hand back pointers to them.
template <typename Evaluate>
auto runQuery(XmlNodeHandle& node, const char* expression, Evaluate evaluate) {
  try {
    AttributeNodesScope scope(node);
    scope.expand();
    MicaXPathQuery query(node.getNodeData());
    return evaluate(query, MString(expression != nullptr ? expression : ""));
  } catch (const mica::common::Exception& e) {
    // The scope has been unwound by now, so the temporary nodes are removed before the message
    // reaches the caller.
    throw e.GetMessage();
  }
}

}  // namespace

XmlNode::~XmlNode() = default;

MicaXPathNodeSet XmlNode::selectNodes(const char* expression) {
  return runQuery(*this, expression, [](MicaXPathQuery& query, const MString& text) {
    const MicaXPathNodeSet selected = query.selectNodes(text);
    std::vector<XmlNodeData*> kept;
    kept.reserve(static_cast<size_t>(selected.getCount()));
    for (int i = 0; i < selected.getCount(); ++i) {
      if (!insideAttributeNode(selected.at(i))) kept.push_back(selected.at(i));
    }
    // Nothing was dropped, so the selected set is shared instead of copied.
    if (kept.size() == static_cast<size_t>(selected.getCount())) return selected;
    MicaXPathNodeSet result = MicaXPathNodeSet::create(static_cast<int64_t>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) result.at(static_cast<int>(i)) = kept[i];
    return result;
  });
}

SharedArray<MString> XmlNode::selectStrings(const char* expression) {
  return runQuery(*this, expression, [](MicaXPathQuery& query, const MString& text) {
    return query.selectStrings(text);
  });
}

MString XmlNode::evaluateString(const char* expression) {
  return runQuery(*this, expression, [](MicaXPathQuery& query, const MString& text) {
    return query.evaluateString(text);
  });
}

// ---- Text and the document node ----------------------------------------------------

bool copyNodeText(char** slot, const char* text, uint8_t* inPlace) {
  if (slot == nullptr || text == nullptr || inPlace == nullptr) return false;
  const size_t length = std::strlen(text);
  const size_t current = *slot != nullptr ? std::strlen(*slot) : 0;
  // The length of the current text is all that is known of the room in the slot. Putting "xyz"
  // over "ab" allocates 4 bytes; putting "x" over "abc" writes 2 bytes in place, and a later "xyz"
  // allocates again.
  if (current < length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, text, length + 1);
    // Text in place belongs to the document's buffer and is not freed here. The old text goes only
    // after the copy is made, so text may point into it.
    if (!*inPlace) std::free(*slot);
    *slot = copy;
    *inPlace = 0;
  } else if (length > 0) {
    // memmove, since text may overlap the current text.
    std::memmove(*slot, text, length + 1);
  }
  return true;
}

XmlNodeHandle XmlDocument::getDocumentNode() const { return XmlNodeHandle(root_); }

}  // namespace mica::ext::xml
