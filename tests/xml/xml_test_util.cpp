/*
 * Puts test input on disk and turns a parsed tree into one line of text. A TempFile's path is
 * valid while the object lives; Dump visits a node's attributes and value before recursing into
 * its children.
 */
#include "xml_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace xmltest {

TempFile::TempFile(const std::string& bytes) {
  // mkdtemp needs the six trailing X and overwrites them in place, so pattern holds the real
  // folder name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "gkxmlXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  folder_ = pattern;
  path_ = folder_ + "/test.xml";
  // out is closed when the constructor ends, so the file is complete before a parser opens it.
  std::ofstream out(path_, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

namespace {

const char* TypeName(mica::ext::xml::XmlNodeType type) {
  static const char* const names[] = {
      "Null",    "Document", "Element", "Text",       "CData",     "Comment",     "PI",
      "Include", "DocType",  "Entity",  "AttList",    "ElementDecl", "Notation", "Pseudo"};
  // The value indexes names directly, so the table must keep the enum's order; 13 is its last
  // entry.
  return type <= 13 ? names[type] : "?";
}

}  // namespace

std::string Dump(const mica::ext::xml::XmlNodeData* node) {
  if (node == nullptr) return "null";
  std::string s = TypeName(node->type);
  if (node->name) s += std::string(":") + node->name;
  if (node->attributeCount > 0) {
    s += "(";
    for (uint32_t i = 0; i < node->attributeCount; ++i) {
      const auto* a = node->attributes[i];
      if (i) s += " ";
      if (a->name) s += a->name;
      if (a->value) s += std::string("=\"") + a->value + "\"";
    }
    s += ")";
  }
  if (node->value) s += std::string("=\"") + node->value + "\"";
  if (node->childCount > 0) {
    s += "{";
    for (int32_t i = 0; i < node->childCount; ++i) {
      if (i) s += ",";
      s += Dump(node->children[i]);
    }
    s += "}";
  }
  return s;
}

}  // namespace xmltest
