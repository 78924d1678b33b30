// Template pages through the script host: page to program, variables injected,
// runs with the gallery limits, and the output split into files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/kitbasic/kithost.h"
#include "platform/files/fileutils.h"
#include "gallery/ScriptErrorReport.h"
#include "gallery/TemplateScriptHost.h"

namespace fs = std::filesystem;

namespace {

// One object owns one fresh folder for its lifetime. Tests declare it ahead of the hosts that
// write into it, so the folder is still there while they run and goes when the test ends, whether
// it passed or failed.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/gk-scripthost-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() {
    // With the error code overload, file errors do not throw out of the destructor. Symbolic links
    // are removed as links, so a link leading elsewhere does not take its target along.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // Plain joining with a slash. Names with several parts such as missing/p.html pass through
  // unchanged, which lets the result be compared directly with a path the host reports.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file that cannot be opened reads as empty text, the same as an empty file. Binary mode keeps
// carriage returns and line feeds as they stand on disk.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next line runs.
  std::ofstream(path, std::ios::binary) << text;
}

// A host over `page` with its output going to `out`; runs it and checks that the
// interpreter kept nothing.
struct PageRun {
  CTemplateScriptHost host;
  // Stays -1 until Run returns, a value that matches neither success (0) nor the script failure
  // code (101).
  int run_code = -1;

  PageRun(const std::string& page, const std::string& out, const std::string& package = "",
          size_t memory = CTemplateScriptHost::kPageMemoryLimit) {
    host.MemoryLimit = memory;
    host.InitInterpreter();
    // Assignment replaces the page text, so pages run this way carry no injected variables. A test
    // that needs them drives the host itself and appends its page.
    host.PageText = CString(page);
    host.SetOutputFolder(CString(out));
    host.SetStartPage("index.html");
    host.SetPackageFolder(CString(package));
    run_code = host.Run().GetCode();
    // Both checks run after failing pages as well as good ones. They are EXPECT and not ASSERT
    // because the ASSERT macros return from the function, which a constructor does not allow.
    EXPECT_EQ(kithost::TrackedBlocks(), 0u) << page;
    EXPECT_TRUE(kithost::SandboxAllowsSystem()) << "the limits outlive the run";
  }
};

}  // namespace

TEST(TemplatePageTest, ConvertsPagesToPrograms) {
  struct Case {
    const char* page;
    const char* program;
    std::vector<std::string> chunks;
  };
  // The number after compile is an index into chunks. In the third row the line feeds right after
  // both tags vanish, leaving chunk 0 as "first\n" and chunk 1 as "last\n". In the fourth, tags
  // match in any letter case, and the code " print 1 " gains a line feed so that the next compile
  // starts its own line.
  const Case cases[] = {
      {"", "", {}},
      {"<html>plain</html>\n", "compile \"0\"\n", {"<html>plain</html>\n"}},
      {"first\n<?kit\nprint 1\nkit?>\nlast\n", "compile \"0\"\nprint 1\ncompile \"1\"\n", {"first\n", "last\n"}},
      {"A<?KIT print 1 KiT?>B", "compile \"0\"\n print 1 \ncompile \"1\"\n", {"A", "B"}},
      // The code after an unclosed tag is dropped; the text before it stays.
      {"before<?kit print 1\n", "compile \"0\"\n", {"before"}},
      {"before<?kit\n\n", "compile \"0\"\n", {"before"}},
      // Blank lines inside code vanish; a line of blanks stays.
      {"<?kit\nx=1\n\n\nprint x\n  \nkit?>", "x=1\nprint x\n  \n", {}},
      {"<?kit\nkit?>\n<?kit\n\nkit?>", "", {}},
      // Only one line feed after the closing tag belongs to it.
      {"<?kit a=1 kit?>\n\nz", " a=1 \ncompile \"0\"\n", {"\nz"}},
  };
  for (const Case& c : cases) {
    ConvertedPage page = ConvertTemplatePage(c.page, 8192);
    EXPECT_EQ(page.program, c.program) << c.page;
    EXPECT_EQ(page.chunks, c.chunks) << c.page;
    EXPECT_TRUE(page.complete) << c.page;
  }
  // There are three literal pieces, a, b and c, but room for two. The third does not fit, so
  // complete turns false and the first two pieces are kept.
  ConvertedPage full = ConvertTemplatePage("a<?kit x=1 kit?>b<?kit y=2 kit?>c", 2);
  EXPECT_FALSE(full.complete);
  EXPECT_EQ(full.chunks, (std::vector<std::string>{"a", "b"}));
}

TEST(TemplatePageTest, GetScriptLine) {
  const CString program("one\ntwo\nthree");
  struct Case {
    int line;
    bool exists;
    const char* text;
  };
  const Case cases[] = {{0, true, ""}, {1, true, "one"}, {3, true, "three"},
                        {4, false, "unchanged"}, {-1, false, "unchanged"}};
  for (const Case& c : cases) {
    CString out("unchanged");
    EXPECT_EQ(CTemplateScriptHost::GetScriptLine(c.line, program, out), c.exists) << c.line;
    EXPECT_STREQ(out, c.text) << c.line;
  }
  CString out;
  EXPECT_FALSE(CTemplateScriptHost::GetScriptLine(3, CString("a\nb\n"), out));
}

TEST(ScriptHostTest, PageWithoutCodeIsCopiedUnchanged) {
  TempFolder out;
  PageRun run("<p>\"quoted\" \\ text</p>\n", out.path());
  ASSERT_EQ(run.run_code, 0) << run.host.LastMessage.GetString();
  // The quotes and backslash sit in the literal chunk and not in the program, so the text needs no
  // escaping on its way through the interpreter.
  EXPECT_STREQ(run.host.Program, "compile \"0\"\n");
  ASSERT_EQ(run.host.WriteOutput().GetCode(), 0);
  EXPECT_EQ(ReadFile(out / "index.html"), "<p>\"quoted\" \\ text</p>\n");
}

TEST(ScriptHostTest, LiteralTextAndCodeInterleave) {
  TempFolder out;
  // The loop opens in one code block and closes in the next. That works because the blocks and the
  // compile lines between them form a single program.
  PageRun run("first\n<?kit\nfor i=1 to 2\nkit?>x<?kit\nnext i\nprint \"code\"\nkit?>\nlast\n", out.path());
  // The literal piece inside the loop is written as often as the loop passes it.
  ASSERT_EQ(run.run_code, 0) << run.host.LastMessage.GetString();
  EXPECT_EQ(run.host.Output.str(), "first\nxxcode\nlast\n");
}

TEST(ScriptHostTest, InjectedVariablesArriveExactly) {
  // The expected dates and times below are local time, so the zone is pinned, and tzset makes the
  // C library take it up. The setting stays in force for later tests in this process.
  setenv("TZ", "UTC", 1);
  tzset();
  TempFolder out;
  CTemplateScriptHost host;
  host.InitInterpreter();
  // Holds what could end a string literal or a code block early: quotes, backslashes, a backslash
  // followed by n as two characters, a closing tag, and a real line feed.
  const char* tricky = "say \"hi\" \\ back\\slash \\n kit?> end\nline two";
  host.AddString("t$", tricky);
  host.AddNumber("n", 2.5);
  host.AddNumberArray("a", {3, -4});
  host.AddStringArray("s", {"x\"y\\", "plain"});
  // Day 40 after January 1 is February 10, since January takes 31 of the days. In the time array,
  // 13 hours and 7 minutes print as 01:07 PM, and zero as 12:00 AM.
  host.AddDateArray("d", {CTime(0), CTime(86400 * 40)});
  host.AddTimeArray("h", {CTime(0), CTime(13 * 3600 + 7 * 60)});
  // The Add calls have already put their code blocks into PageText, so the page is appended; a
  // plain assignment would drop the variables. Array elements count from 1.
  host.PageText += "<?kit\nprint t$\nprint n, a(1), a(2)\nprint s$(1); \"|\"; s$(2)\n"
                   "print d$(1); \"|\"; d$(2); \"|\"; h$(1); \"|\"; h$(2)\nkit?>";
  host.SetOutputFolder(CString(out.path()));
  host.SetStartPage("index.html");
  ASSERT_EQ(host.Run().GetCode(), 0) << host.LastMessage.GetString() << "\n" << host.Program.GetString();
  EXPECT_EQ(host.Output.str(), std::string(tricky) + "\n2.5\t3\t-4\nx\"y\\|plain\n"
                               "Jan 01 1970|Feb 10 1970|12:00 AM|01:07 PM\n");
  // Blocks added later come first.
  EXPECT_EQ(host.PageText.str().rfind("<?kit\ndim h$(2)\n", 0), 0u);
  EXPECT_EQ(kithost::TrackedBlocks(), 0u);
}

TEST(ScriptHostTest, FailedAndWarnedRuns) {
  TempFolder out;
  PageRun failed("text\n<?kit\nprint 1\nprint (\nkit?>", out.path());
  EXPECT_EQ(failed.run_code, 101);
  EXPECT_EQ(failed.host.FailingLineNumber, 3);
  EXPECT_STREQ(failed.host.FailingLine, "print (");
  EXPECT_FALSE(failed.host.LastMessage.IsEmpty());

  PageRun runtime("<?kit\nprint 1/0\ndim a(2)\nprint a(5)\nkit?>", out.path());
  EXPECT_EQ(runtime.run_code, 101);
  EXPECT_EQ(runtime.host.FailingLineNumber, 3);
  EXPECT_STREQ(runtime.host.FailingLine, "print a(5)");
  EXPECT_NE(FormatScriptErrorMessage(runtime.host).Find("out of range"), -1)
      << FormatScriptErrorMessage(runtime.host).GetString();

  // A warning does not make the run fail.
  PageRun warned("<?kit\nclose #1\nprint \"after\"\nkit?>", out.path());
  EXPECT_EQ(warned.run_code, 0) << warned.host.LastMessage.GetString();
  EXPECT_EQ(warned.host.Output.str(), "after\n");
  // LastMessage is filled even though the code is 0, so callers have to judge success by the code
  // and not by an empty message.
  EXPECT_STREQ(warned.host.LastMessage, "Program ended with a warning");

  // Output grows as the page needs (1.2 MB here), up to the page's memory limit,
  // beyond which the run ends with the interpreter's error.
  const std::string bigPage =
      "<?kit\nfor i=1 to 20000\nprint \"0123456789012345678901234567890123456789012345678901234567890\"\n"
      "next i\nkit?>";
  PageRun big(bigPage, out.path());
  EXPECT_EQ(big.run_code, 0) << big.host.LastMessage.GetString();
  // Each pass prints 61 digits and a line feed, 62 bytes, so 20000 passes give 1,240,000.
  EXPECT_EQ(big.host.Output.GetLength(), 20000 * 62);
  // The limit of 1,048,576 bytes is below the 1,240,000 the page prints, so the run must fail part
  // way. What was printed before that stays in Output, hence the lower bound checked below.
  PageRun capped(bigPage, out.path(), "", 1 << 20);
  EXPECT_EQ(capped.run_code, 101);
  EXPECT_NE(FormatScriptErrorMessage(capped.host).Find("Not enough space for output buffer"), -1)
      << FormatScriptErrorMessage(capped.host).GetString();
  EXPECT_LT(capped.host.Output.GetLength(), 1 << 20);
  EXPECT_GT(capped.host.Output.GetLength(), 500000);
}

TEST(ScriptHostTest, TooManyLiteralPiecesFailTheRun) {
  TempFolder out;
  std::string page;
  // The loop includes the limit itself, which makes one piece too many. The empty code blocks add
  // no program lines; they only keep the x pieces apart.
  for (int i = 0; i <= kithost::MaxLiteralChunks(); ++i) page += "x<?kit\nkit?>";
  PageRun run(page, out.path());
  EXPECT_EQ(run.run_code, 101);
  EXPECT_NE(run.host.LastMessage.Find("8192"), -1) << run.host.LastMessage.GetString();
  // None of the pieces that did fit is printed: the page fails as a whole, before any output.
  EXPECT_TRUE(run.host.Output.IsEmpty());
}

TEST(ScriptHostTest, LoadPageReadsTextLines) {
  TempFolder folder;
  // The explicit length carries the text past the embedded zero byte, where a plain C string would
  // end. It counts 19 characters plus the literal's own terminator, so the last line ends in a
  // zero byte too.
  WriteFile(folder / "page.kit", std::string("one\r\ntwo\0cut\r\nthree", 20));
  CTemplateScriptHost host;
  host.AddNumber("n", 1);
  ASSERT_EQ(host.LoadPage(CString(folder / "page.kit")).GetCode(), 0);
  // Loading appends to the block injected beforehand. Carriage returns go, each line is cut at its
  // zero byte (so "cut" is lost), and the last line gains no line feed.
  EXPECT_EQ(host.PageText.str(), "<?kit n=1.000000 kit?>\none\ntwo\nthree");
  EXPECT_EQ(host.LoadPage(CString(folder / "missing.kit")).GetCode(), 201);
}

TEST(ScriptHostTest, OutputIsSplitIntoFiles) {
  struct Case {
    const char* name;
    const char* output;  // printed by the page as it stands
    std::vector<std::pair<std::string, std::string>> files;
  };
  // Text goes to the start page until a marker names another file. Switching to a different file
  // starts it empty: in the fourth row "first" is lost when the empty name returns to index.html,
  // which ends up with "after" alone. Naming the file already in use does not restart it, so the
  // fifth row keeps both a and b.
  const Case cases[] = {
      {"marker in capitals", "a\n##OUTPUT TO FILE:  b.html \t\nc\n", {{"index.html", "a\n"}, {"b.html", "c\n"}}},
      {"marker mid-line", "a##output to file:b.html\nc", {{"index.html", "a"}, {"b.html", "c"}}},
      {"marker at the end", "a\n##Output to file: b.html", {{"index.html", "a\n"}, {"b.html", ""}}},
      {"empty name returns", "first\n##Output to file:b.html\nbee\n##Output to file:\nafter\n",
       {{"index.html", "after\n"}, {"b.html", "bee\n"}}},
      {"current file again changes nothing", "a\n##Output to file: index.html\nb\n", {{"index.html", "a\nb\n"}}},
      {"file switched to again is rewritten", "##Output to file:b.html\nold\n##Output to file:c.html\nc\n"
                                              "##Output to file:b.html\nnew\n",
       {{"index.html", ""}, {"b.html", "new\n"}, {"c.html", "c\n"}}},
      {"backslash is a separator", "##Output to file:sub\\p.html\nin sub\n", {{"sub/p.html", "in sub\n"}}},
  };
  for (const Case& c : cases) {
    TempFolder out;
    // The host is given an existing subfolder because a missing one makes the write fail. The old
    // b.html shows that earlier content is replaced and not added to.
    fs::create_directory(out / "sub");
    WriteFile(out / "b.html", "stale text that must go");
    CTemplateScriptHost host;
    // Splitting works on Output alone, so the text is set directly and no interpreter is started.
    host.Output = c.output;
    host.SetOutputFolder(CString(out.path()));
    host.SetStartPage("index.html");
    ASSERT_EQ(host.WriteOutput().GetCode(), 0) << c.name;
    for (const auto& [name, text] : c.files) EXPECT_EQ(ReadFile(out / name), text) << c.name << ": " << name;
  }
}

TEST(ScriptHostTest, OutputNamesStayInsideTheOutputFolder) {
  const char* refused[] = {"../escape.html", "..\\escape.html", "sub/../../escape.html", "/tmp/abs.html",
                           "\\tmp\\abs.html", "..", "link/escape.html"};
  for (const char* name : refused) {
    TempFolder root;
    const std::string out = root / "out";
    fs::create_directories(out + "/sub");
    // The link leads from the output folder back to its parent, so link/escape.html would land
    // exactly where the check for escape.html looks.
    fs::create_directory_symlink(root.path(), out + "/link");
    CTemplateScriptHost host;
    host.Output = CString("page\n##Output to file: ") + name + "\nbad\n";
    host.SetOutputFolder(CString(out));
    host.SetStartPage("index.html");
    // Names are checked before the first write, so even index.html, which comes ahead of the bad
    // name, is absent. A file that merely cannot be created is found out later, after earlier
    // files are written.
    EXPECT_EQ(host.WriteOutput().GetCode(), 200) << name;
    EXPECT_NE(host.FailedFile.Find(out.c_str()), -1) << name << " -> " << host.FailedFile.GetString();
    EXPECT_FALSE(fs::exists(root / "escape.html")) << name;
    EXPECT_FALSE(fs::exists(out + "/index.html")) << "nothing is written when a name is refused: " << name;
  }
  TempFolder out;
  CTemplateScriptHost host;
  host.Output = "x";
  host.SetOutputFolder(CString(out.path()));
  // The start page name goes through the same check as names given in markers.
  host.SetStartPage("../index.html");
  EXPECT_EQ(host.WriteOutput().GetCode(), 200);
}

TEST(ScriptHostTest, FileThatCannotBeCreatedIsNamed) {
  TempFolder out;
  WriteFile(out / "index.html", "old page");
  CTemplateScriptHost host;
  // The name lies inside the output folder and is accepted; creation fails because the folder
  // missing does not exist.
  host.Output = "new\n##Output to file: missing/p.html\nx\n";
  host.SetOutputFolder(CString(out.path()));
  host.SetStartPage("index.html");
  EXPECT_EQ(host.WriteOutput().GetCode(), 200);
  EXPECT_EQ(host.FailedFile.str(), out / "missing/p.html");
  // Files before the failing one are written; no temporary file is left.
  EXPECT_EQ(ReadFile(out / "index.html"), "new\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator{}), 1);
}

TEST(ScriptHostTest, PageScriptsStayInsideTheirFolders) {
  TempFolder root;
  // Three roles: pages may write in out, may read but not write in package, and may do neither in
  // other.
  const std::string out = root / "out", package = root / "package", other = root / "other";
  for (const std::string& f : {out, package, other}) fs::create_directory(f);
  WriteFile(package + "/data.txt", "package data\n");
  WriteFile(other + "/secret.txt", "secret\n");
  fs::create_directory_symlink(other, out + "/link");

  struct Case {
    std::string code;
    bool succeeds;
    std::string output;
  };
  // The open statement ends the run when access is refused, while the open function returns 0 and
  // lets the page go on. That is why the same secret.txt appears once as a failure and once as a
  // success printing 0.
  const Case cases[] = {
      {"open \"" + out + "/made.txt\" for writing as #1\nprint #1, \"x\"\nclose #1", true, "x\n"},
      {"open \"" + package + "/data.txt\" for reading as #1\nline input #1 a$\nclose #1\nprint a$", true,
       "package data\n"},
      {"open \"" + other + "/new.txt\" for writing as #1", false, ""},
      {"open \"" + out + "/../other/new.txt\" for writing as #1", false, ""},
      {"open \"" + out + "/link/new.txt\" for writing as #1", false, ""},
      {"open \"" + package + "/new.txt\" for writing as #1", false, ""},
      {"open #1, \"" + other + "/new.txt\", \"a\"", false, ""},
      {"open \"" + other + "/secret.txt\" for reading as #1", false, ""},
      {"print open(\"" + other + "/secret.txt\", \"r\")", true, "0\n"},
      {"x = system(\"touch " + other + "/ran\")", false, ""},
      {"a$ = system$(\"touch " + other + "/ran\")", false, ""},
  };
  for (const Case& c : cases) {
    PageRun run("<?kit\n" + c.code + "\nkit?>", out, package);
    EXPECT_EQ(run.run_code == 0, c.succeeds) << c.code << "\n" << run.host.LastMessage.GetString();
    if (c.succeeds) { EXPECT_EQ(run.host.Output.str(), c.output) << c.code; }
  }
  // A failed run alone would not show that nothing happened first, so the folders are checked for
  // files a refused open or command could have left.
  EXPECT_FALSE(fs::exists(other + "/new.txt"));
  EXPECT_FALSE(fs::exists(other + "/ran"));
  EXPECT_FALSE(fs::exists(package + "/new.txt"));
}

TEST(ScriptHostTest, PagesGetNoGraphicsWindowOrPrinter) {
  TempFolder out;
  for (const char* code : {"open window 100, 100", "open printer \"page.pdf\"", "dot 1, 1"}) {
    PageRun run(std::string("before\n<?kit\nprint \"code\"\n") + code + "\nprint \"after\"\nkit?>", out.path());
    EXPECT_EQ(run.run_code, 101) << code;
    EXPECT_EQ(run.host.FailingLineNumber, 3) << code;
    EXPECT_NE(FormatScriptErrorMessage(run.host).Find("graphics are not available in templates"), -1)
        << FormatScriptErrorMessage(run.host).GetString();
    EXPECT_EQ(run.host.Output.str().find("after"), std::string::npos) << code;
  }
  EXPECT_FALSE(fs::exists(out / "page.pdf"));
}

TEST(ScriptErrorReportTest, InstalledReporterGetsTheFailure) {
  // The host passes the reporter the formatted message, the failing line and the whole program;
  // joining them with bars lets one string check all three and their order.
  struct Recorder : CScriptErrorReporter {
    std::vector<std::string> calls;
    void ShowScriptError(const CString& message, const CString& line, const CString& script) override {
      calls.push_back(message.str() + "|" + line.str() + "|" + script.str());
    }
  } recorder;
  CTemplateScriptHost host;
  host.Program = "a\nb\n";
  host.LastMessage = "bad";
  // ScratchText equal to LastMessage is not repeated in the report; once it differs it gets a line
  // of its own.
  host.ScratchText = "bad";
  host.FailingLineNumber = 2;
  host.FailingLine = "b";
  EXPECT_STREQ(FormatScriptErrorMessage(host), "bad\nLine number: 2");
  host.ScratchText = "detail";
  EXPECT_STREQ(FormatScriptErrorMessage(host), "bad\ndetail\nLine number: 2");

  CScriptErrorReporter* previous = InstallScriptErrorReporter(&recorder);
  ReportScriptError(host);
  // The recorder is a local object installed by pointer, so the previous reporter goes back before
  // it is destroyed.
  InstallScriptErrorReporter(previous);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"bad\ndetail\nLine number: 2|b|a\nb\n"}));
}

// Files a page opens through links, hard links, FIFOs and loops stay inside their
// folders, whichever way the kernel resolves them (openat2 or the component walk).
TEST(ScriptHostTest, PageFilesThroughLinksStayInside) {
  for (const bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "component walk" : "openat2");
    // The switch outlasts the host, so it is set on each pass and turned off after the loop to
    // keep later tests from inheriting the walk.
    gk::inside::UseComponentWalkForTests(walk);
    TempFolder root;
    const std::string out = root / "out", package = root / "package", other = root / "other";
    for (const std::string& f : {out, package, other}) fs::create_directory(f);
    WriteFile(other + "/secret.txt", "secret\n");
    // The targets do not exist yet. Writing through either link would create a file in other,
    // which the checks after the runs would find. The relative target is resolved from out, where
    // the link stands.
    fs::create_symlink(other + "/abs.txt", out + "/dangling_abs");
    fs::create_symlink("../other/rel.txt", out + "/dangling_rel");
    fs::create_hard_link(other + "/secret.txt", out + "/hard");
    fs::create_symlink(out + "/loop_b", out + "/loop_a");
    fs::create_symlink(out + "/loop_a", out + "/loop_b");
    fs::create_symlink(other + "/secret.txt", package + "/linkout.txt");
    ASSERT_EQ(mkfifo((package + "/fifo").c_str(), 0600), 0);

    struct Case {
      std::string code;
      bool succeeds;
    };
    // Order matters. Writing replaces the name with a new file, so it succeeds even on a link or
    // loop, while appending and reading need the existing file and are refused. The append to hard
    // and the read of loop_a therefore come before the writes that replace them. Opening a FIFO
    // for reading normally waits for a writer, so its refusal also keeps the run from hanging.
    const Case cases[] = {
        {"open \"" + out + "/dangling_abs\" for writing as #1\nprint #1, \"x\"\nclose #1", true},
        {"open \"" + out + "/dangling_rel\" for writing as #1\nclose #1", true},
        {"open #1, \"" + out + "/hard\", \"a\"", false},
        {"open \"" + out + "/hard\" for writing as #1\nclose #1", true},
        {"open \"" + out + "/loop_a\" for reading as #1", false},
        {"open \"" + out + "/loop_a\" for writing as #1\nclose #1", true},
        {"open \"" + package + "/fifo\" for reading as #1", false},
        {"open \"" + package + "/linkout.txt\" for reading as #1", false},
        {"open \"" + package + "/../other/secret.txt\" for reading as #1", false},
    };
    for (const Case& c : cases) {
      PageRun run("<?kit\n" + c.code + "\nkit?>", out, package);
      EXPECT_EQ(run.run_code == 0, c.succeeds) << c.code << "\n" << run.host.LastMessage.GetString();
    }
    EXPECT_FALSE(fs::exists(other + "/abs.txt"));
    EXPECT_FALSE(fs::exists(other + "/rel.txt"));
    // The hard link shares its data with secret.txt, so writing into it in place would show up
    // here.
    EXPECT_EQ(ReadFile(other + "/secret.txt"), "secret\n");
    // symlink_status does not follow links, so a regular file here means the link itself was
    // replaced.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + "/dangling_abs")));

    // The output files replace links and hard links standing under their names.
    fs::remove(out + "/hard");
    fs::create_hard_link(other + "/secret.txt", out + "/hard.html");
    fs::create_symlink(other + "/made.html", out + "/index.html");
    CTemplateScriptHost host;
    host.Output = "first\n##Output to file: hard.html\nsecond\n";
    host.SetOutputFolder(CString(out));
    host.SetStartPage("index.html");
    EXPECT_EQ(host.WriteOutput().GetCode(), 0);
    EXPECT_EQ(ReadFile(out + "/index.html"), "first\n");
    EXPECT_EQ(ReadFile(out + "/hard.html"), "second\n");
    EXPECT_FALSE(fs::exists(other + "/made.html"));
    EXPECT_EQ(ReadFile(other + "/secret.txt"), "secret\n");
  }
  gk::inside::UseComponentWalkForTests(false);
}

TEST(ScriptHostTest, LibrariesComeFromThePackageOnly) {
  TempFolder root;
  const std::string out = root / "out", package = root / "package";
  fs::create_directory(out);
  fs::create_directory(package);
  WriteFile(package + "/mylib.kit", "export sub hi$()\nreturn \"hi\"\nend sub\n");
  const fs::path previous = fs::current_path();
  // Puts stray.kit in the current folder, where a search outside the package would find it. The
  // folder is restored before the checks, so the process is not left in a directory that
  // TempFolder removes. The out and package paths are absolute and unaffected by the move.
  fs::current_path(root.path());
  WriteFile(root / "stray.kit", "export sub hi$()\nreturn \"stray\"\nend sub\n");
  PageRun fromPackage("<?kit\nimport mylib\nprint mylib.hi$()\nkit?>", out, package);
  PageRun fromCurrentFolder("<?kit\nimport stray\nprint stray.hi$()\nkit?>", out, package);
  fs::current_path(previous);
  EXPECT_EQ(fromPackage.run_code, 0) << fromPackage.host.LastMessage.GetString();
  EXPECT_EQ(fromPackage.host.Output.str(), "hi\n");
  EXPECT_EQ(fromCurrentFolder.run_code, 101);
}
