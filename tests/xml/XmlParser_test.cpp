/*
 * Checks the XML parser from raw bytes to finished tree. The table test writes each input to a
 * temporary file, parses it with chosen option bits and compares the Dump text with an expected
 * string, so one row covers node types, nesting, attributes and values together. The other tests
 * look at what a dump doesn't show: failed loads, stored options, parent links, array capacity and
 * very deep input. The last one calls the two value helpers directly on character buffers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/XmlDocument.h"
#include "xml/XmlParser.h"
#include "xml_test_util.h"

namespace {

using namespace mica::ext::xml;
using xmltest::Dump;
using xmltest::TempFile;

constexpr uint32_t kAll = 0xFFFF;  // what the template reader parses with
// Trims the ends and squeezes inner white space: "a   b\t" becomes "a b", where trimText alone
// keeps the three inner spaces.
constexpr uint32_t kTrimNorm = trimText | normaliseWhitespace;

// One table row. input is a std::string because some rows carry NUL bytes, which a const char*
// would cut short.
struct ParseCase {
  const char* what;
  std::string input;
  uint32_t options;
  const char* tree;
};

// Returns the dump as a string of its own, so the document and the temporary file can both go when
// the function ends. The options of 0 given to the constructor have no effect, since those passed
// to parseFile replace them. The failure text equals no expected tree, so a failed parse fails its
// row.
std::string ParseAndDump(const std::string& input, uint32_t options) {
  TempFile file(input);
  XmlDocument doc(0, true, 4);
  if (!doc.parseFile(file.path(), options)) return "(parse failed)";
  return Dump(doc.root());
}

// The 4095-byte read with a NUL byte in it: the rest of that read is dropped, the next
// read is still appended.
std::string ChunkWithNul() {
  std::string first = "<r><a>one</a>";
  // Appended as a single char, because appending a string literal would stop at its NUL and add
  // nothing.
  first += '\0';
  first += "<b>lost</b>";
  // Pads the 25 bytes so far to exactly 4095, so that element c starts the next read. With less
  // padding it would share a read with the NUL and be dropped like b.
  first.resize(4095, 'z');
  return first + "<c>two</c></r>";
}

// Many rows differ from a neighbour in one detail, and that detail is what they pin down. In these
// rows, text after an empty tag or an instruction is kept when a quoted value comes directly
// before the tag's end, as in x="1"/, and lost after a bare name or a space. After a closing tag
// it is kept if that element ended in text.
TEST(XmlParser, TreesOfTheTable) {
  // Dump does not escape values, so an entity value that keeps its own quotes shows as =""v"". The
  // rows with truncated input still expect a tree: input that stops early counts as a successful
  // parse.
  const std::vector<ParseCase> cases = {
      // White space and normalising.
      {"normalised text", "<r>a   b\t</r>", kTrimNorm, "Document{Element:r{Text=\"a b\"}}"},
      {"trimmed text", "<r>a   b\t</r>", trimText, "Document{Element:r{Text=\"a   b\"}}"},
      {"untrimmed text keeps leading space", "<r> x </r>", 0, "Document{Element:r{Text=\" x \"}}"},
      {"cp1251 bytes are text", "<r>\xcf\xf0\xe8\xa0 \n\xe2\xe5\xf2 </r>", kTrimNorm,
       "Document{Element:r{Text=\"\xcf\xf0\xe8\xa0 \xe2\xe5\xf2\"}}"},
      {"white space only makes no node", "<a>  <b/> \n </a>", kAll, "Document{Element:a{Element:b}}"},
      {"normalised attribute", "<a x=\"  p \t q \"/>", trimAttributes | normaliseWhitespace,
       "Document{Element:a(x=\"p q\")}"},
      {"untrimmed attribute", "<a x=\" p \"/>", 0, "Document{Element:a(x=\" p \")}"},
      // Processing instructions.
      {"declaration", "<?xml version=\"1.0\"?>\n<root/>", kAll,
       "Document{PI:xml(version=\"1.0\"),Element:root}"},
      {"instruction skipped", "<?xml version=\"1.0\"?><root/>", 0, "Document{Element:root}"},
      {"text after instruction", "<?pi a=\"1\"?>tail<r/>", kAll,
       "Document{PI:pi(a=\"1\"),Text=\"tail\",Element:r}"},
      {"instruction with space before ?", "<?pi a=\"1\" ?>tail<r/>", kAll,
       "Document{PI:pi(a=\"1\"),Element:r}"},
      {"instruction without attributes", "<?go?><r/>", kAll, "Document{PI:go,Element:r}"},
      // Text after empty and closing tags.
      {"after empty tag", "<a><b/>tail</a>", kAll, "Document{Element:a{Element:b}}"},
      {"after empty tag with attribute", "<a><b x=\"1\"/>tail</a>", kAll,
       "Document{Element:a{Element:b(x=\"1\"),Text=\"tail\"}}"},
      {"after closing tag after text", "<a><b>x</b>tail</a>", kAll,
       "Document{Element:a{Element:b{Text=\"x\"},Text=\"tail\"}}"},
      {"after other closing tag", "<a><b><c/></b>tail</a>", kAll,
       "Document{Element:a{Element:b{Element:c}}}"},
      {"after comment", "<a><!-- c -->t</a>", kAll, "Document{Element:a{Comment=\"c\",Text=\"t\"}}"},
      {"comment skipped", "<a><!-- c -->t</a>", 0, "Document{Element:a{Text=\"t\"}}"},
      // Mismatched closing tags.
      {"closing name not compared", "<a></b><c/>", kAll, "Document{Element:a,Element:c}"},
      {"extra closing tag at top", "</x><a/></y><b/>", kAll, "Document{Element:a,Element:b}"},
      // Attributes without values.
      {"attribute without value", "<a b c=\"1\">", kAll, "Document{Element:a(b c=\"1\")}"},
      {"unquoted value read as names", "<a b=c d='1'/>", kAll, "Document{Element:a(b c d=\"1\")}"},
      {"name ends the tag", "<a b>t</a>", kAll, "Document{Element:a(b){Text=\"t\"}}"},
      {"name ends an empty tag", "<a><b c/>t</a>", kAll, "Document{Element:a{Element:b(c)}}"},
      // DOCTYPE.
      {"doctype subset ends the parse", "<!DOCTYPE r [<!ENTITY e \"v\">]><r/>", kAll,
       "Document{DocType(r=\"r\")=\"<!ENTITY\"{Entity:e=\"\"v\"\"}}"},
      {"doctype subset kept as text", "<!DOCTYPE r [ <!ELEMENT r ANY> ]><r/>",
       parseDocType | trimDocType, "Document{DocType(r=\"r\")=\"<!ELEMENT r ANY>\",Element:r}"},
      {"doctype subset parsed, parse goes on", "<!DOCTYPE r [<!ELEMENT r ANY>]><r/>",
       parseDocType | parseInternalSubset,
       "Document{DocType(r=\"r\")=\"<!ELEMENT\"{ElementDecl:r=\"ANY\"},Element:r}"},
      {"doctype with external id", "<!DOCTYPE html PUBLIC \"-//X//DTD\" 'x.dtd'><html/>",
       parseDocType,
       "Document{DocType(html=\"html\" PUBLIC=\"PUBLIC\" =\"-//X//DTD\" =\"x.dtd\"),Element:html}"},
      {"doctype skipped", "<!DOCTYPE r [<!ENTITY e \"v\">]><r/>", 0, "Document{Element:r}"},
      {"nested brackets in subset", "<!DOCTYPE r [<![INCLUDE[ x ]]>]><r/>", parseDocType,
       "Document{DocType(r=\"r\")=\"<![INCLUDE[ x ]]>\",Element:r}"},
      // Declarations, CDATA and INCLUDE sections.
      {"element declaration", "<!ELEMENT a (#PCDATA)>", trimDeclarations,
       "Document{ElementDecl:a=\"(#PCDATA)\"}"},
      {"parameter entity, '>' in quotes", "<!ENTITY % p \"x>y\" ><r/>", trimDeclarations,
       "Document{Entity:%p=\"\"x>y\"\",Element:r}"},
      {"text after declaration skipped", "<r><!ATTLIST r a CDATA #IMPLIED>t</r>", kAll,
       "Document{Element:r{AttList:r=\"a CDATA #IMPLIED\"}}"},
      {"cdata", "<a><![CDATA[ <x> ]]></a>", parseCData, "Document{Element:a{CData=\" <x> \"}}"},
      {"cdata trimmed", "<a><![CDATA[ <x> ]]>t</a>", parseCData | trimCData,
       "Document{Element:a{CData=\"<x>\",Text=\"t\"}}"},
      {"cdata skipped", "<a><![CDATA[<x>]]>t</a>", 0, "Document{Element:a{Text=\"t\"}}"},
      {"include section", "<a><![INCLUDE[ i ]]></a>", parseDocType, "Document{Element:a{Include=\" i \"}}"},
      {"unknown bang sequence", "<![FOO[x]]><r/>", kAll, "Document{Element:r}"},
      // Truncated input.
      {"ends inside a start tag", "<a x=\"1\" y", kAll, "Document{Element:a(x=\"1\" y)}"},
      {"ends inside a value", "<a x=\"1", kAll, "Document{Element:a(x=\"1\")}"},
      {"ends after a name", "<a><b", kAll, "Document{Element:a{Element:b}}"},
      {"ends in text", "<a>tail  ", kAll, "Document{Element:a{Text=\"tail  \"}}"},
      {"ends in a comment", "<a><!-- x", kAll, "Document{Element:a{Comment=\" x\"}}"},
      {"ends in a declaration", "<!ENTITY e 'v", trimDeclarations, "Document{Entity:e=\"'v\"}"},
      {"ends in a doctype subset", "<!DOCTYPE r [<!ENTITY", kAll, "Document{DocType(r=\"r\")=\"<!ENTITY\"}"},
      {"lone '<'", "<", kAll, "Document"},
      {"no markup", "just text", kAll, "Document"},
      // References stay as written.
      {"entities kept", "<a t=\"&amp;&#65;\">&amp; &lt;</a>", kAll,
       "Document{Element:a(t=\"&amp;&#65;\"){Text=\"&amp; &lt;\"}}"},
      // Reading.
      {"NUL ends the text of its chunk", ChunkWithNul(), kAll,
       "Document{Element:r{Element:a{Text=\"one\"},Element:c{Text=\"two\"}}}"},
      {"file of NUL bytes", std::string(10, '\0'), kAll, "Document"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and what tells which row it was.
  for (const ParseCase& c : cases)
    EXPECT_EQ(ParseAndDump(c.input, c.options), c.tree) << c.what;
}

// One document serves for all the loads, so that the good one leaves a tree for the empty file to
// clear. Empty means zero bytes here: ten NUL bytes do parse, to a Document without children.
TEST(XmlParser, EmptyOrUnreadableFilesFail) {
  XmlDocument doc(kAll, true, 4);
  TempFile good("<a/>");
  ASSERT_TRUE(doc.parseFile(good.path(), kAll));
  ASSERT_NE(doc.root(), nullptr);

  TempFile empty("");
  EXPECT_FALSE(doc.parseFile(empty.path(), kAll));
  EXPECT_EQ(doc.root(), nullptr);  // cleared
  // This name can't exist, as the folder was newly made and holds just test.xml.
  EXPECT_FALSE(doc.parseFile((std::string(good.folder()) + "/missing.xml").c_str(), kAll));
  EXPECT_FALSE(doc.parseFile(good.folder(), kAll));  // a folder reads nothing
  EXPECT_FALSE(doc.parseFile(nullptr, kAll));
}

// The options stored at construction are used when parseFile gets keepOptions. 0 is not such a
// marker but a real set with no bits on, so the second parse skips the instruction.
TEST(XmlParser, DocumentNodeAndOptions) {
  TempFile file("<?pi?><a/>");
  XmlDocument doc(parsePI, true, 4);
  ASSERT_TRUE(doc.parseFile(file.path(), keepOptions));
  EXPECT_EQ(doc.options(), static_cast<uint32_t>(parsePI));
  EXPECT_EQ(Dump(doc.root()), "Document{PI:pi,Element:a}");
  // The Document node is its own parent, so a walk up the parent links has to stop there and not
  // wait for null.
  EXPECT_EQ(doc.root()->parent, doc.root());
  EXPECT_EQ(doc.root()->children[1]->parent, doc.root());
  ASSERT_TRUE(doc.parseFile(file.path(), 0));  // new options replace the stored ones
  EXPECT_EQ(doc.options(), 0u);
  EXPECT_EQ(Dump(doc.root()), "Document{Element:a}");
  doc.clear();
  EXPECT_EQ(doc.root(), nullptr);
  EXPECT_EQ(doc.endPosition(), nullptr);
}

// Gives one element 50 children with 5 attributes each, so that both arrays outgrow even the
// largest step, 4.
TEST(XmlParser, ArraysGrowByTheStep) {
  std::string text = "<r>";
  for (int i = 0; i < 50; ++i) text += "<c a='1' b='2' c='3' d='4' e='5'/>";
  text += "</r>";
  for (int32_t step : {1, 4, 0, -3}) {  // steps below 1 count as 1
    TempFile file(text);
    XmlDocument doc(kAll, true, step);
    ASSERT_TRUE(doc.parseFile(file.path(), kAll));
    XmlNodeData* r = doc.root()->children[0];
    // ASSERT ends the test on a wrong count, before children[49] could be read past a shorter
    // array.
    ASSERT_EQ(r->childCount, 50);
    // Just a lower bound, because capacity may overshoot the count: 50 is no multiple of 4.
    EXPECT_GE(r->childCapacity, 50);
    EXPECT_EQ(r->children[49]->attributeCount, 5u);
  }
}

TEST(XmlParser, DeepInputNeedsNoDeepStack) {
  // Nested internal subsets recurse only to a fixed depth; deeper ones stay text.
  const int levels = 10000;
  std::string nested;
  for (int i = 0; i < levels; ++i) nested += "<!DOCTYPE d [";
  // The closing brackets all come together, and the single '>' after them ends the outermost
  // DOCTYPE.
  nested += std::string(levels, ']');
  nested += ">";
  {
    TempFile file(nested);
    XmlDocument doc(0, true, 4);
    ASSERT_TRUE(doc.parseFile(file.path(), parseDocType | parseInternalSubset));
    int depth = 0;
    for (XmlNodeData* n = doc.root(); n->childCount > 0; n = n->children[0]) ++depth;
    // The extra 1 is the outermost DocType, which lies in no subset. With a limit of 3 the chain
    // would be that DocType and three nested ones, a depth of 4.
    EXPECT_EQ(depth, kMaxInternalSubsetDepth + 1);
  }
  // Deeply nested elements are freed without recursion.
  std::string deep;
  // No tag is closed, so each element becomes the child of the one before it.
  for (int i = 0; i < 200000; ++i) deep += "<e>";
  TempFile file(deep);
  XmlDocument doc(kAll, true, 4);
  // The real check follows when doc is destroyed and has to free the whole chain. Dump calls
  // itself once per level, so it is no use on this tree.
  ASSERT_TRUE(doc.parseFile(file.path(), kAll));
}

// Both helpers take the address of a pointer, so the result is read through pa and pb, not from
// the strings. Normalising turns a run of spaces and control bytes such as 0x01 into one space,
// while trimming leaves the inside alone. The byte 0xa0 counts as text for both.
TEST(XmlParser, TrimAndNormaliseValues) {
  struct Case { const char* in; const char* trimmed; const char* normalised; };
  const Case cases[] = {
      {"", "", ""},
      {" \t\r\n", "", ""},
      {"  a  ", "a", "a"},
      {"a \x01\x1f b", "a \x01\x1f b", "a b"},
      {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},
  };
  for (const Case& c : cases) {
    // Separate copies keep whatever trimValue does to its buffer out of the input of
    // normaliseValue.
    std::string a = c.in, b = c.in;
    char* pa = a.data();
    char* pb = b.data();
    trimValue(&pa);
    normaliseValue(&pb);
    EXPECT_STREQ(pa, c.trimmed) << c.in;
    EXPECT_STREQ(pb, c.normalised) << c.in;
  }
  // A pointer that is null is accepted by both helpers and stays null.
  char* none = nullptr;
  trimValue(&none);
  normaliseValue(&none);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
