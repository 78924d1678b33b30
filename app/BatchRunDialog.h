// The batch-run dialog: dialog 108 "Параметры обработки изображения", the whole web
// gallery in one step. It asks for the output folder, which pictures and whether to
// overwrite, then runs the thumbnail batch into "Thumbs/" and the gallery picture job
// into "Images/" of that folder, waiting for each with the progress bar moving, and
// generates the pages of the selected template ("index.html" first).
//
// While it runs, OK reads "Обработка..." and the choices are disabled; Cancel reads
// "Прервать" and stops the job (the dialog stays open, idle again, once it ended).
// A run that went through ends the dialog with IDOK. A folder that cannot be made
// ready (refused, declined, not creatable) starts nothing, and an aborted run does not
// go on to the next job or to the pages.
//
// No window of the program opens it; an opener sets the fields before DoModal.
#pragma once

#include "app/GalleryRun.h"
#include "app/RunChoices.h"
#include "batch/progresssink.h"
#include "platform/afx/cstring.h"
#include "platform/afx/dialog.h"
#include "platform/afx/msgmap.h"

class CApplicationModel;

class CBatchRunDialog : public CDialog, public RunChoiceIds {
 public:
  enum { IDD = 108 };
  static constexpr UINT kBrowseTitle = kOutputFolderTitle;

  explicit CBatchRunDialog(CWnd* parent = nullptr);

  CString m_outputFolder;
  bool m_selectedOnly = false;
  bool m_noChoice = false;

  // The model whose pictures and settings are used; null (the default) means the
  // program's one model.
  void SetModel(CApplicationModel* model) { m_model = model; }
  bool IsRunning() const { return m_sink.IsRunning(); }

  BOOL OnInitDialog() override;

 protected:
  void OnOK() override;
  void OnCancel() override;

  afx_msg void OnFolderChange();
  afx_msg void OnBrowse();
  DECLARE_MESSAGE_MAP()

 private:
  // The progress of the run on bar 1120.
  class Sink : public CEventProgressSink {
   public:
    explicit Sink(CBatchRunDialog& owner) : m_owner(owner) {}
    void SetPos(int percent) override;

   private:
    CBatchRunDialog& m_owner;
  };

  CApplicationModel& Model();
  void SetRunning(bool running);
  // Fills `failures` with the pictures the run did not write.
  void Run(GalleryRunFailures& failures);

  Sink m_sink{*this};
  CApplicationModel* m_model = nullptr;
  GalleryRunResult m_lastResult = GalleryRunResult::kAborted;  // of the last run
};
