// Settings of a queued file between the Video_ fields, the task options and
// the row's cells; the open dialogs' filter and the folder listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/queue/QueueOptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/ChildProcess.h"

namespace app {
namespace {

using rtl::String;
using rtl::U8;

// Follows a file's settings from the profile fields to the task options, into the text cells of a
// queue row, and back into options when a start rebuilds the task. ResetFields gives those tests a
// known beginning, so that a test sets just the fields it is about. The later tests check the open
// dialog's filter string and list real folders: their fixture makes a temporary directory for each
// test and removes it afterwards.
tables::TVideoFields ResetFields() {
  tables::TVideoFields v;
  v.Reset();
  return v;
}

TEST(AddedFileOptions, VideoFieldsBecomeOutputOptions) {
  tables::TVideoFields v = ResetFields();
  engine::TOutputOptions out;
  // With reset fields the options come out unset: an empty codec, a bit rate of -1, the ignore
  // target. The volume is the exception, with 256 as its neutral value.
  VideoFieldsToOutputOptions(v, out);
  EXPECT_EQ(out.VideoCodec, u"");
  EXPECT_EQ(out.VideoBitrate, -1);
  EXPECT_EQ(out.AudioVolume, 256);
  EXPECT_EQ(out.NormType, engine::ntAuto);
  EXPECT_EQ(out.TargetType, engine::ttIgnore);

  v.Video_VideoCodec = u"libx264";
  v.Video_AudioCodec = u"aac";
  v.Video_AudioChannels = u"2";
  v.Video_AudioSampleRate = u"44100";
  v.Video_FrameSize = u"320*240";
  v.Video_FrameRate = u"29.97";
  v.Video_FrameAspectRatio = u"4:3";
  v.Video_VideoTag = u"XVID";
  v.Video_TargetType = u"dvd";
  v.Video_NormType = u"PAL";
  v.Video_AudioVolume = u"200";
  v.Video_VideoBitrate = 816000;
  v.Video_AudioBitrate = -1000;
  v.Video_DisableVideo = true;
  // Cleared so that no value left by the first conversion can satisfy the checks below.
  out = {};
  VideoFieldsToOutputOptions(v, out);
  EXPECT_EQ(out.VideoCodec, u"libx264");
  // No field holds the preset: it is derived from the codec name, libx264 giving libx264-default.
  // The mpeg4 codec further down gives none.
  EXPECT_EQ(out.VideoPreset, u"libx264-default");
  EXPECT_EQ(out.AudioCodec, u"aac");
  EXPECT_EQ(out.AudioChannels, 2);
  EXPECT_EQ(out.AudioSampleRate, 44100);
  EXPECT_EQ(out.FrameSize, u"320*240");
  EXPECT_EQ(out.FrameRate, u"29.97");
  EXPECT_EQ(out.FrameAspectRatio, u"4:3");
  EXPECT_EQ(out.VideoTag, u"XVID");
  EXPECT_EQ(out.TargetType, engine::ttDVD);
  EXPECT_EQ(out.NormType, engine::ntPAL);
  EXPECT_EQ(out.AudioVolume, 200);
  EXPECT_EQ(out.VideoBitrate, 816000);
  EXPECT_EQ(out.AudioBitrate, -1) << "-1000 leaves the bit rate to the target";
  EXPECT_TRUE(out.DisableVideo);

  // Target names are matched with regard to case: dvd was accepted above, while DVD falls back to
  // no target.
  const std::vector<std::pair<const char16_t*, engine::TOptionTargetType>> targets = {
      {u"vcd", engine::ttVCD}, {u"svcd", engine::ttSVCD}, {u"DVD", engine::ttIgnore}};
  for (auto [text, target] : targets) {
    v.Video_TargetType = text;
    v.Video_VideoCodec = u"mpeg4";
    v.Video_AudioChannels = u"two";  // no number: left unset
    out = {};
    VideoFieldsToOutputOptions(v, out);
    EXPECT_EQ(out.TargetType, target) << U8(text);
    EXPECT_EQ(out.VideoPreset, u"");
    EXPECT_EQ(out.AudioChannels, -1);
  }
}

TEST(AddedFileOptions, NewRowCarriesTheProfileAndRebuildsTheSameTask) {
  // The cases differ in what the row must carry through: a disabled video without a codec, a
  // target with a norm, and a codec that brings a preset.
  struct Case {
    const char* name;
    const char16_t* codec;
    const char16_t* ext;
    bool noVideo;
    const char16_t* target;
    const char16_t* norm;
  } cases[] = {{"audio only", u"", u".mp3", true, u"", u""},
               {"dvd", u"mpeg2video", u".vob", false, u"dvd", u"PAL"},
               {"x264", u"libx264", u".mp4", false, u"", u"NTSC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables::TVideoFields v = ResetFields();
    v.Video_VideoCodec = c.codec;
    v.Video_AudioCodec = u"libmp3lame";
    v.Video_AudioChannels = u"2";
    v.Video_AudioSampleRate = u"44100";
    v.Video_FileExt = c.ext;
    v.Video_DisableVideo = c.noVideo;
    v.Video_TargetType = c.target;
    v.Video_NormType = c.norm;
    v.Video_VideoTag = u"XVID";
    v.Video_AudioBitrate = 128000;
    engine::TOutputOptions out;
    VideoFieldsToOutputOptions(v, out);
    // The path is not among the profile fields, so it is set after the conversion. The row shows
    // only its last part, clip 1 with the extension.
    out.FileName = String(u"/home/u/输出/clip 1") + c.ext;

    TAddedFile file;
    // 3725.5 s, shown as 01:02:05 with the half second cut.
    file.DurationMicroseconds = 3725500000;
    file.SizeBytes = 11010048;
    // Counted from zero here and from one in the cell, which reads 3.
    file.TaskIndex = 2;
    file.CategoryIndex = 15;
    file.FormatIndex = 11;
    file.Presets = {0, 3, 10, 0, 9, 4};
    const TQueueCells cells = AddedRowCells(file, out, v);
    EXPECT_EQ(U8(cells[qcDuration]), "01:02:05");
    EXPECT_EQ(U8(cells[qcSize]), "10.5MB");
    EXPECT_EQ(cells[qcOutputName], String(u"clip 1") + c.ext);
    // The cells that report a running conversion start blank.
    for (int i : {qcProgress, qcFps, qcCurrentTime, qcConvertedSize}) EXPECT_EQ(cells[i], u"") << i;
    EXPECT_EQ(U8(cells[qcTaskNumber]), "3");
    EXPECT_EQ(U8(cells[qcCategory]), "1611");
    EXPECT_EQ(U8(cells[qcPresetChoices]), "000310000904");
    EXPECT_EQ(U8(cells[qcAudioChannels]), "2");
    EXPECT_EQ(U8(cells[qcAudioBitrate]), "128000");
    // The profile sets no video bit rate, and the cell keeps the unset value as the text -1
    // instead of staying empty.
    EXPECT_EQ(U8(cells[qcVideoBitrate]), "-1");
    EXPECT_EQ(cells[qcFileExt], c.ext);
    EXPECT_EQ(U8(cells[qcDisableVideo]), c.noVideo ? "True" : "False");
    EXPECT_EQ(cells[qcTargetType], c.target);
    EXPECT_EQ(cells[qcNormType], c.norm);

    // Starting rebuilds the task from the row into a slot that held
    // another file's settings: the row's own profile wins.
    engine::TOutputOptions slot;
    // The opposite of the case's own value, so a flag that is not overwritten fails the comparison
    // below.
    slot.DisableVideo = !c.noVideo;
    slot.TargetType = engine::ttVCD;
    slot.NormType = engine::ntNTSC;
    slot.VideoTag = u"DIVX";
    RowCellsToOutputOptions(cells, slot);
    EXPECT_EQ(slot.DisableVideo, out.DisableVideo);
    EXPECT_EQ(slot.NormType, out.NormType);
    EXPECT_EQ(slot.TargetType, out.TargetType) << "an empty target cell leaves no target of an earlier file";
    EXPECT_EQ(slot.VideoCodec, out.VideoCodec);
    // A row without a video codec must end with no preset.
    EXPECT_EQ(slot.VideoPreset, *c.codec ? out.VideoPreset : String());
    // The libx264 row loses its tag in the rebuild, although the profile set XVID; the other rows
    // keep theirs, even the one without video.
    EXPECT_EQ(slot.VideoTag, String(c.codec) == u"libx264" ? u"" : u"XVID");
    EXPECT_EQ(slot.AudioBitrate, 128000);
    EXPECT_EQ(slot.AudioSampleRate, 44100);
  }
}

// Starting builds the task from the row alone: an empty cell, "keep
// original" included, leaves its option unset (the source's value, the
// container's default codec), whatever an earlier file, format or start left
// in the slot; only the slot's state and the row's output path stay.
TEST(AddedFileOptions, StartBuildsFromTheRowAloneOnAClearedSlot) {
  // The cells stay empty except for the audio bit rate, whose -1000 is a valid number that still
  // means unset.
  TQueueCells cells;
  cells[qcAudioBitrate] = u"-1000";
  engine::TOutputOptions slot;
  // This field carries the slot's state, so the rebuild must leave it alone while it clears the
  // settings around it.
  slot.AudioLanguage = u"Full";
  slot.FileName = u"/home/u/输出/clip_1.mp4";
  slot.VideoCodec = u"libx264";
  slot.VideoPreset = u"libx264-default";
  slot.AudioCodec = u"libmp3lame";
  slot.AudioChannels = 1;
  slot.AudioSampleRate = 22050;
  slot.AudioBitrate = 64000;
  slot.VideoBitrate = 500000;
  slot.FrameSize = u"352*288";
  slot.FrameRate = u"15.00";
  slot.FrameAspectRatio = u"4:3";
  slot.FileExt = u".mp4";
  slot.VideoTag = u"XVID";
  slot.DisableVideo = true;
  slot.TargetType = engine::ttDVD;
  slot.NormType = engine::ntPAL;
  slot.TimeLength = 5000000;
  RowCellsToOutputOptions(cells, slot);
  // Unset numbers are compared with what the engine itself initialises, so this test need not
  // repeat those defaults.
  engine::TOutputOptions fresh;
  engine::InitOutputOptions(fresh);
  EXPECT_EQ(slot.AudioLanguage, u"Full");
  EXPECT_EQ(slot.FileName, u"/home/u/输出/clip_1.mp4");
  EXPECT_EQ(slot.VideoCodec, u"");
  EXPECT_EQ(slot.VideoPreset, u"");
  EXPECT_EQ(slot.AudioCodec, u"");
  EXPECT_EQ(slot.AudioChannels, fresh.AudioChannels);
  EXPECT_EQ(slot.AudioSampleRate, fresh.AudioSampleRate);
  EXPECT_EQ(slot.AudioBitrate, fresh.AudioBitrate);
  EXPECT_EQ(slot.VideoBitrate, fresh.VideoBitrate);
  EXPECT_EQ(slot.FrameSize, u"");
  EXPECT_EQ(slot.FrameRate, u"");
  EXPECT_EQ(slot.FrameAspectRatio, u"");
  EXPECT_EQ(slot.FileExt, u"");
  EXPECT_EQ(slot.VideoTag, u"");
  EXPECT_FALSE(slot.DisableVideo) << "only \"True\" disables the video";
  EXPECT_EQ(slot.TargetType, engine::ttIgnore);
  EXPECT_EQ(slot.NormType, engine::ntAuto);
  EXPECT_EQ(slot.TimeLength, fresh.TimeLength);
  EXPECT_EQ(slot.AudioVolume, 256);
}

// A number cell that holds no number refuses the start (the start command
// shows the error and starts nothing) instead of converting with a value
// the row does not show.
TEST(AddedFileOptions, StartRefusesANumberCellWithoutANumber) {
  for (int cell : {int(qcAudioChannels), int(qcVideoBitrate), int(qcAudioBitrate), int(qcSampleRate)}) {
    TQueueCells cells;
    // A valid number first, then the bad text over the cell under test. When that cell is the
    // audio bit rate itself, the second write must win, so the order matters.
    cells[qcAudioBitrate] = u"-1000";
    cells[std::size_t(cell)] = u"fast";
    engine::TOutputOptions slot;
    // The empty number cells do not throw, as the test above shows, so the error comes from the
    // word fast.
    EXPECT_THROW(RowCellsToOutputOptions(cells, slot), rtl::EConvertError) << cell;
  }
}

TEST(OpenDialogFilter, FortyTwoPairsAsWritten) {
  const String f = OpenDialogFilter();
  // A pair is written as text, bar, mask, bar. That makes two bars for each pair and one at the
  // very end.
  EXPECT_EQ(std::count(f.begin(), f.end(), u'|'), 2 * kOpenDialogFilterPairs);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(f.rfind(u"所有文件格式 (*.*)|*.*|", 0), 0u);
  EXPECT_EQ(f.back(), u'|');
  EXPECT_NE(f.find(u"*.SWF;*.FLAC;*.M4A"), String::npos) << "the two halves of the second mask join";
  // The ideographic space U+3000 before the bracket belongs to the text, as does the plain space
  // inside the bracket of the next entry.
  EXPECT_NE(f.find(u"|Flac无损压缩音频格式\u3000(*.flac)|*.flac|"), String::npos);
  EXPECT_NE(f.find(u"|微软数字视频格式( *.dvr-ms)|"), String::npos);
  EXPECT_NE(f.find(u"|AIFF音频编码格式(*.aif; *.aiff)|*.aif; *.aiff|"), String::npos);
}

// Gives each test an empty folder of its own. Tests that do not care about order go through Names;
// those about order or failure call GetFilenames directly.
class FolderListing : public ::testing::Test {
 protected:
  // mkdtemp writes the final name into the array, which therefore must be a writable copy and not
  // a pointer to the literal.
  void SetUp() override {
    char tmpl[] = "/tmp/tvl-listing-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
  }
  // Removes recursively, since tests leave subfolders, pipes and sockets behind. Links are removed
  // themselves and not followed, so the device one of them names is untouched.
  void TearDown() override { testsupport::RunCommand(("rm -rf '" + dir_ + "'").c_str()); }
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // listing runs.
  void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
  // Returns the listed names without the folder and sorted by bytes, which hides the order
  // GetFilenames chose. A listing that gives no value fails the test and counts as empty.
  std::vector<std::string> Names(const char16_t* mask) {
    auto list = GetFilenames(rtl::FileNameToString(dir_), mask);
    EXPECT_TRUE(list);
    std::vector<std::string> names;
    for (const String& s : list.value_or(std::vector<String>{})) {
      const std::string path = rtl::StringToFileName(s);
      // Checked before the cut below, which removes the folder's length plus one slash without
      // looking at what it removes.
      EXPECT_EQ(path.rfind(dir_ + "/", 0), 0u) << path;
      names.push_back(path.substr(dir_.size() + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Path of the test's folder, without a slash at the end; the helpers add it.
  std::string dir_;
};

TEST_F(FolderListing, FilesOnlyHiddenIncludedSubfoldersNotEntered) {
  Touch("片段 一.mp4");
  Touch("README");
  Touch(".hidden.avi");
  Touch("CLIP.MP4");
  // The byte ff is not valid UTF-8. The name must survive the way into a String and back to the
  // same bytes, or the listed file could not be opened.
  Touch(std::string("bad\xff") + ".mp4");
  // The folder's name fits the mask, so it is left out for being a folder, and the file inside
  // shows that the listing does not descend.
  ASSERT_EQ(mkdir((dir_ + "/sub.mp4").c_str(), 0755), 0);
  std::ofstream(dir_ + "/sub.mp4/inner.mp4") << "x";
  ASSERT_EQ(symlink("sub.mp4", (dir_ + "/link-to-folder").c_str()), 0);
  // A link that leads nowhere is listed, unlike the link to a folder above.
  ASSERT_EQ(symlink("missing", (dir_ + "/dangling.mp4").c_str()), 0);
  // A conversion's unfinished output, and names only near its pattern.
  Touch("CLIP.MP4.part");
  // Unfinished output is recognised with or without a number before .part; the ending .parts on
  // the next line is an ordinary name.
  Touch("CLIP.MP4.1.part");
  Touch("near.mp4.parts");

  const std::vector<std::string> all = {".hidden.avi", "near.mp4.parts", "CLIP.MP4", "README", std::string("bad\xff") + ".mp4",
                                        "dangling.mp4", "片段 一.mp4"};
  std::vector<std::string> sorted = all;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Names(u"*.*"), sorted) << "*.* also lists names without a dot";
  EXPECT_EQ(Names(u"*"), sorted);
  std::vector<std::string> mp4 = {"CLIP.MP4", std::string("bad\xff") + ".mp4", "dangling.mp4", "片段 一.mp4"};
  std::sort(mp4.begin(), mp4.end());
  // The mask ignores case, so it finds CLIP.MP4 as well as the lower-case names. It must also
  // match to the end, which leaves out near.mp4.parts.
  EXPECT_EQ(Names(u"*.Mp4"), mp4);
}

// Only what may be a video file is listed: regular files and links to them.
// A pipe's open waits for a writer, a socket's fails, a device's reads for
// ever; none of them is listed, nor a link to one.
TEST_F(FolderListing, RegularFilesAndLinksToThemOnly) {
  Touch("a.avi");
  ASSERT_EQ(symlink("a.avi", (dir_ + "/link-to-a.avi").c_str()), 0);
  // Nobody writes to this pipe, so a listing that opened entries for reading to examine them would
  // hang here.
  ASSERT_EQ(mkfifo((dir_ + "/b.avi").c_str(), 0644), 0);
  ASSERT_EQ(symlink("b.avi", (dir_ + "/link-to-pipe.avi").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir_ + "/zero.avi").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = dir_ + "/c.avi";
  // A socket address has a small fixed array for its path; a longer one would be cut by snprintf
  // and bound under another name.
  ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", sockPath.c_str());
  // Binding alone creates the socket's entry in the folder; nothing has to listen on it.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  EXPECT_EQ(Names(u"*.*"), (std::vector<std::string>{"a.avi", "link-to-a.avi"}));
  EXPECT_EQ(Names(u"*.avi"), (std::vector<std::string>{"a.avi", "link-to-a.avi"}));
  close(sock);
}

// Listed as the open dialog sorts them, whatever order the directory keeps:
// without regard to case, runs of digits by their value.
TEST_F(FolderListing, NamesInTheOpenDialogsOrder) {
  // 2, 3, 8, 10 and 100 rise by value although their spellings do not. clip10 and clip010b tie at
  // ten, so what follows the digits decides: the dot comes before the b.
  const std::vector<std::string> order = {"a.txt", "Clip2.avi", "clip03.avi", "CLIP8.avi", "clip10.avi",
                                          "clip010b.avi", "Clip100.avi", "片段.mp4"};
  // Created out of order, so that a listing in order of creation would fail.
  for (const char* name : {"clip10.avi", "片段.mp4", "CLIP8.avi", "a.txt", "Clip100.avi", "clip03.avi",
                                  "clip010b.avi", "Clip2.avi"})
    Touch(name);
  // Called directly because Names sorts its result and would hide the order under test.
  auto list = GetFilenames(rtl::FileNameToString(dir_), u"*.*");
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const String& s : *list) names.push_back(rtl::StringToFileName(s).substr(dir_.size() + 1));
  EXPECT_EQ(names, order);
}

TEST_F(FolderListing, MissingOrUnreadableFolderGivesNothing) {
  // A folder that cannot be listed gives no value at all, which a caller can tell from an empty
  // list.
  EXPECT_FALSE(GetFilenames(rtl::FileNameToString(dir_ + "/none"), u"*.*"));
  EXPECT_FALSE(GetFilenames(u"", u"*.*"));
  Touch("file");
  EXPECT_FALSE(GetFilenames(rtl::FileNameToString(dir_ + "/file"), u"*.*"));
  // The parent folder still lists normally, so the refusal above is due to the path naming a file.
  EXPECT_TRUE(Names(u"*.*") == std::vector<std::string>{"file"});
  // Root may read a folder whatever its mode, so the locked folder proves something only for other
  // users.
  if (geteuid() != 0) {
    ASSERT_EQ(mkdir((dir_ + "/locked").c_str(), 0), 0);
    EXPECT_FALSE(GetFilenames(rtl::FileNameToString(dir_ + "/locked"), u"*.*"));
  }
}

}  // namespace
}  // namespace app
