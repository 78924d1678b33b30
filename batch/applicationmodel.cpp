/*
 * Creates and owns the command objects, keeps their parameter lists beside them and collects what
 * the workers report during a run. Construction fills the registry first, because the default
 * batch list borrows its pointers from there; destruction saves, stops the workers and only then
 * frees the commands. SaveCommand reports through static functions, which reach a model by one
 * atomic pointer, so a single model records at a time. The per-run results share one mutex and
 * stay in item order, whichever worker reports first.
 */
#include "batch/applicationmodel.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "batch/commands/copyfilecsscommands.h"
#include "batch/commands/framecommand.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/markercommand.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/commands/webimagecommand.h"
#include "batch/settings.h"
#include "batch/windowhooks.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"

namespace {

// The model whose saved-size list receives the sizes SaveCommand reports.
std::atomic<CApplicationModel*> g_sizeRecorder{nullptr};

// The lists of the default batch, in pipeline order.
constexpr const char* kDefaultBatchNames[] = {"RotateCommand", "ResizeCommand", "MarkerCommand",
                                              "FrameCommand",  "ShadowCommand", "FlattenCommand"};

}  // namespace

CApplicationModel::CApplicationModel() { Construct(); }

CApplicationModel::CApplicationModel(ProcessWide) : m_processWide(true) { Construct(); }

void CApplicationModel::Construct() {
  // The statics the destructor uses are made first, so that at process exit they
  // are destroyed after the process-wide model.
  CJobRunner::Instance();
  GetWindowHooks();
  // The preset list renders with this model's commands, not the process-wide ones.
  m_presetList.SetModel(this);

  // Must run before the default batch list is filled: FindCommand returns null for a name that is
  // not registered yet, and that null would be stored in the list.
  CreateCommands();
  CreateApplicationSettings(m_applicationSettings);
  CreateWebGallerySettings(m_webGallerySettings);
  for (const char* name : kDefaultBatchNames) m_defaultBatch.push_back(FindCommand(name));

  // The model built last takes over the recording, and an earlier one receives nothing from then
  // on. The pointer is stored before the callbacks are set, so the first report already finds its
  // model.
  g_sizeRecorder.store(this);
  SaveCommand::SetSizeRecorder(&CApplicationModel::RecordSavedSize);
  SaveCommand::SetFailureRecorder(&CApplicationModel::RecordFailedPicture);
}

CApplicationModel::~CApplicationModel() {
  // An empty list is not written, so the file of an earlier run stays as it was.
  if (m_imageList.GetCount() > 0) {
    try {
      CErrorResult result = SaveImageList(GetLastListPath());
      result.GetCode();  // a list that cannot be written at exit is not worth a message
    } catch (const CMException&) {
    }
  }
  // Comes before the teardown, while the store and both settings groups are still complete.
  SaveSettings();

  // No worker or loader may still run a command when the commands go. The loaders
  // stop first: the preset list's loader starts render jobs of its own.
  m_presetList.StopLoading();
  m_textureList.StopLoading();
  m_maskList.StopLoading();
  m_imageList.StopLoading();
  CJobRunner& runner = GetJobRunner();
  // The runner is one object shared by all models, so only the process-wide model shuts it down;
  // any other just stops it and leaves it for the next.
  const int stopped = m_processWide ? runner.Shutdown() : runner.Stop();
  const bool workersLeft = stopped != 0 || runner.IsRunning() || runner.GetStragglerCount() != 0;
  CApplicationModel* self = this;
  // Clears the pointer only if it still names this model, since a newer one may have taken over. A
  // failed exchange overwrites its first argument, hence the local copy of this. With workers
  // left, the callbacks stay set, but they find a null pointer and record nothing.
  if (g_sizeRecorder.compare_exchange_strong(self, nullptr) && !workersLeft) {
    SaveCommand::SetSizeRecorder(nullptr);
    SaveCommand::SetFailureRecorder(nullptr);
  }
  // A worker that would not stop still uses the commands: they are then left to the
  // end of the process rather than freed under it.
  if (!workersLeft) DeleteCommands();
  // The map holds plain pointers, so clearing it frees no command; that is why leftover workers
  // can go on using theirs.
  m_commands.clear();
  m_defaultBatch.clear();
}

CApplicationModel& CApplicationModel::Instance() {
  // A function-local static is built once, even when several threads make the first call together,
  // and destroyed at process exit.
  static CApplicationModel model{ProcessWide{}};
  return model;
}

CApplicationModel& GetApplicationModel() { return CApplicationModel::Instance(); }

// --- Commands and parameters -------------------------------------------------------------

void CApplicationModel::RegisterCommand(GenericCommand* command, bool keepParameters) {
  // A null command is ignored and leaves no entry behind.
  if (command == nullptr) return;
  const std::string name = command->GetName();
  // A new name gets a null slot here, so the test below tells a first registration from a
  // replacement. Registering the same pointer again deletes nothing.
  GenericCommand*& slot = m_commands[name];
  if (slot != nullptr && slot != command) {
    // The default batch list points into the registry: it follows the replacement.
    std::replace(m_defaultBatch.begin(), m_defaultBatch.end(), slot, command);
    delete slot;
  }
  slot = command;
  // Without keepParameters the store is not touched, so a list already kept under that name stays.
  if (keepParameters) m_store[name] = command->GetParameters();
}

void CApplicationModel::CreateCommands() {
  RegisterCommand(new ResizeCommand, true);
  RegisterCommand(new RotateCommand, true);
  RegisterCommand(new LoadCommand, false);
  RegisterCommand(new SaveCommand, true);
  RegisterCommand(new ShadowCommand, true);
  RegisterCommand(new FlattenCommand, true);
  RegisterCommand(new FrameCommand, true);
  RegisterCommand(new MarkerCommand, true);
  RegisterCommand(new GenerateCSSCommand, true);
  RegisterCommand(new CopyFileCommand, true);
  RegisterCommand(new WebImageCommand, true);
  GetCurrentPreset();
}

// The names stay in the map with null pointers, so FindCommand then returns null for them. The
// default batch list is not changed here and must be cleared by the caller, as the destructor
// does.
void CApplicationModel::DeleteCommands() {
  for (auto& [name, command] : m_commands) {
    delete command;
    command = nullptr;
  }
}

GenericCommand* CApplicationModel::FindCommand(const std::string& name) const {
  auto found = m_commands.find(name);
  return found == m_commands.end() ? nullptr : found->second;
}

// Asking for an unknown name adds an empty list to the store, and SaveSettings then goes over that
// one too.
CParameterList& CApplicationModel::GetCommandParameters(const std::string& name) { return m_store[name]; }

void CApplicationModel::SaveSettings() {
  for (const auto& [name, list] : m_store) list.SaveToRegistry();
  m_applicationSettings.SaveToRegistry();
  m_webGallerySettings.SaveToRegistry();
}

// --- Windows -----------------------------------------------------------------------------

CJobRunner& CApplicationModel::GetJobRunner() { return CJobRunner::Instance(); }

HWND CApplicationModel::GetMainWindow() { return GetWindowHooks().GetMainWindow(); }

CRasterImage* CApplicationModel::GetPreviewImage() { return GetWindowHooks().GetPreviewImage(); }

// --- Templates ---------------------------------------------------------------------------

CGalleryTemplate* CApplicationModel::GetTemplate(int index) {
  // With three templates, 0 to 2 are valid while -1 and 3 give null, so GetSelectedTemplate can
  // pass on the current index unchecked.
  if (index < 0 || static_cast<size_t>(index) >= m_catalogue.Templates.size()) return nullptr;
  return m_catalogue.Templates[static_cast<size_t>(index)];
}

void CApplicationModel::LoadTemplates() {
  CErrorResult result = m_catalogue.ScanFolder(GetTemplatesFolder(), true);
  result.GetCode();  // the scan always succeeds; each package reported its own trouble
}

// --- Folders -----------------------------------------------------------------------------

CString CApplicationModel::GetProgramFolder() const { return gk::ProgramFolder().c_str(); }

CString CApplicationModel::GetStylesFolder() const {
  std::string folder = gk::JoinPath(gk::ProgramDataFolder(), "Styles");
  gk::AppendSlash(folder);
  return folder.c_str();
}

CString CApplicationModel::GetTemplatesFolder() const {
  std::string folder = gk::JoinPath(gk::ProgramFolder(), "Templates");
  gk::AppendSlash(folder);
  return folder.c_str();
}

CString CApplicationModel::GetLastListPath() const {
  return gk::JoinPath(gk::ProgramDataFolder(), kLastListFileName).c_str();
}

CString CApplicationModel::GetTempFolder() const { return gk::PrivateTempFolder().c_str(); }

// --- Per-run lists -----------------------------------------------------------------------

template <class T>
void CApplicationModel::ItemOrdered<T>::Add(size_t itemIndex, const T& value) {
  // After the values of the same item already there: an item's own order stays.
  auto at = std::upper_bound(m_entries.begin(), m_entries.end(), itemIndex,
                             [](size_t index, const std::pair<size_t, T>& entry) { return index < entry.first; });
  // With entries for items 0, 2, 2, a value for item 1 goes in after the 0, and another for item 2
  // goes in at the end.
  m_entries.insert(at, {itemIndex, value});
}

// A value added later with a real index still lands before the appended ones: append A, add B for
// item 5, and the order is B, A.
template <class T>
void CApplicationModel::ItemOrdered<T>::Append(const T& value) {
  // An index beyond every item's; later appends go after earlier ones.
  Add(std::numeric_limits<size_t>::max(), value);
}

template <class T>
std::vector<T> CApplicationModel::ItemOrdered<T>::Values() const {
  std::vector<T> values;
  values.reserve(m_entries.size());
  for (const auto& entry : m_entries) values.push_back(entry.second);
  return values;
}

// The count and each GetSavedSize take the lock separately, so a loop over the sizes is steady
// only once no worker is adding any more.
int CApplicationModel::GetSavedSizeCount() const {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  return static_cast<int>(m_savedSizes.Size());
}

// An index outside the list throws std::out_of_range from the vector's at(); a negative one
// becomes a huge size_t and ends the same way. The lock is released in both cases.
CSize CApplicationModel::GetSavedSize(int index) const {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  return m_savedSizes.At(static_cast<size_t>(index));
}

void CApplicationModel::AddSavedSize(const CSize& size) {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  m_savedSizes.Append(size);
}

void CApplicationModel::AddSavedSize(size_t itemIndex, const CSize& size) {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  m_savedSizes.Add(itemIndex, size);
}

void CApplicationModel::ClearSavedSizes() {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  m_savedSizes.Clear();
}

void CApplicationModel::AddFileSize(int size) {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  m_fileSizes.Append(size);
}

void CApplicationModel::AddFileSize(size_t itemIndex, int size) {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  m_fileSizes.Add(itemIndex, size);
}

void CApplicationModel::ClearFileSizes() {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  m_fileSizes.Clear();
}

// Returns a copy made under the lock, so the caller can walk it without holding the mutex.
std::vector<int> CApplicationModel::GetFileSizes() const {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  return m_fileSizes.Values();
}

// Static, so that SaveCommand can call it without knowing a model. The pointer is loaded once, and
// the value tested is the value used, even if the destructor clears it in between.
void CApplicationModel::RecordSavedSize(size_t itemIndex, CSize size) {
  if (CApplicationModel* model = g_sizeRecorder.load()) model->AddSavedSize(itemIndex, size);
}

void CApplicationModel::RecordFailedPicture(size_t itemIndex) {
  if (CApplicationModel* model = g_sizeRecorder.load()) model->AddFailedPicture(itemIndex);
}

void CApplicationModel::AddFailedPicture(size_t itemIndex) {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  // A set keeps each item once, however often it fails, and in ascending order, which gives
  // GetFailedPictures the order of the job.
  m_failedItems.insert(itemIndex);
}

void CApplicationModel::ClearFailedPictures() {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  m_failedItems.clear();
}

std::vector<CString> CApplicationModel::GetFailedPictures() const {
  std::lock_guard<std::mutex> hold(m_sizesLock);
  std::vector<CString> paths;
  for (size_t index : m_failedItems) {
    // An index beyond the last built job's pictures is skipped: with failures 0 and 3 and three
    // pictures, only the path of item 0 is returned.
    if (index < m_runPictures.size()) paths.push_back(m_runPictures[index]);
  }
  return paths;
}

bool CApplicationModel::FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // The attributes show only that the name exists and is no folder; opening it proves that it can
  // be read. Nothing is read, and the handle is closed at once.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// Labels and patterns alternate between the bars, and the double bar ends the list, so a new type
// must add both halves or the later pairs shift. The text is a literal that callers must not free.
const char* CApplicationModel::GetImageFileFilter() {
  return "All Image Files|*.jpg;*.jpeg;*.bmp;*.dib;*.png;*.tif;*.tiff;*.gif;|"
         "(*.JPG,*.JPEG) JPEG - JFIF Compliant|*.jpg;*.jpeg|"
         "(*.GIF) GIF Files|*.gif|"
         "(*.BMP) Windows or OS/2 Bitmap|*.bmp;*.dib|"
         "(*.PNG) Portable Network Graphics|*.png|"
         "(*.TIF,*.TIFF) Tagged Image File Format|*.tif;*.tiff|"
         "All Files|*.*||";
}
