/*
 * Reads a file into a buffer, parses it in place under a new document node, and releases both
 * again. Nodes may point into the buffer, so it has to stay for as long as the tree is read.
 */
#include "xml/XmlDocument.h"

#include <cstdlib>

#include "xml/XmlParser.h"

namespace mica::ext::xml {

XmlDocument::XmlDocument(uint32_t options, bool deleteTree, int32_t growthStep)
    : growthStep_(growthStep), deleteTree_(deleteTree), options_(options) {}

XmlDocument::~XmlDocument() {
  if (deleteTree_ && root_ != nullptr) freeTree(root_);
  std::free(textBuffer_);
}

void XmlDocument::clear() {
  freeTree(root_);
  root_ = nullptr;
  std::free(textBuffer_);
  textBuffer_ = nullptr;
  endPosition_ = nullptr;
}

bool XmlDocument::parseFile(const char* path, uint32_t options) {
  if (path == nullptr) return false;
  clear();
  if (options != keepOptions) options_ = options;

  char* text = nullptr;
  uint64_t count = 0;
  if (!readWholeFile(path, &text, &count, kReadChunkSize) || count == 0) {
    std::free(text);
    return false;
  }
  // From here the document owns the text, so the clear() below frees it.
  textBuffer_ = text;

  XmlNodeData* document = createNode(Document);
  if (document == nullptr) {
    clear();
    return false;
  }
  // Being its own parent is how appendChild recognises the document node.
  document->parent = document;
  root_ = document;
  endPosition_ = parseXml(textBuffer_, root_, growthStep_, options_);
  return true;
}

}  // namespace mica::ext::xml
