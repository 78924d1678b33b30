// CCSSPage: the page on which the user picks the font and the colours of a gallery's
// pages, with a sample page beside (dialog 210, "Шрифт и цвет страницы").
//
// The controls start from the parameters of the first template of the catalogue (not
// the selected one): "FontFamily" and "FontSize" select an entry of the two lists of
// the gallery library (the first when the value is not in the list or the template
// lacks it); "BackgroundColor", "TextColor", "LinkColor", "VisitedLinkColor" and
// "ActiveLinkColor" fill a colour button and its edit (defaults #FFFFFF, then
// #000000). Every change of a control redraws the sample page and writes the value
// into that template parameter of the first template when the template has it as a
// text parameter (colours as "#RRGGBB"). A colour edit applies its text only when it
// is a whole colour; a colour button opens the colour popup with its own colour.
//
// Leaving the page stores the selected font texts, exactly as listed, into
// GenerateCSSCommand's FontFamily and FontSize and the background colour into
// WebGallerySettings' WebBackgroundColor, once the page has been initialised.
//
// The sample page is HTML resource 219 drawn with the page's choices: the font family
// (its first name) and size, the text colour on the background colour, links in the
// link colour, the link under the mouse in the active-link colour and the text of
// class "visited" in the visited-link colour. Its "app:" links reach OnSampleLink.
//
// No wizard of the program shows the page; it is made through its run-time class:
//   auto* page = static_cast<CCSSPage*>(RUNTIME_CLASS(CCSSPage)->CreateObject());
// The model is the one the option pages bind to (COptionsPage::SetModel).
#pragma once

#include <vector>

#include "controls/HTMLCtrl.h"
#include "controls/HoverButton.h"
#include "platform/afx/listctrls.h"
#include "platform/afx/propsheet.h"

class CApplicationModel;
class CParameterList;
class CCSSPage;

// The sample view: the page's choices as the look of its page.
class CCSSSampleView : public CHTMLCtrl {
 public:
  struct Look {
    CString fontFace;
    int fontPixels = 12;
    COLORREF background = 0xFFFFFF;
    COLORREF text = 0;
    COLORREF link = 0;
    COLORREF visitedLink = 0;
    COLORREF activeLink = 0;
  };

  explicit CCSSSampleView(CCSSPage* page) : m_page(page) {}

  // Takes the look and draws the page with it again.
  void SetLook(const Look& look);
  const Look& GetLook() const { return m_look; }
  void OnAppLink(LPCTSTR what) override;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  CCSSPage* m_page;
  Look m_look;
};

class CCSSPage : public CPropertyPageEx {
  DECLARE_DYNCREATE(CCSSPage)

 public:
  static constexpr UINT kTemplateId = 210;
  static constexpr UINT kSampleHtmlId = 219;
  static constexpr UINT kScreenPickTextId = 1184;
  static constexpr UINT kMoreColorsTextId = 1187;
  static constexpr int kFontFamilyCombo = 1183;
  static constexpr int kFontSizeCombo = 1186;
  static constexpr int kSampleId = 1238;

  // One colour row: its button, its edit, the template parameter and the default.
  struct ColorRow {
    int button;
    int edit;
    const char* parameter;
    const char* defaultText;
  };
  static constexpr int kColorRowCount = 5;
  // Background, text, links, visited links, active links.
  static const ColorRow kColorRows[kColorRowCount];

  CCSSPage();
  ~CCSSPage() override;

  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;

  // Fills the controls from the first template's parameters.
  void LoadControls();
  // Stores the font choices and the background colour (only once initialised).
  void StoreStyle();

  // A link "app:<what>" of the sample page was activated; the default does nothing.
  virtual void OnSampleLink(LPCTSTR what);

  CColorButton& GetColorButton(int row) { return m_colorButtons[row]; }
  CCSSSampleView& GetSample() { return m_sample; }

 protected:
  afx_msg void OnColorButton(UINT id);
  afx_msg LRESULT OnColorChosen(WPARAM color, LPARAM id);
  afx_msg void OnColorEdit(UINT id);
  afx_msg void OnFontChanged();
  DECLARE_MESSAGE_MAP()

 private:
  static int RowOfButton(int id);
  static int RowOfEdit(int id);
  // The first template's text parameter of that name gets `value` (nothing when the
  // catalogue is empty or the template has no such text parameter).
  void WriteTemplateParameter(const char* name, const CString& value);
  CString SelectedText(int combo) const;
  void UpdateSample();

  CApplicationModel* m_pModel;
  CParameterList* m_pCssParameters;
  std::vector<CString> m_fontFamilies;
  std::vector<CString> m_fontSizes;
  CComboBox m_fontFamilyCombo;
  CComboBox m_fontSizeCombo;
  CColorButton m_colorButtons[kColorRowCount];
  CCSSSampleView m_sample;
  bool m_initialised = false;
  bool m_loading = false;
};
