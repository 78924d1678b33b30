// COptionsPage: a page that edits the parameter list of one batch command.
//
// The page is bound by name to a list of the application model: the command's list
// ("ResizeCommand", "FrameCommand", ...), or ApplicationSettings when the name is
// empty. The list is the only store: controls show it and every edit goes straight
// into it. The page listens on the model's parameter store while its window exists
// (OnInitDialog adds the listener, WM_DESTROY removes it), so a page the sheet has not
// shown yet hears nothing and fills its controls when it is first made.
//
// The protocol of a derived page:
//   - OnInitDialog: call COptionsPage::OnInitDialog first, make and fill the controls,
//     end with one OnChanged so they show the current values;
//   - OnChanged (the refresh): read the parameters into the controls and set the
//     enabled states; it never writes a parameter and never notifies;
//   - an edit handler writes the parameter and calls Notify(this), so every other
//     listener (the preview, other pages of the same list) follows and this page does
//     not hear its own edit; an edit that changes this page's own enabled states
//     calls Notify(nullptr), so the page refreshes too.
//
// The model is the program's one (GetApplicationModel) unless one was lent with
// SetModel; tests lend their own. User-interface thread only.
#pragma once

#include "app/PropertyPagePlus.h"
#include "batch/changenotifier.h"
#include "platform/afx/cstring.h"

class CApplicationModel;
class CNumericEditCtrl;
class CParameterList;

class COptionsPage : public CPropertyPagePlus, public CChangeListener {
  DECLARE_DYNCREATE(COptionsPage)

 public:
  // Only for dynamic creation: no template, no command name.
  COptionsPage();
  COptionsPage(UINT templateId, LPCTSTR commandName, UINT captionId = 0, UINT headerTitleId = 0,
               UINT headerSubTitleId = 0);
  ~COptionsPage() override;

  // The list the page edits, looked up on every call.
  CParameterList& GetParameterList();
  const CString& GetCommandName() const { return m_strCommandName; }
  CApplicationModel& GetModel() const { return *m_pModel; }

  BOOL OnInitDialog() override;
  // The refresh; the base does nothing.
  int OnChanged() override;

  // The model pages made from now on bind to; null: the program's own.
  static void SetModel(CApplicationModel* model);
  // The model a page made now binds to: the lent one, else the program's own.
  static CApplicationModel& BoundModel();

 protected:
  // The bound list's parameter `index` read and written through its typed getters and
  // setters; a missing parameter reads as 0, false or empty and takes no write.
  int GetInt(int index);
  bool GetBool(int index);
  CString GetString(int index);
  void SetInt(int index, int value);
  void SetBool(int index, bool value);  // persist on
  void SetString(int index, const CString& value);
  // The declared range of integer parameter `index`; false (nothing set) for another
  // kind.
  bool GetIntRange(int index, int* minimum, int* maximum);

  // Writes the edit's position into integer parameter `index` when it differs from
  // `kept`, which takes it; true when it wrote.
  bool StoreEditPosition(const CNumericEditCtrl& edit, int index, int& kept);

  // Tells the store's listeners that the list changed; `sender` (this page, or null
  // so the page refreshes too) is not told.
  void Notify(CChangeListener* sender);

  afx_msg void OnDestroy();

  CString m_strCommandName;
  CApplicationModel* m_pModel = nullptr;
  CChangeNotifier* m_pNotifier = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  bool m_listening = false;
};
