/*
 * Gives CZoomComboBox an empty message map that defers to CComboBox.
 */
#include "controls/ZoomComboBox.h"

BEGIN_MESSAGE_MAP(CZoomComboBox, CComboBox)
END_MESSAGE_MAP()
