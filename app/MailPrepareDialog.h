// The mail-prepare dialog: dialog 254 "Создание изображения для отправки по почте",
// a progress bar and "Отмена". It runs the selected pictures of the model's list
// through the batch pipeline as JPEG files into a send folder of their own
// (MailFolder.h), each named after its source with ".jpg", hands the written files to
// the mail program (SendFilesByMail) and closes. The copies stay there for the mail
// program, which may read them after this program has ended; a send that the mail
// program never got removes them.
//
// For the run the mail's own settings stand in for the user's: background white and
// transparency off (the Flatten list), JPEG at quality 85 (the Save list). The job is
// built with its own copy of the settings, so the user's come back at once after it
// was started, also when it fails or is cancelled, and without a change notification
// (the option pages and the preview do not move).
//
// The work starts on the first tick of timer 512 (50 ms), once the dialog shows.
// "Отмена" (also Escape or closing the window) stops the job; the files written so far
// are deleted and nothing is sent. The main window opens it without a parent when
// more than one picture is selected.
#pragma once

#include <vector>

#include "batch/progresssink.h"
#include "platform/afx/cstring.h"
#include "platform/afx/dialog.h"
#include "platform/afx/msgmap.h"

class CApplicationModel;

class CMailPrepareDialog : public CDialog {
 public:
  enum { IDD = 254 };
  static constexpr int kProgress = 1120;
  static constexpr int kCancel = 1276;
  static constexpr UINT_PTR kStartTimer = 512;
  static constexpr UINT kStartDelay = 50;  // ms

  explicit CMailPrepareDialog(CWnd* parent = nullptr);

  // The model whose pictures and settings are used; null (the default) means the
  // program's one model.
  void SetModel(CApplicationModel* model) { m_model = model; }
  bool IsRunning() const { return m_sink.IsRunning(); }

  BOOL OnInitDialog() override;

 protected:
  void OnOK() override {}  // Enter presses the default button, "Отмена"
  void OnCancel() override;

  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnCancelPreparation();
  DECLARE_MESSAGE_MAP()

 private:
  // The progress of the job on bar 1120.
  class Sink : public CEventProgressSink {
   public:
    explicit Sink(CMailPrepareDialog& owner) : m_owner(owner) {}
    void SetPos(int percent) override;

   private:
    CMailPrepareDialog& m_owner;
  };

  CApplicationModel& Model();
  void Prepare();
  // The files the last batch run named as its targets, in the folder.
  std::vector<CString> WrittenFiles(const CString& folder);

  Sink m_sink{*this};
  CApplicationModel* m_model = nullptr;
  bool m_started = false;
};
