// XmlDocument: an XML file read into one buffer and parsed in place into a node tree.
//
// parseFile is false only when the file cannot be read or is empty; malformed XML
// still parses into whatever the parser recognised. The document owns the text buffer
// (which the tree's in-place names and values point into) and, with the delete-tree
// flag, the tree; it is neither copied nor moved.
#pragma once

#include <cstdint>

#include "xml/XmlNodeData.h"

namespace mica::ext::xml {

class XmlNodeHandle;

class XmlDocument {
 public:
  // The size of each read of the file; the text of a read ends at its first NUL byte.
  static constexpr uint32_t kReadChunkSize = 4096;

  XmlDocument(uint32_t options, bool deleteTree, int32_t growthStep);
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  virtual ~XmlDocument();

  // Clears the document, then reads and parses the file. options replaces the stored
  // options unless it is keepOptions.
  bool parseFile(const char* path, uint32_t options);

  // Frees the tree (whatever the delete-tree flag says) and the text buffer.
  void clear();

  // The document node (its own parent), null before a successful parse.
  XmlNodeData* root() const { return root_; }
  // Where the parser stopped in the text buffer, null before a successful parse.
  const char* endPosition() const { return endPosition_; }
  uint32_t options() const { return options_; }

  // A handle on the document node (defined with the node handles).
  XmlNodeHandle getDocumentNode() const;

 private:
  XmlNodeData* root_ = nullptr;
  int32_t growthStep_;
  bool deleteTree_;
  char* textBuffer_ = nullptr;
  char* endPosition_ = nullptr;
  uint32_t options_;
};

}  // namespace mica::ext::xml
