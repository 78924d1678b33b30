/*
 * Turns two constant tables of rows into parameter lists and, on request, overlays the values
 * saved in the registry. A short-lived command object carries a table through the shared
 * list-building code, and its finished list is assigned to the caller's. The Build functions stop
 * there, at the defaults; the Create functions go on to load. Nothing is kept between calls, so
 * each call starts again from the tables.
 */
#include "batch/settings.h"

#include <span>

#include "batch/genericcommand.h"

namespace {

using Kind = CommandParameterRow::Kind;
// Largest signed 32-bit value, used as the upper bound of rows that have no tighter limit.
constexpr int64_t kIntMax = 2147483647;

// Rows in creation order; every reader relies on these indices.
constexpr CommandParameterRow kApplicationRows[] = {
    {app_settings::kMainDialogPlacement, "MainDialogPlacement", Kind::kInteger, 0, 0, 0, true},
    {app_settings::kLastOpenedDirectory, "LastOpenedDirectory", Kind::kString, 0, 0, 0, true},
    {app_settings::kAddDirectoryRecursive, "AddDirectoryRecursive", Kind::kBoolean, 0, 0, 0, true},
    {app_settings::kLastOpenedFileDirectory, "LastOpenedFileDirectory", Kind::kString, 0, 0, 0, true},
    {app_settings::kLastSaveAsFileDirectory, "LastSaveAsFileDirectory", Kind::kString, 0, 0, 0, true},
    {app_settings::kLastOutputDirectory, "LastOutputDirectory", Kind::kString, 0, 0, 0, true},
    {app_settings::kNamePrefixSuffixUsage, "NamePrefixSuffixUsage", Kind::kBoolean, 0, 0, 0, true},
    {app_settings::kNamePrefixSuffixMode, "NamePrefixSuffixMode", Kind::kInteger, 0, kIntMax, 0, true},
    {app_settings::kNamePrefixSuffix, "NamePrefixSuffix", Kind::kString, 0, 0, 0, true},
    {app_settings::kNameAutoincrementUsage, "NameAutoincrementUsage", Kind::kBoolean, 0, 0, 0, true},
    {app_settings::kNameAutoincrementStart, "NameAutoincrementStart", Kind::kInteger, 0, 2048, 0, true},
    {app_settings::kNamePaddingZeroes, "NamePaddingZeroes", Kind::kInteger, 0, 5, 0, true},
    {app_settings::kNameIgnoreFilename, "NameIgnoreFilename", Kind::kBoolean, 0, 0, 0, true},
    {app_settings::kOverwriteExisting, "OverwriteExisting", Kind::kBoolean, 0, 0, 0, true},
    {app_settings::kWindowTop, "WindowTop", Kind::kInteger, 0, kIntMax, 0, true},
    {app_settings::kWindowLeft, "WindowLeft", Kind::kInteger, 0, kIntMax, 0, true},
    {app_settings::kWindowBottom, "WindowBottom", Kind::kInteger, 0, kIntMax, 0, true},
    {app_settings::kWindowRight, "WindowRight", Kind::kInteger, 0, kIntMax, 0, true},
    {app_settings::kWindowMaximized, "WindowMaximized", Kind::kBoolean, 0, 0, 0, true},
    {app_settings::kExecutionMode, "ExecutionMode", Kind::kInteger, 0, 2, 2, true},
    {app_settings::kStartImageMode, "StartImageMode", Kind::kInteger, 0, 3, 1, true},
};

// After the kind, a row gives minimum, maximum, default and persist flag: WebLargeImageWidth runs
// from 1 to 8192 and starts at 800. Boolean rows leave both bounds at 0, and their third number
// still sets the start value, so ShowGalleryAfterGenerate starts on and WebResizeImages off.
constexpr CommandParameterRow kWebGalleryRows[] = {
    {web_settings::kWebConvertImages, "WebConvertImages", Kind::kBoolean, 0, 0, 0, true},
    {web_settings::kWebResizeImages, "WebResizeImages", Kind::kBoolean, 0, 0, 0, true},
    {web_settings::kWebLargeImageWidth, "WebLargeImageWidth", Kind::kInteger, 1, 8192, 800, true},
    {web_settings::kWebLargeImageHeight, "WebLargeImageHeight", Kind::kInteger, 1, 8192, 600, true},
    {web_settings::kWebLargeJPEGQuality, "WebLargeJPEGQuality", Kind::kInteger, 0, 100, 85, true},
    {web_settings::kWebLargeJPEGFormat, "WebLargeJPEGFormat", Kind::kInteger, 0, kIntMax, 0, true},
    {web_settings::kWebThumbJPEGQuality, "WebThumbJPEGQuality", Kind::kInteger, 0, 100, 80, true},
    {web_settings::kWebThumbJPEGFormat, "WebThumbJPEGFormat", Kind::kInteger, 0, kIntMax, 0, true},
    {web_settings::kWebBackgroundColor, "WebBackgroundColor", Kind::kColor, 0, 0xFFFFFF, 0xFFFFFF, true},
    {web_settings::kShowGalleryAfterGenerate, "ShowGalleryAfterGenerate", Kind::kBoolean, 0, 0, 1, true},
    {web_settings::kLastOutputWebDir, "LastOutputWebDir", Kind::kString, 0, 0, 0, true},
};

// The settings groups are made by the same table code as the commands' own lists, so
// both kinds of list create, name and range their entries alike.
class SettingsTable final : public GenericCommand {
 public:
  // The rows are stored in the initialiser list, before Setup runs, so they are in place whenever
  // the base class asks for them.
  SettingsTable(const char* name, std::span<const CommandParameterRow> rows) : rows_(rows) {
    Setup(name, false);
  }
  void InitParameters() override { AddParameters(rows_); }

 private:
  // A view, not a copy: the tables it is given are constants with static storage, so they outlive
  // the object.
  std::span<const CommandParameterRow> rows_;
};

// The temporary table object lives until the end of the statement, so the assignment is complete
// before it is destroyed. Whatever the list held before is replaced.
void Build(CParameterList& list, const char* name, std::span<const CommandParameterRow> rows) {
  list = SettingsTable(name, rows).GetParameters();
}

}  // namespace

void BuildApplicationSettings(CParameterList& list) {
  Build(list, app_settings::kListName, kApplicationRows);
}

void BuildWebGallerySettings(CParameterList& list) { Build(list, web_settings::kListName, kWebGalleryRows); }

// The build must come first: run after the load, it would overwrite the loaded values with
// defaults.
void CreateApplicationSettings(CParameterList& list) {
  BuildApplicationSettings(list);
  list.LoadFromRegistry();  // missing values keep their defaults
}

// If WebLargeJPEGQuality is missing from the registry, for example, the entries before it keep
// their loaded values, while it stays at 85 and the later ones at their defaults, even if those
// are stored.
void CreateWebGallerySettings(CParameterList& list) {
  BuildWebGallerySettings(list);
  list.LoadFromRegistry();
}
