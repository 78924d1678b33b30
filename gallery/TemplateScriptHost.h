// Runs one gallery template page.
//
// A page is text (normally HTML) with BASIC code between "<?kit" and "kit?>". The
// host puts injected variable blocks in front of the page file's text, turns the
// whole into a BASIC program in which every piece of literal text becomes a
// `compile "N"` statement, runs it with the output collected in memory, and then
// splits that output into files at "##Output to file:" lines.
//
// Template pages come with downloaded packages, so a page runs with limits: its
// scripts may write files only inside the output folder, read files and import
// libraries only inside the package folder (reading the output folder too), with
// every link resolved and checked; they run no commands, print nothing on the
// printer, read neither the environment nor the program's input, and take at most
// MemoryLimit bytes. Output file names stay inside the output folder, and output
// files are always made new. The page can be stopped (kithost::RequestStop); it
// then fails with its script error at the line it was running.
//
// Calling order: InitInterpreter, injections, SetPackageFolder, LoadPage,
// SetOutputFolder, SetStartPage, Run, then WriteOutput when the run succeeded. Everything runs on the caller's thread; the interpreter is
// process-wide, so only one host runs at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/afx/errorresult.h"
#include "platform/afx/cstring.h"
#include "platform/afx/ctime.h"

// The page text turned into a program: the program text and its literal pieces
// (piece N is what `compile "N"` writes). `complete` is false when the page holds
// more pieces than the interpreter can keep; the conversion then stops there.
struct ConvertedPage {
  std::string program;
  std::vector<std::string> chunks;
  bool complete = true;
};
ConvertedPage ConvertTemplatePage(std::string_view page, size_t max_chunks);

class CTemplateScriptHost {
 public:
  // The most memory one page may take, its output included: a page that needs more
  // ends with the interpreter's "Can't allocate memory" (or, for its output, "Not
  // enough space for output buffer") before the system runs short.
  static constexpr size_t kPageMemoryLimit = size_t{256} << 20;

  CTemplateScriptHost();
  virtual ~CTemplateScriptHost();
  CTemplateScriptHost(const CTemplateScriptHost&) = delete;
  CTemplateScriptHost& operator=(const CTemplateScriptHost&) = delete;

  // Frees whatever an earlier run left and prepares the interpreter.
  void InitInterpreter();

  // Variable blocks, each put in front of the page text. Texts reach the script
  // exactly as given.
  void AddNumber(const CString& name, double value);
  void AddString(const CString& name, const CString& value);
  void AddNumberArray(const CString& name, const std::vector<int>& values);
  void AddStringArray(const CString& name, const std::vector<CString>& values);
  // Local dates as "Jan 05 2024" and times as "03:07 PM", always in English.
  void AddDateArray(const CString& name, const std::vector<CTime>& values);
  void AddTimeArray(const CString& name, const std::vector<CTime>& values);

  // Appends the file's text (CR LF read as LF; a zero byte cuts off the rest of
  // its line). 201 when the file cannot be opened, is no regular file or (with a
  // package folder set) lies outside the package folder; 202 when reading fails.
  CErrorResult LoadPage(const CString& path) noexcept(false);

  void SetOutputFolder(const CString& folder) { OutputFolder = folder; }
  void SetStartPage(const CString& page) { StartPage = page; }
  // The template package's folder: the only folder besides the output folder
  // that the page's scripts may read from.
  void SetPackageFolder(const CString& folder) { PackageFolder = folder; }

  // Converts and runs the page. 101 when the run ended with an error (the error
  // fields tell which), also when the page has too many literal pieces.
  CErrorResult Run() noexcept(false);

  // Writes the output files. 200 with FailedFile set when a file cannot be
  // created or its name would lead out of the output folder; no file is written
  // then when the name was refused. A file that already existed is replaced only
  // once its new text is completely written.
  CErrorResult WriteOutput() noexcept(false);

  // Line `line` (from 1) of `program` without its line feed; line 0 is empty.
  // False (and `out` unchanged) for a line below 0 or past the last.
  static bool GetScriptLine(int line, const CString& program, CString& out);

  CString PageText;
  CString Output;
  CString Program;
  CString LastMessage;
  CString ScratchText;
  CString FailingLine;
  int FailingLineNumber = -1;
  CString OutputFolder;
  CString StartPage;
  CString PackageFolder;
  CString FailedFile;
  size_t MemoryLimit = kPageMemoryLimit;  // for this host's runs

 private:
  void Inject(const std::string& block);
  void AddTextArray(const CString& name, const std::vector<std::string>& values);
  void AddFormattedTimes(const CString& name, const std::vector<CTime>& values, const char* format);
};
