// Helpers of the XPath value and function tests: short value makers and a fixture
// holding a small parsed document with a stand-in node selector.
//
// The stand-in understands paths of child steps only: "/a/b", "*" for all element
// children, "text()" for text children.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xml/MString.h"
#include "xml/MicaXPathValue.h"
#include "xml/XmlDocument.h"

namespace xpathtest {

std::string Str(const mica::common::MString& s);

inline mica::ext::xml::MicaXPathValue V(const char* text, mica::ext::xml::MicaXPathValueType type) {
  return mica::ext::xml::MicaXPathValue(mica::common::MString(text), type);
}

// The path the stand-in selector was last called with.
std::string LastSelectedPath();

// <r><name>x</name><v>1</v><v>2.5</v><e/><bad>abc</bad><p:q/></r>, with the stand-in
// selector installed for the test's duration.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  mica::ext::xml::XmlNodeData* Root() const;  // the element r
  mica::ext::xml::MicaXPathNodeSet RootChildren() const;

 private:
  std::unique_ptr<mica::ext::xml::XmlDocument> doc_;
  mica::ext::xml::MicaXPathNodeSelector previous_ = nullptr;
};

}  // namespace xpathtest
