/*
 * Turns attributes into temporary child nodes and removes them again, one visited node at a time.
 * The type AttributePseudo is the only link between the two walkers: the first sets it, the second
 * frees by it.
 */
#include "xml/XmlTreeWalker.h"

#include "xml/XmlNode.h"

namespace mica::ext::xml {

XmlTreeWalker::~XmlTreeWalker() = default;

bool XmlTreeWalker::begin(XmlNodeHandle&) { return true; }

bool XmlTreeWalker::end(XmlNodeHandle&) { return true; }

bool XmlAttributeExpander::forEach(XmlNodeHandle& node) {
  const uint32_t count = node.getAttributeCount();
  for (uint32_t i = 0; i < count; ++i) {
    const XmlAttributeData* attribute = node.getAttribute(i).getAttributeData();
    if (attribute == nullptr) continue;
    XmlNodeHandle pseudo = node.appendChild(Element);
    XmlNodeData* pseudoNode = pseudo.getNodeData();
    if (pseudoNode == nullptr) continue;  // not an element, or out of memory
    copyNodeText(&pseudoNode->name, attribute->name, &pseudoNode->nameInPlace);
    XmlNodeData* text = pseudo.appendChild(Text).getNodeData();
    if (text != nullptr && attribute->value != nullptr)
      copyNodeText(&text->value, attribute->value, &text->valueInPlace);
    // Changed last, so the node is still an Element when its Text child is appended.
    pseudoNode->type = AttributePseudo;
  }
  return true;
}

bool XmlAttributeRemover::forEach(XmlNodeHandle& handle) {
  XmlNodeData* node = handle.getNodeData();
  if (node == nullptr || handle.getAttributeCount() == 0 || handle.getChildCount() == 0)
    return true;
  // One pass keeps the other children in order and clears the freed slots at the end.
  int32_t kept = 0;
  const int32_t count = node->childCount;
  for (int32_t i = 0; i < count; ++i) {
    XmlNodeData* child = node->children[i];
    if (child != nullptr && child->type == AttributePseudo) {
      // Made its own parent, like a root, so the child no longer refers to the node being
      // compacted.
      child->parent = child;
      freeTree(child);
    } else {
      // kept never exceeds i, so no unread slot is overwritten: with P a pseudo child, a, P, b
      // becomes a, b, null.
      node->children[kept++] = child;
    }
  }
  for (int32_t i = kept; i < count; ++i) node->children[i] = nullptr;
  node->childCount = kept;
  return true;
}

}  // namespace mica::ext::xml
