/*
 * Prepares images for a pixel filter, runs it with exceptions turned into results, and measures
 * the processor clock for time estimates. ApplyToImage fills a CFilterParams and hands it to Run,
 * which calls the filter's Apply. Prepare switches the sources to the formats a filter asks for
 * and remembers the old ones; RestoreFormats relies on those saved values, so it belongs after
 * Prepare on the same object. The clock is one value shared by the whole process, measured on
 * first use unless it was set before.
 */
#include "imaging/core/ImageFilter.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "imaging/core/RasterImage.h"
#include "platform/kernel/cpu.h"

// ---------------------------------------------------------------------------
// CFilterParams

int CFilterParams::Prepare(const CFilterParams& record, int sourceCount, int sourceFormat, int secondSourceFormat,
                           int preferredFormat, bool sameFormat) noexcept(false) {
  if (&record != this) *this = record;
  if (destination == nullptr) return ME_BAD_ARGUMENT;
  // A destination without a format is created like the source, so a source is needed here even
  // when sourceCount is 0.
  if (destination->GetPixelFormat() == PF_NONE) {
    if (source == nullptr) return ME_BAD_ARGUMENT;
    destination->CreateLike(*source, ACCESS_READ_WRITE).ThrowIfFailed();
  }
  if (sourceCount == -1 || sourceCount == 0) return ME_SUCCESS;
  if (sourceCount < -1 || sourceCount > 2) return ME_BAD_ARGUMENT;
  if (source == nullptr || (sourceCount == 2 && secondSource == nullptr)) return ME_MISSING_SOURCE;

  // Saved before any change, since both the clean-up below and RestoreFormats depend on them. A
  // second format of -1 means there is no second source to put back.
  savedSourceFormat = source->GetPixelFormat();
  savedSourceMode = source->GetAccessMode();
  savedSecondFormat = sourceCount == 2 ? static_cast<int>(secondSource->GetPixelFormat()) : -1;
  savedSecondMode = sourceCount == 2 ? secondSource->GetAccessMode() : 0;

  int first = sourceFormat == -1 ? savedSourceFormat : sourceFormat;
  int second = -1;
  if (sourceCount == 2) {
    second = secondSourceFormat == -1 ? savedSecondFormat : secondSourceFormat;
    // With RGB24 and GREY8, a preferred GREY8 makes both GREY8; a preferred ARGB32, which neither
    // has, makes both RGB24, the first one's format.
    if (sameFormat && first != second) {
      if (first == preferredFormat || second == preferredFormat) {
        first = second = preferredFormat;
      } else {
        second = first;
      }
    }
  }
  // A throw here needs no undoing, as the second source has not been touched yet.
  if (first != source->GetPixelFormat()) source->SetAccessFormat(first, ACCESS_READ).ThrowIfFailed();
  if (sourceCount == 2 && second != savedSecondFormat) {
    try {
      secondSource->SetAccessFormat(second, ACCESS_READ).ThrowIfFailed();
    } catch (...) {
      // The first source goes back as it was before the failure leaves Prepare.
      if (savedSourceFormat != source->GetPixelFormat()) {
        // A failure to restore is not thrown, so the caller still gets the exception that started
        // this.
        CErrorResult restored = source->SetAccessFormat(savedSourceFormat, savedSourceMode);
        (void)restored.GetCode();
      }
      throw;
    }
  }
  return ME_SUCCESS;
}

// Puts back only the sources whose format differs from the saved one and hands `code` through, so
// a filter can end with it in its return statement.
int CFilterParams::RestoreFormats(int code) noexcept(false) {
  if (source != nullptr && savedSourceFormat != -1 && savedSourceFormat != source->GetPixelFormat())
    source->SetAccessFormat(savedSourceFormat, savedSourceMode).ThrowIfFailed();
  if (secondSource != nullptr && savedSecondFormat != -1 && savedSecondFormat != secondSource->GetPixelFormat())
    secondSource->SetAccessFormat(savedSecondFormat, savedSecondMode).ThrowIfFailed();
  return code;
}

// ---------------------------------------------------------------------------
// CImageFilter

void CImageFilter::GetSourceQuad(double quad[4]) const {
  for (int i = 0; i < 4; ++i) quad[i] = m_sourceQuad[i];
}

// Each destination pixel is taken to need just the source pixel at the same place; the last two
// arguments play no part.
bool CImageFilter::GetRequiredSourceRect(double out[4], const double destination[4], double, double) const {
  for (int i = 0; i < 4; ++i) out[i] = destination[i];
  return true;
}

double CImageFilter::EstimateSeconds(int width, int height, double, double) const {
  // The cost counts clock cycles: 1000 by 1000 pixels at 30 cycles on 3000 MHz take 0.01 seconds.
  // The cast makes the product a double from the start, so large sizes do not overflow.
  return static_cast<double>(width) * height * m_costPerPixel / (static_cast<double>(GetCpuClockMhz()) * 1000000.0);
}

// Only CMException and bad_alloc become results; other exceptions pass on to the caller.
CErrorResult CImageFilter::Run(CFilterParams& params) noexcept(false) {
  try {
    return CErrorResult(Apply(params));
  } catch (const CMException& exception) {
    return CErrorResult(exception);
  } catch (const std::bad_alloc&) {
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
}

CErrorResult CImageFilter::ApplyToImage(CRasterImage& destination, CRasterImage& source) noexcept(false) {
  CFilterParams params;
  // All three rectangles take the destination's size, so the source is addressed by that size and
  // not by its own.
  const RECT whole{0, 0, destination.GetWidth(), destination.GetHeight()};
  params.destinationRect = params.sourceRect = params.areaRect = whole;
  params.destination = &destination;
  params.source = &source;
  return Run(params);
}

// ---------------------------------------------------------------------------
// Processor clock

namespace {

std::once_flag g_clockMeasured;
std::atomic<float> g_clockMhz{kFallbackCpuClockMhz};

// The low half is enough for short waits: unsigned subtraction stays right across a wrap, as 0x10
// - 0xFFFFFFF0 is 32.
uint32_t CounterLow() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.u.LowPart;
}

// Rounded quotient; 0 for a zero divisor.
uint64_t DivideRounded(uint64_t numerator, uint64_t divisor) {
  if (divisor == 0) return 0;
  uint64_t q = numerator / divisor;
  // Rounds up only above half: 8 / 3 gives 3, while 7 / 2 stays 3.
  if (numerator % divisor > divisor / 2) ++q;
  return q;
}

}  // namespace

// Counts time-stamp cycles over at least 1000 counter ticks; cycles per microsecond are MHz. At a
// 10 MHz counter, 1000 ticks are 100 microseconds, and 300000 cycles in them give 3000. It spins
// while waiting; 0 means the counter cannot be used.
float MeasureCpuClockMhz() {
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0.0f;
  const uint64_t tenth = static_cast<uint64_t>(frequency.QuadPart) / 10;
  if (tenth == 0) return 0.0f;
  // Three passes in a row that agree within one part in three; at most 20 passes.
  // 64-bit arithmetic throughout, so a pass that was held up still measures right.
  uint64_t r0 = 0, r1 = 0, r2 = 0, sum = 0;
  for (int pass = 1;; ++pass) {
    uint32_t t0 = CounterLow();
    uint32_t t = t0;
    while (static_cast<uint32_t>(t - t0) < 50) t = CounterLow();
    // Read straight after a counter reading, as at the end of the pass, so that both clocks cover
    // nearly the same span.
    const uint64_t c0 = gk::ReadTimeStampCounter();
    t0 = t;
    while (static_cast<uint32_t>(t - t0) < 1000) t = CounterLow();
    const uint64_t c1 = gk::ReadTimeStampCounter();
    const uint64_t ticks = static_cast<uint32_t>(t - t0);
    const uint64_t microseconds = DivideRounded(ticks * 100000, tenth);
    r2 = r1;
    r1 = r0;
    r0 = DivideRounded(c1 - c0, microseconds);
    if (pass >= 3) {
      sum = r0 + r1 + r2;
      // Compares 3r with the sum to avoid a division: a difference of up to 3 puts each rate
      // within 1 MHz of the mean. 2999, 3000 and 3001 pass with -3, 0 and 3.
      const auto near = [sum](uint64_t r) {
        const int64_t d = static_cast<int64_t>(3 * r) - static_cast<int64_t>(sum);
        return d >= -3 && d <= 3;
      };
      if ((near(r0) && near(r1) && near(r2)) || pass >= 20) break;
    }
  }
  // Rounds up to a whole number of MHz when two thirds are left over: 8999 becomes 9000, hence
  // 3000.
  if (sum % 3 == 2) ++sum;
  return static_cast<float>(sum) * (1.0f / 3.0f);
}

float GetCpuClockMhz() {
  // Threads that arrive during the first call wait for its measurement; a failed one leaves the
  // fallback value.
  std::call_once(g_clockMeasured, [] {
    const float measured = MeasureCpuClockMhz();
    g_clockMhz.store(measured > 0.0f ? measured : kFallbackCpuClockMhz);
  });
  return g_clockMhz.load();
}

void SetCpuClockMhz(float mhz) {
  // Using up the flag with an empty call keeps a later GetCpuClockMhz from measuring and
  // overwriting the value set here.
  std::call_once(g_clockMeasured, [] {});
  g_clockMhz.store(mhz > 0.0f ? mhz : kFallbackCpuClockMhz);
}

int Log2IfPowerOfTwo(unsigned value) {
  // value & (value - 1) drops the lowest set bit, so only powers of two give 0: 8 yields 3 and 1
  // yields 0, while 12 and 0 yield -1.
  if (value == 0 || (value & (value - 1)) != 0) return -1;
  int s = 0;
  while ((value >>= 1) != 0) ++s;
  return s;
}
