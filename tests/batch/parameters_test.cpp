/*
 * Exercises the parameter kinds one by one: direct setters and getters, the text line each writes
 * and parses, and the value it keeps in the registry. The helpers at the top read a parameter
 * through its base class and start from marker values, so a getter that does not answer shows up
 * in the result. OneOfEach supplies one filled parameter per concrete kind to the round trips and
 * to the missing-value test. Tests on the RegistryParamTest fixture write and read under Key() and
 * inspect or plant raw values beside the parameters; the plain tests do not touch the registry.
 */
#include "batch/parameters.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <sstream>
#include <string>

#include "tests/support/registry_sandbox.h"

namespace {

using RegistryParamTest = gk::test::RegistrySandbox;

// Builds a parameter of kind T under the given name. The name matters to the text and registry
// tests, because it begins the text line and is the value name in the registry.
template <typename T>
T Named(const char* name) {
  T p;
  p.SetName(name);
  return p;
}

// Collects what WriteText puts out. The base kind writes nothing, which shows as an empty string.
std::string TextLine(const CGenericParameter& p) {
  std::ostringstream out;
  p.WriteText(out);
  return out.str();
}

// Returns -12345 when the kind leaves GetInt unanswered, so a missing answer cannot be mistaken
// for a stored 0.
int IntOf(const CGenericParameter& p) {
  int v = -12345;
  p.GetInt(v);
  return v;
}

// The marker has a non-zero top byte, which RGB() does not produce, so it cannot be confused with
// a real colour.
COLORREF ColorOf(const CGenericParameter& p) {
  COLORREF v = 0xDEADBEEF;
  p.GetColor(v);
  return v;
}

// The start value is false, so a false result means either a stored false or a kind that does not
// answer GetBool. Only a true result proves that the getter answered.
bool BoolOf(const CGenericParameter& p) {
  bool v = false;
  p.GetBool(v);
  return v;
}

// Hands back -1 when GetFloat is not answered. A float parameter can hold -1 too, so the marker is
// telling only for values other than -1.
float FloatOf(const CGenericParameter& p) {
  float v = -1.0f;
  p.GetFloat(v);
  return v;
}

// The marker text keeps an unanswered getter apart from an empty string, which is a valid value
// and what a string without a set default resets to.
CString StringOf(const CGenericParameter& p) {
  CString v = "untouched";
  p.GetString(v);
  return v;
}

// One parameter of every kind, each holding a value other than its default.
struct OneOfEach {
  CBooleanParameter b = Named<CBooleanParameter>("EnableShadow");
  CColorParameter c = Named<CColorParameter>("BackgroundColor");
  CFloatParameter f = Named<CFloatParameter>("Ratio");
  CIntegerParameter i = Named<CIntegerParameter>("Width");
  CStringParameter s = Named<CStringParameter>("MarkerFilePath");
  // Lets tests loop over the kinds through the base class. The pointers aim at this object's own
  // members, so a copy of the struct would still point into the original; use it in place.
  CGenericParameter* all[5] = {&b, &c, &f, &i, &s};

  // The colour and the float need a range because their ParseText checks one, and an unset range
  // admits only black or zero. The integer gets none, since neither its parsing nor its registry
  // read checks it.
  OneOfEach() {
    b.SetBool(true, true);
    c.SetRange(0, 0xFFFFFF);
    c.SetColor(RGB(12, 34, 56), true);
    f.SetRange(-10.0f, 10.0f);
    f.SetFloat(-0.1f);
    i.SetInt(-42);
    s.SetString("{APP_PATH}/Masks/Привет b.png");
  }
};

// A fresh parameter starts with both flag bits set, giving 3. The colour alone reports kind 2; the
// registry type is what separates the string from the numeric kinds.
TEST(ParameterKinds, FreshObjectsCarryKindNameFlagsAndRegistryType) {
  struct Row {
    std::unique_ptr<CGenericParameter> p;
    const char* name;
    DWORD type;
    uint32_t kind;
  };
  Row rows[] = {
      {std::make_unique<CGenericParameter>(), "generic param", 0, 1},
      {std::make_unique<CBooleanParameter>(), "Boolean Parameter", REG_DWORD, 1},
      {std::make_unique<CColorParameter>(), "ColorParameter", REG_DWORD, 2},
      {std::make_unique<CFloatParameter>(), "Float Parameter", REG_DWORD, 1},
      {std::make_unique<CIntegerParameter>(), "integer param", REG_DWORD, 1},
      {std::make_unique<CStringParameter>(), "String Parameter", REG_SZ, 1},
  };
  // Taken by reference because a row owns its parameter through a unique_ptr and cannot be copied.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.p->GetName(), row.name);
    EXPECT_EQ(row.p->GetFlags(), 3u);
    EXPECT_EQ(row.p->GetRegistryType(), row.type);
    EXPECT_EQ(row.p->GetKind(), row.kind);
  }
}

// Clearing wipes the whole flag word, not just the preset bit, and setting adds only 2. The word
// therefore goes 3, 0, 2, 2, and a clear followed by a set does not bring back the initial 3.
TEST(ParameterKinds, PresetFlagOrsInTwoOrClearsTheWord) {
  CIntegerParameter p;
  p.SetPresetFlag(false);
  EXPECT_EQ(p.GetFlags(), 0u);
  p.SetPresetFlag(true);
  EXPECT_EQ(p.GetFlags(), 2u);
  p.SetPresetFlag(true);
  EXPECT_EQ(p.GetFlags(), 2u);
}

// Calls all the setters on all the kinds, then reads back. A kind that took a foreign value would
// show it: the colour must still be RGB(1, 2, 3) after SetFloat and SetInt have run on it.
TEST(ParameterKinds, MismatchedGettersAndSettersDoNothing) {
  CGenericParameter base;
  CBooleanParameter b;
  CColorParameter c;
  CFloatParameter f;
  CIntegerParameter i;
  CStringParameter s;
  CGenericParameter* all[] = {&base, &b, &c, &f, &i, &s};
  // Each kind answers only its own setter (and the Boolean also SetInt).
  for (CGenericParameter* p : all) {
    p->SetString("text");
    p->SetColor(RGB(1, 2, 3), true);
    p->SetBool(true, true);
    p->SetFloat(2.5f);
    p->SetInt(7);
  }
  EXPECT_EQ(StringOf(base), "untouched");
  EXPECT_EQ(IntOf(base), -12345);
  EXPECT_EQ(ColorOf(base), 0xDEADBEEFu);
  EXPECT_EQ(FloatOf(base), -1.0f);

  EXPECT_TRUE(BoolOf(b));
  // The Boolean reports true as 1, not as the 7 that SetInt was given.
  EXPECT_EQ(IntOf(b), 1);
  EXPECT_EQ(ColorOf(b), 0xDEADBEEFu);
  EXPECT_EQ(StringOf(b), "untouched");

  EXPECT_EQ(ColorOf(c), RGB(1, 2, 3));
  EXPECT_EQ(IntOf(c), -12345);
  EXPECT_FALSE(BoolOf(c));

  EXPECT_EQ(FloatOf(f), 2.5f);
  EXPECT_EQ(IntOf(f), -12345);

  EXPECT_EQ(IntOf(i), 7);
  EXPECT_EQ(FloatOf(i), -1.0f);
  EXPECT_EQ(ColorOf(i), 0xDEADBEEFu);

  EXPECT_EQ(StringOf(s), "text");
  EXPECT_EQ(IntOf(s), -12345);

  // The Boolean's SetInt and int assignment take any non-zero as true.
  b.SetInt(0);
  EXPECT_EQ(IntOf(b), 0);
  b.SetInt(-5);
  EXPECT_TRUE(BoolOf(b));
}

TEST(ParameterKinds, AssignmentsReachOnlyTheirOwnKind) {
  CBooleanParameter b;
  CColorParameter c;
  CFloatParameter f;
  CIntegerParameter i;
  CGenericParameter* all[] = {&b, &c, &f, &i};
  // The int is assigned last, so the colour and the float have to survive it. Had 42 reached them,
  // the checks for 0x123456 and 1.5 would fail.
  for (CGenericParameter* p : all) {
    *p = COLORREF{0x123456};
    *p = 1.5f;
    *p = 42;
  }
  EXPECT_TRUE(BoolOf(b));  // from the int
  EXPECT_EQ(ColorOf(c), 0x123456u);
  EXPECT_EQ(FloatOf(f), 1.5f);
  EXPECT_EQ(IntOf(i), 42);
  b = false;
  EXPECT_FALSE(BoolOf(b));
  EXPECT_EQ(IntOf(c), -12345);
}

// Each value is first moved away from its default, so the reset has something to undo. The string
// is given no default here and falls back to empty text.
TEST(ParameterKinds, ResetToDefault) {
  CBooleanParameter b;
  b.SetDefault(true);
  b.SetBool(false, true);
  b.ResetToDefault();
  EXPECT_TRUE(BoolOf(b));

  CColorParameter c;
  c.SetDefault(RGB(9, 8, 7));
  c.SetColor(0, true);
  c.ResetToDefault();
  EXPECT_EQ(ColorOf(c), RGB(9, 8, 7));

  CIntegerParameter i;
  i.SetRange(1, 10);
  i.SetDefault(5);
  i.SetInt(99);  // setters never check the range
  EXPECT_EQ(IntOf(i), 99);
  i.ResetToDefault();
  EXPECT_EQ(IntOf(i), 5);

  CFloatParameter f;
  f.SetDefault(0.25f);
  f.SetFloat(3.0f);
  f.ResetToDefault();
  EXPECT_EQ(FloatOf(f), 0.25f);

  CStringParameter s;
  s.SetString("something");
  s.ResetToDefault();
  EXPECT_EQ(StringOf(s), "");
}

TEST(ParameterKinds, CloneCopiesEveryFieldAndIsIndependent) {
  CColorParameter c = Named<CColorParameter>("FrameColor");
  c.SetRange(0, 0xFFFFFF);
  c.SetDefault(RGB(1, 1, 1));
  // Passing false clears the persist flag, and the next call clears the preset flag word, so the
  // clone is checked with flags that differ from a fresh object's 3.
  c.SetColor(RGB(10, 20, 30), false);
  c.SetPresetFlag(false);
  auto copy = c.Clone();
  EXPECT_EQ(copy->GetName(), "FrameColor");
  EXPECT_EQ(copy->GetFlags(), 0u);
  EXPECT_EQ(copy->GetKind(), 2u);
  EXPECT_EQ(ColorOf(*copy), RGB(10, 20, 30));
  EXPECT_TRUE(copy->IsEqual(c));
  // Resetting the copy proves that the default was cloned along with the value, and the original
  // keeping its colour proves that the two share no state.
  copy->ResetToDefault();
  EXPECT_EQ(ColorOf(*copy), RGB(1, 1, 1));
  EXPECT_EQ(ColorOf(c), RGB(10, 20, 30));

  CGenericParameter base;
  base.SetName("plain");
  auto baseCopy = base.Clone();
  EXPECT_EQ(baseCopy->GetName(), "plain");
  EXPECT_FALSE(baseCopy->IsEqual(base));  // the base kind is never equal
}

TEST(ParameterKinds, IsEqualComparesValuesOfTheSameKind) {
  CIntegerParameter i1, i2;
  i1.SetInt(0x10);
  i2.SetInt(0x10);
  EXPECT_TRUE(i1.IsEqual(i2));
  i2.SetRange(5, 6);  // ranges do not take part
  EXPECT_TRUE(i1.IsEqual(i2));
  i2.SetInt(0x11);
  EXPECT_FALSE(i1.IsEqual(i2));

  CColorParameter c;
  c.SetColor(0x10, true);
  EXPECT_FALSE(c.IsEqual(i1));  // another kind with the same number
  EXPECT_FALSE(i1.IsEqual(c));

  CStringParameter s1, s2;
  s1.SetString("Path");
  s2.SetString("path");
  EXPECT_FALSE(s1.IsEqual(s2));  // case counts
  s2.SetString("Path");
  EXPECT_TRUE(s1.IsEqual(s2));

  CBooleanParameter b1, b2;
  b2.SetBool(true, false);
  // A fresh Boolean holds false, so it differs from the true in b2 until it is set as well.
  EXPECT_FALSE(b1.IsEqual(b2));
  b1.SetBool(true, true);
  EXPECT_TRUE(b1.IsEqual(b2));  // the persist flag is not part of the value

  CFloatParameter f1, f2;
  f1.SetFloat(0.5f);
  f2.SetFloat(0.5f);
  EXPECT_TRUE(f1.IsEqual(f2));
}

TEST(ParameterKinds, AssignToCopiesIntoTheSameKindOnly) {
  CIntegerParameter source;
  source.SetRange(1, 9);
  source.SetDefault(4);
  source.SetInt(7);
  CIntegerParameter target;
  source.AssignTo(target);
  EXPECT_EQ(IntOf(target), 7);
  target.ResetToDefault();
  EXPECT_EQ(IntOf(target), 4);  // the default came along

  CBooleanParameter wrongKind;
  source.AssignTo(wrongKind);
  // A 7 taken over by the Boolean would read as true, so false shows that the copy between kinds
  // was ignored.
  EXPECT_FALSE(BoolOf(wrongKind));

  CStringParameter s, t;
  s.SetString("abc");
  s.AssignTo(t);
  EXPECT_EQ(StringOf(t), "abc");

  CColorParameter c, d;
  c.SetRange(0, 0xFFFFFF);
  c.SetColor(RGB(3, 4, 5), true);
  c.AssignTo(d);
  EXPECT_EQ(ColorOf(d), RGB(3, 4, 5));
  // Without the copied range only black would fit, and this colour would return -2.
  EXPECT_EQ(d.ParseText("Red 1 Green 1 Blue 1"), 0);  // the range came along
}

// --- text lines -------------------------------------------------------------

TEST(ParameterText, LinesAndTheirRoundTrip) {
  OneOfEach kinds;
  struct Row {
    CGenericParameter* p;
    const char* line;
  };
  const Row rows[] = {
      {&kinds.b, "\tEnableShadow : True\n"},
      {&kinds.c, "\tBackgroundColor : Red 12 Green 34 Blue 56\n"},
      {&kinds.f, "\tRatio : -0.1\n"},
      {&kinds.i, "\tWidth : -42\n"},
      {&kinds.s, "\tMarkerFilePath : {APP_PATH}/Masks/Привет b.png\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(TextLine(*row.p), row.line);
    // The value part, read back into a fresh copy that was reset first, gives the
    // same line again, with LF and with CR LF endings.
    const std::string line = row.line;
    // Skips the three characters of the separator and keeps the line end: "\tWidth : -42\n" gives
    // "-42\n".
    const std::string value = line.substr(line.find(" : ") + 3);
    for (const std::string& ending : {std::string(), std::string("\r")}) {
      auto copy = row.p->Clone();
      copy->ResetToDefault();
      // Sets the Boolean to the opposite of what its line says, so parsing has to change it. The
      // other kinds ignore the call.
      copy->SetBool(false, true);
      // Swaps the line end: "-42\n" loses its last character and becomes "-42\n" again or
      // "-42\r\n".
      std::string text = value.substr(0, value.size() - 1) + ending + "\n";
      EXPECT_EQ(copy->ParseText(text.c_str()), 0);
      EXPECT_TRUE(copy->IsEqual(*row.p));
      EXPECT_EQ(TextLine(*copy), row.line);
    }
  }
  CGenericParameter base;
  EXPECT_EQ(TextLine(base), "");
  EXPECT_EQ(base.ParseText("1"), -1);
}

// The text form can lose precision: 1234567 has seven digits and is written as 1.23457e+06, which
// stands for 1234570. The registry form keeps the exact bits instead.
TEST(ParameterText, FloatLineUsesSixSignificantDigits) {
  auto f = Named<CFloatParameter>("F");
  f.SetFloat(1.0f / 3.0f);
  EXPECT_EQ(TextLine(f), "\tF : 0.333333\n");
  f.SetFloat(1234567.0f);
  EXPECT_EQ(TextLine(f), "\tF : 1.23457e+06\n");
}

// Text that is not accepted leaves the value alone and still returns 0, so the result code does
// not reveal it. Rows with such text start from the value opposite to what the word suggests:
// "true" starts at false and must stay false.
TEST(ParameterText, BooleanAcceptsExactlyTrueOrFalse) {
  struct Row {
    const char* text;
    bool start;
    bool expected;
  };
  const Row rows[] = {
      {"True", false, true},   {"False", true, false},  {"true", false, false}, {"TRUE", false, false},
      {"false", true, true},   {" True", false, false}, {"1", false, false},    {"", true, true},
      {"True\r\n", false, true}, {"False\n", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CBooleanParameter b;
    b.SetBool(row.start, true);
    EXPECT_EQ(b.ParseText(row.text), 0);
    EXPECT_EQ(BoolOf(b), row.expected);
  }
  CBooleanParameter b;
  EXPECT_EQ(b.ParseText(nullptr), 0);
}

// Reading skips leading white space, takes a sign and stops at the first character that is not a
// digit. Text without digits gives 0 and reports success, so a caller cannot tell "abc" from "0".
TEST(ParameterText, IntegerReadsLikeAtoiWithoutRangeCheck) {
  struct Row {
    const char* text;
    int expected;
  };
  const Row rows[] = {
      {"150", 150},
      {"  -7", -7},
      {"+12", 12},
      {"\t33", 33},
      {"640px", 640},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"99999", 99999},  // beyond the range 1..10 set below, kept as it is
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"99999999999999999999", std::numeric_limits<int>::max()},  // saturates
      {"-99999999999999999999", std::numeric_limits<int>::min()},
      {"15\r\n", 15},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CIntegerParameter i;
    i.SetRange(1, 10);
    // Starting at 3 shows that the rows expecting 0 really store it and do not just keep the old
    // value.
    i.SetInt(3);
    EXPECT_EQ(i.ParseText(row.text), 0);
    EXPECT_EQ(IntOf(i), row.expected);
  }
}

// Both bounds belong to the range: -1 and 10 pass, 10.5 and -1.01 return -1 and leave the 2 in
// place. Text without a number counts as 0, which is then checked like other values and fits here.
// Numbers too large for a float are refused with either sign.
TEST(ParameterText, FloatChecksItsRange) {
  struct Row {
    const char* text;
    int result;
    float expected;  // the value afterwards (starts at 2)
  };
  const Row rows[] = {
      {"3.25", 0, 3.25f},  {"-1", 0, -1.0f},   {"10", 0, 10.0f},    {"10.5", -1, 2.0f},
      {"-1.01", -1, 2.0f}, {"abc", 0, 0.0f},   {"1e3", -1, 2.0f},   {"1e400", -1, 2.0f},
      {"-1e400", -1, 2.0f}, {"nan", 0, 0.0f}, {"7\r\n", 0, 7.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CFloatParameter f;
    f.SetRange(-1.0f, 10.0f);
    f.SetFloat(2.0f);
    EXPECT_EQ(f.ParseText(row.text), row.result);
    EXPECT_EQ(FloatOf(f), row.expected);
  }
  // With no range set only zero fits.
  CFloatParameter unset;
  EXPECT_EQ(unset.ParseText("0.5"), -1);
  EXPECT_EQ(unset.ParseText("0"), 0);
}

// The words Red, Green and Blue must appear in this order and case, each followed by its number. A
// wrong word returns -1 and keeps the current colour, whereas a colour out of range returns -2 and
// takes the default. Start and default differ so that the two failures can be told apart.
TEST(ParameterText, ColorTokensOrderBytesAndRange) {
  constexpr COLORREF kStart = RGB(1, 2, 3);
  constexpr COLORREF kDefault = RGB(200, 100, 50);
  struct Row {
    const char* text;
    int result;
    COLORREF expected;
  };
  // Each number is cut to its low byte: 300 is 256 + 44 and gives 44, and -1 gives 255. Text that
  // is no number gives 0, as does a missing number after Blue.
  const Row rows[] = {
      {"Red 255 Green 255 Blue 255", 0, RGB(255, 255, 255)},
      {"Red 10 Green 20 Blue 30", 0, RGB(10, 20, 30)},
      {"  \tRed\t10  Green 20\t\tBlue 30", 0, RGB(10, 20, 30)},
      {"Red 300 Green 0 Blue 0", 0, RGB(44, 0, 0)},  // only the low byte
      {"Red -1 Green 0 Blue 0", 0, RGB(255, 0, 0)},
      {"Red 1x Green y Blue 3", 0, RGB(1, 0, 3)},
      {"Red 1 Green 2 Blue 3 and more", 0, RGB(1, 2, 3)},
      {"Red 5 Green 6 Blue 7\r\n", 0, RGB(5, 6, 7)},
      {"Red 10 Blue 30 Green 20", -1, kStart},  // Blue before Green
      {"red 10 Green 20 Blue 30", -1, kStart},
      {"Red 10 Green 20", -1, kStart},  // missing tokens count as empty
      {"Red 10 Green 20 Blue", 0, RGB(10, 20, 0)},
      {"", -1, kStart},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CColorParameter c;
    c.SetRange(0, 0xFFFFFF);
    c.SetDefault(kDefault);
    c.SetColor(kStart, true);
    EXPECT_EQ(c.ParseText(row.text), row.result);
    EXPECT_EQ(ColorOf(c), row.expected);
  }

  // The range compares the whole COLORREF as an unsigned number (blue is the high
  // byte); outside it the default is taken and -2 reported.
  const struct {
    const char* text;
    int result;
    COLORREF expected;
  } ranged[] = {
      {"Red 255 Green 255 Blue 100", 0, RGB(255, 255, 100)},  // the maximum itself
      {"Red 0 Green 0 Blue 101", -2, kDefault},
      {"Red 16 Green 0 Blue 0", 0, RGB(16, 0, 0)},  // the minimum itself
      {"Red 15 Green 0 Blue 0", -2, kDefault},
  };
  for (const auto& row : ranged) {
    SCOPED_TRACE(row.text);
    CColorParameter c;
    // As numbers the bounds are 0x000010 and 0x64FFFF. Blue 101 alone makes 0x650000, above the
    // maximum although red and green are 0; Red 15 makes 0x00000F, below the minimum.
    c.SetRange(RGB(16, 0, 0), RGB(255, 255, 100));
    c.SetDefault(kDefault);
    c.SetColor(kStart, true);
    EXPECT_EQ(c.ParseText(row.text), row.result);
    EXPECT_EQ(ColorOf(c), row.expected);
  }
  // Never given a range, only black fits.
  CColorParameter unset;
  unset.SetDefault(kDefault);
  EXPECT_EQ(unset.ParseText("Red 0 Green 0 Blue 0"), 0);
  EXPECT_EQ(unset.ParseText("Red 1 Green 0 Blue 0"), -2);
  EXPECT_EQ(ColorOf(unset), kDefault);
}

// --- registry -----------------------------------------------------------------

TEST_F(RegistryParamTest, EveryKindRoundTripsThroughTheRegistry) {
  OneOfEach kinds;
  auto& all = kinds.all;
  for (CGenericParameter* p : all) EXPECT_EQ(p->WriteRegistry(Key()), 0);

  // Stored forms: four little-endian bytes, or the text without terminator.
  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(GetValue("EnableShadow", type, bytes));
  EXPECT_EQ(type, REG_DWORD);
  // The length is given because the bytes contain zeros, at which a plain literal would end.
  EXPECT_EQ(bytes, std::string("\x01\x00\x00\x00", 4));
  ASSERT_TRUE(GetValue("BackgroundColor", type, bytes));
  // Red is the low byte of a COLORREF and so is stored first: 12, 34, 56 become 0C 22 38, followed
  // by a zero byte.
  EXPECT_EQ(bytes, std::string("\x0C\x22\x38\x00", 4));
  ASSERT_TRUE(GetValue("Width", type, bytes));
  // -42 is 0xFFFFFFD6 in two's complement, stored with its low byte first.
  EXPECT_EQ(bytes, std::string("\xD6\xFF\xFF\xFF", 4));
  ASSERT_TRUE(GetValue("Ratio", type, bytes));
  const uint32_t bits = std::bit_cast<uint32_t>(-0.1f);
  EXPECT_EQ(bytes, std::string({static_cast<char>(bits), static_cast<char>(bits >> 8),
                                static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)}));
  ASSERT_TRUE(GetValue("MarkerFilePath", type, bytes));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(bytes, std::string("{APP_PATH}/Masks/Привет b.png") + '\0');

  for (CGenericParameter* p : all) {
    SCOPED_TRACE(p->GetName());
    auto fresh = p->Clone();
    fresh->ResetToDefault();
    fresh->SetBool(false, true);
    // Guards the test itself: if the reset copy already equalled the original, a read that did
    // nothing would pass.
    ASSERT_FALSE(fresh->IsEqual(*p));
    EXPECT_EQ(fresh->ReadRegistry(Key()), 0);
    EXPECT_TRUE(fresh->IsEqual(*p));
  }
  // The base kind neither writes nor reads.
  CGenericParameter base;
  base.SetName("Base");
  EXPECT_EQ(base.WriteRegistry(Key()), 0);
  EXPECT_FALSE(HasValue("Base"));
  EXPECT_EQ(base.ReadRegistry(Key()), 0);
}

TEST_F(RegistryParamTest, MissingValuesFailAndChangeNothing) {
  Key();  // the key exists, its values do not
  OneOfEach kinds;
  for (CGenericParameter* p : kinds.all) {
    // The snapshot can be compared afterwards because these five kinds support IsEqual; the base
    // kind, which is not in the list, would be unequal even to its own clone.
    auto before = p->Clone();
    EXPECT_EQ(p->ReadRegistry(Key()), -1);
    EXPECT_TRUE(p->IsEqual(*before));
  }
}

// A stored Boolean is true only when the whole DWORD is 1, unlike SetInt, which takes any non-zero
// as true. 0x101 has a low byte of 1 and still reads as false.
TEST_F(RegistryParamTest, StoredBooleanIsTrueOnlyForOne) {
  const struct {
    DWORD stored;
    bool expected;
  } rows[] = {{0, false}, {1, true}, {2, false}, {0xFFFFFFFF, false}, {0x101, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    PutDword("Flag", row.stored);
    auto b = Named<CBooleanParameter>("Flag");
    // Starts from the opposite value, so the read must change it to pass.
    b.SetBool(!row.expected, true);
    EXPECT_EQ(b.ReadRegistry(Key()), 0);
    EXPECT_EQ(BoolOf(b), row.expected);
  }
  // A value too big for the four bytes is refused.
  PutText("Flag", "a long text");
  auto b = Named<CBooleanParameter>("Flag");
  b.SetBool(true, true);
  EXPECT_EQ(b.ReadRegistry(Key()), -1);
  EXPECT_TRUE(BoolOf(b));
}

TEST_F(RegistryParamTest, StoredColourOutOfRangeTakesTheDefault) {
  auto c = Named<CColorParameter>("Colour");
  c.SetRange(0, 0xFFFFFF);
  c.SetDefault(RGB(255, 255, 255));
  c.SetColor(RGB(1, 2, 3), true);
  PutDword("Colour", 0x01000000);
  // The planted value lies one above the maximum. This failure does change the parameter, unlike a
  // missing value, which returns -1 and leaves it as it was.
  EXPECT_EQ(c.ReadRegistry(Key()), -2);
  EXPECT_EQ(ColorOf(c), RGB(255, 255, 255));
  PutDword("Colour", 0xFFFFFF);
  EXPECT_EQ(c.ReadRegistry(Key()), 0);
  EXPECT_EQ(ColorOf(c), 0xFFFFFFu);
}

// Neither read checks the range: 9 is taken although the integer allows 0 to 5. The four stored
// bytes are reinterpreted as they are, so 0x80000000 becomes the smallest int, and a float's bit
// pattern comes back as the same float.
TEST_F(RegistryParamTest, IntegerAndFloatTakeTheStoredBitsUnchecked) {
  auto i = Named<CIntegerParameter>("N");
  i.SetRange(0, 5);
  PutDword("N", 9);
  EXPECT_EQ(i.ReadRegistry(Key()), 0);
  EXPECT_EQ(IntOf(i), 9);
  PutDword("N", 0x80000000u);
  EXPECT_EQ(i.ReadRegistry(Key()), 0);
  EXPECT_EQ(IntOf(i), std::numeric_limits<int>::min());

  auto f = Named<CFloatParameter>("N");
  PutDword("N", std::bit_cast<uint32_t>(1234.5f));
  EXPECT_EQ(f.ReadRegistry(Key()), 0);  // outside its (unset) range, still taken
  EXPECT_EQ(FloatOf(f), 1234.5f);
}

TEST_F(RegistryParamTest, StringsOfAnyLengthRoundTrip) {
  // Covers the empty string, both sides of 256 and a length far beyond it.
  for (size_t length : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{5000}}) {
    SCOPED_TRACE(length);
    std::string text(length, 'x');
    // A running alphabet instead of one repeated letter makes a lost or shifted piece visible in
    // the comparison, not only in the length.
    for (size_t k = 0; k < length; ++k) text[k] = static_cast<char>('a' + k % 26);
    auto s = Named<CStringParameter>("Path");
    s.SetString(text.c_str());
    ASSERT_EQ(s.WriteRegistry(Key()), 0);
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(GetValue("Path", type, bytes));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(bytes.size(), length + 1);  // stored without terminator, read back with one

    auto back = Named<CStringParameter>("Path");
    // Old content shows that reading a stored empty string really empties the parameter.
    back.SetString("old");
    EXPECT_EQ(back.ReadRegistry(Key()), 0);
    EXPECT_EQ(StringOf(back).str(), text);
  }
  // A stored DWORD read as a string ends at its first zero byte.
  PutDword("Path", 0x00434241);
  auto s = Named<CStringParameter>("Path");
  EXPECT_EQ(s.ReadRegistry(Key()), 0);
  EXPECT_EQ(StringOf(s), "ABC");
}

TEST_F(RegistryParamTest, ClearedPersistFlagKeepsBooleanAndColourOut) {
  auto b = Named<CBooleanParameter>("Transparent");
  auto c = Named<CColorParameter>("BackgroundColor");
  b.SetBool(true, true);
  c.SetColor(RGB(1, 2, 3), true);
  ASSERT_EQ(b.WriteRegistry(Key()), 0);
  ASSERT_EQ(c.WriteRegistry(Key()), 0);

  // A temporary value: nothing written, success reported, the user's value kept.
  b.SetBool(false, false);
  c.SetColor(RGB(9, 9, 9), false);
  EXPECT_EQ(b.WriteRegistry(Key()), 0);
  EXPECT_EQ(c.WriteRegistry(Key()), 0);
  // If a copy lost the cleared flag, this write would replace the stored true with the temporary
  // false, and the byte check below would fail.
  auto clone = b.Clone();  // the flag travels with copies
  EXPECT_EQ(clone->WriteRegistry(Key()), 0);
  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(GetValue("Transparent", type, bytes));
  EXPECT_EQ(bytes, std::string("\x01\x00\x00\x00", 4));
  ASSERT_TRUE(GetValue("BackgroundColor", type, bytes));
  EXPECT_EQ(bytes, std::string("\x01\x02\x03\x00", 4));

  // Restoring with persist set writes again.
  b.SetBool(false, true);
  c.SetColor(RGB(4, 5, 6), true);
  EXPECT_EQ(b.WriteRegistry(Key()), 0);
  EXPECT_EQ(c.WriteRegistry(Key()), 0);
  ASSERT_TRUE(GetValue("Transparent", type, bytes));
  EXPECT_EQ(bytes, std::string("\x00\x00\x00\x00", 4));
  ASSERT_TRUE(GetValue("BackgroundColor", type, bytes));
  EXPECT_EQ(bytes, std::string("\x04\x05\x06\x00", 4));

  // A parameter that was never written stays absent while its flag is clear.
  auto fresh = Named<CBooleanParameter>("NeverStored");
  fresh.SetBool(true, false);
  EXPECT_EQ(fresh.WriteRegistry(Key()), 0);
  EXPECT_FALSE(HasValue("NeverStored"));
}

}  // namespace
