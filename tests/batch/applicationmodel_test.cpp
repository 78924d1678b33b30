// The application model: its commands and lists, the registry at start and exit, its
// folders and templates, and the order of things when it goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch/commands/resizerotatecommands.h"
#include "batch/settings.h"
#include "imaging/core/ProgressTracker.h"
#include "platform/registry/registry.h"
#include "tests/batch/model_sandbox.h"

namespace {

using gk::test::IntOf;
using gk::test::ModelSandbox;
using gk::test::RecordingHooks;

// The DWORD value of HKEY_CURRENT_USER\Software\Glimmerkit\<key>, or -1.
long long RegistryDword(const std::string& key, const char* name) {
  // Opening a key does not create it, so asking for a value before the model has saved leaves the
  // registry as it was. The result is wider than a DWORD, so -1 cannot be confused with a stored
  // 0xFFFFFFFF.
  HKEY handle = nullptr;
  const std::string path = std::string("Software\\Glimmerkit\\") + key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return -1;
  BYTE bytes[4] = {};
  DWORD size = sizeof(bytes), type = 0;
  const LONG result = RegQueryValueExA(handle, name, nullptr, &type, bytes, &size);
  // Closed before the result is looked at, so a missing value does not leak the handle.
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != 4) return -1;
  // The bytes are put together lowest first: 321 is stored as 0x41 0x01 0 0, giving 65 + 256. The
  // top byte is widened before the shift, as otherwise a value from 0x80000000 up would turn
  // negative.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<long long>(bytes[3]) << 24;
}

// A null entry becomes a text of its own, so a gap in a batch list shows up in the comparison at
// its position and does not crash the test.
std::vector<std::string> Names(const std::vector<GenericCommand*>& commands) {
  std::vector<std::string> names;
  for (GenericCommand* command : commands) names.push_back(command != nullptr ? command->GetName() : "(null)");
  return names;
}

using ApplicationModelTest = ModelSandbox;

// The commands are walked in the order of their names, which is why the expected list is
// alphabetical. The default batch further down is compared in its own order, where rotating comes
// before resizing.
TEST_F(ApplicationModelTest, ConstructionRegistersEveryCommandAndTheDefaultBatch) {
  std::vector<std::string> registered;
  for (const auto& [name, command] : model->GetCommands()) {
    registered.push_back(name);
    EXPECT_EQ(command->GetName(), name);
  }
  EXPECT_EQ(registered, (std::vector<std::string>{"CopyFileCommand", "FlattenCommand", "FrameCommand",
                                                  "GenerateCSSCommand", "LoadCommand", "MarkerCommand",
                                                  "ResizeCommand", "RotateCommand", "SaveCommand", "ShadowCommand",
                                                  "WebImageCommand"}));
  // Every command but LoadCommand keeps its list in the store.
  EXPECT_EQ(model->GetParameterStore().Find("LoadCommand"), nullptr);
  // Eleven commands less LoadCommand.
  EXPECT_EQ(model->GetParameterStore().GetCount(), 10u);
  EXPECT_EQ(Names(model->GetDefaultBatchList()),
            (std::vector<std::string>{"RotateCommand", "ResizeCommand", "MarkerCommand", "FrameCommand",
                                      "ShadowCommand", "FlattenCommand"}));
  EXPECT_EQ(model->GetApplicationSettings().GetName(), app_settings::kListName);
  EXPECT_EQ(model->GetWebGallerySettings().GetName(), web_settings::kListName);

  EXPECT_EQ(model->FindCommand("NoSuchCommand"), nullptr);
  // Unlike FindCommand, which gives null, asking for the parameters of an unknown name adds an
  // empty list under that name. The calls have to stay in this order, since the count below
  // depends on it.
  EXPECT_EQ(model->GetCommandParameters("NoSuchCommand").GetParameter(0), nullptr);
  EXPECT_EQ(model->GetParameterStore().GetCount(), 11u);  // the name now has an (empty) list
}

TEST_F(ApplicationModelTest, RegisteringAgainReplacesTheCommand) {
  auto* resize = new ResizeCommand;
  // Set before the command is registered again, so that 55 or the default 100 tells whether the
  // store's list was kept or replaced.
  model->GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kPercents)->SetInt(55);
  model->RegisterCommand(resize, false);
  EXPECT_EQ(model->FindCommand("ResizeCommand"), resize);
  // The new command takes over the old one's place in the default batch, index 1, so the batch
  // neither grows nor keeps pointing at the replaced object.
  EXPECT_EQ(model->GetDefaultBatchList()[1], resize);
  EXPECT_EQ(IntOf(model->GetCommandParameters("ResizeCommand"), ResizeCommand::kPercents), 55);  // store kept
  model->RegisterCommand(new ResizeCommand, true);
  // With true as the second argument the stored list gives way to that of the new command, whose
  // percentage starts at 100. Nothing has been saved to the registry that could change it.
  EXPECT_EQ(IntOf(model->GetCommandParameters("ResizeCommand"), ResizeCommand::kPercents), 100);
}

TEST_F(ApplicationModelTest, ListsAreLoadedAtStartAndSavedAtExit) {
  // One value in each of the three kinds of list: a command's, the application's and the web
  // gallery's. All three have to survive the exit.
  model->GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(321);
  model->GetApplicationSettings().GetParameter(app_settings::kNamePrefixSuffix)->SetString("pre_");
  model->GetWebGallerySettings().GetParameter(web_settings::kWebLargeImageWidth)->SetInt(777);
  EXPECT_EQ(RegistryDword("ResizeCommand", "ThumbnailWidth"), -1);  // nothing written before the exit
  // Destroying the model is what writes the lists, so the registry can be read only from here on.
  DestroyModel();
  EXPECT_EQ(RegistryDword("ResizeCommand", "ThumbnailWidth"), 321);
  EXPECT_EQ(RegistryDword(web_settings::kListName, "WebLargeImageWidth"), 777);

  model = std::make_unique<CApplicationModel>();
  EXPECT_EQ(IntOf(model->GetCommandParameters("ResizeCommand"), ResizeCommand::kThumbnailWidth), 321);
  // The saved value must arrive in two places: the store's list, asked above, and the command's
  // own list.
  EXPECT_EQ(IntOf(model->FindCommand("ResizeCommand")->GetParameters(), ResizeCommand::kThumbnailWidth), 321);
  CString prefix;
  model->GetApplicationSettings().GetParameter(app_settings::kNamePrefixSuffix)->GetString(prefix);
  EXPECT_EQ(prefix, "pre_");
  EXPECT_EQ(IntOf(model->GetWebGallerySettings(), web_settings::kWebLargeImageWidth), 777);
}

TEST_F(ApplicationModelTest, FoldersFollowTheProgramFolder) {
  // No model is built after this call, so the paths below show that they are worked out when asked
  // for and not remembered from construction.
  gk::SetProgramFolder("/opt/Tools/App");
  EXPECT_EQ(model->GetProgramFolder(), "/opt/Tools/App");
  EXPECT_EQ(model->GetStylesFolder(), "/opt/Tools/App/Styles/");
  EXPECT_EQ(model->GetTemplatesFolder(), "/opt/Tools/App/Templates/");
  EXPECT_EQ(model->GetLastListPath(), "/opt/Tools/App/LastOpened.gklst");
  const std::string temp = model->GetTempFolder().GetString();
  // The temporary folder does not depend on the program folder.
  EXPECT_EQ(temp, gk::PrivateTempFolder());
  EXPECT_EQ(model->GetThumbsFolderName(), "Thumbs/");
  EXPECT_EQ(model->GetImagesFolderName(), "Images/");
  EXPECT_EQ(model->GetMiscFolderName(), "Misc/");
  // The model writes its last list into the program folder when it goes, so the sandbox's folder
  // has to be back before the fixture ends.
  gk::SetProgramFolder(program);
}

TEST_F(ApplicationModelTest, TemplatesOutOfRangeAreNull) {
  // A folder with nothing in it does not count as a template.
  std::filesystem::create_directories(program + "/Templates/empty");
  model->LoadTemplates();
  EXPECT_TRUE(model->GetTemplates().empty());
  EXPECT_EQ(model->GetSelectedTemplateIndex(), -1);
  EXPECT_EQ(model->GetSelectedTemplate(), nullptr);
  for (int index : {-1, 0, 1}) EXPECT_EQ(model->GetTemplate(index), nullptr) << index;
  // Selecting index 0 in an empty collection is accepted as a call, but still yields no template.
  model->SetSelectedTemplateIndex(0);
  EXPECT_EQ(model->GetSelectedTemplate(), nullptr);
}

TEST_F(ApplicationModelTest, WindowsAndFilesAreAskedThroughTheHooks) {
  // Without hooks installed, both questions give null.
  EXPECT_EQ(model->GetPreviewImage(), nullptr);
  EXPECT_EQ(model->GetMainWindow(), nullptr);
  RecordingHooks hooks;
  CRasterImage shown;
  hooks.preview = &shown;
  // Declared last so that it is destroyed first: the hooks and the picture they point to must
  // outlive their installation.
  CScopedWindowHooks scope(&hooks);
  EXPECT_EQ(model->GetPreviewImage(), &shown);

  EXPECT_TRUE(CApplicationModel::FileExists(Put("a.jpg").c_str()));
  // An existing folder is not a file.
  EXPECT_FALSE(CApplicationModel::FileExists(pictures.c_str()));
  EXPECT_FALSE(CApplicationModel::FileExists((pictures + "/missing.jpg").c_str()));
  EXPECT_FALSE(CApplicationModel::FileExists(""));
}

TEST_F(ApplicationModelTest, SizesListsCollectAndClear) {
  model->AddSavedSize(CSize(3, 4));
  model->AddSavedSize(CSize(5, 6));
  model->AddFileSize(1000);
  // Stops the test before the second entry is read if it is not there. Indices start at 0, so
  // entry 1 is the size (5, 6).
  ASSERT_EQ(model->GetSavedSizeCount(), 2);
  EXPECT_EQ(model->GetSavedSize(1).cx, 5);
  EXPECT_EQ(model->GetFileSizes(), std::vector<int>{1000});
  model->ClearSavedSizes();
  model->ClearFileSizes();
  EXPECT_EQ(model->GetSavedSizeCount(), 0);
  EXPECT_TRUE(model->GetFileSizes().empty());
}

// Runs until its job is cancelled; tells whether it was destroyed mid-run.
class UntilCancelledCommand : public GenericCommand {
 public:
  UntilCancelledCommand() { Setup("UntilCancelledCommand", false); }
  ~UntilCancelledCommand() override {
    destroyed = true;
    // If Execute is still under way here, the command was deleted under a running job.
    if (running) destroyedWhileRunning = true;
  }
  int Execute(CBatchJob* job) override {
    // Set before entered, so a test that has seen entered can rely on running being true as well.
    running = true;
    entered = true;
    // Bounds the loop: if no cancel arrives, the command ends by itself after 20 seconds and the
    // test run does not hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (job->GetTracker() != nullptr && job->GetTracker()->PollCancel()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The pause widens the gap between seeing the cancel and returning. An exit that asked for the
    // cancel but did not wait for the job would delete the command within it, and the destructor
    // would find running still true.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a slow way out
    running = false;
    return command_status::kCancelled;
  }
  // Static, because they are read after the command has been deleted, and atomic, because Execute
  // sets them while the test is polling.
  static inline std::atomic<bool> entered{false}, running{false}, destroyed{false}, destroyedWhileRunning{false};
};

TEST_F(ApplicationModelTest, ExitStopsTheRunningJobBeforeTheCommandsGo) {
  // The model owns the command once it is registered and deletes it at exit, so this pointer must
  // not be used after DestroyModel.
  auto* command = new UntilCancelledCommand;
  model->RegisterCommand(command, true);
  CSharedPointer<CBatchJob> job(new CBatchJob);
  job->GetStore() = model->GetParameterStore();
  // A single empty item is enough to get the command executed.
  job->AddItem(CBatchItem());
  model->GetJobRunner().Start(job, CPipeline{command}, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Start returns before the command has run. Without this wait the exit could come before Execute
  // was entered, and the test would prove nothing.
  while (!UntilCancelledCommand::entered && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(UntilCancelledCommand::entered);

  DestroyModel();
  EXPECT_TRUE(UntilCancelledCommand::destroyed);
  EXPECT_FALSE(UntilCancelledCommand::destroyedWhileRunning);
  EXPECT_FALSE(CJobRunner::Instance().IsRunning());
}

// The process-wide model, in a child process: it is made once and saves at exit.
TEST_F(ApplicationModelTest, TheProgramHasOneModelThatSavesAtExit) {
  const std::string picture = Put("a.jpg");
  // The block runs in a child process, so its changes in memory never reach this one and only the
  // registry and the list file remain to be checked. Codes 2 and 3 tell which check failed; _Exit
  // leaves without running destructors, so a failed child saves nothing.
  EXPECT_EXIT(
      {
        CApplicationModel& first = GetApplicationModel();
        if (&first != &GetApplicationModel() || &first != &CApplicationModel::Instance()) std::_Exit(2);
        if (first.GetCommands().size() != 11 || first.GetDefaultBatchList().size() != 6) std::_Exit(3);
        first.GetImageList().AddFile(picture.c_str());
        first.GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(222);
        std::exit(0);  // the runtime destroys the model
      },
      ::testing::ExitedWithCode(0), "");
  // The child wrote the registry behind this process's back, so cached contents have to be dropped
  // before it is read.
  gk::registry::DropCachedStores();
  // A header line and one line per picture, each ended by a carriage return and a line feed.
  EXPECT_EQ(Read(program + "/LastOpened.gklst"), "Glimmerkit listing file.\r\n" + picture + "\r\n");
  EXPECT_EQ(RegistryDword("ResizeCommand", "ThumbnailWidth"), 222);
}

}  // namespace
