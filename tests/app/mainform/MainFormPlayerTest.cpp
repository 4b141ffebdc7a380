// The main window with its real preview player (SDL's dummy drivers): the
// selected file opened paused on the preview panel, a snapshot that holds
// the frame on screen, the rewind at the end of the file and the stop that
// opens the file again; the slider's release plays on from its place.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/gdi/Bitmap.h"
#include "platform/rtl/Threads.h"
#include "player/FFPlay.h"
#include "tests/app/mainform/MainFormTestUtil.h"
#include "tests/support/Wait.h"

namespace mainformtest {
namespace {

class MainFormPlayerTest : public MainFormTest {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    MainFormTest::SetUp();
    rtl::InitMainThread();
  }
  app::TForm1* CreateWithPlayer() {
    createPlayer = true;
    return Create();
  }
  // Serves the GUI thread (the player's events) until Done holds; false
  // after a minute (a bound for a broken run, not a measurement).
  bool Serve(const std::function<bool()>& Done) {
    const auto until = std::chrono::steady_clock::now() + testsupport::kEventWait;
    while (!Done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Pump();
      rtl::CheckSynchronize(10);
    }
    return true;
  }
  // The log's lines, the player's states among them.
  std::vector<String> Lines() {
    std::vector<String> v;
    for (int i = 0; i < form->mmoLog->Lines()->Count(); ++i) v.push_back(form->mmoLog->Lines()->Get(i));
    return v;
  }
  // Whether the log holds Line after the first Count lines.
  bool LoggedAfter(std::size_t Count, const String& Line) { return Find(Count, Line) < Lines().size(); }
  // The index of the first Line after the first Count lines (the count of
  // lines when there is none). Other lines may come in the same turn of the
  // loop (the engine's own log among them), so a state is looked for from
  // the line of the state before it, not from the end of the log.
  std::size_t Find(std::size_t Count, const String& Line) {
    const std::vector<String> v = Lines();
    std::size_t i = Count;
    while (i < v.size() && v[i] != Line) ++i;
    return i;
  }
  std::int64_t Shown() {
    std::int64_t pts = -1;
    return form->RIDodevu->CurrentFrame(pts) ? pts : -1;
  }
};

// The pixels of two pictures of one size agree.
bool SamePicture(gdi::TBitmap& a, gdi::TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() == 0) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if ((a.GetSurface()->GetPixel(x, y) & 0xFFFFFF) != (b.GetSurface()->GetPixel(x, y) & 0xFFFFFF)) return false;
  return true;
}

TEST_F(MainFormPlayerTest, PreviewOpensPausedSnapshotsTheShownFrameRewindsAtTheEndAndReopensOnStop) {
  CreateWithPlayer();
  ASSERT_NE(form->RIDodevu, nullptr);
  Show();
  const std::string clip = Clip("preview.avi", 2);
  AddOne(clip);
  ASSERT_EQ(form->RowCount(), 1);

  // "Button31": the shown file opens paused on the preview panel. A paused
  // open decodes the first two pictures and shows each as it comes due, the
  // second one (at 0.1 s) after the pause is reported; from then on the
  // picture on screen stays.
  std::size_t mark = Lines().size();
  form->Button31->Click();
  ASSERT_TRUE(Serve([&] { return LoggedAfter(mark, u"Pause") && Shown() == 100000; }))
      << "shown at " << Shown() << "\n" << U(form->mmoLog->Text());
  EXPECT_TRUE(LogHas(u"frame size: 160x120"));
  EXPECT_EQ(form->RIDodevu->ScreenHandle(), form->Panel6->Handle());

  // The snapshot holds the frame the player shows, in the folder chosen.
  const fs::path shots = home / "快照";
  fs::create_directories(shots);
  dialogs.FolderAnswers.push_back(S(shots.string()));
  form->MenuItem2->Click();
  const std::int64_t before = Shown();
  form->bsSkinButton22->ButtonClick();
  std::vector<fs::path> saved;
  for (const auto& e : fs::directory_iterator(shots)) saved.push_back(e.path());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].extension(), ".bmp");
  gdi::TBitmap snapshot;
  snapshot.LoadFromFile(S(saved[0].string()));
  gdi::TBitmap* frame = form->RIDodevu->CurrentFrame();
  ASSERT_NE(frame, nullptr);
  const std::int64_t after = Shown();
  EXPECT_TRUE(SamePicture(snapshot, *frame))
      << "the snapshot is not the frame on screen: shown at " << before << " then " << after << ", "
      << snapshot.Width() << "x" << snapshot.Height() << " against " << frame->Width() << "x" << frame->Height();
  gdi::TBitmap blank(frame->Width(), frame->Height());
  EXPECT_FALSE(SamePicture(snapshot, blank));

  // Played to its end, the file goes back to its start and waits there.
  mark = Lines().size();
  form->bsSkinButton13->ButtonClick();
  ASSERT_TRUE(Serve([&] { return LoggedAfter(mark, u"End"); })) << U(form->mmoLog->Text());
  const std::size_t ended = Find(mark, u"End");
  ASSERT_TRUE(Serve([&] { return LoggedAfter(ended, u"Pause") && Shown() >= 0 && Shown() < 200000; }))
      << "shown at " << Shown() << "\n" << U(form->mmoLog->Text());

  // Stop: the player stops and opens the shown file again, paused at its start.
  mark = Lines().size();
  form->bsSkinButton15->ButtonClick();
  ASSERT_TRUE(Serve([&] { return LoggedAfter(mark, u"Stop"); }));
  const std::size_t stopped = Find(mark, u"Stop");
  ASSERT_TRUE(Serve([&] { return LoggedAfter(stopped, u"Pause") && Shown() >= 0; })) << U(form->mmoLog->Text());
  EXPECT_LT(Shown(), 200000);
  form->RIDodevu->Stop(true);
}

// Dragging the preview's slider while the file plays: the press pauses the
// player, the release seeks to where the slider was let go and plays on from
// there.
TEST_F(MainFormPlayerTest, ReleasingTheSliderSeeksAndPlaysOn) {
  CreateWithPlayer();
  ASSERT_NE(form->RIDodevu, nullptr);
  Show();
  AddOne(Clip("slider.avi", 6));
  ASSERT_EQ(form->RowCount(), 1);
  std::size_t mark = Lines().size();
  form->Button31->Click();
  ASSERT_TRUE(Serve([&] { return LoggedAfter(mark, u"Pause") && Shown() >= 0; })) << U(form->mmoLog->Text());
  mark = Lines().size();
  form->bsSkinButton13->ButtonClick();
  ASSERT_TRUE(Serve([&] { return LoggedAfter(mark, u"Resume"); })) << U(form->mmoLog->Text());

  form->bsSkinSlider1MouseDown(nullptr);
  EXPECT_TRUE(form->RIDodevu->Paused());
  ASSERT_GT(form->bsSkinSlider1->MaxValue(), 0);
  form->bsSkinSlider1->SetValue(form->bsSkinSlider1->MaxValue() / 2);  // the middle: 3 s
  mark = Lines().size();
  form->bsSkinSlider1MouseUp(nullptr);
  ASSERT_FALSE(form->RIDodevu->Paused()) << "the player stayed paused after the slider was let go";
  // Pictures after the slider's place come: it plays on from there.
  EXPECT_TRUE(Serve([&] { return Shown() >= 3500000; })) << "shown at " << Shown() << "\n" << U(form->mmoLog->Text());
  EXPECT_TRUE(LoggedAfter(mark, u"Resume"));
  form->RIDodevu->Stop(true);
}

}  // namespace
}  // namespace mainformtest
