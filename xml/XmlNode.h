// Node handles: the XML layer's face towards the rest of the program.
//
// An XmlNodeHandle is a small value object on one node of a parsed tree (see
// XmlNodeData.h). A handle that has no node (made from null, or returned for a missing
// child or a refused append) behaves as an empty node: no attributes, no children,
// nothing can be appended, nothing is visited. Destroying a handle never touches the
// tree.
//
// XmlNode adds the three XPath queries. Each evaluates from the handle's node: a
// leading "/" or "//" means that node and its subtree, never the document root above
// it. Attributes are reachable during a query through temporary child nodes of type
// AttributePseudo that the query adds to every element below its node and always
// removes before it returns, also when the evaluation fails. The node's own attributes
// are not expanded. Every failure of the evaluator is thrown as an MString holding its
// message.
//
// Not thread-safe: a query changes the tree while it runs, so no other query or walk
// may use the same document at the same time.
#pragma once

#include <cstdint>

#include "xml/MString.h"
#include "xml/MicaXPathValue.h"
#include "xml/SharedArray.h"
#include "xml/XmlNodeData.h"
#include "xml/XmlTreeWalker.h"

namespace mica::ext::xml {

class XmlAttributeHandle {
 public:
  explicit XmlAttributeHandle(XmlAttributeData* attribute = nullptr) : attribute_(attribute) {}
  XmlAttributeHandle(const XmlAttributeHandle&) = default;
  XmlAttributeHandle& operator=(const XmlAttributeHandle&) = default;
  virtual ~XmlAttributeHandle();

  // The attribute, null when the handle has none.
  XmlAttributeData* getAttributeData() const { return attribute_; }
  bool isEmpty() const { return attribute_ == nullptr; }

 private:
  XmlAttributeData* attribute_;
};

class XmlNodeHandle {
 public:
  explicit XmlNodeHandle(XmlNodeData* node = nullptr);
  // A copy of an empty handle is an empty handle of its own.
  XmlNodeHandle(const XmlNodeHandle& other);
  XmlNodeHandle& operator=(const XmlNodeHandle& other);
  virtual ~XmlNodeHandle();

  // The node, null when the handle is empty (no node, or a node of type Null).
  XmlNodeData* getNodeData() const { return isEmpty() ? nullptr : node_; }
  bool isEmpty() const { return node_ == nullptr || node_->type == Null; }

  uint32_t getChildCount() const;
  uint32_t getAttributeCount() const;

  // A handle on the child at index; an empty handle when index is not below the count.
  XmlNodeHandle getChild(uint32_t index) const;
  // A handle on the attribute at index; a handle on no attribute when out of range.
  XmlAttributeHandle getAttribute(uint32_t index) const;

  // Only on the document node or an element: creates a node of the type that owns its
  // strings and appends it as the last child. An empty handle otherwise, or when
  // memory runs out.
  XmlNodeHandle appendChild(XmlNodeType type);

  // Walks the subtree (see XmlTreeWalker.h). False when the walker stopped it. The walk
  // keeps its own stack, so a deep tree cannot exhaust the call stack.
  bool traverse(XmlTreeWalker& walker);

 protected:
  void setNode(XmlNodeData* node);

 private:
  void makeEmpty();

  XmlNodeData* node_;
  XmlNodeData empty_;  // the node of an empty handle: all zero, type Null, its own parent
};

class XmlNode : public XmlNodeHandle {
 public:
  explicit XmlNode(XmlNodeData* node = nullptr) : XmlNodeHandle(node) {}
  explicit XmlNode(const XmlNodeHandle& handle) : XmlNodeHandle(handle) {}
  XmlNode(const XmlNode&) = default;
  XmlNode& operator=(const XmlNode&) = default;
  ~XmlNode() override;

  // The selected nodes in document order, each once. Attribute nodes exist only while
  // the query runs, so they (and the text inside them) are never part of the result:
  // use selectStrings to read attribute values.
  MicaXPathNodeSet selectNodes(const char* expression);
  // For each selected node, the value of its first child ("" when there is none): an
  // element's leading text, an attribute's value.
  mica::common::SharedArray<mica::common::MString> selectStrings(const char* expression);
  // The first of selectStrings; "" when nothing is selected.
  mica::common::MString evaluateString(const char* expression);
};

// Stores text in *slot (a node's or attribute's name or value, with its in-place flag
// *inPlace): a heap copy when the current text is shorter, else copied over the current
// text; an empty text changes nothing. False when an argument is null or memory runs
// out (nothing changed then).
bool copyNodeText(char** slot, const char* text, uint8_t* inPlace);

}  // namespace mica::ext::xml
