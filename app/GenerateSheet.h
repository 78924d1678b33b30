// The gallery wizard: a Wizard97 sheet of five steps that collects what a web gallery
// needs and creates it. Step 1 picks the template from the catalogue (its screenshot
// and description beside the list), step 2 edits its texts, step 3 the thumbnails'
// layout and JPEG settings, step 4 the size and quality of the gallery pictures, step
// 5 (CGeneratePageDirectories) the output folder and Create. Template parameters are
// edited in the selected template itself; the gallery settings go straight into the
// WebGallerySettings group. The opener reloads the catalogue before, sets the output
// folder and the several-selected flag of the last page, and reads the folder back
// after Finish.
#pragma once

#include "app/GeneratePage.h"
#include "app/GeneratePageDirectories.h"
#include "controls/NumericEditCtrl.h"
#include "controls/PaintedStatic.h"
#include "platform/afx/propsheet.h"

// Step 1: dialog 208.
class CGeneratePageTemplate : public CGeneratePage {
  DECLARE_DYNAMIC(CGeneratePageTemplate)

 public:
  enum { IDD = 208 };
  static constexpr int kTemplates = 1172;
  static constexpr int kScreenshot = 1175;
  static constexpr int kDescription = 1222;

  CGeneratePageTemplate();
  int GetHeaderPictureID() override { return 228; }
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  CPictureStatic& Screenshot() { return m_screenshot; }

 protected:
  afx_msg void OnTemplateSelChange();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CPictureStatic m_screenshot;
};

// Step 2: dialog 211, the template's four texts.
class CContentPage : public CGeneratePage {
  DECLARE_DYNAMIC(CContentPage)

 public:
  enum { IDD = 211 };
  static constexpr int kTitle = 1224;
  static constexpr int kCopyright = 1226;
  static constexpr int kDescription = 1222;
  static constexpr int kHomeUrl = 1212;

  CContentPage();
  int GetHeaderPictureID() override { return 242; }
  BOOL OnSetActive() override;
  void LoadControls() override;
  void StoreControls() override;

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// Step 3: dialog 209, rows, columns and pictures per page, and the thumbnails' JPEG
// options. It keeps the wizard buttons of the step before.
class CGeneratePageThumbnails : public CGeneratePage {
  DECLARE_DYNAMIC(CGeneratePageThumbnails)

 public:
  enum { IDD = 209 };
  static constexpr int kJpegOptions = 1007;
  static constexpr int kColumns = 1164;
  static constexpr int kRows = 1179;
  static constexpr int kPerPage = 1168;

  CGeneratePageThumbnails();
  int GetHeaderPictureID() override { return 243; }
  void LoadControls() override;
  void StoreControls() override;

  CNumericEditCtrl m_rows, m_columns, m_perPage;

 protected:
  afx_msg void OnJpegOptions();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// Step 4: dialog 212, the largest size and the JPEG quality of the gallery pictures,
// written into the settings as the controls change.
class CGeneratePageImages : public CGeneratePage {
  DECLARE_DYNAMIC(CGeneratePageImages)

 public:
  enum { IDD = 212 };
  static constexpr int kResize = 1220;
  static constexpr int kWidth = 1228;
  static constexpr int kHeight = 1230;
  static constexpr int kNote = 1242;
  static constexpr int kQuality = 1165;
  static constexpr int kQualityBar = 1240;
  static constexpr UINT kNoteText = 1229;

  CGeneratePageImages();
  int GetHeaderPictureID() override { return 244; }
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  virtual void UpdateControlStates();

  CNumericEditCtrl m_width, m_height, m_quality;

 protected:
  afx_msg void OnResizeClicked();
  afx_msg void OnWidthChange();
  afx_msg void OnHeightChange();
  afx_msg void OnQualityChange();
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg void OnBarReleased(NMHDR* header, LRESULT* result);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void SetSetting(int index, int value);
  int BarPosition();
};

class CGenerateSheet : public CPropertySheetEx {
  DECLARE_DYNAMIC(CGenerateSheet)

 public:
  static constexpr UINT kCaption = 1231;

  explicit CGenerateSheet(UINT captionId = kCaption, CWnd* parent = nullptr, UINT selectPage = 0,
                          HBITMAP watermark = nullptr, HPALETTE palette = nullptr, HBITMAP header = nullptr);
  explicit CGenerateSheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0, HBITMAP watermark = nullptr,
                          HPALETTE palette = nullptr, HBITMAP header = nullptr);

  // The model the pages edit; null (the default) means the program's one model.
  void SetModel(CApplicationModel* model);
  // The sheet's Cancel button.
  void EnableCancel(bool enable);

  CGeneratePageTemplate m_templatePage;
  CContentPage m_contentPage;
  CGeneratePageThumbnails m_thumbnailsPage;
  CGeneratePageImages m_imagesPage;
  CGeneratePageDirectories m_directoriesPage;  // m_strOutputFolder, m_bSeveralSelected

 private:
  void AddPages();
};
