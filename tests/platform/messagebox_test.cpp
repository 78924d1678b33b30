/*
 * Checks which button MessageBox and AfxMessageBox report without a user. Both pass through one
 * installed handler; the default one is a recorder that notes each box and answers from its queue,
 * or with the style's default button once the queue is empty. The recorder is shared by the whole
 * process, so the fixture clears it on both sides of each test, and a test that installs another
 * handler must put the old one back.
 */
#include "platform/user/messagebox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { gk::DefaultMessageBoxRecorder().Clear(); }
  void TearDown() override { gk::DefaultMessageBoxRecorder().Clear(); }
};

TEST_F(MessageBoxTest, DefaultButtonOfEveryStyle) {
  struct Case { UINT type; int answer; };
  // The low four bits of a type choose the button set and the next hex digits the default button:
  // MB_YESNO with MB_DEFBUTTON2 is 0x104, the second of Yes and No, hence IDNO.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {0x0000000E, IDOK},  // unknown button set
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gk::DefaultMessageBoxAnswer(c.type), c.answer) << c.type;
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer) << c.type;
  }
  // Asking for the default answer alone records nothing, so there is one entry per case although
  // the loop asks twice.
  EXPECT_EQ(gk::DefaultMessageBoxRecorder().Entries().size(), std::size(cases));
}

TEST_F(MessageBoxTest, RecorderKeepsTextsAndAnswersScriptedButtons) {
  auto& rec = gk::DefaultMessageBoxRecorder();
  rec.QueueAnswer(IDNO);
  rec.QueueAnswer(IDCANCEL);
  EXPECT_EQ(AfxMessageBox("Каталог не существует.\nВы хотите его создать?", MB_YESNO), IDNO);
  EXPECT_EQ(AfxMessageBox("Второй", MB_YESNOCANCEL), IDCANCEL);
  // Null texts are accepted too, and are recorded as empty strings.
  EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDOK);  // queue used up
  EXPECT_EQ(AfxMessageBox(4242u), IDOK);  // a string the table lacks: an empty text

  const auto entries = rec.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].text, "Каталог не существует.\nВы хотите его создать?");
  EXPECT_EQ(entries[0].caption, gk::kProgramTitle);
  EXPECT_EQ(entries[0].type, MB_YESNO);
  EXPECT_EQ(entries[0].answer, IDNO);
  EXPECT_EQ(entries[1].answer, IDCANCEL);
  EXPECT_EQ(entries[2].text, "");
  EXPECT_EQ(entries[2].caption, "");
  EXPECT_EQ(entries[3].text, "");
}

TEST_F(MessageBoxTest, InstalledHandlerReceivesEveryBox) {
  struct Handler : gk::MessageBoxHandler {
    int Show(HWND owner, const char* text, const char* caption, UINT type) override {
      seen.push_back(std::string(text) + "|" + caption + "|" + std::to_string(type));
      EXPECT_EQ(owner, nullptr);
      // An OK box could not give this answer by itself, so getting it from AfxMessageBox shows
      // that the handler's value is passed on unchanged.
      return IDRETRY;
    }
    std::vector<std::string> seen;
  } handler;
  gk::MessageBoxHandler* previous = gk::SetMessageBoxHandler(&handler);
  EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(AfxMessageBox("c"), IDRETRY);
  // The handler is a local object, so it is taken out before the first ASSERT that could leave the
  // test early.
  EXPECT_EQ(gk::SetMessageBoxHandler(previous), &handler);
  ASSERT_EQ(handler.seen.size(), 2u);
  EXPECT_EQ(handler.seen[0], "a|b|5");
  EXPECT_EQ(handler.seen[1], std::string("c|") + gk::kProgramTitle + "|0");
  EXPECT_TRUE(gk::DefaultMessageBoxRecorder().Entries().empty());

  // Back on the recorder, which several threads may use at once.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { for (int n = 0; n < 50; ++n) AfxMessageBox("t"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(gk::DefaultMessageBoxRecorder().Entries().size(), 200u);
}

}  // namespace
