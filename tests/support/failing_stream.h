// A memory stream whose writes fail once `limit` bytes are written, and which records
// whether the writer deleted it: the codecs' tests use it to show that a failed save
// gives the stream's code and removes what it wrote.
//
// Header only, and only for the imaging tests: it builds on the imaging library's
// streams, which the other test programs do not link.
#pragma once

#include "platform/afx/errorresult.h"
#include "imaging/core/ImageStream.h"

namespace gk::test {

class FailingStream : public CMemoryImageStream {
 public:
  explicit FailingStream(DWORD limit) : m_limit(limit) {}
  void Write(const void* buffer, DWORD count) override {
    if (m_written + count > m_limit) throw CMException(ME_FILE_WRITE);
    m_written += count;
    CMemoryImageStream::Write(buffer, count);
  }
  void Delete() override {
    m_deleted = true;
    CMemoryImageStream::Delete();
  }
  bool m_deleted = false;

 private:
  DWORD m_limit;
  DWORD m_written = 0;
};

}  // namespace gk::test
