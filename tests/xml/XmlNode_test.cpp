// Node handles, tree walks and the three node queries: the queries a template reader
// makes on a package, attribute nodes that never outlive a query, and a comparison
// with xmllint on the part of XPath where the two dialects agree.
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "xml/Exception.h"
#include "xml/MString.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"
#include "xml_test_util.h"

// POSIX leaves the declaration of environ to the program. RunXmllint passes it on, so that the
// child runs with the same environment as the test.
extern char** environ;

namespace {

using mica::common::MString;
using mica::common::SharedArray;
using namespace mica::ext::xml;

// Building a std::string from a null pointer is undefined, so null data is replaced by "" first.
std::string Str(const MString& s) { return std::string(s.GetData() ? s.GetData() : "", s.GetLength()); }

std::vector<std::string> Strs(const SharedArray<MString>& strings) {
  std::vector<std::string> out;
  for (int i = 0; i < strings.getCount(); ++i) out.push_back(Str(strings.at(i)));
  return out;
}

// The TempFile goes out of scope on return, so tests work on the parsed document alone. A failed
// parse is recorded by EXPECT but still returns the document, because ASSERT cannot be used in a
// function that returns a value.
std::unique_ptr<XmlDocument> Parse(const std::string& text, uint32_t options = trimText) {
  xmltest::TempFile file(text);
  auto doc = std::make_unique<XmlDocument>(0, true, 1);
  EXPECT_TRUE(doc->parseFile(file.path(), options));
  return doc;
}

// Whether any node of the subtree is an attribute node (walked without recursion).
bool HasAttributeNodes(const XmlNodeData* root) {
  // The nodes still to visit are kept on the heap, so the tree with 20000 levels can be checked
  // without using up the call stack.
  std::vector<const XmlNodeData*> pending{root};
  while (!pending.empty()) {
    const XmlNodeData* node = pending.back();
    pending.pop_back();
    if (node->type == AttributePseudo) return true;
    // Null slots and a child pointer that leads back to the node itself are skipped; following the
    // latter would keep the loop from ever ending.
    for (int32_t i = 0; i < node->childCount; ++i)
      if (node->children[i] != nullptr && node->children[i] != node) pending.push_back(node->children[i]);
  }
  return false;
}

// The first attribute with the name and a value wins. A missing attribute and one without a value
// both give "", so callers cannot tell them apart by the result.
std::string AttributeValue(const XmlNodeData* node, const char* name) {
  for (uint32_t a = 0; a < node->attributeCount; ++a) {
    const XmlAttributeData* attribute = node->attributes[a];
    if (attribute->name != nullptr && std::strcmp(attribute->name, name) == 0 && attribute->value)
      return attribute->value;
  }
  return "";
}

// The message an expression throws, or "no throw".
template <typename Query>
std::string Thrown(Query query) {
  // What is caught is the message itself, an MString; an exception of another type passes through
  // to the test.
  try {
    query();
  } catch (const MString& message) {
    return Str(message);
  }
  return "no throw";
}

// ---- A template package ------------------------------------------------------------

const char kPackage[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<template>\r\n"
    "  <name>Grey sky</name>\r\n"
    "  <screenshot>shot.png</screenshot>\r\n"
    "  <scriptfile>page.bas</scriptfile>\r\n"
    "  <contentversion>1.5</contentversion>\r\n"
    "  <description>Plain pages with a grey header</description>\r\n"
    "  <defaultbackground>#C0C0C0</defaultbackground>\r\n"
    "  <file><src>style.css</src><dst>css\\</dst></file>\r\n"
    "  <file><src>logo.png</src></file>\r\n"
    "  <directory> \\images\\ </directory>\r\n"
    "  <directory>thumbs</directory>\r\n"
    "  <parameter kind=\"number\">\r\n"
    "    <type>Integer</type><name>Columns</name><scriptvariable>cols</scriptvariable>\r\n"
    "    <min>1</min><max>9</max><default>4</default>\r\n"
    "  </parameter>\r\n"
    "  <parameter>\r\n"
    "    <type>string</type><name>Title</name><scriptvariable>title$</scriptvariable>\r\n"
    "    <default>\"My pictures\"</default>\r\n"
    "  </parameter>\r\n"
    "</template>\r\n";

TEST(XmlNodeTest, PackageSingleValues) {
  auto doc = Parse(kPackage);
  XmlNode package(doc->getDocumentNode());
  const struct {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"//template/name", "Grey sky"},
      {"//template/screenshot", "shot.png"},
      {"//template/scriptfile", "page.bas"},
      {"//template/contentversion", "1.5"},
      {"//template/description", "Plain pages with a grey header"},
      {"//template/defaultbackground", "#C0C0C0"},
      {"/template/name", "Grey sky"},
      {"//template/missing", ""},
      {"//template/file/src", "style.css"},  // the first of several
  };
  for (const auto& c : cases) EXPECT_EQ(Str(package.evaluateString(c.expression)), c.expected) << c.expression;
  // The first directory is written with a space on either side of its text. Both are gone from the
  // result, while the backslashes stay.
  EXPECT_EQ(Strs(package.selectStrings("//template/directory")),
            (std::vector<std::string>{"\\images\\", "thumbs"}));
  EXPECT_FALSE(HasAttributeNodes(doc->root()));
}

TEST(XmlNodeTest, PackageFilesAndParametersQueriedPerNode) {
  auto doc = Parse(kPackage);
  XmlNode package(doc->getDocumentNode());

  const MicaXPathNodeSet files = package.selectNodes("//template/file");
  ASSERT_EQ(files.getCount(), 2);
  std::vector<std::string> entries;
  for (int i = 0; i < files.getCount(); ++i) {
    XmlNode file(files.at(i));
    entries.push_back(Str(file.evaluateString("//src")) + " -> " + Str(file.evaluateString("//dst")));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"style.css -> css\\", "logo.png -> "}));

  const MicaXPathNodeSet parameters = package.selectNodes("//template/parameter");
  ASSERT_EQ(parameters.getCount(), 2);
  std::vector<std::string> seen;
  for (int i = 0; i < parameters.getCount(); ++i) {
    XmlNode parameter(parameters.at(i));
    std::string line;
    // Each field is followed by a bar whether or not it was found, so the second parameter, which
    // lacks min and max, shows "title$|||" before its default. "//name" must give the parameter's
    // own name, not the template's "Grey sky".
    for (const char* field : {"//type", "//name", "//scriptvariable", "//min", "//max", "//default"})
      line += Str(parameter.evaluateString(field)) + "|";
    seen.push_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Integer|Columns|cols|1|9|4|",
                                            "string|Title|title$|||\"My pictures\"|"}));
  // The parameter's own attribute is not expanded for queries made on it.
  EXPECT_EQ(XmlNode(parameters.at(0)).selectNodes("//kind").getCount(), 0);
  EXPECT_FALSE(HasAttributeNodes(doc->root()));
}

TEST(XmlNodeTest, QueriesSeeOnlyTheirOwnSubtree) {
  auto doc = Parse("<template><file><src>a.css</src><dst>css/a.css</dst></file>"
                   "<file><src>b.js</src></file></template>");
  XmlNode root(doc->getDocumentNode());
  const MicaXPathNodeSet files = root.selectNodes("//template/file");
  ASSERT_EQ(files.getCount(), 2);
  // The first file does have a dst, so an empty answer here shows that the search does not leave
  // the second file's subtree.
  XmlNode second(files.at(1));
  EXPECT_EQ(Str(second.evaluateString("//src")), "b.js");
  EXPECT_EQ(Str(second.evaluateString("//dst")), "");
  EXPECT_EQ(second.selectStrings("//dst").getCount(), 0);
}

TEST(XmlNodeTest, AttributesThroughQueries) {
  auto doc = Parse("<file src=\"a.css\" empty=\"\"/>");
  XmlNode root(doc->getDocumentNode());
  const MicaXPathNodeSet files = root.selectNodes("//file");
  ASSERT_EQ(files.getCount(), 1);
  // The element's own attributes are not expanded, and a name test never matches one.
  EXPECT_EQ(XmlNode(files.at(0)).selectNodes("//src").getCount(), 0);
  // Strings are copies of the values, so they can be returned after the attribute nodes are gone,
  // unlike the node lists asked for below.
  EXPECT_EQ(Strs(root.selectStrings("//file/@src")), std::vector<std::string>{"a.css"});
  // An attribute that is present but empty gives one empty string, not an empty list.
  EXPECT_EQ(Strs(root.selectStrings("//file/@empty")), std::vector<std::string>{""});
  EXPECT_EQ(Str(root.evaluateString("//file/@src")), "a.css");
  // The predicate can test @src because attribute nodes exist while the query runs; the result
  // holds the element alone.
  EXPECT_EQ(root.selectNodes("//file[@src='a.css']").getCount(), 1);
  // Attribute nodes are gone when the query returns, so a node list never holds one
  // (nor the text inside one).
  EXPECT_EQ(root.selectNodes("//file/@src").getCount(), 0);
  EXPECT_EQ(root.selectNodes("//file/@src/node()").getCount(), 0);
  const MicaXPathNodeSet all = root.selectNodes("//node()");
  for (int i = 0; i < all.getCount(); ++i) EXPECT_EQ(all.at(i)->type, Element);
  EXPECT_FALSE(HasAttributeNodes(doc->root()));
}

TEST(XmlNodeTest, NormalisedText) {
  // With these option bits set, the run of three spaces inside the text must collapse to one,
  // besides the trimming at both ends.
  auto doc = Parse("<template><name>  Grey   sky </name></template>", 0xFFFF);
  EXPECT_EQ(Str(XmlNode(doc->getDocumentNode()).evaluateString("//template/name")), "Grey sky");
}

TEST(XmlNodeTest, FailuresThrowTheMessageAndLeaveTheTreeAsItWas) {
  const char text[] = "<template a=\"1\"><file src=\"x\" dst=\"y\"><src k=\"v\">s</src></file></template>";
  auto doc = Parse(text);
  // The dump is the reference for the whole test: a query that throws must take away the attribute
  // nodes it added, just like one that succeeds.
  const std::string before = xmltest::Dump(doc->root());
  XmlNode root(doc->getDocumentNode());
  // The first two expressions fail because they do not begin with a slash, the third because of
  // its axis name.
  const struct {
    const char* expression;
    const char* message;  // a prefix of the message
  } cases[] = {
      {"template/name", "Invalid MicaXPath expression: 'template/name'"},
      {"file", "Invalid MicaXPath expression: 'file'"},
      {"//nosuchaxis::file", "Invalid axis specified"},
  };
  for (const auto& c : cases) {
    // The three numbers stand for the three kinds of query, so that the cleanup after a throw is
    // checked for every one of them.
    for (int query = 0; query < 3; ++query) {
      const std::string message = Thrown([&] {
        if (query == 0) root.selectNodes(c.expression);
        if (query == 1) root.selectStrings(c.expression);
        if (query == 2) root.evaluateString(c.expression);
      });
      // Searching backwards from position 0 can match at the very start only, which makes this a
      // test for a prefix.
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.expression << " gave " << message;
      EXPECT_EQ(xmltest::Dump(doc->root()), before) << c.expression;
    }
  }
  // After nine failed queries, a valid one must still work on the same document and leave it
  // unchanged.
  EXPECT_EQ(Str(root.evaluateString("//file/@dst")), "y");
  EXPECT_EQ(xmltest::Dump(doc->root()), before);
}

TEST(XmlNodeTest, EmptyHandlesAnswerNothing) {
  // A document that was never parsed gives an empty handle, on which queries return empty results
  // instead of throwing.
  XmlDocument unparsed(0, true, 1);
  XmlNode none(unparsed.getDocumentNode());
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(none.selectNodes("//a").getCount(), 0);
  EXPECT_EQ(Str(none.evaluateString("//a")), "");
  EXPECT_TRUE(none.appendChild(Element).isEmpty());

  auto doc = Parse("<a x=\"1\">t</a>");
  XmlNodeHandle document = doc->getDocumentNode();
  ASSERT_EQ(document.getChildCount(), 1u);
  XmlNodeHandle a = document.getChild(0);
  EXPECT_STREQ(a.getNodeData()->name, "a");
  EXPECT_EQ(a.getAttributeCount(), 1u);
  EXPECT_STREQ(a.getAttribute(0).getAttributeData()->value, "1");
  // The element has one attribute, so index 1 is the first one out of range; it gives an empty
  // handle.
  EXPECT_TRUE(a.getAttribute(1).isEmpty());

  XmlNodeHandle missing = document.getChild(1);
  EXPECT_TRUE(missing.isEmpty());
  EXPECT_EQ(missing.getChildCount(), 0u);
  EXPECT_TRUE(missing.getChild(0).isEmpty());
  const XmlNodeHandle copy = missing;  // its own empty node, not the original's
  EXPECT_TRUE(copy.isEmpty());
  // This handle starts on a real node, so the assignment has to replace that node with the empty
  // state.
  XmlNodeHandle assigned(doc->root());
  assigned = missing;
  EXPECT_TRUE(assigned.isEmpty());
  EXPECT_TRUE(XmlNode(missing).selectNodes("//a").getCount() == 0);
}

TEST(XmlNodeTest, AppendChildOnlyOnDocumentAndElements) {
  auto doc = Parse("<a>t<!--c--></a>", parseComments);
  XmlNodeHandle document = doc->getDocumentNode();
  XmlNodeHandle a = document.getChild(0);
  XmlNodeHandle text = a.getChild(0);
  ASSERT_EQ(text.getNodeData()->type, Text);
  EXPECT_TRUE(text.appendChild(Element).isEmpty());
  EXPECT_TRUE(a.getChild(1).appendChild(Element).isEmpty());  // comment

  // An appended node has no name or value yet, and its in-place flags are 0, so text stored in it
  // later counts as heap memory. copyNodeText fills the name and the value below, after which the
  // query finds them like parsed text.
  XmlNodeHandle b = a.appendChild(Element);
  ASSERT_FALSE(b.isEmpty());
  EXPECT_EQ(b.getNodeData()->nameInPlace, 0);
  EXPECT_EQ(b.getNodeData()->valueInPlace, 0);
  EXPECT_TRUE(copyNodeText(&b.getNodeData()->name, "b", &b.getNodeData()->nameInPlace));
  XmlNodeHandle bText = b.appendChild(Text);
  EXPECT_TRUE(copyNodeText(&bText.getNodeData()->value, "added", &bText.getNodeData()->valueInPlace));
  // The appended comment gets no value, so the dump below lists it as a bare Comment at the end of
  // the document.
  EXPECT_FALSE(document.appendChild(Comment).isEmpty());
  EXPECT_EQ(Str(XmlNode(document).evaluateString("//a/b")), "added");
  EXPECT_EQ(xmltest::Dump(doc->root()),
            "Document{Element:a{Text=\"t\",Comment=\"c\",Element:b{Text=\"added\"}},Comment}");
}

// New text reuses the current buffer when it fits and goes into a heap copy when it does not.
// "abc" needs more room than "ab" offers, so the slot gets a copy and the flag becomes 0, while
// "xy" fits into "abcdef" and the flag keeps its value. An empty text succeeds without touching
// the slot, so "abc" stays "abc".
TEST(XmlNodeTest, CopyNodeText) {
  char inPlaceText[] = "abcdef";
  struct Case {
    const char* start;  // null: no text yet
    bool inPlace;
    const char* text;
    const char* expected;
    bool copied;  // a fresh heap copy (in-place flag cleared)
  } cases[] = {
      {nullptr, true, "abc", "abc", true},
      {"ab", false, "abc", "abc", true},
      {"ab", true, "abc", "abc", true},  // the in-place text is not freed
      {"abcdef", false, "xy", "xy", false},
      {"abcdef", true, "xy", "xy", false},
      {"abc", false, "", "abc", false},
      {nullptr, true, "", nullptr, false},
  };
  for (const auto& c : cases) {
    char* slot = nullptr;
    if (c.start != nullptr) {
      // In-place rows point into the local array, which must never be freed. The others need a
      // strdup copy, because the function may free the old text when it replaces it.
      slot = c.inPlace ? std::strcpy(inPlaceText, c.start) : strdup(c.start);
    }
    uint8_t flag = c.inPlace ? 1 : 0;
    EXPECT_TRUE(copyNodeText(&slot, c.text, &flag));
    if (c.expected == nullptr) {
      EXPECT_EQ(slot, nullptr);
    } else {
      EXPECT_STREQ(slot, c.expected);
    }
    EXPECT_EQ(flag, c.copied ? 0 : (c.inPlace ? 1 : 0)) << c.text;
    // A flag of 0 means that the slot owns heap memory, either the strdup copy from above or a new
    // one; with the flag set, the slot points into the local array or is null.
    if (!flag) std::free(slot);
  }
  char* slot = nullptr;
  uint8_t flag = 1;
  // Each of the three pointers is null in turn. The call must report failure, and the slot must
  // still be null afterwards.
  EXPECT_FALSE(copyNodeText(nullptr, "a", &flag));
  EXPECT_FALSE(copyNodeText(&slot, nullptr, &flag));
  EXPECT_FALSE(copyNodeText(&slot, "a", nullptr));
  EXPECT_EQ(slot, nullptr);
}

// ---- Walks -------------------------------------------------------------------------

class RecordingWalker : public XmlTreeWalker {
 public:
  std::string log;
  int stopAfter = -1;  // forEach calls before the walk is stopped; -1 never

  bool begin(XmlNodeHandle& node) override {
    log += "begin(" + Name(node) + ") ";
    return true;
  }
  bool forEach(XmlNodeHandle& node) override {
    log += Name(node) + "@" + std::to_string(depth()) + " ";
    // The counter is lowered before the comparison: with 3, the first two calls see 2 and 1 and go
    // on, and the third sees 0 and stops. A negative start skips the countdown.
    return stopAfter < 0 || --stopAfter > 0;
  }
  bool end(XmlNodeHandle& node) override {
    log += "end(" + Name(node) + ")";
    return true;
  }

 private:
  // An element is logged by its name and a text by its value; a node with neither, such as the
  // document, appears as a slash.
  static std::string Name(const XmlNodeHandle& node) {
    const XmlNodeData* data = node.getNodeData();
    if (data == nullptr) return "empty";
    if (data->name != nullptr) return data->name;
    return data->value != nullptr ? data->value : "/";
  }
};

TEST(XmlNodeTest, TraverseVisitsChildrenDepthFirst) {
  auto doc = Parse("<a><b>t</b><c><d/></c></a>");
  XmlNodeHandle document = doc->getDocumentNode();
  RecordingWalker walker;
  EXPECT_TRUE(document.traverse(walker));
  EXPECT_EQ(walker.log, "begin(/) a@1 b@2 t@3 c@2 d@3 end(/)");
  EXPECT_EQ(walker.depth(), 0);

  RecordingWalker stopped;
  // The third node visited is the text t. Stopping there makes traverse return false, and the log
  // shows that end is not called in that case.
  stopped.stopAfter = 3;
  EXPECT_FALSE(document.traverse(stopped));
  EXPECT_EQ(stopped.log, "begin(/) a@1 b@2 t@3 ");
  EXPECT_EQ(stopped.depth(), 0);  // ready to walk again

  RecordingWalker onEmpty;
  XmlNodeHandle empty = document.getChild(5);
  // On an empty handle begin and end still run, forEach does not, and the walk counts as
  // completed.
  EXPECT_TRUE(empty.traverse(onEmpty));
  EXPECT_EQ(onEmpty.log, "begin(empty) end(empty)");
}

TEST(XmlNodeTest, ExpanderAndRemoverWalks) {
  auto doc = Parse("<?pi p=\"1\"?><a x=\"1\" y=\"\"><b z=\"2\">t</b></a>", parsePI);
  const std::string before = xmltest::Dump(doc->root());
  XmlNodeHandle document = doc->getDocumentNode();
  // Every attribute of an element turns into a pseudo node with a text child. For y, which is
  // empty, the text child is still made but has no value.
  XmlAttributeExpander expander;
  EXPECT_TRUE(document.traverse(expander));
  // Attribute nodes follow the real children; a processing instruction gets none.
  EXPECT_EQ(xmltest::Dump(doc->root()),
            "Document{PI:pi(p=\"1\"),Element:a(x=\"1\" y=\"\"){Element:b(z=\"2\"){Text=\"t\","
            "Pseudo:z{Text=\"2\"}},Pseudo:x{Text=\"1\"},Pseudo:y{Text}}}");
  // The remover has to undo the expansion exactly, real children and attributes included, so the
  // dump must equal the one taken before.
  XmlAttributeRemover remover;
  EXPECT_TRUE(document.traverse(remover));
  EXPECT_EQ(xmltest::Dump(doc->root()), before);
}

// Runs body on a thread with a small stack, so that a walk recursing on the depth of
// a deep tree overflows it.
void OnSmallStack(void (*body)(void*), void* argument) {
  // A thread takes a single pointer, so the function and its argument travel together in this
  // struct. It lives in this stack frame, which is why the join at the end must come before the
  // return.
  struct Call {
    void (*body)(void*);
    void* argument;
  } call{body, argument};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // 256 KiB shared among the 20000 levels of the deep tree leaves about 13 bytes for each, too
  // little for a function call per level.
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, [](void* p) -> void* {
              auto* c = static_cast<Call*>(p);
              c->body(c->argument);
              return nullptr;
            }, &call), 0);
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
}

TEST(XmlNodeTest, DeepTreesWalkAndQueryWithoutRecursion) {
  constexpr int kDepth = 20000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<n k=\"v\">";
  text += "<leaf>deep</leaf>";
  for (int i = 0; i < kDepth; ++i) text += "</n>";
  auto doc = Parse(text);
  // The thread just fills in this struct, and the expectations run after it has been joined.
  // walked starts as false, so a thread that could not be started also fails the test.
  struct Outcome {
    XmlDocument* doc;
    std::string leaf;
    bool walked = false;
  } outcome{doc.get(), "", false};
  OnSmallStack([](void* p) {
    auto* o = static_cast<Outcome*>(p);
    XmlNode root(o->doc->getDocumentNode());
    XmlAttributeExpander expander;
    o->walked = root.traverse(expander);
    XmlAttributeRemover remover;
    // The remover runs only if the expander finished, so walked ends up true just when both walks
    // were completed.
    o->walked = o->walked && root.traverse(remover);
    o->leaf = Str(root.evaluateString("//leaf"));
  }, &outcome);
  EXPECT_TRUE(outcome.walked);
  EXPECT_EQ(outcome.leaf, "deep");
  EXPECT_FALSE(HasAttributeNodes(doc->root()));
}

// ---- Against xmllint ----------------------------------------------------------------

bool HaveXmllint() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The bound includes the size itself, so a PATH that ends in a colon gives one last empty entry,
  // which is skipped. For "/usr/bin:/bin" the first colon is at 8, so the second entry starts at 9
  // and, having no colon after it, ends the loop.
  while (start <= dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && access((dir + "/xmllint").c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

// Runs xmllint --xpath expression file (no shell) and returns what it wrote to its
// standard output ("" when the set is empty).
std::string RunXmllint(const std::string& expression, const char* file) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in order. The write end must become its standard output
  // before both pipe ends are closed, or there would be nothing left to duplicate.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  // The tool's own messages are thrown away, so they neither mix with the result nor clutter the
  // test log.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The argument array wants writable char pointers, so each argument gets a named string that
  // lives until the spawn call is done.
  std::string xpathFlag = "--xpath";
  std::string program = "xmllint";
  std::string expr = expression;
  std::string path = file;
  char* argv[] = {program.data(), xpathFlag.data(), expr.data(), path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "xmllint", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write end before it reads: as long as one is open, read never
  // reports the end of the data and the loop below would hang.
  close(pipeEnds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  // After a failed spawn there is no child, so waitpid must not be reached.
  if (spawned != 0) return "spawn failed";
  int status = 0;
  // The wait comes after the reading, because a child with more output than the pipe can hold
  // would block and never exit. The status is not looked at; callers judge by the output alone.
  waitpid(pid, &status, 0);
  return out;
}

// The values of every name="..." in xmllint's listing of attribute nodes.
std::vector<std::string> ListedValues(const std::string& listing, const std::string& name) {
  std::vector<std::string> values;
  // The space in front keeps "id" from matching the tail of a longer attribute name. The name goes
  // into the pattern unescaped, so it must not contain characters special to regular expressions.
  const std::regex pattern(" " + name + "=\"([^\"]*)\"");
  for (std::sregex_iterator it(listing.begin(), listing.end(), pattern), endIt; it != endIt; ++it)
    values.push_back((*it)[1]);
  return values;
}

// Every element carries an id, so that a selected element can be named on both sides.
const char kOracleDocument[] =
    "<r id=\"r\">"
    "<a id=\"a1\" k=\"x\"><b id=\"b1\">one</b><b id=\"b2\" k=\"y\">two</b><c id=\"c1\"/></a>"
    "<a id=\"a2\"><b id=\"b3\">three</b><d id=\"d1\"><b id=\"b4\">four</b></d></a>"
    "<a id=\"a3\" k=\"x\"><c id=\"c2\"><c id=\"c3\"/></c></a>"
    "</r>";

TEST(XmlNodeTest, AgreesWithXmllint) {
  if (!HaveXmllint()) GTEST_SKIP() << "xmllint is not installed";
  // Unlike in Parse, the file stays in scope for the whole test, because xmllint opens it again
  // for every expression.
  xmltest::TempFile file(kOracleDocument);
  XmlDocument doc(0, true, 1);
  ASSERT_TRUE(doc.parseFile(file.path(), trimText));
  XmlNode root(doc.getDocumentNode());

  // Expressions that select elements: compared by the ids of the selected elements.
  const char* const elementPaths[] = {
      "/r",
      "/r/a",
      "/r/a/b",
      "/r/*/c",
      "//b",
      "//c",
      "//a//b",
      "//d/b",
      "/r/a[2]",
      "/r/a[2]/b[1]",
      "/r/a/b[1]",
      "/r/a/b[2]",
      "/r/a[4]",
      "/r/a[@k='x']",
      "//b[1]",
      "//b[2]",
      "/r//b[1]",
      "//a[@k='x'][2]",
      "//b[@k='y']",
      "//a[@k='x']/c",
      "/r/a[count(b)=2]",
      "/r/a[count(c)=1]",
      "/r/a/b[last()]",
      "/r/a[last()]",
      "/r/a[position()=last()]",
      "/r/a[position()=2]",
      "/r/a[position()=1+1]",
      "/r/a[position()=3 - 1]",
      "/r/a[last() - 1]",
      "/r/a[count(b) + 1=3]",
      "/r/a[string-length(b/text())=5]",
      "/r/a[string-length(concat(b/text(),'-',c/text()))=4]",
      "/r/a[concat(b/text(),'-x')='one-x']",
      "/r/a[b='three']",  // a2's first b holds the text (only the first one counts here)
      "/r/a[b/text()='three']",
      "//nothing",
  };
  // "/@id" is added for xmllint alone, while our side reads the id from each selected element, so
  // both lists hold ids and must agree in order too. "//b[1]" means the first b within each
  // parent, which gives b1, b3 and b4, not just b1.
  for (const char* path : elementPaths) {
    MicaXPathNodeSet ours;
    // The result is assigned to a variable outside the lambda so that it outlives the call; after
    // a throw it stays empty, and the message is shown by the next check.
    const std::string failure = Thrown([&] { ours = root.selectNodes(path); });
    EXPECT_EQ(failure, "no throw") << path;
    std::vector<std::string> ourIds;
    for (int i = 0; i < ours.getCount(); ++i) ourIds.push_back(AttributeValue(ours.at(i), "id"));
    EXPECT_EQ(ourIds, ListedValues(RunXmllint(std::string(path) + "/@id", file.path()), "id")) << path;
  }

  // Expressions that select attributes: compared by value.
  const struct {
    const char* path;
    const char* name;
  } attributePaths[] = {
      {"//a/@k", "k"},
      {"/r/a[2]/b/@id", "id"},
      {"//b[@k]/@k", "k"},
      {"/r/a[last()]/c/@id", "id"},
  };
  // Here both sides get the same path, since xmllint lists attributes as name="value" pairs and
  // the name picks out the values. "//a/@k" gives x twice, from a1 and a3.
  for (const auto& c : attributePaths) {
    EXPECT_EQ(Strs(root.selectStrings(c.path)), ListedValues(RunXmllint(c.path, file.path()), c.name))
        << c.path;
  }
  EXPECT_FALSE(HasAttributeNodes(doc.root()));
}

}  // namespace
