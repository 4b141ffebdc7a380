// The main window's queue commands: adding one file, several files or a
// folder; removing, clearing, moving and renaming rows; selecting a row.
#include <limits.h>
#include <unistd.h>

#include <filesystem>

#include "app/mainform/MainForm.h"
#include "engine/MyUtils.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace app {

// ---------------------------------------------------------------- adding

bool TForm1::EnsureLibraries() {
  if (FFVCL->AVLibLoaded()) return true;
  const rtl::String folder = env_.LibraryFolder.empty() ? engine::GetExePath() + u"LibAV" : env_.LibraryFolder;
  if (FFVCL->LoadAVLib(folder)) return true;
  Log(FFVCL->LastErrMsg());
  return false;
}

TForm1::TFileResult TForm1::AddOneFile(const rtl::String& name, bool focusList) {
  auto failure = [this](const rtl::String& line) {
    Log(u"");
    Log(line);
    Log(u"");
  };
  // The probe first: a file it cannot open is given up before anything else.
  player::TAVProbe* probe = FFVCL->AVProbe();
  outputError_.clear();
  if (!probe->LoadFile(name)) {
    probeError_ = probe->LastErrMsg();
    skipReason_ = OpenFailureOf(name).Short;
    failure(u"***File load error: " + probeError_);
    return TFileResult::Skipped;
  }
  const std::int64_t duration = probe->FileStreamInfo().Duration;
  const std::int64_t size = probe->FileSize();
  ProgressBar1->SetPosition(0);
  Video.Video_AddFileName = name;
  // What the file is, learnt while its disk has just answered the probe: the
  // names the window makes later are checked against it without a look at
  // that disk, which may have stopped answering by then.
  addingSource_ = tables::FileIdentityOf(name);
  // The slot the file will take must exist before the file becomes a task:
  // a file that no slot can hold is refused.
  if (!JobSlotTable.HasFree()) {
    failure(u"***File open error: " + rtl::String(kNoFreeSlot));
    ShowMessage(kNoFreeSlot);
    return TFileResult::Ended;
  }

  engine::TInputOptions io;
  engine::InitInputOptions(io);
  const int task = FFVCL->AddTask(name, &io);
  if (task < 0) {
    // Gone or changed since the probe read it.
    probeError_ = FFVCL->LastErrMsg();
    skipReason_ = OpenFailureOf(name).Short;
    failure(u"***File open error: " + probeError_);
    return TFileResult::Skipped;
  }
  Log(u"");
  if (player::TAVProbe* taskProbe = FFVCL->GetTaskAVProbe(task, 0)) Log(taskProbe->FileInfoText());
  T_Movie_PLayer_FileName = name;

  engine::TOutputOptions oo;
  engine::InitOutputOptions(oo);
  // The profile's parameters go to this file only: the row that happens to be
  // selected keeps the settings its own pickers gave it.
  addingFile_ = true;
  Button5->Click();
  addingFile_ = false;
  Button13->Click();
  VideoFieldsToOutputOptions(Video, oo);

  if (!FFVCL->SetOutputFile(task, Video.Video_OutPutFileName, &oo)) {
    // The output cannot be had (its folder gone, its name refused): the
    // file is not added, and the user is told why.
    outputError_ = FFVCL->LastErrMsg();
    outputFailure_ = FFVCL->LastFailure();
    skipReason_ = RunFailureOf(outputFailure_).Short;
    FFVCL->RemoveTask(task);
    failure(u"***Cannot do convert, error: " + outputError_);
    return TFileResult::Skipped;
  }

  bsSkinPanel5->SetVisible(false);
  TAddedFile file;
  file.DurationMicroseconds = duration;
  file.SizeBytes = size;
  file.TaskIndex = task;
  file.CategoryIndex = bsSkinOfficeComboBox2->ItemIndex();
  file.FormatIndex = bsSkinOfficeComboBox1->ItemIndex();
  const auto boxes = std::array<TPresetPicker*, 6>{bsSkinComboBox1, bsSkinComboBox2, bsSkinComboBox3,
                                                   bsSkinComboBox4, bsSkinComboBox9, bsSkinComboBox10};
  for (std::size_t i = 0; i < boxes.size(); ++i) file.Presets[i] = boxes[i]->ItemIndex();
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
  TLogBatch batch(this);
  Button6->Click();
  if (!EnsureLibraries()) return;
  if (!env_.Dialogs || !env_.Dialogs->ExecuteOpen(OpenDialog1)) return;
  if (!rtl::FileExists(OpenDialog1.FileName)) return;
  const TFileResult result = AddOneFile(OpenDialog1.FileName, true);
  if (result == TFileResult::Skipped)
    ShowMessage(outputError_.empty() ? CannotAddMessage(OpenDialog1.FileName, probeError_)
                                     : CannotAddOutputMessage(OpenDialog1.FileName, outputError_, outputFailure_));
  if (result != TFileResult::Added) return;
  FocusListAndSelect(RowCount() - 1);
}

void TForm1::AddFromList(const std::vector<rtl::String>& names, bool folder, int rowsBefore) {
  std::vector<TSkippedFile> skipped;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!rtl::FileExists(*it)) {
      skipped.push_back({*it, OpenFailureOf(*it).Short});
      continue;
    }
    const TFileResult r = AddOneFile(*it, false);
    if (r == TFileResult::Ended) break;
    if (r == TFileResult::Skipped) skipped.push_back({*it, skipReason_});
  }
  if (RowCount() > 0) FocusListAndSelect(RowCount() - 1);
  // One message: the folder's, and how many files were skipped.
  rtl::String message;
  if (folder && RowCount() <= rowsBefore) message = kNoMediaInFolder;
  if (!skipped.empty()) message += (message.empty() ? u"" : u"\n") + SkippedFilesMessage(skipped);
  if (!message.empty()) ShowMessage(message);
}

void TForm1::Button8Click(rtl::TObject*) {
  TLogBatch batch(this);
  Button6->Click();
  if (!EnsureLibraries()) return;
  if (!env_.Dialogs || !env_.Dialogs->ExecuteOpen(OpenDialog2)) return;
  if (!rtl::FileExists(OpenDialog2.FileName)) return;
  const std::vector<rtl::String> names = OpenDialog2.Files;
  AddFromList(names, false, RowCount());
}

void TForm1::Button12Click(rtl::TObject*) {
  TLogBatch batch(this);
  const int rowsBefore = RowCount();
  Button6->Click();
  if (!EnsureLibraries()) return;
  if (!env_.Dialogs || !env_.Dialogs->ExecuteSelectDirectory(bsSkinSelectDirectoryDialog1)) return;
  const rtl::String folder = bsSkinSelectDirectoryDialog1.Directory;
  if (folder.empty() || !rtl::DirectoryExists(folder)) return;
  ListBox1->Items()->Clear();
  std::vector<rtl::String> names;
  if (auto files = GetFilenames(folder, u"*.*")) names = std::move(*files);
  for (const rtl::String& n : names) ListBox1->Items()->Add(n);
  AddFromList(names, true, rowsBefore);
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
  if (n >= 1 && n <= FFVCL->TasksCount()) FFVCL->RemoveTask(n - 1);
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
  // would be a name no file has.
  if (QueueRunning()) return;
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
  if (const rtl::String refusal = RenameRefusal(text, row); !refusal.empty()) {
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

}  // namespace

rtl::String TForm1::RenameRefusal(const rtl::String& text, int row) {
  if (text.empty()) return kOutputNameEmpty;
  if (text.find(u'/') != rtl::String::npos) return kOutputNameSeparator;
  const rtl::String name = text + FormatExtension();
  const std::string folder = rtl::StringToUtf8(FileOutPutPath);
  const std::string bytes = rtl::StringToUtf8(name);
  if (bytes.size() > LongestName(folder.empty() ? "." : folder) || folder.size() + 1 + bytes.size() >= PATH_MAX)
    return kOutputNameTooLong;
  // Two rows never write one file.
  if (OutputNameQueued(name, row)) return kOutputNameInUse;
  return {};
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
