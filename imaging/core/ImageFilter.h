// The base of the whole-image filters (resize, flip and quarter turn, rotate,
// convolution, blur) and their argument record.
//
// A filter has a type id, a cost in processor cycles per pixel from which it estimates
// its running time, and a progress tracker (not owned) through which it can be
// cancelled. Apply answers a plain code: 0 success, 100 cancelled, 101 bad argument or
// unsupported format, 102 out of memory, 106 missing source picture. Run and
// ApplyToImage are the entry points other code calls: they answer a CErrorResult.
//
// CFilterParams::Prepare presents the source pictures in the pixel formats a filter
// wants; RestoreFormats puts them back. Failures of the picture calls inside are thrown
// as CMException.
//
// Double rectangles are four doubles: left, top, right, bottom.
#pragma once

#include "platform/afx/errorresult.h"
#include "platform/base/wintypes.h"

class CProgressTracker;
class CRasterImage;

// Filter type ids.
constexpr int kFilterConvolution = 4;
constexpr int kFilterRotate = 6;
constexpr int kFilterBlur = 13;
constexpr int kFilterResize = 17;
constexpr int kFilterFlip = 22;

class CFilterParams {
 public:
  CFilterParams() = default;

  // Takes over `record` (unless it is this one), makes a destination without pixels
  // like the source, and presents the sources in their formats: -1 keeps a source's
  // format; with `sameFormat` two sources that would differ both take
  // `preferredFormat` when either has it, else the first one's. Gives 0, 101 (no
  // destination; neither destination pixels nor a source; a source count above 2) or
  // 106 (a counted source is missing). A count of 0 or -1 stops after the destination.
  int Prepare(const CFilterParams& record, int sourceCount, int sourceFormat, int secondSourceFormat,
              int preferredFormat, bool sameFormat) noexcept(false);
  // Presents the sources in their saved formats again; gives `code` unchanged.
  int RestoreFormats(int code) noexcept(false);

  RECT destinationRect{0, 0, 0, 0};
  RECT sourceRect{0, 0, 0, 0};
  // The part of the picture the rotate, convolution and blur filters produce.
  RECT areaRect{0, 0, 0, 0};
  CRasterImage* destination = nullptr;
  CRasterImage* source = nullptr;
  CRasterImage* secondSource = nullptr;
  double scale = 1.0;
  int savedSourceFormat = -1;
  int savedSourceMode = 0;
  int savedSecondFormat = -1;
  int savedSecondMode = 0;
};

class CImageFilter {
 public:
  explicit CImageFilter(int typeId) : m_typeId(typeId) {}
  virtual ~CImageFilter() = default;

  int GetTypeId() const { return m_typeId; }
  void SetProgress(CProgressTracker* tracker) { m_progress = tracker; }
  CProgressTracker* GetProgress() const { return m_progress; }
  void GetSourceQuad(double quad[4]) const;
  double GetCostPerPixel() const { return m_costPerPixel; }

  // The source area needed for a destination area; the base needs exactly that area.
  virtual bool GetRequiredSourceRect(double out[4], const double destination[4], double scaleX, double scaleY) const;
  // Seconds: width x height x cost / (clock MHz x 1,000,000); the base ignores the scales.
  virtual double EstimateSeconds(int width, int height, double scaleX, double scaleY) const;
  virtual int GetSourceCount() const = 0;
  virtual int Apply(CFilterParams& params) = 0;

  // Apply, its code as a result; a CMException escaping Apply becomes the result.
  CErrorResult Run(CFilterParams& params) noexcept(false);
  // Apply with all three rectangles (0, 0, destination width, destination height).
  CErrorResult ApplyToImage(CRasterImage& destination, CRasterImage& source) noexcept(false);

 protected:
  int m_typeId;
  double m_sourceQuad[4] = {0.0, 0.0, 1.0, 1.0};
  double m_costPerPixel = 60.0;
  CProgressTracker* m_progress = nullptr;
};

// The processor clock in MHz, measured on the first call and kept. When it cannot be
// measured (or measures 0) a fixed estimate of kFallbackCpuClockMhz stands in, so
// estimates never divide by zero.
constexpr float kFallbackCpuClockMhz = 1000.0f;
float GetCpuClockMhz();
// Replaces the kept clock (a value of 0 or less restores the fallback); tests use it to
// make estimates predictable.
void SetCpuClockMhz(float mhz);
// Measures the time-stamp counter against the performance counter; 0 when the counter
// has no frequency. Runs at the caller's priority (none is raised).
float MeasureCpuClockMhz();

// s when value is 2^s, else -1 (also for 0).
int Log2IfPowerOfTwo(unsigned value);
