/*
 * Runs CString through tables of inputs and expected results, mostly with Cyrillic text in UTF-8,
 * where one letter takes two bytes. Positions, counts and lengths are in bytes, yet cutting,
 * trimming and editing must leave whole letters behind. The cases also fix what happens to
 * out-of-range positions, null texts, stray bytes and format strings that do not suit their
 * arguments. The buffer test depends on call order: text written through a raw pointer counts only
 * after ReleaseBuffer().
 */
#include "platform/afx/cstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace gk::res {
// Defined elsewhere; the test of LoadString() relies on it having a string 7 and none with the
// number 4242.
extern const ModuleTable kTestResources;
}

namespace {

TEST(CString, FindAndReverseFind) {
  struct Case { const char* text; const char* sub; int start; int found; };
  const Case cases[] = {
      {"photo.jpeg", ".", 0, 5},
      {"a.b.c", ".", 2, 3},
      {"a.b.c", ".", 5, -1},        // start at the end
      {"a.b.c", ".", 99, -1},       // start beyond it
      {"a.b.c", ".", -4, 1},        // negative start counts from 0
      {"abc", "", 3, 3},            // the empty text is found where the search starts
      {"Фото.jpg", ".jpg", 0, 8},   // byte position after four two-byte letters
      {"Каталог", "лог", 0, 8},
      {"Каталог", "ЛОГ", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CString(c.text).Find(c.sub, c.start), c.found);
    // A search text of one byte is also tried through the overload that takes a single character,
    // which must give the same position.
    if (c.sub[0] != '\0' && c.sub[1] == '\0') {
      EXPECT_EQ(CString(c.text).Find(c.sub[0], c.start), c.found);
    }
  }
  // "C:/dir/" takes 7 bytes and the five letters of the folder 10 more, so the last slash is at
  // 17.
  EXPECT_EQ(CString("C:/dir/Папка/file.png").ReverseFind('/'), 17);
  EXPECT_EQ(CString("noslash").ReverseFind('/'), -1);
  EXPECT_EQ(CString("a;b,c").FindOneOf(",;"), 1);
  EXPECT_EQ(CString("ёжик-да").FindOneOf("жд"), 2);  // whole characters of the set
  EXPECT_EQ(CString("ёжик").FindOneOf("\xB6"), -1);  // a lone byte of "ж" is not "ж"
}

TEST(CString, MidLeftRightClampAndKeepCharactersWhole) {
  struct Case { const char* text; int first, count; const char* mid; int n; const char* left; const char* right; };
  // In "Привет" the letters start at even bytes. Mid(1, 4) covers bytes 1 to 4: its start moves up
  // to 2 and its end back to 4, leaving "р". Right(3) would start at byte 9 and moves to 10,
  // leaving "т".
  const Case cases[] = {
      {"abcdef", 2, 3, "cde", 2, "ab", "ef"},
      {"abcdef", -3, 2, "ab", -1, "", ""},
      {"abcdef", 4, 99, "ef", 99, "abcdef", "abcdef"},
      {"abcdef", 9, 1, "", 0, "", ""},
      {"Привет", 2, 4, "ри", 4, "Пр", "ет"},
      {"Привет", 1, 4, "р", 3, "П", "т"},   // cuts inside "П" and "и" move to their edges
      {"Привет", 3, 2, "", 1, "", ""},      // only half of "р" and half of "и"
      {"Привет", 0, 12, "Привет", 12, "Привет", "Привет"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.first) + " " + std::to_string(c.n));
    CString s(c.text);
    EXPECT_STREQ(s.Mid(c.first, c.count), c.mid);
    EXPECT_STREQ(s.Left(c.n), c.left);
    EXPECT_STREQ(s.Right(c.n), c.right);
  }
  EXPECT_STREQ(CString("Фото.jpg").Mid(2), "ото.jpg");
  EXPECT_STREQ(CString("Фото.jpg").Mid(3), "то.jpg");  // half of "о" dropped
}

TEST(CString, TrimsWithAndWithoutSets) {
  struct Case { const char* text; const char* set; const char* left; const char* right; const char* both; };
  const Case cases[] = {
      {" \t\r\n Имя файла \n", nullptr, "Имя файла \n", " \t\r\n Имя файла", "Имя файла"},
      {"   ", nullptr, "", "", ""},
      {"", nullptr, "", "", ""},
      {"xxabcxx", "x", "abcxx", "xxabc", "abc"},
      {"ёёжикёё", "ё", "жикёё", "ёёжик", "жик"},
      {"ж\xD1", "\xD1", "ж\xD1", "ж", "ж"},    // a lone trailing byte is its own character
      {"ёж", "\xD1", "ёж", "ёж", "ёж"},         // but never half of a whole one
      {"\\path\\", "\\/", "path\\", "\\path", "path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Trimming changes the string itself, so each direction gets its own copy.
    CString l(c.text), r(c.text), b(c.text);
    // A null set in the table selects the overloads without an argument, which strip white space.
    if (c.set) {
      l.TrimLeft(c.set);
      r.TrimRight(c.set);
      b.Trim(c.set);
    } else {
      l.TrimLeft();
      r.TrimRight();
      b.Trim();
    }
    EXPECT_STREQ(l, c.left);
    EXPECT_STREQ(r, c.right);
    EXPECT_STREQ(b, c.both);
  }
  CString s("..a..");
  // Trim() gives back the string, so the call can be used as a value.
  EXPECT_STREQ(s.Trim('.'), "a");
}

TEST(CString, CaseMappingAndComparisons) {
  struct Case { const char* text; const char* lower; const char* upper; };
  // Distances between the cases differ: "А" and "а" are 32 code points apart, "Ё" and "ё" 80. The
  // signs × and ÷ are also 32 apart, like "Ä" and "ä", but are no pair and must stay as they are.
  const Case cases[] = {
      {"Hello, World 42", "hello, world 42", "HELLO, WORLD 42"},
      {"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
       "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
      {"Каталог Photo.JPG", "каталог photo.jpg", "КАТАЛОГ PHOTO.JPG"},
      {"Ђурђевић Ўу", "ђурђевић ўу", "ЂУРЂЕВИЋ ЎУ"},
      {"Ärger ß ÷×", "ärger ß ÷×", "ÄRGER ß ÷×"},
      {"\xD0 broken \x90", "\xD0 broken \x90", "\xD0 BROKEN \x90"},  // stray bytes stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CString lower(c.text), upper(c.text);
    lower.MakeLower();
    upper.MakeUpper();
    EXPECT_STREQ(lower, c.lower);
    EXPECT_STREQ(upper, c.upper);
    EXPECT_EQ(CString(c.lower).CompareNoCase(c.upper), 0);
  }
  EXPECT_LT(CString("abc").Compare("abd"), 0);
  EXPECT_GT(CString("б").Compare("а"), 0);
  // Compared by bytes, "а" comes after "Б", because the capitals have the lower codes. The result
  // is negative only if case is really ignored.
  EXPECT_LT(CString("арбуз").CompareNoCase("БАНАН"), 0);
  EXPECT_NE(CString("Photo").Compare("photo"), 0);
  EXPECT_TRUE(CString("a") == "a");
  EXPECT_TRUE("a" != CString("b"));
  EXPECT_TRUE(CString("a") < CString("b"));
  EXPECT_TRUE("b" > CString("a"));
  EXPECT_TRUE(CString("a") <= "a");
  EXPECT_TRUE(CString("b") >= "a");
  // The set orders its names with operator< and drops the second "b" as equivalent to the first.
  std::set<CString> names{"b", "a", "b"};  // the ordered set of names the job builder keeps
  EXPECT_EQ(names.size(), 2u);
}

TEST(CString, FormatAndConcatenation) {
  CString s;
  // Width 5 with a leading zero and two decimals turns 3.14159 into "03.14", and the minus sign
  // pads "ab" on the right to four places.
  s.Format("%s: %d%% %05.2f [%-4s] %c", "Каталог", 42, 3.14159, "ab", 'z');
  EXPECT_STREQ(s, "Каталог: 42% 03.14 [ab  ] z");
  s.Format("%s", "");
  EXPECT_TRUE(s.IsEmpty());
  const std::string big(5000, 'x');
  s.Format("<%s>", big.c_str());  // longer than any fixed buffer
  EXPECT_EQ(s.GetLength(), 5002);
  s.Format("%d", 1);
  s.AppendFormat("-%s", "два");
  EXPECT_STREQ(s, "1-два");

  CString a("путь");
  CString b = a + "/" + CString("файл") + '.' + "png";
  EXPECT_STREQ(b, "путь/файл.png");
  EXPECT_STREQ("<" + a, "<путь");
  EXPECT_STREQ('[' + a + ']', "[путь]");
  a += CString("1");
  a += '2';
  a += "3";
  // Appending a null text adds nothing, and constructing from one gives an empty string.
  a += static_cast<const char*>(nullptr);
  EXPECT_STREQ(a, "путь123");
  EXPECT_STREQ(CString('-', 3), "---");
  // With a text first, the number limits how many bytes are taken; with a character first, as in
  // the line above, it is a repeat count.
  EXPECT_STREQ(CString("abcdef", 3), "abc");
  EXPECT_STREQ(CString(static_cast<const char*>(nullptr)), "");
}

template <class... Args>
std::string Fmt(const char* format, const Args&... args) {
  // The string starts with other text, so a result that still contained it would show that
  // Format() had not replaced the content.
  CString s("previous");
  s.Format(format, args...);
  return s.GetString();
}

TEST(CString, FormatChecksEveryConversionAgainstItsArgument) {
  const CString folder("C:/Фото");
  const std::string name("a.png");
  // Texts of either string class go to %s as their characters.
  EXPECT_EQ(Fmt("Каталог %s уже существует", folder), "Каталог C:/Фото уже существует");
  EXPECT_EQ(Fmt("%s/%s", folder, name), "C:/Фото/a.png");
  EXPECT_EQ(Fmt("%-6s|%.2s", "ab", folder), "ab    |C:");
  // Each star takes an argument of its own before the value: width 4 for 7, then width 6 and
  // precision 1 for 2.25, which gives "2.2" padded on the right to six places.
  EXPECT_EQ(Fmt("%*d|%-*.*f", 4, 7, 6, 1, 2.25), "   7|2.2   ");
  EXPECT_EQ(Fmt("%c%hd%hhu", 'x', static_cast<short>(-3), static_cast<unsigned char>(200)), "x-3200");
  EXPECT_EQ(Fmt("%f", 1.5f), "1.500000");  // a float travels as a double
  // The Windows forms: a 32-bit long, and the 64-bit I64.
  EXPECT_EQ(Fmt("%lu %ld %lx", DWORD{4000000000u}, LONG{-5}, DWORD{255}), "4000000000 -5 ff");
  EXPECT_EQ(Fmt("%I64d %lld %zu", int64_t{-1} << 40, 5ll, size_t{9}), "-1099511627776 5 9");
  // %lu takes a 64-bit value as well as the 32-bit one above, without cutting it: 2^33 comes out
  // in full.
  EXPECT_EQ(Fmt("%lu", uint64_t{1} << 33), "8589934592");
  EXPECT_EQ(Fmt("100%% %d%%", 5), "100% 5%");
  EXPECT_EQ(Fmt("%p", nullptr), "(nil)");
  EXPECT_EQ(Fmt("no conversions", 1, 2), "no conversions");  // unused arguments are harmless

  // Mismatches are never expanded: the text is the format as it stands.
  const char* bad[] = {"%s", "%d %d", "%n", "%1$d", "%ls", "%Lf", "%", "%y", "%*d"};
  for (const char* f : bad) EXPECT_EQ(Fmt(f, 1), f) << f;
  EXPECT_EQ(Fmt("%d", "text"), "%d");
  EXPECT_EQ(Fmt("%d", 2.5), "%d");
  EXPECT_EQ(Fmt("%s", 2.5), "%s");
  EXPECT_EQ(Fmt("%f", 2), "%f");
  EXPECT_EQ(Fmt("%d", int64_t{1}), "%d");     // 64 bits where 32 are read
  EXPECT_EQ(Fmt("%s %s", folder), "%s %s");   // fewer arguments than conversions
  EXPECT_EQ(Fmt(nullptr), "");

  CString s("x");
  s.AppendFormat("%s=%d", folder, 3);
  EXPECT_STREQ(s, "xC:/Фото=3");
  // A mismatch while appending keeps the existing text and adds the format as it stands.
  s.AppendFormat("%s", 4);
  EXPECT_STREQ(s, "xC:/Фото=3%s");
}

TEST(CString, EditingOperations) {
  struct Case { const char* text; const char* from; const char* to; int count; const char* result; };
  // Matches do not overlap: the search goes on behind each replaced piece, so "aaaa" contains "aa"
  // twice and not three times.
  const Case cases[] = {
      {"a\\b\\c", "\\", "/", 2, "a/b/c"},
      {"aaaa", "aa", "b", 2, "bb"},
      {"фото фото", "фото", "снимок", 2, "снимок снимок"},
      {"abc", "", "x", 0, "abc"},       // nothing to look for: unchanged
      {"abc", "x", "y", 0, "abc"},
      {"abcabc", "b", "", 2, "acac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CString s(c.text);
    EXPECT_EQ(s.Replace(c.from, c.to), c.count);
    EXPECT_STREQ(s, c.result);
  }
  CString s("a-b-c");
  EXPECT_EQ(s.Replace('-', '+'), 2);
  EXPECT_EQ(s.Remove('+'), 2);
  EXPECT_STREQ(s, "abc");
  // Insert() returns the new length in bytes, 3 + 4 = 7 here. A position beyond the end appends,
  // and a negative one inserts at the start.
  EXPECT_EQ(s.Insert(1, "ХУ"), 7);
  EXPECT_EQ(s.Insert(99, 'z'), 8);
  EXPECT_EQ(s.Insert(-5, '<'), 9);
  EXPECT_STREQ(s, "<aХУbcz");
  EXPECT_EQ(s.Delete(0), 8);
  // The count is cut to what is there, so "bcz" goes and 5 bytes stay. The next two calls start
  // outside the text and remove nothing.
  EXPECT_EQ(s.Delete(5, 99), 5);
  EXPECT_EQ(s.Delete(-1, 2), 5);
  EXPECT_EQ(s.Delete(40, 2), 5);
  EXPECT_STREQ(s, "aХУ");
  EXPECT_EQ(s.Insert(2, '!'), 6);  // inside "Х": goes before it
  EXPECT_STREQ(s, "a!ХУ");
  EXPECT_EQ(s.Delete(3, 1), 4);    // half of "Х" takes the whole letter
  EXPECT_STREQ(s, "a!У");
  EXPECT_EQ(s.Delete(1), 3);
  EXPECT_STREQ(s, "aУ");
  s = "aХУ";

  EXPECT_EQ(s.GetAt(0), 'a');
  EXPECT_EQ(s[0], 'a');
  EXPECT_EQ(s.GetAt(5), '\0');  // out of range reads nothing
  EXPECT_EQ(s.GetAt(-1), '\0');
  s.SetAt(0, 'b');
  // Writes outside the text are ignored and do not lengthen it.
  s.SetAt(99, 'x');
  s.SetAt(-1, 'x');
  EXPECT_STREQ(s, "bХУ");
  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(CString, BuffersAndResources) {
  CString s("old");
  char* p = s.GetBuffer(10);
  // The text has 10 bytes and its terminator makes 11, so a buffer requested for 10 has room for
  // one byte more.
  std::snprintf(p, 11, "%s", "новый");
  // Without an argument the length is taken from the terminator just written; a given length, as
  // in the call with 4 below, cuts the text there.
  s.ReleaseBuffer();
  EXPECT_STREQ(s, "новый");
  EXPECT_EQ(s.GetLength(), 10);

  p = s.GetBuffer(2);  // a smaller request keeps the text
  EXPECT_STREQ(p, "новый");
  s.ReleaseBuffer(4);
  EXPECT_STREQ(s, "но");
  s.ReleaseBuffer(50);  // longer than the buffer: stays as it is
  EXPECT_STREQ(s, "но");

  // The three bytes are written without a terminator, so the result depends on the call having
  // ended the buffer after the third.
  p = s.GetBufferSetLength(3);
  p[0] = 'x';
  p[1] = 'y';
  p[2] = 'z';
  s.ReleaseBuffer();
  EXPECT_STREQ(s, "xyz");

  HINSTANCE module = GkModuleFromTable(&gk::res::kTestResources);
  CString r("unchanged");
  // A failed load reports false and leaves the previous text in place.
  EXPECT_FALSE(r.LoadString(module, 4242));
  EXPECT_STREQ(r, "unchanged");
  EXPECT_TRUE(r.LoadString(module, 7));
  EXPECT_STREQ(r, "Привет, мир");
}

}  // namespace
