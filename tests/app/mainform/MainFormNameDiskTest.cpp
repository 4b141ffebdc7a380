// Naming a row's output while the card that holds the output folder stops
// answering (a FUSE exFAT disk whose daemon is stopped, in a mount namespace
// of the test's own): another format picked for a row, and a name typed in
// the queue's editor. The window's thread goes on serving the window, which
// says it reads and holds the queue's commands; a card that answers gives
// the names the folder gives when it is well (a name another row writes is
// numbered or refused with the same words); Esc or a close ends the wait
// while the card still hangs. Given up, a typed name is not given to the row (the editor keeps
// it), and a new format's name is made from what the window knows of the
// other rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine/MyUtils.h"
#include "tests/app/mainform/MainFormRunTestUtil.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace mainformtest {
namespace {

class MainFormNameDiskTest : public MainFormRunTest {};

enum TNameDiskAct { ndFormat, ndRename, ndRenameInUse };
enum TNameDiskEnd { neCardAnswers, neEscape, neClose };

TEST_F(MainFormNameDiskTest, ANameWaitingOnAHungCardLeavesTheWindowServedAndEndsAsTheUserSays) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string first = Clip("name first.avi", 1), second = Clip("name second.avi", 1);
  // Rows: "name first" named "name second.mp4" (so that the second row's
  // MP4 name is another row's), and "name second.avi". Index 1 of the
  // format picker is MP4, 0 AVI.
  const struct {
    TNameDiskAct Act;
    TNameDiskEnd End;
    const char* What;
    const char16_t* Named;  // the second row's name after
    bool Picked;            // and whether the program picked it
    bool Editing;           // the editor still open on its text
    const char16_t* Message;
  } cases[] = {
      {ndFormat, neCardAnswers, "MP4 picked, the card answers", u"name second_1.mp4", true, false, nullptr},
      {ndFormat, neEscape, "MP4 picked, Esc", u"name second_1.mp4", true, false, nullptr},
      {ndFormat, neClose, "MP4 picked, the window closed", u"name second_1.mp4", true, false, nullptr},
      {ndRename, neCardAnswers, "a typed name, the card answers", u"typed.avi", false, false, nullptr},
      {ndRename, neEscape, "a typed name, Esc", u"name second.avi", false, true, nullptr},
      {ndRename, neClose, "a typed name, the window closed", u"name second.avi", false, true, nullptr},
      // The second row in MP4 first (numbered then), and the first row's
      // name typed in other letters.
      {ndRenameInUse, neCardAnswers, "another row's name typed, the card answers", u"name second_1.mp4", true, true,
       TForm1::kOutputNameInUse},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    RecreateWithOptions();
    form->Show();
    Pump();
    const fs::path out = fs::path(card.Folder()) / ("out-" + std::to_string(k++));
    fs::create_directories(out);
    runDialogs.FolderAnswers.push_back(S(out.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    ASSERT_EQ(form->FileOutPutPath, S(out.string()));
    for (const std::string& file : {first, second}) {
      runDialogs.OpenAnswers.push_back({S(file)});
      form->btnAdd->Click();
    }
    ASSERT_EQ(form->RowCount(), 2) << U(form->mmoLog->Lines()->Text());
    auto rename = [&](int ARow, const String& AText) {
      form->lvFiles->SetItemIndex(ARow);
      form->bsSkinButton21->ButtonClick();
      form->edt->SetText(AText);
      rtl::Word key = win::VK_RETURN;
      form->edtKeyDown(form->edt, key, {});
    };
    // While the card answers: the first row to MP4, then named as the
    // second row's file.
    form->lvFiles->SetItemIndex(0);
    form->bsSkinOfficeComboBox1->SetIndex(1);
    rename(0, u"name second");
    ASSERT_EQ(Cell(0, app::qcOutputName), u"name second.mp4");
    form->lvFiles->SetItemIndex(1);
    ASSERT_EQ(form->bsSkinOfficeComboBox1->ItemIndex(), 0);
    ASSERT_EQ(Cell(1, app::qcOutputName), u"name second.avi");
    if (c.Act == ndRenameInUse) {
      form->bsSkinOfficeComboBox1->SetIndex(1);
      ASSERT_EQ(Cell(1, app::qcOutputName), u"name second_1.mp4");
    }
    ASSERT_TRUE(runDialogs.Messages.empty());

    ASSERT_TRUE(card.Hang());
    ASSERT_TRUE(testsupport::CardLooksWait((out / "nothing.avi").string()));
    const pid_t daemon = card.DaemonPid();
    // Half a second into the wait, the window's thread is asked to run a
    // step of the test's own: what it finds then, and the user's answer.
    struct TSeen {
      bool Served = false, Reading = false, Held = false;
      bool CardLetGo = false;  // the step let the card go
      bool Late = false;
    };
    auto seen = std::make_shared<TSeen>();
    TForm1* f = form;
    std::thread user([&, seen, f] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      engine::QueueMethodInMainThread([seen, f, end = c.End, daemon] {
        if (seen->Late) return;
        seen->Served = true;
        seen->Reading = f->Caption().find(u"正在读取…") != String::npos;
        seen->Held = !f->QueueCommandEnabled(TForm1::qcStart) && !f->QueueCommandEnabled(TForm1::qcRemove);
        if (end == neEscape) {
          win::headless::PressKey(win::VK_ESCAPE);
          win::headless::Pump();
        } else if (end == neClose) {
          f->Close();
        } else {
          seen->CardLetGo = true;
          kill(daemon, SIGCONT);
        }
      });
    });
    bool waited = false, cardLetGo = false;
    double took = 0;
    {
      // Should the window wait for the card where the user gives the wait
      // up, the card is let go (a bound for a broken run).
      testsupport::CardLetGoLater cap(daemon);
      const auto asked = std::chrono::steady_clock::now();
      if (c.Act == ndFormat) {
        form->bsSkinOfficeComboBox1->SetIndex(1);
      } else {
        rename(1, c.Act == ndRename ? u"typed" : u"Name Second");
      }
      took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
      cardLetGo = seen->CardLetGo;
      waited = cap.LetGo();
      user.join();
    }
    seen->Late = true;
    card.Resume();
    std::printf("%s: the name returned in %.2f s\n", c.What, took);
    std::fflush(stdout);
    EXPECT_TRUE(seen->Served) << "the window's thread served nothing while the name waited";
    EXPECT_TRUE(seen->Reading) << "the caption did not say the window reads";
    EXPECT_TRUE(seen->Held) << "the queue's commands were not held while the name waited";
    // A settings write the close began ends by its own answer, which a busy
    // machine may bring later.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !form->OptionIni().Saving(); }, [&] {
      Pump();
      rtl::CheckSynchronize(10);
    }));
    EXPECT_EQ(form->Caption(), String(TForm1::kCaption));
    EXPECT_FALSE(waited) << "the window waited for the card";
    if (c.End == neCardAnswers)
      EXPECT_TRUE(cardLetGo) << "the name did not wait for the card";
    EXPECT_EQ(form->Visible(), c.End != neClose);
    EXPECT_EQ(Cell(0, app::qcOutputName), u"name second.mp4");
    EXPECT_EQ(Cell(1, app::qcOutputName), c.Named);
    EXPECT_EQ(form->NamePickedByProgram(1), c.Picked);
    EXPECT_EQ(form->edt->Visible(), c.Editing);
    if (c.Editing) {
      EXPECT_EQ(form->edt->Text(), c.Act == ndRename ? u"typed" : u"Name Second");
    }
    if (c.Message) {
      ASSERT_EQ(runDialogs.Messages.size(), 1u);
      EXPECT_EQ(runDialogs.Messages[0], String(c.Message));
    } else {
      EXPECT_TRUE(runDialogs.Messages.empty()) << U(runDialogs.Messages.front());
    }
    if (c.End == neEscape) {
      EXPECT_TRUE(form->QueueCommandEnabled(TForm1::qcStart));
    }
    EXPECT_TRUE(fs::is_empty(out)) << "naming wrote into the output folder";
  }
}

}  // namespace
}  // namespace mainformtest
