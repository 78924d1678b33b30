// Gallery template packages: one ".gkt" XML file beside its page script, screenshot,
// style sheets and pictures.
//
// CGalleryTemplate::Load reads the package once: its name, description, script file,
// screenshot, default background colour, content version, the files to copy into the
// gallery, the folders to create there and the parameters the user sets in the
// wizard. Problems that leave the package usable are shown at once in message boxes
// (prefixed by "error in template file <path>") and leave defaults in place.
//
// Every file the package names is its folder (the path up to and including its last
// separator) followed by the value as written; nothing is normalised. Entries that
// would reach outside the package folder or the gallery's output folder (an absolute
// path or a ".." component, '\' counting as a separator, or a symbolic link inside
// the package that leads out of it) are skipped with a message. Gallery generation
// checks again as it copies, with every link resolved. The package file and its
// screenshot are read only when they are regular files, and a package that declares
// entities (<!ENTITY ...>) is refused with a message saying so.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/afx/errorresult.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/cstring.h"
#include "platform/base/wintypes.h"
#include "xml/XmlDocument.h"

enum TemplateParameterType : int {
  TPT_INTEGER = 1,
  TPT_STRING = 2,
  TPT_COLOR = 3,     // recognised in packages; no parameter class, the entry is skipped
  TPT_FONT = 4,      // likewise
  TPT_COMBOBOX = 5,  // likewise
};

class CTemplateParameter {
 public:
  explicit CTemplateParameter(int type) : Type(type) {}
  virtual CString GetValueText() const = 0;
  virtual ~CTemplateParameter() = default;

  CString Name;
  CString ScriptVariable;  // the BASIC variable that receives the value
  int Type;
};

class CTemplateIntegerParameter : public CTemplateParameter {
 public:
  CTemplateIntegerParameter() : CTemplateParameter(TPT_INTEGER) {}
  CString GetValueText() const override;  // "%d"

  // No relation between the three is enforced.
  int32_t Value = 0;
  int32_t Min = 0;
  int32_t Max = 0;
};

class CTemplateStringParameter : public CTemplateParameter {
 public:
  CTemplateStringParameter() : CTemplateParameter(TPT_STRING) {}
  CString GetValueText() const override { return Value; }

  CString Value;
};

class CGalleryTemplate {
 public:
  using ParameterMap = std::map<CString, std::unique_ptr<CTemplateParameter>>;
  // Source path -> destination, ordered by source; entries with the same source
  // all stay, in package order.
  using FileMap = std::multimap<CString, CString>;

  // Parse options and growth step of the package document.
  static constexpr uint32_t kParseOptions = 0xFFFF;
  static constexpr int32_t kGrowthStep = 4;

  CGalleryTemplate();
  CGalleryTemplate(const CGalleryTemplate&) = delete;
  CGalleryTemplate& operator=(const CGalleryTemplate&) = delete;
  virtual ~CGalleryTemplate();

  // Success; ME_TEMPLATE_NO_SCRIPT (579) when the package names no script file;
  // ME_TEMPLATE_PARSE (1560) when the file cannot be read or is empty, or a query
  // failed. Called once per object.
  CErrorResult Load(const char* path) noexcept(false);

  // The parameter of that name; nullptr when there is none.
  CTemplateParameter* FindParameter(const char* name) const;
  // Deletes every parameter and empties the map.
  void DeleteParameters();

  const CString& GetPath() const { return path_; }
  const CString& GetName() const { return name_; }
  const CString& GetScriptFile() const { return scriptFile_; }
  const CString& GetScreenshotPath() const { return screenshotPath_; }
  const CString& GetDescription() const { return description_; }
  COLORREF GetDefaultBackground() const { return defaultBackground_; }
  const CRasterImage& GetScreenshot() const { return screenshot_; }
  double GetContentVersion() const { return contentVersion_; }
  const ParameterMap& GetParameters() const { return parameters_; }
  const FileMap& GetFiles() const { return files_; }
  const std::vector<CString>& GetDirectories() const { return directories_; }

 private:
  void ReadFields(const CString& folder);
  void ReadBackground();
  void ReadScreenshot();
  void ReadFiles(const CString& folder);
  void ReadDirectories();
  void ReadParameters();
  // Shows the "error in template file" prefix followed by string `textId` of the
  // string table, formatted with `args`.
  template <typename... Args>
  void Report(UINT textId, const Args&... args) const;
  // The prefix followed by `text`.
  void ReportText(const CString& text) const;

  mica::ext::xml::XmlDocument document_;
  CString path_;
  CString name_;
  CString scriptFile_;
  CString screenshotPath_;
  CString description_;
  COLORREF defaultBackground_ = 0xFFFFFF;
  CRasterImage screenshot_;
  double contentVersion_ = 1.0;
  ParameterMap parameters_;
  FileMap files_;
  std::vector<CString> directories_;
};

namespace gk::templates {

// True when `relative` would leave the folder it is joined to: it starts with a
// separator or a drive ("C:"), or one of its components ('/' or '\' separated) is "..".
bool ReachesOutside(const char* relative);

}  // namespace gk::templates
