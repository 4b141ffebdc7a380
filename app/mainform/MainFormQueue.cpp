// The main window's queue commands: adding one file, several files or a
// folder; removing, clearing, moving and renaming rows; selecting a row.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/mainform/MainForm.h"
#include "app/tables/PresetTexts.h"
#include "engine/MyUtils.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

namespace app {

// ---------------------------------------------------------------- adding

bool TForm1::EnsureLibraries() {
  if (FFVCL->AVLibLoaded()) return true;
  const rtl::String folder = env_.LibraryFolder.empty() ? engine::GetExePath() + u"LibAV" : env_.LibraryFolder;
  if (FFVCL->LoadAVLib(folder)) return true;
  Log(FFVCL->LastErrMsg());
  return false;
}

namespace {

// One file's add, shared with the thread that reads the disks for it: what
// the window hands over, and what is learnt there.
struct TAddWork {
  rtl::String Name;
  bool HasSlot = true;  // a job slot is free: the file may become a task
  // How the engine makes its tasks, as it stood when the add began: the
  // window and its engine may be gone by the time the disk answers.
  engine::TTaskMaker Maker;
  engine::TProbePtr Probe;
  engine::TInputOptions Input;
  engine::TOutputOptions Output;
  bool Named = false;  // the profile gave OutputName, to be made unique
  rtl::String OutputName, Folder;
  bool Overwrite = false;
  // The rows' output names and files, as the window knows them.
  tables::TQueuedNames Rows;

  bool Exists = true, Loaded = false;
  rtl::String ProbeError, CannotAdd;
  TForm1::TOpenFailure Why;
  std::int64_t Duration = 0, Size = 0;
  tables::TFileIdentity Source;
  bool Opened = false;  // the file became a task
  std::unique_ptr<engine::TFFmpeg> Task;
  bool HasInfo = false;
  rtl::String TaskError, FileInfo;
  bool OutputSet = false;
  rtl::String OutputError;
  engine::TRunFailure Failure = engine::rfNone;
  // The user gave the add up: nothing more is opened for it.
  std::atomic<bool> GivenUp{false};
};

// The disk part of adding a file: the probe first (a file it cannot open is
// given up before anything else), then the file as a task, its output name
// made unique in the output folder and its output set up.
void ReadForAdd(TAddWork& w) {
  struct TProbeDone {
    TAddWork& W;
    ~TProbeDone() { W.Probe.reset(); }  // its file is closed here, not on the window's thread
  } probeDone{w};
  if (!rtl::FileExists(w.Name)) {
    w.Exists = false;
    w.Why = TForm1::OpenFailureOf(w.Name);
    return;
  }
  // A pipe, socket or device is no video file, and its open may wait for a
  // writer for ever: it is never opened.
  if (struct stat st {}; ::stat(rtl::StringToFileName(w.Name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    w.Why = TForm1::OpenFailureOf(w.Name);
    w.ProbeError = w.Why.Long;
    w.CannotAdd = TForm1::CannotAddMessage(w.Name, rtl::String());
    return;
  }
  if (!w.Probe->LoadFile(w.Name)) {
    w.ProbeError = w.Probe->LastErrMsg();
    w.Why = TForm1::OpenFailureOf(w.Name);
    w.CannotAdd = TForm1::CannotAddMessage(w.Name, w.ProbeError);
    return;
  }
  w.Loaded = true;
  w.Duration = w.Probe->FileStreamInfo().Duration;
  w.Size = w.Probe->FileSize();
  w.Probe.reset();
  // What the file is, learnt while its disk has just answered the probe: the
  // names the window makes later are checked against it without a look at
  // that disk, which may have stopped answering by then.
  w.Source = tables::FileIdentityOf(w.Name);
  if (!w.HasSlot || w.GivenUp) return;
  w.Task = engine::TCustomFFmpegVCL::OpenTask(w.Maker, w.Name, &w.Input, w.TaskError);
  if (!w.Task) {
    // Gone or changed since the probe read it.
    w.Why = TForm1::OpenFailureOf(w.Name);
    w.CannotAdd = TForm1::CannotAddMessage(w.Name, w.TaskError);
    return;
  }
  w.Opened = true;
  if (player::TAVProbe* probe = w.Task->AVProbe(0)) {
    w.HasInfo = true;
    w.FileInfo = probe->FileInfoText();
  }
  // No output is created before its conversion starts, so the names the
  // other rows are to write count as taken, overwrite or not: two rows never
  // share one output.
  // The file being added is to be read too.
  w.Rows.AddSource(w.Source);
  if (w.Named)
    w.OutputName = tables::MakeUniqueOutputFileName(
        w.OutputName, w.Folder, w.Overwrite, tables::OutputNameTaken,
        [&w](const rtl::String& AName) { return w.Rows.Taken(AName, w.Folder); });
  if (w.GivenUp) return;
  w.OutputSet =
      engine::TCustomFFmpegVCL::SetTaskOutput(*w.Task, w.OutputName, &w.Output, w.OutputError, w.Failure);
  // A task that gets no output closes its file here.
  if (!w.OutputSet) w.Task.reset();
}

// Lets go of an add's work on a thread of its own: a task it may still hold
// closes its file there.
void DropAddWork(std::shared_ptr<TAddWork> AWork) {
  AWork->GivenUp = true;
  std::thread([work = std::move(AWork)]() mutable { work.reset(); }).detach();
}

}  // namespace

bool TForm1::AwaitAddJob(std::function<void()> AJob, bool ALockPickers) {
  struct TWait {
    std::atomic<bool> Done{false}, Listening{true};
  };
  auto wait = std::make_shared<TWait>();
  std::thread([wait, job = std::move(AJob)] {
    job();
    wait->Done.store(true);
    // Wakes the window's loop, unless it has gone on.
    if (wait->Listening.load()) engine::QueueMethodInMainThread([] {});
  }).detach();
  const bool done = WaitBesideWindow([&wait] { return wait->Done.load(); }, ALockPickers);
  wait->Listening.store(false);
  return done;
}

bool TForm1::WaitBesideWindow(const std::function<bool()>& ADone, bool ALockPickers) {
  // The window goes on answering meanwhile and says what it waits for; the
  // queue is left as it is (no command changes it, the pickers are locked
  // unless a picker's change asks), and Esc gives the wait up.
  ++addWaits_;
  addGivenUp_ = false;
  SetCaption(CaptionNow());
  const TQueueHold held = HoldQueue(ALockPickers);
  const forms::TShortCutEvent shortCut = bsBusinessSkinForm1->OnShortCut;
  bsBusinessSkinForm1->OnShortCut = [this, shortCut](win::MSG& AMsg, bool& AHandled) {
    // With no control focused (the one that had the focus is held), keys
    // come to the window as system keys.
    if ((AMsg.message == win::WM_KEYDOWN || AMsg.message == win::WM_SYSKEYDOWN) &&
        AMsg.wParam == win::WPARAM(win::VK_ESCAPE)) {
      addGivenUp_ = true;
      AHandled = true;
      return;
    }
    if (shortCut) shortCut(AMsg, AHandled);
  };
  bool done = ADone();
  while (!done && !addGivenUp_ && !closeAfterWait_) {
    rtl::CheckSynchronize(20);
    engine::PumpMessages();
    done = ADone();
  }
  bsBusinessSkinForm1->OnShortCut = shortCut;
  ReleaseQueue(held);
  --addWaits_;
  SetCaption(CaptionNow());
  return done && !addGivenUp_ && !closeAfterWait_;
}

TForm1::TFileResult TForm1::AddOneFile(const rtl::String& name, bool focusList) {
  auto failure = [this](const rtl::String& line) {
    Log(u"");
    Log(line);
    Log(u"");
  };
  outputError_.clear();
  auto work = std::make_shared<TAddWork>();
  work->Name = name;
  // The slot the file will take must exist before the file becomes a task:
  // a file that no slot can hold is refused.
  work->HasSlot = JobSlotTable.HasFree();
  work->Maker = FFVCL->TaskMaker();
  work->Probe.reset(new player::TAVProbe(nullptr));
  // The profile's parameters go to this file only: the row that happens to
  // be selected keeps the settings its own pickers gave it. Its output name
  // is made unique where the output folder is read.
  tables::TVideoFields video = Video;
  video.Video_AddFileName = name;
  tables::TCodecParameterSetter setter(CodecSetter);
  setter.FileExists = [](const rtl::String&) { return false; };
  setter.Queued = nullptr;
  tables::TCodecStepInput input;
  input.Selection = Selection();
  input.OutputFolder = Video_OutPut_Folder_Edit->Text();
  input.Overwrite = OverwriteOutput;
  work->Named = setter.Apply(video, input);
  tables::TPresetTexts texts;
  const auto presetBoxes = PresetBoxes();
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = presetBoxes[i]->Text();
  tables::ApplyPresetTexts(texts, video);
  engine::InitInputOptions(work->Input);
  engine::InitOutputOptions(work->Output);
  VideoFieldsToOutputOptions(video, work->Output);
  work->OutputName = video.Video_OutPutFileName;
  work->Folder = input.OutputFolder;
  work->Overwrite = OverwriteOutput;
  work->Rows = QueuedNamesExcept(-1);
  TAddedFile file;
  file.CategoryIndex = bsSkinOfficeComboBox2->ItemIndex();
  file.FormatIndex = bsSkinOfficeComboBox1->ItemIndex();
  const auto boxes = std::array<TPresetPicker*, 6>{bsSkinComboBox1, bsSkinComboBox2, bsSkinComboBox3,
                                                   bsSkinComboBox4, bsSkinComboBox9, bsSkinComboBox10};
  for (std::size_t i = 0; i < boxes.size(); ++i) file.Presets[i] = boxes[i]->ItemIndex();

  if (!AwaitAddJob([work] { ReadForAdd(*work); })) {
    DropAddWork(std::move(work));
    return TFileResult::GivenUp;
  }
  TAddWork& w = *work;
  if (!w.Exists) {
    skipReason_ = w.Why.Short;
    return TFileResult::Missing;
  }
  if (!w.Loaded) {
    probeError_ = w.ProbeError;
    cannotAddText_ = w.CannotAdd;
    skipReason_ = w.Why.Short;
    failure(u"***File load error: " + probeError_);
    return TFileResult::Skipped;
  }
  ProgressBar1->SetPosition(0);
  Video = video;
  Video.Video_OutPutFileName = w.OutputName;
  addingSource_ = w.Source;
  if (!w.HasSlot) {
    failure(u"***File open error: " + rtl::String(kNoFreeSlot));
    ShowMessage(kNoFreeSlot);
    return TFileResult::Ended;
  }
  if (!w.Opened) {
    probeError_ = w.TaskError;
    cannotAddText_ = w.CannotAdd;
    skipReason_ = w.Why.Short;
    failure(u"***File open error: " + probeError_);
    return TFileResult::Skipped;
  }
  Log(u"");
  if (w.HasInfo) Log(w.FileInfo);
  T_Movie_PLayer_FileName = name;
  if (!w.OutputSet) {
    // The output cannot be had (its folder gone, its name refused): the
    // file is not added, and the user is told why.
    outputError_ = w.OutputError;
    outputFailure_ = w.Failure;
    skipReason_ = RunFailureOf(outputFailure_).Short;
    failure(u"***Cannot do convert, error: " + outputError_);
    return TFileResult::Skipped;
  }
  const int task = FFVCL->AdoptTask(std::move(w.Task));
  const engine::TInputOptions& io = w.Input;
  const engine::TOutputOptions& oo = w.Output;

  bsSkinPanel5->SetVisible(false);
  file.DurationMicroseconds = w.Duration;
  file.SizeBytes = w.Size;
  file.TaskIndex = task;
  const TQueueCells cells = AddedRowCells(file, oo, Video);
  forms::TListItem* item = lvFiles->Items()->Add();
  item->SetCaption(io.FileName.empty() ? name : io.FileName);
  RememberRowSource(item->Caption(), addingSource_);
  for (const rtl::String& c : cells) item->SubItems()->Add(c);
  // A number the program put on the source's name (that name was taken) is
  // the program's: recorded on the row now.
  const rtl::String given = tables::FileNamePart(Video.Video_OutPutFileName);
  const rtl::String own = tables::FileNamePart(
      tables::BuildOutputFileName(u"", name, rtl::ExtractFileExt(Video.Video_OutPutFileName)));
  SetNamePickedByProgram(RowCount() - 1, given != own);

  if (focusList && lvFiles->CanFocus()) lvFiles->SetFocus();
  for (TQueueCommand c : {qcRemove, qcRename, qcClear, qcStart}) SetQueueCommand(c, true);
  JobSlotTable.Take(io, oo);
  Log(u"");
  Log(u"***Can do convert.");
  Log(u"");
  SetQueueCommand(qcStart, true);
  if (btnStart->CanFocus()) btnStart->SetFocus();
  return TFileResult::Added;
}

void TForm1::SelectRow(int index) {
  if (index < 0 || index >= RowCount()) return;
  lvFiles->SetItemIndex(index);
}

void TForm1::FocusListAndSelect(int index) {
  // The focus goes first: the selection opens the row's file in the preview,
  // whose wait serves the window, and whatever the user does meanwhile (a
  // double click that opens the row's name editor) keeps the focus it took.
  if (lvFiles->CanFocus()) lvFiles->SetFocus();
  SelectRow(index);
}

void TForm1::btnAddClick(rtl::TObject*) {
  if (addWaits_ > 0) return;
  TLogBatch batch(this);
  Button6->Click();
  if (!EnsureLibraries()) return;
  if (!env_.Dialogs || !env_.Dialogs->ExecuteOpen(OpenDialog1)) return;
  TFileResult result = TFileResult::GivenUp;
  {
    TAddReading reading(this);
    result = AddOneFile(OpenDialog1.FileName, true);
    if (result == TFileResult::Added) FocusListAndSelect(RowCount() - 1);
  }
  if (result == TFileResult::GivenUp) {
    CloseIfAskedDuringWait();
    return;
  }
  if (result == TFileResult::Skipped)
    ShowMessage(outputError_.empty() ? cannotAddText_
                                     : CannotAddOutputMessage(OpenDialog1.FileName, outputError_, outputFailure_));
}

rtl::String TForm1::AddFromList(const std::vector<rtl::String>& names, bool folder, int rowsBefore) {
  std::vector<TSkippedFile> skipped;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const TFileResult r = AddOneFile(*it, false);
    if (r == TFileResult::GivenUp) {
      // The command ends at once, the rows added so far kept; the user is
      // told which file the add waited on.
      if (closeAfterWait_) {
        CloseIfAskedDuringWait();
        return {};
      }
      rtl::String message = AddGivenUpMessage(*it, RowCount() - rowsBefore);
      if (!skipped.empty()) message += u"\n" + SkippedFilesMessage(skipped);
      return message;
    }
    if (r == TFileResult::Ended) break;
    if (r == TFileResult::Skipped || r == TFileResult::Missing) skipped.push_back({*it, skipReason_});
  }
  if (RowCount() > 0) FocusListAndSelect(RowCount() - 1);
  // One message: the folder's, and how many files were skipped.
  rtl::String message;
  if (folder && RowCount() <= rowsBefore) message = kNoMediaInFolder;
  if (!skipped.empty()) message += (message.empty() ? u"" : u"\n") + SkippedFilesMessage(skipped);
  return message;
}

void TForm1::Button8Click(rtl::TObject*) {
  if (addWaits_ > 0) return;
  TLogBatch batch(this);
  Button6->Click();
  if (!EnsureLibraries()) return;
  if (!env_.Dialogs || !env_.Dialogs->ExecuteOpen(OpenDialog2)) return;
  rtl::String message;
  {
    TAddReading reading(this);
    auto exists = std::make_shared<bool>(false);
    if (!AwaitAddJob([exists, name = OpenDialog2.FileName] { *exists = rtl::FileExists(name); })) {
      CloseIfAskedDuringWait();
      return;
    }
    if (!*exists) return;
    const std::vector<rtl::String> names = OpenDialog2.Files;
    message = AddFromList(names, false, RowCount());
  }
  if (!message.empty()) ShowMessage(message);
}

void TForm1::Button12Click(rtl::TObject*) {
  if (addWaits_ > 0) return;
  TLogBatch batch(this);
  const int rowsBefore = RowCount();
  Button6->Click();
  if (!EnsureLibraries()) return;
  if (!env_.Dialogs || !env_.Dialogs->ExecuteSelectDirectory(bsSkinSelectDirectoryDialog1)) return;
  const rtl::String folder = bsSkinSelectDirectoryDialog1.Directory;
  if (folder.empty()) return;
  rtl::String message;
  {
    TAddReading reading(this);
    // The folder is listed beside the window too.
    struct TListing {
      bool IsFolder = false;
      std::optional<std::vector<rtl::String>> Files;
    };
    auto listing = std::make_shared<TListing>();
    if (!AwaitAddJob([listing, folder] {
          listing->IsFolder = rtl::DirectoryExists(folder);
          if (listing->IsFolder) listing->Files = app::GetFilenames(folder, u"*.*");
        })) {
      CloseIfAskedDuringWait();
      return;
    }
    if (!listing->IsFolder) return;
    ListBox1->Items()->Clear();
    std::vector<rtl::String> names;
    if (listing->Files) names = std::move(*listing->Files);
    for (const rtl::String& n : names) ListBox1->Items()->Add(n);
    message = AddFromList(names, true, rowsBefore);
  }
  if (!message.empty()) ShowMessage(message);
}

std::optional<std::vector<rtl::String>> TForm1::GetFilenames(const rtl::String& FilePath,
                                                             const rtl::String& ExtMask) const {
  return app::GetFilenames(FilePath, ExtMask);
}

// ---------------------------------------------------------------- removing and clearing

void TForm1::StopPlayer() {
  if (!RIDodevu) return;
  {
    TPlayerWait wait(this);
    RIDodevu->Stop(true);
  }
  CloseIfAskedDuringWait();
}

void TForm1::btnRemoveClick(rtl::TObject*) {
  if (!RenameSettled()) return;
  const int i = lvFiles->ItemIndex();
  if (i < 0) {
    ShowMessage(kSelectToRemove);
    return;
  }
  const int n = rtl::StrToIntDef(Cell(i, qcTaskNumber), 0);
  // Its task closes its files beside the window: their disk may not answer.
  if (n >= 1 && n <= FFVCL->TasksCount()) FFVCL->RemoveTaskBeside(n - 1);
  lvFiles->Items()->Delete(i);
  JobSlotTable.MarkDeleted(i);
  for (int r = 0; r < RowCount(); ++r) {
    const int m = rtl::StrToIntDef(Cell(r, qcTaskNumber), 0);
    if (m > n) SetCell(r, qcTaskNumber, rtl::IntToStr(m - 1));
  }
  const bool rows = RowCount() > 0;
  for (TQueueCommand c : {qcRemove, qcRename, qcClear, qcStart}) SetQueueCommand(c, rows);
  if (rows) {
    FocusListAndSelect(0);
  } else {
    if (lvFiles->CanFocus()) lvFiles->SetFocus();
    bsSkinPanel5->SetVisible(true);
    StopPlayer();
    bsSkinSlider1->SetValue(0);
  }
}

void TForm1::btnClearClick(rtl::TObject*) {
  // No row is left to rename.
  renameRow_ = -1;
  edt->SetVisible(false);
  // Freeing the tasks closes their files, on disks that may not answer.
  FFVCL->ClearTasksBeside();
  lvFiles->Items()->Clear();
  SetAddCommandsEnabled(true);
  for (TQueueCommand c : {qcRemove, qcRename, qcClear, qcStart}) SetQueueCommand(c, false);
  Button15->Click();
  bsSkinPanel5->SetVisible(true);
  StopPlayer();
  bsSkinSlider1->SetValue(0);
}

// ---------------------------------------------------------------- moving

namespace {
void MoveRow(forms::TCustomListView* lv, int i, int j) {
  lv->BeginUpdate();
  forms::TListItem* temp = lv->Items()->Add();
  temp->Assign(lv->Items()->Items(i));
  lv->Items()->Items(i)->Assign(lv->Items()->Items(j));
  lv->Items()->Items(j)->Assign(temp);
  lv->Items()->Delete(temp->Index());
  lv->EndUpdate();
}
}  // namespace

bool TForm1::RenameSettled() {
  if (edt->Visible()) SettleRename(false);
  return !edt->Visible();
}

void TForm1::bsSkinButton3Click(rtl::TObject*) {
  if (!RenameSettled()) return;
  const int i = SelectedRow();
  if (i <= 0) return;
  MoveRow(lvFiles, i, i - 1);
  SelectRow(i - 1);
  if (lvFiles->CanFocus()) lvFiles->SetFocus();
}

void TForm1::bsSkinButton4Click(rtl::TObject*) {
  if (!RenameSettled()) return;
  const int i = SelectedRow();
  if (i < 0 || i >= RowCount() - 1) return;
  MoveRow(lvFiles, i, i + 1);
  SelectRow(i + 1);
  if (lvFiles->CanFocus()) lvFiles->SetFocus();
}

// ---------------------------------------------------------------- renaming

void TForm1::StartRename(int row) {
  // Every row's output went to the engine at the start: a name given now
  // would be a name no file has. An add names its output against the rows'
  // names as they stood when it began.
  if (QueueRunning() || addWaits_ > 0) return;
  // A new edit: no refusal of an earlier one is still being told.
  reclaimDue_ = false;
  renameRow_ = row;
  auto* cols = lvFiles->Columns();
  edt->SetParent(lvFiles);
  const int left = cols->Items(0)->Width() + lvFiles->Left() + cols->Items(1)->Width() + cols->Items(2)->Width() + 2;
  const int top = lvFiles->Items()->Items(row)->Top();
  edt->SetBounds(left, top, cols->Items(3)->Width(), edt->Height());
  edt->SetText(NameWithoutExtension(Cell(row, qcOutputName)));
  edt->SetVisible(true);
  if (edt->CanFocus()) edt->SetFocus();
}

void TForm1::bsSkinButton21Click(rtl::TObject*) {
  const int i = lvFiles->ItemIndex();
  if (i < 0) {
    ShowMessage(kSelectToRename);
    return;
  }
  StartRename(i);
}

void TForm1::lvFilesDblClick(rtl::TObject*) {
  const int i = SelectedRow();
  if (i < 0) return;
  StartRename(i);
}

void TForm1::edtExit(rtl::TObject*) { SettleRename(true); }

void TForm1::SettleRename(bool AFocusLost) {
  // The name typed is being asked of the output folder, or an add reads:
  // the editor stays, and is settled after.
  if (namingWaits_ > 0 || addWaits_ > 0) return;
  // The row the editor was opened on, whatever the selection is now.
  const int row = renameRow_ < RowCount() ? renameRow_ : -1;
  if (row < 0 || QueueRunning()) {
    // Nothing to rename any more, or the queue started meanwhile and took
    // the row's name: the editor goes away unchanged.
    renameRow_ = -1;
    edt->SetVisible(false);
    return;
  }
  const rtl::String text = edt->Text();
  // A name that cannot be used is told at once, and the editor stays open on
  // its row, its text selected, for another name: the row never shows a
  // name its file will not have.
  const rtl::String refusal = RenameRefusal(text, row);
  if (renameGivenUp_ || closeAfterWait_) {
    // The folder did not answer and the user gave the wait up, or closed the
    // window: the row keeps its name and the editor its text.
    CloseIfAskedDuringWait();
    return;
  }
  if (!edt->Visible() || renameRow_ != row || row >= RowCount()) return;  // the edit ended meanwhile
  if (!refusal.empty()) {
    // Told once for the click that both took the focus and asked for it.
    if (tellingRefusal_ || reclaimDue_) return;
    tellingRefusal_ = true;
    ShowMessage(refusal);
    tellingRefusal_ = false;
    if (!edt->Visible() || renameRow_ != row) return;  // the message's wait ended the edit
    if (AFocusLost) {
      // Taken back at once, the focus would be fought over by the control
      // that is taking it now.
      reclaimDue_ = edt->HandleAllocated() && win::PostMessage(edt->Handle(), kReclaimRename, 0, 0);
      return;
    }
    ReclaimRename();
    return;
  }
  const rtl::String name = text + FormatExtension();
  renameRow_ = -1;
  SetCell(row, qcOutputName, name);
  SetNamePickedByProgram(row, false);  // typed: the user's name
  edt->SetVisible(false);
  if (row < TJobSlotTable::kSlotCount)
    JobSlotTable.Output(row).FileName = JoinPath(Video_OutPut_Folder_Edit->Text(), name);
}

namespace {

// The longest name the folder's file system takes, in bytes (255 where it
// does not say, or claims more: some count characters of several bytes).
std::size_t LongestName(const std::string& folder) {
  const long n = pathconf(folder.c_str(), _PC_NAME_MAX);
  return n > 0 && n < NAME_MAX ? std::size_t(n) : std::size_t(NAME_MAX);
}

// A row's new output name as the output folder's disk answers for it,
// asked beside the window: what the other rows hold, and the answers.
struct TNamingWork {
  tables::TQueuedNames Others;
  rtl::String Folder;  // where a bare name is taken (the queue's output folder)
  rtl::String Name;
  // A format change: the folder its numbered names are made in, and how.
  rtl::String NumberIn;
  bool Overwrite = false;
  // Answers.
  bool Taken = false;
  rtl::String Numbered;
  std::size_t LongestName = NAME_MAX;
};

}  // namespace

rtl::String TForm1::RenameRefusal(const rtl::String& text, int row) {
  renameGivenUp_ = false;
  if (text.empty()) return kOutputNameEmpty;
  if (text.find(u'/') != rtl::String::npos) return kOutputNameSeparator;
  const rtl::String name = text + FormatExtension();
  const std::string folder = rtl::StringToUtf8(FileOutPutPath);
  const std::string bytes = rtl::StringToUtf8(name);
  if (folder.size() + 1 + bytes.size() >= PATH_MAX) return kOutputNameTooLong;
  // The longest name the folder takes and whether the name leads to a file a
  // row reads are the folder's disk's to say: asked beside the window, the
  // editor kept as it is meanwhile.
  auto work = std::make_shared<TNamingWork>();
  work->Others = QueuedNamesExcept(row);
  work->Folder = FileOutPutPath;
  work->Name = name;
  const bool readOnly = edt->ReadOnly();
  edt->SetReadOnly(true);
  ++namingWaits_;
  const bool answered = AwaitAddJob(
      [work, folder] {
        work->LongestName = LongestName(folder.empty() ? "." : folder);
        work->Taken = work->Others.Taken(work->Name, work->Folder);
      },
      false);
  --namingWaits_;
  edt->SetReadOnly(readOnly);
  if (!answered) {
    renameGivenUp_ = true;
    return {};
  }
  if (bytes.size() > work->LongestName) return kOutputNameTooLong;
  // Two rows never write one file.
  if (work->Taken) return kOutputNameInUse;
  return {};
}

void TForm1::NameRowForFormat(int row, const rtl::String& AExt) {
  const rtl::String before = Cell(row, qcOutputName);
  const rtl::String caption = lvFiles->Items()->Items(row)->Caption();
  TNamingWork asked;
  asked.Others = QueuedNamesExcept(row);
  asked.Folder = FileOutPutPath;
  asked.Name = ReplaceExtension(before, AExt);
  asked.NumberIn = Video_OutPut_Folder_Edit->Text();
  asked.Overwrite = OverwriteOutput;
  // The thread may still be on it after a give-up: the window answers from
  // its own copy then.
  auto work = std::make_shared<TNamingWork>(asked);
  // A name another row writes or whose file a row reads gets the first free
  // number, the folder's own names counted unless they are overwritten.
  auto name = [](TNamingWork& w, const tables::TFileExistsFunc& AExists, const tables::TFileExistsFunc& ATaken) {
    w.Taken = ATaken(w.Name);
    if (w.Taken)
      w.Numbered = tables::FileNamePart(tables::MakeUniqueOutputFileName(TForm1::JoinPath(w.NumberIn, w.Name),
                                                                           w.NumberIn, w.Overwrite, AExists, ATaken));
  };
  bool answered = false;
  if (namingWaits_ == 0 && addWaits_ == 0) {
    ++namingWaits_;
    answered = AwaitAddJob(
        [work, name] {
          TNamingWork& w = *work;
          name(w, tables::OutputNameTaken, [&w](const rtl::String& AName) { return w.Others.Taken(AName, w.Folder); });
        },
        false);
    --namingWaits_;
  }
  // The row changed meanwhile (another format, a new name, moved or gone):
  // this answer is no longer its.
  if (row >= RowCount() || Cell(row, qcOutputName) != before || lvFiles->Items()->Items(row)->Caption() != caption) {
    CloseIfAskedDuringWait();
    return;
  }
  if (!answered) {
    // Given up, or asked while another wait is on: the name as the window
    // knows the other rows, without their files and the folder's names
    // (the start asks the disk for those before anything is written).
    name(asked, [](const rtl::String&) { return false; },
         [&asked](const rtl::String& AName) { return asked.Others.Writes(AName); });
  }
  const TNamingWork& w = answered ? *work : asked;
  if (w.Taken) SetNamePickedByProgram(row, true);
  SetCell(row, qcOutputName, w.Taken ? w.Numbered : w.Name);
  CloseIfAskedDuringWait();
}

void TForm1::ReclaimRename() {
  reclaimDue_ = false;
  if (!edt->Visible() || renameRow_ < 0 || renameRow_ >= RowCount()) return;
  if (SelectedRow() != renameRow_) SelectRow(renameRow_);
  if (edt->CanFocus()) edt->SetFocus();
  edt->SelectAll();
}

void TForm1::edtKeyDown(rtl::TObject*, rtl::Word& Key, forms::TShiftState) {
  if (Key == win::VK_RETURN) {
    Key = 0;
    RenameSettled();
  } else if (Key == win::VK_ESCAPE) {
    Key = 0;
    // The row keeps its name.
    renameRow_ = -1;
    edt->SetVisible(false);
    if (lvFiles->CanFocus()) lvFiles->SetFocus();
  }
}

// ---------------------------------------------------------------- selecting

void TForm1::lvFilesSelectItem(rtl::TObject*, forms::TListItem*, bool) {
  if (closing_) return;
  // A row clicked while a refused name keeps the focus in the editor is not
  // followed: the editor's row is selected again as the editor takes the
  // focus back. Followed, its preview would serve the window on the way (the
  // editor taking the focus back in the middle of the click) and its pickers
  // would then hand the focus to the list, which tells the refusal again.
  if (reclaimDue_) return;
  // Whatever goes wrong on the way ends the handling silently; the pickers
  // keep what the steps before set.
  try {
    SelectionToPickers();
  } catch (...) {
  }
}

void TForm1::SelectionToPickers() {
  const int row = lvFiles->ItemIndex();
  if (row < 0 || row >= RowCount()) return;
  const auto category = DecodeCategoryCode(Cell(row, qcCategory));
  const auto presets = DecodePresetChoices(Cell(row, qcPresetChoices));
  if (!category || !presets) return;
  if (category->CategoryIndex < 0 || category->CategoryIndex >= bsSkinOfficeComboBox2->ItemCount()) return;
  bsSkinOfficeComboBox2->SetIndex(category->CategoryIndex);
  if (category->FormatIndex < 0 || category->FormatIndex >= bsSkinOfficeComboBox1->ItemCount()) return;
  bsSkinOfficeComboBox1->SetIndex(category->FormatIndex);
  if (closing_) return;  // closed while the row's name was asked of its folder
  const std::array<TPresetPicker*, 6> boxes = {bsSkinComboBox1, bsSkinComboBox2, bsSkinComboBox3,
                                               bsSkinComboBox4, bsSkinComboBox9, bsSkinComboBox10};
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const int index = (*presets)[k];
    if (index < boxes[k]->Items()->Count()) boxes[k]->SetIndex(index);
  }
  // Also the pickers whose text did not change: the row converts with what
  // all six show.
  if (row < RowCount() && lvFiles->ItemIndex() == row) WritePresetCells(row);
  bsSkinSlider1->SetValue(0);
  if (row < RowCount()) T_Movie_PLayer_FileName = lvFiles->Items()->Items(row)->Caption();
  Button31->Click();
}

void TForm1::lvFilesClick(rtl::TObject*) {
  if (!lvFiles->Selected()) StopPlayer();
}

}  // namespace app
