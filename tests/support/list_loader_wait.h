// Waiting in a test for an image file list's loader thread to go through every entry,
// pumping the test's messages (`pump`) meanwhile, so thumbnails that came in are
// delivered; then the loader is stopped (joining one that is just ending) and the
// messages pumped once more.
#pragma once

#include <unistd.h>

#include "batch/imagefilelist.h"

namespace gk::test {

template <typename Pump>
void WaitForListLoader(CImageFileList& list, Pump pump) {
  for (int n = 0; n < 20000; ++n) {
    pump();
    bool pending = false;
    list.Lock();
    for (int i = 0; i < list.GetCount(); ++i) pending = pending || list.GetEntry(i)->m_loaded == 0;
    list.Unlock();
    if (!pending) break;
    usleep(1000);
  }
  list.StopLoading();
  pump();
}

}  // namespace gk::test
