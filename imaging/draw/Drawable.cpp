/*
 * Keeps the coordinate frame, brushes, stroke style and text settings of a drawable and turns
 * paths into something paintable. Bounds and scale feed the clip and the device matrix, so they
 * are set first, then clip and matrices, then painting follows. FillPath and StrokePath prepare a
 * source, choose a mode from the pen and matrix, and pass it to RenderPathWithBrush; the region
 * builders take the same route but end in a region. DrawText comes back in through RenderPath for
 * glyph shapes. Saved states form a linked stack that owns its clones and references until
 * RestoreState moves them back.
 */
#include "imaging/draw/Drawable.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "imaging/draw/StrokePipeline.h"
#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/PathStages.h"

// One saved state: everything SaveState promises to bring back.
struct CDrawableState {
  // The next older state; null marks the bottom of the stack.
  CDrawableState* previous = nullptr;
  BYTE fillOpacity = 255;
  BYTE strokeOpacity = 255;
  CRowOperation* fillOperation = nullptr;
  CRowOperation* strokeOperation = nullptr;
  RECT deviceClip{0, 0, 0, 0};
  RECT clip{0, 0, 0, 0};
  double scale = 1.0;
  DoubleRect maskPlacement{0, 0, 0, 0};
  SamplingOptions maskOptions;
  CStrokeStyle style;
  CFlattenSettings flatten;  // the filter type is not part of it
  int brushMatrixEnabled = 0;
  // The four matrices have no initial value. SaveState fills them before it pushes the state, so a
  // state on the stack holds complete ones.
  double matrix[9];
  double deviceMatrix[9];
  double placementInverse[9];
  double brushMatrix[9];
  CFillBrush* fillBrush = nullptr;
  CFillBrush* strokeBrush = nullptr;
  CTextSettings text;  // one reference on each of its objects

  // Frees what the state still owns. RestoreState clears each pointer it has moved into the
  // drawable first, otherwise the objects would be released here while the drawable still uses
  // them.
  ~CDrawableState() {
    delete fillOperation;
    delete strokeOperation;
    if (fillBrush) fillBrush->Release();
    if (strokeBrush) strokeBrush->Release();
    ReleaseTextReferences(text);
  }

  // Also serves the drawable's own settings. Clearing the pointers makes a second call on the same
  // settings do nothing.
  static void ReleaseTextReferences(CTextSettings& settings) {
    if (settings.font) settings.font->Release();
    if (settings.guide) settings.guide->Release();
    if (settings.bendObject) settings.bendObject->Release();
    settings.font = nullptr;
    settings.guide = nullptr;
    settings.bendObject = nullptr;
  }
};

namespace {

// Lets a scale such as 1.0000005 skip the rescaling and rounding of rectangles; the matrices still
// use the exact value.
bool ScaleIsOne(double scale) { return std::fabs(scale - 1.0) < 1e-6; }

// A clone of the operation in *slot; false when cloning fails (the slot is then empty).
bool ReplaceOperation(CRowOperation** slot, const CRowOperation* operation) {
  // The old operation goes before the new one is cloned, so after a failed clone the drawable has
  // no operation rather than the previous one.
  delete *slot;
  *slot = nullptr;
  // A null operation clears the slot and counts as success.
  if (!operation) return true;
  *slot = operation->Clone();
  return *slot != nullptr;
}

// Null can mean either no operation or a failed clone, so SaveState compares the result with the
// source to tell them apart.
CRowOperation* CloneOrNull(const CRowOperation* operation) {
  return operation ? operation->Clone() : nullptr;
}

// Takes a reference on object and releases the one held in *slot.
template <typename T>
void ReplaceReference(T** slot, T* object) {
  // Taking the new reference first keeps the object alive when it is already the one in the slot
  // and the slot holds its last reference.
  if (object) object->AddRef();
  if (*slot) (*slot)->Release();
  *slot = object;
}

// The opacity belongs to the drawable, not to the brush, so every newly set brush is given the
// current value. This changes the brush object itself, which other holders of it share.
void ReplaceBrush(CFillBrush** slot, CFillBrush* brush, BYTE opacity) {
  ReplaceReference(slot, brush);
  if (brush) brush->SetOpacity(opacity);
}

// Needed after a plain copy of the settings, which duplicates the pointers but not their
// references.
void AddTextReferences(const CTextSettings& settings) {
  if (settings.font) settings.font->AddRef();
  if (settings.guide) settings.guide->AddRef();
  if (settings.bendObject) settings.bendObject->AddRef();
}

}  // namespace

// The matrix arrays have no member initialisers and must be set here. They stay identity until
// SetMatrix or SetBrushMatrix runs, even if SetBounds has been called.
CDrawable::CDrawable(int pixelFormat) {
  SetIdentityMatrix(m_matrix);
  SetIdentityMatrix(m_deviceMatrix);
  SetIdentityMatrix(m_placementInverse);
  SetIdentityMatrix(m_brushMatrix);
  m_flatten.filterType = 0;
  m_fillBrush = CFillBrush::CreateSolid(0xFFFFFFFF);
  m_strokeBrush = CFillBrush::CreateSolid(0xFFFFFFFF);
  m_pixelFormat = pixelFormat;
}

CDrawable::~CDrawable() {
  // Unwinding the stack first frees every saved state and leaves the oldest state's objects in the
  // members, which the lines below then release once.
  RestoreAllStates();
  if (m_fillBrush) m_fillBrush->Release();
  if (m_strokeBrush) m_strokeBrush->Release();
  CDrawableState::ReleaseTextReferences(m_text);
  delete m_fillOperation;
  delete m_strokeOperation;
}

int CDrawable::SetPixelFormat(int format) {
  return std::exchange(m_pixelFormat, format);
}

// The origin is subtracted before scaling. With origin 10 and scale 2, logical 15 becomes (15 -
// 10) x 2 = 10.
void CDrawable::LogicalToDevice(RECT* rect) const {
  OffsetRect(rect, -m_bounds.left, -m_bounds.top);
  if (!ScaleIsOne(m_scale)) ScaleIntRect(rect, m_scale);
}

// Undoes LogicalToDevice in reverse order: with origin 10 and scale 2, device 10 becomes 5, then
// 15. Rounding makes the round trip inexact: at scale 0.1, logical 12 becomes device 0 and returns
// as 10. A zero scale skips the division and only adds the origin.
void CDrawable::DeviceToLogical(RECT* rect) const {
  if (!ScaleIsOne(m_scale) && m_scale != 0) ScaleIntRect(rect, 1.0 / m_scale);
  OffsetRect(rect, m_bounds.left, m_bounds.top);
}

int CDrawable::SetBounds(int left, int top, int right, int bottom, double scale) {
  SetRect(&m_bounds, left, top, right, bottom);
  m_scale = scale;
  // New bounds discard any earlier clip, so a clip has to be set again afterwards.
  m_clip = m_bounds;
  m_deviceRect = m_bounds;
  LogicalToDevice(&m_deviceRect);
  m_deviceClip = m_deviceRect;
  return 0;
}

// The rectangle is in logical units and can only narrow the bounds, not the previous clip. Null
// opens the clip to the whole bounds; a rectangle outside them gives an empty clip.
bool CDrawable::SetClipRect(const RECT* rect) {
  if (!rect) {
    m_clip = m_bounds;
  } else if (!IntersectRect(&m_clip, &m_bounds, rect)) {
    SetRectEmpty(&m_clip);
  }
  m_deviceClip = m_clip;
  LogicalToDevice(&m_deviceClip);
  return true;
}

void CDrawable::SetMatrix(const double* matrix) {
  CopyMatrix(m_matrix, matrix ? matrix : kIdentityMatrix);
  CopyMatrix(m_deviceMatrix, m_matrix);
  // Each step is applied after the matrix already there: path points go through the caller's
  // matrix, then lose the origin, then are scaled. Swapping the two steps would leave the origin
  // unscaled.
  PreTranslateMatrix(m_deviceMatrix, -m_bounds.left, -m_bounds.top);
  PreScaleMatrix(m_deviceMatrix, m_scale, m_scale);
  SetIdentityMatrix(m_placementInverse);
  // A zero scale has no inverse; 0 avoids the division and maps every device point to the origin.
  const double inverse = m_scale != 0 ? 1.0 / m_scale : 0.0;
  // Maps device pixels back to logical units without the caller's matrix. With origin 10 and scale
  // 2, device 10 becomes 5, then 15.
  PreScaleMatrix(m_placementInverse, inverse, inverse);
  PreTranslateMatrix(m_placementInverse, m_bounds.left, m_bounds.top);
}

// Puts the brush in the same device frame as the paths, so it too depends on bounds set earlier.
// It also switches the brush matrix on, even for a null matrix; EnableBrushMatrix can switch it
// off again.
void CDrawable::SetBrushMatrix(const double* matrix) {
  CopyMatrix(m_brushMatrix, matrix ? matrix : kIdentityMatrix);
  PreTranslateMatrix(m_brushMatrix, -m_bounds.left, -m_bounds.top);
  PreScaleMatrix(m_brushMatrix, m_scale, m_scale);
  m_brushMatrixEnabled = 1;
}

// Copies the current state and pushes it. Nothing in the drawable changes until the clones have
// succeeded, so a false return leaves both the drawable and the stack as they were.
bool CDrawable::SaveState() {
  CDrawableState* state = new (std::nothrow) CDrawableState;
  if (!state) return false;
  state->fillOpacity = m_fillOpacity;
  state->strokeOpacity = m_strokeOpacity;
  state->fillOperation = CloneOrNull(m_fillOperation);
  state->strokeOperation = CloneOrNull(m_strokeOperation);
  if ((m_fillOperation && !state->fillOperation) || (m_strokeOperation && !state->strokeOperation)) {
    // The brush and text pointers of the state are still null here, so its destructor frees only a
    // clone that was made.
    delete state;
    return false;
  }
  state->deviceClip = m_deviceClip;
  state->clip = m_clip;
  state->scale = m_scale;
  state->maskPlacement = m_maskPlacement;
  state->maskOptions = m_maskOptions;
  state->style = m_style;
  state->flatten = m_flatten;
  state->brushMatrixEnabled = m_brushMatrixEnabled;
  CopyMatrix(state->matrix, m_matrix);
  CopyMatrix(state->deviceMatrix, m_deviceMatrix);
  CopyMatrix(state->placementInverse, m_placementInverse);
  CopyMatrix(state->brushMatrix, m_brushMatrix);
  state->fillBrush = m_fillBrush;
  state->strokeBrush = m_strokeBrush;
  // The state holds its own brush references, so setting another brush later cannot free the saved
  // one.
  if (m_fillBrush) m_fillBrush->AddRef();
  if (m_strokeBrush) m_strokeBrush->AddRef();
  state->text = m_text;
  AddTextReferences(state->text);
  state->previous = m_states;
  m_states = state;
  return true;
}

// Pops the newest state into the drawable; false when none is saved. Bounds, pixel format, mask
// picture and draw window are not part of a state and keep their current values.
bool CDrawable::RestoreState() {
  CDrawableState* state = m_states;
  if (!state) return false;
  m_states = state->previous;
  delete m_fillOperation;
  delete m_strokeOperation;
  m_fillOperation = state->fillOperation;
  m_strokeOperation = state->strokeOperation;
  // Ownership has moved to the drawable; without this, deleting the state would free operations in
  // use.
  state->fillOperation = state->strokeOperation = nullptr;
  m_fillOpacity = state->fillOpacity;
  m_strokeOpacity = state->strokeOpacity;
  m_deviceClip = state->deviceClip;
  m_clip = state->clip;
  m_scale = state->scale;
  m_maskPlacement = state->maskPlacement;
  m_maskOptions = state->maskOptions;
  m_style = state->style;
  // The filter type in force now survives the restore, although the rest of the flattening
  // settings is replaced.
  const int filterType = m_flatten.filterType;
  m_flatten = state->flatten;
  m_flatten.filterType = filterType;
  m_brushMatrixEnabled = state->brushMatrixEnabled;
  CopyMatrix(m_matrix, state->matrix);
  CopyMatrix(m_deviceMatrix, state->deviceMatrix);
  CopyMatrix(m_placementInverse, state->placementInverse);
  CopyMatrix(m_brushMatrix, state->brushMatrix);
  if (m_fillBrush) m_fillBrush->Release();
  if (m_strokeBrush) m_strokeBrush->Release();
  m_fillBrush = state->fillBrush;
  m_strokeBrush = state->strokeBrush;
  state->fillBrush = state->strokeBrush = nullptr;
  CDrawableState::ReleaseTextReferences(m_text);
  m_text = state->text;
  // The references now belong to m_text, so the state is left with empty settings to release.
  state->text = CTextSettings{};
  // The saved brushes may have been given other opacities since.
  if (m_fillBrush) m_fillBrush->SetOpacity(m_fillOpacity);
  if (m_strokeBrush) m_strokeBrush->SetOpacity(m_strokeOpacity);
  delete state;
  return true;
}

// Ends with the values of the oldest saved state, since each pass overwrites the one before.
bool CDrawable::RestoreAllStates() {
  if (!m_states) return false;
  while (RestoreState()) {
  }
  return true;
}

bool CDrawable::SetFillOpacity(BYTE opacity) {
  m_fillOpacity = opacity;
  if (m_fillBrush) m_fillBrush->SetOpacity(opacity);
  return true;
}

bool CDrawable::SetStrokeOpacity(BYTE opacity) {
  m_strokeOpacity = opacity;
  if (m_strokeBrush) m_strokeBrush->SetOpacity(opacity);
  return true;
}

bool CDrawable::SetFillOperation(const CRowOperation* operation) {
  return ReplaceOperation(&m_fillOperation, operation);
}

bool CDrawable::SetStrokeOperation(const CRowOperation* operation) {
  return ReplaceOperation(&m_strokeOperation, operation);
}

bool CDrawable::SetFillBrush(CFillBrush* brush) {
  ReplaceBrush(&m_fillBrush, brush, m_fillOpacity);
  return true;
}

bool CDrawable::SetStrokeBrush(CFillBrush* brush) {
  ReplaceBrush(&m_strokeBrush, brush, m_strokeOpacity);
  return true;
}

double CDrawable::SetPenWidth(double width, BYTE devicePixels) {
  m_style.devicePixels = devicePixels;
  return std::exchange(m_style.penWidth, width);
}

double CDrawable::SetMiterLimit(double limit) {
  return std::exchange(m_style.miterLimit, limit);
}

int CDrawable::SetLineJoin(int join) {
  return std::exchange(m_style.lineJoin, join);
}

// Returns the previous kind of a single entry. Setting all entries, or naming one out of range,
// returns -1; the latter changes nothing.
int CDrawable::SetLineEndKind(int kind, int entry) {
  if (entry == kAllLineEnds) {
    for (LineEndEntry& e : m_style.lineEnds) e.kind = kind;
    return -1;
  }
  if (entry < 0 || entry >= kLineEndEntries) return -1;
  const int previous = m_style.lineEnds[entry].kind;
  m_style.lineEnds[entry].kind = kind;
  return previous;
}

DoublePoint CDrawable::SetLineEndSize(double lengthFactor, double widthFactor, int entry) {
  if (entry == kAllLineEnds) {
    for (LineEndEntry& e : m_style.lineEnds) {
      e.lengthFactor = lengthFactor;
      e.widthFactor = widthFactor;
    }
    return DoublePoint{0, 0};
  }
  if (entry < 0 || entry >= kLineEndEntries) return DoublePoint{0, 0};
  LineEndEntry& e = m_style.lineEnds[entry];
  const DoublePoint previous{e.lengthFactor, e.widthFactor};
  e.lengthFactor = lengthFactor;
  e.widthFactor = widthFactor;
  return previous;
}

bool CDrawable::SetDashPattern(const double* array, int count, double offset) {
  return m_style.SetDashes(array, count, offset);
}

int CDrawable::SetAntialiasLevel(int level) {
  // Levels outside 1 to 8 are pulled in: 0 is stored as 1 and 12 as 8. The previous level is
  // returned.
  return std::exchange(m_flatten.antialiasLevel, std::clamp(level, 1, 8));
}

int CDrawable::SetFilterType(int type) {
  return std::exchange(m_flatten.filterType, type);
}

double CDrawable::SetFlatteningTolerance(double tolerance) {
  return std::exchange(m_flatten.tolerance, tolerance);
}

int CDrawable::SetFillRule(int rule) {
  return std::exchange(m_flatten.fillRule, rule);
}

void CDrawable::GetFlatteningLimits(BYTE* flag, int* limit) const {
  if (flag) *flag = m_flatten.flag;
  if (limit) *limit = m_flatten.pointLimit;
}

void CDrawable::SetFlatteningLimits(BYTE flag, int limit) {
  m_flatten.flag = flag;
  m_flatten.pointLimit = limit;
}

void CDrawable::SetClipMask(const CRasterImage* image, const DoubleRect* placement, const SamplingOptions* options) {
  // Dropping the old mask first means that a null or invalid picture, or a failed share, leaves no
  // mask at all.
  m_maskImage.Reset();
  if (!image || !image->IsValid()) return;
  if (m_maskImage.ShareBits(*image) != 0) {
    m_maskImage.Reset();
    return;
  }
  // Without a placement, the mask covers its own size in pixels, starting at (0, 0).
  m_maskPlacement = placement ? *placement : DoubleRect{0, 0, double(image->GetWidth()), double(image->GetHeight())};
  m_maskOptions = options ? *options : SamplingOptions{1, 2, 0, 0};
}

bool CDrawable::SetDrawWindow(DrawWindowRequest* request) {
  if (!request) return true;
  if (request->flags & kDrawWindowSetEnabled) m_windowEnabled = request->enabled;
  // The counter holds the number last given out, one less than the next. Setting next to 1 stores
  // 0, and the following operation becomes number 1.
  if (request->flags & kDrawWindowSetCounter) m_windowCounter = request->next - 1;
  if (request->flags & kDrawWindowSetRange) {
    m_windowFirst = request->first;
    m_windowLast = request->last;
  }
  if (request->flags & kDrawWindowGetEnabled) request->enabled = m_windowEnabled;
  if (request->flags & kDrawWindowGetNext) request->next = m_windowCounter + 1;
  if (request->flags & kDrawWindowGetRange) {
    request->first = m_windowFirst;
    request->last = m_windowLast;
  }
  return true;
}

// Counts even while the window is disabled, so numbers stay the same when it is switched on. With
// a window of 3 to 5, operations 3, 4 and 5 draw and number 6 is skipped.
bool CDrawable::PassDrawWindow() {
  ++m_windowCounter;
  return !(m_windowEnabled && (m_windowCounter < m_windowFirst || m_windowCounter > m_windowLast));
}

bool CDrawable::FillPath(CPathSource* path, const double* matrix) {
  if (!PassDrawWindow()) return true;
  if (!m_fillBrush || !path) return true;
  CPathSource* prepared = PrepareFillSource(path, GetKind() != 1);
  if (!prepared) return false;
  double full[9];
  MultiplyMatrices(full, m_deviceMatrix, matrix ? matrix : kIdentityMatrix);
  // The mode depends on the pen under the full matrix, caller's part included, even though this is
  // a fill.
  const int mode = IsHairlineStroke(m_style, full, m_flatten.antialiasLevel) ? kRegionThinArea : kRegionArea;
  // RenderPathWithBrush counts itself; this call has been counted already.
  --m_windowCounter;
  const bool ok = RenderPathWithBrush(prepared, mode, m_fillBrush, m_flatten.fillRule, matrix);
  ReleasePathSource(prepared);
  return ok;
}

CPathSource* CDrawable::BuildStrokeOutline(CPathSource* path, int* mode) const {
  // Judged by the device matrix alone; a matrix passed by the caller reaches only the later
  // rendering step.
  const bool thin = IsHairlineStroke(m_style, m_deviceMatrix, m_flatten.antialiasLevel);
  *mode = thin ? kRegionHairline : kRegionOutline;
  return CreateStrokeSource(path, thin ? kStrokeTypeThin : kStrokeTypeOutline, m_style,
                            MatrixOrNull(m_deviceMatrix), m_flatten.tolerance, m_flatten.antialiasLevel, false);
}

// Decides what a pen width means. Under a device matrix that scales by 2, a pen of 3 normally
// covers 6 pixels; here the path is scaled first and then outlined, so it covers 3. False when the
// path cannot be mapped.
template <typename Paint>
bool CDrawable::InDevicePixels(CPathSource* path, const double* matrix, Paint paint) {
  double full[9];
  MultiplyMatrices(full, m_deviceMatrix, matrix ? matrix : kIdentityMatrix);
  CPathSource* mapped = TransformedPathSource(path, full, false);
  if (!mapped) return false;
  // The frame of device pixels: only the device matrix changes, so the bounds, the
  // clip and the picture stay as they are.
  double saved[9];
  CopyMatrix(saved, m_deviceMatrix);
  SetIdentityMatrix(m_deviceMatrix);
  const bool ok = paint(mapped);
  // Must run whatever paint returns, or later drawing would lose its placement.
  CopyMatrix(m_deviceMatrix, saved);
  ReleasePathSource(mapped);
  return ok;
}

bool CDrawable::StrokePath(CPathSource* path, const double* matrix) {
  if (!PassDrawWindow()) return true;
  // A missing brush, a pen width of practically zero or a null path is success with nothing drawn,
  // and still uses up a number.
  if (!m_strokeBrush || std::fabs(m_style.penWidth) < 1e-6 || !path) return true;
  --m_windowCounter;  // counted once, here
  auto paint = [this](CPathSource* source, const double* extra) {
    int mode = 0;
    CPathSource* outline = BuildStrokeOutline(source, &mode);
    if (!outline) return false;
    // Rule 0 is nonzero, so parts of the outline that overlap in the same direction stay covered
    // instead of cancelling out.
    const bool ok = RenderPathWithBrush(outline, mode, m_strokeBrush, 0, extra);
    ReleasePathSource(outline);
    return ok;
  };
  if (!m_style.devicePixels) return paint(path, matrix);
  // The caller's matrix is already in the mapped points, so none is passed on; passing it would
  // apply it twice.
  return InDevicePixels(path, matrix, [&](CPathSource* mapped) { return paint(mapped, nullptr); });
}

CCoverageRegion* CDrawable::CreateFillRegion(CPathSource* path, bool convert, const double* matrix, bool clip) {
  (void)convert;  // regions have a single kind for every filter type
  if (!path) return nullptr;
  CPathSource* prepared = PrepareFillSource(path, GetKind() != 1);
  if (!prepared) return nullptr;
  double full[9];
  MultiplyMatrices(full, m_deviceMatrix, matrix ? matrix : kIdentityMatrix);
  const int mode = IsHairlineStroke(m_style, full, m_flatten.antialiasLevel) ? kRegionThinArea : kRegionArea;
  // Clipping happens in device pixels, before the offset below moves the region.
  CCoverageRegion* region = CreatePathRegion(prepared, mode, m_flatten.antialiasLevel,
                                             RegionFillRule(m_flatten.fillRule), clip ? &m_deviceClip : nullptr,
                                             MatrixOrNull(full), nullptr);
  ReleasePathSource(prepared);
  // The region was built with the bounds' corner at (0, 0). With bounds starting at (100, 50), its
  // pixel (0, 0) moves to (100, 50).
  if (region) region->Offset(m_bounds.left, m_bounds.top);
  return region;
}

CCoverageRegion* CDrawable::CreateStrokeRegion(CPathSource* path, bool convert, const double* matrix, bool clip) {
  (void)convert;
  if (!path) return nullptr;
  CCoverageRegion* region = nullptr;
  auto build = [&](CPathSource* source, const double* extra) {
    int mode = 0;
    CPathSource* outline = BuildStrokeOutline(source, &mode);
    if (!outline) return false;
    double full[9];
    MultiplyMatrices(full, m_deviceMatrix, extra ? extra : kIdentityMatrix);
    region = CreatePathRegion(outline, mode, m_flatten.antialiasLevel, kFillNonZero,
                              clip ? &m_deviceClip : nullptr, MatrixOrNull(full), nullptr);
    ReleasePathSource(outline);
    return region != nullptr;
  };
  if (!m_style.devicePixels) {
    // Success is read from the region pointer, which stays null if any stage fails, so the
    // returned bool is not needed.
    build(path, matrix);
  } else {
    InDevicePixels(path, matrix, [&](CPathSource* mapped) { return build(mapped, nullptr); });
  }
  if (region) region->Offset(m_bounds.left, m_bounds.top);
  return region;
}

// The fill and the stroke each count as a painting operation, so one glyph path can use two
// numbers of the draw window. A failed fill skips the stroke, but tolerance and fill rule are put
// back either way.
bool CDrawable::RenderPath(CPathSource* path, const double* matrix, double tolerance) {
  if (!path) return true;
  const double savedTolerance = m_flatten.tolerance;
  const int savedRule = m_flatten.fillRule;
  m_flatten.tolerance = tolerance;
  m_flatten.fillRule = 0;
  bool ok = FillPath(path, matrix);
  if (ok) ok = StrokePath(path, matrix);
  m_flatten.tolerance = savedTolerance;
  m_flatten.fillRule = savedRule;
  return ok;
}

void CDrawable::SetFont(CGlyphFont* font) { ReplaceReference(&m_text.font, font); }

void CDrawable::GetFont(CGlyphFont** font) const {
  if (font && m_text.font) *font = m_text.font;
}

void CDrawable::SetTextGuide(CSharedTextGuide* guide, int bendMode, CTextObject* bendObject) {
  ReplaceReference(&m_text.guide, guide);
  ReplaceReference(&m_text.bendObject, bendObject);
  m_text.bendMode = bendMode;
}

int CDrawable::GetGlyphs(GlyphRecord* records, int maximum, CTextString& text) {
  CGlyphFont* font = m_text.font;
  if (!font) return -1;
  CFontCodePage codePage(text, font);
  // Reads from the first character, wherever an earlier reader stopped.
  text.Rewind();
  int count = 0;
  while (records && count < maximum) {
    const WORD c = text.NextChar();
    if (c == 0) break;
    const GlyphRecord* record = nullptr;
    // Records copied before the failing character stay in the caller's array, although only -1 is
    // returned.
    if (!font->GetGlyph(c, &record) || !record) return -1;
    // Scaling is done on the copy, so the font's own record keeps its advance. An advance of 10 at
    // text scale 1.5 is returned as 15.
    records[count] = *record;
    records[count].advance.x *= m_text.textScale;
    records[count].advance.y *= m_text.textScale;
    ++count;
  }
  return count;
}

bool CDrawable::DrawText(CTextString& text) {
  if (!m_text.font || (!m_fillBrush && !m_strokeBrush)) return true;
  CTextLayout* layout = CreateTextLayout(&m_flatten, &m_text, m_deviceMatrix);
  if (!layout) return false;
  // Glyph painting returns to this drawable, and so uses its brushes, stroke style and draw
  // window.
  layout->SetRenderer(this);
  const bool ok = layout->DrawText(text);
  // The pen is moved even when drawing failed.
  layout->GetPosition(&m_text.penPosition);
  SafeDelete(layout);
  return ok;
}
