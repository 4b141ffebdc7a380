// The add commands when something refuses: the libraries that do not load,
// the engine refusing the task, the engine refusing the output. Each refusal
// is logged, leaves no row, task or slot behind, and the next add works.
#include <filesystem>
#include <fstream>

#include "engine/FFmpegLoader.h"
#include "engine/FFmpegVCL.h"
#include "tests/app/mainform/MainFormTestUtil.h"

namespace mainformtest {
namespace {

using app::TForm1;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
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

// The file goes away between the probe and the task (a drive unplugged,
// another program deleting it): the engine refuses the task, the file is
// logged as not opened, the several-files command ends there, and nothing of
// the refused file stays.
TEST_F(MainFormAddRefusalTest, ARefusedTaskIsLoggedAndEndsTheCommand) {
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
  AddFiles({a, vanishing.string()});  // the last name comes first
  EXPECT_EQ(form->RowCount(), 1);
  EXPECT_EQ(form->FFVCL->TasksCount(), 1);
  EXPECT_EQ(TakenSlots(), 1);
  EXPECT_EQ(LoggedStartingWith(u"***File open error: "), 1) << U(form->mmoLog->Text());
  EXPECT_EQ(LoggedStartingWith(u"***Can do convert."), 1) << "the command ends at the first refusal";
  ExpectConsistent();

  form->FFVCL->SetTaskFactory({});
  AddOne(a);
  ASSERT_EQ(form->RowCount(), 2);
  EXPECT_EQ(TakenSlots(), 2);
  ExpectConsistent();
}

// With overwriting on, a file that lies in the output folder under the
// name its output would take would be converted into itself: the engine
// refuses the output, the task goes again, and the command ends there.
TEST_F(MainFormAddRefusalTest, AnOutputTheEngineRefusesRemovesTheTaskAgain) {
  Create();
  form->OverwriteOutput = true;
  fs::create_directories(U(form->FileOutPutPath));
  const fs::path inOutput = fs::path(U(form->FileOutPutPath)) / "self.avi";
  const std::string source = Clip("self.avi", 1);
  fs::copy_file(source, inOutput);
  const std::string other = Clip("other.avi", 1);

  AddFiles({other, inOutput.string()});  // the last name comes first
  EXPECT_EQ(form->RowCount(), 0);
  EXPECT_EQ(form->FFVCL->TasksCount(), 0);
  EXPECT_EQ(TakenSlots(), 0);
  EXPECT_EQ(LoggedStartingWith(u"***Cannot do convert, error: Output file '"), 1);
  EXPECT_EQ(LoggedStartingWith(u"***Can do convert."), 0);
  ExpectConsistent();
  // The input is untouched and the next file adds into the first slot.
  EXPECT_EQ(Bytes(inOutput), Bytes(source));
  AddOne(other);
  ASSERT_EQ(form->RowCount(), 1);
  EXPECT_EQ(form->JobSlotTable.State(0), u"Full");
  EXPECT_EQ(form->FFVCL->TasksCount(), 1);
  ExpectConsistent();
}

}  // namespace
}  // namespace mainformtest
