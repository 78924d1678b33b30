// The page font and colour page: its controls start from the first template, each one
// redraws the sample page and writes its template parameter, the colour popup opens
// with the clicked button's colour, the sample's "app:" links reach the page, and
// leaving the page stores the fonts and the background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CSSPage.h"
#include "app/OptionsSheet.h"
#include "batch/commands/copyfilecsscommands.h"
#include "batch/settings.h"
#include "controls/ColorPopup.h"
#include "platform/afx/htmlcolor.h"
#include "platform/user/surface.h"
#include "templates/GalleryTemplate.h"
#include "tests/app/page_host.h"
#include "tests/support/window_golden.h"

namespace {

// Overrides the link handler to collect link names in click order, so a test can compare the whole
// sequence afterwards.
class LinkRecordingPage : public CCSSPage {
 public:
  void OnSampleLink(LPCTSTR what) override { links.emplace_back(what); }
  std::vector<std::string> links;
};

// A template parameter of text type.
std::string TextParameter(const char* name, const char* value) {
  // The script variable is the name between "v" and "$", so FontSize becomes vFontSize$. Name and
  // value go in unescaped, so they must hold no XML markup characters.
  return std::string("<parameter><type>String</type><name>") + name + "</name><scriptvariable>v" + name +
         "$</scriptvariable><default>" + value + "</default></parameter>";
}

class CSSPageTest : public gk::test::PageTest {
 protected:
  // A first template with these parameters (and a second one the page never reads).
  void AddTemplates(const std::string& parameters) {
    AddTemplate("first", parameters);
    // The second template's size differs from the first one's on purpose: a page reading the wrong
    // template would select xx-large, entry 6, where the first test expects large, entry 4.
    AddTemplate("second", TextParameter("FontSize", "xx-large"));
    boxes.Clear();  // the missing screenshots are the reader's business
  }
  void AddTemplate(const std::string& name, const std::string& parameters) {
    const std::string path = Put(program + "/Templates/" + name + ".gkt",
                                 "<template><name>" + name + "</name><scriptfile>page.html</scriptfile>"
                                 "<screenshot>none.png</screenshot>" + parameters + "</template>");
    // A failed ASSERT returns from this helper alone, not from the calling test, and it needs a
    // void function. That is why the path isn't returned.
    ASSERT_EQ(model->GetCatalogue().LoadTemplate(path.c_str()).GetCode(), 0);
  }
  std::string TemplateValue(const char* name) {
    // Reads the front template, the one loaded first, so AddTemplates must have run before;
    // front() on an empty list is undefined. A missing parameter gives "(none)", which keeps it
    // apart from an empty value.
    const CTemplateParameter* parameter = model->GetTemplates().front()->FindParameter(name);
    return parameter != nullptr ? parameter->GetValueText().GetString() : "(none)";
  }

  void Show(CCSSPage& page) {
    sheet_.AddPage(&page);
    ShowSheet(sheet_, 336, 190);
  }

  static std::string ItemText(CWnd& page, int id) {
    CString text;
    page.GetDlgItemText(id, text);
    return text.GetString();
  }
  // Entries count from 0, and a combo box without a selection gives CB_ERR, which is -1, so an
  // expected 0 really means that the first entry is selected.
  static int Selection(CWnd& page, int id) { return static_cast<int>(page.SendDlgItemMessage(id, CB_GETCURSEL)); }

  // Replaces an edit's text by typing.
  static void Type(CWnd& page, int id, const char* text) {
    ::SetFocus(::GetDlgItem(page.m_hWnd, id));
    // The range 0 to -1 selects the whole text, so the first typed character replaces it instead
    // of being inserted. The injected text goes to the window with the focus, hence the SetFocus
    // before.
    page.SendDlgItemMessage(id, EM_SETSEL, 0, -1);
    gk::user::InjectText(text);
    gk::user::PumpUntilIdle();
  }

  // Whether the sample shows a pixel of exactly this colour.
  bool SampleShows(CCSSPage& page, COLORREF color) {
    const HWND sample = page.GetSample().m_hWnd;
    // The surface covers the whole host window, so its pixel (0, 0) is the window's top left
    // corner. The sample's client area is therefore mapped to screen coordinates and the frame's
    // corner subtracted: a sample starting at screen x 120 in a window at 100 is read from column
    // 20.
    const gk::gdi::Surface surface = gk::user::GetWindowSurface(host_->m_hWnd);
    RECT frame{}, area{};
    ::GetWindowRect(host_->m_hWnd, &frame);
    ::GetClientRect(sample, &area);
    ::MapWindowPoints(sample, nullptr, reinterpret_cast<POINT*>(&area), 2);
    // COLORREF keeps red in the low byte, while the surface pixel has it in the high one of three.
    // RGB(0x33, 0x66, 0x99) is the number 0x996633 and is looked for as 0x336699; the mask below
    // drops the pixel's top byte.
    const uint32_t wanted = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
    // One exact match is enough. Blended edge pixels of text don't count, so a text colour is
    // found where a glyph has a fully covered pixel.
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if ((surface.Pixel32(x - frame.left, y - frame.top) & 0xFFFFFF) == wanted) return true;
    return false;
  }

  COptionsSheet sheet_;
};

TEST_F(CSSPageTest, TheFirstTemplateFillsTheControlsAndLeavingStoresTheFontsAndTheBackground) {
  AddTemplates(TextParameter("FontFamily", "Verdana, Arial, Helvetica, sans-serif") +
               TextParameter("FontSize", "large") + TextParameter("BackgroundColor", "#336699") +
               TextParameter("TextColor", "#ffeedd") + TextParameter("LinkColor", "#12345"));
  // Creates the page through its runtime class, which also checks that it supports dynamic
  // creation. CreateObject returns a CObject pointer, hence the cast, and the test owns the
  // object.
  auto* page = static_cast<CCSSPage*>(RUNTIME_CLASS(CCSSPage)->CreateObject());
  ASSERT_NE(page, nullptr);
  Show(*page);

  EXPECT_EQ(Selection(*page, CCSSPage::kFontFamilyCombo), 4);
  EXPECT_EQ(Selection(*page, CCSSPage::kFontSizeCombo), 4);
  EXPECT_EQ(static_cast<int>(page->SendDlgItemMessage(CCSSPage::kFontFamilyCombo, CB_GETCOUNT)), 6);
  EXPECT_EQ(static_cast<int>(page->SendDlgItemMessage(CCSSPage::kFontSizeCombo, CB_GETCOUNT)), 7);
  // Text as the template has it; a broken colour leaves black in the button.
  const std::vector<std::pair<std::string, COLORREF>> rows = {
      {"#336699", RGB(0x33, 0x66, 0x99)}, {"#ffeedd", RGB(0xFF, 0xEE, 0xDD)}, {"#12345", 0},
      {"#000000", 0}, {"#000000", 0}};
  for (int row = 0; row < CCSSPage::kColorRowCount; ++row) {
    EXPECT_EQ(ItemText(*page, CCSSPage::kColorRows[row].edit), rows[row].first) << row;
    EXPECT_EQ(page->GetColorButton(row).GetColor(), rows[row].second) << row;
  }
  // Loading writes nothing back.
  EXPECT_EQ(TemplateValue("TextColor"), "#ffeedd");
  EXPECT_TRUE(SampleShows(*page, RGB(0x33, 0x66, 0x99)));

  // Leaving stores the texts exactly as listed, and the background colour.
  ASSERT_TRUE(page->OnKillActive());
  const CParameterList& css = model->GetCommandParameters("GenerateCSSCommand");
  // The whole family list is stored, not just the first name that the sample draws with.
  EXPECT_EQ(gk::test::TextOf(css, GenerateCSSCommand::kFontFamily), "Verdana, Arial, Helvetica, sans-serif");
  EXPECT_EQ(gk::test::TextOf(css, GenerateCSSCommand::kFontSize), "large");
  // Starts as black, so a background that was not read back can't pass for the expected blue.
  COLORREF background = 0;
  model->GetWebGallerySettings().GetParameter(web_settings::kWebBackgroundColor)->GetColor(background);
  EXPECT_EQ(background, RGB(0x33, 0x66, 0x99));
  // The windows go before the object: destroying a window still sends messages to the CWnd
  // attached to it, so the page has to exist until this call returns.
  host_->DestroyWindow();
  delete page;
}

TEST_F(CSSPageTest, WithoutTemplateValuesThePageTakesTheFirstEntriesAndTheDefaults) {
  // "huge" is not among the listed sizes and the font family is missing altogether, so both ways
  // of having no usable value must end at entry 0.
  AddTemplates(TextParameter("FontSize", "huge"));
  CCSSPage page;
  // Not yet initialised: leaving stores nothing.
  page.StoreStyle();
  EXPECT_EQ(gk::test::TextOf(model->GetCommandParameters("GenerateCSSCommand"), GenerateCSSCommand::kFontSize),
            "");
  Show(page);
  EXPECT_EQ(Selection(page, CCSSPage::kFontFamilyCombo), 0);
  EXPECT_EQ(Selection(page, CCSSPage::kFontSizeCombo), 0);
  EXPECT_EQ(ItemText(page, 1205), "#FFFFFF");
  EXPECT_EQ(page.GetColorButton(0).GetColor(), RGB(255, 255, 255));
  for (int edit : {1207, 1209, 1197, 1201}) EXPECT_EQ(ItemText(page, edit), "#000000") << edit;
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/css-page.png"));
}

TEST_F(CSSPageTest, EachControlChangesTheSampleAndTheTemplateParameterItBinds) {
  std::string parameters;
  // All colours start white, so none of the colours typed below can be in the sample before its
  // own row is reached.
  for (const CCSSPage::ColorRow& row : CCSSPage::kColorRows) parameters += TextParameter(row.parameter, "#FFFFFF");
  AddTemplates(parameters + TextParameter("FontFamily", "x") + TextParameter("FontSize", "x"));
  CCSSPage page;
  Show(page);

  // Each colour: five digits change nothing, the sixth applies it everywhere.
  const COLORREF colors[] = {RGB(0xC0, 0xE0, 0xF0), RGB(0x80, 0x10, 0x10), RGB(0x10, 0x80, 0x10),
                             RGB(0x10, 0x10, 0xA0), RGB(0xA0, 0x60, 0x00)};
  for (int row = 0; row < CCSSPage::kColorRowCount; ++row) {
    const CCSSPage::ColorRow& binding = CCSSPage::kColorRows[row];
    const std::string text = FormatHtmlColor(colors[row]).GetString();
    // The first six characters are the hash and five digits: for the second row "#80101" is typed,
    // and the final "0" follows below.
    Type(page, binding.edit, text.substr(0, 6).c_str());
    EXPECT_EQ(page.GetColorButton(row).GetColor(), RGB(255, 255, 255)) << row;
    EXPECT_EQ(TemplateValue(binding.parameter), "#FFFFFF") << row;
    EXPECT_FALSE(SampleShows(page, colors[row])) << row;
    // Injected directly rather than through Type, which would select the text and replace the five
    // digits; focus and caret are still where the first part left them.
    gk::user::InjectText(text.substr(6));
    gk::user::PumpUntilIdle();
    EXPECT_EQ(page.GetColorButton(row).GetColor(), colors[row]) << row;
    EXPECT_EQ(TemplateValue(binding.parameter), text) << row;
    // The link under the mouse shows the active colour.
    if (row == 4) {
      const HtmlHotArea& link = page.GetSample().GetDrawer().GetHotAreas().back();
      // Hot areas are in the sample's client coordinates, while mouse input takes screen
      // coordinates, so the centre of the link is converted before the move.
      POINT over{(link.rect.left + link.rect.right) / 2, (link.rect.top + link.rect.bottom) / 2};
      ::ClientToScreen(page.GetSample().m_hWnd, &over);
      gk::user::InjectMouseMove(over);
      gk::user::PumpUntilIdle();
    }
    EXPECT_TRUE(SampleShows(page, colors[row])) << row;
  }
  // Takes the mouse off the link, so the hover colour doesn't get into the golden image below.
  gk::user::InjectMouseMove(POINT{1900, 1070});
  gk::user::PumpUntilIdle();

  // The fonts: the sample's page grows with the size and takes the family's first name.
  const LONG smallHeight = page.GetSample().GetPageSize().cy;
  // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
  // user's choice would cause is sent by hand, with the control id in the low word and the
  // notification code in the high word.
  page.SendDlgItemMessage(CCSSPage::kFontSizeCombo, CB_SETCURSEL, 6);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(CCSSPage::kFontSizeCombo, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, CCSSPage::kFontSizeCombo)));
  page.SendDlgItemMessage(CCSSPage::kFontFamilyCombo, CB_SETCURSEL, 2);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(CCSSPage::kFontFamilyCombo, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, CCSSPage::kFontFamilyCombo)));
  gk::user::PumpUntilIdle();
  EXPECT_GT(page.GetSample().GetPageSize().cy, smallHeight);
  // The look holds the first name of the chosen list, while the template parameter checked below
  // keeps the complete entry.
  EXPECT_EQ(page.GetSample().GetLook().fontFace, CString("Courier New"));
  EXPECT_EQ(page.GetSample().GetLook().fontPixels, 36);
  EXPECT_EQ(TemplateValue("FontSize"), "xx-large");
  EXPECT_EQ(TemplateValue("FontFamily"), "Courier New, Courier, mono");
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/css-page-chosen.png"));
}

TEST_F(CSSPageTest, EachColourButtonOpensThePopupWithItsOwnColour) {
  AddTemplates(TextParameter("TextColor", "#102030") + TextParameter("VisitedLinkColor", "#405060"));
  CCSSPage page;
  Show(page);
  // Expected colours by row: text and visited link come from the template, the other three from
  // the defaults, white for the background and black for the links.
  const COLORREF own[] = {RGB(255, 255, 255), RGB(0x10, 0x20, 0x30), 0, RGB(0x40, 0x50, 0x60), 0};
  for (int row = 0; row < CCSSPage::kColorRowCount; ++row) {
    const CCSSPage::ColorRow& binding = CCSSPage::kColorRows[row];
    HWND button = ::GetDlgItem(page.m_hWnd, binding.button);
    Click(button);
    // The open popup holds the mouse capture, which is how it is found. FromHandlePermanent gives
    // null for a window without a lasting CWnd, and the cast gives null for another class, so the
    // assertion covers both.
    auto* popup = dynamic_cast<CColorPopup*>(CWnd::FromHandlePermanent(::GetCapture()));
    ASSERT_NE(popup, nullptr) << row;
    EXPECT_EQ(popup->GetChosenColor(), own[row]) << row;
    RECT under{}, placed{};
    ::GetWindowRect(button, &under);
    ::GetWindowRect(popup->m_hWnd, &placed);
    EXPECT_EQ(placed.left, under.left) << row;
    EXPECT_EQ(placed.top, under.bottom) << row;
    // A cell chosen: the button and its edit take it.
    const int cell = 3 + row;
    RECT rect = popup->GetCellRect(cell);
    POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ::ClientToScreen(popup->m_hWnd, &at);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
    gk::user::PumpUntilIdle();
    const COLORREF chosen = CColorPopup::kColors[cell].color;
    EXPECT_EQ(page.GetColorButton(row).GetColor(), chosen) << row;
    EXPECT_EQ(ItemText(page, binding.edit), FormatHtmlColor(chosen).GetString()) << row;
  }
}

TEST_F(CSSPageTest, TheSamplesAppLinksReachThePage) {
  LinkRecordingPage page;
  Show(page);
  // No template is loaded here; the links belong to the sample itself. Going by link number fixes
  // the click order whatever the order of the areas.
  for (int number : {0, 1}) {
    for (const HtmlHotArea& area : page.GetSample().GetDrawer().GetHotAreas()) {
      if (area.linkNumber != number) continue;
      POINT point{(area.rect.left + area.rect.right) / 2, (area.rect.top + area.rect.bottom) / 2};
      ::ClientToScreen(page.GetSample().m_hWnd, &point);
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, point);
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, point);
      gk::user::PumpUntilIdle();
      // One click per link: a link with several areas would otherwise be recorded more than once.
      break;
    }
  }
  // Link 0 arrives as "visited" and link 1 as "notvisited", both without the "app:" prefix.
  // Comparing whole vectors also catches an extra or missing call.
  EXPECT_EQ(page.links, (std::vector<std::string>{"visited", "notvisited"}));
}

}  // namespace
