/*
 * Reads one gallery template package into a CGalleryTemplate. Load parses the XML, works out the
 * package folder, settles the screenshot and script paths, then lets ReadFields fill the other
 * fields from queries on the same document. An unreadable or refused file, a script that is
 * missing or outside, or an exception ends the load; other problems are shown through Report and
 * leave a default or skip the entry. path_ must be set before Report is used, which puts it in
 * front of its texts. ReachesOutside judges a path by its text, LinksOutOf by what is on the disk.
 */
#include "templates/GalleryTemplate.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "templates/ScreenshotLoader.h"
#include "platform/afx/htmlcolor.h"
#include "platform/user/messagebox.h"
#include "xml/MString.h"
#include "xml/XmlNode.h"

using mica::common::MString;
using mica::ext::xml::MicaXPathNodeSet;
using mica::ext::xml::XmlNode;

namespace {

// String-table texts of the package reader.
constexpr UINT IDS_TEMPLATE_PARAMETER_NO_NAME = 1159;
constexpr UINT IDS_TEMPLATE_PARAMETER_MISSING = 1161;   // "%s" name, "%s" element
constexpr UINT IDS_TEMPLATE_FILE_ERROR = 1163;          // "%s" package path
constexpr UINT IDS_TEMPLATE_NO_SCRIPTFILE = 1167;
constexpr UINT IDS_TEMPLATE_FILE_NO_SRC = 1170;
constexpr UINT IDS_TEMPLATE_SCREENSHOT_LOAD = 1174;     // "%s" screenshot path
constexpr UINT IDS_TEMPLATE_NO_SCREENSHOT = 1176;
constexpr UINT IDS_TEMPLATE_PATH_OUTSIDE = 1177;        // "%s" the entry's path
constexpr UINT IDS_TEMPLATE_STRING_NO_DOLLAR = 1194;    // "%s" name
constexpr UINT IDS_TEMPLATE_NO_BACKGROUND = 1251;
constexpr UINT IDS_TEMPLATE_BAD_BACKGROUND = 1253;

CString ResourceText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

CString ToCString(const MString& text) {
  return text.GetLength() > 0 ? CString(text.GetData(), text.GetLength()) : CString();
}

// The first text the query selects; empty when it selects nothing.
CString Query(XmlNode& node, const char* expression) { return ToCString(node.evaluateString(expression)); }

// The run-time library's text-to-integer reading (leading blanks, optional sign,
// digits; none gives 0), held to the 32-bit range instead of overflowing.
int32_t TextToInt(const CString& text) {
  // strtoll stops at the 64-bit limits by itself, so longer digit strings still reach the right
  // clamp: "3000000000" gives 2147483647, and "12px" gives 12.
  const long long value = std::strtoll(text.GetString(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Shown after the "error in template file" prefix for a package that declares
// entities: their references are not expanded, so such a package would only fail
// later for the wrong reason.
constexpr const char* kEntitiesRefused =
    "описание шаблона объявляет сущности (<!ENTITY ...>), они не поддерживаются.";

// stat follows symbolic links, so a link to a regular file passes; a path that cannot be examined
// does not.
bool IsRegularFile(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Searches the tree depth first and stops at the first declaration. The depth limit bounds the
// recursion, and a node listed among its own children is not entered again.
bool DeclaresEntities(const mica::ext::xml::XmlNodeData* node, int depth = 0) {
  if (node == nullptr || depth > 64) return false;
  if (node->type == mica::ext::xml::EntityDecl) return true;
  for (int32_t i = 0; i < node->childCount; ++i)
    if (node->children[i] != node && DeclaresEntities(node->children[i], depth + 1)) return true;
  return false;
}

// True when `relative` (wildcards in its last component ignored) names something
// inside `folder` that, with its links resolved, lies outside it. Paths that do not
// exist lead nowhere.
bool LinksOutOf(const CString& folder, const CString& relative) {
  namespace fs = std::filesystem;
  // Backslashes become '/' because a POSIX path treats them as ordinary characters, and the
  // components could not be told apart.
  std::string rest = relative.str();
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (rest.find_first_of("*?") != std::string::npos) rest = rest.substr(0, rest.rfind('/') + 1);
  std::error_code ec;
  // Made absolute first, since weakly_canonical can leave a path relative when its start does not
  // exist, and the comparison below needs both paths to begin at the root. An empty folder stands
  // for the current directory.
  const fs::path root = fs::weakly_canonical(fs::absolute(folder.IsEmpty() ? "." : folder.str(), ec), ec);
  if (ec) return false;
  const fs::path target = fs::weakly_canonical(fs::absolute(fs::path(folder.str() + rest), ec), ec);
  if (ec) return false;
  auto t = target.begin();
  // Comparing whole components keeps "/pkg2/a" from counting as inside "/pkg", which a plain
  // prefix test would allow. A target that ends before root does is outside too.
  for (auto r = root.begin(); r != root.end(); ++r, ++t) {
    if (r->empty()) continue;
    if (t == target.end() || *t != *r) return true;
  }
  return false;
}

// Letter case is ignored. A missing or unlisted type counts as an integer, so such an entry is
// still read as a parameter.
int TypeFromText(const CString& text) {
  static const struct {
    const char* name;
    int type;
  } kTypes[] = {{"Integer", TPT_INTEGER},
                {"Color", TPT_COLOR},
                {"Font", TPT_FONT},
                {"Combobox", TPT_COMBOBOX},
                {"String", TPT_STRING}};
  for (const auto& entry : kTypes)
    if (text.CompareNoCase(entry.name) == 0) return entry.type;
  return TPT_INTEGER;
}

}  // namespace

namespace gk::templates {

// Works on the text alone: "a/../b" is refused although it would end up inside, while "a..b"
// passes because only a component of exactly two dots counts. Null and empty texts pass, so
// callers deal with an empty value themselves.
bool ReachesOutside(const char* relative) {
  if (relative == nullptr) return false;
  if (IsSeparator(relative[0])) return true;
  if (relative[0] != '\0' && relative[1] == ':') return true;
  const char* part = relative;
  for (;;) {
    const char* end = part;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    if (end - part == 2 && part[0] == '.' && part[1] == '.') return true;
    if (*end == '\0') return false;
    part = end + 1;
  }
}

}  // namespace gk::templates

CString CTemplateIntegerParameter::GetValueText() const {
  CString text;
  text.Format("%d", static_cast<int>(Value));
  return text;
}

CGalleryTemplate::CGalleryTemplate() : document_(kParseOptions, true, kGrowthStep) {}

CGalleryTemplate::~CGalleryTemplate() {
  DeleteParameters();
  document_.clear();
}

// The map owns the parameters, so pointers obtained from FindParameter dangle after this.
void CGalleryTemplate::DeleteParameters() { parameters_.clear(); }

CTemplateParameter* CGalleryTemplate::FindParameter(const char* name) const {
  auto it = parameters_.find(CString(name));
  return it != parameters_.end() ? it->second.get() : nullptr;
}

// Without arguments the string is shown as it stands and does not go through Format, where a
// percent sign would be read as a conversion.
template <typename... Args>
void CGalleryTemplate::Report(UINT textId, const Args&... args) const {
  const CString format = ResourceText(textId);
  CString text = format;
  if constexpr (sizeof...(Args) > 0) text.Format(format.GetString(), args...);
  ReportText(text);
}

// The text is appended after the prefix has been formatted, so percent signs in names or paths
// taken from the package are not interpreted.
void CGalleryTemplate::ReportText(const CString& text) const {
  CString message;
  message.Format(ResourceText(IDS_TEMPLATE_FILE_ERROR).GetString(), path_.GetString());
  AfxMessageBox((message + text).GetString(), MB_OK);
}

CErrorResult CGalleryTemplate::Load(const char* path) noexcept(false) {
  // A FIFO or a device would make the catalogue wait for ever.
  if (path == nullptr || !IsRegularFile(path) || !document_.parseFile(path, kParseOptions))
    return CErrorResult(ME_TEMPLATE_PARSE);
  path_ = path;
  CString folder;
  // Searches backwards for the last separator: "a/b/x.gkt" gives "a/b/". A bare "x.gkt" leaves the
  // folder empty, and the package's files are then relative to the current directory.
  for (int i = path_.GetLength() - 1; i >= 0; --i) {
    if (IsSeparator(path_[i])) {
      folder = path_.Left(i + 1);
      break;
    }
  }
  if (DeclaresEntities(document_.root())) {
    ReportText(CString(kEntitiesRefused));
    return CErrorResult(ME_TEMPLATE_PARSE);
  }
  try {
    XmlNode root(document_.getDocumentNode());
    name_ = Query(root, "//template/name");
    // Packages come from anywhere: the script and the screenshot are read from the
    // package's own folder only, as its files and folders are.
    const CString screenshot = Query(root, "//template/screenshot");
    // The text test comes first and spares the disk lookup when it already refuses. A refused path
    // leaves screenshotPath_ empty, which ReadScreenshot treats as no screenshot; the load goes
    // on.
    if (gk::templates::ReachesOutside(screenshot.GetString()) || LinksOutOf(folder, screenshot)) {
      Report(IDS_TEMPLATE_PATH_OUTSIDE, screenshot.GetString());
    } else if (!screenshot.IsEmpty()) {
      screenshotPath_ = folder + screenshot;
    }
    const CString script = Query(root, "//template/scriptfile");
    // Unlike the screenshot, a refused script path ends the load.
    if (gk::templates::ReachesOutside(script.GetString()) || LinksOutOf(folder, script)) {
      Report(IDS_TEMPLATE_PATH_OUTSIDE, script.GetString());
      return CErrorResult(ME_TEMPLATE_NO_SCRIPT);
    }
    if (script.IsEmpty()) {
      Report(IDS_TEMPLATE_NO_SCRIPTFILE);
      return CErrorResult(ME_TEMPLATE_NO_SCRIPT);
    }
    scriptFile_ = folder + script;
    // Runs only once the script is accepted, so a package refused for its script shows no messages
    // about its background, files or parameters.
    ReadFields(folder);
  } catch (const MString& message) {
    // A thrown MString is itself the message and is shown without the package prefix; other
    // exceptions end the load silently.
    AfxMessageBox(ToCString(message).GetString(), MB_OK);
    return CErrorResult(ME_TEMPLATE_PARSE);
  } catch (...) {
    return CErrorResult(ME_TEMPLATE_PARSE);
  }
  return CErrorResult();
}

void CGalleryTemplate::ReadFields(const CString& folder) {
  XmlNode root(document_.getDocumentNode());
  const CString version = Query(root, "//template/contentversion");
  // Without the element the version stays 1.0; a text that does not start with a number gives 0.
  if (!version.IsEmpty()) contentVersion_ = std::strtod(version.GetString(), nullptr);
  description_ = Query(root, "//template/description");
  ReadBackground();
  ReadScreenshot();
  ReadFiles(folder);
  ReadDirectories();
  ReadParameters();
}

void CGalleryTemplate::ReadBackground() {
  XmlNode root(document_.getDocumentNode());
  // White is set first, so both failures below can simply report and keep it.
  defaultBackground_ = 0xFFFFFF;
  const CString text = Query(root, "//template/defaultbackground");
  if (text.IsEmpty()) {
    Report(IDS_TEMPLATE_NO_BACKGROUND);
    return;
  }
  bool ok = false;
  const COLORREF color = ParseHtmlColor(text.GetString(), &ok);
  if (ok)
    defaultBackground_ = color;
  else
    Report(IDS_TEMPLATE_BAD_BACKGROUND);
}

void CGalleryTemplate::ReadScreenshot() {
  if (screenshotPath_.IsEmpty()) {
    Report(IDS_TEMPLATE_NO_SCREENSHOT);
    return;
  }
  bool loaded = false;
  try {
    // An error code and a CMException count alike as a failed screenshot. Other exceptions travel
    // on to Load, which then refuses the package.
    CErrorResult result = gk::templates::GetScreenshotLoader()(screenshotPath_.GetString(), &screenshot_);
    loaded = result.GetCode() == ME_SUCCESS;
  } catch (const CMException&) {
    loaded = false;
  }
  if (loaded) return;
  // Drops whatever the failed loader may have put into the picture.
  screenshot_.Reset();
  Report(IDS_TEMPLATE_SCREENSHOT_LOAD, screenshotPath_.GetString());
}

void CGalleryTemplate::ReadFiles(const CString& folder) {
  XmlNode root(document_.getDocumentNode());
  const MicaXPathNodeSet nodes = root.selectNodes("//template/file");
  for (int i = 0; i < nodes.getCount(); ++i) {
    XmlNode entry(nodes.at(i));
    const CString source = Query(entry, "//src");
    if (source.IsEmpty()) {
      Report(IDS_TEMPLATE_FILE_NO_SRC);
      continue;
    }
    CString destination = Query(entry, "//dst");
    if (destination.IsEmpty()) destination = source;
    // A destination ending in a backslash is a folder and receives the source name: "a.gif" with
    // "img\" becomes "img\a.gif". The index is valid because an empty destination was replaced by
    // the non-empty source.
    if (destination[destination.GetLength() - 1] == '\\') destination += source;
    // Picks the path to name in the message, the source first. Links are checked for the source
    // only, as the destination does not lie in the package folder.
    const CString* outside =
        gk::templates::ReachesOutside(source.GetString()) || LinksOutOf(folder, source) ? &source
        : gk::templates::ReachesOutside(destination.GetString())                        ? &destination
                                                                                        : nullptr;
    if (outside != nullptr) {
      Report(IDS_TEMPLATE_PATH_OUTSIDE, outside->GetString());
      continue;
    }
    // The key carries the package folder, while the destination stays relative.
    files_.emplace(folder + source, destination);
  }
}

void CGalleryTemplate::ReadDirectories() {
  XmlNode root(document_.getDocumentNode());
  const auto texts = root.selectStrings("//template/directory");
  for (int i = 0; i < texts.getCount(); ++i) {
    CString name = ToCString(texts.at(i));
    name.Trim();
    // One separator is taken off each end before the check, so "\img\" is accepted as "img". A
    // second leading one remains and gets the entry refused.
    if (!name.IsEmpty() && IsSeparator(name[name.GetLength() - 1])) name = name.Left(name.GetLength() - 1);
    if (!name.IsEmpty() && IsSeparator(name[0])) name = name.Mid(1);
    if (gk::templates::ReachesOutside(name.GetString())) {
      Report(IDS_TEMPLATE_PATH_OUTSIDE, name.GetString());
      continue;
    }
    directories_.push_back(name);
  }
}

void CGalleryTemplate::ReadParameters() {
  XmlNode root(document_.getDocumentNode());
  const MicaXPathNodeSet nodes = root.selectNodes("//template/parameter");
  for (int i = 0; i < nodes.getCount(); ++i) {
    XmlNode entry(nodes.at(i));
    const int type = TypeFromText(Query(entry, "//type"));
    const CString name = Query(entry, "//name");
    if (name.IsEmpty()) {
      Report(IDS_TEMPLATE_PARAMETER_NO_NAME);
      continue;
    }
    const CString variable = Query(entry, "//scriptvariable");
    if (variable.IsEmpty()) {
      Report(IDS_TEMPLATE_PARAMETER_MISSING, name.GetString(), "<scriptvariable>");
      continue;
    }
    // A text parameter needs a variable ending in '$', the BASIC mark of a string variable. The
    // variable is known to be non-empty here, so its last character exists.
    if (type == TPT_STRING && variable[variable.GetLength() - 1] != '$') {
      Report(IDS_TEMPLATE_STRING_NO_DOLLAR, name.GetString());
      continue;
    }
    std::unique_ptr<CTemplateParameter> parameter;
    if (type == TPT_INTEGER) {
      auto integer = std::make_unique<CTemplateIntegerParameter>();
      const CString min = Query(entry, "//min");
      const CString max = Query(entry, "//max");
      const CString value = Query(entry, "//default");
      // Each of the three keeps its 0 when its element is absent.
      if (!min.IsEmpty()) integer->Min = TextToInt(min);
      if (!max.IsEmpty()) integer->Max = TextToInt(max);
      if (!value.IsEmpty()) integer->Value = TextToInt(value);
      parameter = std::move(integer);
    } else if (type == TPT_STRING) {
      auto text = std::make_unique<CTemplateStringParameter>();
      CString value = Query(entry, "//default");
      const int n = value.GetLength();
      // Removes one enclosing pair of quotes: "abc" in quotes has n = 5, and Mid(1, 3) gives abc.
      // A lone quote matches both tests with n = 1 and becomes empty, which avoids a negative
      // length.
      if (n >= 1 && value[0] == '"' && value[n - 1] == '"') value = n >= 2 ? value.Mid(1, n - 2) : CString();
      text->Value = value;
      parameter = std::move(text);
    } else {
      continue;  // colour, font and list entries have no parameter class
    }
    parameter->Name = name;
    parameter->ScriptVariable = variable;
    // A later entry with the same name replaces the earlier parameter and frees it.
    parameters_[name] = std::move(parameter);
  }
}
