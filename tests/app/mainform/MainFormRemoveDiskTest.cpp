// 删除 while a card stops answering (a FUSE exFAT disk whose daemon is
// stopped, in a mount namespace of the test's own): the row's task holds its
// source open, and closing a file on a card that does not answer waits for
// the card. The row goes at once, the other rows keep their tasks, and the
// removed row's file is closed once the card answers. And the window made
// while the output folder the user chose lies on such a card.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/MyUtils.h"
#include "tests/app/mainform/MainFormRunTestUtil.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/Wait.h"

namespace mainformtest {
namespace {

// Whether this process holds APath open.
bool RemoveDiskFileHeld(const fs::path& APath) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code rc;
    if (fs::read_symlink(fd.path(), rc) == APath) return true;
  }
  return false;
}

class MainFormRemoveDiskTest : public MainFormRunTest {};

TEST_F(MainFormRemoveDiskTest, RemovingARowWhoseCardHangsLeavesTheWindowAndTheOtherRows) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string local = Clip("remove local.avi", 1);
  const std::string onCard = MakeClip(fs::path(card.Folder()) / "oncard.avi", 1);
  const struct {
    bool Hung;
    bool CardRow;  // 删除 takes the card's row, or the local one
    const char* What;
  } cases[] = {
      {true, true, "the card's row, the card hung"},
      {true, false, "the local row, the card hung"},
      {false, true, "the card's row, the card answering"},
      {false, false, "the local row, the card answering"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    RecreateWithOptions();
    form->Show();
    Pump();
    AddFilesToRun({onCard, local});
    ASSERT_EQ(form->RowCount(), 2) << U(form->mmoLog->Lines()->Text());
    ASSERT_EQ(form->FFVCL->TasksCount(), 2);
    ASSERT_TRUE(RemoveDiskFileHeld(onCard)) << "the card's row does not hold its file";
    const int cardRow = Cell(0, app::qcOutputName) == u"oncard.avi" ? 0 : 1;
    ASSERT_EQ(Cell(cardRow, app::qcOutputName), u"oncard.avi");
    const int removed = c.CardRow ? cardRow : 1 - cardRow;
    const String kept = Cell(1 - removed, app::qcOutputName);

    if (c.Hung) {
      ASSERT_TRUE(card.Hang());
      ASSERT_TRUE(testsupport::CardLooksWait(onCard));
    }
    {
      // Should 删除 wait for the card, the card is let go (a bound for a
      // broken run).
      testsupport::CardLetGoLater later(card.DaemonPid());
      form->lvFiles->SetItemIndex(removed);
      form->btnRemove->Click();
      EXPECT_FALSE(c.Hung && later.LetGo()) << "删除 waited for the card";
    }
    EXPECT_EQ(form->RowCount(), 1);
    EXPECT_EQ(Cell(0, app::qcOutputName), kept);
    EXPECT_EQ(Cell(0, app::qcTaskNumber), u"1");
    EXPECT_EQ(form->FFVCL->TasksCount(), 1);
    EXPECT_TRUE(runDialogs.Messages.empty()) << U(runDialogs.Messages.front());
    // The row left keeps its file; the card's, once removed, is closed as
    // soon as the card answers.
    if (c.Hung) card.Resume();
    if (c.CardRow) {
      EXPECT_TRUE(testsupport::Await([&] { return !RemoveDiskFileHeld(onCard); }))
          << "the removed row's file stays open";
    } else {
      EXPECT_TRUE(RemoveDiskFileHeld(onCard)) << "the row left lost its file";
    }
  }
}

// The output folder stored in option.ini, on a card that has stopped
// answering when the program starts: the window is made without a look at
// it, shows that folder, and the folder is made once the card answers.
TEST_F(MainFormRemoveDiskTest, AWindowMadeWhileItsOutputFoldersCardHangsShowsThatFolder) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const struct {
    bool Hung;
    const char* What;
  } cases[] = {{true, "the card hung"}, {false, "the card answering"}};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
    const fs::path out = fs::path(card.Folder()) / ("made-" + std::to_string(k++)) / "out";
    std::ofstream(home / "option.ini") << "[OutPath]\nOutPath=" << out.string() << "\n";
    if (c.Hung) {
      ASSERT_TRUE(card.Hang());
      ASSERT_TRUE(testsupport::CardLooksWait(card.Folder() + "/nothing"));
    }
    {
      testsupport::CardLetGoLater later(card.DaemonPid());
      CreateWithOptions();
      form->Show();
      Pump();
      EXPECT_FALSE(c.Hung && later.LetGo()) << "the window waited for the card";
    }
    EXPECT_EQ(form->FileOutPutPath, S(out.string()));
    EXPECT_EQ(form->Video_OutPut_Folder_Edit->Text(), S(out.string()));
    card.Resume();
    EXPECT_TRUE(testsupport::Await([&] { return fs::is_directory(out); })) << "the output folder was not made";
  }
}

}  // namespace
}  // namespace mainformtest
