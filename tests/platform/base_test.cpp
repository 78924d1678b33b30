/*
 * Checks rectangle arithmetic, MulDiv, waits on kernel handles and the generic handle table by
 * direct calls, without creating a window. The wait tests register Flag objects, change their
 * state directly and let the wait functions read it. The table tests build their own ItemTable
 * from a first value and a step, so exact handle values can be predicted. Threads are joined
 * before the final checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/handletable.h"
#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/kernel/handles.h"

namespace {

TEST(Rect, IntersectAndUnion) {
  struct Case { RECT a, b, inter; BOOL any; RECT uni; };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, TRUE, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, FALSE, {0, 0, 20, 10}},  // edges touch
      {{0, 0, 10, 10}, {3, 3, 3, 8}, {0, 0, 0, 0}, FALSE, {0, 0, 10, 10}},     // empty operand
      {{-5, -5, 5, 5}, {-2, -8, 2, 8}, {-2, -5, 2, 5}, TRUE, {-5, -8, 5, 8}},
  };
  for (const Case& c : cases) {
    // Starts as a rectangle no case expects, so a call that left its output alone would fail even
    // where the answer is FALSE.
    RECT r{9, 9, 9, 9};
    EXPECT_EQ(IntersectRect(&r, &c.a, &c.b), c.any);
    EXPECT_TRUE(EqualRect(&r, &c.inter));
    EXPECT_TRUE(UnionRect(&r, &c.a, &c.b));
    EXPECT_TRUE(EqualRect(&r, &c.uni));
  }
  // Both are empty, e1 by zero width and e2 by a right edge of 2 below its left of 4; the output
  // must still be written.
  RECT e1{0, 0, 0, 5}, e2{4, 4, 2, 2}, r;
  EXPECT_FALSE(UnionRect(&r, &e1, &e2));
  EXPECT_TRUE(IsRectEmpty(&r));
}

TEST(Rect, PointsAndOffsets) {
  RECT r;
  SetRect(&r, 1, 2, 4, 6);
  EXPECT_TRUE(PtInRect(&r, POINT{1, 2}));
  EXPECT_FALSE(PtInRect(&r, POINT{4, 2}));
  EXPECT_FALSE(PtInRect(&r, POINT{1, 6}));
  // (1,2,4,6) moves to (0,0,3,4), then grows by one on each side to (-1,-1,4,5).
  OffsetRect(&r, -1, -2);
  InflateRect(&r, 1, 1);
  RECT want{-1, -1, 4, 5};
  EXPECT_TRUE(EqualRect(&r, &want));
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndRejects) {
  struct Case { int a, b, c, want; };
  // 10*3/4 is 7.5 and gives 8. A zero divisor or a result beyond int gives -1, while INT32_MAX*2/2
  // fits again although its product does not.
  const Case cases[] = {
      {10, 3, 4, 8},        {-10, 3, 4, -8},     {5, 1, 2, 3},   {-5, 1, 2, -3},
      {7, 1, 0, -1},        {65536, 65536, 1, -1}, {INT32_MAX, 2, 2, INT32_MAX},
      {INT32_MIN, 1, 1, INT32_MIN}, {96, 72, 96, 72},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

class Flag : public gk::kernel::WaitableObject {
 public:
  bool set = false;
  bool IsSignaled() const override { return set; }
};

TEST(Handles, WaitSeesSignalFromAnotherThreadAndTimesOut) {
  auto flag = std::make_shared<Flag>();
  HANDLE h = gk::kernel::RegisterHandle(flag);
  EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
  std::thread t([&] {
    // The flag changes and the waiters are notified under one lock, so the change cannot fall
    // between a waiter's check and its sleep.
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    flag->set = true;
    gk::kernel::NotifyWaiters();
  });
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  t.join();
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
}

TEST(Handles, WaitAnyAllAndExtraCondition) {
  auto a = std::make_shared<Flag>(), b = std::make_shared<Flag>();
  HANDLE hs[2] = {gk::kernel::RegisterHandle(a), gk::kernel::RegisterHandle(b)};
  b->set = true;
  EXPECT_EQ(WaitForMultipleObjects(2, hs, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, hs, TRUE, 0), WAIT_TIMEOUT);
  a->set = true;
  EXPECT_EQ(WaitForMultipleObjects(2, hs, TRUE, 0), WAIT_OBJECT_0);
  a->set = b->set = false;
  bool extra = true;
  // Both flags are down, so only the extra condition can end the wait; it is reported as the index
  // after the last handle, 2.
  EXPECT_EQ(gk::kernel::WaitForObjectsOr(2, hs, FALSE, 0, [&] { return extra; }), WAIT_OBJECT_0 + 2);
  CloseHandle(hs[0]);
  CloseHandle(hs[1]);
}

struct Item {
  explicit Item(int v) : value(v) {}
  virtual ~Item() = default;
  int value;
};
struct OtherItem : Item {
  using Item::Item;
};
using ItemTable = gk::HandleTable<Item, HANDLE>;

ULONG_PTR Value(HANDLE h) { return reinterpret_cast<ULONG_PTR>(h); }

TEST(HandleTable, ValuesGrowAndAreNotHandedOutAgain) {
  ItemTable table(0x40, 4);
  EXPECT_EQ(table.Add(nullptr), nullptr);
  HANDLE a = table.Add(std::make_shared<Item>(1));
  HANDLE b = table.Add(std::make_shared<OtherItem>(2));
  EXPECT_EQ(Value(a), 0x40u);
  EXPECT_EQ(Value(b), 0x44u);
  std::shared_ptr<Item> held = table.Find(a);
  ASSERT_TRUE(held);
  EXPECT_EQ(table.Remove(a), held);
  EXPECT_EQ(table.Remove(a), nullptr);
  EXPECT_EQ(table.Find(a), nullptr);
  EXPECT_EQ(held->value, 1);  // still alive for whoever found it
  EXPECT_EQ(Value(table.Add(std::make_shared<Item>(3))), 0x48u);  // never the freed 0x40
  EXPECT_EQ(table.FindAs<OtherItem>(b)->value, 2);
  // 0x48 is a live handle, but its object is a plain Item, so the typed lookup gives null.
  EXPECT_EQ(table.FindAs<OtherItem>(reinterpret_cast<HANDLE>(0x48)), nullptr);
  EXPECT_EQ(table.Find(nullptr), nullptr);

  std::vector<int> order;
  for (const auto& item : table.Objects()) order.push_back(item->value);
  EXPECT_EQ(order, (std::vector<int>{2, 3}));
  auto removed = table.RemoveIf([](const Item& item) { return item.value == 3; });
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0]->value, 3);
  EXPECT_EQ(table.Objects().size(), 1u);
}

TEST(HandleTable, SkipsZeroAndValuesInUseAfterWrapping) {
  // The first value is 4 below the wrap, so adding the step gives 0, which would be the null
  // handle.
  ItemTable table(~ULONG_PTR{0} - 3, 4);  // the counter wraps after one value
  HANDLE last = table.Add(std::make_shared<Item>(1));
  EXPECT_EQ(Value(last), ~ULONG_PTR{0} - 3);
  EXPECT_EQ(Value(table.Add(std::make_shared<Item>(2))), 4u);  // 0 is skipped
}

TEST(HandleTable, AddFindAndRemoveFromSeveralThreads) {
  ItemTable table(0x100, 4);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // With i below 1000 each value is unique, so a handle shared by two threads would show up
        // as a wrong value.
        HANDLE h = table.Add(std::make_shared<Item>(t * 1000 + i));
        auto found = table.Find(h);
        if (!found || found->value != t * 1000 + i) ++wrong;
        if (!table.Remove(h)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(table.Objects().empty());
}

}  // namespace
