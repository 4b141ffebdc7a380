// What the main window tells the user about files it cannot use: a file the
// add commands cannot open, a queued file that can no longer be opened at
// start, an output name that an existing file holds or that a queued row
// reads, a conversion that failed, and a folder, file or web address the
// desktop cannot open.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <filesystem>
#include <system_error>

#include "app/mainform/MainForm.h"
#include "engine/MyUtils.h"
#include "engine/PartialFile.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/SystemServices.h"

namespace app {

namespace {

// The reasons a file cannot be opened, as the progress cell shows them: four
// characters at most, which the cell shows whole.
constexpr const char16_t* kShortReasons[] = {u"文件丢失", u"空文件", u"无权读取", u"无法识别"};

// Why a run failed, by the reason the engine gave, the same way: the cell's
// word and the message's sentence.
struct TRunFailureText {
  engine::TRunFailure Reason;
  const char16_t* Short;
  const char16_t* Long;
};
constexpr TRunFailureText kRunFailures[] = {
    {engine::rfOutputIsQueuedInput, u"名称冲突", u"输出文件是列表中要转换的源文件，不能覆盖它"},
    {engine::rfOutputIsOwnInput, u"名称冲突", u"输出文件就是这个源文件本身，不能覆盖它"},
    {engine::rfNameTaken, u"名称冲突", u"转换期间输出目录里出现了同名的文件，它没有被覆盖"},
    {engine::rfReadError, u"读取出错", u"读取源文件出错（U 盘被拔出、磁盘损坏或网络断开），转换没有完成"},
    {engine::rfSourceShrank, u"文件变短", u"转换期间源文件变短了（被截断或改写），转换没有完成"},
    {engine::rfSourceGrew, u"文件变长", u"转换期间源文件变长了（还在录制、下载或复制），转换没有完成"},
    {engine::rfNameRefused, u"名称无效", u"输出目录所在的磁盘不接受这个文件名（例如 U 盘不接受 ? * : \" < > | 等字符）"},
    {engine::rfNameTooLong, u"名称过长", u"输出文件名太长，输出目录所在的磁盘不接受"},
    {engine::rfUnknownFormat, u"格式不符", u"无法按输出文件的扩展名确定输出格式"},
    {engine::rfFileTooLarge, u"文件过大", u"输出文件超过了输出目录所在磁盘允许的单个文件大小（FAT32 的 U 盘最大 4 GB）"},
    {engine::rfOutputMovedAway, u"未能改名", u"转换时输出目录被移走了，转换好的文件没有放到输出文件名下"},
    {engine::rfOutputNotRenamed, u"未能改名", u"转换好的文件无法改用输出文件名"},
    {engine::rfOutputRemoved, u"输出丢失", u"转换时输出文件被删除了，没有留下转换好的文件"},
    {engine::rfCannotLock, u"无法加锁", u"输出目录所在的文件系统无法给正在写的文件加锁"},
    {engine::rfDiskFull, u"磁盘已满", u"输出目录所在的磁盘已满"},
    {engine::rfQuotaExceeded, u"磁盘已满", u"输出目录的磁盘配额已用完"},
    {engine::rfNoPermission, u"无权写入", u"没有写入输出目录的权限"},
    {engine::rfReadOnlyDisk, u"无权写入", u"输出目录所在的磁盘是只读的"},
    {engine::rfFolderMissing, u"目录丢失", u"输出目录不存在（已被移动、改名或删除）"},
    {engine::rfOutputDeviceFailed, u"写入出错", u"写入输出文件出错（U 盘被拔出、磁盘损坏或网络断开），转换没有完成"},
    {engine::rfOutputDiskRemoved, u"磁盘移除", u"转换时输出目录所在的磁盘被拔出或卸载了，文件留在那个磁盘上，还是临时文件名"},
};
constexpr const char16_t* kRunFailedShort = u"转换失败";
constexpr const char16_t* kRunFailedLong = u"转换时出错";
constexpr const char16_t* kCannotSetUpOutput = u"无法建立输出文件";
// The mark of a row whose output is a file the queue reads.
constexpr const char16_t* kOutputIsAnInputShort = u"名称冲突";

// How many skipped files a message names.
constexpr std::size_t kNamedSkippedFiles = 5;

}  // namespace

TForm1::TOpenFailure TForm1::OpenFailureOf(const rtl::String& fileName) {
  namespace fs = std::filesystem;
  const std::string path = rtl::StringToFileName(fileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A folder on the way that may not be entered hides the file: that is no
    // missing file.
    if (errno == EACCES) return {kShortReasons[2], u"没有读取这个文件的权限"};
    return {kShortReasons[0], u"文件不存在（已被移动、改名或删除）"};
  }
  if (S_ISREG(st.st_mode) && st.st_size == 0) return {kShortReasons[1], u"文件是空的（0 字节）"};
  if (!S_ISREG(st.st_mode)) return {kShortReasons[3], u"这不是普通文件（管道、套接字或设备），不是视频或音频文件"};
  // Asked as the user who runs the program (not by the mode bits alone).
  if (::access(path.c_str(), R_OK) != 0) return {kShortReasons[2], u"没有读取这个文件的权限"};
  return {kShortReasons[3], u"文件已损坏，或者不是可以识别的视频或音频格式"};
}

namespace {

// The reason line: ours, then the engine's own words when it gave any
// (without the file's name, which the message shows above).
rtl::String ReasonLine(const TForm1::TOpenFailure& why, const rtl::String& fileName, const rtl::String& engineText) {
  rtl::String line = TForm1::kReasonPrefix + why.Long;
  rtl::String detail = engineText;
  if (const rtl::String named = fileName + u": "; detail.rfind(named, 0) == 0) detail.erase(0, named.size());
  if (!detail.empty()) line += u"（" + detail + u"）";
  return line;
}

}  // namespace

rtl::String TForm1::CannotAddMessage(const rtl::String& fileName, const rtl::String& engineText) {
  return rtl::String(kCannotAddFile) + u"\n" + fileName + u"\n" + ReasonLine(OpenFailureOf(fileName), fileName, engineText);
}

rtl::String TForm1::SkippedFilesMessage(const std::vector<TSkippedFile>& files) {
  rtl::String text = u"已跳过 " + rtl::IntToStr(int(files.size())) + u" 个无法添加的文件：";
  for (std::size_t i = 0; i < files.size() && i < kNamedSkippedFiles; ++i)
    text += u"\n" + tables::FileNamePart(files[i].Name) + u"（" + files[i].Reason + u"）";
  if (files.size() > kNamedSkippedFiles) text += u"\n……";
  return text;
}

rtl::String TForm1::AddGivenUpMessage(const rtl::String& waitedOn, int added) {
  return u"添加已停止：按 Esc 时正在等待读取这个文件：\n" + waitedOn + u"\n已经读取的 " + rtl::IntToStr(added) +
         u" 个文件留在列表中。";
}

rtl::String TForm1::CannotAddOutputMessage(const rtl::String& fileName, const rtl::String& engineText,
                                           engine::TRunFailure why) {
  const TOpenFailure reason = RunFailureOf(why);
  return rtl::String(kCannotAddOutput) + u"\n" + fileName + u"\n" + kReasonPrefix +
         (reason.Short == kRunFailedShort ? kCannotSetUpOutput : reason.Long) +
         (engineText.empty() ? rtl::String() : u"\n（" + engineText + u"）");
}

// ---------------------------------------------------------------- at start

bool TForm1::RowMarkedUnreadable(int row) {
  const rtl::String progress = Cell(row, qcProgress);
  for (const char16_t* reason : kShortReasons)
    if (progress == reason) return true;
  for (const TRunFailureText& f : kRunFailures)
    if (progress == f.Short) return true;
  return progress == kRunFailedShort || progress == kOutputIsAnInputShort;
}

bool TForm1::NamePickedByProgram(int row) {
  return row >= 0 && row < RowCount() && lvFiles->Items()->Items(row)->StateIndex() == kNamePickedState;
}

void TForm1::SetNamePickedByProgram(int row, bool picked) {
  if (row >= 0 && row < RowCount()) lvFiles->Items()->Items(row)->SetStateIndex(picked ? kNamePickedState : -1);
}

void TForm1::NoteOwnOutput(const engine::TWrittenFile& written) {
  if (written.Path.empty() || written.Size < 0) return;
  std::erase_if(ownOutputs_, [&](const engine::TWrittenFile& o) { return o.Path == written.Path; });
  ownOutputs_.push_back(written);
}

bool TForm1::IsKeptFile(const rtl::String& path) const {
  // By the names alone: a kept file lies where a run stopped, often on a
  // disk that stopped answering. (A start compares the kept files with the
  // outputs on their disks, beside the window.)
  const rtl::String folded = tables::FoldedPathOf(path, false);
  return std::any_of(keptFiles_.begin(), keptFiles_.end(),
                     [&](const rtl::String& k) { return tables::FoldedPathOf(k, false) == folded; });
}

void TForm1::MarkUnreadableRow(int row, const rtl::String& engineText, const TOpenFailure& why) {
  const rtl::String file = lvFiles->Items()->Items(row)->Caption();
  // Selecting puts the row's own choices back into the pickers; the mark
  // comes after, so nothing the selection does can take it away.
  SelectRow(row);
  if (row < RowCount()) {
    lvFiles->Items()->Items(row)->MakeVisible(false);
    SetCell(row, qcProgress, why.Short);
  }
  ShowMessage(rtl::String(kCannotStartFile) + u"\n" + file + u"\n" + ReasonLine(why, file, engineText));
}

void TForm1::RefuseRowWritingInput(int row, int reader) {
  const rtl::String output = JoinPath(FileOutPutPath, Cell(row, qcOutputName));
  const rtl::String input = lvFiles->Items()->Items(reader)->Caption();
  // Not selected: selecting puts the row's choices back into the pickers,
  // whose name step would rename it at once, and the row would no longer
  // show the name the message names.
  lvFiles->Items()->Items(row)->MakeVisible(false);
  SetCell(row, qcProgress, kOutputIsAnInputShort);
  rtl::String text = rtl::String(kOutputIsAnInput) + u"\n输出文件：" + output + u"\n";
  text += reader == row ? u"它就是这一行自己的源文件：" + input
                        : u"要读取它的是第 " + rtl::IntToStr(reader + 1) + u" 行：" + input;
  ShowMessage(text);
}

void TForm1::RefuseRowOutput(int row, const rtl::String& engineText, engine::TRunFailure why) {
  const TOpenFailure reason = RunFailureOf(why);
  lvFiles->Items()->Items(row)->MakeVisible(false);
  SetCell(row, qcProgress, reason.Short);
  rtl::String text = rtl::String(kCannotWriteOutput) + u"\n" + JoinPath(FileOutPutPath, Cell(row, qcOutputName)) +
                     u"\n" + kReasonPrefix + (reason.Short == kRunFailedShort ? kCannotSetUpOutput : reason.Long);
  if (!engineText.empty()) text += u"\n（" + engineText + u"）";
  ShowMessage(text);
}

// ---------------------------------------------------------------- failed runs

TForm1::TOpenFailure TForm1::RunFailureOf(engine::TRunFailure reason) {
  for (const TRunFailureText& f : kRunFailures)
    if (f.Reason == reason) return {f.Short, f.Long};
  return {kRunFailedShort, kRunFailedLong};
}

rtl::String TForm1::FailedRunMessage(const rtl::String& inputFile, const engine::TTerminateInfo& info) {
  rtl::String text = kRunFailed;
  if (!inputFile.empty()) text += u"\n" + inputFile;
  text += u"\n" + rtl::String(kReasonPrefix) + RunFailureOf(info.Failure.Reason).Long;
  // Where the finished work is, when it is anywhere.
  if (!info.Failure.KeptFile.empty())
    text += (info.Failure.KeptPart ? u"\n已转换的部分保存在：" : u"\n转换好的文件保存在：") + info.Failure.KeptFile;
  // Its disk may not have kept its name: where it is then.
  if (!info.Failure.MayBeAt.empty()) text += u"\n也可能仍是临时文件名：" + info.Failure.MayBeAt;
  // A hidden file the run could not remove (its disk failed): the user
  // finds it when the disk is back.
  if (!info.LeftFile.empty()) text += u"\n没能删除的临时文件：" + info.LeftFile;
  if (!info.ExceptionMsg.empty()) text += u"\n（" + info.ExceptionMsg + u"）";
  return text;
}

// ---------------------------------------------------------------- the opener

rtl::String TForm1::OpenerFailedMessage(const rtl::String& target, int exitCode) {
  rtl::String reason;
  switch (exitCode) {
    case -1: reason = u"找不到打开它的程序 xdg-open（请安装软件包 xdg-utils）"; break;
    case 2: reason = u"目录或文件不存在"; break;
    case 3: reason = u"系统中没有可以打开它的程序"; break;
    default: reason = u"打开它的程序出错了（代码 " + rtl::IntToStr(exitCode) + u"）"; break;
  }
  return kCannotOpenPrefix + target + u"\n" + kReasonPrefix + reason;
}

void TForm1::OpenWithDesktop(const rtl::String& target) {
  if (target.empty()) return;
  // The opener ends on a thread of its own; its failure is told on the GUI
  // thread, and not at all once the window is closing or gone.
  std::shared_ptr<bool> alive = alive_;
  auto failed = [this, alive, target](int exitCode) {
    engine::QueueMethodInMainThread([this, alive, target, exitCode] {
      if (!*alive || closing_) return;
      ShowMessage(OpenerFailedMessage(target, exitCode));
    });
  };
  if (!shell::OpenDocument(target, failed)) {
    Log(u"***Cannot open: " + target);
    ShowMessage(OpenerFailedMessage(target, -1));
  }
}

}  // namespace app
