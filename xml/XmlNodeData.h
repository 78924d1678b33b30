// The node tree of a parsed XML text.
//
// Names and values of parsed nodes point into the document's text buffer ("in place"),
// where the parser ended each one with a NUL; nodes added later own heap copies
// (allocated with malloc, in-place flag 0). Node and attribute records and their arrays
// are malloc'ed too, so that allocation failures can be answered with null and the tree
// built so far stays freeable.
#pragma once

#include <cstdint>

namespace mica::ext::xml {

enum XmlNodeType : uint32_t {
  Null = 0,                   // the empty node of a handle that has no node
  Document = 1,               // the root of every parsed tree; its own parent
  Element = 2,
  Text = 3,
  CData = 4,
  Comment = 5,
  ProcessingInstruction = 6,  // parsed like an element with attributes
  Include = 7,                // an INCLUDE section
  DocType = 8,
  EntityDecl = 9,             // any declaration keyword other than the three below
  AttListDecl = 10,
  ElementDecl = 11,
  NotationDecl = 12,
  AttributePseudo = 13,       // stands for one attribute while a query runs
};

// Parse option bits (only the low 16 bits are consulted while parsing).
enum XmlParseOptions : uint32_t {
  parsePI = 0x2,
  parseDocType = 0x4,
  parseComments = 0x8,
  parseCData = 0x10,
  trimText = 0x40,
  trimAttributes = 0x80,
  trimCData = 0x100,
  trimDeclarations = 0x200,
  trimDocType = 0x400,
  trimComments = 0x800,
  normaliseWhitespace = 0x1000,
  parseInternalSubset = 0x2000,
  internalSubsetOnly = 0x4000,
  keepOptions = 0x80000000u,  // to parseFile: keep the options stored in the document
};

struct XmlAttributeData {
  char* name;          // null when none
  uint8_t nameInPlace;
  char* value;         // null when the attribute has no value
  uint8_t valueInPlace;
};

struct XmlNodeData {
  XmlNodeData* parent;  // the document node points to itself
  char* name;
  uint8_t nameInPlace;
  XmlNodeType type;
  uint32_t attributeCount;
  int32_t attributeCapacity;
  XmlAttributeData** attributes;
  int32_t childCount;
  int32_t childCapacity;
  XmlNodeData** children;
  char* value;
  uint8_t valueInPlace;
};

// A new node of the type with both in-place flags set, no name or value, and the
// starting array sizes of its type; null when memory runs out.
XmlNodeData* createNode(XmlNodeType type);

// A new attribute with both in-place flags set and no name or value; null on failure.
XmlAttributeData* createAttribute();

// Creates a node of the type and appends it as the last child of parent, growing the
// child array by growthStep (at least 1) when it is full. Null, with nothing changed,
// when parent is null or memory runs out.
XmlNodeData* appendChildNode(XmlNodeData* parent, int32_t growthStep, XmlNodeType type);

// Creates an attribute and appends it to node, growing the attribute array when full
// (a DOCTYPE node's by 3 the first time, then by 1). Null on failure.
XmlAttributeData* appendAttribute(XmlNodeData* node, int32_t growthStep);

// Frees root and its whole subtree (strings that are not in place included), deepest
// and last children first, without recursion. Null does nothing.
void freeTree(XmlNodeData* root);

}  // namespace mica::ext::xml
