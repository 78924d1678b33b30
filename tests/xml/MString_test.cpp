/*
 * Checks the MString value type: slices that share their source's buffer, clamped arguments,
 * searching and comparing, number parsing, joining, and exceptions that carry such strings.
 * Results are mostly turned into std::string by Text() before they are compared, while pointer
 * comparisons show whether a buffer is shared or new. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xml/Exception.h"
#include "xml/MString.h"

namespace {

using mica::common::MString;

// Takes exactly GetLength() characters, because a slice such as "exa" of "example" has no
// terminator at its own end. The null check covers strings that have no buffer.
std::string Text(const MString& s) { return std::string(s.GetData() ? s.GetData() : "", s.GetLength()); }

TEST(MString, SlicesOutliveTheirSource) {
  // Held by pointer so that the test can destroy the source at a chosen moment while its slices
  // are still in use.
  auto source = std::make_unique<MString>("example");
  const char* start = source->GetData();
  MString mid = source->Mid(2);
  MString left = source->Left(3);
  MString trimmed = MString("  ab  ").Trim();  // the source is a temporary
  EXPECT_EQ(mid.GetData(), start + 2);  // a view, no copy
  EXPECT_EQ(left.GetData(), start);
  // From here on the slices are the only holders of the buffer, so the reads below work only if
  // each slice keeps it alive.
  source.reset();
  EXPECT_EQ(Text(mid), "ample");
  EXPECT_EQ(Text(left), "exa");
  EXPECT_EQ(Text(trimmed), "ab");
  // A slice is not terminated at its own length: joining must respect its length.
  EXPECT_EQ(Text(left + mid), "exaample");
  // A slice of a slice counts from the start of that slice: position 1 in "exa" is "x".
  EXPECT_EQ(Text(MString("<") + left.Mid(1, 1) + ">"), "<x>");
  // Assigning to mid afterwards must not reach the copy, although both showed the same buffer.
  MString copy = mid;
  mid = "other";
  EXPECT_EQ(Text(copy), "ample");
}

TEST(MString, SlicesClampTheirArguments) {
  const MString abc("abc"), example("example");
  // A count of -1 in Mid means the rest of the text, any lower one gives nothing. A negative start
  // moves to 0 with the count unchanged, so Mid(-3, 2) of "abc" is "ab". Trimming removes ASCII
  // white space but leaves byte 0xA0.
  struct Case { MString got; const char* want; };
  const Case cases[] = {
      {abc.Left(10), "abc"},        {abc.Left(-1), ""},          {abc.Left(0), ""},
      {abc.Left(2), "ab"},          {abc.Mid(5, 2), ""},         {abc.Mid(1, -5), ""},
      {abc.Mid(-3, 2), "ab"},       {abc.Mid(1, 99), "bc"},      {abc.Mid(1, -1), "bc"},
      {example.Mid(2), "ample"},    {abc.DropRight(1), "ab"},    {abc.DropRight(5), ""},
      {abc.DropRight(-2), "abc"},   {MString().Mid(0), ""},      {MString().Left(3), ""},
      {MString(" \t a b \n").Trim(), "a b"}, {MString(" a ").TrimLeft(), "a "},
      {MString(" a ").TrimRight(), " a"},    {MString(" \t\v\f\r\n").Trim(), ""},
      {MString("\xa0x\xa0").Trim(), "\xa0x\xa0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.got), c.want);
  EXPECT_EQ(MString(" \t ").Trim().GetLength(), 0);
}

TEST(MString, Queries) {
  const MString abc("abc"), empty;
  // An empty needle is never found, although every string starts with the empty text.
  EXPECT_EQ(abc.Find(""), -1);
  EXPECT_EQ(abc.Find("c", -3), 2);
  EXPECT_EQ(abc.Find("bc", 2), -1);
  EXPECT_EQ(abc.Find("bc"), 1);
  EXPECT_EQ(abc.Find("c", 3), -1);
  EXPECT_EQ(abc.Find("abcd"), -1);
  EXPECT_EQ(empty.Find("a"), -1);
  // The search begins at 2, so the match at 1 is passed over. If the slice's length were ignored,
  // the needle would be "abc" and nothing would be found.
  EXPECT_EQ(MString("xabcab").Find(abc.Left(2), 2), 4);  // needle is a slice
  EXPECT_TRUE(empty.StartsWith(""));
  EXPECT_FALSE(empty.StartsWith("a"));
  EXPECT_TRUE(abc.StartsWith("ab"));
  EXPECT_FALSE(abc.StartsWith("abcd"));
  EXPECT_TRUE(abc.StartsWith(MString("abd").Left(2)));
  EXPECT_TRUE(abc.EndsWith("bc"));
  EXPECT_FALSE(abc.EndsWith("ab"));
  // When one text is the start of the other, the result is exactly 1 or -1. For differing
  // characters only the sign is checked.
  EXPECT_EQ(abc.Compare("ab"), 1);
  EXPECT_LT(abc.Compare("abd"), 0);
  EXPECT_EQ(abc.Compare("abc"), 0);
  EXPECT_EQ(abc.Compare("abcd"), -1);
  EXPECT_EQ(abc.Compare(MString("abcd").Left(3)), 0);
  EXPECT_EQ(empty.Compare(""), 0);
  EXPECT_EQ(*abc.At(1), 'b');
}

TEST(MString, Numbers) {
  struct Case { const char* text; bool integer; bool number; double value; };
  const Case cases[] = {
      {"12", true, true, 12},       {"12.5", false, true, 12.5}, {" 12 ", false, false, 12},
      {" 12", true, true, 12},      {"1e3", false, true, 1000},  {"", false, false, 0},
      {"12abc", false, false, 12},  {"-7", true, true, -7},      {"0x10", false, false, 0},
      {"inf", false, false, 0},     {"nan", false, false, 0},    {".5", false, true, 0.5},
  };
  for (const Case& c : cases) {
    MString s(c.text);
    EXPECT_EQ(s.IsInteger(10), c.integer) << c.text;
    EXPECT_EQ(s.IsNumber(), c.number) << c.text;
    EXPECT_EQ(s.ToDouble(), c.value) << c.text;
  }
  EXPECT_TRUE(MString("ff").IsInteger(16));
  // An unusable base gives false instead of an error.
  EXPECT_FALSE(MString("ff").IsInteger(99));
  std::string digits(130, '1');
  EXPECT_FALSE(MString(digits.c_str()).IsNumber());  // longer than 129 characters
  EXPECT_EQ(MString(std::string(129, '1').c_str()).IsInteger(10), true);
  EXPECT_GT(MString((digits + "x").c_str()).ToDouble(), 1e128);
  // The exponent has three digits, where printf on Linux would write two.
  EXPECT_EQ(Text(MString(1.5)), "1.500000e+000");
  EXPECT_EQ(Text(MString(3.5)), "3.500000e+000");
  EXPECT_EQ(Text(MString(-7)), "-7");
  EXPECT_EQ(Text(MString('q')), "q");
}

TEST(MString, ConcatenationSharesOrCopies) {
  MString x("x");
  MString joined = "" + x;  // empty text + string: the right operand's buffer
  EXPECT_EQ(joined.GetData(), x.GetData());
  MString copied = x + "";  // string + empty text: a new buffer
  EXPECT_NE(copied.GetData(), x.GetData());
  EXPECT_EQ(Text(copied), "x");
  // A joined string is terminated at its own length, unlike a slice.
  EXPECT_EQ(copied.GetData()[1], '\0');
  MString s("ab");
  // keep shares the text of s at this point, so appending has to give s a buffer of its own.
  MString keep = s;
  s += "cd";
  s += MString("ef");
  EXPECT_EQ(Text(s), "abcdef");
  EXPECT_EQ(Text(keep), "ab");  // other holders keep the old text
  EXPECT_EQ(Text(MString() + MString()), "");
  EXPECT_EQ(Text(MString(nullptr)), "");
  MString self("abc");
  // The new text lies inside the buffer being replaced, so it must be copied before that buffer is
  // released.
  self = self.GetData() + 1;  // assigning text from its own buffer
  EXPECT_EQ(Text(self), "bc");
  self = self;
  EXPECT_EQ(Text(self), "bc");
}

TEST(MString, ExceptionsCarryNameAndMessage) {
  using mica::common::Exception;
  using mica::ext::xml::MicaXPathException;
  using mica::ext::xml::XmlException;
  try {
    // Caught below through the base class by reference, so the name of the thrown class is
    // preserved.
    throw MicaXPathException(MString("Invalid MicaXPath expression: '") + "a/b" + "'");
  } catch (const XmlException& e) {
    EXPECT_EQ(Text(e.GetName()), "MicaXPathException");
    EXPECT_EQ(Text(e.GetMessage()), "Invalid MicaXPath expression: 'a/b'");
    Exception sliced(e);  // a copy takes the class of its constructor
    EXPECT_EQ(Text(sliced.GetName()), "Exception");
    EXPECT_EQ(Text(sliced.GetMessage()), Text(e.GetMessage()));
  }
  XmlException x(MString("m"));
  EXPECT_EQ(Text(x.GetName()), "XmlException");
  try {
    // The thrown object is a copy of the MString, so a handler for XmlException would not catch
    // it.
    throw x.GetMessage();  // the queries rethrow the message itself
  } catch (const MString& m) {
    EXPECT_EQ(Text(m), "m");
  }
}

}  // namespace
