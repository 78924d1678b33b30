// Repainting the zoomable preview with a 12-megapixel picture drawn at the size that
// fits the window: one full repaint (zoomed drawing of the visible part, the double
// buffer and its copy), opaque and with alpha over the checkerboard.
#include <benchmark/benchmark.h>

#include "controls/ZoomImageView.h"
#include "platform/gdi/drawdefs.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace {

void RepaintAtFit(benchmark::State& state) {
  const bool alpha = state.range(0) != 0;
  CRasterImage image;
  if ((alpha ? image.CreateArgb(4000, 3000) : image.CreateRgb(4000, 3000)) != 0) {
    state.SkipWithError("no memory for the picture");
    return;
  }
  for (int y = 0; y < image.GetHeight(); ++y) {
    BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
    for (int i = 0; i < image.GetStride(); ++i) row[i] = static_cast<BYTE>(i * 7 + y);
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "ZoomBenchParent";
  RegisterClass(&wc);
  HWND parent = CreateWindowEx(0, "ZoomBenchParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 820, 620, nullptr, nullptr,
                               nullptr, nullptr);
  auto* view = static_cast<CZoomImageView*>(RUNTIME_CLASS(CPreviewWnd)->CreateObject());
  view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 810, 610), CWnd::FromHandle(parent), 1015);
  view->m_bCenter = true;
  view->OnInitialUpdate();
  view->SetImage(&image);
  view->SetZoom(view->GetFitZoom());
  view->UpdateWindow();
  for (auto _ : state) {
    view->Invalidate(FALSE);
    view->UpdateWindow();
  }
  DestroyWindow(parent);
  UnregisterClass("ZoomBenchParent", nullptr);
}
BENCHMARK(RepaintAtFit)->Arg(0)->Arg(1)->ArgName("alpha")->Unit(benchmark::kMillisecond);

}  // namespace
