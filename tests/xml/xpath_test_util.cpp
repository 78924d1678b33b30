/*
 * Gives XPath tests a small parsed document and a simple node selector. SetUp parses the sample,
 * checks its shape and installs SelectChildSteps, which records the path it gets and walks down
 * level by level; TearDown puts the former selector back.
 */
#include "xpath_test_util.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "xml_test_util.h"

namespace xpathtest {

using mica::common::MString;
using namespace mica::ext::xml;

namespace {

std::string gLastPath;

bool Matches(const XmlNodeData* node, const std::string& step) {
  if (step == "text()") return node->type == Text;
  if (node->type != Element) return false;
  return step == "*" || (node->name != nullptr && step == node->name);
}

// Each step looks at the children of the nodes found so far, starting at context despite the
// leading slash. With element r as context, "/v/text()" first finds the two v elements, then the
// texts 1 and 2.5.
MicaXPathNodeSet SelectChildSteps(XmlNodeData* context, const MString& path) {
  gLastPath = Str(path);
  std::vector<XmlNodeData*> current = {context};
  // Drops the leading slash. substr throws on an empty path; a lone slash leaves no steps and
  // selects context itself.
  std::stringstream steps(gLastPath.substr(1));
  std::string step;
  while (std::getline(steps, step, '/')) {
    std::vector<XmlNodeData*> next;
    for (XmlNodeData* node : current) {
      for (int i = 0; i < node->childCount; ++i) {
        if (Matches(node->children[i], step)) next.push_back(node->children[i]);
      }
    }
    current = next;
  }
  auto set = MicaXPathNodeSet::create(static_cast<int64_t>(current.size()));
  for (size_t i = 0; i < current.size(); ++i) set.at(static_cast<int>(i)) = current[i];
  return set;
}

}  // namespace

std::string Str(const MString& s) {
  return s.GetLength() == 0 ? std::string() : std::string(s.GetData(), s.GetLength());
}

std::string LastSelectedPath() { return gLastPath; }

void DocumentTest::SetUp() {
  // The file is removed when SetUp returns, and the tests go on using the tree in doc_.
  xmltest::TempFile file("<r><name>x</name><v>1</v><v>2.5</v><e/><bad>abc</bad><p:q/></r>");
  doc_ = std::make_unique<XmlDocument>(0, true, 4);
  ASSERT_TRUE(doc_->parseFile(file.path(), trimText));
  ASSERT_EQ(xmltest::Dump(doc_->root()),
            "Document{Element:r{Element:name{Text=\"x\"},Element:v{Text=\"1\"},"
            "Element:v{Text=\"2.5\"},Element:e,Element:bad{Text=\"abc\"},Element:p:q}}");
  previous_ = setMicaXPathNodeSelector(SelectChildSteps);
}

void DocumentTest::TearDown() { setMicaXPathNodeSelector(previous_); }

XmlNodeData* DocumentTest::Root() const { return doc_->root()->children[0]; }

MicaXPathNodeSet DocumentTest::RootChildren() const {
  XmlNodeData* r = Root();
  auto set = MicaXPathNodeSet::create(r->childCount);
  for (int i = 0; i < r->childCount; ++i) set.at(i) = r->children[i];
  return set;
}

}  // namespace xpathtest
