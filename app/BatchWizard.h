// The batch wizard: CBatchWizardSheet, three Wizard97 steps over the pictures of the
// main list: the naming rules (CNamingPage), the output format (CBatchPageOutput) and
// the output folder with the run itself (CBatchPageProcess). The run goes through the
// model's batch entry and the job runner; the process page waits for it with the
// progress bar moving and its run button turned into the abort button.
//
// The progress sink lives in the sheet, so nothing the worker reports reaches a page
// that is gone. Cancelling the wizard (its Cancel button, Esc, the close box) while a
// run goes on asks the run to stop, and the wizard closes once the runner has stopped.
//
// The opener (the main window's batch command) fills the process page's folder and
// its two flags before DoModal and keeps the folder unless the result is IDCANCEL.
#pragma once

#include "app/NamingPage.h"
#include "app/OptionsPage.h"
#include "app/PropertyPagePlus.h"
#include "app/RunChoices.h"
#include "batch/progresssink.h"
#include "platform/afx/cstring.h"
#include "platform/afx/listctrls.h"
#include "platform/afx/msgmap.h"
#include "platform/afx/propsheet.h"

class CApplicationModel;
class CBatchWizardSheet;

// Step 2: the output format of "SaveCommand" (combo 1036: BMP, JPEG, TIFF, PNG) and,
// for JPEG, its options (1007).
class CBatchPageOutput : public COptionsPage {
 public:
  enum { IDD = 217 };
  static constexpr int kFormatCombo = 1036;
  static constexpr int kJpegOptions = 1007;
  static constexpr UINT kHeaderTitle = 1210;
  static constexpr UINT kHeaderSubTitle = 1213;

  CBatchPageOutput();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  int OnChanged() override;
  int GetHeaderPictureID() override { return 246; }

 protected:
  afx_msg void OnFormatChange();
  afx_msg void OnJpegOptions();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CParameterList& SaveList();
  CComboBox m_formatCombo;
};

// Step 3: the output folder, which pictures, whether to overwrite, and the run.
class CBatchPageProcess : public CPropertyPagePlus, public RunChoiceIds {
 public:
  enum { IDD = 216 };
  static constexpr int kRun = 1234;
  static constexpr UINT kHeaderTitle = 1216;
  static constexpr UINT kHeaderSubTitle = 1221;

  // `sink` is the sheet's; it outlives the page's window.
  explicit CBatchPageProcess(CEventProgressSink& sink);

  CString m_outputFolder;
  bool m_selectedOnly = false;
  bool m_noChoice = false;
  bool m_done = false;  // a run went through on this page

  bool IsRunning() const { return m_sink.IsRunning(); }
  // The model whose pictures and settings are used; null (the default) means the
  // program's one model.
  void SetModel(CApplicationModel* model) { m_model = model; }

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;  // refused while a run goes on
  int GetHeaderPictureID() override { return 247; }

 protected:
  afx_msg void OnFolderChange();
  afx_msg void OnBrowse();
  afx_msg void OnRun();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CApplicationModel& Model();
  void SetRunning(bool running);

  CEventProgressSink& m_sink;
  CApplicationModel* m_model = nullptr;
};

class CBatchWizardSheet : public CPropertySheetEx {
 public:
  static constexpr UINT kCaption = 1204;

  explicit CBatchWizardSheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CBatchWizardSheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  // Waits for a run still going (the sink must not go before the job).
  ~CBatchWizardSheet() override;

  bool IsRunning() const { return m_sink.IsRunning(); }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // The progress of the run on the process page's bar, while that page has a window.
  class Sink : public CEventProgressSink {
   public:
    explicit Sink(CBatchWizardSheet& owner) : m_owner(owner) {}
    void SetPos(int percent) override;

   private:
    CBatchWizardSheet& m_owner;
  };

  void AddPages();

  Sink m_sink{*this};
  bool m_closeWhenStopped = false;

 public:
  CNamingPage m_namingPage;
  CBatchPageOutput m_outputPage;
  CBatchPageProcess m_processPage{m_sink};

  friend class CBatchPageProcess;
};

// What the main window's batch command does: the wizard with caption 1204 and no
// parent, the process page starting at LastOutputDirectory, "Обработать выбранное"
// checked when more than one picture is selected and the choice disabled when none
// is; the folder is written back to LastOutputDirectory unless the wizard was
// cancelled. Answers the wizard's result. `model` null: the program's one.
INT_PTR RunBatchWizard(int selectedCount, CApplicationModel* model = nullptr);
