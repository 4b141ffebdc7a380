// Snapshot names and files in each picture type.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "app/options/Snapshot.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Strings.h"
#include "tests/support/PrivateMounts.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using rtl::U8;

TEST(Snapshot, NamesTakeTheFirstFreeNumber) {
  std::set<std::string> existing = {"/snap/trip_1.jpg", "/snap/trip_2.jpg"};
  auto taken = [&](const rtl::String& n) { return existing.count(U8(n)) > 0; };
  EXPECT_EQ(U8(SnapshotFileName(u"/snap", u"/video/trip.avi", TSnapshotPicture::Jpg, taken)), "/snap/trip_3.jpg");
  existing.erase("/snap/trip_1.jpg");
  EXPECT_EQ(U8(SnapshotFileName(u"/snap", u"/video/trip.avi", TSnapshotPicture::Jpg, taken)), "/snap/trip_1.jpg");
  EXPECT_EQ(U8(SnapshotFileName(u"/snap", u"/v/旅行.x.mkv", TSnapshotPicture::Gif, taken)), "/snap/旅行.x_1.gif");
  EXPECT_EQ(U8(SnapshotFileName(u"/snap", u"noext", TSnapshotPicture::Png, taken)), "/snap/noext_1.png");
}

TEST(Snapshot, EachPictureTypeIsWrittenAndReadsBack) {
  std::string pattern = (fs::temp_directory_path() / "snapshot-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  gdi::TBitmap frame;
  frame.SetSize(32, 24);
  frame.Canvas()->Brush()->SetColor(0x0000FF);
  frame.Canvas()->FillRect({0, 0, 32, 24});
  const rtl::String folder = rtl::Utf8ToString(dir.string());
  for (TSnapshotPicture p : {TSnapshotPicture::Bmp, TSnapshotPicture::Jpg, TSnapshotPicture::Gif,
                             TSnapshotPicture::Png}) {
    const rtl::String name = SaveSnapshot(frame, folder, u"/v/clip.mp4", p);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(U8(name), dir.string() + "/clip_1" + U8(PictureExtension(p)));
    gdi::TPicture back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.Width(), 32);
    EXPECT_EQ(back.Height(), 24);
  }
  EXPECT_EQ(U8(SaveSnapshot(frame, folder, u"/v/clip.mp4", TSnapshotPicture::Bmp)), dir.string() + "/clip_2.bmp");
  gdi::TBitmap empty;
  EXPECT_TRUE(SaveSnapshot(empty, folder, u"/v/clip.mp4", TSnapshotPicture::Bmp).empty());
  fs::remove_all(dir);
}

// A snapshot is made new: a link at the next name, leading nowhere, takes
// that name and is neither followed nor replaced; a snapshot that cannot be
// written leaves no file and says why in the user's words.
TEST(Snapshot, NoLinkIsFollowedAndAFailureLeavesNothing) {
  std::string pattern = (fs::temp_directory_path() / "snapshot-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::create_directories(dir / "snap");
  fs::create_symlink(dir / "elsewhere.png", dir / "snap" / "clip_1.png");
  gdi::TBitmap frame;
  frame.SetSize(8, 8);
  const rtl::String folder = rtl::Utf8ToString((dir / "snap").string());
  EXPECT_EQ(U8(SaveSnapshot(frame, folder, u"/v/clip.mp4", TSnapshotPicture::Png)), (dir / "snap" / "clip_2.png").string());
  EXPECT_FALSE(fs::exists(dir / "elsewhere.png"));
  EXPECT_TRUE(fs::is_symlink(dir / "snap" / "clip_1.png"));

  const rtl::String gone = rtl::Utf8ToString((dir / "gone").string());
  try {
    SaveSnapshot(frame, gone, u"/v/clip.mp4", TSnapshotPicture::Png);
    FAIL() << "no error";
  } catch (const ESnapshotError& e) {
    EXPECT_EQ(U8(e.Message()), "快照目录不存在（已被移动、改名或删除）");
  }
  fs::remove_all(dir);
}

// A snapshot onto a small disk (a tmpfs of 64 KiB, mounted in a mount
// namespace of the test's own) that fills: before the picture's first byte,
// or halfway through it. The snapshot fails saying the disk is full and
// leaves nothing in the folder, above all no half-written picture under a
// name that looks whole; the names stay free, so the next snapshot that fits
// takes the first. A picture that fits is written whole on the same disk.
TEST(Snapshot, ADiskThatFillsLeavesNoHalfWrittenPicture) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  std::string pattern = (fs::temp_directory_path() / "snapshot-full-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path disk = dir / "disk";
  fs::create_directories(disk);
  if (::mount("tvl-snapshot", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    const int error = errno;
    fs::remove_all(dir);
    GTEST_SKIP() << "no usable /dev/fuse or loop device: no disk of the test's own can be mounted here: "
                 << std::strerror(error);
  }
  const fs::path snap = disk / "snap";
  fs::create_directories(snap);
  const rtl::String folder = rtl::Utf8ToString(snap.string());
  auto frameOf = [](int AWidth, int AHeight) {
    auto frame = std::make_unique<gdi::TBitmap>();
    frame->SetSize(AWidth, AHeight);
    frame->Canvas()->Brush()->SetColor(0x20A0E0);
    frame->Canvas()->FillRect({0, 0, AWidth, AHeight});
    return frame;
  };
  auto listing = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(snap)) names.insert(e.path().filename().string());
    return names;
  };
  // Fills the disk up to AFree bytes (a page's worth either way) with a file
  // beside the snapshot folder, or frees it again (-1).
  auto fill = [&](long AFree) {
    fs::remove(disk / "filler");
    if (AFree < 0) return;
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string page(4096, 'x');
    for (long room = 64 * 1024; room > AFree && filler.write(page.data(), long(page.size())).flush(); room -= 4096) {
    }
  };
  struct {
    const char* What;
    long Free;       // bytes left on the disk
    int Width, Height;
    TSnapshotPicture Picture;
    bool Fits;
  } cases[] = {
      {"a full disk", 0, 64, 48, TSnapshotPicture::Bmp, false},
      {"a disk that fills halfway through the picture", 32 * 1024, 160, 120, TSnapshotPicture::Bmp, false},
      {"a picture that fits", 32 * 1024, 16, 16, TSnapshotPicture::Png, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    fill(c.Free);
    const std::set<std::string> before = listing();
    auto frame = frameOf(c.Width, c.Height);
    rtl::String name, why;
    try {
      name = SaveSnapshot(*frame, folder, u"/v/clip.mp4", c.Picture);
    } catch (const ESnapshotError& e) {
      why = e.Message();
    }
    if (!c.Fits) {
      EXPECT_EQ(U8(why), "快照目录所在的磁盘已满");
      EXPECT_TRUE(name.empty());
      EXPECT_EQ(listing(), before) << "a half-written picture stayed in the folder";
      continue;
    }
    ASSERT_TRUE(why.empty()) << U8(why);
    EXPECT_EQ(U8(name), (snap / ("clip_1" + U8(PictureExtension(c.Picture)))).string());
    gdi::TPicture back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.Width(), c.Width);
    EXPECT_EQ(back.Height(), c.Height);
    fs::remove(rtl::StringToFileName(name));
  }
  ::umount2(disk.c_str(), MNT_DETACH);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace app
