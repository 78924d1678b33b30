// The gallery wizard's last step (dialog 213): the output folder, which pictures go
// into the gallery, and Create, which prepares the folder (an old gallery's pages,
// style sheets, pictures and sub-folders go to the trash when the user agrees), makes
// the thumbnails and pictures on the worker thread with the progress bar moving,
// writes the pages and shows the result as a link. While it runs, Create reads
// "Прервать" and stops the run, also in the middle of the page script; Escape or the
// sheet's Cancel does the same and the sheet stays. Only a created gallery enables
// Finish; going back clears the result.
#pragma once

#include "app/GalleryRun.h"
#include "app/GeneratePage.h"
#include "batch/progresssink.h"
#include "controls/PaintedStatic.h"
#include "platform/afx/cstring.h"

class CGeneratePageDirectories : public CGeneratePage {
  DECLARE_DYNAMIC(CGeneratePageDirectories)

 public:
  enum { IDD = 213 };
  static constexpr int kSelectedOnly = 1117;
  static constexpr int kAll = 1118;
  static constexpr int kCreate = 1232;
  static constexpr int kProgress = 1120;
  static constexpr int kFolderEdit = 1037;
  static constexpr int kBrowse = 1003;
  static constexpr int kShowResult = 1217;
  static constexpr int kStatus = 1266;
  static constexpr UINT kBrowseTitle = kOutputFolderTitle;

  CGeneratePageDirectories();

  int GetHeaderPictureID() override { return 245; }
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnQueryCancel() override;

  bool IsRunning() const { return m_sink.IsRunning(); }
  const CString& GetStatusText() const { return m_status.GetText(); }
  CHtmlStatic& Status() { return m_status; }

  // Set by the main dialog before the wizard runs; the folder is read back after Finish.
  bool m_bSeveralSelected = false;
  CString m_strOutputFolder;

 protected:
  // Each status line of the run, as it is shown.
  virtual void ShowStatus(const CString& html);

  afx_msg void OnCreate();
  afx_msg void OnBrowse();
  afx_msg void OnFolderChange();
  afx_msg void OnShowResultClicked();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  class Sink : public CEventProgressSink {
   public:
    explicit Sink(CGeneratePageDirectories& owner) : m_owner(owner) {}
    void SetPos(int percent) override;

   private:
    CGeneratePageDirectories& m_owner;
  };

  void SetRunning(bool running);
  void EnableSheetCancel(bool enable);

  Sink m_sink{*this};
  CHtmlStatic m_status;
};

// The result link's markup: the folder's start page as a file address (every byte
// that could end the attribute or change the address percent-encoded) and as text
// (markup characters written as entities).
CString GalleryResultHtml(const CString& startPage);
