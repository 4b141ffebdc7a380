// The clock rules of the pictures as the player keeps them while it plays:
// pictures follow the sound (a video that starts a second after its sound
// waits for it), late pictures are dropped so that a video too slow to
// decode keeps up with the sound, and a pause delays the pictures after it
// rather than making them late. Positions are compared with what SDL's disk
// driver has played of the sound, not with the wall clock, so a busy
// machine only slows both down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/rtl/Strings.h"
#include "tests/player/PlayerTestUtils.h"
#include "tests/support/Wait.h"
#include "tests/support/ChildProcess.h"

using namespace player;
using playertest::Media;
using rtl::S;
using rtl::U8;

namespace {

// Sound of the fixtures: 16-bit stereo at 44.1 kHz, as the device plays it.
constexpr double kSoundBytesPerSecond = 44100 * 4;

// A clip of the player's clock tests, made with the ffmpeg tool in the
// media folder on first use: `seconds` of a 440 Hz tone and of a 64 x 48
// test picture at 25 pictures a second, the pictures starting `videoStart`
// seconds after the sound. The sound is stored as it is played (PCM), so
// that nothing before its first sample is silence.
std::string ClockClip(const std::string& AName, int ASeconds, double AVideoStart) {
  const std::string path = Media::Get().PathOf(AName);
  if (std::filesystem::exists(path)) return path;
  const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                          std::to_string(ASeconds) + " -f lavfi -i testsrc=size=64x48:rate=25:duration=" +
                          std::to_string(ASeconds - AVideoStart) + " -map 1:v -map 0:a -vf setpts=PTS+" +
                          std::to_string(AVideoStart) + "/TB -c:v mpeg4 -q:v 5 -g 25 -c:a pcm_s16le -ac 2 '" + path +
                          "' </dev/null >/dev/null 2>&1";
  EXPECT_EQ(testsupport::RunCommand(cmd.c_str()), 0) << cmd;
  return path;
}

// One look at the player while it plays: the time of the picture on screen
// and the bytes of sound the device had played.
struct TClockSample {
  double picture = 0;  // seconds from the file's start
  long soundBytes = 0;
};

class PlayerClockTest : public playertest::PlayerFixture {
 protected:
  void SetUp() override {
    soundFile_ = Media::Get().PathOf("clock-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", soundFile_.c_str(), 1);
    // 1024 sample frames a buffer: 23.2 ms of sound, written every 23 ms or
    // later (a busy machine only slows the sound down).
    ::setenv("SDL_DISKAUDIODELAY", "23", 1);
    PlayerFixture::SetUp();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);  // the fixture chose the dummy driver
    player_->SetScreenWidth(64);
    player_->SetScreenHeight(48);
  }
  void TearDown() override {
    PlayerFixture::TearDown();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::error_code ec;
    std::filesystem::remove(soundFile_, ec);
  }

  long SoundBytes() const {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(soundFile_, ec);
    return ec ? 0 : static_cast<long>(n);
  }

  // Looks at the player every 10 ms until `Done` holds or it ends (false
  // after the common wait).
  bool Watch(std::vector<TClockSample>& ASamples, const std::function<bool()>& ADone = [] { return false; }) {
    const auto until = std::chrono::steady_clock::now() + testsupport::kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      const auto states = rec_.States();
      if (std::find(states.begin(), states.end(), psEnd) != states.end()) return true;
      if (ADone()) return true;
      int64_t pts = -1;
      player_->CurrentFrame(pts);
      if (pts >= 0) ASamples.push_back({pts / 1e6, SoundBytes()});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The seconds of the file's sound played before each sample: the bytes
  // the device had played less the silence it played while the sound was
  // held back or paused (runs of zero samples, which the tone never has).
  std::vector<double> SoundPositions(const std::vector<TClockSample>& ASamples) const {
    std::ifstream in(soundFile_, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), {});
    const std::size_t frames = data.size() / 4;
    std::vector<std::uint32_t> heard(frames + 1, 0);  // tone frames before each frame
    constexpr std::size_t kSilentRun = 32;
    std::size_t run = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      std::int16_t l, r;
      std::memcpy(&l, &data[4 * f], 2);
      std::memcpy(&r, &data[4 * f + 2], 2);
      run = l == 0 && r == 0 ? run + 1 : 0;
      heard[f + 1] = heard[f] + 1;
      // A run long enough to be silence is taken back from its start.
      if (run == kSilentRun) heard[f + 1] -= std::uint32_t(kSilentRun);
      else if (run > kSilentRun) heard[f + 1] -= 1;
    }
    std::vector<double> at;
    for (const TClockSample& s : ASamples)
      at.push_back(heard[std::min(frames, std::size_t(s.soundBytes) / 4)] * 4 / kSoundBytesPerSecond);
    return at;
  }

  std::string soundFile_;
};

// A video whose pictures start a second after its sound: the first picture
// starts the sound, then the pictures wait until the sound reaches them and
// go with it. From two seconds of sound on (the time the pictures take to
// wait a second at twice their pace), no picture is shown half a second or
// more ahead of the sound; a video that ignored the sound would be a whole
// second ahead all along.
TEST_F(PlayerClockTest, PicturesOfAVideoStartingAfterItsSoundWaitForTheSound) {
  const std::string clip = ClockClip("clock-late.mkv", 6, 1);
  ASSERT_TRUE(player_->Open(S(clip), nullptr, false)) << U8(player_->LastErrMsg());
  std::vector<TClockSample> samples;
  ASSERT_TRUE(Watch(samples));
  player_->Stop(true);
  const std::vector<double> sound = SoundPositions(samples);
  int looked = 0;
  double mostAhead = -1e9;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (sound[i] < 2.5 || sound[i] > 5.5) continue;
    ++looked;
    mostAhead = std::max(mostAhead, samples[i].picture - sound[i]);
  }
  ASSERT_GE(looked, 10) << "samples while the sound played from 2.5 s to 5.5 s: " << samples.size() << " in all";
  RecordProperty("most_ahead_ms", std::to_string(int(mostAhead * 1000)));
  EXPECT_LT(mostAhead, 0.5) << "seconds the pictures ran ahead of the sound";
}

// Pictures that take 100 ms each to hand over (the frame hook holds them)
// at 25 a second: late pictures are dropped, and the decoder leaves more of
// them undecoded, so that the pictures keep up with the sound: from 4 s of
// sound on they are less than 1.5 s behind it. Without dropping they would
// fall 0.6 s behind for every second of sound, 2.4 s at 4 s.
TEST_F(PlayerClockTest, LatePicturesAreDroppedSoThatASlowVideoKeepsUpWithTheSound) {
  const std::string clip = ClockClip("clock-av.mkv", 6, 0);
  player_->SetHook(true);
  player_->OnHook = [](rtl::TObject*, gdi::TBitmap*, int64_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  ASSERT_TRUE(player_->Open(S(clip), nullptr, false)) << U8(player_->LastErrMsg());
  std::vector<TClockSample> samples;
  ASSERT_TRUE(Watch(samples));
  player_->Stop(true);
  const std::vector<double> sound = SoundPositions(samples);
  int looked = 0;
  double mostBehind = -1e9;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (sound[i] < 4 || sound[i] > 5.5) continue;
    ++looked;
    mostBehind = std::max(mostBehind, sound[i] - samples[i].picture);
  }
  ASSERT_GE(looked, 10) << "samples while the sound played from 4 s to 5.5 s: " << samples.size() << " in all";
  RecordProperty("most_behind_ms", std::to_string(int(mostBehind * 1000)));
  RecordProperty("dropped", std::to_string(player_->FramesDropped()));
  EXPECT_LT(mostBehind, 1.5) << "seconds the pictures fell behind the sound";
  EXPECT_GT(player_->FramesDropped(), 0);
}

// A pause of two seconds delays the pictures after it by as much: play goes
// on from the picture it stopped at, at the pictures' own pace. The
// pictures' timer not moved on by the pause would leave the pictures after
// it two seconds late: the player drops them to catch up, and its next second
// and a half of pictures goes by in a fraction of that. A busy machine only
// makes that time longer (how many pictures it drops says little: a starved
// player drops some anyway).
TEST_F(PlayerClockTest, PicturesAfterAPauseAreNotLate) {
  const std::string clip = ClockClip("clock-av.mkv", 6, 0);
  ASSERT_TRUE(player_->Open(S(clip), nullptr, false)) << U8(player_->LastErrMsg());
  std::vector<TClockSample> samples;
  ASSERT_TRUE(Watch(samples, [&] { return !samples.empty() && samples.back().picture >= 1.5; }));
  player_->Pause();
  ASSERT_TRUE(rec_.WaitState(psPause));
  const int64_t droppedBefore = player_->FramesDropped();
  int64_t pausedAt = -1;
  player_->CurrentFrame(pausedAt);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the pause itself, not a wait for an event
  player_->Resume();
  const auto resumed = std::chrono::steady_clock::now();
  samples.clear();
  ASSERT_TRUE(Watch(samples, [&] { return !samples.empty() && samples.back().picture >= pausedAt / 1e6 + 1.5; }));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
  const int64_t droppedAfter = player_->FramesDropped() - droppedBefore;
  player_->Stop(true);
  ASSERT_FALSE(samples.empty());
  RecordProperty("dropped_before_pause", std::to_string(droppedBefore));
  RecordProperty("dropped_after_pause", std::to_string(droppedAfter));
  RecordProperty("resumed_pace_ms", std::to_string(int(took * 1000)));
  EXPECT_LT(samples.front().picture, pausedAt / 1e6 + 0.5) << "play went on from " << samples.front().picture
                                                            << " s after pausing at " << pausedAt / 1e6 << " s";
  EXPECT_GE(took, 1.2) << "seconds the next 1.5 s of pictures took to show after the pause; "
                       << droppedAfter << " dropped";
}

}  // namespace
