// Task list: adding tasks, inputs and outputs with records or text, list
// changes, limits and refusals, against real media files.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "FFmpegVCLTestSupport.h"
#include "engine/FFmpegVCL.h"
#include "engine/MyUtils.h"

namespace {

using engine::TFFmpegVCL;
using engine::TInputOptions;
using engine::TOutputOptions;
using tasklisttest::U;

// googletest builds a new fixture object for each test, so a test starts with an empty task list
// of its own. Members are destroyed in reverse order, the component before the folder its outputs
// were written to.
class TaskListTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite and so before any component is built.
  static void SetUpTestSuite() { tasklisttest::LoadTranscoderLibraries(); }
  std::string Clip() { return tasklisttest::Fixtures::Get().Clip(0.2); }
  rtl::String Out(const std::string& AName) { return U(dir_ / AName); }

  enginetest::TempDir dir_;
  TFFmpegVCL vcl_{nullptr};
};

// Hands the message back as text so a test can compare the whole of it. A call that raises nothing
// gives a text that matches no expected message, and an exception of another kind passes through
// and fails the test.
template <class F>
std::string RaisedMessage(F AOp) {
  try {
    AOp();
  } catch (const rtl::Exception& e) {
    return rtl::U8(e.Message());
  }
  return "(nothing raised)";
}

TEST_F(TaskListTest, TasksAreIndexedInOrderAndMoveDownOnRemoval) {
  EXPECT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 0);
  EXPECT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 1);
  EXPECT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 2);
  // Indexes shift but the task objects stay put, so their addresses show which task moved.
  // Removing index 0 leaves second, third; the exchange makes that third, second.
  engine::TFFmpeg* second = vcl_.Task(1);
  engine::TFFmpeg* third = vcl_.Task(2);
  vcl_.RemoveTask(0);
  EXPECT_EQ(vcl_.TasksCount(), 2);
  EXPECT_EQ(vcl_.Task(0), second);
  vcl_.Exchange(0, 1);
  EXPECT_EQ(vcl_.Task(0), third);
  EXPECT_EQ(vcl_.Task(1), second);
  // Removed beside: out of the list at once, the others in their order.
  EXPECT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 2);
  // The list is now third, second, fourth; taking out index 1 drops second and moves fourth from 2
  // to 1.
  engine::TFFmpeg* fourth = vcl_.Task(2);
  vcl_.RemoveTaskBeside(1);
  EXPECT_EQ(vcl_.TasksCount(), 2);
  EXPECT_EQ(vcl_.Task(0), third);
  EXPECT_EQ(vcl_.Task(1), fourth);

  EXPECT_EQ(RaisedMessage([&] { vcl_.RemoveTask(5); }), "List index out of bounds (5)");
  EXPECT_EQ(RaisedMessage([&] { vcl_.RemoveTaskBeside(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(vcl_.TasksCount(), 2);
  // The second index is checked as well, and the message names the index at fault, not the valid
  // one beside it.
  EXPECT_EQ(RaisedMessage([&] { vcl_.Exchange(0, -1); }), "List index out of bounds (-1)");
  // Two tasks are left, so 2 is the first index past the end.
  EXPECT_EQ(RaisedMessage([&] { vcl_.SetOutputFile(2, Out("a.avi"), engine::POutputOptions{}); }),
            "List index out of bounds (2)");
  EXPECT_EQ(RaisedMessage([&] { vcl_.GetTaskAVProbe(7, 0); }), "List index out of bounds (7)");
}

TEST_F(TaskListTest, InputThatDoesNotOpenAddsNoTask) {
  ASSERT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 0);
  for (const std::string& name :
       {tasklisttest::Fixtures::Get().Garbage(), dir_ / "missing.avi"}) {
    TInputOptions in;
    EXPECT_EQ(vcl_.AddTask(U(name), &in), -1) << name;
    EXPECT_EQ(vcl_.TasksCount(), 1);
    // Callers must tell failure by the -1: the message is not cleared by a later success, so a
    // filled one does not mean that the last call failed.
    EXPECT_FALSE(vcl_.LastErrMsg().empty());
    EXPECT_EQ(in.FileName, U(name));  // filled also on failure
  }
  // A later success leaves the message alone.
  EXPECT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 1);
  EXPECT_FALSE(vcl_.LastErrMsg().empty());
}

TEST_F(TaskListTest, RecordsAreCopiedWithTheTaskAndProbeSeesTheInput) {
  TInputOptions in;
  in.Tag = 7;
  const int task = vcl_.AddTask(U(Clip()), &in);
  ASSERT_EQ(task, 0);
  EXPECT_EQ(in.FileName, U(Clip()));
  const TInputOptions* stored = vcl_.Task(0)->InputOptions(0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Tag, 7);
  EXPECT_EQ(stored->FileName, U(Clip()));
  in.Tag = 8;  // the task keeps its own copy
  EXPECT_EQ(stored->Tag, 7);

  player::TAVProbe* probe = vcl_.GetTaskAVProbe(0, 0);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->VideoStreamCount(), 1);
  EXPECT_EQ(probe->AudioStreamCount(), 1);
  // The task has one input, so file index 1 gives null. A wrong task index raises instead, so
  // callers have to be ready for both.
  EXPECT_EQ(vcl_.GetTaskAVProbe(0, 1), nullptr);

  TOutputOptions out;
  out.FileExt = u".avi";
  ASSERT_TRUE(vcl_.SetOutputFile(0, Out("o.avi"), &out)) << rtl::U8(vcl_.LastErrMsg());
  EXPECT_EQ(out.FileName, Out("o.avi"));
  ASSERT_NE(vcl_.Task(0)->OutputOptions(0), nullptr);
  EXPECT_EQ(vcl_.Task(0)->OutputOptions(0)->FileExt, u".avi");

  // Text forms fill a fresh record.
  ASSERT_EQ(vcl_.AddTask(U(Clip()), rtl::String(u"TimeStart=100000<CRLF>f=avi")), 1);
  // The text form writes its line breaks as the literal <CRLF>. TimeStart names a field of the
  // record and lands there; f=avi names none and is kept in ExtOptions, closed by a line feed.
  EXPECT_EQ(vcl_.Task(1)->InputOptions(0)->TimeStart, 100000);
  EXPECT_EQ(vcl_.Task(1)->InputOptions(0)->ExtOptions, u"f=avi\n");
  ASSERT_TRUE(vcl_.SetOutputFile(1, Out("p.avi"), rtl::String(u"join=0<CRLF>TimeLength=50000")));
  EXPECT_TRUE(vcl_.Task(1)->OutputOptions(0)->Join);
  // TimeLength also sets the total the task reports as its output duration.
  EXPECT_EQ(vcl_.Task(1)->FTotalOutputDuration, 50000);
}

TEST_F(TaskListTest, StreamsAreNamedByAddressAndData) {
  rtl::TMemoryStream stream;
  TInputOptions in;
  EXPECT_EQ(vcl_.AddTask(&stream, u"clip", &in), -1);  // no "stream" protocol here
  // The name is "stream:", the object's address in decimal, a colon and the caller's data. It is
  // in the record even though the open that follows fails.
  EXPECT_EQ(rtl::U8(in.FileName),
            "stream:" + std::to_string(reinterpret_cast<uintptr_t>(&stream)) + ":clip");
  EXPECT_EQ(vcl_.TasksCount(), 0);
}

TEST_F(TaskListTest, RefusedOutputResetsItsRecordAndLeavesTheSlotFree) {
  ASSERT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 0);
  TOutputOptions out;
  out.FrameRate = u"fast";
  out.Tag = 3;
  EXPECT_FALSE(vcl_.SetOutputFile(0, Out("o.avi"), &out));
  EXPECT_EQ(rtl::U8(vcl_.LastErrMsg()), "Incorrect frame rate");
  // The slot still holds a record after the refusal, but a reset one: Tag reads 0, not the 3
  // passed in. No output file was added, so the next call below can fill the same slot.
  ASSERT_NE(vcl_.Task(0)->OutputOptions(0), nullptr);
  EXPECT_EQ(vcl_.Task(0)->OutputOptions(0)->Tag, 0);
  EXPECT_EQ(vcl_.Task(0)->nb_output_files(), 0);

  EXPECT_TRUE(vcl_.SetOutputFile(0, Out("o.avi"), engine::POutputOptions{}));
  EXPECT_EQ(vcl_.Task(0)->nb_output_files(), 1);

  // A format no muxer knows: the transcoder's own text.
  TOutputOptions bad;
  bad.FileFormat = u"no-such-format";
  EXPECT_FALSE(vcl_.SetOutputFile(0, Out("p.avi"), &bad));
  // Only the format name is looked for, since the words around it come from the library.
  EXPECT_NE(rtl::U8(vcl_.LastErrMsg()).find("no-such-format"), std::string::npos);
  EXPECT_EQ(vcl_.Task(0)->nb_output_files(), 1);
}

TEST_F(TaskListTest, FilesPerTaskAreLimited) {
  vcl_.SetCustomMaxFiles(1);
  ASSERT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 0);
  // Inputs and outputs are counted apart: with a limit of 1 the task is full for inputs after
  // AddTask, yet still takes one output.
  EXPECT_FALSE(vcl_.AddInputFile(0, U(Clip()), engine::PInputOptions{}));
  EXPECT_EQ(rtl::U8(vcl_.LastErrMsg()), "max input files 1 reached");
  EXPECT_TRUE(vcl_.SetOutputFile(0, Out("a.avi"), engine::POutputOptions{}));
  EXPECT_FALSE(vcl_.SetOutputFile(0, Out("b.avi"), engine::POutputOptions{}));
  EXPECT_EQ(rtl::U8(vcl_.LastErrMsg()), "max output files 1 reached");

  vcl_.SetCustomMaxFiles(2);
  ASSERT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 1);
  TInputOptions in;
  EXPECT_TRUE(vcl_.AddInputFile(1, U(Clip()), &in));
  EXPECT_EQ(vcl_.Task(1)->nb_input_files(), 2);
  ASSERT_NE(vcl_.GetTaskAVProbe(1, 1), nullptr);

  // One value below the accepted range and one above it. The setter takes both without complaint;
  // the check comes when a task is added, and it raises before the list grows.
  for (int bad : {0, 513}) {
    vcl_.SetCustomMaxFiles(bad);
    EXPECT_THROW(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), engine::EAssertionFailed);
  }
  EXPECT_EQ(vcl_.TasksCount(), 2);
}

TEST_F(TaskListTest, LaterTextLinesServeNewStreams) {
  ASSERT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 0);
  TOutputOptions out;
  out.VideoCodec = u"mpeg4";
  out.AudioCodec = u"mp2";
  // The output gets one video and one audio stream by itself, then two more video and one more
  // audio from the new lines. ffv1 goes to the second video stream, leaving no video line for the
  // third, which falls back to mpeg4. Keys are taken in capitals and in small letters alike.
  out.ExtOptions = u"VCODEC=ffv1<CRLF>newvideo<CRLF>newvideo<CRLF>acodec=pcm_s16le<CRLF>newaudio";
  ASSERT_TRUE(vcl_.SetOutputFile(0, Out("multi.mkv"), &out)) << rtl::U8(vcl_.LastErrMsg());
  engine::TOutputFile* file = vcl_.Task(0)->OutputFile(0);
  ASSERT_NE(file, nullptr);
  // Names are gathered by kind, so the test fixes the order within video and within audio, but not
  // how the two are interleaved.
  std::vector<std::string> video, audio;
  for (const auto& s : file->streams) {
    ASSERT_NE(s->codec, nullptr);
    (s->type == AVMEDIA_TYPE_VIDEO ? video : audio).push_back(s->codec->name);
  }
  // First streams from the record, then each new stream the next unused
  // text line, and the record again when none is left.
  EXPECT_EQ(video, (std::vector<std::string>{"mpeg4", "ffv1", "mpeg4"}));
  EXPECT_EQ(audio, (std::vector<std::string>{"mp2", "pcm_s16le"}));
}

TEST_F(TaskListTest, PropertySetters) {
  // Each pair is the value set and the value read back. Anything under 100 is raised to it,
  // negatives too, while 100 and 101 on the edge are kept.
  const std::pair<int, int> intervals[] = {{50, 100}, {100, 100}, {101, 101}, {-5, 100}};
  for (auto [set, read] : intervals) {
    vcl_.SetProgressInterval(set);
    EXPECT_EQ(vcl_.ProgressInterval(), read) << set;
  }
  EXPECT_EQ(TFFmpegVCL::Version(), u"3.3");
  EXPECT_TRUE(vcl_.AVLibLoaded());
  ASSERT_NE(vcl_.AVProbe(), nullptr);

  ASSERT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 0);
  // The switch has to reach tasks already in the list, as task 0 shows, and also be handed to
  // tasks added later, as task 1 shows.
  EXPECT_FALSE(vcl_.Task(0)->FPostHooks.Contains(engine::phBitmap));
  vcl_.SetPreviewBitmap(true);
  EXPECT_TRUE(vcl_.Task(0)->FPostHooks.Contains(engine::phBitmap));
  ASSERT_EQ(vcl_.AddTask(U(Clip()), engine::PInputOptions{}), 1);
  EXPECT_TRUE(vcl_.Task(1)->FPostHooks.Contains(engine::phBitmap));
  vcl_.SetPreviewBitmap(false);
  EXPECT_FALSE(vcl_.Task(1)->FPostHooks.Contains(engine::phBitmap));
  EXPECT_FALSE(vcl_.Task(1)->FPostHooks.Contains(engine::phPreview));
}

}  // namespace

namespace {

// Tasks opened and set up on threads of their own, side by side, touch
// nothing of the component's: the list stays empty and LastErrMsg as it
// was until they are adopted, in the order adopted; each failure comes
// with its own words; the list is then cleared with its tasks freed on a
// thread of their own, and the component takes new tasks at once.
TEST_F(TaskListTest, TasksOpenedBesideTheGuiThreadJoinTheListWhenAdopted) {
  const std::string clip = Clip();
  const std::string missing = dir_ / "missing.avi";
  struct TOpened {
    std::string Source;
    rtl::String Output;
    std::unique_ptr<engine::TFFmpeg> Task;
    rtl::String Err;
    bool OutputSet = false;
    engine::TRunFailure Failure = engine::rfNone;
  };
  // Sized once and not grown afterwards: the threads hold references to the elements, which a
  // reallocation would leave dangling.
  std::vector<TOpened> opened(4);
  const std::pair<std::string, const char*> files[] = {
      {clip, "a.avi"}, {missing, "b.avi"}, {clip, "c.unknownext"}, {clip, "d.avi"}};
  for (std::size_t i = 0; i < opened.size(); ++i) {
    opened[i].Source = files[i].first;
    opened[i].Output = Out(files[i].second);
  }
  std::vector<std::thread> threads;
  // Capturing the loop's reference binds to the element itself, so it stays valid after the loop
  // moves on. Each thread writes to its own element, so no lock is needed.
  for (TOpened& o : opened)
    threads.emplace_back([&] {
      TInputOptions in;
      o.Task = vcl_.OpenTask(U(o.Source), &in, o.Err);
      TOutputOptions out;
      // Without a task there is nothing to set an output on; OutputSet then keeps its false and
      // Err the text of the failed open.
      if (o.Task) o.OutputSet = vcl_.SetTaskOutput(*o.Task, o.Output, &out, o.Err, o.Failure);
    });
  // The results are plain fields, so they may be read only after the joins.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(vcl_.TasksCount(), 0);
  EXPECT_TRUE(vcl_.LastErrMsg().empty());
  EXPECT_TRUE(opened[0].OutputSet && opened[3].OutputSet);
  EXPECT_FALSE(opened[1].Task);
  EXPECT_NE(rtl::U8(opened[1].Err).find("missing.avi"), std::string::npos) << rtl::U8(opened[1].Err);
  // A refused output does not take the task away: it is still owned by its element and has to be
  // freed below.
  ASSERT_TRUE(opened[2].Task);
  EXPECT_FALSE(opened[2].OutputSet);
  EXPECT_EQ(opened[2].Failure, engine::rfUnknownFormat);

  // The address is noted before the move, which leaves the element's pointer null. The last one
  // opened is adopted first and so gets index 0.
  engine::TFFmpeg* first = opened[3].Task.get();
  EXPECT_EQ(vcl_.AdoptTask(std::move(opened[3].Task)), 0);
  EXPECT_EQ(vcl_.AdoptTask(std::move(opened[0].Task)), 1);
  EXPECT_EQ(vcl_.Task(0), first);
  EXPECT_EQ(vcl_.Task(0)->OutputOptions(0)->FileName, Out("d.avi"));
  // An empty set of tasks is accepted.
  engine::TCustomFFmpegVCL::FreeTasksBeside({});
  // The vector is built by a lambda called on the spot, because unique_ptr cannot be copied out of
  // a braced list.
  engine::TCustomFFmpegVCL::FreeTasksBeside([&] {
    std::vector<std::unique_ptr<engine::TFFmpeg>> left;
    left.push_back(std::move(opened[2].Task));
    return left;
  }());
  vcl_.ClearTasksBeside();
  EXPECT_EQ(vcl_.TasksCount(), 0);
  EXPECT_EQ(vcl_.AddTask(U(clip), engine::PInputOptions{}), 0);
}

}  // namespace
