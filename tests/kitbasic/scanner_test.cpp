// Scanner tests: program texts turned into token streams, library import from a
// temporary folder, and the syntax-error message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/scanner.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"
#include "tests/kitbasic/script_fixture.h"

namespace {

using kitbasic_test::lines;

// Feeds program texts to the scanner and compares the tokens that come out, written as one line of
// text, with the expected line. The text, the current token's value, the line counter and the
// current library are global interpreter state, so a text has to be set and rewound before the
// first token is pulled. The fixture puts that state into compiling mode before each test and
// gives import tests a folder of their own. Most tests let dump() pull the tokens; a few call
// next_token() themselves to look at values, lines or libraries between two tokens.
class Scanner : public kitbasic_test::Script {
 protected:
  // Calls the fresh() below, which hides the base fixture's version; the inherited SetUp would
  // leave out the compiling state and the scanner text.
  void SetUp() override { fresh(); }
  void TearDown() override {
    Script::TearDown();
    // The folder is empty unless a test asked for a temporary one, so other tests leave the
    // current folder alone. The process moves back first, so that it doesn't stand in the folder
    // being removed.
    if (!folder.empty()) {
      std::filesystem::current_path(old_folder);
      std::filesystem::remove_all(folder);
    }
  }

  // A fresh interpreter compiling `text`, as the template host prepares it.
  static void fresh(const char *text = "") {
    // The base reset goes first: it frees tracked memory, runs host_init and sets the line to 1.
    // The state and text set below belong to the interpreter it has just prepared.
    Script::fresh();
    program_state = STATE_COMPILING;
    set_scanner_text(text);
    rewind_scanner_text();
  }

  // Scans a new text without resetting the interpreter. Flags, imported libraries and the value
  // stack carry over from earlier calls in the same test, which some tests rely on; call fresh()
  // first where that matters.
  static std::string dump(const char *text) {
    set_scanner_text(text);
    rewind_scanner_text();
    return dump_rest();
  }
  // Reads from the scanner's present position to the end of the program. The 64 KiB string serves
  // as a C buffer and is then cut at the terminating zero, since comparing it at full size would
  // also compare the padding.
  static std::string dump_rest() {
    std::string out(1 << 16, '\0');
    dump_tokens(out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
  }

  // Work in a temporary folder: libraries are looked up in the current folder.
  void use_temporary_folder() {
    // Saved before the folder changes, because TearDown returns to it.
    old_folder = std::filesystem::current_path();
    // A writable array, since mkdtemp replaces the X's in place. If it fails, the ASSERT leaves
    // this helper but not the calling test, and `folder` stays empty, so TearDown removes nothing.
    char pattern[] = "/tmp/kitscanXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    std::filesystem::current_path(folder);
  }
  // Writes into the current folder for a relative name. Binary mode and the string's own length
  // keep "\r\n" and zero bytes exactly as the test gives them.
  static void write_file(const std::string &name, const std::string &text) {
    std::ofstream(name, std::ios::binary) << text;
  }

  std::filesystem::path folder, old_folder;
};

struct Case {
  const char *text;
  const char *tokens;
};

// `scan` is a plain function pointer, which a static member such as dump fits. The cases run in
// order on one interpreter, and a mismatch is reported with its text without stopping the rest.
void expect_cases(const std::vector<Case> &cases, std::string (*scan)(const char *)) {
  for (const Case &c : cases) EXPECT_EQ(scan(c.text), c.tokens) << "text: " << c.text;
}

// Pairs each keyword with its token name. Several spellings may share a token, as "rect",
// "rectangle" and "box" do, while a trailing $ can select another one: "system" gives tSYSTEM2 but
// "system$" gives tSYSTEM.
TEST_F(Scanner, EveryKeywordInAnyCase) {
  const std::vector<std::pair<const char *, const char *>> words = {
      {"execute", "tEXECUTE"}, {"execute$", "tEXECUTE2"}, {"compile", "tCOMPILE"},
      {"runtime_created_sub", "tRUNTIME_CREATED_SUB"}, {"export", "tEXPORT"},
      {"error", "tERROR"}, {"for", "tFOR"}, {"break", "tBREAK"}, {"switch", "tSWITCH"},
      {"case", "tCASE"}, {"default", "tDEFAULT"}, {"loop", "tLOOP"}, {"do", "tDO"},
      {"to", "tTO"}, {"as", "tAS"}, {"reading", "tREADING"}, {"writing", "tWRITING"},
      {"step", "tSTEP"}, {"next", "tNEXT"}, {"while", "tWHILE"}, {"wend", "tWEND"},
      {"repeat", "tREPEAT"}, {"until", "tUNTIL"}, {"goto", "tGOTO"}, {"gosub", "tGOSUB"},
      {"sub", "tSUB"}, {"subroutine", "tSUB"}, {"local", "tLOCAL"}, {"static", "tSTATIC"},
      {"on", "tON"}, {"interrupt", "tINTERRUPT"}, {"continue", "tCONTINUE"},
      {"label", "tLABEL"}, {"if", "tIF"}, {"then", "tTHEN"}, {"else", "tELSE"},
      {"elsif", "tELSIF"}, {"elseif", "tELSIF"}, {"endif", "tENDIF"}, {"fi", "tENDIF"},
      {"open", "tOPEN"}, {"close", "tCLOSE"}, {"seek", "tSEEK"}, {"tell", "tTELL"},
      {"print", "tPRINT"}, {"using", "tUSING"}, {"reverse", "tREVERSE"},
      {"color", "tCOLOUR"}, {"colour", "tCOLOUR"}, {"input", "tINPUT"},
      {"return", "tRETURN"}, {"dim", "tDIM"}, {"redim", "tDIM"}, {"end", "tEND"},
      {"exit", "tEXIT"}, {"read", "tREAD"}, {"data", "tDATA"}, {"restore", "tRESTORE"},
      {"and", "tAND"}, {"or", "tOR"}, {"not", "tNOT"}, {"eor", "tEOR"}, {"xor", "tEOR"},
      {"window", "tWINDOW"}, {"origin", "tORIGIN"}, {"printer", "tPRINTER"},
      {"dot", "tDOT"}, {"line", "tLINE"}, {"curve", "tCURVE"}, {"circle", "tCIRCLE"},
      {"clear", "tCLEAR"}, {"fill", "tFILL"}, {"filled", "tFILL"}, {"text", "tTEXT"},
      {"rect", "tRECT"}, {"rectangle", "tRECT"}, {"box", "tRECT"}, {"putbit", "tPUTBIT"},
      {"bitblit", "tPUTBIT"}, {"bitblt", "tPUTBIT"}, {"getbit$", "tGETBIT"},
      {"bitblit$", "tGETBIT"}, {"bitblt$", "tGETBIT"}, {"putscreen", "tPUTCHAR"},
      {"getscreen$", "tGETCHAR"}, {"new", "tNEW"}, {"wait", "tWAIT"}, {"pause", "tWAIT"},
      {"sleep", "tWAIT"}, {"bell", "tBELL"}, {"beep", "tBELL"}, {"let", "tLET"},
      {"arraydim", "tARDIM"}, {"arraydimension", "tARDIM"}, {"arraysize", "tARSIZE"},
      {"bind", "tBIND"}, {"sin", "tSIN"}, {"asin", "tASIN"}, {"cos", "tCOS"},
      {"acos", "tACOS"}, {"tan", "tTAN"}, {"atan", "tATAN"}, {"exp", "tEXP"},
      {"log", "tLOG"}, {"sqrt", "tSQRT"}, {"sqr", "tSQR"}, {"int", "tINT"},
      {"frac", "tFRAC"}, {"abs", "tABS"}, {"sig", "tSIG"}, {"mod", "tMOD"},
      {"ran", "tRAN"}, {"min", "tMIN"}, {"max", "tMAX"}, {"left$", "tLEFT"},
      {"right$", "tRIGHT"}, {"mid$", "tMID"}, {"lower$", "tLOWER"}, {"upper$", "tUPPER"},
      {"ltrim$", "tLTRIM"}, {"rtrim$", "tRTRIM"}, {"trim$", "tTRIM"}, {"instr", "tINSTR"},
      {"rinstr", "tRINSTR"}, {"len", "tLEN"}, {"val", "tVAL"}, {"eof", "tMYEOF"},
      {"str$", "tSTR"}, {"inkey$", "tINKEY"}, {"mousex", "tMOUSEX"},
      {"mousey", "tMOUSEY"}, {"mouseb", "tMOUSEB"}, {"mousebutton", "tMOUSEB"},
      {"mousemod", "tMOUSEMOD"}, {"mousemodifier", "tMOUSEMOD"}, {"chr$", "tCHR"},
      {"asc", "tASC"}, {"hex$", "tHEX"}, {"bin$", "tBIN"}, {"dec", "tDEC"},
      {"at", "tAT"}, {"screen", "tSCREEN"}, {"system$", "tSYSTEM"},
      {"system", "tSYSTEM2"}, {"date$", "tDATE"}, {"time$", "tTIME"}, {"peek", "tPEEK"},
      {"peek$", "tPEEK2"}, {"poke", "tPOKE"}, {"token", "tTOKEN"},
      {"token$", "tTOKENALT"}, {"split", "tSPLIT"}, {"split$", "tSPLITALT"},
      {"glob", "tGLOB"}};
  // Four scans per word: as listed, in capitals, with a capital first letter, and followed by "(".
  // For "sin" the last must give "tSIN '(' tEOPROG", so the bracket ends the word and stays a
  // token of its own.
  for (const auto &[word, token] : words) {
    std::string upper = word, mixed = word;
    // The cast to unsigned char is needed because toupper is undefined for negative char values;
    // "$" and "_" pass through unchanged.
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));
    const std::string expected = std::string(token) + " tEOPROG";
    EXPECT_EQ(dump(word), expected) << word;
    EXPECT_EQ(dump(upper.c_str()), expected) << upper;
    EXPECT_EQ(dump(mixed.c_str()), expected) << mixed;
    EXPECT_EQ(dump((std::string(word) + "(").c_str()), std::string(token) + " '(' tEOPROG")
        << word;
  }
}

// The longest match wins: "prints" is one symbol, not tPRINT and an "s". A dot joins two name
// parts, but "a..b" falls apart into four tokens. Symbols keep their case, and "numparam" comes
// out as "numparams". The two-word endings accept blanks, and most also a hyphen, but "end-sub"
// remains a subtraction of three tokens.
TEST_F(Scanner, WordsThatContinueAreSymbols) {
  expect_cases(
      {
          {"prints", "tSYMBOL(\"prints\") tEOPROG"},
          {"ending", "tSYMBOL(\"ending\") tEOPROG"},
          {"docs", "tSYMBOL(\"docs\") tEOPROG"},
          {"remark", "tSYMBOL(\"remark\") tEOPROG"},
          {"endsub", "tSYMBOL(\"endsub\") tEOPROG"},
          {"send", "tSYMBOL(\"send\") tEOPROG"},
          {"importer", "tSYMBOL(\"importer\") tEOPROG"},
          {"Lefty$", "tSTRSYM(\"Lefty$\") tEOPROG"},
          {"a.b", "tSYMBOL(\"a.b\") tEOPROG"},
          {"lib.name$", "tSTRSYM(\"lib.name$\") tEOPROG"},
          {"a..b", "tSYMBOL(\"a\") '.' '.' tSYMBOL(\"b\") tEOPROG"},
          {"_x1 y_2", "tSYMBOL(\"_x1\") tSYMBOL(\"y_2\") tEOPROG"},
          {"numparam numparams", "tSYMBOL(\"numparams\") tSYMBOL(\"numparams\") tEOPROG"},
          {"end sub", "tENDSUB tEOPROG"},
          {"END \t SUB", "tENDSUB tEOPROG"},
          {"end if", "tENDIF tEOPROG"},
          {"end-if", "tENDIF tEOPROG"},
          {"end while", "tWEND tEOPROG"},
          {"end-while", "tWEND tEOPROG"},
          {"end switch", "tSEND tEOPROG"},
          {"End-Switch", "tSEND tEOPROG"},
          {"end-sub", "tEND '-' tSUB tEOPROG"},
      },
      dump);
}

// Plain digits stay text, so "007" keeps its zeros; a dot or a complete exponent makes a tFNUM.
// "12.5.3" splits into 12.5 and 0.3 because a number takes one dot, and "2e" has no exponent
// digits, so the "e" becomes a symbol. Texts starting with plain digits have a blank or a name in
// front, as digits at the start of a line would be a label.
TEST_F(Scanner, NumbersAndConstants) {
  expect_cases(
      {
          {"x 42", "tSYMBOL(\"x\") tDIGITS(\"42\") tEOPROG"},
          {"x=007", "tSYMBOL(\"x\") tEQU tDIGITS(\"007\") tEOPROG"},
          {"1.5e3", "tFNUM(1500) tEOPROG"},
          {"12.5.3", "tFNUM(12.5) tFNUM(0.3) tEOPROG"},
          {".25", "tFNUM(0.25) tEOPROG"},
          {"3.", "tFNUM(3) tEOPROG"},
          {"2E-2 5e+1", "tFNUM(0.02) tFNUM(50) tEOPROG"},
          {" 2e", "tDIGITS(\"2\") tSYMBOL(\"e\") tEOPROG"},
          {"pi", "tFNUM(3.14159265358979) tEOPROG"},
          {"EULER true false", "tFNUM(2.71828182845905) tFNUM(1) tFNUM(0) tEOPROG"},
          {"pie", "tSYMBOL(\"pie\") tEOPROG"},
      },
      dump);
}

// The expected side shows the dump's own notation: a backslash or unprintable byte appears as \x
// and two hex digits, a quote appears bare. In the program text, \x takes at most two hex digits,
// so \x414 is "A" and then "4", and unknown escapes keep their backslash. A string left open gives
// a null text and leaves the line end to be read as a separator.
TEST_F(Scanner, StringsAndTheirEscapes) {
  expect_cases(
      {
          {"\"plain text\"", "tSTRING(\"plain text\") tEOPROG"},
          {"\"\"", "tSTRING(\"\") tEOPROG"},
          {R"("a\"b" x)", "tSTRING(\"a\"b\") tSYMBOL(\"x\") tEOPROG"},
          {R"("\'\?")", "tSTRING(\"'?\") tEOPROG"},
          {R"("\\")", "tSTRING(\"\\x5c\") tEOPROG"},
          {R"("ab\\" x)", "tSTRING(\"ab\\x5c\") tSYMBOL(\"x\") tEOPROG"},
          {R"("\a\b\f\n\r\t\v")", "tSTRING(\"\\x07\\x08\\x0c\\x0a\\x0d\\x09\\x0b\") tEOPROG"},
          {R"("\x41\x4a\x4")", "tSTRING(\"AJ\\x04\") tEOPROG"},
          {R"("\x414")", "tSTRING(\"A4\") tEOPROG"},
          {R"("ab\xgcd")", "tSTRING(\"ab\") tEOPROG"},
          {R"("\q\%")", "tSTRING(\"\\x5cq\\x5c%\") tEOPROG"},
          {"\"open\nx", "tSTRING(null) tSEP(1) tSYMBOL(\"x\") tEOPROG"},
          {"\"ends in \\", "tSTRING(null) tEOPROG"},
          {"\"\xc3\xa9\"", "tSTRING(\"\\xc3\\xa9\") tEOPROG"},
      },
      dump);
}

// The number in tSEP is how many line ends it stands for: 0 for a colon, 1 for a newline. A
// comment swallows colons but leaves its line end, so line counting stays right. "#" and "'" start
// a comment at the beginning of a line and are ordinary characters after other tokens. A line
// holding just a blank doesn't count as empty, hence two tSEP(1) and no end of program.
TEST_F(Scanner, SeparatorsCommentsAndDocumentation) {
  expect_cases(
      {
          {"a:b\nc", "tSYMBOL(\"a\") tSEP(0) tSYMBOL(\"b\") tSEP(1) tSYMBOL(\"c\") tEOPROG"},
          {"rem any text\nx", "tSEP(1) tSYMBOL(\"x\") tEOPROG"},
          {"x REM\ty : z\nw", "tSYMBOL(\"x\") tSEP(1) tSYMBOL(\"w\") tEOPROG"},
          {"rem\nx", "tSEP(1) tSYMBOL(\"x\") tEOPROG"},
          {"x // to the end\ny", "tSYMBOL(\"x\") tSEP(1) tSYMBOL(\"y\") tEOPROG"},
          {"# a comment\n' another\nx", "tSEP(1) tSEP(1) tSYMBOL(\"x\") tEOPROG"},
          {"print #1", "tPRINT '#' tDIGITS(\"1\") tEOPROG"},
          {"x 'y", "tSYMBOL(\"x\") ''' tSYMBOL(\"y\") tEOPROG"},
          {"doc Some words  here\nx", "tDOCU(\"Some words  here\") tSEP(1) tSYMBOL(\"x\") tEOPROG"},
          {"documentation\tx", "tDOCU(\"x\") tEOPROG"},
          {"docu\nx", "tDOCU(null) tSEP(1) tSYMBOL(\"x\") tEOPROG"},
          {"a\n \nb", "tSYMBOL(\"a\") tSEP(1) tSEP(1) tSYMBOL(\"b\") tEOPROG"},
          {"a\r\nb", "tSYMBOL(\"a\") tSEP(1) tSYMBOL(\"b\") tEOPROG"},
      },
      dump);
}

TEST_F(Scanner, AnEmptyLineEndsTheMainProgramOnlyWhileTheFlagIsSet) {
  EXPECT_EQ(dump("a\n\nb\nc"), "tSYMBOL(\"a\") tEOPROG");
  EXPECT_EQ(next_token(), tEOPROG);  // the rest is never read
  // Stays off during the next dump, which doesn't reset the interpreter. Two line ends together
  // then become tSEP(2), and a third follows as tSEP(1).
  end_on_empty_line = 0;
  EXPECT_EQ(dump("a\n\nb\n\n\nc"),
            "tSYMBOL(\"a\") tSEP(2) tSYMBOL(\"b\") tSEP(2) tSEP(1) tSYMBOL(\"c\") tEOPROG");
}

// Digits in the first column become three tokens: tLABEL, the number as a symbol, and tSEP(0) to
// part the label from its statement. A leading blank or a decimal point turns them back into an
// ordinary number.
TEST_F(Scanner, LineNumbersAreLabels) {
  expect_cases(
      {
          {"10 print\n20 x", "tLABEL tSYMBOL(\"10\") tSEP(0) tPRINT tSEP(1) "
                             "tLABEL tSYMBOL(\"20\") tSEP(0) tSYMBOL(\"x\") tEOPROG"},
          {"print 10", "tPRINT tDIGITS(\"10\") tEOPROG"},
          {" 10 x", "tDIGITS(\"10\") tSYMBOL(\"x\") tEOPROG"},
          {"1.5 x", "tFNUM(1.5) tSYMBOL(\"x\") tEOPROG"},
      },
      dump);
}

// Bytes outside printable ASCII are passed on one at a time and show as ' ' in the dump, so
// "\x01\xc3\xa9" gives three of them.
TEST_F(Scanner, OperatorsAndOtherCharacters) {
  expect_cases(
      {
          {"<> <= >= = < >", "tNEQ tLEQ tGEQ tEQU tLTN tGTN tEOPROG"},
          {"^ ** ! ? @", "tPOW tPOW tNOT tPRINT tAT tEOPROG"},
          {"+-*/(),;.&", "'+' '-' '*' '/' '(' ')' ',' ';' '.' '&' tEOPROG"},
          {"a\x01\xc3\xa9", "tSYMBOL(\"a\") ' ' ' ' ' ' tEOPROG"},
      },
      dump);
}

// With two ifs pending, two tENDIF must come before the separator, or before the end of the
// program if no line end follows. A colon doesn't close them, since it continues the same line. An
// unclosed string closes them too, ahead of its null tSTRING.
TEST_F(Scanner, PendingOneLineIfsCloseAtTheEndOfTheLine) {
  const std::vector<std::pair<const char *, const char *>> cases = {
      {"x\ny", "tSYMBOL(\"x\") tENDIF tENDIF tSEP(1) tSYMBOL(\"y\") tEOPROG"},
      {"x : y // c\nz",
       "tSYMBOL(\"x\") tSEP(0) tSYMBOL(\"y\") tENDIF tENDIF tSEP(1) tSYMBOL(\"z\") tEOPROG"},
      {"x rem c\nz", "tSYMBOL(\"x\") tENDIF tENDIF tSEP(1) tSYMBOL(\"z\") tEOPROG"},
      {"x \"open\nz", "tSYMBOL(\"x\") tENDIF tENDIF tSTRING(null) tSEP(1) tSYMBOL(\"z\") tEOPROG"},
      {"x", "tSYMBOL(\"x\") tENDIF tENDIF tEOPROG"},
      {"x\n\ny", "tSYMBOL(\"x\") tENDIF tENDIF tEOPROG"},
  };
  for (const auto &[text, tokens] : cases) {
    set_scanner_text(text);
    rewind_scanner_text();
    // Set after the rewind and before the first token, which is why the loop spells out the steps
    // of dump() instead of calling it.
    pending_short_ifs = 2;
    EXPECT_EQ(dump_rest(), tokens) << text;
    // Each tENDIF uses up one pending if; a remainder would close ifs again on later lines.
    EXPECT_EQ(pending_short_ifs, 0);
  }
}

// The first line is 60004 characters long: a quoted word of 40002 with its quotes, 20001 blanks
// and "x". Both a long token and a long run of blanks must leave the tokens after them intact.
TEST_F(Scanner, LongLinesAndTokensGrowTheBuffer) {
  const std::string word(40000, 'w');
  const std::string text = "\"" + word + "\" " + std::string(20000, ' ') + "x\ny";
  set_scanner_text(text.c_str());
  rewind_scanner_text();
  // ASSERT rather than EXPECT, so that the text isn't read from a token of another kind.
  ASSERT_EQ(next_token(), tSTRING);
  EXPECT_EQ(std::string(token_value.text), word);
  ASSERT_EQ(next_token(), tSYMBOL);
  EXPECT_STREQ(token_value.text, "x");
  EXPECT_EQ(next_token(), tSEP);
  EXPECT_EQ(next_token(), tSYMBOL);
  EXPECT_EQ(next_token(), tEOPROG);
}

// The message names the token read last, so the count decides what is shown: after two reads of
// "print foo" it is "foo". A separator and the end of the program both read as "end of line".
// Source text is quoted up to its first unprintable byte, which is written as a hex code, so a
// string containing a tab stops at 0x09.
TEST_F(Scanner, SyntaxErrorNamesTheToken) {
  struct ErrorCase {
    const char *text;
    int tokens;  // read before the error is reported
    const char *message;
  };
  const std::vector<ErrorCase> cases = {
      {"print foo", 2, "parse error at \"foo\""},
      {"print\n", 2, "parse error at end of line"},
      {"print", 2, "parse error at end of line"},
      {"\"a\tb\" x", 1, "parse error at \"\"a0x09\""},
      {"\xc3\xa9", 1, "parse error at \"0xc3\""},
  };
  for (const ErrorCase &c : cases) {
    // A new interpreter per case, because the messages collected in `lines` would otherwise add up
    // and break the check for exactly one.
    fresh(c.text);
    for (int i = 0; i < c.tokens; ++i) next_token();
    report_syntax_error("parse error");
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0], "---Error in standard input, line 1: " + std::string(c.message) + "\n");
    EXPECT_EQ(error_level, LEVEL_ERROR);
  }
}

// The loop plays the parser's part: it switches libraries and counts lines itself, recording what
// the scanner's state is at each token.
TEST_F(Scanner, ImportedLibraryIsReadAndCompiledAsThatLibrary) {
  use_temporary_folder();
  // The empty line inside the library gives tSEP(2) and doesn't end the program, even though the
  // end-on-empty-line flag is set.
  write_file("shapes.kit", "export sub area()\r\nreturn 1\r\n\r\nend sub\r\n");
  const char *program = "x\nimport shapes\ny\n";
  set_scanner_text(program);
  rewind_scanner_text();

  struct Seen {
    std::string tokens;
    std::string library;
    int line;
  };
  std::vector<Seen> seen;
  for (int token = next_token(); token != tEOPROG; token = next_token()) {
    // Tokens without a name are single characters and are shown in quotes, as the dump does.
    std::string name = token_name(token) ? token_name(token) : "'" + std::string(1, char(token)) + "'";
    if (token == tSEP) name += "(" + std::to_string(token_value.sep) + ")";
    // Recorded before the switch below, so tIMPORT still counts as the main program's and tSEP(-1)
    // as the library's.
    seen.push_back({name, current_library->short_name, compiler_line});
    // switch_library() is due at both ends of an import: after tIMPORT to enter the library and
    // after tSEP(-1), which marks its end, to return.
    if (token == tIMPORT || (token == tSEP && token_value.sep == -1)) switch_library();
    // Done after recording, so a separator belongs to the line it ends. The -1 marker must not be
    // added, as it would move the count backwards.
    if (token == tSEP && token_value.sep > 0) compiler_line += token_value.sep;
  }
  std::string stream, libraries;
  for (const Seen &s : seen) {
    stream += (stream.empty() ? "" : " ") + s.tokens;
    // One letter per token, "m" for main and "s" for shapes, which lines up with the token stream
    // above.
    libraries += s.library[0];
  }
  EXPECT_EQ(stream,
            "tSYMBOL tSEP(1) tIMPORT tSEP(0) tEXPORT tSUB tSYMBOL '(' ')' tSEP(1) tRETURN "
            "tDIGITS tSEP(2) tENDSUB tSEP(1) tSEP(-1) tSEP(1) tSYMBOL tSEP(1)");
  EXPECT_EQ(libraries, "mmmsssssssssssssmmm");
  EXPECT_EQ(seen[4].line, 1);   // "export" on the library's first line
  // The library starts at 1, the first separator adds 1 and the tSEP(2) around the empty line adds
  // 2, giving 4.
  EXPECT_EQ(seen[13].line, 4);  // "end sub" on its fourth
  EXPECT_EQ(seen[16].line, 2);  // the main program goes on at the import's line
  EXPECT_EQ(seen[17].line, 3);
  ASSERT_NE(library_list->next, nullptr);
  EXPECT_STREQ(library_list->next->name, "shapes");
  EXPECT_STREQ(library_list->next->short_name, "shapes");
  EXPECT_TRUE(lines.empty());
}

// After `import __END_OF_IMPORT` further imports open nothing: "missing" has no file, yet no error
// appears and no tSEP(-1) follows, as there is no library to leave.
TEST_F(Scanner, ImportNamesInQuotesAndEndOfImport) {
  use_temporary_folder();
  // The explicit length is needed because a string built from the literal alone would stop at the
  // zero byte.
  write_file("one.kit", std::string("a\0b\n", 4));  // a zero byte is just another character
  EXPECT_EQ(dump("import \"one\"\nimport __END_OF_IMPORT\nimport missing\nb"),
            "tIMPORT tSEP(0) tSYMBOL(\"a\") ' ' tSYMBOL(\"b\") tSEP(1) tSEP(-1) tSEP(1) "
            "tIMPORT tSEP(0) tSEP(1) "
            "tIMPORT tSEP(0) tSEP(1) tSYMBOL(\"b\") tEOPROG");
  EXPECT_TRUE(lines.empty());
}

// Each library ends with its own tSEP(-1), followed by the tSEP(1) of the import line that opened
// it. So "c" is read after inner has closed, and "e" after outer has.
TEST_F(Scanner, NestedLibrariesComeBackLevelByLevel) {
  use_temporary_folder();
  write_file("outer.kit", "import inner\nc\n");
  write_file("inner.kit", "d\n");
  EXPECT_EQ(dump("import outer\ne"),
            "tIMPORT tSEP(0) tIMPORT tSEP(0) tSYMBOL(\"d\") tSEP(1) tSEP(-1) tSEP(1) "
            "tSYMBOL(\"c\") tSEP(1) tSEP(-1) tSEP(1) tSYMBOL(\"e\") tEOPROG");
  EXPECT_STREQ(current_library->short_name, "main");
  EXPECT_EQ(inside_library, 0);
  EXPECT_TRUE(lines.empty());
}

TEST_F(Scanner, ImportErrors) {
  use_temporary_folder();
  write_file("lib1.kit", "a\n");
  // A chain in which each file imports the next. n5.kit exists, so the refusal at n5 comes from
  // the nesting depth and not from a file that can't be opened.
  for (int i = 1; i <= 5; ++i)
    write_file("n" + std::to_string(i) + ".kit", "import n" + std::to_string(i + 1) + "\n");
  std::filesystem::create_directory("sub");
  // Exists for the same reason: "sub/inner" must be refused for the "/" in its name.
  write_file("sub/inner.kit", "a\n");
  const std::vector<std::pair<const char *, const char *>> cases = {
      {"import a.b", "library name 'a.b' contains '.'"},
      {"import sub/inner", "library name 'sub/inner' contains '/'"},
      {"import ..\\x", "library name '..\\x' contains '.'"},
      {"import x\\y", "library name 'x\\y' contains '\\'"},
      {"import main", "invalid library name 'main'"},
      {"import missing", "couldn't open library 'missing.kit'"},
      {"import", "Could not import '': no library name"},
      {"import lib1\nimport lib1", "library 'lib1' has already been imported"},
      {"import n1", "Could not import 'n5': nested too deep"},
  };
  for (const auto &[text, message] : cases) {
    fresh();
    end_on_empty_line = 1;
    const std::string tokens = dump(text);
    EXPECT_TRUE(tokens.ends_with("tEOPROG")) << text;
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_TRUE(lines[0].ends_with(": " + std::string(message) + "\n"))
        << text << " gave " << lines[0];
    EXPECT_EQ(error_level, LEVEL_ERROR);
    // After an error the scanner stays at the end of the program, however often it is asked.
    EXPECT_EQ(next_token(), tEOPROG);
  }
}

TEST_F(Scanner, ImportErrorIsReportedAtTheImportLine) {
  use_temporary_folder();
  dump("x\ny\nimport missing");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "---Error in standard input, line 3: couldn't open library 'missing.kit'\n");
}

// An import without a name in the text takes the string from the value stack. With nothing pushed,
// the same text gives the "no library name" error checked in ImportErrors.
TEST_F(Scanner, ImportNameFromTheValueStack) {
  use_temporary_folder();
  write_file("stacked.kit", "a\n");
  stack_push_string("stacked");
  EXPECT_EQ(dump("import\n"), "tIMPORT tSEP(0) tSYMBOL(\"a\") tSEP(1) tSEP(-1) tSEP(1) tEOPROG");
  EXPECT_TRUE(lines.empty());
}

TEST_F(Scanner, AtMostOneHundredLibraries) {
  use_temporary_folder();
  std::string program;
  for (int i = 1; i <= 100; ++i) {
    // An empty file is a valid library, so the limit is the sole cause of an error here.
    write_file("l" + std::to_string(i) + ".kit", "");
    program += "import l" + std::to_string(i) + "\n";
  }
  const std::string tokens = dump(program.c_str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "---Error in standard input, line 100: Cannot import more than 100 libraries\n");
  int count = 0;
  for (library *lib = library_list; lib; lib = lib->next) ++count;
  EXPECT_EQ(count, 100);
}

// fresh() has to forget the libraries of the run before; otherwise the second round would report
// "again" as already imported. It also checks each time that no tracked memory is left.
TEST_F(Scanner, RunsInARowStartAfresh) {
  use_temporary_folder();
  write_file("again.kit", "a\n");
  for (int run = 0; run < 3; ++run) {
    fresh();
    EXPECT_EQ(dump("import again\nb"),
              "tIMPORT tSEP(0) tSYMBOL(\"a\") tSEP(1) tSEP(-1) tSEP(1) tSYMBOL(\"b\") tEOPROG");
    EXPECT_TRUE(lines.empty());
  }
}

}  // namespace
