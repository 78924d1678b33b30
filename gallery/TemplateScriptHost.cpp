#include "gallery/TemplateScriptHost.h"

#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "Common/kitbasic/kithost.h"
#include "platform/files/fileutils.h"
#include "platform/kernel/paths.h"

namespace {

constexpr std::string_view kOpenTag = "<?kit";
constexpr std::string_view kCloseTag = "kit?>";
constexpr std::string_view kOutputMarker = "##Output to file:";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of `needle` in `text` at or after `from`, compared without regard to
// case; npos when there is none.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && LowerAscii(text[i + k]) == LowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// A text value between the double quotes of an injected assignment. Backslashes and
// quotes are escaped so the variable receives the value as given; line breaks and
// '?' are escaped too, because a raw line break would end the statement and a
// "kit?>" inside the value would end the code block early.
std::string QuoteText(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '?': out += "\\?"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  out += '"';
  return out;
}

std::string Printf(const char* format, auto... values) {
  const int n = std::snprintf(nullptr, 0, format, values...);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, format, values...);
  return out;
}

// The dim statement of an injected array. The interpreter refuses arrays of no
// elements, so an empty list is dimensioned with one unset element; the page
// learns the real number from the count variables.
std::string DimLine(const std::string& name, size_t count) {
  return Printf("dim %s(%d)\n", name.c_str(), static_cast<int>(std::max<size_t>(count, 1)));
}

// Appends `code` with every run of line feeds reduced to one and a final line feed.
void AppendCode(std::string& program, std::string_view code) {
  for (char c : code) {
    if (c == '\n' && !program.empty() && program.back() == '\n') continue;
    program += c;
  }
  if (program.empty() || program.back() != '\n') program += '\n';
}

// Splits `name` into a path below the output folder: backslashes count as
// separators; an absolute name or one with a ".." part is refused. Answers the
// cleaned relative name, or false.
bool CleanOutputName(std::string name, std::string* cleaned) {
  for (char& c : name)
    if (c == '\\') c = '/';
  *cleaned = name;
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// The page's opener of files: inside `root` only, links resolved and checked.
int OpenForPage(const std::string& root, const std::string& path, int access) {
  std::string relative;
  if (!gk::inside::RelativeTo(root, path, &relative)) {
    errno = EACCES;
    return -1;
  }
  const gk::inside::Access how = access == 0   ? gk::inside::Access::kRead
                                 : access == 1 ? gk::inside::Access::kWriteFresh
                                               : gk::inside::Access::kAppend;
  return gk::inside::OpenFile(root, relative, how);
}

}  // namespace

ConvertedPage ConvertTemplatePage(std::string_view page, size_t max_chunks) {
  ConvertedPage result;
  size_t pos = 0;
  for (;;) {
    const size_t open = FindNoCase(page, kOpenTag, pos);
    const size_t literal_end = open == std::string_view::npos ? page.size() : open;
    if (literal_end > pos) {
      if (result.chunks.size() >= max_chunks) {
        result.complete = false;
        return result;
      }
      result.program += Printf("compile \"%d\"\n", static_cast<int>(result.chunks.size()));
      result.chunks.emplace_back(page.substr(pos, literal_end - pos));
    }
    if (open == std::string_view::npos) return result;
    pos = open + kOpenTag.size();
    while (pos < page.size() && page[pos] == '\n') ++pos;
    if (pos >= page.size()) return result;
    const size_t close = FindNoCase(page, kCloseTag, pos);
    if (close == std::string_view::npos) return result;  // an unclosed block is dropped
    if (close > pos) AppendCode(result.program, page.substr(pos, close - pos));
    pos = close + kCloseTag.size();
    if (pos < page.size() && page[pos] == '\n') ++pos;
  }
}

CTemplateScriptHost::CTemplateScriptHost() = default;

CTemplateScriptHost::~CTemplateScriptHost() { kithost::Release(); }

void CTemplateScriptHost::InitInterpreter() { kithost::Reset(); }

void CTemplateScriptHost::Inject(const std::string& block) {
  PageText = CString(block + PageText.str());
}

void CTemplateScriptHost::AddNumber(const CString& name, double value) {
  Inject(Printf("<?kit %s=%f kit?>\n", name.GetString(), value));
}

void CTemplateScriptHost::AddString(const CString& name, const CString& value) {
  Inject("<?kit " + name.str() + "=" + QuoteText(value.str()) + " kit?>\n");
}

void CTemplateScriptHost::AddNumberArray(const CString& name, const std::vector<int>& values) {
  std::string block = "<?kit\n" + DimLine(name.str(), values.size());
  for (size_t i = 0; i < values.size(); ++i)
    block += Printf("%s(%d)=%d\n", name.GetString(), static_cast<int>(i + 1), values[i]);
  Inject(block + "kit?>\n");
}

void CTemplateScriptHost::AddTextArray(const CString& name, const std::vector<std::string>& values) {
  std::string array = name.str();
  if (array.empty() || array.back() != '$') array += '$';
  std::string block = "<?kit\n" + DimLine(array, values.size());
  for (size_t i = 0; i < values.size(); ++i)
    block += Printf("%s(%d)=", array.c_str(), static_cast<int>(i + 1)) + QuoteText(values[i]) + "\n";
  Inject(block + "kit?>\n");
}

void CTemplateScriptHost::AddStringArray(const CString& name, const std::vector<CString>& values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const CString& v : values) texts.push_back(v.str());
  AddTextArray(name, texts);
}

// Month names and AM/PM always come out in English, whatever the process locale,
// without changing the process-wide locale.
void CTemplateScriptHost::AddFormattedTimes(const CString& name, const std::vector<CTime>& values,
                                            const char* format) {
  locale_t english = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const CTime& value : values) {
    const time_t t = value.GetTime();
    tm local{};
    char buffer[64] = "";
    if (localtime_r(&t, &local)) {
      if (english) strftime_l(buffer, sizeof buffer, format, &local, english);
      else std::strftime(buffer, sizeof buffer, format, &local);
    }
    texts.emplace_back(buffer);
  }
  if (english) freelocale(english);
  AddTextArray(name, texts);
}

void CTemplateScriptHost::AddDateArray(const CString& name, const std::vector<CTime>& values) {
  AddFormattedTimes(name, values, "%b %d %Y");
}

void CTemplateScriptHost::AddTimeArray(const CString& name, const std::vector<CTime>& values) {
  AddFormattedTimes(name, values, "%I:%M %p");
}

CErrorResult CTemplateScriptHost::LoadPage(const CString& path) noexcept(false) {
  // A page of a package is read from inside the package only, and only when it is
  // a regular file (a FIFO would make generation wait for ever).
  int fd = -1;
  std::string relative;
  if (PackageFolder.IsEmpty())
    fd = gk::inside::OpenRegularFile(path.str());
  else if (gk::inside::RelativeTo(PackageFolder.str(), path.str(), &relative))
    fd = gk::inside::OpenFile(PackageFolder.str(), relative, gk::inside::Access::kRead);
  if (fd < 0) return CErrorResult(ME_FILE_OPEN);
  std::string bytes;
  bool readFailed = false;
  for (char chunk[65536];;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readFailed = true;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  if (readFailed) return CErrorResult(ME_FILE_READ);
  std::istringstream in(bytes);
  std::string text = PageText.str();
  std::string line;
  while (std::getline(in, line)) {
    const size_t zero = line.find('\0');
    if (zero != std::string::npos) line.resize(zero);
    else if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    if (!in.eof()) text += '\n';
  }
  PageText = CString(text);
  return CErrorResult();
}

CErrorResult CTemplateScriptHost::Run() noexcept(false) {
  // Every run starts from a full reset: the previous run's state has been freed.
  kithost::Reset();
  Output.Empty();
  LastMessage.Empty();
  ScratchText.Empty();
  FailingLine.Empty();
  FailingLineNumber = -1;

  ConvertedPage page =
      ConvertTemplatePage(PageText.str(), static_cast<size_t>(kithost::MaxLiteralChunks()));
  Program = CString(page.program);
  if (!page.complete) {
    // Running only the first part of such a page would silently lose the rest.
    LastMessage.Format("The page has more than %d pieces of text outside its code",
                       kithost::MaxLiteralChunks());
    ScratchText = LastMessage;
    kithost::Release();
    return CErrorResult(ME_BAD_ARGUMENT);
  }
  for (const std::string& chunk : page.chunks) kithost::AddLiteralChunk(chunk);

  kithost::SandboxPolicy policy;
  const std::string output_root = OutputFolder.IsEmpty() ? "." : OutputFolder.str();
  policy.write_roots = {output_root};
  policy.read_roots = {output_root};
  if (!PackageFolder.IsEmpty()) policy.read_roots.push_back(PackageFolder.str());
  policy.library_folder = PackageFolder.str();
  policy.open_inside = OpenForPage;
  policy.system_allowed = false;

  kithost::RunResult result;
  {
    kithost::SandboxScope sandbox(policy);
    kithost::SetMemoryLimit(MemoryLimit);
    result = kithost::Run(page.program, MemoryLimit);
    kithost::SetMemoryLimit(0);
  }
  Output = CString(result.output);
  LastMessage = CString(result.last_message);
  ScratchText = CString(result.scratch_text);
  // The last message of a failed run only says that it stopped; make sure the
  // reason is among the texts shown.
  if (result.failed && !result.first_error.empty() && result.first_error != result.last_message &&
      result.scratch_text.find(result.first_error) == std::string::npos)
    ScratchText = CString(result.first_error);
  FailingLineNumber = result.message_line;
  if (FailingLineNumber >= 0) GetScriptLine(FailingLineNumber, Program, FailingLine);
  return result.failed ? CErrorResult(ME_BAD_ARGUMENT) : CErrorResult();
}

bool CTemplateScriptHost::GetScriptLine(int line, const CString& program, CString& out) {
  if (line < 0) return false;
  if (line == 0) {
    out.Empty();
    return true;
  }
  const std::string& text = program.str();
  size_t start = 0;
  for (int n = 1; n < line; ++n) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    start = end + 1;
  }
  if (start >= text.size()) return false;
  const size_t end = text.find('\n', start);
  out = CString(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
  return true;
}

CErrorResult CTemplateScriptHost::WriteOutput() noexcept(false) {
  struct OutputFile {
    std::string path;
    std::string text;
  };
  const std::string root = OutputFolder.IsEmpty() ? "." : OutputFolder.str();
  // The output folder's path for `name`, or false (FailedFile set) when the name
  // would lead out of it.
  // Every name is opened inside the output folder with its links resolved: its
  // folder must be there, and no link may lead out of it.
  auto place = [&](const std::string& name, std::string* path) {
    std::string cleaned;
    const bool ok = CleanOutputName(name, &cleaned);
    *path = cleaned;
    const size_t slash = cleaned.rfind('/');
    const int folder = ok ? gk::inside::OpenFolder(root, slash == std::string::npos ? "" : cleaned.substr(0, slash), false) : -1;
    if (folder >= 0) close(folder);
    // A missing folder fails when the file is written, after the files before it.
    if (folder >= 0 || (ok && errno == ENOENT)) return true;
    FailedFile = CString(gk::JoinPath(OutputFolder.str(), cleaned));
    return false;
  };

  // Gather every file's text first, so that a refused name writes nothing.
  std::string first;
  if (!place(StartPage.str(), &first)) return CErrorResult(ME_FILE_CREATE);
  std::vector<OutputFile> files{{first, {}}};
  size_t current = 0;
  const std::string& out = Output.str();
  size_t pos = 0;
  for (;;) {
    const size_t marker = FindNoCase(out, kOutputMarker, pos);
    files[current].text.append(out, pos, (marker == std::string::npos ? out.size() : marker) - pos);
    if (marker == std::string::npos) break;
    const size_t name_start = marker + kOutputMarker.size();
    size_t line_end = out.find('\n', name_start);
    if (line_end == std::string::npos) line_end = out.size();
    CString name(out.substr(name_start, line_end - name_start));
    name.Trim();
    std::string path = first;
    if (!name.IsEmpty() && !place(name.str(), &path)) return CErrorResult(ME_FILE_CREATE);
    if (path != files[current].path) {
      // Switching to a file opens it anew: what it held so far is dropped.
      current = files.size();
      for (size_t i = 0; i < files.size(); ++i)
        if (files[i].path == path) current = i;
      if (current == files.size()) files.push_back({path, {}});
      files[current].text.clear();
    }
    if (line_end >= out.size()) break;
    pos = line_end + 1;
  }

  // Each file is made new beside its name and renamed over it, so a link or a hard
  // link standing there is replaced, never written through.
  for (const OutputFile& file : files) {
    if (gk::inside::ReplaceFile(root, file.path, file.text) != ME_SUCCESS) {
      FailedFile = CString(gk::JoinPath(OutputFolder.str(), file.path));
      return CErrorResult(ME_FILE_CREATE);
    }
  }
  return CErrorResult();
}
