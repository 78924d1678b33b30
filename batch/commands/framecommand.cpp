/*
 * Puts a frame on the job's current picture, or only a mask into its alpha, depending on the Mode
 * parameter. Execute reads all settings first and then takes one of three paths: mask only, an
 * artistic band that enlarges the canvas, or a bevel lit inside the picture's own edges. Both
 * frame paths work on an ARGB copy, render coverage and a ridge, light the ridge with ApplyBevel
 * and multiply the coverage into the alpha. The job's picture receives the result by MoveFrom as
 * the last step, so a frame that fails or is cancelled leaves it as it was. LoadMaskImage supplies
 * the mask on every path, drawing its random orientation from the item's own sequence.
 */
#include "batch/commands/framecommand.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>

#include "batch/batchjob.h"
#include "platform/files/fileutils.h"
#include "imaging/core/ColorValue.h"
#include "imaging/core/ImageConvert.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/BevelLighting.h"
#include "imaging/filters/BlendOperation.h"
#include "imaging/filters/CompositeOperation.h"
#include "imaging/filters/FlipFilter.h"
#include "imaging/draw/TextureFill.h"
#include "imaging/filters/FrameRender.h"
#include "imaging/filters/ImageLoad.h"
#include "imaging/filters/MaskOps.h"
#include "imaging/filters/ResizeFilter.h"
#include "imaging/filters/AffineMatrix.h"
#include "platform/kernel/crand.h"
#include "platform/kernel/paths.h"

namespace {

using Kind = CommandParameterRow::Kind;

// The three numbers in a row are the lowest, highest and default value. Mode picks the path in
// Execute: 0 applies the mask alone, 1 draws the artistic frame, 2 (the default) the bevel frame.
constexpr CommandParameterRow kFrameParameters[] = {
    {FrameCommand::kWidth, "Width", Kind::kInteger, 1, 200, 10, true},
    {FrameCommand::kRoundness, "Roundness", Kind::kInteger, 0, 100, 0, true},
    {FrameCommand::kFrameColor, "FrameColor", Kind::kColor, 0, 0xFFFFFF, 0xFFFFFF, true},
    {FrameCommand::kFrameThickness, "FrameThickness", Kind::kInteger, 1, 100, 20, true},
    {FrameCommand::kLightAngle, "LightAngle", Kind::kInteger, 0, 359, 45, true},
    {FrameCommand::kLightAltitude, "LightAltitude", Kind::kInteger, 1, 75, 45, true},
    {FrameCommand::kTextureName, "TextureName", Kind::kString, 0, 0, 0, true},
    {FrameCommand::kKeepTextureColour, "KeepTextureColour", Kind::kBoolean, 0, 0, 1, true},
    {FrameCommand::kTextureAngle, "TextureAngle", Kind::kInteger, 0, 359, 0, true},
    {FrameCommand::kTextureScale, "TextureScale", Kind::kInteger, 10, 500, 100, true},
    {FrameCommand::kTextureOffsetX, "TextureOffsetX", Kind::kInteger, -200, 200, 0, true},
    {FrameCommand::kTextureOffsetY, "TextureOffsetY", Kind::kInteger, -200, 200, 0, true},
    {FrameCommand::kTextureOpacity, "TextureOpacity", Kind::kInteger, 0, 100, 100, true},
    {FrameCommand::k3DStrength, "3DStrength", Kind::kInteger, 0, 100, 0, true},
    {FrameCommand::kMode, "Mode", Kind::kInteger, 0, 2, 2, true},
    {FrameCommand::kEnableMask, "EnableMask", Kind::kBoolean, 0, 0, 0, true},
    {FrameCommand::kMaskPathName, "MaskPathName", Kind::kString, 0, 0, 0, true},
    {FrameCommand::kStretch, "Stretch", Kind::kBoolean, 0, 0, 1, true},
    {FrameCommand::kMaskPosition, "MaskPosition", Kind::kInteger, 0, 1, 0, true},
    {FrameCommand::kRandomize, "Randomize", Kind::kBoolean, 0, 0, 0, true},
};

// Channel selections of CRasterImage::SetChannel.
constexpr int kSelectAlpha = 3;
constexpr int kSelectColour = 5;

// The band width the option page offers; a stored value outside it is brought in, so
// the canvas sizes below stay sensible.
constexpr int kMinBandWidth = 1;
constexpr int kMaxBandWidth = 200;

// Highlight sharpness of the two frames' lighting.
constexpr int kArtisticGloss = 100;
constexpr int kBevelGloss = 60;

// A range test: it holds only while the palette formats from PF_INDEX1 to PF_INDEX8 stay
// consecutive, with no other kind of format numbered between them.
bool IsPaletteFormat(int format) { return format >= PF_INDEX1 && format <= PF_INDEX8; }

// `view` shares the picture's pixels and presents one channel selection of them.
void PresentChannel(CRasterImage& view, const CRasterImage& picture, int selection, int mode) {
  // The picture comes in as const, yet a view opened for writing changes the picture's own pixels;
  // callers depend on this to fill or multiply one channel in place.
  view.ShareBits(picture).ThrowIfFailed();
  view.SetChannel(selection, mode).ThrowIfFailed();
}

// A side of a canvas the image library can make.
int CanvasSide(int64_t side) {
  // Callers add borders in 64 bits, so a sum past INT_MAX arrives here intact and is refused
  // instead of wrapping to a negative side.
  if (side < 1 || side > INT_MAX) ThrowError(ME_BAD_ARGUMENT);
  return static_cast<int>(side);
}

// The loader's code, with the failures it throws (a missing or too short file, a
// cancelled decode) turned into codes as well.
int LoadPicture(CProgressTracker* tracker, const char* path, CRasterImage& picture, BYTE compositeAlpha) {
  try {
    const int code = LoadImageFile(tracker, path, &picture, nullptr, compositeAlpha, 0);
    // A load that reports success but leaves no usable pixels counts as a failure, so callers may
    // rely on both sides being at least 1 once they get 0.
    if (code == 0 && (!picture.IsValid() || picture.GetWidth() <= 0 || picture.GetHeight() <= 0))
      return ME_BAD_ARGUMENT;
    return code;
  } catch (const CMException& e) {
    return e.GetCode();
  }
}

// The mask's random orientation: two draws, whether or not they change anything.
int Draw(uint32_t* state) { return state != nullptr ? gk_rand_step(*state) : gk_rand(); }

void RandomlyOrient(CRasterImage& mask, uint32_t* randomState) {
  // Of the eight combinations of the two draws, one leaves the mask alone, one flips it
  // horizontally, and two each give the reverse quarter turn, the quarter turn and the vertical
  // flip.
  const bool flip = Draw(randomState) % 2 != 0;
  const int turn = Draw(randomState) % 4;
  // Each setter replaces the filter's whole setting, so a turn overrides the flip.
  CFlipRotateFilter filter;
  if (flip) filter.SetFlipHorizontal();
  if (turn == 1) filter.SetReverseQuarterTurn(90);
  if (turn == 2) filter.SetQuarterTurn(90);
  if (turn == 3) filter.SetFlipVertical();
  // Returns only after both draws are taken, so the sequence has advanced by the same amount
  // whatever the outcome.
  if (!flip && turn == 0) return;
  // A quarter turn swaps the sides: a mask of 300 by 200 needs a target of 200 by 300.
  const bool across = turn == 1 || turn == 2;
  CRasterImage turned;
  turned.CreateCompatible(across ? mask.GetHeight() : mask.GetWidth(), across ? mask.GetWidth() : mask.GetHeight(),
                          mask, ACCESS_READ_WRITE)
      .ThrowIfFailed();
  filter.ApplyToImage(turned, mask).ThrowIfFailed();
  mask.MoveFrom(turned);
}

// P of the frame modes: an ARGB copy of the picture (opaque where it has no alpha).
void MakeWorkingCopy(CRasterImage& copy, const CRasterImage& picture) {
  CRasterImage source;
  source.ShareBits(picture).ThrowIfFailed();
  const int format = source.GetPixelFormat();
  const bool colourOnly = format == PF_GREY8 || format == PF_RGB24 || IsPaletteFormat(format);
  // The access format is set on the sharing view, not on the caller's picture. Grey and palette
  // pictures are read as RGB24, other formats besides RGB24 and ARGB32 as ARGB32 so that their
  // alpha comes along.
  if (format != PF_RGB24 && format != PF_ARGB32)
    source.SetAccessFormat(colourOnly ? PF_RGB24 : PF_ARGB32, ACCESS_READ).ThrowIfFailed();
  const CColorValue opaqueBlack(0, 0, 0, 255);
  copy.CreateArgb(source.GetWidth(), source.GetHeight(), &opaqueBlack).ThrowIfFailed();
  // Without alpha in the source only the colour channels are written, and the copy keeps the alpha
  // of 255 it was created with.
  if (colourOnly) {
    CRasterImage colour;
    PresentChannel(colour, copy, kSelectColour, ACCESS_WRITE);
    CopyImagePixels(colour, source).ThrowIfFailed();
  } else {
    CopyImagePixels(copy, source).ThrowIfFailed();
  }
}

// The lighting both frames use: the light's angle counts the other way round than the
// lighting's azimuth, and the thickness (percent) scales the relief's slopes.
CBevelParameters MakeLighting(int lightAngle, int lightAltitude, int thickness, int gloss) {
  CBevelParameters lighting;
  // A light angle of 45 becomes an azimuth of 315; an angle of 0 gives 360, the same direction as
  // 0.
  lighting.azimuth = 360 - lightAngle;
  lighting.elevation = lightAltitude;
  lighting.depth = 25;
  lighting.brightness = 0;
  lighting.gloss = gloss;
  lighting.reserved = 0;
  // The default thickness of 20 gives a scale of 0.2, and 100 gives 1.0.
  lighting.scale = thickness / 100.0;
  return lighting;
}

}  // namespace

// Loads the file, reduces it to plain grey, orients it if asked and resizes it to exactly `width`
// by `height`. The target is cleared at the start and filled only at the very end, so after any
// failure or cancellation it is empty. Failures of the image library come back as codes, not
// exceptions.
CErrorResult LoadMaskImage(CProgressTracker* parent, CRasterImage& target, int width, int height, const char* path,
                           bool /*stretch*/, bool randomize, uint32_t* randomState) {
  target.Clear();
  try {
    if (width < 1 || height < 1) return CErrorResult(ME_BAD_ARGUMENT);
    CProgressTracker progress(parent);
    // One step for decoding the file, one for the resize.
    progress.SetStepCount(2);

    CRasterImage mask;
    const int loaded = LoadPicture(&progress, path, mask, 1);
    if (loaded != 0) return CErrorResult(loaded);
    if (mask.GetPixelFormat() != PF_GREY8) {
      if (IsPaletteFormat(mask.GetPixelFormat())) mask.SetAccessFormat(PF_RGB24, ACCESS_READ).ThrowIfFailed();
      CRasterImage grey;
      ConvertImageToGrey(nullptr, mask, &grey).ThrowIfFailed();
      // A format the loader left with alpha gives grey with alpha: its grey byte.
      if (grey.GetPixelFormat() != PF_GREY8) {
        CRasterImage plain;
        plain.CreateGrey(grey.GetWidth(), grey.GetHeight()).ThrowIfFailed();
        grey.SetChannel(4, ACCESS_READ).ThrowIfFailed();
        CopyImagePixels(plain, grey).ThrowIfFailed();
        grey.MoveFrom(plain);
      }
      mask.MoveFrom(grey);
    }
    // Turning comes before resizing because a quarter turn swaps the sides; done afterwards, a
    // mask sized 300 by 200 would end up 200 by 300 and no longer fit the picture.
    if (randomize) RandomlyOrient(mask, randomState);

    CRasterImage sized;
    const CColorValue black(0, 0, 0, 255);
    sized.CreateGrey(width, height, &black).ThrowIfFailed();
    progress.SetStep(1);
    CResizeFilter resize(kResizeAutoBilinear);
    resize.SetProgress(&progress);
    // A cancelled or failed resize is passed on as its code, with the target still empty.
    const CErrorResult resized = resize.ApplyToImage(sized, mask);
    if (resized != 0) return resized;
    target.MoveFrom(sized);
    return CErrorResult();
  } catch (const CMException& e) {
    target.Clear();
    return CErrorResult(e);
  }
}

// Multiplies the mask into the picture's alpha. A picture stored without straight alpha is first
// replaced by a new image that has it, grey becoming grey with alpha and the rest ARGB, so the
// caller's image may change its format here.
CErrorResult ApplyMaskToAlpha(CProgressTracker* /*parent*/, CRasterImage& picture, CRasterImage& mask) {
  try {
    const int format = picture.GetStorageFormat();
    if (format != PF_GREY_ALPHA && format != PF_ARGB32 && format != PF_INDEX_ALPHA) {
      CRasterImage source;
      source.ShareBits(picture).ThrowIfFailed();
      CRasterImage withAlpha;
      // The new image starts opaque, so for a source without alpha the mask alone decides the
      // final transparency.
      const CColorValue opaqueWhite(255, 255, 255, 255);
      if (format == PF_GREY8) {
        withAlpha.CreateGreyAlpha(source.GetWidth(), source.GetHeight(), &opaqueWhite).ThrowIfFailed();
      } else {
        withAlpha.CreateArgb(source.GetWidth(), source.GetHeight(), &opaqueWhite).ThrowIfFailed();
      }
      if (format == PF_PARGB32) {
        // Colour and alpha both carry over, the colour no longer premultiplied.
        source.SetAccessFormat(PF_ARGB32, ACCESS_READ).ThrowIfFailed();
        CopyImagePixels(withAlpha, source).ThrowIfFailed();
      } else {
        if (IsPaletteFormat(format)) source.SetAccessFormat(PF_RGB24, ACCESS_READ).ThrowIfFailed();
        // Only the colour channels are copied, which leaves the alpha of 255 in place.
        CRasterImage colour;
        PresentChannel(colour, withAlpha, kSelectColour, ACCESS_WRITE);
        CopyImagePixels(colour, source).ThrowIfFailed();
      }
      picture.MoveFrom(withAlpha);
    }
    CRasterImage alpha;
    PresentChannel(alpha, picture, kSelectAlpha, ACCESS_READ_WRITE);
    // MultiplyMasks puts its result into the second argument, here the view of the picture's
    // alpha; the mask is only read.
    return MultiplyMasks(mask, alpha);
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
}

FrameCommand::FrameCommand() {
  // The seed set below serves draws made without a state, when LoadMaskImage gets a null
  // `randomState`. Execute passes the item's state, so its orientations do not depend on the clock
  // seed set here.
  Setup("FrameCommand", true);
  gk_srand(static_cast<unsigned int>(std::time(nullptr)));
}

void FrameCommand::InitParameters() { AddParameters(kFrameParameters); }

int FrameCommand::Execute(CBatchJob* job) {
  CRasterImage* picture = PictureToWorkOn(job);
  // PictureToWorkOn comes first in the test: the job is dereferenced only after it has yielded a
  // picture.
  if (picture == nullptr || job->GetParameters() == nullptr) return command_status::kFailed;
  const CParameterList& list = *job->GetParameters();
  const std::string programFolder = gk::ProgramFolder();

  const bool randomize = ReadBool(list, kRandomize);
  const CString maskPath = ExpandAppPath(programFolder.c_str(), ReadString(list, kMaskPathName));
  const bool stretch = ReadInt(list, kStretch) != 0;
  // An enabled mask without a path counts as no mask, so the code below needs to test only this
  // flag.
  bool enableMask = ReadInt(list, kEnableMask) != 0 && !maskPath.IsEmpty();
  const int maskPosition = ReadInt(list, kMaskPosition);
  const int mode = ReadInt(list, kMode);
  const int w = picture->GetWidth();
  const int h = picture->GetHeight();

  CRasterImage mask;
  // Mask only: without a usable mask there is nothing to do, and the picture stays as it is with a
  // result of success. Cancellation and lack of memory are the two load failures that are not
  // swallowed.
  if (mode == 0) {
    if (!enableMask) return command_status::kOk;
    const CErrorResult loaded = LoadMaskImage(job->GetTracker(), mask, w, h, maskPath, stretch, randomize, &job->ItemRandomState());
    if (loaded == ME_CANCELLED) return command_status::kCancelled;
    if (loaded == ME_OUT_OF_MEMORY) loaded.ThrowIfFailed();
    if (loaded != 0) return command_status::kOk;  // the mask's effect is dropped
    // ApplyMaskToAlpha may swap its argument for a new image with alpha, so it gets a sharing
    // image, and the job's picture takes over the result once the call has succeeded.
    CRasterImage shared;
    shared.ShareBits(*picture).ThrowIfFailed();
    ApplyMaskToAlpha(job->GetTracker(), shared, mask).ThrowIfFailed();
    picture->MoveFrom(shared);
    return command_status::kOk;
  }

  // A stored 0 becomes 1 and a stored 500 becomes 200, so the artistic canvas grows by at most 400
  // pixels in each direction.
  const int B = std::clamp(ReadInt(list, kWidth), kMinBandWidth, kMaxBandWidth);
  const int R = ReadInt(list, kRoundness);
  const CString texturePath = ExpandAppPath(programFolder.c_str(), ReadString(list, kTextureName));
  const bool keepTextureColour = ReadInt(list, kKeepTextureColour) != 0;
  const int textureAngle = ReadInt(list, kTextureAngle);
  const int textureScale = ReadInt(list, kTextureScale);
  const int textureOffsetX = ReadInt(list, kTextureOffsetX);
  const int textureOffsetY = ReadInt(list, kTextureOffsetY);
  const int textureOpacity = std::clamp(ReadInt(list, kTextureOpacity), 0, 100);
  const int strength = ReadInt(list, k3DStrength);
  const int thickness = ReadInt(list, kFrameThickness);
  const int lightAngle = ReadInt(list, kLightAngle);
  const int lightAltitude = ReadInt(list, kLightAltitude);
  // White stays in force when the list has no frame colour parameter.
  COLORREF frameColor = 0xFFFFFF;
  if (const CGenericParameter* parameter = list.GetParameter(kFrameColor)) parameter->GetColor(frameColor);

  // All frame work happens on this copy and on layers made from it, which is what allows the early
  // returns and throws below without harming the job's picture.
  CRasterImage P;
  MakeWorkingCopy(P, *picture);

  // Loads the mask into `mask` at the given size as the next step of `T`; a mask
  // that cannot be loaded is dropped (running out of memory is raised). False when
  // the load was cancelled.
  auto loadMask = [&](CProgressTracker& T, int width, int height) {
    // The step is noted before the load and moved on by one afterwards, also when the mask is
    // dropped, because the step count was fixed while the mask was still expected.
    const int step = T.GetStep();
    const CErrorResult loaded = LoadMaskImage(&T, mask, width, height, maskPath, stretch, randomize, &job->ItemRandomState());
    if (loaded == ME_CANCELLED) return false;
    if (loaded == ME_OUT_OF_MEMORY) loaded.ThrowIfFailed();
    // Clears the flag in Execute itself, captured by reference, so every later mask test must come
    // after this call.
    if (loaded != 0) enableMask = false;
    T.SetStep(step + 1);
    return true;
  };

  if (mode == 1) {
    // --- the artistic frame: a lit band around the picture -----------------------
    CProgressTracker T(job->GetTracker());
    // The two fixed steps are rendering the band and lighting it; a texture and a mask add one
    // each, so the count runs from 2 to 4.
    T.SetStepCount(2 + (texturePath.IsEmpty() ? 0 : 1) + (enableMask ? 1 : 0));
    // The band is added on both sides: a picture of 800 by 600 with a width of 10 gets a canvas of
    // 820 by 620.
    const int W = CanvasSide(int64_t{w} + 2 * B);
    const int H = CanvasSide(int64_t{h} + 2 * B);
    CRasterImage F;
    const CColorValue transparent(0, 0, 0, 0);
    F.CreateArgb(W, H, &transparent).ThrowIfFailed();

    // Position 0 masks the picture alone and needs its size; any other position takes the size of
    // the whole canvas, band included.
    if (enableMask && !loadMask(T, maskPosition == 0 ? w : W, maskPosition == 0 ? h : H))
      return command_status::kCancelled;

    if (enableMask && maskPosition == 0) {
      // Where the mask is dark the picture turns white.
      {
        CRasterImage alpha;
        PresentChannel(alpha, P, kSelectAlpha, ACCESS_READ_WRITE);
        MultiplyMasks(mask, alpha).ThrowIfFailed();
      }
      // The masked picture is blended over opaque white and copied back into P. Transparency the
      // picture had of its own is filled with white by this as well, not just what the mask
      // removed.
      CRasterImage white;
      const CColorValue opaqueWhite(255, 255, 255, 255);
      white.CreateArgb(w, h, &opaqueWhite).ThrowIfFailed();
      CBlendOperation over(kBlendNormal);
      over.opacity = 255;
      RunRowOperation(over, white, P, nullptr, nullptr, nullptr);
      CopyImagePixels(P, white).ThrowIfFailed();
    }

    // The frame layer: the frame colour, or the texture tinted with it.
    CRasterImage G;
    const CColorValue fill(frameColor);
    // The layer is filled with the frame colour before any texture is tried, so a texture that
    // cannot be loaded leaves a plain coloured frame.
    G.CreateArgb(W, H, &fill).ThrowIfFailed();
    if (!texturePath.IsEmpty()) {
      const int step = T.GetStep();
      CRasterImage texture;
      const int loaded = LoadPicture(&T, texturePath, texture, 0);
      if (loaded == ME_CANCELLED) return command_status::kCancelled;
      if (loaded == ME_OUT_OF_MEMORY) ThrowError(ME_OUT_OF_MEMORY);
      if (loaded == 0) {
        CRasterImage tinted;
        TintTexture(tinted, texture, frameColor, keepTextureColour);
        CAffineMatrix placement;
        placement.Rotate(static_cast<double>(textureAngle));
        placement.Scale(textureScale / 100.0, textureScale / 100.0);
        placement.Translate(static_cast<double>(textureOffsetX), static_cast<double>(textureOffsetY));
        // Opacity goes from percent to 0 to 255 in whole numbers: 100 gives 255, 50 gives 127. The
        // clamp on reading keeps it within that range.
        FillWithTexture(G, tinted, &placement, textureOpacity * 255 / 100);
      }
      T.SetStep(step + 1);
    }

    // The band's coverage into G's alpha, its ridge into E, the picture's side into F's alpha.
    CRasterImage E;
    const CColorValue zero(0, 0, 0, 255);
    // The ridge image is one pixel larger on every side than the layer, 822 by 622 for a canvas of
    // 820 by 620. Vi covers the inside, so the border stays 0, and ApplyBevel later gets E with
    // that border included.
    E.CreateGrey(CanvasSide(int64_t{W} + 2), CanvasSide(int64_t{H} + 2), &zero).ThrowIfFailed();
    CRasterImage Vi;
    Vi.CreateView(E, RECT{1, 1, W + 1, H + 1}, false).ThrowIfFailed();
    {
      CRasterImage frameAlpha, innerAlpha;
      PresentChannel(frameAlpha, G, kSelectAlpha, ACCESS_READ_WRITE);
      PresentChannel(innerAlpha, F, kSelectAlpha, ACCESS_READ_WRITE);
      RenderArtisticFrame(&T, frameAlpha, Vi, innerAlpha, B, R).ThrowIfFailed();
    }
    // The mask shapes the ridge before it is lit, and is applied again to the final alpha further
    // down; the first affects the relief, the second the transparency.
    if (enableMask && maskPosition == 1) MultiplyMasks(mask, Vi).ThrowIfFailed();
    // Works the frame layer into the ridge, a strength of 50 giving a factor of 0.5. It has to
    // happen before the lighting, which reads the ridge through E.
    if (strength != 0) ApplyTextureOpacity(Vi, G, strength / 100.0).ThrowIfFailed();
    Vi.Reset();

    // Lighting: the lit frame goes into Z, where the band covers.
    CRasterImage Z;
    // The duplicate also carries the band's coverage, just rendered into G's alpha, so Z can be
    // composited over the picture further down.
    Z.Duplicate(G).ThrowIfFailed();
    {
      CRasterImage frameAlpha;
      PresentChannel(frameAlpha, G, kSelectAlpha, ACCESS_READ);
      ApplyBevel(&T, MakeLighting(lightAngle, lightAltitude, thickness, kArtisticGloss), G, E, &frameAlpha, Z, 0, nullptr).ThrowIfFailed();
    }
    G.Reset();
    E.Reset();

    // The picture into the middle of F, its alpha multiplied into the coverage there.
    {
      CRasterImage middle;
      // With a band of 10 and a picture 800 wide the view spans columns 10 to 810, the right edge
      // excluded, which matches P pixel for pixel.
      middle.CreateView(F, RECT{B, B, w + B, h + B}, false).ThrowIfFailed();
      CRasterImage toColour, fromColour, toAlpha, fromAlpha;
      PresentChannel(toColour, middle, kSelectColour, ACCESS_WRITE);
      PresentChannel(fromColour, P, kSelectColour, ACCESS_READ);
      CopyImagePixels(toColour, fromColour).ThrowIfFailed();
      PresentChannel(toAlpha, middle, kSelectAlpha, ACCESS_READ_WRITE);
      PresentChannel(fromAlpha, P, kSelectAlpha, ACCESS_READ);
      MultiplyMasks(fromAlpha, toAlpha).ThrowIfFailed();
    }
    CCompositeOperation sourceOver(0);
    // Z, the lit band, goes over F, which by now holds the picture, and the result stays in F.
    RunRowOperation(sourceOver, F, Z, nullptr, nullptr, nullptr);
    // For this position the mask cuts band and picture alike and leaves transparency, unlike
    // position 0, where dark parts of the picture turned white.
    if (enableMask && maskPosition == 1) {
      CRasterImage alpha;
      PresentChannel(alpha, F, kSelectAlpha, ACCESS_READ_WRITE);
      MultiplyMasks(mask, alpha).ThrowIfFailed();
    }
    // From here on the job's picture has the larger canvas size.
    picture->MoveFrom(F);
    return command_status::kOk;
  }

  // --- the bevel frame (mode 2 and stored values above): lit inside the edges -------
  CProgressTracker T(job->GetTracker());
  // This path keeps the picture's size and ignores the frame colour, the texture settings, the 3D
  // strength and the mask position; a mask is always made at picture size.
  T.SetStepCount(enableMask ? 3 : 2);
  CRasterImage A, K, E;
  const CColorValue zero(0, 0, 0, 255);
  A.CreateGrey(w, h, &zero).ThrowIfFailed();
  K.CreateGrey(w, h, &zero).ThrowIfFailed();
  E.CreateGrey(CanvasSide(int64_t{w} + 2), CanvasSide(int64_t{h} + 2), &zero).ThrowIfFailed();
  CRasterImage Vi;
  Vi.CreateView(E, RECT{1, 1, w + 1, h + 1}, false).ThrowIfFailed();

  if (enableMask && !loadMask(T, w, h)) return command_status::kCancelled;

  // Fills the coverage A and, through Vi, the ridge in E; K is needed for this call only and is
  // released right after it.
  RenderBevelFrame(&T, A, Vi, K, B, R).ThrowIfFailed();
  K.Reset();
  if (enableMask) MultiplyMasks(mask, Vi).ThrowIfFailed();
  Vi.Reset();

  CRasterImage Y;
  // Lighting reads P and writes Y under the coverage A, so Y starts as a full copy and pixels the
  // lighting leaves alone keep the picture's values.
  Y.Duplicate(P).ThrowIfFailed();
  const CErrorResult lit = ApplyBevel(&T, MakeLighting(lightAngle, lightAltitude, thickness, kBevelGloss), P, E, &A, Y, 0, nullptr);
  // A cancelled lighting ends the job like any other cancellation.
  if (lit == ME_CANCELLED) return command_status::kCancelled;
  lit.ThrowIfFailed();
  E.Reset();
  P.Reset();

  {
    CRasterImage alpha;
    PresentChannel(alpha, Y, kSelectAlpha, ACCESS_READ_WRITE);
    // The coverage takes away what lies outside the frame's shape, and the mask is multiplied on
    // top, so a pixel stays opaque only where both allow it.
    MultiplyMasks(A, alpha).ThrowIfFailed();
    if (enableMask) MultiplyMasks(mask, alpha).ThrowIfFailed();
  }
  picture->MoveFrom(Y);
  return command_status::kOk;
}

// Both frame modes always have something to draw; mode 0 needs an enabled mask with a path. The
// path is tested as stored and the file is not tried, so a mask that cannot be loaded still counts
// as active and Execute then leaves the picture unchanged.
bool FrameCommand::IsActive(const CParameterList& parameters) const {
  if (ReadInt(parameters, kMode) != 0) return true;
  return ReadInt(parameters, kEnableMask) != 0 && !ReadString(parameters, kMaskPathName).IsEmpty();
}
