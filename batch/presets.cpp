/*
 * Saves and loads presets as text, and keeps the picker's list of preset files with a rendered
 * preview for each. Loading resets the preset parameters and then lays the file's values over
 * them; ApplyPreset does this on the live store, while Render does it on a copy. The list's
 * entries are shared between threads under the list's lock. LoadItem copies what it needs, gives
 * up the lock while jobs run, then takes it again and checks that its entry still exists. One
 * renderer job serves all entries, so its snapshots can be used again from preset to preset.
 */
#include "batch/presets.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "batch/applicationmodel.h"
#include "platform/files/fileutils.h"
#include "batch/jobrunner.h"
#include "batch/windowhooks.h"
#include "imaging/core/BmpCodec.h"
#include "platform/afx/errorresult.h"
#include "imaging/draw/ZoomedDrawing.h"
#include "platform/base/winerror.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/shell/shellfiles.h"
#include "platform/user/messagebox.h"

namespace fs = std::filesystem;

const char* const kPresetExtension = ".gkst";

namespace {

constexpr const char* kCacheExtension = ".cache";
constexpr const char* kDataExtension = ".data";
// The checkerboard behind transparent previews: white and the zoom view's grey.
constexpr COLORREF kCheckerWhite = 0x00FFFFFF;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A name that stays a plain file directly inside its folder.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would
    // otherwise be negative and count as control characters.
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lowest byte first, the counterpart of GetLittleEndian32: 640 becomes 80 02 00 00.
void PutLittleEndian32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

// The full-size width and height of D.data; false when the file is missing, short
// or holds a size no picture has.
bool ReadCacheSize(const std::string& path, CSize& size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  uint8_t bytes[8];
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return false;
  const auto width = static_cast<int32_t>(GetLittleEndian32(bytes));
  const auto height = static_cast<int32_t>(GetLittleEndian32(bytes + 4));
  // Stored numbers with the top bit set turn negative in the cast and are refused. The caller's
  // size is written only after all checks, so on false it is unchanged.
  if (width < 0 || height < 0) return false;
  size = CSize(width, height);
  return true;
}

}  // namespace


// --- names and folders ------------------------------------------------------------

std::string PresetFolder() { return gk::JoinPath(gk::ProgramDataFolder(), "Styles"); }

std::string PresetCacheFolder() { return gk::JoinPath(PresetFolder(), "Cache"); }

// " Warm " becomes "Warm.gkst", and a name that already ends in the extension is kept. A name with
// a separator or control character gives an empty string, which SaveNamed then refuses.
CString MakePresetFileName(const char* name) {
  CString text(name);
  text.Trim(" ");
  if (!IsPlainFileName(text.str())) return CString();
  const std::string& s = text.str();
  const std::string ext = kPresetExtension;
  if (s.size() < ext.size() || s.compare(s.size() - ext.size(), ext.size(), ext) != 0) text += kPresetExtension;
  return text;
}

// --- preset text ------------------------------------------------------------------

int WritePresetText(const CParameterStore& store, std::string& out) {
  std::ostringstream text;
  for (const auto& [name, list] : store) {
    if (list.GetName().empty()) {
      // An entry asked for but never filled still names its section.
      text << name << std::endl;
    } else {
      // The section line carries the list's own name, but ReadPresetText looks sections up by the
      // store's key. The two must be the same for a section to be found again.
      list.WriteText(text);
    }
  }
  // Preset files keep the CR LF line ends they always had.
  out.clear();
  for (char c : text.str()) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return 0;
}

// Works line by line with the current section as its only state. After a line "RotateCommand", the
// line "RotationAngle : 90" finds that parameter in the section's list and hands it "90".
// Parameters the text does not mention are not touched, so a caller who wants defaults for them
// must reset first, as CPreset::Load does.
void ReadPresetText(const std::string& text, CParameterStore& store) {
  CParameterList* current = nullptr;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline cuts at the line feed and leaves the carriage return of a CR LF pair, which would
    // otherwise become part of a section name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size()) continue;
    size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string word = line.substr(start, end - start);

    if (current != nullptr) {
      // Parameters are tried before sections, so a word that names both is taken as a parameter of
      // the current list.
      if (CGenericParameter* parameter = current->FindParameter(word)) {
        size_t first = end;
        while (first < line.size() && (IsBlank(line[first]) || line[first] == ':')) ++first;
        size_t last = line.size();
        while (last > first && IsBlank(line[last - 1])) --last;
        // An empty value is skipped, and the parse result is not looked at: one bad line does not
        // stop the rest. Blanks inside the value survive, which the colour text "Red 1 Green 2
        // Blue 3" depends on.
        if (last > first) parameter->ParseText(line.substr(first, last - first).c_str());
        continue;
      }
    }
    // A section name. Only the lists the program knows are read: a foreign or damaged
    // name would otherwise become a new list, and with it a new registry key. Its
    // lines are passed over until the next known section.
    current = store.Find(word);
  }
}

// --- the current preset --------------------------------------------------------------

CPreset& GetCurrentPreset() {
  // Created on the first call and kept until the program ends; every caller shares this one
  // object.
  static CPreset preset;
  return preset;
}

CString CPreset::GetName() const { return m_name; }
void CPreset::SetName(const char* name) { m_name = name; }
CString CPreset::GetPath() const { return m_path; }
void CPreset::SetPath(const char* path) { m_path = path; }

int CPreset::SaveAs(const CParameterStore& store) {
  CString name;
  if (GetWindowHooks().AskPresetName(name) != IDOK) return preset_status::kCancelled;
  // A name that cannot be used arrives here as an empty string and ends as kCannotCreate, distinct
  // from the kCancelled of a closed dialog.
  return SaveNamed(store, MakePresetFileName(name));
}

int CPreset::SaveNamed(const CParameterStore& store, const char* fileName) {
  const std::string name = fileName != nullptr ? fileName : "";
  // The name comes from the user: it must stay a file of the Styles folder.
  if (!IsPlainFileName(name)) return preset_status::kCannotCreate;
  const std::string folder = PresetFolder();
  // The result is not checked, since the folder usually exists already; whether the preset was
  // saved is decided by the write below.
  SHCreateDirectoryEx(nullptr, folder.c_str(), nullptr);
  const std::string path = gk::JoinPath(folder, name);
  std::string text;
  WritePresetText(store, text);
  if (ReplaceFileContents(path, text) != ME_SUCCESS) return preset_status::kCannotCreate;
  // Path and name change only after a successful write, so a failed save leaves the preset that
  // was current before.
  m_path = path;
  m_name = name;
  return preset_status::kOk;
}

int CPreset::Load(const char* path, CParameterStore& store) {
  // Opened before anything is reset, so a preset that has gone meanwhile does not
  // throw the user's settings back to the defaults.
  std::ifstream in(path != nullptr ? path : "", std::ios::binary);
  if (!in) return preset_status::kNotOpened;
  // Values the file leaves out must come from the defaults, not from the preset used before.
  // Parameters with a zero flags word are not reset and keep the user's setting.
  for (auto& [name, list] : store) list.ResetToDefaults(true);
  std::ostringstream text;
  // An empty file only sets the fail state of the text stream; its string is then empty and the
  // result is a preset of pure defaults.
  text << in.rdbuf();
  ReadPresetText(text.str(), store);
  return preset_status::kOk;
}

int ApplyPreset(CApplicationModel& model, const char* path) {
  CParameterStore& store = model.GetParameterStore();
  if (CPreset::Load(path, store) != preset_status::kOk) return preset_status::kNotOpened;
  CPreset& current = GetCurrentPreset();
  current.SetPath(path);
  // A null path cannot get this far: Load turns it into an empty file name, which does not open.
  current.SetName(FileNameOf(path).c_str());
  model.SaveSettings();
  // Listeners come last, when the store and the current preset already agree and SaveSettings has
  // run.
  store.NotifyListeners(nullptr);
  return preset_status::kOk;
}

bool CPreset::Delete(bool recycle) {
  if (m_path.IsEmpty()) return false;
  std::string from = m_path.str();
  from.push_back('\0');  // the list ends with an empty name
  SHFILEOPSTRUCTA operation = {};
  operation.hwnd = GetWindowHooks().GetMainWindow();
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // FOF_ALLOWUNDO asks the shell to keep undo information, which for a deletion means the Recycle
  // Bin where possible.
  operation.fFlags = FOF_SILENT | (recycle ? FOF_ALLOWUNDO : 0);
  if (SHFileOperation(&operation) != 0) {
    AfxMessageBox("Can not delete preset", MB_OK);
    return false;
  }
  // The shell can return zero although the user declined its question; the preset then stays the
  // current one.
  if (operation.fAnyOperationsAborted) return false;
  m_name.Empty();
  m_path.Empty();
  return true;
}

// --- the picker's list ---------------------------------------------------------------

namespace {

void SetStringParameter(CParameterList& list, const char* name, const CString& value) {
  if (CGenericParameter* parameter = list.FindParameter(name)) parameter->SetString(value);
}
void SetIntParameter(CParameterList& list, const char* name, int value) {
  if (CGenericParameter* parameter = list.FindParameter(name)) parameter->SetInt(value);
}
void SetBoolParameter(CParameterList& list, const char* name, bool value) {
  // The persist flag is off, so a value set for a preview job is never written to the registry. A
  // name the list does not hold is passed over, as in the two helpers above.
  if (CGenericParameter* parameter = list.FindParameter(name)) parameter->SetBool(value, false);
}

// Starts `job` on the runner and waits for it; a worker that outlives the runner's
// wait still holds the job's lock, and the picture is not read before it is let go.
bool RunAndWait(CJobRunner& runner, const CSharedPointer<CBatchJob>& job, const CPipeline& pipeline,
                CSingleLock& lock) {
  runner.Start(job, pipeline, true);
  // On success the lock stays with the caller's CSingleLock, so the picture can be read until that
  // object goes out of scope.
  return lock.Lock(CJobRunner::kStopTimeoutMs) != FALSE;
}

}  // namespace

CPresetList::CPresetList() {
  // Owned by this list through a raw pointer; the job and its single item only refer to it, so it
  // has to outlive them.
  m_rendererPicture = new CRasterImage;
  m_renderer = CSharedPointer<CBatchJob>(new CBatchJob);
  m_renderer->SetPicture(m_rendererPicture);
  m_renderer->SetKeepSnapshots(true);
  m_renderer->SetLockWhileRunning(true);
  m_renderer->AddItem(CBatchItem(m_rendererPicture));
}

CPresetList::~CPresetList() {
  // The loader may be rendering: it uses the job and its picture until it ends.
  StopLoading();
  // The job goes before the picture it refers to.
  m_renderer.Reset();
  delete m_rendererPicture;
}

CApplicationModel& CPresetList::Model() { return m_model != nullptr ? *m_model : GetApplicationModel(); }

CString CPresetList::GetDisplayName(int index) {
  Lock();
  CImageFileEntry* entry = GetEntry(index);
  // A copy is taken under the lock, because the entry may be removed as soon as the lock is
  // released.
  CString name = entry != nullptr ? entry->m_displayName : CString();
  Unlock();
  return name;
}

CString CPresetList::GetTooltipText(int index) {
  Lock();
  CString text;
  if (CImageFileEntry* entry = GetEntry(index)) {
    // The tooltip text carries markup, so a name with characters such as "<" has to be escaped
    // before it is put between the tags.
    const CString name = EscapeTooltipText(entry->m_displayName);
    if (entry->m_loaded) {
      text.Format("<b>%s</b>\nОбщий размер: %dx%d", name, entry->m_info.width, entry->m_info.height);
    } else {
      text = name;
    }
  }
  Unlock();
  return text;
}

bool CPresetList::LoadCachedPreview(int index) {
  Lock();
  bool loaded = false;
  if (CImageFileEntry* entry = GetEntry(index)) {
    // The display name is the key, and WriteCache builds the same base: "Warm.gkst" has its
    // picture in "Warm.gkst.cache" and its full size in "Warm.gkst.data".
    const std::string base = gk::JoinPath(PresetCacheFolder(), entry->m_displayName.str());
    entry->m_preview.Clear();
    // An exception must not leave this method, or the Unlock at the end would be skipped and the
    // list would stay locked.
    try {
      loaded = LoadBmpFile(nullptr, (base + kCacheExtension).c_str(), &entry->m_preview).GetCode() == 0;
    } catch (...) {
      loaded = false;
    }
    if (loaded) {
      CSize size;
      // Without a readable size file the preview's own, reduced size stands in for the full one.
      if (!ReadCacheSize(base + kDataExtension, size)) size = entry->m_preview.GetSize();
      entry->m_info.width = size.cx;
      entry->m_info.height = size.cy;
    } else {
      // A failed read may have left part of a picture behind.
      entry->m_preview.Clear();
    }
  }
  Unlock();
  return loaded;
}

void CPresetList::Refresh(const char* samplePath, int sampleRotation, bool startLoader) {
  Lock();
  const CString sample(samplePath);
  // Existing previews show the old sample, so a new sample or rotation drops every entry. This has
  // to come before the listed paths are gathered: the set is then empty and each preset is added
  // afresh. The first call has no earlier sample to compare with.
  if (m_sampleKnown && (sample.str() != m_samplePath.str() || sampleRotation != m_sampleRotation)) RemoveAll();

  std::set<std::string> listed;
  for (const CImageFileEntry* entry : m_entries) listed.insert(entry->m_path.str());

  std::set<std::string> found;
  // The error-code forms do not throw while the lock is held. A folder that cannot be opened gives
  // no files, which empties the list.
  std::error_code ec;
  for (fs::directory_iterator it(PresetFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that one file whose type cannot be read does not end the whole walk.
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    const std::string name = it->path().filename().string();
    if (gk::HasExtensionNoCase(name, kPresetExtension)) found.insert(gk::JoinPath(PresetFolder(), name));
  }

  // Only differences are applied, so surviving entries keep their previews: with A and B listed
  // and B and C found, A is removed, C is added and B is untouched.
  for (const std::string& path : listed) {
    if (found.count(path) == 0) RemovePath(path.c_str());
  }
  // The set is already in byte order: the new presets go to the end, sorted.
  for (const std::string& path : found) {
    if (listed.count(path) == 0) AddFile(path.c_str(), FileNameOf(path).c_str());
  }

  m_samplePath = sample;
  m_sampleRotation = sampleRotation;
  m_sampleKnown = true;
  Unlock();
  // Started after Unlock, since LoadItem needs the same lock.
  if (startLoader) StartLoader();
}

// Renders the sample with one preset in two jobs: the first applies the style at full size, the
// second shrinks the result to the thumbnail. Runs without the list's lock and therefore works
// only on its arguments, the model and the renderer. Returns 0 also for an unreadable sample, with
// an empty thumbnail.
int CPresetList::Render(const CString& path, const CString& samplePath, int sampleRotation, CRasterImage& thumbnail,
                        CSize& fullSize) {
  using preset_status::kRenderFailed;
  CApplicationModel& model = Model();
  GenericCommand* load = model.FindCommand("LoadCommand");
  GenericCommand* rotate = model.FindCommand("RotateCommand");
  GenericCommand* resize = model.FindCommand("ResizeCommand");
  if (load == nullptr || rotate == nullptr || resize == nullptr) return kRenderFailed;

  // A copy, because loading the preset resets and overwrites values that would otherwise be the
  // user's current settings.
  CParameterStore presetStore = model.GetParameterStore();
  if (CPreset::Load(path, presetStore) != preset_status::kOk) return kRenderFailed;

  CParameterStore pictureStore;
  // The assignment makes a deep copy and the reference points at that copy, so the edits below do
  // not reach the command's own list. Adding further commands to the map does not invalidate the
  // reference.
  CParameterList& loadList = pictureStore["LoadCommand"] = load->GetParameters();
  SetStringParameter(loadList, "LoadFileName", samplePath);
  CParameterList& rotateList = pictureStore["RotateCommand"] = rotate->GetParameters();
  SetIntParameter(rotateList, "RotationAngle", sampleRotation);

  // What belongs to the sample, its file and rotation, goes into the item's store; the preset goes
  // into the job's store. The item is the one added in the constructor.
  m_renderer->GetItems().front().GetStore() = pictureStore;
  m_renderer->GetStore() = presetStore;

  CJobRunner& runner = model.GetJobRunner();
  // Held until Render returns, which also covers the second job and the copying of the picture.
  CSingleLock rendererLock(m_renderer->GetLock());
  if (!RunAndWait(runner, m_renderer, model.GetStylePreviewPipeline(), rendererLock)) return kRenderFailed;
  // Must be read now: the second job resizes this same picture, and the full size would be lost.
  fullSize = m_rendererPicture->GetSize();
  if (!m_rendererPicture->IsValid()) {
    thumbnail.Clear();  // the sample could not be read: an empty preview
    return 0;
  }

  // The reduction runs on the renderer's picture; the snapshots keep the full-size
  // intermediate results for the next preset.
  CParameterStore reduceStore = pictureStore;
  CParameterList& resizeList = reduceStore["ResizeCommand"] = resize->GetParameters();
  SetIntParameter(resizeList, "ThumbnailWidth", kPreviewSize);
  SetIntParameter(resizeList, "ThumbnailHeight", kPreviewSize);
  SetIntParameter(resizeList, "ResizeMode", 0);
  SetBoolParameter(resizeList, "EnableResize", true);
  SetBoolParameter(resizeList, "Sharpen", true);
  CSharedPointer<CBatchJob> reduce(new CBatchJob);
  reduce->AddItem(CBatchItem(m_rendererPicture, reduceStore));
  CSingleLock reduceLock(reduce->GetLock());
  // The pipeline holds only the resize command, so loading and rotating are not repeated on the
  // finished picture.
  if (!RunAndWait(runner, reduce, CPipeline{resize}, reduceLock)) return kRenderFailed;

  CRasterImage reduced;
  // The renderer's picture is used again for the next preset, so the thumbnail needs a copy of its
  // own.
  if (reduced.Duplicate(*m_rendererPicture).GetCode() != 0) return kRenderFailed;
  if (reduced.GetPixelFormat().HasAlpha()) {
    const RECT whole = {0, 0, reduced.GetWidth(), reduced.GetHeight()};
    CRasterImage composed;
    POINT offset = {0, 0};
    if (DrawZoomedImageOnChecker(reduced, whole, whole, 1.0, &composed, &offset, kCheckerCell, kZoomCheckerColor,
                                 kCheckerWhite)) {
      // If the checkerboard cannot be drawn, the reduced picture is used with its alpha channel as
      // it is.
      reduced.MoveFrom(composed);
    }
  }
  thumbnail.MoveFrom(reduced);
  return 0;
}

void CPresetList::WriteCache(const CString& displayName, CRasterImage& thumbnail, const CSize& fullSize) {
  // An empty preview is not cached. The name is checked again because it becomes part of two file
  // paths.
  if (!thumbnail.IsValid() || !IsPlainFileName(displayName.str())) return;
  const std::string folder = PresetCacheFolder();
  DWORD error = 0;
  if (!ProbeFolder(folder.c_str(), error)) {
    // Only a missing folder is created; after another error, such as denied access, the cache is
    // left out.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return;
    SHCreateDirectoryEx(nullptr, folder.c_str(), nullptr);
  }
  const std::string base = gk::JoinPath(folder, displayName.str());
  // A cache that cannot be written is passed over: the preview still shows.
  ReplaceFileThrough(base + kCacheExtension, [&](const std::string& part) {
    return SaveBmpFile(nullptr, part.c_str(), thumbnail, BMP_COMPRESSION_NONE, BMP_HEADER_WINDOWS).GetCode() == 0;
  });
  // Width, then height, four bytes each, as ReadCacheSize expects: 4000 by 3000 is A0 0F 00 00 B8
  // 0B 00 00.
  uint8_t bytes[8];
  PutLittleEndian32(bytes, static_cast<uint32_t>(fullSize.cx));
  PutLittleEndian32(bytes + 4, static_cast<uint32_t>(fullSize.cy));
  ReplaceFileContents(base + kDataExtension, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

int CPresetList::LoadItem(int index) {
  Lock();
  CImageFileEntry* entry = GetEntry(index);
  if (entry == nullptr) {
    Unlock();
    return kBadIndex;
  }
  // Copies, because the entry may be removed once the lock is released, and its members must not
  // be read through the pointer then.
  const CString path = entry->m_path;
  const CString displayName = entry->m_displayName;
  const CString samplePath = m_samplePath;  // Refresh may change them meanwhile
  const int sampleRotation = m_sampleRotation;
  // The jobs run without the list's lock: the views keep reading the list meanwhile.
  const int depth = ReleaseLock();
  CRasterImage thumbnail;
  CSize fullSize(0, 0);
  int result = preset_status::kRenderFailed;
  try {
    result = Render(path, samplePath, sampleRotation, thumbnail, fullSize);
    if (result == 0) WriteCache(displayName, thumbnail, fullSize);
  } catch (...) {
    // Caught here so that RestoreLock and Unlock below run in every case.
    result = preset_status::kRenderFailed;
  }
  RestoreLock(depth);
  // The pointer is only compared until the list confirms it still holds the entry. If Refresh
  // removed it meanwhile, the rendered picture is dropped, though the result is still returned.
  if (IndexOfEntry(entry) >= 0) {
    if (result == 0) {
      entry->m_info.width = fullSize.cx;
      entry->m_info.height = fullSize.cy;
      entry->m_thumbnail.Clear();
      entry->m_thumbnail.MoveFrom(thumbnail);
      // The fresh thumbnail takes the place of the preview read from the cache.
      entry->m_preview.Clear();
    }
    // Set after a failed rendering too; the entry then keeps its earlier thumbnail and preview.
    entry->m_loaded = 1;
  }
  Unlock();
  return result;
}
