// The 29 preset kernels of the convolution filter: embossing (0 to 9), smoothing (10,
// 11, 16 to 18, 28), sharpening (12 to 14, 19 to 21) and edge detection (15, 22 to 27).
//
// Every preset is 3 x 3 or 5 x 5 with its anchor in the middle. The bias is handed out
// as a fraction of 255 (a bias of 128 levels reads 128 / 255), the form the filter takes.
#pragma once

constexpr int kConvolutionPresetCount = 29;
// The preset the resize command sharpens with.
constexpr int kSharpenPreset = 12;

// Fills up to 25 weights (row by row), the size, the anchor, the bias and the divisor.
// False, with nothing written, for a number outside 0 .. 28.
bool GetConvolutionPreset(int number, double kernel[25], int* width, int* height, int* anchorX, int* anchorY,
                          double* bias, double* divisor);
