// A user's first day with the program and the next start, driven only by injected
// input, as two processes over one home, configuration and program folder (run by
// tests/session/run_session.sh, which names the folder in GK_SESSION_FOLDER).
//
// The first start: the start-up wizard asks for the working mode (gallery) and "a
// folder"; in the folder dialog the arrow keys open the home folder and its Pictures,
// and Enter takes the holiday folder there: 30 pictures in every format the list takes
// (BMP and OS/2 DIB, PNG plain and interlaced, JPEG baseline and progressive, TIFF
// plain and LZW, GIF), written by our own codecs and by ImageMagick. A thumbnail comes
// in for each, and the grid, scrolled by the wheel, shows every one on the screen in
// its picture's colour. A click on the first thumbnail and the right arrow move the
// focus, and the preview follows. On the option pages the resize box is unticked (the
// preview is the picture's own size), an artistic frame takes a shipped texture, a
// shipped mask cuts the picture, a shadow widens it and a marker picture chosen in the
// file dialog is stamped on it, each seen in the preview's pixels. The caption is
// dragged and the corner pulled; the settings are saved as a style through the
// save-style dialog and show in the style list. The batch wizard writes every picture
// as JPEG and as PNG, each as large as the preview (identify checks them), and the
// gallery wizard makes a gallery with each shipped template (checked as the gallery
// tests check one). The focused picture is mailed (a recording xdg-email); Esc closes
// the program, whose own way out writes the list, the settings and the placement.
//
// The next start: a new process finds the list file and the style on disk, and the
// wizard remembers gallery mode and offers the last list; the program comes back with
// the 30 pictures, where the window was left and as large, every option page as it was
// set, the first picture's preview framed, shadowed and marked, and the style in the
// style list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/FramePage.h"
#include "app/MainApp.h"
#include "app/MainDialog.h"
#include "app/MarkerPage.h"
#include "app/MaskPage.h"
#include "app/ResizePage.h"
#include "app/ScriptErrorDialog.h"
#include "app/ShadowPage.h"
#include "app/StartupWizard.h"
#include "batch/applicationmodel.h"
#include "batch/commands/framecommand.h"
#include "batch/commands/markercommand.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/presets.h"
#include "batch/settings.h"
#include "controls/ThumbnailPopup.h"
#include "controls/ThumbnailView.h"
#include "imaging/core/BmpCodec.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/TiffCodec.h"
#include "platform/controls/tree.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/look.h"
#include "platform/kernel/paths.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/nonclient.h"
#include "platform/user/scrollbar.h"
#include "tests/app/program_script.h"
#include "tests/app/session_outputs.h"
#include "tests/app/wizard_script.h"
#include "tests/support/shell_tools.h"

namespace fs = std::filesystem;

namespace {

using gk::test::ClickAt;
using gk::test::ClickControl;
using gk::test::ClickPageControl;
using gk::test::ClickTab;
using gk::test::ControlEnabled;
using gk::test::DialogAboveMain;
using gk::test::DragFromTo;
using gk::test::ItemText;
using gk::test::Key;
using gk::test::ListLoaded;
using gk::test::ListNames;
using gk::test::MainActive;
using gk::test::MainDialog;
using gk::test::OptionSheet;
using gk::test::PageChecked;
using gk::test::PageOf;
using gk::test::Press;
using gk::test::StartedUp;
using Step = gk::test::ProgramScript::Step;

constexpr int kPictureCount = 30;
constexpr int kWidth = 160, kHeight = 120;
// The option sheet's pages in gallery mode.
enum Tab { kResizeTab, kFrameTab, kMaskTab, kShadowTab, kMarkerTab };
// The marker picture's colour (magenta), which no picture has.
constexpr uint32_t kMarkerColour = 0xFF00FF;

// The shared folder the two runs work in.
std::string SessionFolder() {
  const char* folder = std::getenv("GK_SESSION_FOLDER");
  return folder != nullptr ? folder : "";
}
// The user's home is the session's own (HOME), and the pictures are in it.
std::string PictureFolder() { return SessionFolder() + "/home/Pictures/holiday"; }
std::string MarkerPath() { return SessionFolder() + "/home/Pictures/stamp.png"; }
// What the first run saw at its end, for the next run to compare with.
std::string SeenPath() { return SessionFolder() + "/first-run.txt"; }

// Picture i is one colour (0xRRGGBB) with a gentle ramp across it.
uint32_t PictureColour(int i) {
  const int r = 30 + (i * 47) % 190, g = 30 + (i * 83 + 60) % 190, b = 30 + (i * 29 + 120) % 190;
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

CRasterImage MakePicture(int width, int height, uint32_t colour, int ramp) {
  CRasterImage image;
  EXPECT_EQ(image.CreateRgb(width, height).GetCode(), 0);
  for (int y = 0; y < height; ++y) {
    BYTE* row = image.GetRowFast(y);
    for (int x = 0; x < width; ++x) {
      const int shade = ramp * (2 * x - width) / width;
      for (int c = 0; c < 3; ++c) {
        const int value = static_cast<int>(colour >> (8 * c) & 0xFF) + shade;  // rows are B, G, R
        row[x * 3 + c] = static_cast<BYTE>(std::clamp(value, 0, 255));
      }
    }
  }
  return image;
}

// How the pictures are written, a tenth of them each way: by our codecs, or by
// ImageMagick from a PNG of ours where it writes a kind of file we do not.
struct Kind {
  const char* extension;
  int writer;           // 0 BMP, 1 OS/2 BMP, 2 PNG, 3 interlaced PNG, 4 JPEG, 5 TIFF, 6 convert
  const char* options;  // convert's
};
constexpr Kind kKinds[] = {{"bmp", 0, ""},  {"dib", 1, ""},  {"png", 2, ""},           {"png", 3, ""},
                           {"jpg", 4, ""},  {"jpeg", 4, ""}, {"tif", 5, ""},           {"tiff", 6, "-compress LZW"},
                           {"gif", 6, ""},  {"jpg", 6, "-interlace JPEG -quality 90"}};

std::vector<std::string> MakeFolder() {
  const std::string folder = PictureFolder();
  fs::create_directories(folder);
  std::vector<std::string> names;
  for (int i = 0; i < kPictureCount; ++i) {
    const Kind& kind = kKinds[i % std::size(kKinds)];
    char name[32];
    std::snprintf(name, sizeof name, "pic%02d.%s", i, kind.extension);
    const std::string path = folder + "/" + name;
    CRasterImage image = MakePicture(kWidth, kHeight, PictureColour(i), 20);
    int code = -1;
    switch (kind.writer) {
      case 0: code = SaveBmpFile(nullptr, path.c_str(), image, BMP_COMPRESSION_NONE, BMP_HEADER_WINDOWS).GetCode(); break;
      case 1: code = SaveBmpFile(nullptr, path.c_str(), image, BMP_COMPRESSION_NONE, BMP_HEADER_OS2).GetCode(); break;
      case 2: code = SavePngFile(nullptr, path.c_str(), &image, false).GetCode(); break;
      case 3: code = SavePngFile(nullptr, path.c_str(), &image, true).GetCode(); break;
      case 4: code = SaveJpegFile(nullptr, path.c_str(), &image, nullptr).GetCode(); break;
      case 5: code = SaveTiffFile(nullptr, path.c_str(), &image).GetCode(); break;
      default: {
        const std::string source = SessionFolder() + "/source.png";
        code = SavePngFile(nullptr, source.c_str(), &image, false).GetCode();
        if (code == 0 && !gk::test::RunShell("convert '" + source + "' " + kind.options + " '" + path + "'")) code = -1;
        fs::remove(source);
      }
    }
    EXPECT_EQ(code, 0) << name;
    names.emplace_back(name);
  }
  CRasterImage stamp = MakePicture(40, 40, kMarkerColour, 0);
  EXPECT_EQ(SavePngFile(nullptr, MarkerPath().c_str(), &stamp, false).GetCode(), 0);
  return names;
}

// The middle pixel of entry i's thumbnail as 0xRRGGBB (0 without one).
uint32_t ThumbnailMiddle(int i) {
  CImageFileList& list = GetApplicationModel().GetImageList();
  list.Lock();
  uint32_t colour = 0;
  CImageFileEntry* entry = list.GetEntry(i);
  if (entry != nullptr && entry->m_thumbnail.IsValid() && entry->m_thumbnail.GetBitsPerPixel() >= 24) {
    CRasterImage& t = entry->m_thumbnail;
    const BYTE* p = t.GetRowFast(t.GetHeight() / 2) + static_cast<size_t>(t.GetWidth() / 2) * (t.GetBitsPerPixel() / 8);
    colour = static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
  }
  list.Unlock();
  return colour;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
  }
  return true;
}

// A pixel the marker (magenta, blended by its opacity) coloured: red and blue well
// above green.
bool MarkerTinted(uint32_t c) {
  const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  return r > g + 80 && b > g + 80;
}

// The start-up wizard (a sheet above the main dialog) is the active window.
HWND Wizard() {
  HWND active = ::GetActiveWindow();
  if (active == nullptr || MainDialog() == nullptr || active == MainDialog()->m_hWnd) return nullptr;
  return PageOf(active) != nullptr ? active : nullptr;
}
bool WizardPageWith(int id) { return Wizard() != nullptr && ::GetDlgItem(PageOf(Wizard()), id) != nullptr; }
bool WizardChecked(int id) { return IsDlgButtonChecked(PageOf(Wizard()), id) == BST_CHECKED; }
// A modal window without pages (the folder dialog) is active above the main dialog.
bool FolderDialogShown() { return DialogAboveMain() && PageOf(::GetActiveWindow()) == nullptr; }

// The text of the focused tree's selected row (the folder dialog's tree).
std::string TreeSelection() {
  HWND tree = ::GetFocus();
  const auto item = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (item == nullptr) return "";
  char text[256] = {};
  TVITEM row{};
  row.mask = TVIF_TEXT;
  row.hItem = item;
  row.pszText = text;
  row.cchTextMax = sizeof text;
  return ::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&row)) ? text : "";
}

// The preview's picture was delivered and no rebuild is running.
bool PreviewSettled() {
  return ControlEnabled(CMainDialog::kStyleId) && !GetApplicationModel().GetJobRunner().IsRunning() &&
         ItemText(CMainDialog::kResultSizeId).find('x') != std::string::npos;
}

// The result size the line under the preview names.
std::pair<int, int> ResultSize() {
  const std::string text = ItemText(CMainDialog::kResultSizeId);
  int w = 0, h = 0;
  const size_t colon = text.find(':');
  if (colon == std::string::npos || std::sscanf(text.c_str() + colon + 1, " %dx%d", &w, &h) != 2) return {0, 0};
  return {w, h};
}

template <class Page>
Page* ShownPage() {
  return dynamic_cast<Page*>(OptionSheet()->GetActivePage());
}

std::string Text(const char* command, int index) {
  return gk::test::TextOf(GetApplicationModel().GetCommandParameters(command), index);
}
int Int(const char* command, int index) {
  return gk::test::IntOf(GetApplicationModel().GetCommandParameters(command), index);
}

CRect WindowRect() {
  CRect r;
  MainDialog()->GetWindowRect(&r);
  return r;
}
std::string Show(const CRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
         std::to_string(r.Height());
}

gk::user::NonClientLayout Frame() {
  HWND hwnd = MainDialog()->m_hWnd;
  const CRect r = WindowRect();
  return gk::user::LayoutNonClient(static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)),
                                   static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE)), false, r.Width(),
                                   r.Height(), false, false);
}

// Item `index`'s cell in the grid's client area, as scrolled.
CRect CellInView(CThumbnailView& view, int index) {
  CRect cell = view.GetItemRect(index);
  const CPoint scrolled = view.GetDeviceScrollPosition();
  cell.OffsetRect(-scrolled.x, -scrolled.y);
  return cell;
}

// Clicks item `index` of a thumbnail grid (twice for a double click).
void ClickThumbnail(CThumbnailView& view, int index, bool twice) {
  POINT at = CellInView(view, index).CenterPoint();
  ::ClientToScreen(view.m_hWnd, &at);
  ClickAt(at);
  if (twice) ClickAt(at);
}

int Scrolled(CThumbnailView& view) { return view.GetDeviceScrollPosition().y; }
bool AtEnd(CThumbnailView& view) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  ::GetScrollInfo(view.m_hWnd, SB_VERT, &info);
  return info.nPos + static_cast<int>(info.nPage) > info.nMax;
}

bool EveryEntryLoaded(CImageFileList& list, int atLeast) {
  list.Lock();
  bool all = list.GetCount() >= atLeast;
  for (int i = 0; all && i < list.GetCount(); ++i) all = list.GetEntry(i)->m_loaded != 0;
  list.Unlock();
  return all;
}

// The focused style popup (the list of styles) is open and its previews are loaded.
bool StylePopupShown(int count) {
  HWND focus = ::GetFocus();
  if (focus == nullptr || ::GetDlgCtrlID(focus) != 888 || !::IsWindowVisible(focus)) return false;
  return EveryEntryLoaded(GetApplicationModel().GetPresetList(), count);
}

std::vector<std::string> StyleNames() {
  CPresetList& presets = GetApplicationModel().GetPresetList();
  presets.Lock();
  std::vector<std::string> names;
  for (int i = 0; i < presets.GetCount(); ++i) names.push_back(fs::path(presets.GetPath(i).GetString()).filename().string());
  presets.Unlock();
  return names;
}

// `count` steps that `make` makes when the first of them comes up, for steps that need
// what the session has come to by then.
std::vector<Step> Later(size_t count, std::function<std::vector<Step>()> make) {
  auto made = std::make_shared<std::vector<Step>>();
  std::vector<Step> steps;
  for (size_t i = 0; i < count; ++i) {
    steps.push_back({[made, make, i, count] {
                       if (made->empty()) {
                         *made = make();
                         EXPECT_EQ(made->size(), count);
                       }
                       return i < made->size() && (*made)[i].ready();
                     },
                     [made, i] { (*made)[i].act(); }});
  }
  return steps;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SessionFolder().empty()) << "run by tests/session/run_session.sh, which sets GK_SESSION_FOLDER";
    gk::SetProgramFolder(SessionFolder() + "/program");
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    previousBoxes_ = gk::SetMessageBoxHandler(&boxes_);
    gk::user::InjectMouseMove(POINT{1270, 790});
    InstallScriptErrorDialog();
    InstallStartupWizard();
  }
  void TearDown() override {
    gk::user::ReleaseAllInput();
    gk::SetMessageBoxHandler(previousBoxes_);
    EXPECT_TRUE(boxes_.Entries().empty());
  }

  // The program as its main starts it: the application object's run, ended by its
  // main window. The model stays to the end of the process, which writes its files.
  void RunProgram(std::vector<Step> steps) {
    gk::test::ProgramScript script(std::move(steps));
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, 1), 0);
    EXPECT_TRUE(script.Finished()) << "steps done: " << script.StepsDone();
  }

  // The preview as the screen shows it, row by row.
  std::vector<uint32_t> PreviewPixels() {
    const CRect window = WindowRect();
    CRect view;
    MainDialog()->GetPreviewWnd()->GetWindowRect(&view);
    const auto picture = presenter_.WindowPicture(MainDialog()->m_hWnd);
    std::vector<uint32_t> pixels;
    for (int y = view.top; y < view.bottom; ++y)
      for (int x = view.left; x < view.right; ++x) pixels.push_back(picture.At(x - window.left, y - window.top) & 0xFFFFFF);
    return pixels;
  }
  uint32_t PreviewMiddle() {
    CRect view;
    MainDialog()->GetPreviewWnd()->GetWindowRect(&view);
    const std::vector<uint32_t> pixels = PreviewPixels();
    const size_t at = static_cast<size_t>(view.Height() / 2) * view.Width() + view.Width() / 2;
    return at < pixels.size() ? pixels[at] : 0;
  }
  // The preview settled on pixels other than `before`.
  std::function<bool()> PreviewChangedFrom(const std::vector<uint32_t>& before) {
    return [this, &before] { return PreviewSettled() && PreviewPixels() != before; };
  }
  // Notes the thumbnails whose cells the grid shows whole, each in its picture's colour.
  void NoteShownThumbnails(CThumbnailView& view, std::set<int>& shown) {
    CRect client;
    view.GetClientRect(&client);
    const CRect window = WindowRect();
    const auto picture = presenter_.WindowPicture(MainDialog()->m_hWnd);
    for (int i = 0; i < kPictureCount; ++i) {
      const CRect cell = CellInView(view, i);
      if (cell.left < client.left || cell.top < client.top || cell.right > client.right || cell.bottom > client.bottom)
        continue;
      POINT at = cell.CenterPoint();
      ::ClientToScreen(view.m_hWnd, &at);
      if (Near(picture.At(at.x - window.left, at.y - window.top) & 0xFFFFFF, PictureColour(i), 30)) shown.insert(i);
    }
  }
  static int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
    return count;
  }

  gk::display::HeadlessPresenter presenter_;
  gk::MessageBoxRecorder boxes_;
  gk::MessageBoxHandler* previousBoxes_ = nullptr;
};

CMainApp theApp;

TEST_F(SessionTest, FirstStart) {
  ASSERT_TRUE(gk::test::HaveTool("convert")) << "ImageMagick writes the TIFF, GIF and progressive JPEG pictures";
  // The program folder as installed: the shipped textures, masks and templates.
  fs::copy(std::string(GK_TEST_DATA) + "/../../dist", SessionFolder() + "/program", fs::copy_options::recursive);
  const std::vector<std::string> names = MakeFolder();

  CThumbnailView* view = nullptr;
  std::vector<uint32_t> before;
  std::string resized;
  std::pair<int, int> unshadowed;
  std::string result;
  CRect placed;
  std::optional<gk::test::RecordingTools> tools;
  std::set<int> shown;
  int lastScroll = -1, notches = 0;
  // Notes the thumbnails in view, and turns the wheel a notch down unless all were seen.
  auto sweep = [&] {
    lastScroll = Scrolled(*view);
    NoteShownThumbnails(*view, shown);
    if (shown.size() < names.size() && !AtEnd(*view)) {
      gk::user::InjectMouseMove(gk::test::CentreOf(view->m_hWnd));
      gk::user::InjectWheel(-WHEEL_DELTA);
      ++notches;
    }
  };
  std::vector<Step> steps = {
      // The wizard: gallery mode, then "a folder".
      {[] { return Wizard() != nullptr; }, [] { gk::test::ClickItem(Wizard(), 1265); }},
      {[] { return WizardChecked(1265); }, [] { Press(Wizard(), ID_WIZNEXT); }},
      {[] { return WizardPageWith(1154); }, [] { gk::test::ClickItem(Wizard(), 1154); }},
      {[] { return WizardChecked(1154); }, [] { Press(Wizard(), ID_WIZFINISH); }},
      // The folder dialog opens on the home folder: the arrow keys open it and its
      // Pictures, and Enter takes the holiday folder there.
      {[] { return FolderDialogShown() && TreeSelection() == "Домашняя папка"; },
       [] {
         Key(VK_RIGHT);
         Key(VK_RIGHT);
       }},
      {[] { return FolderDialogShown() && TreeSelection() == "Pictures"; },
       [] {
         Key(VK_RIGHT);
         Key(VK_RIGHT);
       }},
      {[] { return FolderDialogShown() && TreeSelection() == "holiday"; }, [] { Key(VK_RETURN); }},
      // A thumbnail for every picture, each of its picture's colour.
      {[&] { return StartedUp() && ListLoaded(names.size()) && PreviewSettled(); },
       [&] {
         EXPECT_EQ(ListNames(), names);
         for (int i = 0; i < kPictureCount; ++i)
           EXPECT_TRUE(Near(ThumbnailMiddle(i), PictureColour(i), 24)) << names[i] << " " << std::hex << ThumbnailMiddle(i);
         EXPECT_TRUE(::IsWindowVisible(MainDialog()->GetDlgItem(CMainDialog::kGalleryWizardId)->m_hWnd));
         view = MainDialog()->GetThumbnailView();
         sweep();
       }},
  };
  // The grid shows each thumbnail on the screen: the wheel scrolls it down to the end.
  for (int i = 0; i < 12; ++i)
    steps.push_back({[&] { return shown.size() == names.size() || AtEnd(*view) || Scrolled(*view) != lastScroll; },
                     [&] {
                       if (shown.size() < names.size()) sweep();
                     }});
  steps.push_back({[] { return true; },
                   [&] {
                     for (int i = 0; i < kPictureCount; ++i) EXPECT_EQ(shown.count(i), 1u) << names[i] << " not shown";
                     gk::user::InjectMouseMove(gk::test::CentreOf(view->m_hWnd));
                     gk::user::InjectWheel(notches * WHEEL_DELTA);
                   }});
  const std::vector<Step> session = {
      // Back at the top, the first picture is previewed.
      {[&] { return Scrolled(*view) == 0 && PreviewSettled(); },
       [&] {
         EXPECT_TRUE(Near(PreviewMiddle(), PictureColour(0), 24));
         ClickThumbnail(*view, 0, false);
         Key(VK_RIGHT);
       }},
      // The focus moved to the picture beside it: the preview shows that picture.
      {[&] { return view->GetFocusItem() == 1 && PreviewSettled() && Near(PreviewMiddle(), PictureColour(1), 24); },
       [&] {
         resized = ItemText(CMainDialog::kResultSizeId);
         ClickPageControl(CResizePage::kEnableId);
       }},
      // Unresized: the preview is the picture's own size.
      {[&] { return PreviewSettled() && ItemText(CMainDialog::kResultSizeId) != resized; },
       [&] {
         EXPECT_EQ(ResultSize(), std::make_pair(kWidth, kHeight));
         EXPECT_EQ(Int("ResizeCommand", ResizeCommand::kEnableResize), 0);
         before = PreviewPixels();
         ClickTab(kFrameTab);
       }},
      // An artistic frame around the picture, then a shipped texture on it.
      {[] { return ShownPage<CFramePage>() != nullptr; }, [] { ClickPageControl(CFramePage::kArtisticId); }},
      {PreviewChangedFrom(before),
       [&] {
         EXPECT_EQ(Int("FrameCommand", FrameCommand::kMode), 1);
         EXPECT_TRUE(Near(PreviewMiddle(), PictureColour(1), 24));
         before = PreviewPixels();
         ClickPageControl(CFramePage::kTextureButtonId);
       }},
      {[] {
         CThumbnailPickerWnd* picker = ShownPage<CFramePage>()->Picker();
         return picker != nullptr && ::IsWindowVisible(picker->m_hWnd) &&
                EveryEntryLoaded(GetApplicationModel().GetTextureList(), 2);
       },
       [] { ClickThumbnail(*ShownPage<CFramePage>()->Picker()->GetView(), 1, true); }},
      {PreviewChangedFrom(before),
       [&] {
         CThumbnailPickerWnd* picker = ShownPage<CFramePage>()->Picker();
         EXPECT_TRUE(picker == nullptr || picker->m_hWnd == nullptr);
         EXPECT_EQ(Text("FrameCommand", FrameCommand::kTextureName).rfind("{APP_PATH}/Textures/", 0), 0u);
         EXPECT_GT(Differing(before, PreviewPixels()), 100);
         before = PreviewPixels();
         ClickTab(kMaskTab);
       }},
      // A shipped mask from the mask popup.
      {[] { return ShownPage<CMaskPage>() != nullptr; }, [] { ClickPageControl(CMaskPage::kEnableId); }},
      {[] { return PageChecked(CMaskPage::kEnableId) && ::IsWindowEnabled(gk::test::PageControl(CMaskPage::kLoadId)); },
       [] { ClickPageControl(CMaskPage::kLoadId); }},
      {[] {
         return dynamic_cast<CThumbnailPopup*>(CWnd::FromHandlePermanent(::GetFocus())) != nullptr &&
                EveryEntryLoaded(GetApplicationModel().GetMaskList(), 2);
       },
       [] { ClickThumbnail(*dynamic_cast<CThumbnailPopup*>(CWnd::FromHandlePermanent(::GetFocus())), 1, false); }},
      {PreviewChangedFrom(before),
       [&] {
         EXPECT_EQ(Text("FrameCommand", FrameCommand::kMaskPathName).rfind("{APP_PATH}/Masks/", 0), 0u);
         EXPECT_GT(Differing(before, PreviewPixels()), 100);
         before = PreviewPixels();
         unshadowed = ResultSize();
         ClickTab(kShadowTab);
       }},
      // A shadow: the result grows by it.
      {[] { return ShownPage<CShadowPage>() != nullptr; },
       [] {
         EXPECT_FALSE(PageChecked(CShadowPage::kEnableId));
         ClickPageControl(CShadowPage::kEnableId);
       }},
      {PreviewChangedFrom(before),
       [&] {
         EXPECT_EQ(Int("ShadowCommand", ShadowCommand::kEnableShadow), 1);
         EXPECT_GT(ResultSize().first, unshadowed.first);
         EXPECT_GT(ResultSize().second, unshadowed.second);
         before = PreviewPixels();
         ClickTab(kMarkerTab);
       }},
      // A marker picture chosen through the file dialog: its colour is on the preview.
      {[] { return ShownPage<CMarkerPage>() != nullptr; }, [] { ClickPageControl(CMarkerPage::kEnableId); }},
      {[] { return PageChecked(CMarkerPage::kEnableId) && ::IsWindowEnabled(gk::test::PageControl(CMarkerPage::kBrowseId)); },
       [] { ClickPageControl(CMarkerPage::kBrowseId); }},
      {DialogAboveMain,
       [] {
         gk::user::InjectText(MarkerPath());
         Key(VK_RETURN);
       }},
      {[&] { return MainActive() && PreviewSettled() && PreviewPixels() != before; },
       [&] {
         const std::vector<uint32_t> now = PreviewPixels();
         EXPECT_GT(std::count_if(now.begin(), now.end(), MarkerTinted), 20);
         EXPECT_EQ(std::count_if(before.begin(), before.end(), MarkerTinted), 0);
         // The window moved by its caption...
         placed = WindowRect();
         const RECT caption = Frame().caption;
         const POINT grip{placed.left + caption.left + 40, placed.top + (caption.top + caption.bottom) / 2};
         DragFromTo(grip, POINT{grip.x + 120, grip.y + 80});
       }},
      {[&] { return WindowRect().left == placed.left + 120 && WindowRect().top == placed.top + 80; },
       [&] {
         EXPECT_EQ(WindowRect().Width(), placed.Width());
         EXPECT_EQ(WindowRect().Height(), placed.Height());
         // ...and made larger by its bottom-right corner.
         placed = WindowRect();
         const POINT corner{placed.right - 2, placed.bottom - 2};
         DragFromTo(corner, POINT{corner.x + 50, corner.y + 30});
       }},
      {[&] { return WindowRect().Width() == placed.Width() + 50 && WindowRect().Height() == placed.Height() + 30; },
       [&] {
         EXPECT_EQ(WindowRect().left, placed.left);
         EXPECT_EQ(WindowRect().top, placed.top);
         placed = WindowRect();
       }},
      // The settings saved as a style, which the style list then shows.
      {[] { return MainActive() && PreviewSettled() && ControlEnabled(CMainDialog::kSaveStyleId); },
       [] { ClickControl(CMainDialog::kSaveStyleId); }},
      {DialogAboveMain,
       [] {
         gk::user::InjectText("holiday");
         Key(VK_RETURN);
       }},
      {[] { return MainActive() && ItemText(CMainDialog::kStyleId) == "holiday.gkst"; },
       [] {
         EXPECT_TRUE(fs::exists(PresetFolder() + "/holiday.gkst"));
         ClickControl(CMainDialog::kStyleId);
       }},
      {[] { return StylePopupShown(1); },
       [] {
         EXPECT_EQ(StyleNames(), std::vector<std::string>{"holiday.gkst"});
         Key(VK_ESCAPE);
       }},
  };
  steps.insert(steps.end(), session.begin(), session.end());
  // The batch wizard writes every picture as JPEG and as PNG, each file as large as the
  // preview (checked with identify); the gallery wizard makes a gallery with each
  // shipped template. They leave the program in gallery mode.
  for (int format : {1, 3}) {
    const std::string out = SessionFolder() + "/out" + std::to_string(format);
    const size_t count = gk::test::session::BatchWizardSteps(out, format, {}).size();
    const auto batch = Later(count, [&names, out, format] {
      const auto [width, height] = ResultSize();
      std::vector<gk::test::session::WrittenPicture> written;
      for (const std::string& name : names) written.push_back({gk::test::session::WrittenName(name, format), width, height});
      return gk::test::session::BatchWizardSteps(out, format, written);
    });
    steps.insert(steps.end(), batch.begin(), batch.end());
  }
  const auto galleries = gk::test::session::GalleryWizardSteps(SessionFolder() + "/galleries", names.size());
  steps.insert(steps.end(), galleries.begin(), galleries.end());
  const std::vector<Step> ending = {
      // The focused picture mailed: the mail program gets its preview attached.
      {[] { return MainActive() && PreviewSettled() && ControlEnabled(CMainDialog::kMailId); },
       [&] {
         tools.emplace();
         tools->Add("xdg-email");
         ClickControl(CMainDialog::kMailId);
       }},
      {[&] { return tools->Calls("xdg-email").size() == 1 && MainActive(); },
       [&] {
         const auto call = tools->Calls("xdg-email").front();
         std::vector<std::string> attached;
         for (size_t i = 0; i + 1 < call.size(); ++i)
           if (call[i] == "--attach") attached.push_back(fs::path(call[i + 1]).filename().string());
         EXPECT_EQ(attached, std::vector<std::string>{"pic01.jpg"});
         EXPECT_EQ(Show(WindowRect()), Show(placed));
         result = ItemText(CMainDialog::kResultSizeId);
         Key(VK_ESCAPE);
       }},
  };
  steps.insert(steps.end(), ending.begin(), ending.end());
  RunProgram(std::move(steps));

  // What the next start is to find.
  std::ofstream seen(SeenPath());
  seen << "window " << placed.left << " " << placed.top << " " << placed.right << " " << placed.bottom << "\n"
       << "texture " << Text("FrameCommand", FrameCommand::kTextureName) << "\n"
       << "mask " << Text("FrameCommand", FrameCommand::kMaskPathName) << "\n"
       << "result " << result << "\n";
}

TEST_F(SessionTest, NextStart) {
  std::map<std::string, std::string> seen;
  {
    std::ifstream in(SeenPath());
    ASSERT_TRUE(in.good()) << "the first start did not get to its end";
    for (std::string key, value; in >> key && std::getline(in >> std::ws, value);) seen[key] = value;
  }
  CRect placed;
  ASSERT_EQ(std::sscanf(seen["window"].c_str(), "%d %d %d %d", &placed.left, &placed.top, &placed.right, &placed.bottom),
            4);
  // The first run's way out left the list and the style on disk.
  EXPECT_TRUE(fs::exists(std::string(GetApplicationModel().GetLastListPath())));
  EXPECT_TRUE(fs::exists(PresetFolder() + "/holiday.gkst"));

  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(PictureFolder()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), static_cast<size_t>(kPictureCount));

  RunProgram({
      // The wizard remembers gallery mode and offers the last list.
      {[] { return Wizard() != nullptr; },
       [] {
         EXPECT_TRUE(WizardChecked(1265));
         Press(Wizard(), ID_WIZNEXT);
       }},
      {[] { return WizardPageWith(1152); },
       [] {
         EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(PageOf(Wizard()), 1152)));
         gk::test::ClickItem(Wizard(), 1152);
       }},
      {[] { return WizardChecked(1152); }, [] { Press(Wizard(), ID_WIZFINISH); }},
      // The pictures, where the window was and as large.
      {[&] { return StartedUp() && ListLoaded(names.size()) && PreviewSettled(); },
       [&] {
         EXPECT_EQ(ListNames(), names);
         EXPECT_EQ(Show(WindowRect()), Show(placed));
         EXPECT_FALSE(MainDialog()->IsZoomed());
         // The first picture's preview is built as the settings say: framed, shadowed
         // and marked, as large as the one mailed.
         EXPECT_EQ(ItemText(CMainDialog::kResultSizeId), seen["result"]);
         const std::vector<uint32_t> preview = PreviewPixels();
         EXPECT_GT(std::count_if(preview.begin(), preview.end(), MarkerTinted), 20);
         ClickTab(kResizeTab);
       }},
      // Each page as it was set.
      {[] { return ShownPage<CResizePage>() != nullptr; },
       [] {
         EXPECT_FALSE(PageChecked(CResizePage::kEnableId));
         ClickTab(kFrameTab);
       }},
      {[] { return ShownPage<CFramePage>() != nullptr; },
       [&] {
         EXPECT_TRUE(PageChecked(CFramePage::kArtisticId));
         EXPECT_TRUE(::IsWindowEnabled(gk::test::PageControl(CFramePage::kKeepColourId)));  // a texture is set
         EXPECT_EQ(Text("FrameCommand", FrameCommand::kTextureName), seen["texture"]);
         ClickTab(kMaskTab);
       }},
      {[] { return ShownPage<CMaskPage>() != nullptr; },
       [&] {
         EXPECT_TRUE(PageChecked(CMaskPage::kEnableId));
         EXPECT_EQ(Text("FrameCommand", FrameCommand::kMaskPathName), seen["mask"]);
         ClickTab(kShadowTab);
       }},
      {[] { return ShownPage<CShadowPage>() != nullptr; },
       [] {
         EXPECT_TRUE(PageChecked(CShadowPage::kEnableId));
         ClickTab(kMarkerTab);
       }},
      {[] { return ShownPage<CMarkerPage>() != nullptr; },
       [] {
         EXPECT_TRUE(PageChecked(CMarkerPage::kEnableId));
         char file[1024] = {};
         ::GetDlgItemText(OptionSheet()->GetActivePage()->m_hWnd, CMarkerPage::kFileId, file, sizeof file);
         EXPECT_EQ(std::string(file), MarkerPath());
       }},
      // The style in the style list.
      {[] { return MainActive() && PreviewSettled(); }, [] { ClickControl(CMainDialog::kStyleId); }},
      {[] { return StylePopupShown(1); },
       [] {
         EXPECT_EQ(StyleNames(), std::vector<std::string>{"holiday.gkst"});
         Key(VK_ESCAPE);
       }},
      {[] { return MainActive(); }, [] { Key(VK_ESCAPE); }},
  });
}

}  // namespace
