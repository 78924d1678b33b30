// Presets (styles): text files in the program folder's Styles folder holding the
// flagged parameters of every command, the record of the preset in use, and the
// preset picker's list, which shows every preset rendered on a sample picture.
//
// Preset file ("<name>.gkst", CR LF line ends): for every list of a parameter store,
// in the store's name order, a line with the list's name, then one line per
// parameter whose flags word is not zero: a tab, the parameter name, " : " and the
// value (Boolean True/False, Integer in decimal, String as it is, Colour
// " Red r Green g Blue b").
//
// Reading is forgiving about layout (blank lines, blanks and tabs around words and
// colons) but strict about names: a section or parameter name that names no list of
// the store, or no parameter of the current list, is skipped, so a damaged or foreign
// file never adds lists (and with them registry keys) the program does not know.
//
// Preview cache (Styles/Cache): per preset, named after its file name D, D + ".cache"
// is the rendered preview as a BMP file and D + ".data" 8 bytes, the full-size width
// and height (32-bit little-endian). Both are written beside their target and renamed
// into place, so a failed write leaves the old cache as it was.
#pragma once

#include <string>
#include <string_view>

#include "batch/batchjob.h"
#include "batch/imagefilelist.h"
#include "batch/parameterstore.h"
#include "batch/sharedpointer.h"
#include "platform/afx/cstring.h"
#include "platform/afx/geometry.h"

class CApplicationModel;

namespace preset_status {
constexpr int kOk = 0;
constexpr int kCancelled = -1;      // SaveAs: the user gave no name
constexpr int kNotOpened = -1;      // Load: the file cannot be opened
constexpr int kCannotCreate = -2;   // SaveAs: the file cannot be written (or the name is refused)
constexpr int kRenderFailed = 118;  // CPresetList::LoadItem: the preset cannot be read
}  // namespace preset_status

// The preset file extension (compared exactly when a name is completed, without
// regard to case when the folder is listed).
extern const char* const kPresetExtension;  // ".gkst"

// Program folder + "/Styles", and its "Cache" sub-folder.
std::string PresetFolder();
std::string PresetCacheFolder();

// The file name a preset saved under `name` gets: blanks trimmed at both ends and
// ".gkst" appended unless the text already ends in exactly ".gkst". Empty when the
// result would not name a plain file inside the Styles folder: an empty name, or one
// holding '/', '\\', a control character, or being "." or "..".
CString MakePresetFileName(const char* name);

// The record of the preset in use: its file name (extension included) and full path;
// both empty when none is in use.
class CPreset {
 public:
  CPreset() = default;

  // Asks for a name (the save-preset dialog hook) and writes `store` into the Styles
  // folder under it; the file becomes the current preset. -1 cancelled, -2 the name is
  // refused or the file cannot be written (an existing file is then kept), else 0.
  int SaveAs(const CParameterStore& store);
  // The same with the file name already chosen (as MakePresetFileName gives it).
  int SaveNamed(const CParameterStore& store, const char* fileName);

  // Resets every flagged parameter of every list of `store` to its default, then
  // reads the preset file at `path` into it. -1 when the file cannot be opened (the
  // store is then left as it was), else 0.
  static int Load(const char* path, CParameterStore& store);

  // Deletes the current preset's file (into the trash with `recycle`). False with no
  // current path, when the deletion failed ("Can not delete preset" is shown) or was
  // aborted; true when the record was cleared.
  bool Delete(bool recycle);

  CString GetName() const;
  void SetName(const char* name);
  CString GetPath() const;
  void SetPath(const char* path);

 private:
  CString m_name;
  CString m_path;
};

// The one preset record of the process (created on first use).
CPreset& GetCurrentPreset();

// Applies a chosen preset to the model: reads it into the model's store, makes it
// the current preset, saves the lists and tells every listener of the store (null
// sender). -1 when the file cannot be opened: nothing changes then.
int ApplyPreset(CApplicationModel& model, const char* path);

// Writes every list of `store` in preset form to `out` (the text SaveAs writes).
int WritePresetText(const CParameterStore& store, std::string& out);
// Reads preset text into `store` (no reset); the parsing step of CPreset::Load.
void ReadPresetText(const std::string& text, CParameterStore& store);

// The picker of the styles popup: every ".gkst" file of the Styles folder, rendered
// on a sample picture with the model's style preview pipeline.
class CPresetList : public CImageFileList {
 public:
  // The preview cells are this size; previews are reduced to fit inside it.
  static constexpr int kPreviewSize = 120;
  // Checkerboard behind previews with transparency.
  static constexpr int kCheckerCell = 10;

  CPresetList();
  // Stops the loader, then frees the renderer's picture before the job goes.
  ~CPresetList() override;

  // Brings the list in line with the Styles folder: empties it when the sample path
  // or rotation changed, removes entries whose file is gone, adds new files (sorted
  // among themselves, at the end). With `startLoader` the loader is started.
  void Refresh(const char* samplePath, int sampleRotation, bool startLoader);

  // The model whose commands, store and style preview pipeline render the previews;
  // null (the default) means the program's one model, GetApplicationModel.
  void SetModel(CApplicationModel* model) { m_model = model; }

  const CString& GetSamplePath() const { return m_samplePath; }
  int GetSampleRotation() const { return m_sampleRotation; }

  // --- CThumbnailProvider ------------------------------------------------------------
  CString GetDisplayName(int index) override;
  CSize GetThumbnailSize() override { return CSize(kPreviewSize, kPreviewSize); }
  bool IsEditable() override { return false; }
  // Once rendered "<b>name</b>\nОбщий размер: WxH" (the full-size result), before the
  // name alone.
  CString GetTooltipText(int index) override;
  // Loads the entry's cached preview (D.cache) and its full size (D.data, or the
  // preview's own size without it). True when the picture was loaded.
  bool LoadCachedPreview(int index) override;
  // Renders the preset of the entry on the sample picture and writes the cache.
  // 0, preset_status::kRenderFailed when the preset cannot be read, or kBadIndex.
  int LoadItem(int index) override;

 private:
  CApplicationModel& Model();
  // Renders the preset at `path` on the sample into `thumbnail`; `fullSize` receives
  // the size of the full-size result. 0 or preset_status::kRenderFailed.
  int Render(const CString& path, const CString& samplePath, int sampleRotation, CRasterImage& thumbnail,
             CSize& fullSize);
  // Writes the preview and the full size of `displayName` into the cache folder.
  static void WriteCache(const CString& displayName, CRasterImage& thumbnail, const CSize& fullSize);

  CApplicationModel* m_model = nullptr;
  CString m_samplePath;
  int m_sampleRotation = 0;
  bool m_sampleKnown = false;  // Refresh has run once
  CRasterImage* m_rendererPicture = nullptr;  // owned; the renderer job's picture
  CSharedPointer<CBatchJob> m_renderer;
};
