// Snapshot names and files in each picture type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/options/Snapshot.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Strings.h"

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

}  // namespace
}  // namespace app
