// The main window's log: its lines' form, the bound on what it keeps, and
// the order in which a conversion's log lines, progress and end reach the
// window.
#include <atomic>
#include <string>
#include <vector>

#include "engine/MyUtils.h"
#include "tests/app/mainform/MainFormRunTestUtil.h"

namespace mainformtest {
namespace {

std::vector<String> LogLines(TForm1* form) {
  std::vector<String> lines;
  for (int i = 0; i < form->mmoLog->Lines()->Count(); ++i) lines.push_back(form->mmoLog->Lines()->Get(i));
  return lines;
}

// "#", the thread, ".", the level's ordinal, ": " and the message.
TEST_F(MainFormTest, ALogLineIsTheThreadTheLevelAndTheMessage) {
  Create();
  struct {
    rtl::TThreadID thread;
    engine::TLogLevel level;
    String message, line;
  } const cases[] = {
      {2412, engine::llInfo, u"Stream mapping:", u"#2412.5: Stream mapping:"},
      {1, engine::llQuiet, u"quiet", u"#1.0: quiet"},
      {4294967295u, engine::llDebug, u"the largest thread number", u"#4294967295.7: the largest thread number"},
      {77, engine::llError, u"", u"#77.3: "},
      {78, engine::llWarning, u"[mpeg2video @ 0x55d4c8a0c0c0] ac-tex damaged at 9 3 转换",
       u"#78.4: [mpeg2video @ 0x55d4c8a0c0c0] ac-tex damaged at 9 3 转换"},
  };
  for (const auto& c : cases) {
    form->FFLoggerLog(nullptr, c.thread, c.level, c.message);
    EXPECT_EQ(LogLines(form).back(), c.line);
  }
}

// The log keeps its newest lines, in their order: once 500 lines beyond
// 5,000 have come, the oldest go, whether the lines come one at a time or
// as an add command's batch; its text is its lines.
TEST_F(MainFormTest, TheLogKeepsItsNewestLinesInTheirOrder) {
  Create();
  form->mmoLog->Lines()->Clear();
  int logged = 0;
  auto log = [&](int n) {
    for (int i = 0; i < n; ++i, ++logged) form->FFLoggerLog(nullptr, 7, engine::llInfo, rtl::IntToStr(logged));
  };
  auto expectLast = [&](int count) {
    const std::vector<String> lines = LogLines(form);
    ASSERT_EQ(int(lines.size()), count) << logged;
    for (int i = 0; i < count; ++i) ASSERT_EQ(lines[std::size_t(i)], u"#7.5: " + rtl::IntToStr(logged - count + i));
    String text;
    for (const String& l : lines) text += (text.empty() ? u"" : u"\r\n") + l;
    EXPECT_EQ(form->mmoLog->Text(), text);
  };
  static_assert(TForm1::kLogKeptLines == 5000 && TForm1::kLogDropLines == 500);
  log(5499);
  expectLast(5499);
  log(1);
  expectLast(5000);
  log(499);
  expectLast(5499);
  log(12345);
  expectLast(5000 + (logged - 5000) % 500);
  // An add command writes its lines at its end, in one piece, and the bound
  // holds for them too.
  log(5499 - form->mmoLog->Lines()->Count());
  expectLast(5499);
  AddFiles({Clip("log bound.avi")});
  ASSERT_EQ(form->RowCount(), 1);
  const std::vector<String> lines = LogLines(form);
  EXPECT_EQ(lines.size(), 5000u);
  auto batch = std::find_if(lines.begin(), lines.end(), [](const String& l) { return l.rfind(u"#7.5: ", 0) != 0; });
  ASSERT_NE(batch, lines.begin());
  EXPECT_EQ(*std::prev(batch), u"#7.5: " + rtl::IntToStr(logged - 1)) << "the lines before the batch, then the batch";
  EXPECT_NE(std::find(batch, lines.end(), u"***Can do convert."), lines.end());
  String text;
  for (const String& l : lines) text += (text.empty() ? u"" : u"\r\n") + l;
  EXPECT_EQ(form->mmoLog->Text(), text);
}

// What matters of the order in which a conversion's events reach the window:
// its progress reports in their order and every one before the end of its
// task (a late report would overwrite the row's "100%"), and every line the
// conversion logged before the end of its task: when the window handles the
// end, the log holds all that explains it. A damaged recording, which logs
// a line for every damaged picture while it reports its progress.
TEST_F(MainFormRunTest, AConversionsLinesProgressAndEndReachTheWindowInTheirOrder) {
  CreateWithOptions();
  const fs::path clip = FixtureDir() / "damaged.mpg";
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=20 -f lavfi -i sine=duration=20 "
                        "-c:v mpeg2video -b:v 2M -c:a mp2 -shortest -bsf:v noise=amount=4000 '" + clip.string() + "'"));
  AddFilesToRun({clip.string()});
  ASSERT_EQ(form->RowCount(), 1);
  // What reaches the window, in the order the GUI thread takes it.
  std::vector<std::string> seen;
  std::vector<String> lines;
  engine::TFFLogger* logger = engine::GetFFLogger();
  const engine::TLogEvent onLog = logger->OnLog();
  logger->SetOnLog([&](rtl::TObject* s, uint32_t id, engine::TLogLevel l, const String& m) {
    seen.push_back("log");
    lines.push_back(u"#" + rtl::IntToStr(std::int64_t(id)) + u"." + rtl::IntToStr(int(l)) + u": " + m);
    onLog(s, id, l, m);
  });
  auto progress = form->FFVCL->OnProgress.Get();
  form->FFVCL->OnProgress = [&, progress](rtl::TObject* s, engine::PProgressInfo p) {
    seen.push_back("progress " + std::to_string(p->CurrentDuration));
    progress(s, p);
  };
  // The window hands the end of a task to the GUI thread; a marker handed
  // over right after it shows where the window took it.
  auto terminate = form->FFVCL->OnTerminate.Get();
  form->FFVCL->OnTerminate = [&, terminate](rtl::TObject* s, const engine::TTerminateInfo& t) {
    terminate(s, t);
    const std::string what = t.TaskIndex < 0 ? "end of queue" : "end of task";
    engine::QueueMethodInMainThread([&seen, what] { seen.push_back(what); });
  };
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  logger->SetOnLog(onLog);
  ASSERT_EQ(Cell(0, app::qcProgress), u"100%");
  const auto end = std::find(seen.begin(), seen.end(), "end of task");
  ASSERT_NE(end, seen.end());
  std::vector<long long> reports;
  int linesBeforeEnd = 0;
  for (auto it = seen.begin(); it != end; ++it) {
    if (it->rfind("progress ", 0) == 0) reports.push_back(std::stoll(it->substr(9)));
    if (*it == "log") ++linesBeforeEnd;
  }
  EXPECT_GE(linesBeforeEnd, 20) << "the recording's damage is logged";
  EXPECT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  for (auto it = end; it != seen.end(); ++it)
    EXPECT_TRUE(*it == "end of task" || *it == "end of queue") << "after the end of the task: " << *it;
  // The log holds the lines in the order they came.
  const std::vector<String> log = LogLines(form);
  ASSERT_GE(log.size(), lines.size());
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), log.end() - std::ptrdiff_t(lines.size())));
}

}  // namespace
}  // namespace mainformtest
