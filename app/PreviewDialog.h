// CPreviewDialog: the base of the settings dialogs that show, in a zoomable preview,
// what their operation does to a copy of a picture, and run it again whenever a
// setting changes.
//
// The operation runs on the interface thread (RunOperation, the derived dialog's).
// While it runs, its tracker's poll dispatches the thread's pending messages, so the
// dialog stays live; a setting changed meanwhile (UpdatePreview called from such a
// message) only asks for a restart: the run is cancelled and starts over with the new
// settings, and only the result of a run that was not overtaken is shown. A failed run
// leaves the previous result on screen.
//
// Around the preview: zoom-in and zoom-out picture buttons and a zoom combo box ("Fit"
// and the preset factors; typing a percentage sets it while the text stays).
//
// The source picture belongs to the opener (set it before DoModal; none leaves the
// preview empty) and must outlive the dialog.
#pragma once

#include <atomic>

#include "controls/HoverButton.h"
#include "controls/ZoomComboBox.h"
#include "controls/ZoomImageView.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/dialog.h"
#include "platform/afx/errorresult.h"

class CProgressTracker;

class CPreviewDialog : public CDialog, public CZoomListener {
 public:
  CPreviewDialog(UINT templateId, UINT previewId, UINT infoId, UINT zoomInId, UINT zoomOutId, UINT zoomComboId,
                 CWnd* parent = nullptr);

  // The picture the operation works on (not owned); null for none.
  void SetSourceImage(CRasterImage* image) { m_pSource = image; }
  CRasterImage* GetSourceImage() const { return m_pSource; }
  // The picture shown: the last result that completed.
  const CRasterImage& GetResultImage() const { return m_result; }
  CPreviewWnd* GetPreview() const { return m_pPreview; }
  bool IsRunning() const { return m_running.load() != 0; }

  // The operation: `source` (a copy of the source picture) into `output`, with
  // progress and cancelling through `tracker`. The base does nothing.
  virtual CErrorResult RunOperation(CProgressTracker* tracker, CRasterImage* source, CRasterImage* output);

  // Runs the operation and shows its result (see above); from inside a run it only
  // asks for a restart.
  void UpdatePreview();
  // UpdatePreview once the current message has been handled (for notifications sent
  // from inside a control's own change, which the run's message dispatching would
  // otherwise re-enter); from inside a run it asks for a restart at once.
  void UpdatePreviewSoon();
  static constexpr UINT kUpdatePreviewMessage = WM_APP + 1;

  BOOL OnInitDialog() override;
  void OnZoomChanged(double newZoom, double oldZoom) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

 protected:
  afx_msg void OnDestroy();
  afx_msg LRESULT OnUpdatePreviewMessage(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  void OnZoomSelected();
  void OnZoomTyped();
  // Sets the zoom about the preview's centre; with `typing` the combo's text stays.
  void ApplyZoom(double zoom, bool typing);

  static int OnProgress(CProgressTracker* tracker);
  static int OnPoll(CProgressTracker* tracker);

  CPreviewWnd* m_pPreview = nullptr;  // deleted with its window
  CPngButton m_btnZoomIn;
  CPngButton m_btnZoomOut;
  CZoomComboBox m_zoomCombo;
  bool m_bTyping = false;
  bool m_bUpdatePosted = false;
  UINT m_nPreviewId;
  UINT m_nInfoId;
  UINT m_nZoomInId;
  UINT m_nZoomOutId;
  UINT m_nZoomComboId;
  CRasterImage* m_pSource = nullptr;
  CRasterImage m_result;
  std::atomic<int> m_restart{0};
  std::atomic<int> m_running{0};
};

// The zoom-in and zoom-out pictures among the program's PNG resources.
constexpr UINT kZoomInPicture = 159;
constexpr UINT kZoomOutPicture = 160;
