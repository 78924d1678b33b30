// The outputs of a user's session, as steps of a ProgramScript over the started
// program's main dialog with pictures in its list: the batch wizard, opened by its
// button and walked by clicks and keys, writes the pictures into a folder in a chosen
// format, checked with ImageMagick's identify; the gallery wizard, opened by its button,
// makes a gallery with every template in the program folder, each checked as the
// gallery tests check one (xmllint, links, picture sizes, and the pages in chromium).
//
// The main dialog shows one wizard button per working mode: ModeSteps switches the mode
// through the system menu (Alt+Space, its last item), as a user does; BatchWizardSteps
// and GalleryWizardSteps begin with it, so they start from either mode and leave the
// program in the mode of their wizard. Every step list ends with the main dialog
// active again.
//
// The outside tools are found on the system's folders even while a RecordingTools
// narrows PATH to its recorders.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/BatchWizard.h"
#include "app/GenerateSheet.h"
#include "app/MainDialog.h"
#include "batch/applicationmodel.h"
#include "batch/commands/loadsavecommands.h"
#include "platform/kernel/paths.h"
#include "platform/user/input.h"
#include "tests/app/program_script.h"
#include "tests/app/wizard_script.h"
#include "tests/support/dialog_script.h"
#include "tests/support/file_bytes.h"
#include "tests/support/gallery_check.h"
#include "tests/support/shell_tools.h"

namespace gk::test::session {

using Steps = std::vector<ProgramScript::Step>;

// `command` for the shell, with the system's folders searched after whatever PATH holds.
inline std::string WithSystemPath(const std::string& command) {
  return "PATH=\"$PATH:/usr/local/bin:/usr/bin:/bin\"; export PATH; " + command;
}
inline bool HaveSystemTool(const std::string& name) {
  return RunShell(WithSystemPath("command -v '" + name + "' >/dev/null 2>&1"));
}

// The shipped templates copied into the program folder (where the installed program
// has them), unless a template folder is there already.
inline void InstallShippedTemplates() {
  const std::string target = gk::ProgramFolder() + "/Templates";
  if (std::filesystem::exists(target)) return;
  std::filesystem::copy(std::string(GK_TEST_DATA) + "/../../dist/Templates", target,
                        std::filesystem::copy_options::recursive);
}

// The template packages in the program folder (each a folder holding its ".gkt").
inline size_t InstalledTemplateCount() {
  const std::string folder = gk::ProgramFolder() + "/Templates";
  size_t count = 0;
  if (!std::filesystem::is_directory(folder)) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_directory()) continue;
    for (const auto& file : std::filesystem::directory_iterator(entry.path()))
      if (file.path().extension() == ".gkt") {
        ++count;
        break;
      }
  }
  return count;
}

inline void Key(UINT vk) { DialogScript::Key(vk); }

inline void ClickWindow(HWND window) {
  const POINT at = DialogScript::CentreOf(window);
  gk::user::AdvanceTestClock(1000);  // never a double click with the click before
  gk::user::InjectMouseMove(at);
  DialogScript::Click(at);
}
inline void ClickMainItem(int id) { ClickWindow(MainDialog()->GetDlgItem(id)->m_hWnd); }
inline void ClickPageItem(HWND sheet, int id) { ClickWindow(::GetDlgItem(PageOf(sheet), id)); }

// The edit clicked into and its text replaced by typing.
inline void TypeIntoPage(HWND sheet, int id, const std::string& text) {
  ClickPageItem(sheet, id);
  DialogScript::Type(text);
}

// A drop-down list of the shown page set to its item `index` by keys: a click drops it,
// Home and Down move to the item, Enter takes it.
inline void ChooseInCombo(HWND sheet, int id, int index) {
  ClickPageItem(sheet, id);
  Key(VK_HOME);
  for (int i = 0; i < index; ++i) Key(VK_DOWN);
  Key(VK_RETURN);
}

inline bool Enabled(HWND window) { return window != nullptr && ::IsWindowEnabled(window) != FALSE; }
inline bool MainItemShown(int id) { return ::IsWindowVisible(MainDialog()->GetDlgItem(id)->m_hWnd) != FALSE; }

// The active window as a sheet of type T (null when it is something else).
template <typename T>
T* ActiveSheet() {
  HWND active = ::GetActiveWindow();
  if (active == nullptr || MainDialog() == nullptr || active == MainDialog()->m_hWnd) return nullptr;
  return dynamic_cast<T*>(CWnd::FromHandlePermanent(active));
}

// A step's condition: the active sheet of type T shows its page `page`.
template <typename T, typename Page>
std::function<bool()> Showing(Page T::*page) {
  return [page] {
    T* sheet = ActiveSheet<T>();
    return sheet != nullptr && (sheet->*page).m_hWnd != nullptr && PageOf(sheet->m_hWnd) == (sheet->*page).m_hWnd;
  };
}

// The main dialog in gallery mode (`gallery`) or batch mode, switched by the system
// menu's last item when it is in the other one.
inline Steps ModeSteps(bool gallery) {
  return {
      {[] { return StartedUp() && MainActive(); },
       [gallery] {
         if (MainDialog()->IsGalleryMode() == gallery) return;
         gk::user::InjectKey(VK_MENU, true);
         Key(VK_SPACE);
         gk::user::InjectKey(VK_MENU, false);
         Key(VK_END);
         Key(VK_RETURN);
       }},
      {[gallery] { return MainDialog()->IsGalleryMode() == gallery && MainActive(); },
       [gallery] {
         EXPECT_TRUE(MainItemShown(gallery ? CMainDialog::kGalleryWizardId : CMainDialog::kBatchWizardId));
         EXPECT_FALSE(MainItemShown(gallery ? CMainDialog::kBatchWizardId : CMainDialog::kGalleryWizardId));
       }},
  };
}

// --- the batch wizard --------------------------------------------------------------------

// A picture the batch run is to write: its file name and size.
struct WrittenPicture {
  std::string name;
  int width = 0;
  int height = 0;
};

// What the batch run calls a picture written from `source` (a file name) in `format`
// (SaveCommand's: BMP, JPEG, TIFF, PNG), under the naming rules' defaults: the same
// name with the format's extension, kept as the source writes it where the source's
// extension is that one or its other spelling (".JPG", ".jpeg", ".tiff").
inline std::string WrittenName(const std::string& source, int format) {
  static const char* const kExtensions[] = {".bmp", ".jpg", ".tif", ".png"};
  const std::filesystem::path path(source);
  const std::string own = path.extension().string();
  std::string lowered = own;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string extension = kExtensions[format];
  if (lowered == extension || (format == 1 && (lowered == ".jpeg" || lowered == ".jif" || lowered == ".jpe")) ||
      (format == 2 && lowered == ".tiff"))
    extension = own;
  return path.stem().string() + extension;
}

// The format's name, as the output page's list and identify both call it.
inline std::string IdentifiedFormat(int format) {
  static const char* const kNames[] = {"BMP", "JPEG", "TIFF", "PNG"};
  return kNames[format];
}

// The batch wizard from its button: the naming page as it is, `format` chosen in the
// output page's list, every picture of the list written into `folder` (a new folder,
// made when the process page shows, as a user picks a folder that is there), then
// checked: the folder holds exactly `expected`, each of the format and size it says.
inline Steps BatchWizardSteps(const std::string& folder, int format, std::vector<WrittenPicture> expected) {
  using Sheet = CBatchWizardSheet;
  auto sheet = [] { return ActiveSheet<Sheet>(); };
  Steps steps = ModeSteps(false);
  const Steps walk = {
      {[] { return Enabled(MainDialog()->GetDlgItem(CMainDialog::kBatchWizardId)->m_hWnd) && MainActive(); },
       [] { ClickMainItem(CMainDialog::kBatchWizardId); }},
      {Showing(&Sheet::m_namingPage),
       [sheet] { Press(sheet()->m_hWnd, ID_WIZNEXT); }},
      {Showing(&Sheet::m_outputPage),
       [sheet, format] { ChooseInCombo(sheet()->m_hWnd, CBatchPageOutput::kFormatCombo, format); }},
      {[sheet, format] {
         return DialogScript::ItemText(PageOf(sheet()->m_hWnd), CBatchPageOutput::kFormatCombo) ==
                    IdentifiedFormat(format) &&
                IntOf(GetApplicationModel().GetCommandParameters("SaveCommand"), SaveCommand::kOutputFormat) == format;
       },
       [sheet] { Press(sheet()->m_hWnd, ID_WIZNEXT); }},
      {Showing(&Sheet::m_processPage),
       [sheet, folder] {
         std::filesystem::create_directories(folder);
         TypeIntoPage(sheet()->m_hWnd, CBatchPageProcess::kFolderEdit, folder);
       }},
      {[sheet, folder] { return DialogScript::ItemText(PageOf(sheet()->m_hWnd), CBatchPageProcess::kFolderEdit) == folder; },
       [sheet] {
         HWND page = PageOf(sheet()->m_hWnd);
         // Every picture of the list, not only the selected ones.
         if (Enabled(::GetDlgItem(page, CBatchPageProcess::kAll)) &&
             IsDlgButtonChecked(page, CBatchPageProcess::kAll) != BST_CHECKED)
           ClickPageItem(sheet()->m_hWnd, CBatchPageProcess::kAll);
       }},
      {[sheet] {
         HWND page = PageOf(sheet()->m_hWnd);
         return IsDlgButtonChecked(page, CBatchPageProcess::kAll) == BST_CHECKED;
       },
       [sheet] { ClickPageItem(sheet()->m_hWnd, CBatchPageProcess::kRun); }},
      // The run went through: Finish is offered.
      {[sheet] {
         return !sheet()->IsRunning() && sheet()->m_processPage.m_done &&
                Enabled(::GetDlgItem(sheet()->m_hWnd, ID_WIZFINISH));
       },
       [sheet] { Press(sheet()->m_hWnd, ID_WIZFINISH); }},
      {[] { return MainActive(); },
       [folder, format, expected] {
         std::set<std::string> there, wanted;
         for (const auto& entry : std::filesystem::directory_iterator(folder))
           there.insert(entry.path().filename().string());
         for (const WrittenPicture& picture : expected) wanted.insert(picture.name);
         EXPECT_EQ(there, wanted);
         if (!HaveSystemTool("identify")) {
           ADD_FAILURE() << "identify (ImageMagick) is not installed: scripts/setup installs it";
           return;
         }
         std::string command, identified, said;
         for (const WrittenPicture& picture : expected) {
           command += "identify -format '%m %wx%h\\n' '" + folder + "/" + picture.name + "'; ";
           said += IdentifiedFormat(format) + " " + std::to_string(picture.width) + "x" +
                   std::to_string(picture.height) + "\n";
         }
         Bytes out;
         EXPECT_TRUE(RunShell(WithSystemPath(command), &out));
         identified.assign(out.begin(), out.end());
         // ImageMagick names the Windows bitmap of version 3 "BMP3".
         for (size_t at; (at = identified.find("BMP3 ")) != std::string::npos;) identified.replace(at, 5, "BMP ");
         EXPECT_EQ(identified, said);
       }},
  };
  steps.insert(steps.end(), walk.begin(), walk.end());
  return steps;
}

// --- the gallery wizard ------------------------------------------------------------------

// The gallery wizard from its button, once for each template in the program folder:
// the template chosen in the first page's list, the other pages as they are, the
// gallery of all `pictureCount` pictures created in "<root>/<package's folder name>" (a
// folder that is not there yet) without showing it, and Finish. Each gallery is checked
// when the main dialog is back: its pages by CheckGallery, a thumbnail and a picture
// for each picture, and (where chromium is installed) the pages at a desktop's and a
// phone's width in the browser.
inline Steps GalleryWizardSteps(const std::string& root, size_t pictureCount) {
  using Sheet = CGenerateSheet;
  auto sheet = [] { return ActiveSheet<Sheet>(); };
  const size_t templates = InstalledTemplateCount();
  EXPECT_GT(templates, 0u) << "no templates in " << gk::ProgramFolder() << "/Templates";
  Steps steps = ModeSteps(true);
  auto folder = std::make_shared<std::string>();
  for (size_t t = 0; t < templates; ++t) {
    const int index = static_cast<int>(t);
    const Steps walk = {
        {[] { return Enabled(MainDialog()->GetDlgItem(CMainDialog::kGalleryWizardId)->m_hWnd) && MainActive(); },
         [] { ClickMainItem(CMainDialog::kGalleryWizardId); }},
        {Showing(&Sheet::m_templatePage),
         [sheet, templates, index] {
           HWND combo = ::GetDlgItem(PageOf(sheet()->m_hWnd), CGeneratePageTemplate::kTemplates);
           EXPECT_EQ(static_cast<size_t>(::SendMessage(combo, CB_GETCOUNT, 0, 0)), templates);
           ChooseInCombo(sheet()->m_hWnd, CGeneratePageTemplate::kTemplates, index);
         }},
        {[index] { return GetApplicationModel().GetSelectedTemplateIndex() == index; },
         [sheet, root, folder, index] {
           // Named after the package's folder.
           std::filesystem::path package(GetApplicationModel().GetTemplate(index)->GetPath().str());
           if (package.has_extension()) package = package.parent_path();
           *folder = root + "/" + package.filename().string();
           Press(sheet()->m_hWnd, ID_WIZNEXT);
         }},
        {Showing(&Sheet::m_contentPage),
         [sheet] { Press(sheet()->m_hWnd, ID_WIZNEXT); }},
        {Showing(&Sheet::m_thumbnailsPage),
         [sheet] { Press(sheet()->m_hWnd, ID_WIZNEXT); }},
        {Showing(&Sheet::m_imagesPage),
         [sheet] { Press(sheet()->m_hWnd, ID_WIZNEXT); }},
        {Showing(&Sheet::m_directoriesPage),
         [sheet, folder] {
           TypeIntoPage(sheet()->m_hWnd, CGeneratePageDirectories::kFolderEdit, *folder);
         }},
        {[sheet, folder] {
           return DialogScript::ItemText(PageOf(sheet()->m_hWnd), CGeneratePageDirectories::kFolderEdit) == *folder;
         },
         [sheet] {
           HWND page = PageOf(sheet()->m_hWnd);
           if (IsDlgButtonChecked(page, CGeneratePageDirectories::kAll) != BST_CHECKED)
             ClickPageItem(sheet()->m_hWnd, CGeneratePageDirectories::kAll);
         }},
        {[sheet] { return IsDlgButtonChecked(PageOf(sheet()->m_hWnd), CGeneratePageDirectories::kAll) == BST_CHECKED; },
         [sheet] {
           if (IsDlgButtonChecked(PageOf(sheet()->m_hWnd), CGeneratePageDirectories::kShowResult) == BST_CHECKED)
             ClickPageItem(sheet()->m_hWnd, CGeneratePageDirectories::kShowResult);
         }},
        {[sheet] {
           return IsDlgButtonChecked(PageOf(sheet()->m_hWnd), CGeneratePageDirectories::kShowResult) == BST_UNCHECKED;
         },
         [sheet] { ClickPageItem(sheet()->m_hWnd, CGeneratePageDirectories::kCreate); }},
        // Created: the status line links the start page, Finish is offered.
        {[sheet] {
           return !sheet()->m_directoriesPage.IsRunning() && !sheet()->m_directoriesPage.GetStatusText().IsEmpty() &&
                  Enabled(::GetDlgItem(sheet()->m_hWnd, ID_WIZFINISH));
         },
         [sheet] { Press(sheet()->m_hWnd, ID_WIZFINISH); }},
        {[] { return MainActive(); },
         [folder, pictureCount] {
           SCOPED_TRACE(*folder);
           const std::set<std::string> pages = CheckGallery(*folder);
           EXPECT_TRUE(pages.count("index.html"));
           for (const char* part : {"/Thumbs", "/Images"}) {
             size_t files = 0;
             if (std::filesystem::is_directory(*folder + part))
               for (auto it = std::filesystem::directory_iterator(*folder + part); it != std::filesystem::directory_iterator(); ++it)
                 ++files;
             EXPECT_EQ(files, pictureCount) << part;
           }
           std::string browser;
           for (const char* name : {"chromium", "chromium-browser"})
             if (browser.empty() && HaveSystemTool(name)) browser = WithSystemPath(name);
           if (browser.empty()) return;  // scripts/setup installs it; CheckGallery has looked at the pages
           const std::string seen = BrowserCheckResult(browser, *folder, std::vector<std::string>(pages.begin(), pages.end()));
           EXPECT_EQ(seen.rfind("DONE ", 0), 0u) << seen;
           EXPECT_NE(seen, "DONE 0");
         }},
    };
    steps.insert(steps.end(), walk.begin(), walk.end());
  }
  return steps;
}

}  // namespace gk::test::session
