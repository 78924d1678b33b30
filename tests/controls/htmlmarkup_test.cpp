// The markup reader of the HTML drawer: runs and tags, and a tag's name, value and
// attributes.
#include <gtest/gtest.h>

#include <string>

#include "batch/imagefilelist.h"
#include "controls/HtmlDrawer.h"
#include "controls/HtmlTag.h"

namespace {

// Every token as "run|<tag>" pieces, e.g. "ab|<b>|cd".
std::string Cut(const std::string& text, bool controlCharsAsTags = true) {
  HtmlTokenReader reader(controlCharsAsTags);
  std::string out;
  size_t position = 0;
  HtmlToken token;
  while (reader.Next(text, &position, &token)) {
    if (!token.run.empty()) out += (out.empty() ? "" : "|") + token.run;
    if (token.hasTag) out += (out.empty() ? "<" : "|<") + token.tag + ">";
  }
  return out;
}

// A tag as "name/value[attr=value,...]" with a leading "/" for a closing tag.
std::string Read(const std::string& text) {
  const HtmlTag tag = HtmlTag::Parse(text);
  std::string out = (tag.closing ? "/" : "") + tag.name;
  if (tag.hasValue) out += "=" + tag.value;
  out += "[";
  for (size_t i = 0; i < tag.attributes.size(); ++i)
    out += (i ? "," : "") + tag.attributes[i].name + "=" + tag.attributes[i].value;
  return out + "]";
}

}  // namespace

TEST(HtmlMarkup, CutsTextIntoRunsAndTags) {
  const struct {
    const char* text;
    const char* cut;
  } kCases[] = {
      {"plain text", "plain text"},
      {"a<b>bold</b>c", "a|<b>|bold|</b>|c"},
      {"<<b>>", "<b>>"},                      // "<<" is one "<"; ">" is ordinary
      {"x<", "x<"},                           // a "<" at the end is a literal one
      {"a<<<i>b", "a<|<i>|b"},
      {"a<font color=red", "a|<font color=red>"},  // unterminated tag runs to the end
      {"<>x", "<>|x"},
      {"  two  spaces  ", "  two  spaces  "},
      {"a&b &lt;i&gt; &amp;lt; &quot;q&quot; &nbsp;", "a&b <i> &lt; \"q\" &nbsp;"},
      {"&lt;b&gt;x", "<b>x"},                 // a decoded "<" never opens a tag
      {"a\tb\nc\rd", "a|<\t>|b|<\n>|c|<\r>|d"},
      {"<b\nx>", "<b\nx>"},                   // inside a tag a line feed is text of the tag
  };
  for (const auto& c : kCases) EXPECT_EQ(Cut(c.text), c.cut) << c.text;
  EXPECT_EQ(Cut("a\r\nb\tc", false), "abc");  // dropped, not turned into spaces
}

TEST(HtmlMarkup, ReadsTagNamesValuesAndAttributes) {
  const struct {
    const char* text;
    const char* read;
  } kCases[] = {
      {"b", "b[]"},
      {"  /B  ", "/B[]"},
      {"br=3", "br=3[]"},
      {"/br = 2", "/br=2[]"},
      {"font Color=Red FACE=\"Times New Roman\" size=3", "font[Color=Red,FACE=Times New Roman,size=3]"},
      {"png file=\"/Pictures/Logo.PNG\"", "png[file=/Pictures/Logo.PNG]"},
      {"a href = Http://Example.org/A", "a[href=Http://Example.org/A]"},
      {"a href=\"unterminated", "a[href=]"},
      {"a href=\"\" msg=", "a[href=,msg=]"},
      {"ilst mask index=2", "ilst[mask=,index=2]"},
      {"td colspan=2 \"stray\" .x=1 -y", "td[colspan=2,stray\"=,.x=1,y=]"},
      {"", "[]"},
      {"=5 x", "=5[x=]"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Read(c.text), c.read) << c.text;
  const HtmlTag tag = HtmlTag::Parse("font COLOR=a color=b");
  ASSERT_NE(tag.Find("color"), nullptr);
  EXPECT_EQ(*tag.Find("Color"), "a");  // the first of two
  EXPECT_EQ(tag.Find("face"), nullptr);
}

TEST(HtmlMarkup, EscapedOutsideTextStaysOneRun) {
  const std::string name = "<b>Cam & \"Co\"</b> <img src=x> <<";
  const CString escaped = EscapeTooltipText(name.c_str());
  EXPECT_EQ(Cut(escaped.str()), name);
  EXPECT_EQ(Cut(("<b>" + escaped + "</b>").str()), "<b>|" + name + "|</b>");
}
