/*
 * Allocates, grows and frees the nodes, attributes and pointer arrays of the tree with the C
 * allocation functions. An append makes room, creates the item and raises the count last, so a
 * failure leaves the existing contents as they were. New items start with their in-place flags
 * set, which keeps their names and values from being freed; code that stores heap text must clear
 * the flag. freeTree does not unlink the root from its parent.
 */
#include "xml/XmlNodeData.h"

#include <cstdlib>
#include <limits>
#include <vector>

namespace mica::ext::xml {

namespace {

int32_t StartingAttributeSlots(XmlNodeType type) {
  switch (type) {
    case Document: case Text: case CData: case Comment: case Include: case AttributePseudo:
      return 0;
    default:
      return 1;
  }
}

// Types that start with 0 slots can still grow later, because realloc on a null array allocates
// one.
int32_t StartingChildSlots(XmlNodeType type) {
  return (type == Document || type == Element || type == DocType) ? 1 : 0;
}

// Makes room for one more slot in a pointer array of count used and capacity slots.
template <typename T>
bool Reserve(T**& array, int64_t count, int32_t& capacity, int32_t step) {
  if (count < capacity) return true;
  if (step < 1) step = 1;
  // Added in 64 bits so that a capacity near the limit is refused instead of overflowing. With
  // capacity 1 and step 3 the array grows to 4 slots.
  int64_t wanted = static_cast<int64_t>(capacity) + step;
  if (wanted > std::numeric_limits<int32_t>::max()) return false;
  void* grown = std::realloc(array, static_cast<size_t>(wanted) * sizeof(T*));
  // A failed realloc leaves the old array valid, and array and capacity still describe it.
  if (grown == nullptr) return false;
  array = static_cast<T**>(grown);
  // realloc does not clear the slots it adds.
  for (int64_t i = capacity; i < wanted; ++i) array[i] = nullptr;
  capacity = static_cast<int32_t>(wanted);
  return true;
}

}  // namespace

XmlNodeData* createNode(XmlNodeType type) {
  auto* node = static_cast<XmlNodeData*>(std::calloc(1, sizeof(XmlNodeData)));
  if (node == nullptr) return nullptr;
  node->type = type;
  node->nameInPlace = 1;
  node->valueInPlace = 1;
  int32_t attributes = StartingAttributeSlots(type);
  int32_t children = StartingChildSlots(type);
  if (attributes > 0) {
    node->attributes = static_cast<XmlAttributeData**>(std::calloc(attributes, sizeof(XmlAttributeData*)));
    if (node->attributes == nullptr) {
      std::free(node);
      return nullptr;
    }
    node->attributeCapacity = attributes;
  }
  if (children > 0) {
    node->children = static_cast<XmlNodeData**>(std::calloc(children, sizeof(XmlNodeData*)));
    if (node->children == nullptr) {
      // Null for a type without attribute slots, which free accepts.
      std::free(node->attributes);
      std::free(node);
      return nullptr;
    }
    node->childCapacity = children;
  }
  return node;
}

XmlAttributeData* createAttribute() {
  auto* attribute = static_cast<XmlAttributeData*>(std::calloc(1, sizeof(XmlAttributeData)));
  if (attribute == nullptr) return nullptr;
  attribute->nameInPlace = 1;
  attribute->valueInPlace = 1;
  return attribute;
}

XmlNodeData* appendChildNode(XmlNodeData* parent, int32_t growthStep, XmlNodeType type) {
  if (parent == nullptr || parent->childCount < 0) return nullptr;
  if (!Reserve(parent->children, parent->childCount, parent->childCapacity, growthStep))
    return nullptr;
  XmlNodeData* node = createNode(type);
  if (node == nullptr) return nullptr;
  node->parent = parent;
  parent->children[parent->childCount++] = node;
  return node;
}

XmlAttributeData* appendAttribute(XmlNodeData* node, int32_t growthStep) {
  if (node == nullptr) return nullptr;
  // A DocType ignores the caller's step: from its 1 starting slot it grows to 4, then by one at a
  // time to 5, 6 and so on.
  if (node->type == DocType) growthStep = node->attributeCapacity <= 1 ? 3 : 1;
  if (node->attributeCount >= static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    return nullptr;
  if (!Reserve(node->attributes, node->attributeCount, node->attributeCapacity, growthStep))
    return nullptr;
  XmlAttributeData* attribute = createAttribute();
  if (attribute == nullptr) return nullptr;
  node->attributes[node->attributeCount++] = attribute;
  return attribute;
}

namespace {

// Frees one node with its attributes and arrays but not its children, so freeTree calls it only
// once childCount is down to 0.
void FreeNode(XmlNodeData* node) {
  for (uint32_t i = 0; i < node->attributeCount; ++i) {
    XmlAttributeData* a = node->attributes[i];
    if (a == nullptr) continue;
    if (!a->nameInPlace) std::free(a->name);
    if (!a->valueInPlace) std::free(a->value);
    std::free(a);
  }
  std::free(node->attributes);
  std::free(node->children);
  if (!node->nameInPlace) std::free(node->name);
  if (!node->valueInPlace) std::free(node->value);
  std::free(node);
}

}  // namespace

void freeTree(XmlNodeData* root) {
  if (root == nullptr) return;
  // Each node stays on the stack until its last child has been taken off it, so the
  // deepest and last children go first and a deep tree cannot exhaust the call stack.
  std::vector<XmlNodeData*> stack;
  stack.push_back(root);
  while (!stack.empty()) {
    XmlNodeData* node = stack.back();
    if (node->childCount > 0) {
      // Lowering childCount also records how far the node has been emptied. For a root with
      // children a and b, b is freed first, then a, then the root.
      XmlNodeData* child = node->children[--node->childCount];
      node->children[node->childCount] = nullptr;
      // A node listed as its own child is not pushed again, which would free it twice.
      if (child != nullptr && child != node) stack.push_back(child);
      continue;
    }
    stack.pop_back();
    FreeNode(node);
  }
}

}  // namespace mica::ext::xml
