#include "platform/afx/errorresult.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

int CodeThrownBy(void (*body)()) {
  try {
    body();
  } catch (const CMException& e) {
    return e.GetCode();
  }
  return 0;
}

TEST(ErrorResult, SuccessIsEmptyAndSilent) {
  CErrorResult ok;
  EXPECT_TRUE(ok == 0);
  EXPECT_FALSE(ok != 0);
  EXPECT_EQ(ok.GetCode(), 0);
  EXPECT_EQ(ok.GetException(), nullptr);
  EXPECT_EQ(CodeThrownBy([] { CErrorResult r(0); }), 0);
  EXPECT_EQ(CodeThrownBy([] { CErrorResult r(CMException(0)); }), 0);
}

TEST(ErrorResult, UnreadFailureThrowsWhenDropped) {
  EXPECT_EQ(CodeThrownBy([] { CErrorResult r(101); }), 101);
  EXPECT_EQ(CodeThrownBy([] { CErrorResult r(CMException(203, 7)); }), 203);
  // Each way of reading disarms it.
  EXPECT_EQ(CodeThrownBy([] { CErrorResult r(101); (void)r.GetCode(); }), 0);
  EXPECT_EQ(CodeThrownBy([] { CErrorResult r(101); (void)(r == 0); }), 0);
  EXPECT_EQ(CodeThrownBy([] { CErrorResult r(101); (void)(r != 101); }), 0);
}

TEST(ErrorResult, CopiesShareTheReadFlag) {
  // Reading only the copy reads the one shared failure.
  EXPECT_EQ(CodeThrownBy([] {
              CErrorResult a(101);
              CErrorResult b(a);
              (void)b.GetCode();
            }),
            0);
  // A copy made after reading must be read anew: assignment re-arms the flag.
  EXPECT_EQ(CodeThrownBy([] {
              CErrorResult a(110);
              (void)a.GetCode();
              CErrorResult b;
              b = a;
            }),
            110);
  // Assigning over an unread failure drops its last handle, which throws there.
  EXPECT_EQ(CodeThrownBy([] {
              CErrorResult a(202);
              CErrorResult b;
              a = b;
            }),
            202);
}

TEST(ErrorResult, SetReplacesWithoutThrowing) {
  EXPECT_EQ(CodeThrownBy([] {
              CErrorResult r(101);
              r.Set(0);
              EXPECT_TRUE(r == 0);
            }),
            0);
  EXPECT_EQ(CodeThrownBy([] {
              CErrorResult r(101);
              r.Set(300, 1, 2, 3);
              const CMException* e = r.GetException();
              EXPECT_EQ(e->GetContext1(), 1u);
              EXPECT_EQ(e->GetContext2(), 2u);
              EXPECT_EQ(e->GetContext3(), 3u);
            }),
            300);
}

TEST(ErrorResult, OutOfMemorySharesOneObject) {
  CMException& shared = CMException::SharedOutOfMemory();
  {
    CErrorResult a;
    a.SetCode(102);
    CErrorResult b;
    b.SetCode(102);
    EXPECT_EQ(a.GetException(), &shared);
    EXPECT_EQ(b.GetException(), &shared);
    EXPECT_EQ(shared.GetRefCount(), 2);
    EXPECT_TRUE(a == 102);
  }
  EXPECT_EQ(shared.GetRefCount(), 0);
  // The last unread handle throws a copy and leaves the shared object intact.
  try {
    CErrorResult r;
    r.SetCode(102);
  } catch (const CMException& e) {
    EXPECT_EQ(e.GetCode(), 102);
    EXPECT_NE(&e, &shared);
  }
  EXPECT_EQ(shared.GetCode(), 102);
  EXPECT_EQ(shared.GetRefCount(), 0);
  EXPECT_FALSE(shared.IsHeapOwned());
}

// Drops an unread failure from its destructor.
struct DropsUnreadFailure {
  int seenInFlight = -1;
  ~DropsUnreadFailure() noexcept(false) {
    seenInFlight = std::uncaught_exceptions();
    CErrorResult r(101);
  }
};

TEST(ErrorResult, NothingThrownWhileAnotherExceptionPropagates) {
  bool caughtOriginal = false;
  try {
    DropsUnreadFailure dropper;
    throw std::runtime_error("first");
  } catch (const std::runtime_error&) {
    caughtOriginal = true;
  }
  EXPECT_TRUE(caughtOriginal);
  // Outside unwinding the same drop throws as usual.
  EXPECT_EQ(CodeThrownBy([] { DropsUnreadFailure dropper; }), 101);
}

TEST(ErrorResult, MessageInlineUpTo511Characters) {
  struct Case {
    size_t length;
    bool inlineExpected;
  };
  for (const Case& c : {Case{0, true}, Case{511, true}, Case{512, false}, Case{5000, false}}) {
    const std::string text(c.length, 'x');
    CMException e(101);
    e.SetMessage(text.c_str());
    EXPECT_EQ(e.IsMessageInline(), c.inlineExpected) << c.length;
    EXPECT_EQ(std::string(e.what()), text);
    CMException copy(e);
    EXPECT_EQ(copy.IsMessageInline(), c.inlineExpected) << c.length;
    EXPECT_EQ(std::string(copy.what()), text);
    EXPECT_NE(copy.what(), e.what());
    // Replacing a heap message with a short one frees the block (ASan checks).
    copy.SetMessage("short");
    EXPECT_STREQ(copy.what(), "short");
  }
}

TEST(ErrorResult, MessagesFromTheStringTable) {
  EXPECT_STREQ(CMException(101).what(), "&О программе Glimmerkit...");
  // Codes without a text of their own (the table names most codes, not these).
  EXPECT_STREQ(CMException(4242).what(), "Undefined error - 4242");
  EXPECT_STREQ(CMException(60000).what(), "Undefined error - 60000");
  // Codes beyond the 16-bit string ids have no text of their own.
  EXPECT_STREQ(CMException(65536 + 101).what(), "Undefined error - 65637");

  char small[8];
  LoadErrorText(4242, small, sizeof small);
  EXPECT_STREQ(small, "Undefin");
  char tiny[1] = {'x'};
  LoadErrorText(101, tiny, sizeof tiny);
  EXPECT_EQ(tiny[0], '\0');
}

TEST(ErrorResult, EntryPointsTurnExceptionsIntoResults) {
  auto entryPoint = []() -> CErrorResult {
    try {
      ThrowError(318);
    } catch (const CMException& e) {
      return CErrorResult(e);
    }
    return CErrorResult();
  };
  CErrorResult r = entryPoint();
  EXPECT_TRUE(r == 318);
  CErrorResult copy = r;
  EXPECT_EQ(copy.GetCode(), 318);
  EXPECT_EQ(CodeThrownBy([] {
              CErrorResult r(201);
              r.ThrowIfFailed();
            }),
            201);
}

}  // namespace
