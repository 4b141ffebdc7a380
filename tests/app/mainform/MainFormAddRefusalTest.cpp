// The add commands when something refuses: the libraries that do not load,
// the engine refusing the task, the engine refusing the output. Each refusal
// is logged and named, leaves no row, task or slot behind, and the next add
// works.
#include <filesystem>
#include <fstream>

#include "engine/FFmpegLoader.h"
#include "engine/FFmpegVCL.h"
#include "tests/app/mainform/MainFormTestUtil.h"

namespace mainformtest {
namespace {

using app::TForm1;

using app::TJobSlotTable;

class MainFormAddRefusalTest : public MainFormTest {
 protected:
  void TearDown() override {
    MainFormTest::TearDown();
    // Whatever a case did to the library folder, the next one finds the system's.
    engine::TFFmpegLoader::SetLibraryPath(u"");
  }
  int TakenSlots() {
    int taken = 0;
    for (int i = 0; i < TJobSlotTable::kSlotCount; ++i)
      if (form->JobSlotTable.State(i) == TJobSlotTable::kTaken) ++taken;
    return taken;
  }
  // The log's lines that start with Prefix.
  int LoggedStartingWith(const String& Prefix) {
    int n = 0;
    for (int i = 0; i < form->mmoLog->Lines()->Count(); ++i)
      if (form->mmoLog->Lines()->Get(i).rfind(Prefix, 0) == 0) ++n;
    return n;
  }
};

// A library folder holding a broken libavcodec: every add command logs the
// loader's text and stops before it asks for a file; once the folder is
// mended, the same window adds.
TEST_F(MainFormAddRefusalTest, LibrariesThatDoNotLoadStopEveryAddCommandBeforeItsDialog) {
  engine::TFFmpegLoader::Unload(engine::TranscoderLibraries);
  const fs::path libs = home / "LibAV";
  fs::create_directories(libs);
  const fs::path broken = libs / rtl::StringToFileName(engine::TFFmpegLoader::GetLibraryFileName(engine::avCodec));
  std::ofstream(broken) << std::string(4096, 'x');
  libraryFolder = S(libs.string());
  Create();
  const std::string clip = Clip("lib.avi", 1);
  const fs::path dir = home / "片段";
  fs::create_directories(dir);
  fs::copy_file(clip, dir / "x.avi");

  dialogs.OpenAnswers.push_back({S(clip)});
  dialogs.OpenAnswers.push_back({S(clip), S(clip)});
  dialogs.FolderAnswers.push_back(S(dir.string()));
  struct Command {
    const char* name;
    std::function<void()> run;
  };
  const Command commands[] = {
      {"one file", [&] { form->btnAdd->Click(); }},
      {"several files", [&] { form->Button8->Click(); }},
      {"a folder", [&] { form->Button12->Click(); }},
  };
  int logged = 0;
  for (const Command& c : commands) {
    c.run();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoggedStartingWith(u"Load library " + S(broken.string()) + u" error: "), ++logged);
    EXPECT_EQ(form->RowCount(), 0);
    EXPECT_EQ(form->FFVCL->TasksCount(), 0);
    EXPECT_EQ(TakenSlots(), 0);
    EXPECT_FALSE(form->FFVCL->AVLibLoaded());
  }
  // No dialog was shown: the open and folder answers are still there.
  EXPECT_EQ(dialogs.OpenCount, 0);
  EXPECT_EQ(dialogs.FolderAnswers.size(), 1u);
  EXPECT_TRUE(dialogs.Messages.empty());
  ExpectConsistent();

  // The broken file goes: the loader falls back to the system's libraries.
  fs::remove(broken);
  form->btnAdd->Click();
  ASSERT_EQ(form->RowCount(), 1);
  EXPECT_TRUE(form->FFVCL->AVLibLoaded());
  EXPECT_EQ(form->FFVCL->TasksCount(), 1);
  EXPECT_EQ(TakenSlots(), 1);
  ExpectConsistent();
}

// A file that goes between its probe and its task is skipped and named
// with its reason; the files after it are added.
TEST_F(MainFormAddRefusalTest, ARefusedTaskIsNamedAndTheOthersAreAdded) {
  Create();
  const std::string a = Clip("a.avi", 1);
  AddOne(a);
  ASSERT_EQ(form->RowCount(), 1);

  const fs::path vanishing = home / "vanishing.avi";
  fs::copy_file(a, vanishing);
  form->FFVCL->SetTaskFactory([&](int maxFiles) {
    fs::remove(vanishing);
    return std::make_unique<engine::TFFmpeg>(maxFiles);
  });
  dialogs.Messages.clear();
  AddFiles({a, vanishing.string()});  // the last name comes first
  EXPECT_EQ(form->RowCount(), 2);
  EXPECT_EQ(form->FFVCL->TasksCount(), 2);
  EXPECT_EQ(TakenSlots(), 2);
  EXPECT_EQ(LoggedStartingWith(u"***File open error: "), 1) << U(form->mmoLog->Text());
  EXPECT_EQ(dialogs.Messages, std::vector<String>{u"已跳过 1 个无法添加的文件：\nvanishing.avi（文件丢失）"});
  ExpectConsistent();

  form->FFVCL->SetTaskFactory({});
  AddOne(a);
  ASSERT_EQ(form->RowCount(), 3);
  EXPECT_EQ(TakenSlots(), 3);
  ExpectConsistent();
}

// An output the engine refuses (its folder gone): the task goes again, the
// file is not added, and the message says why, for one file or several.
TEST_F(MainFormAddRefusalTest, AnOutputTheEngineRefusesRemovesTheTaskAgain) {
  Create();
  const fs::path gone = home / "拔出的U盘";
  form->FileOutPutPath = S(gone.string());
  form->Video_OutPut_Folder_Edit->SetText(form->FileOutPutPath);
  const std::string one = Clip("one.avi", 1), other = Clip("other.avi", 1);

  AddFiles({other, one});  // the last name comes first
  EXPECT_EQ(form->RowCount(), 0);
  EXPECT_EQ(form->FFVCL->TasksCount(), 0);
  EXPECT_EQ(TakenSlots(), 0);
  EXPECT_EQ(LoggedStartingWith(u"***Cannot do convert, error: "), 2);
  EXPECT_EQ(LoggedStartingWith(u"***Can do convert."), 0);
  EXPECT_EQ(dialogs.Messages,
            std::vector<String>{u"已跳过 2 个无法添加的文件：\none.avi（目录丢失）\nother.avi（目录丢失）"});
  ExpectConsistent();

  dialogs.Messages.clear();
  AddOne(one);
  EXPECT_EQ(form->RowCount(), 0);
  const String output = S((gone / "one.avi").string());
  EXPECT_EQ(dialogs.Messages, std::vector<String>{u"这个文件的输出文件无法建立，没有添加到列表！\n" + S(one) +
                                                  u"\n原因：输出目录不存在（已被移动、改名或删除）\n（" + output +
                                                  u": No such file or directory）"});
  // With the folder back, the next file adds into the first slot.
  fs::create_directories(gone);
  AddOne(other);
  ASSERT_EQ(form->RowCount(), 1);
  EXPECT_EQ(form->JobSlotTable.State(0), u"Full");
  EXPECT_EQ(form->FFVCL->TasksCount(), 1);
  ExpectConsistent();
}

}  // namespace
}  // namespace mainformtest
