#include "batch/parameterstore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records each call in a shared log; may run an extra action inside OnChanged.
class RecordingListener : public CChangeListener {
 public:
  RecordingListener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  int OnChanged() override {
    log_.push_back(name_);
    if (action) action();
    return 7;  // ignored by the notifier
  }
  std::function<void()> action;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

struct ChangeNotifierTest : ::testing::Test {
  Log log;
  RecordingListener a{"a", log}, b{"b", log}, c{"c", log}, outsider{"outsider", log};
  CChangeNotifier notifier;

  void AddAll() {
    notifier.AddListener(&a);
    notifier.AddListener(&b);
    notifier.AddListener(&c);
  }
  Log Notify(CChangeListener* sender) {
    log.clear();
    notifier.NotifyListeners(sender);
    return log;
  }
};

TEST_F(ChangeNotifierTest, NotifiesEveryListenerButTheSenderInOrder) {
  AddAll();
  const struct {
    CChangeListener* sender;
    Log expected;
  } cases[] = {
      {nullptr, {"a", "b", "c"}},
      {&a, {"b", "c"}},
      {&b, {"a", "c"}},
      {&c, {"a", "b"}},
      {&outsider, {"a", "b", "c"}},  // a sender that is not registered
  };
  for (const auto& k : cases) EXPECT_EQ(Notify(k.sender), k.expected);
}

TEST_F(ChangeNotifierTest, AddingTwiceKeepsOneEntryAndRemovingAStrangerChangesNothing) {
  AddAll();
  notifier.AddListener(&a);
  notifier.AddListener(nullptr);
  EXPECT_EQ(Notify(nullptr), (Log{"a", "b", "c"}));

  notifier.RemoveListener(&outsider);
  notifier.RemoveListener(nullptr);
  EXPECT_EQ(Notify(nullptr), (Log{"a", "b", "c"}));

  notifier.RemoveListener(&b);
  notifier.RemoveListener(&b);
  EXPECT_EQ(Notify(nullptr), (Log{"a", "c"}));

  notifier.AddListener(&b);  // back at the end
  EXPECT_EQ(Notify(nullptr), (Log{"a", "c", "b"}));
}

// A page that closes in reaction to a change removes its listener (or another's)
// from inside OnChanged; a removed listener is not called any more, and the walk
// stays valid.
TEST_F(ChangeNotifierTest, ListenersMayChangeTheListWhileBeingNotified) {
  AddAll();
  a.action = [&] { notifier.RemoveListener(&a); };
  EXPECT_EQ(Notify(nullptr), (Log{"a", "b", "c"}));
  EXPECT_EQ(Notify(nullptr), (Log{"b", "c"}));

  b.action = [&] { notifier.RemoveListener(&c); };
  EXPECT_EQ(Notify(nullptr), (Log{"b"}));

  b.action = [&] { notifier.AddListener(&outsider); };
  EXPECT_EQ(Notify(nullptr), (Log{"b"}));  // added during the round: heard next time
  b.action = nullptr;
  EXPECT_EQ(Notify(nullptr), (Log{"b", "outsider"}));
}

// Builds a list like a command's: name and one integer parameter "Value".
CParameterList MakeList(const std::string& name, int value) {
  CParameterList list;
  list.SetName(name);
  auto* p = new CIntegerParameter;
  p->SetName("Value");
  p->SetInt(value);
  list.AddParameter(0, "Value", p);
  return list;
}

int ValueOf(const CParameterList& list) {
  int v = -1;
  if (const CGenericParameter* p = list.GetParameter(0)) p->GetInt(v);
  return v;
}

std::vector<std::string> Names(const CParameterStore& store) {
  std::vector<std::string> names;
  for (const auto& [name, list] : store) names.push_back(name);
  return names;
}

TEST(ParameterStoreTest, IndexOperatorCreatesAnEmptyListForANewName) {
  CParameterStore store;
  EXPECT_EQ(store.GetCount(), 0u);
  EXPECT_EQ(store.Find("ShadowCommand"), nullptr);
  EXPECT_EQ(store.GetCount(), 0u);  // a lookup adds nothing

  CParameterList& created = store["ShadowCommand"];
  EXPECT_EQ(created.GetName(), "");
  EXPECT_EQ(created.GetParameter(0), nullptr);
  EXPECT_EQ(store.Find("ShadowCommand"), &created);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"ShadowCommand"}));

  store["ShadowCommand"] = MakeList("ShadowCommand", 5);
  EXPECT_EQ(&store["ShadowCommand"], &created);  // same entry, filled
  EXPECT_EQ(ValueOf(created), 5);
  EXPECT_EQ(store.GetCount(), 1u);
}

TEST(ParameterStoreTest, IteratesInByteOrderOfTheNames) {
  CParameterStore store;
  for (const char* name : {"b", "RotateCommand", "a", "FrameCommand", "Zed", "Frame"}) store[name];
  EXPECT_EQ(Names(store), (std::vector<std::string>{"Frame", "FrameCommand", "RotateCommand", "Zed", "a", "b"}));
}

TEST(ParameterStoreTest, AssignmentCopiesListsDeeplyAndCarriesTheListeners) {
  Log log;
  RecordingListener page{"page", log}, window{"window", log};
  CParameterStore model;
  model["ResizeCommand"] = MakeList("ResizeCommand", 150);
  model["RotateCommand"] = MakeList("RotateCommand", 90);
  model.AddListener(&page);

  CParameterStore job;
  job["Stale"] = MakeList("Stale", 1);
  job.AddListener(&window);
  job = model;

  EXPECT_EQ(Names(job), (std::vector<std::string>{"ResizeCommand", "RotateCommand"}));
  EXPECT_TRUE(job["ResizeCommand"].IsEqual(model["ResizeCommand"]));
  job["ResizeCommand"].GetParameter(0)->SetInt(640);
  EXPECT_EQ(ValueOf(model["ResizeCommand"]), 150);
  model["RotateCommand"].GetParameter(0)->SetInt(180);
  EXPECT_EQ(ValueOf(job["RotateCommand"]), 90);

  job.NotifyListeners(nullptr);
  EXPECT_EQ(log, (Log{"page"}));  // the listener vector was replaced, not merged

  CParameterStore copied(model);
  EXPECT_EQ(ValueOf(copied["RotateCommand"]), 180);
  copied["RotateCommand"].GetParameter(0)->SetInt(270);
  EXPECT_EQ(ValueOf(model["RotateCommand"]), 180);

  job = job;  // self-assignment keeps everything
  EXPECT_EQ(ValueOf(job["ResizeCommand"]), 640);
}

// The store tells nobody by itself; whoever changed a list notifies, naming itself.
TEST(ParameterStoreTest, ChangesAreAnnouncedOnlyByTheChanger) {
  Log log;
  RecordingListener page{"page", log}, window{"window", log};
  CParameterStore store;
  store.AddListener(&page);
  store.AddListener(&window);

  store["MarkerCommand"] = MakeList("MarkerCommand", 75);
  store["MarkerCommand"].GetParameter(0)->SetInt(50);
  EXPECT_TRUE(log.empty());

  store.NotifyListeners(&page);
  EXPECT_EQ(log, (Log{"window"}));
}

}  // namespace
