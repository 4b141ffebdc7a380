// The real program on a private bare Xvfb (skips without one or without
// FUSE), its settings folder on a card that stops answering once the window
// is up, and no XDG_RUNTIME_DIR: the sound system then looks for its own
// folder beside the settings, on the card. A local clip with sound chosen
// then (the preview opens it anew): the window answers every ping and the
// clip's pictures show while the card still hangs (its sound waits for the
// card beside them), and the window closes once the card answers again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

// The player's screen (client coordinates of the main window), 200 x 150.
constexpr int kSoundScreenLeft = 8 + 521 + 8 + 30, kSoundScreenTop = kQueueTop + kQueueH + kMargin + 28;
constexpr int kSoundScreenW = 200, kSoundScreenH = 150;

class PreviewSoundX11Test : public ProgramX11Test {
 protected:
  PreviewSoundX11Test() : ProgramX11Test("mainform-preview-sound-x11") {}
};

TEST_F(PreviewSoundX11Test, APreviewWhileTheSettingsCardHangsLeavesEveryPingAnswered) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path config = fs::path(card.Folder()) / "config", clip = home / "sound.avi", other = home / "other.avi";
  fs::create_directories(config);
  ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                    "testsrc=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 "
                                    "-c:v mpeg4 -q:v 2 -c:a mp2 '" + clip.string() + "' >/dev/null 2>&1"),
            0);
  ASSERT_TRUE(MakeMpeg4Clip(other, 1, "testsrc2"));
  // The program's environment: the sound system's folder is not given.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  const std::string savedDriver = driver ? driver : "";
  unsetenv("SDL_AUDIODRIVER");
  {
    TProgram app(x, home, "tavrel-converter", {{"XDG_CONFIG_HOME", config.string()}});
    if (runtime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (driver) setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    ASSERT_NE(app.Dpy(), nullptr);
    ASSERT_TRUE(app.Find({}, 0, 0));
    ASSERT_TRUE(app.AddFile(clip));
    ASSERT_TRUE(app.AddFile(other));
    ASSERT_TRUE(card.Hang());
    ASSERT_TRUE(testsupport::CardLooksWait(config.string()));
    // The clip's row chosen: the preview opens it, with its sound.
    app.Click(kQueueListLeft + 60, kQueueListTop + kQueueHeaderH + kQueueRowH / 2);
    const Window main = Window(std::stoul(app.MainWindow()));
    // A ping left unanswered is a window held by the card: the rest would
    // wait as long each, so the first one tells.
    int answered = 0;
    while (answered < 10 && PingAnswered(app.Dpy(), main, answered + 1, testsupport::kWindowAnswerMs)) ++answered;
    app.Screenshot("mainform_x11_preview_sound_card_hangs.png");
    EXPECT_EQ(answered, 10) << "ping " << answered + 1 << " was not answered within "
                            << testsupport::kWindowAnswerMs / 1000 << " s: the window waits on the settings' card";
    // The sound's open waits for the card; the pictures do not.
    const bool shown = WaitFor([&] {
      const TPixels p = app.Grab(app.X(kSoundScreenLeft + kSoundScreenW / 2),
                                 app.Y(kSoundScreenTop + kSoundScreenH / 2), 1, 1);
      return !p.empty() && p[0] != 0;
    });
    app.Screenshot("mainform_x11_preview_pictures_while_the_sound_waits.png");
    EXPECT_TRUE(shown) << "the clip's picture is not on the player's screen while the card hangs";
    card.Resume();
    EXPECT_TRUE(app.Close());
  }
}

}  // namespace
