// The drawables' flattening and scan-conversion settings.
#pragma once

constexpr int kDefaultAntialiasLevel = 3;
constexpr double kDefaultFlattenTolerance = 0.05;
constexpr int kDefaultPointLimit = 1000000;

struct CFlattenSettings {
  int filterType = 0;  // the drawables set it; never copied
  int antialiasLevel = kDefaultAntialiasLevel;  // kept within 1..8 by the drawables
  double tolerance = kDefaultFlattenTolerance;
  int fillRule = 0;  // 0 nonzero winding, anything else even-odd
  unsigned char flag = 1;
  int pointLimit = kDefaultPointLimit;

  CFlattenSettings() = default;
  // Copies every field but the filter type.
  CFlattenSettings(const CFlattenSettings& other) { *this = other; }
  CFlattenSettings& operator=(const CFlattenSettings& other) {
    antialiasLevel = other.antialiasLevel;
    tolerance = other.tolerance;
    fillRule = other.fillRule;
    flag = other.flag;
    pointLimit = other.pointLimit;
    return *this;
  }
};
