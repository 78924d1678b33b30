// Fuzz target: the XML parser over arbitrary bytes, with every option combination the
// first bytes select. It must never crash, overrun or leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xml/XmlNodeData.h"
#include "xml/XmlParser.h"

using namespace mica::ext::xml;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 2) return 0;
  uint32_t options = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8);
  data += 2;
  size -= 2;
  // The text as the document holds it: up to the first NUL, NUL-terminated.
  char* text = nullptr;
  size_t length = 0;
  if (!appendText(&text, &length, reinterpret_cast<const char*>(data), size)) return 0;
  XmlNodeData* root = createNode(Document);
  if (root != nullptr) {
    root->parent = root;
    char* end = parseXml(text, root, static_cast<int32_t>(options & 7), options);
    if (end < text || end > text + length) std::abort();
    freeTree(root);
  }
  std::free(text);
  return 0;
}
