// Helpers of the XML tests: temporary files and a one-line dump of a node tree.
#pragma once

#include <string>

#include "xml/XmlNodeData.h"

namespace xmltest {

// A file in a fresh temporary folder that is removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes);
  ~TempFile();
  const char* path() const { return path_.c_str(); }
  const char* folder() const { return folder_.c_str(); }

 private:
  std::string folder_;
  std::string path_;
};

// Type[:name][(attributes)][="value"][{children}], e.g.
// Document{Element:a(b c="1"){Text="x"}}. A null attribute value shows the name alone.
std::string Dump(const mica::ext::xml::XmlNodeData* node);

}  // namespace xmltest
