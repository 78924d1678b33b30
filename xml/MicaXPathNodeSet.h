// Node-set helpers of the XPath evaluator: children and siblings of a node, the
// document-order key and the sort into document order.
//
// Every helper takes a missing node (null) and a node of type Null alike: neither has
// children or siblings. Null entries of a child array are skipped.
//
// The document-order key of this evaluator is its own: the document node and all of
// its children share the key 0, so a result can hold only one of them (the first one
// selected); below them a key is the parent's key followed by the child index.
#pragma once

#include <cstdint>
#include <vector>

#include "xml/MicaXPathValue.h"
#include "xml/SharedArray.h"
#include "xml/XmlNodeData.h"

namespace mica::ext::xml {

using MicaXPathOrderKey = mica::common::SharedArray<int32_t>;

// Whether node is the root of a parsed tree: of type Document and its own parent.
bool isDocumentNode(const XmlNodeData* node);

// The children of node in order; only those of type AttributePseudo when pseudoOnly.
MicaXPathNodeSet childNodes(const XmlNodeData* node, bool pseudoOnly);

// The children of node's parent, node included; empty for the document node, a
// missing or Null node, or a node without a parent.
MicaXPathNodeSet siblingNodes(const XmlNodeData* node);

MicaXPathOrderKey documentOrderKey(const XmlNodeData* node);

// Lexicographic by index; a key that is a prefix of the other comes first. -1, 0, 1.
int compareDocumentOrder(const MicaXPathOrderKey& left, const MicaXPathOrderKey& right);

// The nodes sorted by key; of several nodes with the same key only the first in the
// given order stays (so every node appears once).
MicaXPathNodeSet sortDocumentOrder(const MicaXPathNodeSet& nodes);

// Conversions between a node set and the vector the evaluator builds lists in.
MicaXPathNodeSet toNodeSet(const std::vector<XmlNodeData*>& nodes);
std::vector<XmlNodeData*> toNodeVector(const MicaXPathNodeSet& nodes);

}  // namespace mica::ext::xml
