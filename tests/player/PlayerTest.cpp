// The player headless (SDL's dummy drivers): states in order, pictures and
// their times after opening and seeking, the end of files with and without
// video, the frame hook, bad inputs and stopping in every state.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/FFEntries.h"
#include "engine/FFmpegLogger.h"
#include "engine/probe/AVProbe.h"
#include "platform/gdi/Bitmap.h"
#include "platform/rtl/Threads.h"
#include "platform/win/Backend.h"
#include "platform/win/WinApi.h"
#include "tests/player/PlayerTestUtils.h"
#include "tests/support/Wait.h"

using namespace player;
using playertest::Difference;
using playertest::Media;
using playertest::Recorder;
using rtl::S;
using rtl::U8;

namespace {

// Tests open a file through Open(), wait on rec_ for the state they need, and then read the
// picture with CurrentFrame(). A state can arrive before its picture does, so a wait for a state
// is followed by polling until the picture's time is known. Tests that loop over several files
// stop the player and clear rec_ between them, because WaitState counts everything recorded since
// the last Clear().
class PlayerTest : public playertest::PlayerFixture {
 protected:
  void SetUp() override {
    // The base SetUp creates player_, so it has to run before the screen size can be set. The 160
    // x 120 area is the size of the picture in av.mp4.
    PlayerFixture::SetUp();
    player_->SetScreenWidth(160);
    player_->SetScreenHeight(120);
  }

  bool Open(const std::string& AName, bool APaused) {
    const bool ok = player_->Open(S(Media::Get()(AName)), nullptr, APaused);
    // A fatal ASSERT cannot be used in a function that returns a value. The failure is therefore
    // recorded here with the player's error text, and the returned bool lets the caller stop with
    // ASSERT_TRUE.
    EXPECT_TRUE(ok) << U8(player_->LastErrMsg());
    return ok;
  }
};

// The probe's own decode of the picture shown at APTS (microseconds from
// the file's start).
std::unique_ptr<gdi::TBitmap> ProbePicture(const std::string& AFile, int64_t APTS) {
  TAVProbe probe(nullptr);
  EXPECT_TRUE(probe.LoadFile(S(AFile))) << U8(probe.LastErrMsg());
  // Seeking half a second early and decoding forward means the result does not depend on where the
  // seek lands exactly. For APTS 1480000 the seek goes to 980000; for 40000 it is clamped to 0.
  EXPECT_TRUE(probe.Seek(std::max<int64_t>(0, APTS - 500000)));
  auto bmp = std::make_unique<gdi::TBitmap>();
  while (probe.Decode()) {
    // Stops at the first picture no more than 20 ms before APTS, half of the 40 ms a picture
    // lasts. For APTS 1000000 that is the first one at 980000 or later, so small rounding
    // differences between the two clocks do not select the next picture.
    if (probe.FrameInfo().PTS + 20000 >= APTS) break;
  }
  // The loop has no upper limit on the time it accepts, so a first picture already well past APTS
  // would end it too. This check rejects such a picture before it serves as a reference.
  EXPECT_NEAR(static_cast<double>(probe.FrameInfo().PTS), static_cast<double>(APTS), 20000.0);
  EXPECT_TRUE(probe.CopyToBitmap(*bmp));
  return bmp;
}

TEST_F(PlayerTest, PausedOpenShowsTheFirstPictureThenPauses) {
  int64_t duration = 0;
  int fw = 0, fh = 0;
  // The two unnamed int references are left as they are, so the handler does not change the screen
  // size. The captured values are read straight after Open returns, which requires the event to
  // have been delivered by then.
  player_->OnFileOpen = [&](rtl::TObject*, int64_t d, int w, int h, int&, int&) {
    duration = d;
    fw = w;
    fh = h;
  };
  ASSERT_TRUE(Open("av.mp4", true));
  EXPECT_TRUE(player_->Paused());
  EXPECT_NEAR(static_cast<double>(duration), 2e6, 50000);
  EXPECT_EQ(fw, 160);
  EXPECT_EQ(fh, 120);
  ASSERT_TRUE(rec_.WaitState(psPause));
  // psPlay, then psPause; a psPlay not yet delivered when psPause follows
  // is replaced by it, as notifications of one kind are.
  const auto states = rec_.States();
  const std::vector<TPlayState> full = {psPlay, psPause}, collapsed = {psPause};
  EXPECT_TRUE(states == full || states == collapsed) << states.size();
  int64_t pts = -2;
  gdi::TBitmap* frame = nullptr;
  // The pause may be reported before a picture has a time, so both frame and pts are refreshed on
  // each poll. A negative pts means there is no picture yet.
  testsupport::WaitUntil(
      [&] {
        frame = player_->CurrentFrame(pts);
        return pts >= 0;
      },
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  ASSERT_EQ(frame->Width(), 160);
  ASSERT_EQ(frame->Height(), 120);
  // The open decodes two pictures before the pause takes hold, and none of
  // them is skipped or dropped as late, however loaded the machine.
  EXPECT_LE(pts, 40000);
  auto expected = ProbePicture(Media::Get()("av.mp4"), pts);
  EXPECT_LT(Difference(*frame, *expected), 3.0) << "the capture is the probe's decode of the same picture";
  // Callers may hold on to the pointer, but its contents change with the picture shown. Code that
  // needs a stable picture has to copy it.
  EXPECT_EQ(player_->CurrentFrame(), frame) << "the player keeps one bitmap";
  player_->Stop(true);
  EXPECT_EQ(rec_.States().back(), psStop);
  // After a stop the call still returns a bitmap that can be dereferenced. It is empty, and the
  // time goes back to -1.
  EXPECT_EQ(player_->CurrentFrame(pts)->Width(), 0);
  EXPECT_EQ(pts, -1);
}

TEST_F(PlayerTest, PausedSeeksShowThePictureOfTheTarget) {
  for (const char* name : {"av.mp4", "late.ts", "late10h.ts", "late.mpg"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Open(name, true));
    ASSERT_TRUE(rec_.WaitState(psPause));
    // The order makes the player seek forwards, backwards, forwards again and back to the start
    // while it stays paused.
    for (int64_t target : {1000000, 520000, 1480000, 0}) {
      player_->Seek(target, {}, true);
      int64_t pts = -1;
      gdi::TBitmap* frame = player_->CurrentFrame(pts);
      // The picture on screen is the one whose interval holds the target.
      // (A late stream's first picture may come a little after its start.)
      const int64_t latest = std::max<int64_t>(target, 20000);
      // The picture shown before the seek can still be current, so polling goes on until the
      // interval fits. For target 520000 the accepted times are above 480000 and up to 520000; for
      // target 0 the upper limit is raised to 20000.
      testsupport::WaitUntil([&] { return pts <= latest && pts + 40000 > target; },
                             [&] {
                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               frame = player_->CurrentFrame(pts);
                             });
      EXPECT_LE(pts, latest) << "target " << target;
      EXPECT_GT(pts + 40000, target) << "target " << target;
      auto expected = ProbePicture(Media::Get()(name), pts);
      EXPECT_LT(Difference(*frame, *expected), 4.0) << "target " << target;
      EXPECT_TRUE(player_->Paused());
    }
    player_->Stop(true);
    // Without this, the psPause recorded for one file would satisfy the wait for the next one at
    // once.
    rec_.Clear();
  }
}

TEST_F(PlayerTest, PlayingToTheEndReportsTheDurationOnceThenTheEnd) {
  for (const char* name : {"av.mp4", "late.ts", "video.mkv", "longaudio.mkv", "tone.wav"}) {
    SCOPED_TRACE(name);
    // Taken before Open, so the time measured from here to the first report is an upper bound on
    // what can have been played.
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(Open(name, false));
    ASSERT_TRUE(rec_.WaitState(psEnd));
    // Gives a wrongly repeated final position time to arrive, so that the count of one below means
    // something.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto pos = rec_.Positions();
    ASSERT_FALSE(pos.empty());
    TAVProbe probe(nullptr);
    ASSERT_TRUE(probe.LoadFile(S(Media::Get()(name))));
    const int64_t duration = probe.FileStreamInfo().Duration;
    EXPECT_EQ(pos.back(), duration);
    EXPECT_EQ(std::count(pos.begin(), pos.end(), duration), 1);
    // The first position is no later than what can have played by its
    // report (a busy machine may report it late, never early).
    const auto playedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(rec_.FirstPositionAt() - opened).count();
    // If the first report came 100 ms after opening, the position must be below 400000. A position
    // that still carried the file's own late start time would be far above that.
    EXPECT_LT(pos.front(), std::max<int64_t>(playedUs, 0) + 300000) << "positions count from the file's start";
    // The last pair is left out, because the closing report of the duration may follow an ordinary
    // position at any distance. With five positions, i runs from 1 to 3.
    for (size_t i = 1; i + 1 < pos.size(); ++i) EXPECT_GT(std::llabs(pos[i] - pos[i - 1]), 10000);
    if (std::string(name) != "tone.wav") {
      const auto states = rec_.States();
      EXPECT_EQ(std::count(states.begin(), states.end(), psEnd), 1);
    }
    int64_t pts = 0;
    if (std::string(name) == "tone.wav") {
      EXPECT_EQ(player_->CurrentFrame(pts)->Width(), 0) << "no video, no picture";
      EXPECT_EQ(pts, -1);
    }
    player_->Stop(true);
    rec_.Clear();
  }
}

TEST_F(PlayerTest, PauseResumeAndASeekWhilePlayingReportStatesInOrder) {
  for (const char* name : {"av.mp4", "late.ts"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Open(name, false));
    // Looks at the latest position alone, so after a seek it is met by a report from the new place
    // and not by an older one.
    auto waitPosition = [&](int64_t AAtLeast) {
      return testsupport::WaitUntil(
          [&] {
            const auto pos = rec_.Positions();
            return !pos.empty() && pos.back() >= AAtLeast;
          },
          [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    };
    ASSERT_TRUE(waitPosition(200000));
    // (Notifications of one kind collapse while undelivered: each is awaited.)
    player_->Pause();
    EXPECT_TRUE(player_->Paused());
    ASSERT_TRUE(rec_.WaitState(psPause));
    player_->Resume();
    EXPECT_FALSE(player_->Paused());
    ASSERT_TRUE(rec_.WaitState(psResume));
    // Sound and pictures go on from the target to the end.
    player_->Seek(int64_t(1500000), {}, true);
    // Positions taken while the seek was under way may still be on their way.
    const size_t atSeek = rec_.Positions().size();
    ASSERT_TRUE(waitPosition(1500000));
    ASSERT_TRUE(rec_.WaitState(psEnd));
    player_->Stop(true);
    const std::vector<TPlayState> expected = {psPlay, psPause, psResume, psEnd, psStop};
    EXPECT_EQ(rec_.States(), expected);
    const auto pos = rec_.Positions();
    ASSERT_LE(atSeek, pos.size());
    // Skips those stragglers: playback was near 200000 when it was paused, far below the 1400000
    // limit. With 210000, 230000, 1500000, 1520000 after the mark, the search stops at 1500000.
    // The 100 ms of slack allows for a first report slightly before the target.
    const auto seek = std::find_if(pos.begin() + static_cast<std::ptrdiff_t>(atSeek), pos.end(),
                                   [](int64_t p) { return p >= 1400000; });
    ASSERT_NE(seek, pos.end());
    // From that point a single step back in time fails the test, including a straggler that
    // arrives after the first new position.
    EXPECT_TRUE(std::is_sorted(seek, pos.end())) << "no position before the target after the seek" << [&] {
      std::string t;
      for (size_t i = 0; i < pos.size(); ++i) t += (i == atSeek ? " | " : " ") + std::to_string(pos[i]);
      return t;
    }();
    EXPECT_LT(*seek, 1600000) << "playing resumes at the target";
    rec_.Clear();
  }
}

TEST_F(PlayerTest, HookDrawsIntoThePicturesAndAFailingHookLeavesThemAlone) {
  std::atomic<int> calls{0};
  player_->SetHook(true);
  player_->OnHook = [&](rtl::TObject*, gdi::TBitmap* bmp, int64_t) {
    ++calls;
    // Paints a white 10 x 10 square in the top left corner. A pixel takes 3 bytes, so 30 bytes are
    // set in each row.
    for (int y = 0; y < 10; ++y) std::memset(bmp->ScanLine(y), 0xFF, 10 * 3);
  };
  ASSERT_TRUE(Open("twocolor.mkv", true));
  ASSERT_TRUE(rec_.WaitState(psPause));
  int64_t pts = -1;
  gdi::TBitmap* frame = player_->CurrentFrame(pts);
  testsupport::WaitUntil([&] { return pts >= 0; },
                         [&] {
                           std::this_thread::sleep_for(std::chrono::milliseconds(10));
                           frame = player_->CurrentFrame(pts);
                         });
  EXPECT_GE(calls.load(), 1);
  // Pixel (2, 2) lies inside the square. The decoded picture is blue there, so three bright
  // channels can only come from the hook's drawing.
  const auto* px = static_cast<const uint8_t*>(frame->ScanLine(2)) + 2 * 3;
  EXPECT_GT(px[0], 220);
  EXPECT_GT(px[1], 220);
  EXPECT_GT(px[2], 220);
  player_->Stop(true);

  std::vector<std::string> logged;
  std::mutex logLock;
  engine::GetFFLogger()->SetTriggerEventInMainThread(false);
  // The logger calls this on the engine's threads, so the list needs its own lock. The handler
  // captures locals of this test and must be detached before they go out of scope.
  engine::GetFFLogger()->SetOnLog([&](rtl::TObject*, unsigned, engine::TLogLevel, const rtl::String& AMsg) {
    std::lock_guard g(logLock);
    logged.push_back(U8(AMsg));
  });
  player_->OnHook = [](rtl::TObject*, gdi::TBitmap* bmp, int64_t) {
    std::memset(bmp->ScanLine(0), 0xFF, 30);
    throw rtl::Exception(u"hook broke");
  };
  ASSERT_TRUE(Open("twocolor.mkv", true));
  // rec_ was not cleared after the first open, so its psPause is still counted and the second one
  // has to be awaited.
  ASSERT_TRUE(rec_.WaitState(psPause, 2));
  // pts still holds the time from the first open. Refreshing it here keeps the wait below from
  // ending on that old value.
  frame = player_->CurrentFrame(pts);
  testsupport::WaitUntil([&] { return pts >= 0; },
                         [&] {
                           std::this_thread::sleep_for(std::chrono::milliseconds(10));
                           frame = player_->CurrentFrame(pts);
                         });
  px = static_cast<const uint8_t*>(frame->ScanLine(2)) + 2 * 3;
  // The middle byte of a pixel is green, which is low in the blue band and would be 255 in white.
  EXPECT_LT(px[1], 120) << "the picture stays as decoded (blue)";
  player_->Stop(true);
  engine::GetFFLogger()->SetOnLog(nullptr);
  std::lock_guard g(logLock);
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                          [](const std::string& s) { return s.find("Error occurs OnHook: hook broke") == 0; }));
}

TEST_F(PlayerTest, BadInputsFailWithATextAndLeaveThePlayerUsable) {
  const std::string dir = std::filesystem::path(Media::Get()("av.mp4")).parent_path().string();
  playertest::Media::Get()("late.ts");
  {
    // The stream is a temporary that closes at the end of the statement, so the whole file is on
    // disk before the player opens it.
    std::ofstream(dir + "/text.mp4") << std::string(4096, 'x');
    std::ifstream in(dir + "/late.ts", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dir + "/cut.mp4", std::ios::binary) << Media::Get()("av.mp4").size();
    std::ifstream mp4(Media::Get()("av.mp4"), std::ios::binary);
    std::string m((std::istreambuf_iterator<char>(mp4)), {});
    std::ofstream(dir + "/cut.mp4", std::ios::binary) << m.substr(0, m.size() / 3);
  }
  for (const char* name : {"missing.mp4", "text.mp4", "cut.mp4"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(player_->Open(S(dir + "/" + name), nullptr, true));
    // The error text has to name the file, so a message left over from the previous name in the
    // list would not pass.
    EXPECT_NE(U8(player_->LastErrMsg()).find(name), std::string::npos) << U8(player_->LastErrMsg());
    EXPECT_EQ(player_->VideoStreamIndex(), -1);
  }
  // The same player object is used after three failed opens, which shows that a failure leaves
  // nothing behind that blocks the next file.
  EXPECT_TRUE(Open("av.mp4", true));
  EXPECT_TRUE(rec_.WaitState(psPause));
}

TEST_F(PlayerTest, StreamSwitchingRefusesWrongKinds) {
  ASSERT_TRUE(Open("av.mp4", true));
  const int video = player_->VideoStreamIndex();
  ASSERT_GE(video, 0);
  // The index is valid in the file but belongs to the video, so it reaches the check of the kind;
  // 99 fails the range check instead.
  player_->SetAudioStreamIndex(video);
  EXPECT_EQ(U8(player_->LastErrMsg()), "the stream type is not matched.");
  player_->SetAudioStreamIndex(99);
  EXPECT_EQ(U8(player_->LastErrMsg()), "the stream index is not valid.");
  EXPECT_NE(player_->AudioStreamIndex(), video);
}

TEST_F(PlayerTest, StopWhileSeekingPausedOrPlayingNeverHangs) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(Open("av.mp4", true));
    // No state is awaited between these calls on purpose: the stop has to cope with an open, seek,
    // pause or step that is still being carried out.
    player_->Seek(int64_t(1500000), {}, false);
    player_->Stop(true);
    ASSERT_TRUE(Open("av.mp4", false));
    player_->Pause();
    player_->Seek(0.5, {}, false);
    player_->Stop(true);
    ASSERT_TRUE(Open("late.ts", false));
    player_->StepToNextFrame();
    player_->Stop(false);
    // Stops again right after Stop(false), so a stop that has already been asked for must be
    // accepted a second time.
    player_->Stop(true);
  }
  EXPECT_EQ(player_->PlayState(), psStop);
}

TEST_F(PlayerTest, EventsReachTheMainThreadWhenAsked) {
  player_->SetTriggerEventInMainThread(true);
  const auto main = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  std::vector<TPlayState> states;  // touched on the main thread only
  int positions = 0;
  // Replaces the handlers attached by the fixture, so rec_ records nothing in this test. Waiting
  // on rec_ would also block the main thread, which has to serve the queue for events to arrive.
  player_->OnState = [&](rtl::TObject*, TPlayState s) {
    if (std::this_thread::get_id() != main) elsewhere = true;
    states.push_back(s);
  };
  player_->OnPosition = [&](rtl::TObject*, int64_t) {
    if (std::this_thread::get_id() != main) elsewhere = true;
    ++positions;
  };
  ASSERT_TRUE(Open("av.mp4", false));
  // Nothing reaches the handlers until the main thread serves its queue.
  testsupport::WaitUntil([&] { return std::count(states.begin(), states.end(), psEnd) != 0; },
                         [] { rtl::CheckSynchronize(10); });
  // The psStop expected below has to be delivered within this call, since the queue is not served
  // again afterwards.
  player_->Stop(true);
  EXPECT_FALSE(elsewhere.load());
  const std::vector<TPlayState> expected = {psPlay, psEnd, psStop};
  EXPECT_EQ(states, expected) << "every state arrives, in order";
  EXPECT_GT(positions, 10);
}

}  // namespace

namespace {

class PlayerHostTest : public PlayerTest {
 protected:
  void SetUp() override {
    // The window system has to exist before the base SetUp creates the player, and before a window
    // class can be registered.
    win::InitWindowSystem(win::BackendKind::Headless);
    PlayerTest::SetUp();
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = u"PlayerHost";
    win::RegisterClassW(&wc);
  }
};

TEST_F(PlayerHostTest, HostWindowSizesTheSurfaceAndKeepsItsWindowWhileOpen) {
  const win::HWND top = win::CreateWindowExW(0, u"PlayerHost", u"", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 400, 300,
                                             nullptr, 0, nullptr);
  const win::HWND screen = win::CreateWindowExW(win::WS_EX_FOREIGNVIDEO, u"PlayerHost", u"",
                                                win::WS_CHILD | win::WS_VISIBLE, 10, 10, 200, 124, top, 0, nullptr);
  ASSERT_NE(screen, nullptr);
  // Clears the 160 x 120 set by the fixture, so that the size has to come from the host window.
  player_->SetScreenWidth(0);
  player_->SetScreenHeight(0);
  ASSERT_TRUE(player_->Open(S(Media::Get()("av.mp4")), screen, true)) << U8(player_->LastErrMsg());
  EXPECT_EQ(player_->ScreenHandle(), screen);
  EXPECT_EQ(player_->ScreenWidth(), 200) << "the host's client size when the handler sets none";
  EXPECT_EQ(player_->ScreenHeight(), 124);
  ASSERT_TRUE(rec_.WaitState(psPause));
  // DefWindowProcW, the procedure of this class, destroys a window on WM_CLOSE. The window
  // survives only if the player handles the message first. SendMessageW returns after the message
  // was processed, so the check can follow directly.
  win::SendMessageW(screen, win::WM_CLOSE, 0, 0);
  EXPECT_TRUE(win::IsWindow(screen)) << "the video window ignores a close while a file is open";
  win::MoveWindow(screen, 10, 10, 240, 136, true);
  // The new size may reach the player later than MoveWindow returns, so it is polled. The wait's
  // own result is not used; the expectations below decide.
  testsupport::WaitUntil([&] { return player_->ScreenWidth() == 240; },
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  EXPECT_EQ(player_->ScreenWidth(), 240) << "a resized host resizes the surface";
  EXPECT_EQ(player_->ScreenHeight(), 136);
  int64_t pts;
  EXPECT_EQ(player_->CurrentFrame(pts)->Width(), 160) << "the picture keeps its own size";
  player_->Stop(true);
  // Destroying the parent destroys the child video window too, so the player is stopped first.
  win::DestroyWindow(top);
}

TEST_F(PlayerTest, SoundDisplaysDrawForFilesWithoutPictures) {
  // Lit pixels of the video surface (the dummy driver's memory surface).
  auto litPixels = [] {
    SDL_Surface* s = ff::SDL_GetVideoSurface();
    // Returns -1 when there is no 32-bit surface to read. The caller keeps the maximum starting
    // from 0, so such a look counts as nothing lit.
    if (!s || s->format->BytesPerPixel != 4) return -1;
    int lit = 0;
    for (int y = 0; y < s->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
      // The mask drops the top byte, which carries no colour, so a black pixel with that byte set
      // does not count as lit.
      for (int x = 0; x < s->w; ++x) lit += (row[x] & 0xFFFFFF) != 0;
    }
    return lit;
  };
  for (TShowAudio mode : {saWave, saRDFT}) {
    SCOPED_TRACE(mode);
    player_->SetShowAudio(mode);
    ASSERT_TRUE(Open("tone.wav", false));
    // The display of the playing sound: some of the area lit, not all of it;
    // forty looks at least, and more until a drawing has come.
    int lit = 0, looks = 0;
    // More than 160 lit pixels is more than one full row of the 160 x 120 area, so a single flat
    // line is not enough.
    testsupport::WaitUntil([&] { return looks >= 40 && lit > 160; },
                           [&] {
                             std::this_thread::sleep_for(std::chrono::milliseconds(10));
                             // Keeps the player from drawing while the pixels are counted. The
                             // hold ends with each look, and the sleep comes before it, so the
                             // player has time to draw.
                             auto hold = player_->HoldPicture();
                             lit = std::max(lit, litPixels());
                             ++looks;
                           });
    EXPECT_GT(lit, 160) << "the sound is drawn across the area";
    // lit is the largest count of all looks, so one look with 9600 or more lit pixels, half the
    // area, fails the test.
    EXPECT_LT(lit, 160 * 120 / 2);
    // Switching the display and pausing during playback must not keep the sound from reaching its
    // end, which is awaited below.
    player_->ToggleAudioDisplay();
    player_->Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    player_->Resume();
    ASSERT_TRUE(rec_.WaitState(psEnd));
    player_->Stop(true);
    rec_.Clear();
  }
}

}  // namespace

namespace {

// The sound written by SDL's disk driver: the largest sample of a run.
int LoudestSample(TRIDodevu& APlayer, Recorder& ARec, const std::string& AOut) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", AOut.c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", "0", 1);
  // SDL reads the driver variables when it starts its audio, so they have to be set before this
  // call. A delay of 0 lets the disk driver write without keeping to the pace of the sound.
  EXPECT_TRUE(APlayer.Open(S(Media::Get()("tone.wav")), nullptr, false));
  EXPECT_TRUE(ARec.WaitState(psEnd));
  // The file is read after the stop, when the sound output no longer writes to it.
  APlayer.Stop(true);
  ARec.Clear();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::ifstream in(AOut, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  int loudest = 0;
  // Samples are stored low byte first: the bytes 0x34 0x12 give 0x1234, or 4660. The cast to
  // int16_t restores the sign, and an odd last byte is ignored.
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    loudest = std::max(loudest, std::abs(static_cast<int16_t>(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8))));
  // One second is 22050 * 2 = 44100 bytes. The check matters most for the silent runs, since an
  // empty file would give a loudest sample of 0 as well.
  EXPECT_GT(data.size(), 40000u) << "a second of 16-bit mono at 22050 Hz";
  return loudest;
}

TEST_F(PlayerTest, MuteAndVolumeReachTheSoundOutput) {
  const std::string out = std::filesystem::path(Media::Get()("tone.wav")).parent_path().string() + "/out.raw";
  player_->SetShowAudio(saNone);
  // This run comes first to prove that sound reaches the file at all; without it the zeros below
  // would show nothing.
  EXPECT_GT(LoudestSample(*player_, rec_, out), 3000) << "the sine at full volume";
  player_->SetAudioVolume(0);
  EXPECT_EQ(LoudestSample(*player_, rec_, out), 0);
  // Restores the volume, so that the silence of the last run can come from the mute alone.
  player_->SetAudioVolume(128);
  player_->SetMute(true);
  EXPECT_EQ(LoudestSample(*player_, rec_, out), 0);
}

}  // namespace

namespace {

TEST_F(PlayerTest, SteppingShowsTheNextPicturesAndPausesAgain) {
  ASSERT_TRUE(Open("av.mp4", true));
  ASSERT_TRUE(rec_.WaitState(psPause));
  auto shown = [&] {
    int64_t pts = -1;
    player_->CurrentFrame(pts);
    return pts;
  };
  int64_t before = -1;
  // A paused open still shows its second picture, at about 40000. Waiting for it keeps that
  // picture from being mistaken for the result of a step.
  testsupport::WaitUntil([&] { return (before = shown()) >= 40000; },
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  player_->StepToNextFrame();
  player_->StepToNextFrame();
  int64_t after = before;
  testsupport::WaitUntil([&] { return (after = shown()) > before; },
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  EXPECT_GT(after, before);
  // Allows five pictures of 40 ms: starting from 40000, the new time may be at most 240000.
  EXPECT_LE(after, before + 200000) << "a step is a picture or two, not playback";
  const auto states = rec_.States();
  // The two requests made back to back are expected to give one psStep report.
  EXPECT_EQ(std::count(states.begin(), states.end(), psStep), 1);
  // The player pauses by itself after a step, and possibly later than the new picture appears, so
  // the flag is polled.
  testsupport::WaitUntil([&] { return player_->Paused(); },
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  EXPECT_TRUE(player_->Paused());
}

}  // namespace
