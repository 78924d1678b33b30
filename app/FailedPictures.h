// Telling the user, after a batch run, which pictures were not written: the count,
// the first file names and how many more. The batch wizard's run and the batch-run
// dialog share it; a run in which every picture reached was written says nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/afx/cstring.h"

// "%d of %d pictures failed" with the list of names after it, and "and %d more".
constexpr unsigned kFailedPicturesText = 1290;
constexpr unsigned kFailedPicturesMore = 1291;
// How many names the message lists before it only counts the rest.
constexpr size_t kFailedPicturesListed = 10;

// The message for the failed pictures (source paths; the names are shown) of a run
// of `total` pictures.
CString FailedPicturesText(const std::vector<CString>& paths, size_t total);
// Shows the message with a warning icon when anything failed; false when nothing did.
bool ReportFailedPictures(const std::vector<CString>& paths, size_t total);
