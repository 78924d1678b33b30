// Batch jobs: shared pointers, copies, snapshots and who owns the pictures.
#include "batch/batchjob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "batch/sharedpointer.h"

namespace {

struct Counted {
  explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  ~Counted() { destroyed->fetch_add(1); }
  std::atomic<int>* destroyed;
};

TEST(SharedPointerTest, LastUseDestroysTheObjectOnce) {
  std::atomic<int> destroyed{0};
  {
    CSharedPointer<Counted> a(new Counted(&destroyed));
    CSharedPointer<Counted> b = a;
    EXPECT_EQ(a.GetUseCount(), 2);
    CSharedPointer<Counted> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(c.Get(), a.Get());
    a.Reset();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(c.GetUseCount(), 1);
    c = CSharedPointer<Counted>();  // assignment drops the last use
    EXPECT_EQ(destroyed.load(), 1);
  }
  EXPECT_EQ(destroyed.load(), 1);
  CSharedPointer<Counted> empty(nullptr);
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.GetUseCount(), 0);
}

TEST(SharedPointerTest, CopiesOnManyThreadsKeepTheCountRight) {
  std::atomic<int> destroyed{0};
  CSharedPointer<Counted> shared(new Counted(&destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([copy = shared] {
      for (int i = 0; i < 2000; ++i) {
        CSharedPointer<Counted> local = copy;
        CSharedPointer<Counted> moved = std::move(local);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared.GetUseCount(), 1);
  shared.Reset();
  EXPECT_EQ(destroyed.load(), 1);
}

// A 2 x 2 RGB picture whose first byte is `value`.
void MakePicture(CRasterImage& picture, BYTE value) {
  picture.CreateRgb(2, 2);
  picture.GetRowFast(0)[0] = value;
}

BYTE FirstByte(CRasterImage& picture) { return picture.GetRowFast(0)[0]; }

CParameterList NamedList(const char* name) {
  CParameterList list;
  list.SetName(name);
  return list;
}

TEST(BatchJobTest, SnapshotsOffRefuseBothWays) {
  CRasterImage picture;
  MakePicture(picture, 7);
  CBatchJob job;
  job.SetPicture(&picture);
  EXPECT_EQ(job.SaveSnapshot("A", NamedList("A")), snapshot_status::kDisabled);
  EXPECT_EQ(job.RestoreSnapshot("A"), snapshot_status::kDisabled);
  EXPECT_TRUE(job.GetSnapshots().empty());
}

TEST(BatchJobTest, SnapshotIsADeepCopyAndTheLaterSaveWins) {
  CRasterImage picture;
  MakePicture(picture, 10);
  CBatchJob job;
  job.SetKeepSnapshots(true);
  job.SetPicture(&picture);

  EXPECT_EQ(job.RestoreSnapshot("A"), snapshot_status::kNotFound);
  EXPECT_EQ(FirstByte(picture), 10);  // unknown name: picture untouched

  ASSERT_EQ(job.SaveSnapshot("A", NamedList("first")), 0);
  picture.GetRowFast(0)[0] = 20;
  ASSERT_EQ(job.SaveSnapshot("A", NamedList("second")), 0);
  ASSERT_EQ(job.GetSnapshots().size(), 1u);
  EXPECT_EQ(job.GetSnapshots()["A"].parameters.GetName(), "second");

  picture.GetRowFast(0)[0] = 30;  // changing the picture leaves the snapshot alone
  EXPECT_EQ(FirstByte(job.GetSnapshots()["A"].picture), 20);
  ASSERT_EQ(job.RestoreSnapshot("A"), 0);
  EXPECT_EQ(FirstByte(picture), 20);
  EXPECT_EQ(picture.GetWidth(), 2);
}

TEST(BatchJobTest, SaveWithoutPictureAndRestoreIntoNone) {
  CBatchJob job;
  job.SetKeepSnapshots(true);
  EXPECT_EQ(job.SaveSnapshot("A", NamedList("A")), snapshot_status::kDisabled);
  EXPECT_TRUE(job.GetSnapshots().empty());

  CRasterImage picture;
  MakePicture(picture, 5);
  job.SetPicture(&picture);
  ASSERT_EQ(job.SaveSnapshot("A", NamedList("A")), 0);
  job.SetPicture(nullptr);
  // No picture to restore into: the job makes one of its own instead of failing.
  ASSERT_EQ(job.RestoreSnapshot("A"), 0);
  ASSERT_NE(job.GetPicture(), nullptr);
  EXPECT_TRUE(job.OwnsPicture());
  EXPECT_EQ(FirstByte(*job.GetPicture()), 5);
}

TEST(BatchJobTest, CopySharesLockAndSnapshotsButNotItems) {
  CRasterImage picture;
  MakePicture(picture, 3);
  CBatchJob job;
  job.SetKeepSnapshots(true);
  job.SetLockWhileRunning(true);
  job.SetPicture(&picture);
  job.GetStore()["A"] = NamedList("A");
  job.AddItem(CBatchItem(&picture));

  CBatchJob copy(job);
  EXPECT_EQ(copy.GetItemCount(), 0u);
  EXPECT_EQ(copy.GetLock(), job.GetLock());
  EXPECT_EQ(&copy.GetSnapshots(), &job.GetSnapshots());
  EXPECT_TRUE(copy.KeepsSnapshots());
  EXPECT_TRUE(copy.IsLockWhileRunning());
  EXPECT_EQ(copy.GetPicture(), &picture);
  ASSERT_EQ(copy.SaveSnapshot("A", NamedList("A")), 0);
  EXPECT_EQ(job.GetSnapshots().count("A"), 1u);

  copy.GetStore()["A"].SetName("changed");  // the store is the copy's own
  EXPECT_EQ(job.GetStore()["A"].GetName(), "A");
}

TEST(BatchJobTest, LentPicturesAreNeverFreed) {
  CRasterImage lent;
  MakePicture(lent, 1);
  CBatchJob job;
  job.AddItem(CBatchItem(&lent));
  CBatchItem& item = job.GetItems()[0];
  job.TakeItemPicture(item);
  job.DeletePicture();  // a save that frees its picture: a lent one is only let go of
  EXPECT_EQ(job.GetPicture(), nullptr);
  job.ReturnItemPicture(item, true);
  EXPECT_EQ(item.GetPicture(), nullptr);
  job.FreeItemPictures();
  EXPECT_EQ(FirstByte(lent), 1);  // still alive (ASan would see a free)
}

TEST(BatchJobTest, PicturesMadeDuringTheRunBelongToTheItem) {
  CBatchJob job;
  job.AddItem(CBatchItem());
  CBatchItem& item = job.GetItems()[0];

  // A load makes the picture: it becomes the item's.
  job.TakeItemPicture(item);
  CRasterImage* made = job.CreatePicture();
  MakePicture(*made, 9);
  job.ReturnItemPicture(item, true);
  EXPECT_EQ(item.GetPicture(), made);
  EXPECT_TRUE(item.OwnsPicture());

  // A copy of the item does not take the picture along.
  CBatchItem copy(item);
  EXPECT_EQ(copy.GetPicture(), nullptr);

  // A command that makes a new picture over the item's own frees the old one: the
  // item follows to the new picture even when the command then fails.
  job.TakeItemPicture(item);
  CRasterImage* second = job.CreatePicture();
  job.ReturnItemPicture(item, false);
  EXPECT_EQ(item.GetPicture(), second);
  EXPECT_TRUE(item.OwnsPicture());

  // A failing command that made a picture beside a lent one: the item keeps the lent
  // picture, and the made one is still freed with the item (LeakSanitizer checks).
  CRasterImage lent;
  MakePicture(lent, 2);
  CBatchJob job3;
  job3.AddItem(CBatchItem(&lent));
  CBatchItem& item3 = job3.GetItems()[0];
  job3.TakeItemPicture(item3);
  job3.CreatePicture();
  job3.ReturnItemPicture(item3, false);
  EXPECT_EQ(item3.GetPicture(), &lent);
  job3.FreeItemPictures();
  EXPECT_EQ(item3.GetPicture(), &lent);

  // A command that frees the picture and then fails (a save with a write error): the
  // item must not keep the freed pointer.
  CBatchJob job2;
  job2.AddItem(CBatchItem());
  CBatchItem& item2 = job2.GetItems()[0];
  job2.TakeItemPicture(item2);
  MakePicture(*job2.CreatePicture(), 4);
  job2.ReturnItemPicture(item2, true);
  ASSERT_TRUE(item2.OwnsPicture());
  job2.TakeItemPicture(item2);
  job2.DeletePicture();
  job2.ReturnItemPicture(item2, false);
  EXPECT_EQ(item2.GetPicture(), nullptr);

  job.FreeItemPictures();
  EXPECT_EQ(job.GetItems()[0].GetPicture(), nullptr);
  EXPECT_EQ(job.GetPicture(), nullptr);
}

}  // namespace
