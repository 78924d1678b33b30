// Location paths: parsing into steps, and selecting nodes along the twelve axes with
// node tests and predicates, over small documents parsed from text.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "xml/Exception.h"
#include "xml/MicaXPathNodeSet.h"
#include "xml/MicaXPathQuery.h"
#include "xml/XmlDocument.h"
#include "xml_test_util.h"
#include "xpath_test_util.h"

namespace {

using mica::common::MString;
using namespace mica::ext::xml;
using xpathtest::Str;

// ---- Fixture documents -----------------------------------------------------------

// Elements carry an id where their name alone would be ambiguous; nodes are shown by
// that id, else by name.
const char kDoc[] =
    "<r id=\"root\" lang=\"en\">"
    "<a id=\"a1\" k=\"1\"><b id=\"b1\"/><b id=\"b2\">t1</b><c/></a>"
    "<a id=\"a2\"><b id=\"b3\"/><!--c1--><d><b id=\"b4\"/></d></a>"
    "<e>t2</e>"
    "</r>";

struct Parsed {
  std::unique_ptr<XmlDocument> doc;
  XmlNodeData* root() const { return doc->root(); }
};

Parsed Parse(const char* text, uint32_t options = parseComments | parsePI | parseCData | trimText) {
  xmltest::TempFile file(text);
  Parsed parsed{std::make_unique<XmlDocument>(0, true, 1)};
  EXPECT_TRUE(parsed.doc->parseFile(file.path(), options));
  return parsed;
}

// The node reached from the document node by child indices: "" is the document,
// "0/1" the second child of its first child.
XmlNodeData* Locate(XmlNodeData* node, const std::string& where) {
  std::stringstream steps(where);
  std::string index;
  while (std::getline(steps, index, '/')) {
    const int i = std::stoi(index);
    if (node == nullptr || i >= node->childCount) return nullptr;
    node = node->children[i];
  }
  return node;
}

// Gives every element below context (not context itself) its pseudo attribute nodes,
// as the node queries do before they evaluate.
void ExpandAttributesBelow(XmlNodeData* context) {
  std::vector<XmlNodeData*> elements;
  std::vector<XmlNodeData*> pending(context->children, context->children + context->childCount);
  while (!pending.empty()) {
    XmlNodeData* node = pending.back();
    pending.pop_back();
    if (node->type == Element) elements.push_back(node);
    pending.insert(pending.end(), node->children, node->children + node->childCount);
  }
  for (XmlNodeData* element : elements) {
    for (uint32_t a = 0; a < element->attributeCount; ++a) {
      XmlNodeData* pseudo = appendChildNode(element, 1, Element);
      ASSERT_NE(pseudo, nullptr);
      pseudo->name = element->attributes[a]->name;  // in place: owned by the attribute
      XmlNodeData* text = appendChildNode(pseudo, 1, Text);
      ASSERT_NE(text, nullptr);
      text->value = element->attributes[a]->value;
      pseudo->type = AttributePseudo;
    }
  }
}

std::string AttributeValue(const XmlNodeData* node, const char* name) {
  for (uint32_t a = 0; a < node->attributeCount; ++a) {
    const XmlAttributeData* attribute = node->attributes[a];
    if (attribute->name != nullptr && std::string(attribute->name) == name && attribute->value)
      return attribute->value;
  }
  return "";
}

std::string Label(const XmlNodeData* node) {
  if (node == nullptr) return "null";
  switch (node->type) {
    case Document:
      return "/";
    case Element: {
      const std::string id = AttributeValue(node, "id");
      return id.empty() ? std::string(node->name ? node->name : "") : id;
    }
    case AttributePseudo: {
      const XmlNodeData* text = node->childCount > 0 ? node->children[0] : nullptr;
      return std::string("@") + node->name + "=" + (text && text->value ? text->value : "");
    }
    case Text:
    case CData:
      return std::string("'") + (node->value ? node->value : "") + "'";
    case Comment:
      return "comment()";
    case ProcessingInstruction:
      return "pi()";
    default:
      return "?";
  }
}

std::string Labels(const MicaXPathNodeSet& nodes) {
  std::string out;
  for (int i = 0; i < nodes.getCount(); ++i) out += (i > 0 ? " " : "") + Label(nodes.at(i));
  return out;
}

// Parses text, expands attributes below the context node as a query would, selects,
// and shows the result, or the message of the exception thrown.
std::string Select(const char* text, const std::string& context, const char* path) {
  Parsed parsed = Parse(text);
  XmlNodeData* node = Locate(parsed.root(), context);
  if (node == nullptr) return "no such context";
  ExpandAttributesBelow(node);
  try {
    MicaXPathQuery query(node);
    return Labels(query.selectNodes(path));
  } catch (const MicaXPathException& e) {
    return "throws " + Str(e.GetMessage());
  }
}

// ---- Parsing -----------------------------------------------------------------------

// "axis::test[predicate items]" per step, "/" between steps, " | " between paths.
std::string ParsedPaths(const char* expression) {
  MicaXPathQuery query(nullptr);
  MicaXPathLocationPaths paths;
  try {
    query.parseLocationPaths(expression, paths);
  } catch (const MicaXPathException& e) {
    return "throws " + Str(e.GetMessage());
  }
  std::string out;
  for (int p = 0; p < paths.getCount(); ++p) {
    if (p > 0) out += " | ";
    if (paths.at(p).getCount() == 0) out += "(empty)";
    for (int s = 0; s < paths.at(p).getCount(); ++s) {
      const MicaXPathStep& step = paths.at(p).at(s);
      out += (s > 0 ? "/" : "") + Str(step.axis) + "::" + Str(step.nodeTest);
      for (int i = 0; i < step.predicates.getCount(); ++i) {
        std::string items;
        const MicaXPathCompiledPredicate& predicate = step.predicates.at(i);
        for (int k = 0; k < predicate.getCount(); ++k)
          items += (k > 0 ? " " : "") + Str(predicate.at(k).getText());
        out += "[" + items + "]";
      }
    }
  }
  return out;
}

TEST(MicaXPathLocationPath, ExpressionsParseIntoPathsOfSteps) {
  struct Case {
    const char* expression;
    const char* paths;
  };
  const std::string tooDeep = "/a" + std::string(40, '[') + "1";
  const Case cases[] = {
      {"//template/name", "descendant-or-self::node()/child::template/child::name"},
      {"//src", "descendant-or-self::node()/child::src"},
      {"/a//b", "child::a/descendant-or-self::node()/child::b"},
      {"/a/../b", "child::a/parent::node()/child::b"},
      {"/.", "self::node()"},
      {"/x/@id", "child::x/attribute::id"},
      {"/x[2][@id]", "child::x[2][@id]"},
      {"/x [ 2 ] ", "child::x[2]"},
      {"/x[a[1]]", "child::x[a[1]]"},
      {"/x[]", "child::x"},
      {"/a | /b", "child::a | child::b"},
      {" / a / b ", "child::a/child::b"},
      {"/a|", "child::a"},
      {"|/a", "(empty) | child::a"},
      {"/a||/b", "child::a | (empty) | child::b"},
      {"/a[@t='x/y|z']/b", "child::a[@t = x/y|z]/child::b"},
      {"/a[@t=\"[\"]", "child::a[@t = []"},
      {"/a/.[1]", "child::a/child::.[1]"},
      {"/child::x/ancestor-or-self::*", "child::x/ancestor-or-self::*"},
      {"/child::@x", "attribute::x"},
      {"/child :: x", "child :: x"},
      {"/foo::bar", "foo::bar"},
      {"", ""},
      {"   ", ""},
      {"template/name", "throws Invalid MicaXPath expression: 'template/name'"},
      {"/a/", "throws Invalid MicaXPath expression: '/a/'"},
      {"a/|/b", "throws Invalid MicaXPath expression: 'a/|/b'"},
      {"/", "throws Invalid MicaXPath expression: '/'"},
      {"//", "throws Invalid MicaXPath expression: '//'"},
      {"/a|b", "throws Invalid MicaXPath expression: '/a|b'"},
      {"/a[(]", "child::a[(]"},  // compiles; evaluating it fails
      {tooDeep.c_str(), "throws MicaXPath expression is nested too deeply"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsedPaths(c.expression), c.paths) << c.expression;
}

// ---- Axes, node tests and predicates ------------------------------------------------

struct SelectCase {
  const char* context;  // child indices from the document node
  const char* path;
  const char* selected;
};

void RunCases(const char* document, const std::vector<SelectCase>& cases) {
  for (const SelectCase& c : cases) {
    EXPECT_EQ(Select(document, c.context, c.path), c.selected)
        << "path " << c.path << " from " << (*c.context ? c.context : "the document");
  }
}

// Context nodes of kDoc: "" document, "0" root, "0/0" a1, "0/0/1" b2, "0/1" a2,
// "0/1/2/0" b4, "0/2" e.
TEST(MicaXPathQuery, AxesCollectTheirNodes) {
  RunCases(kDoc,
           {
               {"", "/r", "root"},
               {"", "/r/a", "a1 a2"},
               {"", "/r/child::a/b", "b1 b2 b3"},
               {"", "//b", "b1 b2 b3 b4"},
               {"0", "/descendant::*", "a1 b1 b2 c a2 b3 d b4 e"},
               {"0/1", "/descendant-or-self::*", "a2 b3 d b4"},
               {"0/0/1", "/parent::node()", "a1"},
               {"0/0/1", "/..", "a1"},
               {"0/0/1", "/../..", "root"},
               {"0/1/2/0", "/ancestor::*", "root a2 d"},
               {"0/1/2/0", "/ancestor::a", "a2"},
               {"0/1/2/0", "/ancestor-or-self::*", "root a2 d b4"},
               {"0/1/2/0", "/ancestor-or-self::d", "d"},
               {"0/0/1", "/following-sibling::*", "c"},
               {"0/0/1", "/preceding-sibling::*", "b1"},
               {"0/2", "/preceding-sibling::*", "a1 a2"},
               {"0/0/1", "/following::*", "c a2 b3 d b4 e"},
               {"0/1/2/0", "/preceding::*", "a1 b1 b2 c b3"},
               {"0/1/2/0", "/preceding::node()", "a1 b1 b2 't1' c b3 comment()"},
               {"0/0", "/self::node()", "a1"},
               {"0/0", "/self::foo", "a1"},  // no node test on the self axis
               {"0/1/1", "/self::foo", "comment()"},
               {"0", "/parent::node()", ""},  // the document is no element
               {"0/0", "/.", "a1"},
               {"", "/r/@id", "@id=root"},
               {"", "/r/a/@*", "@id=a1 @k=1 @id=a2"},
               {"", "//@k", "@k=1"},
               {"", "//b/attribute::id", "@id=b1 @id=b2 @id=b3 @id=b4"},
               {"", "/r/a/@id/parent::node()", "a1 a2"},  // a pseudo node's parent is its element
               {"", "/r/nothing/b", ""},
               {"", "/r/a/b/c", ""},
           });
}

TEST(MicaXPathQuery, NodeTestsMatchByType) {
  RunCases(kDoc, {
                     {"", "/r/e/text()", "'t2'"},
                     {"", "//comment()", "comment()"},
                     {"", "/r/*", "a1 a2 e"},
                     {"0/1", "/node()", "b3 comment() d"},
                     {"0/1", "/b", "b3"},
                     {"0/1", "/B", ""},  // names compare exactly
                     {"0/1", "/processing-instruction()", ""},
                     // node() also matches pseudo attribute nodes; a name or "*" never does.
                     {"", "/r/a/node()", "b1 b2 c @id=a1 @k=1 b3 comment() d @id=a2"},
                     {"", "/r/a/id", ""},
                     {"", "/r/a/@node()", ""},  // the attribute axis compares names only
                 });
  RunCases("<?pi x?><x/>", {{"", "/processing-instruction()", "pi()"}, {"", "/pi", ""}});
  // Attribute values are the text children of the pseudo nodes.
  RunCases("<a x=\"1\"><b>t</b><![CDATA[cd]]></a>", {
                                                        {"", "//text()", "'t' 'cd' '1'"},
                                                        {"", "/a/node()", "b 'cd' @x=1"},
                                                    });
}

TEST(MicaXPathQuery, PredicatesFilterTheListTheAxisHandsOver) {
  RunCases("<a><b id=\"1\"/><b id=\"2\"/></a>",
           {
               {"0", "/b[2]", "2"},
               {"", "//b[1]", "1"},  // per context node: only a has b children
               {"", "/a/b[last()]", "2"},
               {"", "/a/b[position() = 1]", "1"},
               {"", "/a/b[3]", ""},
           });
  RunCases(kDoc,
           {
               // Child steps filter the children of each context node separately...
               {"", "//b[1]", "b1 b3 b4"},
               {"", "/r/a/b[2]", "b2"},
               // ...descendant, descendant-or-self, self and attribute the whole step's list.
               {"", "/descendant::b[1]", "b1"},
               {"", "/r/a/descendant::b[2]", "b2"},
               {"0/1", "/descendant-or-self::*[3]", "d"},
               {"", "/r/a/self::node()[2]", "a2"},
               {"", "/r/a/@*[3]", "@id=a2"},
               // Ancestors each form a list of their own; sibling and group positions count from
               // the start of the list, not from the nearest node.
               {"0/1/2/0", "/ancestor::*[1]", "root a2 d"},
               {"0/1/2/0", "/ancestor-or-self::*[1]", "d b4"},
               {"0/1/2/0", "/ancestor-or-self::*[2]", "a2 b4"},
               {"0/2", "/preceding-sibling::*[1]", "a1"},
               {"0/0/1", "/following::*[1]", "c a2"},
               {"0/1/2/0", "/preceding::*[1]", "a1 b3"},
               {"0/0/1", "/parent::*[1]", "a1"},
               {"0/0/1", "/parent::*[2]", ""},
               // Node sets: from the node tested, or from the query's node after a "/".
               {"", "/r/a[@k]", "a1"},
               {"", "//b[@id='b3']", "b3"},
               {"", "/r/a[d/b]", "a2"},
               {"", "/r/a[count(b) = 2]", "a1"},
               {"", "//*[name() = 'd']", "d"},
               {"", "/r/a[/r/e]", "a1 a2"},
               {"", "/r/a[/e]", ""},
               {"", "/r/*[@id][2]", "a2"},  // the second predicate sees the survivors of the first
               {"", "/r/a[2][@k]", ""},
               // Booleans and strings that are booleans keep; any other value empties the step.
               {"", "/r/a['true']", "a1 a2"},
               {"", "/r/a[true()]", "a1 a2"},
               {"", "/r/a[false()]", ""},
               {"", "/r/a['abc']", ""},
               {"", "/r/a[1]['abc']", ""},
               {"", "/r/a[(]", "throws Invalid MicaXPath expression given"},
           });
  // Even what an earlier context node kept is lost when a later one's value is no
  // boolean: the first list keeps <true/>, the second one's name 'b' abandons the step.
  RunCases("<r><x><true/></x><y><b/></y></r>", {
                                                   {"", "/r/x/*[name()]", "true"},
                                                   {"", "/r/*/*[name()]", ""},
                                               });
}

TEST(MicaXPathQuery, ResultsAreInDocumentOrderWithoutRepeats) {
  RunCases(kDoc, {
                     {"", "/r/a | /r/a", "a1 a2"},
                     {"", "/r/e | /r/a/b | /r/a", "a1 b1 b2 a2 b3 e"},
                     {"", "//b/ancestor::*", "root a1 a2 d"},
                     {"", "/r|", "root"},
                     {"0", "|/a", "root a1 a2"},  // an empty path selects the context node itself
                     // The document node and its children share one key: the first selected stays.
                     {"", "|/r", "/"},
                 });
  // The comment comes first, so the root element (same key) drops out.
  RunCases("<!--c--><r><x/></r>", {{"", "//node()", "comment() x"}});
}

TEST(MicaXPathQuery, PathsStartAtTheQueryNode) {
  const char doc[] =
      "<template><file><src>a.css</src><dst>css/a.css</dst></file>"
      "<file><src>b.js</src></file></template>";
  RunCases(doc, {
                    {"", "//template/file", "file file"},
                    {"0/1", "//src", "src"},
                    {"0/1", "//dst", ""},
                    {"0/1", "/..", "template"},
                });
  Parsed parsed = Parse(doc);
  XmlNodeData* second = Locate(parsed.root(), "0/1");
  MicaXPathQuery query(second);
  EXPECT_EQ(Str(query.evaluateString("//src")), "b.js");
  EXPECT_EQ(Str(query.evaluateString("//dst")), "");
  EXPECT_EQ(Labels(MicaXPathQuery(nullptr).selectNodes("|/a")), "");
}

TEST(MicaXPathQuery, StringsAreTheValuesOfFirstChildren) {
  Parsed parsed = Parse("<r a=\"x\" b=\"\"><v>1</v><v><w/>2</v><v/><v>3</v></r>");
  XmlNodeData* document = parsed.root();
  ExpandAttributesBelow(document);
  MicaXPathQuery query(document);
  const mica::common::SharedArray<MString> strings = query.selectStrings("/r/v | /r/@*");
  std::vector<std::string> got;
  for (int i = 0; i < strings.getCount(); ++i) got.push_back(Str(strings.at(i)));
  EXPECT_EQ(got, (std::vector<std::string>{"1", "", "", "3", "x", ""}));
  EXPECT_EQ(Str(query.evaluateString("/r/v[4]")), "3");
  EXPECT_EQ(Str(query.evaluateString("/r/none")), "");
}

TEST(MicaXPathQuery, UnknownAxesThrowWhenTheStepRuns) {
  RunCases(kDoc, {
                     {"", "/foo::bar", "throws Invalid axis specified: 'foo'"},
                     {"", "/nothing/foo::bar",
                      "throws Invalid axis specified: 'foo'"},  // on an empty set
                     {"", "/child :: r", "throws Invalid axis specified: 'child '"},
                     {"", "/r/a/.[1]", ""},  // a child step testing the name '.'
                     {"", "template/name", "throws Invalid MicaXPath expression: 'template/name'"},
                     {"", "", ""},
                 });
}

TEST(MicaXPathQuery, DeepTreesAndNestedPredicatesAreSafe) {
  constexpr int kDepth = 50000;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "<n>";
  deep += "<leaf/>";
  for (int i = 0; i < kDepth; ++i) deep += "</n>";
  Parsed parsed = Parse(deep.c_str(), 0);
  XmlNodeData* document = parsed.root();
  MicaXPathQuery query(document);
  const MicaXPathNodeSet leaves = query.selectNodes("//leaf");
  ASSERT_EQ(leaves.getCount(), 1);
  XmlNodeData* leaf = leaves.at(0);
  // Walks over the whole depth that select few nodes (sorting many deep nodes is
  // costly by design: each key is as long as the node is deep).
  EXPECT_EQ(Labels(MicaXPathQuery(leaf).selectNodes("/ancestor::leaf")), "");
  EXPECT_EQ(Labels(MicaXPathQuery(leaf).selectNodes("/ancestor-or-self::leaf")), "leaf");
  EXPECT_EQ(Labels(query.selectNodes("/descendant::n[last()]/leaf")), "leaf");
  EXPECT_EQ(Labels(MicaXPathQuery(leaf).selectNodes("/preceding::*")), "");
  EXPECT_EQ(documentOrderKey(leaf).getCount(), kDepth + 1);

  // A path inside a predicate carries its own predicates; each level is a new query.
  std::string nested = "/r";
  for (int i = 0; i < 20; ++i) nested += "[a";
  for (int i = 0; i < 20; ++i) nested += "]";
  EXPECT_EQ(Select(kDoc, "", nested.c_str()), "");
  EXPECT_EQ(Select(kDoc, "", "/r[a[b[@id='b2']]]"), "root");
}

TEST(MicaXPathNodeSet, KeysAndSortFollowTheTree) {
  Parsed parsed = Parse("<!--c--><r><x/><y><z/></y></r>");
  XmlNodeData* document = parsed.root();
  XmlNodeData* comment = Locate(document, "0");
  XmlNodeData* r = Locate(document, "1");
  XmlNodeData* x = Locate(document, "1/0");
  XmlNodeData* y = Locate(document, "1/1");
  XmlNodeData* z = Locate(document, "1/1/0");
  auto key = [](const XmlNodeData* node) {
    std::string out;
    const MicaXPathOrderKey k = documentOrderKey(node);
    for (int i = 0; i < k.getCount(); ++i) out += (i > 0 ? "." : "") + std::to_string(k.at(i));
    return out;
  };
  EXPECT_EQ(key(document), "0");
  EXPECT_EQ(key(comment), "0");
  EXPECT_EQ(key(r), "0");
  EXPECT_EQ(key(z), "0.1.0");
  EXPECT_EQ(key(nullptr), "0");
  EXPECT_LT(compareDocumentOrder(documentOrderKey(y), documentOrderKey(z)), 0);  // prefix first
  EXPECT_GT(compareDocumentOrder(documentOrderKey(y), documentOrderKey(x)), 0);

  const MicaXPathNodeSet sorted = sortDocumentOrder(toNodeSet({z, r, x, comment, z, y, x}));
  EXPECT_EQ(Labels(sorted), "r x y z");
  EXPECT_EQ(Labels(siblingNodes(x)), "x y");
  EXPECT_EQ(Labels(siblingNodes(document)), "");
  EXPECT_EQ(Labels(siblingNodes(r)), "comment() r");
  EXPECT_EQ(Labels(childNodes(nullptr, false)), "");
}

}  // namespace
