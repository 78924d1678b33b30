// The start-up wizard: shortly after the main window opens it asks for the working
// mode (batch processing or web gallery) and what to open (the last image list, a
// folder, picture files or nothing). It only records the answers in the application
// settings (ExecutionMode when the first page is left, StartImageMode on Finish);
// the main dialog acts on them.
#pragma once

#include "app/GeneratePage.h"
#include "controls/PaintedStatic.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/propsheet.h"

class CApplicationModel;

// Step 1: dialog 226, the two modes with their pictures and descriptions.
class CStartupWizPageMode : public CPropertyPageEx {
 public:
  enum { IDD = 226 };
  static constexpr int kBatch = 1264;
  static constexpr int kGallery = 1265;
  static constexpr int kGalleryPicture = 1268;
  static constexpr int kBatchPicture = 1269;
  static constexpr int kGalleryText = 1270;
  static constexpr int kBatchText = 1271;
  static constexpr UINT kGalleryPng = 240;
  static constexpr UINT kBatchPng = 241;
  static constexpr UINT kGalleryHtml = 248;
  static constexpr UINT kBatchHtml = 249;

  CStartupWizPageMode();

  void SetModel(CApplicationModel* model) { m_model = model; }
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnBatchClicked();
  afx_msg void OnGalleryClicked();
  DECLARE_MESSAGE_MAP()

 private:
  CApplicationModel& Model() const;
  void PaintPicture(HDC dc, CRasterImage& picture, int placeholder);

  CRasterImage m_galleryPicture;
  CRasterImage m_batchPicture;
  CHtmlStatic m_galleryText;
  CHtmlStatic m_batchText;
  CApplicationModel* m_model = nullptr;
};

// Step 2: dialog 203, what to open at start-up.
class CStartupWizPageImages : public CGeneratePage {
 public:
  enum { IDD = 203 };
  static constexpr int kLastList = 1152;
  static constexpr int kFolder = 1154;
  static constexpr int kFiles = 1156;
  static constexpr int kNothing = 1158;

  CStartupWizPageImages();

  int GetHeaderPictureID() override { return 233; }
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};

class CStartupWizardSheet : public CPropertySheetEx {
 public:
  static constexpr UINT kCaption = 1241;

  explicit CStartupWizardSheet(UINT captionId = kCaption, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CStartupWizardSheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);

  void SetModel(CApplicationModel* model);
  CStartupWizPageMode& ModePage() { return m_mode; }
  CStartupWizPageImages& ImagesPage() { return m_images; }

 private:
  void AddPages();

  CStartupWizPageMode m_mode;
  CStartupWizPageImages m_images;
};

// The main dialog's start-up tick runs this (installed in its parts by
// InstallStartupWizard): the wizard modally over `parent`; true when it was
// cancelled. The main dialog then applies ExecutionMode in every case and, unless
// cancelled, opens what StartImageMode asks for.
bool RunStartupWizard(CWnd* parent);
bool RunStartupWizard(CWnd* parent, CApplicationModel* model);
void InstallStartupWizard();
