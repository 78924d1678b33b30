// CPropertyPagePlus: the page of every wizard and option page of the program.
//
// A Wizard97 page (caption, header title and subtitle) that can show a picture of the
// "PNGImage" resources near its top-left corner, in the place of its picture control
// (id kHeaderPictureControlId). A derived page chooses the picture by overriding
// GetHeaderPictureID; OnInitDialog then loads it, puts the picture control at (5, 5)
// with the picture's size (hidden: it only marks the place) and makes the page's client height the picture's height plus
// kHeaderPictureMargin. A page without a picture, or whose template has no picture
// control, keeps its template's size.
//
// The base has no paint handler: a page with a picture calls PaintHeaderPicture from
// its own WM_PAINT handler. The picture is blended over the button-face colour, so a
// transparent PNG shows the page's background.
#pragma once

#include "imaging/core/RasterImage.h"
#include "platform/afx/propsheet.h"

class CPropertyPagePlus : public CPropertyPageEx {
  DECLARE_DYNCREATE(CPropertyPagePlus)

 public:
  static constexpr int kHeaderPictureControlId = 1260;
  static constexpr int kHeaderPictureMargin = 5;

  // Only for dynamic creation: no template, no texts.
  CPropertyPagePlus();
  CPropertyPagePlus(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubTitleId);
  ~CPropertyPagePlus() override;

  // The "PNGImage" resource to show; 0 (the base's answer) for none.
  virtual int GetHeaderPictureID();

  BOOL OnInitDialog() override;

  // Draws the header picture in the picture control's place (call it from the
  // page's WM_PAINT handler); without a picture the page gets the default painting.
  void PaintHeaderPicture();

 protected:
  CRasterImage m_headerPicture;
};
