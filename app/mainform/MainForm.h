// The converter's main window: the conversion queue with its job slots, the
// category, format and preset pickers, adding, editing, moving, renaming and
// removing queued files, and the window's start-up and close.
//
// Every command is the click handler of a plain button on one of the
// developer panels beyond the right edge of the client area; visible
// controls, menu items and other commands run it by clicking that button.
// The controls are made by the window's form description (BuildForm1), which
// also binds their events to the handlers below.
//
// GUI thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/forms/AboutBox.h"
#include "app/forms/OptionsDialog.h"
#include "app/mainform/MainFormDialogs.h"
#include "app/mainform/Pickers.h"
#include "app/options/OptionIni.h"
#include "app/queue/QueueModel.h"
#include "app/queue/QueueOptions.h"
#include "app/tables/CodecParameterSetter.h"
#include "app/tables/OutputFileName.h"
#include "app/tables/VideoFields.h"
#include "engine/FFmpegLogger.h"
#include "engine/FFmpegVCL.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "player/FFPlay.h"
#include "skin/controls/bsSkinButtons.h"
#include "skin/controls/bsSkinEdit.h"
#include "skin/controls/bsSkinLabels.h"
#include "skin/controls/bsSkinLinkLabel.h"
#include "skin/controls/bsSkinListView.h"
#include "skin/controls/bsSkinPanels.h"
#include "skin/controls/bsSkinSlider.h"
#include "skin/data/bsCompressedSkinList.h"
#include "skin/controls/bsSkinScrollBar.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/data/bsSkinData.h"
#include "skin/forms/bsBusinessSkinForm.h"
#include "skin/menus/bsSkinFrameMenus.h"
#include "skin/menus/bsSkinHint.h"
#include "skin/menus/bsSkinMainMenuBar.h"
#include "skin/menus/bsSkinMenus.h"
#include "skin/menus/bsTrayIcon.h"

namespace app {

struct TStartRequest;
struct TStartResult;
struct TLateRow;
class TLateRows;

// What the window takes from its surroundings; tests replace the parts.
struct TMainFormEnvironment {
  rtl::String OptionIniFile;      // empty: the program folder's option.ini
  rtl::String LibraryFolder;      // empty: the program folder's "LibAV"
  TMainFormDialogs* Dialogs = nullptr;  // none: dialogs are cancelled, messages go to the log
  bool CreatePlayer = true;       // the preview player component
  rtl::String ProgramFolder;      // empty: the program's own folder (sounds, help)
};

class TForm1 : public forms::TForm {
 public:
  static constexpr char16_t kCaption[] = u"TavrelAndroid手机视频转换器";
  static constexpr char16_t kMessageCaption[] = u"提示";
  static constexpr char16_t kNoMediaInFolder[] = u"在该目录没有发现可以用的视频或音频文件！";
  static constexpr char16_t kSelectToRemove[] = u"请先选择您需要删除的项目！";
  static constexpr char16_t kSelectToRename[] = u"请先选中您需要重命名的项目！";
  static constexpr char16_t kNoFreeSlot[] = u"队列已满：请先清空队列再添加文件！";
  static constexpr char16_t kOutputNameInUse[] = u"列表中已有文件使用这个输出文件名，请换一个名称！";
  static constexpr char16_t kPowerOffRefused[] = u"转换已全部完成，但系统拒绝自动关闭计算机，请手动关机！";
  static constexpr char16_t kOutputNameEmpty[] = u"输出文件名不能为空，请输入一个名称！";
  static constexpr char16_t kOutputNameSeparator[] = u"输出文件名不能包含“/”，请换一个名称！";
  static constexpr char16_t kOutputNameTooLong[] = u"输出文件名太长，输出目录所在的磁盘不接受，请换一个短一些的名称！";
  // Milliseconds between two progress reports of a converting row.
  static constexpr int kProgressIntervalMs = 200;

  explicit TForm1(rtl::TComponent* owner, TMainFormEnvironment env = {});
  // The dialogs of a window made without its own (the program's).
  static inline TMainFormDialogs* DefaultDialogs = nullptr;
  ~TForm1() override;

  // ---- components (made by the form description)
  skin::TbsSkinData* bsSkinData1 = nullptr;
  skin::TbsResourceStrData* bsResourceStrData1 = nullptr;
  skin::TbsSkinHint* bsSkinHint1 = nullptr;
  skin::TbsTrayIcon* bsTrayIcon1 = nullptr;  // linked to the frame, disabled, never shown
  skin::TbsCompressedSkinList* bsCompressedSkinList1 = nullptr;
  skin::TbsBusinessSkinForm* bsBusinessSkinForm1 = nullptr;
  skin::TbsSkinPopupMenu* bsSkinPopupMenu1 = nullptr;
  forms::TMenuItem *N11111 = nullptr, *N2222 = nullptr, *N3331 = nullptr;
  engine::TFFmpegVCL* FFVCL = nullptr;
  engine::TFFLogger* FFLogger = nullptr;
  player::TCustomPlayer* RIDodevu = nullptr;

  skin::TbsSkinMainMenuBar* bsSkinMainMenuBar1 = nullptr;  // shows bsSkinMainMenu1
  skin::TbsSkinToolBar* bsSkinToolBar2 = nullptr;
  skin::TbsSkinMenuSpeedButton* bsSkinMenuSpeedButton1 = nullptr;  // "添加"
  skin::TbsSkinButton *bsSkinButton2 = nullptr, *bsSkinButton10 = nullptr, *bsSkinButton11 = nullptr,
                      *bsSkinButton12 = nullptr, *bsSkinButton7 = nullptr, *bsSkinButton8 = nullptr,
                      *bsSkinButton19 = nullptr, *bsSkinButton9 = nullptr;

  skin::TbsSkinPanel* bsSkinPanel1 = nullptr;  // queue frame
  skin::TbsSkinListView* lvFiles = nullptr;
  skin::TbsSkinScrollBar *bsSkinScrollBar1 = nullptr, *bsSkinScrollBar2 = nullptr;  // lvFiles' bars
  skin::TbsSkinButton *bsSkinButton3 = nullptr, *bsSkinButton4 = nullptr, *bsSkinButton21 = nullptr;
  forms::TEdit* edt = nullptr;
  skin::TbsSkinPanel* bsSkinPanel5 = nullptr;  // empty-queue picture
  forms::TImage* Image1 = nullptr;

  skin::TbsSkinPanel* bsSkinPanel2 = nullptr;  // output
  TOfficePicker* bsSkinOfficeComboBox2 = nullptr;  // category
  TOfficePicker* bsSkinOfficeComboBox1 = nullptr;  // format
  skin::TbsSkinEdit* Video_OutPut_Folder_Edit = nullptr;
  skin::TbsSkinButton *bsSkinButtonBrowse = nullptr, *bsSkinButtonOpenFolder = nullptr;
  skin::TbsSkinLinkLabel* bsSkinLinkLabel1 = nullptr;  // the maker's web site

  skin::TbsSkinPanel* bsSkinPanel3 = nullptr;  // presets
  TPresetPicker *bsSkinComboBox1 = nullptr, *bsSkinComboBox2 = nullptr, *bsSkinComboBox9 = nullptr,
                *bsSkinComboBox3 = nullptr, *bsSkinComboBox10 = nullptr, *bsSkinComboBox4 = nullptr;

  skin::TbsSkinPanel* bsSkinPanel4 = nullptr;  // preview
  forms::TPanel* Panel6 = nullptr;              // the player's screen
  skin::TbsSkinSlider* bsSkinSlider1 = nullptr;

  // Developer panels and their controls.
  forms::TPanel *Panel1 = nullptr, *Panel3 = nullptr, *Panel4 = nullptr, *Panel5 = nullptr;
  forms::TButton *Button15 = nullptr, *Button6 = nullptr, *Button21 = nullptr, *btnAdd = nullptr,
                 *Button8 = nullptr, *Button12 = nullptr, *Button13 = nullptr, *btnRemove = nullptr,
                 *btnClear = nullptr, *Button2 = nullptr, *Button5 = nullptr, *Button18 = nullptr,
                 *Button17 = nullptr, *Button16 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
                 *btnStart = nullptr, *btnStop = nullptr, *btnPause = nullptr, *btnResume = nullptr,
                 *Button31 = nullptr, *Button9 = nullptr, *Button19 = nullptr, *Button27 = nullptr;
  forms::TComboBox* cboScreens = nullptr;
  forms::TMemo* mmoLog = nullptr;
  forms::TProgressBar* ProgressBar1 = nullptr;
  forms::TListBox* ListBox1 = nullptr;
  std::vector<forms::TImage*> GlyphImages;  // Image2 .. Image17 at [n - 2]

  TOpenDialogState OpenDialog1, OpenDialog2;
  TSelectDirectoryState bsSkinSelectDirectoryDialog1, bsSkinSelectDirectoryDialog2;

  // ---- queue state
  TJobSlotTable JobSlotTable;
  tables::TVideoFields Video;
  rtl::String FileOutPutPath;
  rtl::String T_Movie_PLayer_FileName;
  rtl::String bsSkinSlider1_down_UP;
  tables::TCodecParameterSetter CodecSetter;
  // The options dialog's "直接覆盖输出文件": output names are then not made unique.
  bool OverwriteOutput = false;

  // ---- life cycle
  void FormCreate(rtl::TObject* Sender);
  void FormCloseQuery(rtl::TObject* Sender, bool& CanClose);

  // ---- commands (handlers of the developer buttons)
  void Button15Click(rtl::TObject* Sender);  // free all job slots
  void Button6Click(rtl::TObject* Sender);   // reset the Video_ fields
  void Button21Click(rtl::TObject* Sender);  // the open dialogs' filter
  void Button17Click(rtl::TObject* Sender);  // read the output folder
  void Button16Click(rtl::TObject* Sender);  // write the output folder
  void Button3Click(rtl::TObject* Sender);   // apply the stored skin choice
  void Button4Click(rtl::TObject* Sender);   // store the skin choice
  void btnAddClick(rtl::TObject* Sender);
  void Button8Click(rtl::TObject* Sender);
  void Button12Click(rtl::TObject* Sender);
  void Button13Click(rtl::TObject* Sender);  // preset texts into the Video_ fields
  void Button2Click(rtl::TObject* Sender);   // fill the format picker
  void Button5Click(rtl::TObject* Sender);   // codec parameters of the profile
  void Button18Click(rtl::TObject* Sender);  // preset lists and defaults
  void btnRemoveClick(rtl::TObject* Sender);
  void btnClearClick(rtl::TObject* Sender);
  void bsSkinButton3Click(rtl::TObject* Sender);  // move up
  void bsSkinButton4Click(rtl::TObject* Sender);  // move down
  void bsSkinButton21Click(rtl::TObject* Sender); // rename (toolbar, menu)
  void lvFilesDblClick(rtl::TObject* Sender);     // rename (double-click)
  void edtExit(rtl::TObject* Sender);
  // The editor's keys: Return gives the name, Escape drops the edit.
  void edtKeyDown(rtl::TObject* Sender, rtl::Word& Key, forms::TShiftState Shift);
  // Posted to the editor after a name it lost the focus with was refused:
  // its row and the focus come back once the click that took them is done.
  static constexpr unsigned kReclaimRename = win::WM_APP + 79;
  void ReclaimRename();
  void lvFilesSelectItem(rtl::TObject* Sender, forms::TListItem* Item, bool Selected);
  void lvFilesClick(rtl::TObject* Sender);

  // ---- pickers
  void bsSkinOfficeComboBox2Change(rtl::TObject* Sender);
  void bsSkinOfficeComboBox1Change(rtl::TObject* Sender);
  void PresetChange(rtl::TObject* Sender);
  // Converts a preset box's text into its Video_ field; the text of the
  // row's value cell. Raises EConvertError on a bit rate without a number.
  rtl::String ApplyPresetText(int box, const rtl::String& text);
  // Writes the box's index into the row's cell 9 and its value into the
  // value cell; false when the text could not be converted.
  bool WritePresetCell(int row, int box);
  // All six: the row then converts with exactly what the pickers show.
  void WritePresetCells(int row);

  // The full names of the files (not folders) of a folder matching a mask;
  // none when the folder does not exist.
  std::optional<std::vector<rtl::String>> GetFilenames(const rtl::String& FilePath,
                                                       const rtl::String& ExtMask) const;

  // ---- queue helpers
  int RowCount();
  rtl::String Cell(int row, int cell);
  void SetCell(int row, int cell, const rtl::String& text);
  int SelectedRow();
  // The row that was started as task `task` of the engine, wherever it has
  // been moved since, or -1 (the row is gone, or no start made that task).
  int RowOfTask(int task);
  void TagRowWithTask(int row, int task);  // -1: none
  int TaskOfRow(int row);                  // -1: none
  // From a start until the end of the queue has reached the window.
  bool QueueRunning() const { return endReportDue_; }
  // The output names and files of the rows other than AExceptRow, as the
  // window knows them (no disk is looked at): what a new name for that row
  // is checked against.
  tables::TQueuedNames QueuedNamesExcept(int AExceptRow);
  // The row's file as it was when the row was added (from its name alone
  // where nothing was learnt of it).
  tables::TFileIdentity RowSource(int row);
  void RememberRowSource(const rtl::String& ACaption, const tables::TFileIdentity& AFile);
  // Enables or disables one of the queue commands with its glyph.
  enum TQueueCommand { qcRemove, qcRename, qcClear, qcStart };
  void SetQueueCommand(TQueueCommand command, bool enabled);
  bool QueueCommandEnabled(TQueueCommand command) const;
  void SetAddCommandsEnabled(bool enabled);
  // Writes a line to the (never shown) log.
  void Log(const rtl::String& line);
  // The log keeps the newest kLogKeptLines lines: once kLogDropLines more
  // have come, the oldest go in one change of the memo (a line at a time
  // would move the whole text for every line). So it holds 5,000 to 5,499
  // lines, a few megabytes at most, however long the session runs.
  static constexpr int kLogKeptLines = 5000;
  static constexpr int kLogDropLines = 500;
  // The eight pickers' skins and the window's: loads stored skin n.
  void ApplySkin(int index);
  // The six preset boxes in fill order (frame size, video bit rate, frame
  // rate, audio bit rate, sample rate, aspect).
  std::array<TPresetPicker*, 6> PresetBoxes() const;

  // ---- running the queue, progress and completion (MainFormRun.cpp)
  // The options dialog and the About box, made after the window (by the
  // program, or by a test); the window reads the dialog's controls.
  appforms::TForm5* OptionsDialog = nullptr;
  appforms::TForm2* AboutBox = nullptr;
  forms::TButton *button28 = nullptr, *Button22 = nullptr, *Button23 = nullptr, *Button20 = nullptr,
                 *Button25 = nullptr, *Button29 = nullptr;
  void btnStartClick(rtl::TObject* Sender);
  void button28Click(rtl::TObject* Sender);  // rebuild the engine's tasks from the queue
  void btnPauseClick(rtl::TObject* Sender);
  void btnResumeClick(rtl::TObject* Sender);
  void btnStopClick(rtl::TObject* Sender);
  void Button22Click(rtl::TObject* Sender);  // lock the pickers
  void Button23Click(rtl::TObject* Sender);  // unlock the pickers
  void bsSkinButton11Click(rtl::TObject* Sender);  // pause, then show "继续"
  void bsSkinButton12Click(rtl::TObject* Sender);  // resume, then show "暂停"
  void FFVCLProgress(rtl::TObject* Sender, engine::PProgressInfo AProgressInfo);
  void FFVCLTerminate(rtl::TObject* Sender, const engine::TTerminateInfo& ATerminateInfo);
  void FFLoggerLog(rtl::TObject* Sender, rtl::TThreadID AThreadID, engine::TLogLevel ALogLevel,
                   const rtl::String& ALogMsg);
  void Button20Click(rtl::TObject* Sender);  // open the output folder
  void Button25Click(rtl::TObject* Sender);  // power the machine off
  void Button29Click(rtl::TObject* Sender);  // play the chime
  // The folder of the program (ends with "/").
  rtl::String ProgramFolder() const;

  // ---- commands, menus and the About box (MainFormCommands.cpp)
  skin::TbsSkinMainMenu* bsSkinMainMenu1 = nullptr;
  forms::TMenuItem *N4 = nullptr, *N13 = nullptr, *N14 = nullptr, *N26 = nullptr, *N7 = nullptr,
                   *N8 = nullptr, *N9 = nullptr, *N10 = nullptr, *N24 = nullptr, *N23 = nullptr,
                   *N15 = nullptr, *N19 = nullptr, *N5 = nullptr;
  std::vector<forms::TMenuItem*> FileMenuAddItems;  // the File menu's three add items
  void bsSkinButton19Click(rtl::TObject* Sender);  // options dialog
  void bsSkinButton9Click(rtl::TObject* Sender);   // skin choice
  void N15Click(rtl::TObject* Sender);             // help
  void N19Click(rtl::TObject* Sender);             // the maker's web site
  void N5Click(rtl::TObject* Sender);              // About box
  void N4Click(rtl::TObject* Sender);              // exit
  void bsSkinButton6Click(rtl::TObject* Sender);   // "打开": the output folder
  void bsSkinButton5Click(rtl::TObject* Sender);   // "浏览": choose the output folder
  void Video_OutPut_Folder_EditClick(rtl::TObject* Sender);
  // Follows the queue commands' state in the menu.
  void QueueCommandMenu(TQueueCommand command, bool enabled);

  // ---- files that cannot be opened, existing files kept, the desktop's
  // opener (MainFormChecks.cpp)
  static constexpr char16_t kCannotAddFile[] = u"这个文件无法打开，没有添加到列表！";
  static constexpr char16_t kCannotAddOutput[] = u"这个文件的输出文件无法建立，没有添加到列表！";
  static constexpr char16_t kCannotStartFile[] = u"这个文件已经无法打开，请把它从列表中删除后再开始转换！";
  static constexpr char16_t kReasonPrefix[] = u"原因：";
  static constexpr char16_t kCannotOpenPrefix[] = u"无法打开：";
  // Why a file cannot be opened, from what lies on disk: a word short enough
  // for the row's progress cell, and a sentence for a message.
  struct TOpenFailure {
    rtl::String Short, Long;
  };
  static TOpenFailure OpenFailureOf(const rtl::String& fileName);
  // The message of a file the add commands could not open.
  static rtl::String CannotAddMessage(const rtl::String& fileName, const rtl::String& engineText);
  // A file the add commands did not add, with the word that says why.
  struct TSkippedFile {
    rtl::String Name, Reason;
  };
  // The message of the several-files and folder commands on the files they
  // skipped ("已跳过 2 个无法添加的文件：" and the first few names).
  static rtl::String SkippedFilesMessage(const std::vector<TSkippedFile>& files);
  // An add of several files given up with Esc: the file it waited on, and
  // how many it had added.
  static rtl::String AddGivenUpMessage(const rtl::String& waitedOn, int added);
  // The message of a file whose output could not be set up when it was added
  // (its name refused by the folder, the folder gone...).
  static rtl::String CannotAddOutputMessage(const rtl::String& fileName, const rtl::String& engineText,
                                            engine::TRunFailure why);
  // At start, the output of row `row` was refused: the row shows the reason
  // and a message says it in full.
  static constexpr char16_t kCannotWriteOutput[] = u"无法写入这一行的输出文件，没有开始转换！";
  void RefuseRowOutput(int row, const rtl::String& engineText, engine::TRunFailure why);
  // Settings that could not be written to option.ini (read-only, or its
  // folder): said once, then only logged.
  static constexpr char16_t kSettingsNotSaved[] = u"设置无法保存：设置文件是只读的或无法写入，本次的更改在下次启动时不会保留。";
  void SettingsNotSaved(const rtl::Exception& e);
  static constexpr char16_t kSnapshotNotSaved[] = u"快照没有保存！";
  // Whether row `row`'s output name is one the program picked, not the
  // user: a number it put on the name when the row was added, its format
  // changed or a start found the name taken. Such a name is written as with
  // overwriting off, whatever the setting: overwriting covers only a name
  // the user chose (typed, or the source's own). Recorded on the row when it
  // happens (its item's state index, which goes wherever the row is moved,
  // and with it when it is removed or cleared), never read from the name.
  bool NamePickedByProgram(int row);
  void SetNamePickedByProgram(int row, bool picked);
  static constexpr int kNamePickedState = 1;
  // The files this window's runs left at their names, as the engine
  // recorded each from the file it wrote (size, a fingerprint and a hash of
  // the whole content): a name the program picked may take the place of its
  // own earlier output, never of another file. A file that does not hold,
  // byte for byte, what was recorded is the user's, whatever its times say
  // (a disk may keep them coarser, and a time put back tells nothing).
  std::vector<engine::TWrittenFile> ownOutputs_;
  void NoteOwnOutput(const engine::TWrittenFile& written);
  // The files this window told the user it kept (a stopped run's, a failed
  // run's playable part, a finished output that could not take its name): no
  // row replaces one, whatever its name and the overwriting choice; a row
  // whose name leads to one takes a fresh name at its start.
  std::vector<rtl::String> keptFiles_;
  bool IsKeptFile(const rtl::String& path) const;
  // The mark of a stopped row whose file was kept under another name (a
  // complete file of an earlier run stood at its own).
  static constexpr char16_t kStoppedKeptShort[] = u"已另存";
  // The mark of a row whose run has ended its conversion and is writing its
  // output out to the disk (a slow stick takes a while); the progress it
  // showed before, by task, for a stopped run's end to show again. Four
  // characters, as the progress column shows them whole.
  static constexpr char16_t kSyncingShort[] = u"写入磁盘";
  // 开始 while stopped rows are still written out to their disks.
  static constexpr char16_t kStartWaitsForWriteOut[] =
      u"停止的转换还在写入磁盘（进度一栏显示“写入磁盘”），写完之后才能开始新的转换，请稍后再点“开始”。";
  std::vector<std::pair<int, rtl::String>> syncingRows_;
  // A file a run kept beside its output under the output's name numbered
  // (a stop's, a finished output's) becomes the row's output: named
  // whole in the output column, and recorded as a name the program picked,
  // so that a later start numbers the user's name anew and leaves the kept
  // file. A file left under the run's partial file's name, or a failed run's
  // part (named as incomplete), is no name for the row.
  void NameKeptFileAsOutput(int row, const engine::TFailureReport& failure);
  // At start: the row whose file could not be opened is selected, shows the
  // reason in its progress cell, and a message names the file.
  void MarkUnreadableRow(int row, const rtl::String& engineText, const TOpenFailure& why);
  // Whether the row's progress cell holds the mark of an earlier start or
  // run (a file it could not open, a refused output, a failed run).
  bool RowMarkedUnreadable(int row);
  // At start: row `row` would write the file that row `reader` reads (itself
  // or another): the row is marked, and a message names the file and the row
  // that reads it. Selecting the row then gives it a free name.
  static constexpr char16_t kOutputIsAnInput[] =
      u"这一行的输出文件是列表中要转换的源文件，转换会把它覆盖！请给这一行换一个输出文件名，或者选择其他输出目录。";
  void RefuseRowWritingInput(int row, int reader);
  // A run that ended with an error: a word for the row's progress cell and
  // a sentence for the message, by the reason the engine handed over; a
  // reason without words of its own gives the general ones.
  static TOpenFailure RunFailureOf(engine::TRunFailure reason);
  // The message of a failed run of the row converting `inputFile`: the
  // reason, where the finished file was kept, and the engine's own words.
  static constexpr char16_t kRunFailed[] = u"这个文件转换失败！";
  static rtl::String FailedRunMessage(const rtl::String& inputFile, const engine::TTerminateInfo& info);
  // Opens a folder, file or web address with the desktop's program; when no
  // opener starts, or it reports a failure, a message says so.
  void OpenWithDesktop(const rtl::String& target);
  static rtl::String OpenerFailedMessage(const rtl::String& target, int exitCode);

  // ---- preview panel and snapshots (MainFormPreview.cpp)
  skin::TbsSkinButton *bsSkinButton13 = nullptr, *bsSkinButton14 = nullptr, *bsSkinButton15 = nullptr,
                      *bsSkinButton16 = nullptr, *bsSkinButton20 = nullptr, *bsSkinButton22 = nullptr,
                      *bsSkinButton23 = nullptr;
  skin::TbsSkinPopupMenu* bsSkinPopupMenu2 = nullptr;
  forms::TMenuItem *MenuItem1 = nullptr, *MenuItem2 = nullptr, *BMP1 = nullptr, *JPG1 = nullptr, *GIF1 = nullptr,
                   *PNG1 = nullptr;
  std::int64_t FDuration = 0;
  bool FTrackChanging = false;
  forms::TWinControl* FScreenControl = nullptr;
  void Button31Click(rtl::TObject* Sender);  // open the shown file in the player
  void FFPlayerFileOpen(rtl::TObject* Sender, std::int64_t ADuration, int AFrameWidth, int AFrameHeight,
                        int& AScreenWidth, int& AScreenHeight);
  void FFPlayerPosition(rtl::TObject* Sender, std::int64_t APTS);
  void FFPlayerState(rtl::TObject* Sender, player::TPlayState AState);
  void bsSkinSlider1MouseDown(rtl::TObject* Sender);
  void bsSkinSlider1MouseUp(rtl::TObject* Sender);
  void bsSkinButton13Click(rtl::TObject* Sender);  // play
  void bsSkinButton14Click(rtl::TObject* Sender);  // pause
  void bsSkinButton15Click(rtl::TObject* Sender);  // stop and reload
  void bsSkinButton16Click(rtl::TObject* Sender);  // mute
  void bsSkinButton20Click(rtl::TObject* Sender);  // unmute
  void bsSkinButton22Click(rtl::TObject* Sender);  // snapshot
  void bsSkinButton23Click(rtl::TObject* Sender);  // ticks the stored picture type
  void MenuItem1Click(rtl::TObject* Sender);  // open the snapshot folder
  void MenuItem2Click(rtl::TObject* Sender);  // set the snapshot folder
  // Saves a picture as a snapshot of the shown file; the name written, or
  // empty for an empty picture.
  rtl::String TakeSnapshot(gdi::TBitmap& frame);
  // The picture type the snapshot menu ticks after reading option.ini.
  TSnapshotPicture ResolvePictureType();

  const TMainFormEnvironment& Environment() const { return env_; }
  TOptionIni& OptionIni() { return *ini_; }
  // Waits beside the window until option.ini has been read (at once when it
  // has); false when the wait was given up (Esc, a close).
  bool AwaitSettings();
  // The output folder join used for output names.
  static rtl::String JoinPath(const rtl::String& folder, const rtl::String& name);
  // Whether two output names in the output folder are one name there: equal,
  // or equal but for case where the folder folds case (FAT, exFAT).
  bool SameOutputName(const rtl::String& a, const rtl::String& b);

 private:
  // GivenUp: the user gave the add up while it waited on a disk; Missing:
  // no file has the name (skipReason_ says why).
  enum class TFileResult { Added, Skipped, Ended, GivenUp, Missing };
  TFileResult AddOneFile(const rtl::String& name, bool focusList);
  rtl::String probeError_;  // why the probe refused the file skipped last
  rtl::String skipReason_;  // the progress-cell word of the file skipped last
  rtl::String outputError_; // the engine's text when the file skipped last got no output
  engine::TRunFailure outputFailure_ = engine::rfNone;  // and why
  bool settingsWarned_ = false;
  bool EnsureLibraries();
  // Adds the files, the rows added kept when it is given up; what is to be
  // told of them afterwards (the files skipped, or a folder without media).
  rtl::String AddFromList(const std::vector<rtl::String>& names, bool folder, int rowsBefore);
  void SelectRow(int index);
  // The list takes the focus, then the row is selected (a command's last step).
  void FocusListAndSelect(int index);
  // The selected row's category, format and presets into the pickers.
  void SelectionToPickers();
  void StopPlayer();
  void ShowMessage(const rtl::String& text);
  rtl::String FormatExtension() const;
  tables::TProfileSelection Selection() const;

  TMainFormEnvironment env_;
  std::unique_ptr<TOptionIni> ini_;
  bool closing_ = false;
  // The GUI thread serves the windows while it waits for the engine or the
  // player: a close asked for meanwhile gives up a player's open that still
  // waits (on the file's disk) and otherwise waits for the wait to end; a
  // preview asked for while the player opens follows once it has opened.
  bool closeAfterWait_ = false;
  int playerWaits_ = 0;
  // A start checks its rows beside the window (StartChecks.h) while the
  // window goes on answering, its queue commands and pickers held; a close
  // asked for meanwhile gives the start up and is carried out at once; so
  // does 停止, which stands ready while the rows are checked.
  int startWaits_ = 0;
  bool startGivenUp_ = false;
  std::shared_ptr<TStartResult> AwaitStartChecks(TStartRequest ARequest);
  // While a wait serves the window, the queue is left as it is: no command
  // changes it and the pickers are locked; ReleaseQueue gives back what was
  // enabled.
  struct TQueueHold {
    bool Add = false;
    bool Commands[4] = {};
    bool Pickers = true;
  };
  // APickers false: the pickers stay as they are (a wait that a picker's
  // change began, whose list may still be open).
  TQueueHold HoldQueue(bool APickers = true);
  void ReleaseQueue(const TQueueHold& held);
  // Rows whose sources' disks had not answered when the run started: each
  // joins the run once its check answers; a stop or a close gives them up.
  std::shared_ptr<TLateRows> lateRows_;
  int lateCount_ = 0;
  void JoinLateRow(TLateRow& row);
  void GiveUpWaitingRows();
  // From a start until the end of the queue has reached the window: a close
  // deferred by a stop's wait also waits for that report, which the engine
  // delivers after the stop has returned.
  bool endReportDue_ = false;
  bool previewPending_ = false;
  void CloseIfAskedDuringWait();
  struct TPlayerWait {
    explicit TPlayerWait(TForm1* f) : f_(f) { ++f_->playerWaits_; }
    ~TPlayerWait() { --f_->playerWaits_; }
    TForm1* f_;
  };
  // An add reads its files, and names its output in the output folder, on a
  // thread of its own (MainFormQueue.cpp): the window goes on answering,
  // its caption saying kReadingCaption, its queue commands and pickers held;
  // Esc or a close gives the add up at once, the thread left to come back
  // and what it learnt dropped. False when given up so.
  static constexpr char16_t kReadingCaption[] = u"正在读取…";
  // While option.ini's disk has not taken a change the caption says so.
  static constexpr char16_t kSavingCaption[] = u"正在保存设置…";
  // Until option.ini has been read the caption says so, and a command that
  // needs a setting (选项, 皮肤, 开始, the output and snapshot folders) waits
  // for it beside the window as an add's read does (Esc or a close gives
  // it up); false when given up so.
  static constexpr char16_t kReadingSettingsCaption[] = u"设置读取中…";
  // The settings read from option.ini taken once it has been read: the
  // output folder, the skin and the options dialog's choices.
  void TakeSettings();
  bool settingsTaken_ = false;
  // The caption with what the window waits for (an add's read, a save).
  rtl::String CaptionNow() const;
  int addWaits_ = 0;
  // One add says kReadingCaption from its dialog's close until its rows are
  // in the list and the last shows in the preview, not only while it waits
  // on a disk: the caption does not go back between the add's steps.
  int addReading_ = 0;
  struct TAddReading {
    explicit TAddReading(TForm1* f) : f_(f) {
      if (f_->addReading_++ == 0) f_->SetCaption(f_->CaptionNow());
    }
    ~TAddReading() {
      if (--f_->addReading_ == 0 && !f_->closing_) f_->SetCaption(f_->CaptionNow());
    }
    TAddReading(const TAddReading&) = delete;
    TAddReading& operator=(const TAddReading&) = delete;
    TForm1* f_;
  };
  bool addGivenUp_ = false;
  rtl::String cannotAddText_;  // the message of the file skipped last, made where its disk was read
  bool AwaitAddJob(std::function<void()> AJob, bool ALockPickers = true);
  // Serves the window until ADone() holds (true), or the wait is given up by
  // Esc or a close (false). Only one such wait at a time (addWaits_).
  bool WaitBesideWindow(const std::function<bool()>& ADone, bool ALockPickers = true);
  tables::TFileIdentity addingSource_;  // the file being added
  // Each row's file by its caption, learnt as it was added (RowSource).
  std::unordered_map<rtl::String, tables::TFileIdentity> rowSources_;
  bool tasksReady_ = false;  // the last rebuild made a task with its output for every row
  // Failure messages open now; the queue's end action waits for them.
  int failuresShown_ = 0;
  bool afterDoneDue_ = false;
  // The user stopped the queue: its end is no finished queue.
  bool stopAsked_ = false;
  // The row whose output name the editor edits, or -1.
  int renameRow_ = -1;
  void StartRename(int row);
  // A rename in progress is committed before rows move or go and before a
  // start; false while its editor stays open (a refused name, told).
  bool RenameSettled();
  // Why the text typed for the output name of `row` cannot be used (the
  // message that says so), or empty when the name is taken.
  // The output folder is asked beside the window (AwaitAddJob): empty too
  // when the user gave the wait up (renameGivenUp_) or closed the window.
  rtl::String RenameRefusal(const rtl::String& text, int row);
  bool renameGivenUp_ = false;
  // A row's output name asked of the output folder's disk (a format change,
  // a rename) waits beside the window like an add; a name asked meanwhile
  // (another row's pickers) is given from what the window knows.
  int namingWaits_ = 0;
  // The selected row's output name after its format changed to extension
  // AExt: numbered when another row writes it or reads the file it leads to.
  void NameRowForFormat(int row, const rtl::String& AExt);
  // A refusal's message is open: the editor's losing the focus to it is no
  // second try.
  bool tellingRefusal_ = false;
  // The editor is to take its row and the focus back (kReclaimRename is on
  // its way): the focus it loses meanwhile belongs to the same refusal.
  bool reclaimDue_ = false;
  // Gives the editor's text to its row; a refused name is told and the
  // editor stays. AFocusLost: the editor is losing the focus now (its row
  // and the focus are taken back after the click that took them).
  void SettleRename(bool AFocusLost);

  // The log lines of an add command reach the memo at its end, in one piece.
  int logBatch_ = 0;
  std::vector<rtl::String> pendingLog_;
  struct TLogBatch {
    explicit TLogBatch(TForm1* f) : f_(f) { ++f_->logBatch_; }
    ~TLogBatch() { f_->EndLogBatch(); }
    TForm1* f_;
  };
  void EndLogBatch();
  void BoundLog();
  // Runs work handed over from the engine's threads on the GUI thread
  // unless the window is closing or gone by then.
  void RunOnGuiThread(std::function<void()> work);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  void SetRunButton(skin::TbsSkinButton* button, int enabledGlyph, bool enabled, bool refresh);
  void ShowPaused(bool paused);
  // 停止 on the tool bar, its button and its menu item, ready or not.
  void ShowStopReady(bool ready);
  void ShowPauseButton(bool pause);
};

// A developer button of the form description: its field, name, caption and
// handler (none: the button does nothing).
struct TDeveloperCommand {
  forms::TButton** Field;
  const char16_t* Name;
  const char16_t* Caption;
  void (TForm1::*Handler)(rtl::TObject*);
};
// Adds the buttons to a developer panel after its other controls, four to a row.
void AddDeveloperButtons(TForm1* form, forms::TPanel* panel, std::initializer_list<TDeveloperCommand> commands);

// The run, command and preview controls of the form description and their
// events; part of BuildForm1.
void BuildForm1Commands(TForm1* form);
void BuildForm1Preview(TForm1* form);

// Builds the main window's components, properties and events (its form
// description); the form's OnCreate (FormCreate) runs at the end.
void BuildForm1(TForm1* form);

}  // namespace app
