// Running the queue: start, pause, resume and stop, the busy and idle states
// of the commands, each row's progress and completion, the log lines of the
// engine, and the action run when the whole queue has ended.
#include "app/mainform/MainForm.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/mainform/StartChecks.h"

#include "engine/MyUtils.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/SystemServices.h"

namespace app {

namespace {

// Toolbar glyphs: each enabled picture is followed by its dimmed one at n - 1.
constexpr int kAddGlyph = 3, kStartGlyph = 5, kPauseGlyph = 7, kResumeGlyph = 9, kStopGlyph = 11;

// The progress cell of a row whose source's disk has not answered yet.
// The text fits the column: the dialogs' longer 正在读取… would be cut.
constexpr const char16_t* kReadingShort = u"正在读取";

// A waiting row carries its place in the start's request in its item's
// data, apart from the tags of tasks (which are positive): TaskOfRow sees
// no task there.
void* WaitingTag(int place) { return reinterpret_cast<void*>(-std::intptr_t(place) - 2); }

}  // namespace

rtl::String TForm1::ProgramFolder() const {
  rtl::String folder = env_.ProgramFolder.empty() ? engine::GetExePath() : env_.ProgramFolder;
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder;
}

void TForm1::RunOnGuiThread(std::function<void()> work) {
  std::shared_ptr<bool> alive = alive_;
  engine::QueueMethodInMainThread([this, alive, work = std::move(work)] {
    // The window may have begun closing, or be gone, since the hand-over.
    if (!*alive || closing_) return;
    work();
  });
}

void TForm1::SetRunButton(skin::TbsSkinButton* button, int enabledGlyph, bool enabled, bool refresh) {
  button->SetGlyph(GlyphImages[std::size_t((enabled ? enabledGlyph : enabledGlyph - 1) - 2)]->Picture()->Bitmap());
  if (refresh) button->RefreshButton();
  button->SetEnabled(enabled);
}

// ---------------------------------------------------------------- start

void TForm1::btnStartClick(rtl::TObject*) {
  // A start already checking its rows is asked again.
  if (startWaits_ > 0) return;
  // The button is back while a stopped queue's runs still end (their files
  // written out on slow disks): nothing starts before they have, and the
  // user is told why.
  if (FFVCL->Stopping() || (FFVCL->Working() && !FFVCL->Terminated())) {
    if (stopAsked_) ShowMessage(kStartWaitsForWriteOut);
    return;
  }
  // A name still in the editor is the row's before anything runs; one that
  // cannot be used is told and nothing starts.
  if (!RenameSettled()) return;
  if (OptionsDialog) {
    const std::pair<skin::TbsSkinCheckRadioBox*, rtl::TThreadPriority> priorities[] = {
        {OptionsDialog->bsSkinCheckRadioBox9, rtl::tpIdle},
        {OptionsDialog->bsSkinCheckRadioBox10, rtl::tpLowest},
        {OptionsDialog->bsSkinCheckRadioBox11, rtl::tpLower},
        {OptionsDialog->bsSkinCheckRadioBox12, rtl::tpNormal}};
    for (const auto& [box, priority] : priorities)
      if (box->Checked()) FFVCL->SetThreadPriority(priority);
  }
  try {
    button28->Click();
  } catch (const rtl::Exception& e) {
    // A start clicked while a stop still waits for its transcodes, or a
    // cell that does not hold a number: nothing else changes.
    ShowMessage(rtl::String(e.Message()));
    return;
  }
  // A row whose file or output the engine refused ends the start before
  // anything runs; so does a close asked for while the rows were checked.
  if (!tasksReady_) {
    CloseIfAskedDuringWait();
    return;
  }

  SetAddCommandsEnabled(false);
  bsSkinMenuSpeedButton1->SetGlyph(GlyphImages[std::size_t(kAddGlyph - 1 - 2)]->Picture()->Bitmap());
  for (TQueueCommand c : {qcRemove, qcRename, qcClear, qcStart}) SetQueueCommand(c, false);
  btnStop->SetEnabled(true);
  SetRunButton(bsSkinButton10, kStopGlyph, true, false);
  if (N8) N8->SetEnabled(true);
  btnPause->SetEnabled(true);
  SetRunButton(bsSkinButton11, kPauseGlyph, true, false);
  if (N9) N9->SetEnabled(true);
  btnResume->SetEnabled(false);
  SetRunButton(bsSkinButton12, kResumeGlyph, false, false);
  if (N10) N10->SetEnabled(false);
  ShowPauseButton(true);
  Button22->Click();

  const int threads = OptionsDialog ? OptionsDialog->ThreadCount() : 1;
  endReportDue_ = true;
  stopAsked_ = false;
  FFVCL->Start(threads < 1 ? 1 : threads, lateCount_);
  // The waiting rows join as their checks answer, on the window's thread.
  if (lateRows_) {
    std::shared_ptr<bool> alive = alive_;
    std::weak_ptr<TLateRows> late = lateRows_;
    lateRows_->Open([this, alive, late](std::shared_ptr<TLateRow> ARow) {
      engine::QueueMethodInMainThread([this, alive, late, row = std::move(ARow)] {
        // What is not taken here frees its task beside the window.
        if (!*alive || closing_ || late.expired() || late.lock() != lateRows_) return;
        JoinLateRow(*row);
      });
    });
  }
}

void TForm1::JoinLateRow(TLateRow& ALate) {
  int row = -1;
  for (int r = 0; r < RowCount() && row < 0; ++r)
    if (lvFiles->Items()->Items(r)->Data() == WaitingTag(ALate.Row)) row = r;
  if (row < 0) {
    FFVCL->DropLateTask();
    return;
  }
  TagRowWithTask(row, -1);
  if (ALate.Verdict == svReady) {
    const int task = FFVCL->JoinTask(ALate.Task);
    // A stop came first: the row never runs.
    SetCell(row, qcProgress, u"");
    if (task >= 0) TagRowWithTask(row, task);
    return;
  }
  // Told as at the start; the others run on.
  FFVCL->DropLateTask();
  SetCell(row, qcProgress, u"");
  switch (ALate.Verdict) {
    case svUnreadable: MarkUnreadableRow(row, ALate.ErrMsg, {ALate.WhyShort, ALate.WhyLong}); break;
    case svWritesInput: RefuseRowWritingInput(row, row); break;
    default: RefuseRowOutput(row, ALate.ErrMsg, ALate.Failure); break;
  }
}

void TForm1::GiveUpWaitingRows() {
  if (lateRows_) lateRows_->Cancel();
  lateRows_.reset();
  lateCount_ = 0;
  for (int r = 0; r < RowCount(); ++r) {
    const std::intptr_t tag = reinterpret_cast<std::intptr_t>(lvFiles->Items()->Items(r)->Data());
    if (tag > -2) continue;
    TagRowWithTask(r, -1);
    if (Cell(r, qcProgress) == kReadingShort) SetCell(r, qcProgress, u"");
  }
}

void TForm1::button28Click(rtl::TObject*) {
  tasksReady_ = false;
  // Rows an earlier start still waits for are checked again with the others.
  GiveUpWaitingRows();
  // The tasks of the last start or of the files added go; freeing them
  // closes their files, on disks that may not answer.
  FFVCL->ClearTasksBeside();
  const int rows = RowCount();
  TStartRequest request;
  request.Folder = FileOutPutPath;
  request.Overwrite = OverwriteOutput;
  request.OwnOutputs = ownOutputs_;
  request.KeptFiles = keptFiles_;
  request.Rows.resize(std::size_t(rows));
  for (int i = 0; i < rows; ++i) {
    // The marks of an earlier start or run go.
    if (RowMarkedUnreadable(i) || Cell(i, qcProgress) == kStoppedKeptShort || Cell(i, qcProgress) == kReadingShort)
      SetCell(i, qcProgress, u"");
    // Until its task is known, a row carries its place in the request, so
    // that the answer finds it wherever it has been moved meanwhile.
    TagRowWithTask(i, i);
    TStartRow& row = request.Rows[std::size_t(i)];
    row.Source = lvFiles->Items()->Items(i)->Caption();
    row.OutputName = Cell(i, qcOutputName);
    row.Picked = NamePickedByProgram(i);
    if (i >= TJobSlotTable::kSlotCount) continue;
    row.HasSlot = true;
    engine::TInputOptions& io = JobSlotTable.Input(i);
    engine::TOutputOptions& oo = JobSlotTable.Output(i);
    io.FileName = row.Source;
    TQueueCells cells;
    for (int c = 0; c < kQueueCellCount; ++c) cells[std::size_t(c)] = Cell(i, c);
    try {
      RowCellsToOutputOptions(cells, oo);
    } catch (...) {
      for (int r = 0; r < rows; ++r) TagRowWithTask(r, -1);
      throw;
    }
    row.Input = io;
    row.Output = oo;
  }
  // Each row says it is being read while its check runs; it shows what it
  // showed before once its check has answered.
  std::vector<rtl::String> shown(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    shown[std::size_t(i)] = Cell(i, qcProgress);
    SetCell(i, qcProgress, kReadingShort);
  }
  std::shared_ptr<TStartResult> result = AwaitStartChecks(std::move(request));
  for (int r = 0; r < RowCount(); ++r) {
    const int k = TaskOfRow(r);
    // A row that still waits goes on saying so, if the start runs.
    const bool waits = result && result->Verdict == svReady && k >= 0 && std::size_t(k) < result->Rows.size() &&
                       result->Rows[std::size_t(k)].Waiting;
    if (k >= 0 && std::size_t(k) < shown.size() && !waits && Cell(r, qcProgress) == kReadingShort)
      SetCell(r, qcProgress, shown[std::size_t(k)]);
  }
  if (!result) {
    // Closed, or stopped, while the rows were checked: nothing starts.
    for (int r = 0; r < RowCount(); ++r) TagRowWithTask(r, -1);
    return;
  }
  // The waiting rows are given up unless the start runs.
  struct TWaitingRows {
    std::shared_ptr<TLateRows> Late;
    ~TWaitingRows() {
      if (Late) Late->Cancel();
    }
  } waiting{result->Late};
  // The tasks no run takes are freed beside the window too.
  struct TLeftTasks {
    std::shared_ptr<TStartResult> Result;
    ~TLeftTasks() {
      if (!Result) return;
      std::vector<std::unique_ptr<engine::TFFmpeg>> left;
      for (TStartRowResult& r : Result->Rows)
        if (r.Task) left.push_back(std::move(r.Task));
      engine::TCustomFFmpegVCL::FreeTasksBeside(std::move(left));
    }
  } leftTasks{result};
  // Each row by its place in the request.
  std::vector<int> rowOf(result->Rows.size(), -1);
  for (int r = 0; r < RowCount(); ++r) {
    const int k = TaskOfRow(r);
    if (k >= 0 && std::size_t(k) < rowOf.size()) rowOf[std::size_t(k)] = r;
    TagRowWithTask(r, -1);
  }
  // Closed, or stopped, while the rows were checked: nothing starts.
  if (closeAfterWait_ || startGivenUp_) return;
  int waitingRows = 0;
  for (std::size_t k = 0; k < result->Rows.size(); ++k) {
    const TStartRowResult& r = result->Rows[k];
    const int row = rowOf[k];
    if (row < 0) continue;
    if (r.Renamed) {
      Log(r.RenameLog);
      SetCell(row, qcOutputName, r.Name);
      SetNamePickedByProgram(row, r.Picked);
      if (k < std::size_t(TJobSlotTable::kSlotCount)) JobSlotTable.Output(int(k)).FileName = r.Chosen;
    }
    if (r.Waiting) ++waitingRows;
  }
  // The tasks of the rows before AEnd, in the queue's order.
  int tasks = 0;
  auto adopt = [&](std::size_t AEnd) {
    for (std::size_t k = 0; k < AEnd && k < result->Rows.size(); ++k) {
      if (!result->Rows[k].Task) continue;
      const int task = FFVCL->AdoptTask(std::move(result->Rows[k].Task));
      ++tasks;
      if (rowOf[k] >= 0) TagRowWithTask(rowOf[k], task);
    }
  };
  const int at = result->Row >= 0 && std::size_t(result->Row) < rowOf.size() ? rowOf[std::size_t(result->Row)] : -1;
  const TStartRowResult* failed = result->Row >= 0 ? &result->Rows[std::size_t(result->Row)] : nullptr;
  switch (result->Verdict) {
    case svWritesInput: {
      const int reader = std::size_t(result->Reader) < rowOf.size() ? rowOf[std::size_t(result->Reader)] : -1;
      if (at >= 0 && reader >= 0) RefuseRowWritingInput(at, reader);
      return;
    }
    case svNameInUse:
      if (at >= 0) ShowMessage(Cell(at, qcOutputName) + u"\n" + kOutputNameInUse);
      return;
    case svNoFreeSlot:
      adopt(std::size_t(result->Row));
      ShowMessage(kNoFreeSlot);
      return;
    case svUnreadable:
      // The file can no longer be opened: show which, and start nothing.
      adopt(std::size_t(result->Row));
      if (at >= 0) MarkUnreadableRow(at, failed->ErrMsg, {failed->WhyShort, failed->WhyLong});
      return;
    case svOutputRefused:
      adopt(std::size_t(result->Row));
      if (at >= 0) RefuseRowOutput(at, failed->ErrMsg, failed->Failure);
      return;
    case svReady: break;
  }
  adopt(result->Rows.size());
  // Its disk has not answered yet: the row says so, and joins the run once
  // it answers.
  for (std::size_t k = 0; k < result->Rows.size(); ++k) {
    if (!result->Rows[k].Waiting) continue;
    if (rowOf[k] < 0) {
      --waitingRows;
      continue;
    }
    SetCell(rowOf[k], qcProgress, kReadingShort);
    lvFiles->Items()->Items(rowOf[k])->SetData(WaitingTag(int(k)));
  }
  if (waitingRows > 0) {
    lateRows_ = std::move(waiting.Late);
    lateCount_ = waitingRows;
  }
  tasksReady_ = true;
}

std::shared_ptr<TStartResult> TForm1::AwaitStartChecks(TStartRequest ARequest) {
  // The queue is left as it is while its rows are checked.
  const TQueueHold held = HoldQueue();
  struct TAnswer {
    std::mutex Lock;
    std::shared_ptr<TStartResult> Result;
    bool Arrived = false, GivenUp = false;
  };
  auto answer = std::make_shared<TAnswer>();
  CheckRowsForStart(FFVCL, std::move(ARequest), [answer](std::shared_ptr<TStartResult> AResult) {
    {
      std::lock_guard<std::mutex> g(answer->Lock);
      if (!answer->GivenUp) {
        answer->Result = std::move(AResult);
        answer->Arrived = true;
      }
    }
    // Given up: its waiting rows go, and its tasks are freed here.
    if (AResult && AResult->Late) AResult->Late->Cancel();
    // Wakes the window's loop.
    engine::QueueMethodInMainThread([] {});
  });
  // The window goes on answering meanwhile; a close or 停止 asked for now
  // gives the start up (the checks may wait on a disk that does not answer).
  const bool stopEnabled = btnStop->Enabled();
  ShowStopReady(true);
  startGivenUp_ = false;
  ++startWaits_;
  std::shared_ptr<TStartResult> result;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(answer->Lock);
      if (answer->Arrived || closeAfterWait_ || startGivenUp_) {
        answer->GivenUp = !answer->Arrived;
        result = std::move(answer->Result);
        break;
      }
    }
    rtl::CheckSynchronize(20);
    engine::PumpMessages();
  }
  --startWaits_;
  ShowStopReady(stopEnabled);
  // As they were: a start that runs sets its own state next.
  ReleaseQueue(held);
  return result;
}

TForm1::TQueueHold TForm1::HoldQueue(bool APickers) {
  TQueueHold held;
  held.Add = btnAdd->Enabled();
  held.Pickers = APickers;
  for (TQueueCommand c : {qcRemove, qcRename, qcClear, qcStart})
    if ((held.Commands[c] = QueueCommandEnabled(c))) SetQueueCommand(c, false);
  if (held.Add) SetAddCommandsEnabled(false);
  if (APickers) Button22->Click();
  return held;
}

void TForm1::ReleaseQueue(const TQueueHold& held) {
  for (TQueueCommand c : {qcRemove, qcRename, qcClear, qcStart})
    if (held.Commands[c]) SetQueueCommand(c, true);
  if (held.Add) SetAddCommandsEnabled(true);
  if (held.Pickers) Button23->Click();
}

// ---------------------------------------------------------------- pause, resume, stop

// The pause and resume commands' buttons and menu items, for a paused or a
// running queue.
void TForm1::ShowPaused(bool paused) {
  btnPause->SetEnabled(!paused);
  SetRunButton(bsSkinButton11, kPauseGlyph, !paused, false);
  if (N9) N9->SetEnabled(!paused);
  btnResume->SetEnabled(paused);
  SetRunButton(bsSkinButton12, kResumeGlyph, paused, false);
  if (N10) N10->SetEnabled(paused);
}

void TForm1::btnPauseClick(rtl::TObject*) {
  ShowPaused(true);
  FFVCL->Pause();
}

void TForm1::btnResumeClick(rtl::TObject*) {
  ShowPaused(false);
  FFVCL->Resume();
}

// The pause and resume buttons share one place on the tool bar: which one
// stands there (a run starts and a queue ends with the pause button there,
// whatever the last run was left at).
void TForm1::ShowPauseButton(bool pause) {
  bsSkinButton11->SetVisible(pause);
  bsSkinButton12->SetVisible(!pause);
}

void TForm1::bsSkinButton11Click(rtl::TObject*) {
  btnPause->Click();
  ShowPauseButton(false);
}

void TForm1::bsSkinButton12Click(rtl::TObject*) {
  btnResume->Click();
  ShowPauseButton(true);
}

void TForm1::ShowStopReady(bool ready) {
  btnStop->SetEnabled(ready);
  SetRunButton(bsSkinButton10, kStopGlyph, ready, false);
  if (N8) N8->SetEnabled(ready);
}

void TForm1::btnStopClick(rtl::TObject*) {
  // Asked while a start still checks its rows: the start is given up, and
  // nothing runs.
  if (startWaits_ > 0) {
    startGivenUp_ = true;
    return;
  }
  // Asked again (menu, keys) while the first stop waits.
  if (FFVCL->Stopping()) return;
  ShowStopReady(false);
  stopAsked_ = true;
  // The Start button comes back at once; its menu item waits for a new queue.
  SetRunButton(bsSkinButton2, kStartGlyph, true, true);
  btnStart->SetEnabled(true);
  Button23->Click();
  // The rows still waiting on their disks are given up: nothing is written
  // for them.
  GiveUpWaitingRows();
  // Returns at once: each run ends as its own calls let it, and is told as
  // it ended. Until then its row says it is writing what it did to its disk
  // (a display only: the run's end says what became of it).
  FFVCL->Stop(false);
  for (int k = 0; k < FFVCL->TasksCount(); ++k) {
    const engine::TFFmpeg* task = FFVCL->Task(k);
    const int row = RowOfTask(k);
    if (!task || !task->Converting() || row < 0 || Cell(row, qcProgress) == kSyncingShort) continue;
    std::erase_if(syncingRows_, [&](const auto& s) { return s.first == k; });
    syncingRows_.emplace_back(k, Cell(row, qcProgress));
    SetCell(row, qcProgress, kSyncingShort);
  }
  CloseIfAskedDuringWait();
}

void TForm1::Button22Click(rtl::TObject*) {
  for (TPresetPicker* box : PresetBoxes()) box->SetEnabled(false);
  bsSkinOfficeComboBox2->SetEnabled(false);
  bsSkinOfficeComboBox2->Invalidate();
  bsSkinOfficeComboBox1->SetEnabled(false);
  bsSkinButtonBrowse->SetEnabled(false);
}

void TForm1::Button23Click(rtl::TObject*) {
  for (TPresetPicker* box : PresetBoxes()) box->SetEnabled(true);
  bsSkinOfficeComboBox2->SetEnabled(true);
  bsSkinOfficeComboBox2->Invalidate();
  bsSkinOfficeComboBox1->SetEnabled(true);
  bsSkinButtonBrowse->SetEnabled(true);
}

// ---------------------------------------------------------------- engine events

void TForm1::FFVCLProgress(rtl::TObject*, engine::PProgressInfo AProgressInfo) {
  if (closing_ || !AProgressInfo) return;
  const engine::TProgressInfo& p = *AProgressInfo;
  // The row the task was started with, wherever it stands now.
  const int row = RowOfTask(p.TaskIndex);
  if (row < 0) return;
  auto syncing = std::find_if(syncingRows_.begin(), syncingRows_.end(),
                               [&](const auto& s) { return s.first == p.TaskIndex; });
  if (p.Syncing) {
    if (syncing == syncingRows_.end()) syncingRows_.emplace_back(p.TaskIndex, Cell(row, qcProgress));
    SetCell(row, qcProgress, kSyncingShort);
    return;
  }
  // A report made before a stop reached its run: the row goes on saying the
  // run writes to its disk, and shows this progress again once it ended.
  if (syncing != syncingRows_.end())
    syncing->second = ProgressText(p.CurrentDuration, p.TotalDuration);
  else
    SetCell(row, qcProgress, ProgressText(p.CurrentDuration, p.TotalDuration));
  if (p.FPS > 0) SetCell(row, qcFps, rtl::IntToStr(p.FPS));
  SetCell(row, qcCurrentTime, SecToDate(p.CurrentDuration / 1000000));
  SetCell(row, qcConvertedSize, MegabytesText(p.CurrentSize));
}

void TForm1::NameKeptFileAsOutput(int row, const engine::TFailureReport& failure) {
  if (!failure.KeptNumbered || failure.KeptFile.empty() || row < 0 || row >= RowCount()) return;
  const rtl::String name = tables::FileNamePart(failure.KeptFile);
  SetCell(row, qcOutputName, name);
  SetNamePickedByProgram(row, true);
  if (row < TJobSlotTable::kSlotCount) JobSlotTable.Output(row).FileName = failure.KeptFile;
}

void TForm1::FFVCLTerminate(rtl::TObject*, const engine::TTerminateInfo& ATerminateInfo) {
  // Arrives on a thread of the engine's: the whole work runs on the GUI thread.
  RunOnGuiThread([this, info = ATerminateInfo] {
    // The row the task was started with, wherever it has been moved since.
    const int row = RowOfTask(info.TaskIndex);
    // A stopped run written out shows the progress it had again.
    for (auto it = syncingRows_.begin(); it != syncingRows_.end(); ++it)
      if (it->first == info.TaskIndex) {
        if (row >= 0 && Cell(row, qcProgress) == kSyncingShort) SetCell(row, qcProgress, it->second);
        syncingRows_.erase(it);
        break;
      }
    if (info.TaskIndex >= 0 && !info.Failure.KeptFile.empty() && !IsKeptFile(info.Failure.KeptFile))
      keptFiles_.push_back(info.Failure.KeptFile);
    if (info.TaskIndex >= 0) {
      if (row >= 0) {
        if (info.Exception) {
          // What it wrote is no output: the row says why, not how far it got.
          SetCell(row, qcProgress, RunFailureOf(info.Failure.Reason).Short);
          SetCell(row, qcConvertedSize, rtl::String());
          // The file the message names under a number of its own (a
          // finished run's whose name another file took, a failed run's
          // part) is the row's output from now on.
          NameKeptFileAsOutput(row, info.Failure);
        } else if (info.Finished) {
          SetCell(row, qcProgress, u"100%");
          const auto* out = info.TaskIndex < FFVCL->TasksCount() && FFVCL->Task(info.TaskIndex)
                                ? FFVCL->Task(info.TaskIndex)->OutputOptions(0)
                                : nullptr;
          // The engine's own record of what it wrote there.
          if (out && info.Failure.Written.Path == out->FileName) NoteOwnOutput(info.Failure.Written);
        } else if (!info.Failure.KeptFile.empty()) {
          // Stopped where a complete file of an earlier run stood: that
          // file stays, and the row says where the part written went (the
          // size column keeps the size written).
          SetCell(row, qcProgress, kStoppedKeptShort);
          NameKeptFileAsOutput(row, info.Failure);
          Log(u"***Stopped, kept as: " + info.Failure.KeptFile);
        }
      }
    } else {
      for (TQueueCommand c : {qcRemove, qcRename}) SetQueueCommand(c, false);
      SetQueueCommand(qcClear, true);
      for (auto [button, glyph] : {std::pair{bsSkinButton10, kStopGlyph}, std::pair{bsSkinButton11, kPauseGlyph},
                                   std::pair{bsSkinButton12, kResumeGlyph}})
        SetRunButton(button, glyph, false, true);
      ShowPauseButton(true);
      for (forms::TButton* b : {btnStop, btnPause, btnResume}) b->SetEnabled(false);
      for (forms::TMenuItem* item : {N8, N9, N10})
        if (item) item->SetEnabled(false);
      Button23->Click();
      // A stopped queue did not finish, and whoever stopped it is at the
      // computer: the action chosen for its end is not wanted.
      afterDoneDue_ = !stopAsked_;
      endReportDue_ = false;
    }
    if (info.Exception) {
      const rtl::String input = row >= 0 ? lvFiles->Items()->Items(row)->Caption() : rtl::String();
      const rtl::String text = FailedRunMessage(input, info);
      // The end of the queue may arrive while the message is open: its
      // action waits until the failure has been seen.
      ++failuresShown_;
      if (env_.Dialogs) {
        env_.Dialogs->Warning(text, kCaption);
      } else {
        Log(text);
      }
      --failuresShown_;
    }
    bool ended = info.TaskIndex < 0;
    if (afterDoneDue_ && failuresShown_ == 0) {
      afterDoneDue_ = false;
      ended = true;
      if (OptionsDialog) {
        if (OptionsDialog->bsSkinCheckRadioBox1->Checked()) Button20->Click();
        if (OptionsDialog->bsSkinCheckRadioBox2->Checked()) Button25->Click();
        if (OptionsDialog->bsSkinCheckRadioBox4->Checked()) Button29->Click();
      }
    }
    if (ended && !afterDoneDue_) CloseIfAskedDuringWait();
  });
}

void TForm1::FFLoggerLog(rtl::TObject*, rtl::TThreadID AThreadID, engine::TLogLevel ALogLevel,
                         const rtl::String& ALogMsg) {
  if (closing_) return;
  Log(u"#" + rtl::IntToStr(std::int64_t(AThreadID)) + u"." + rtl::IntToStr(int(ALogLevel)) + u": " + ALogMsg);
}

// ---------------------------------------------------------------- after-done actions

void TForm1::Button20Click(rtl::TObject*) { OpenWithDesktop(Video_OutPut_Folder_Edit->Text()); }

void TForm1::Button25Click(rtl::TObject*) {
  // A power-off the system refuses, at once or once asked, is told: the
  // user who chose it expects the computer to go off and may have left it.
  // The message is the user's language; the system's own words go to the log.
  std::shared_ptr<bool> alive = alive_;
  auto refused = [this, alive](const rtl::String& why) {
    engine::QueueMethodInMainThread([this, alive, why] {
      if (!*alive || closing_) return;
      Log(why);
      ShowMessage(kPowerOffRefused);
    });
  };
  rtl::String error;
  if (!shell::SystemActions().PowerOff(error, refused)) {
    Log(error);
    ShowMessage(kPowerOffRefused);
  }
}

void TForm1::Button29Click(rtl::TObject*) {
  const rtl::String sound = ProgramFolder() + u"sounds/ring001.wav";
  if (rtl::FileExists(sound)) shell::PlaySound(sound);
}

}  // namespace app
