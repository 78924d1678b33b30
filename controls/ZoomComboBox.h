// CZoomComboBox: the class of the zoom combo boxes (a CComboBox with a message map of
// its own and nothing else; the owners fill it with the zoom texts and handle its
// notifications).
#pragma once

#include "platform/afx/listctrls.h"

class CZoomComboBox : public CComboBox {
 public:
  CZoomComboBox() = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
