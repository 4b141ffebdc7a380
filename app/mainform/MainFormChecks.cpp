// What the main window tells the user about files it cannot use: a file the
// add commands cannot open, a queued file that can no longer be opened at
// start, an output name that an existing file holds, and a folder, file or
// web address the desktop cannot open.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/mainform/MainForm.h"
#include "engine/MyUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/SystemServices.h"

namespace app {

namespace {

// The reasons a file cannot be opened, as the progress cell shows them: four
// characters at most, which the cell shows whole.
constexpr const char16_t* kShortReasons[] = {u"文件丢失", u"空文件", u"无权读取", u"无法识别"};

// How many skipped files a message names.
constexpr std::size_t kNamedSkippedFiles = 5;

}  // namespace

TForm1::TOpenFailure TForm1::OpenFailureOf(const rtl::String& fileName) {
  namespace fs = std::filesystem;
  const std::string path = rtl::StringToFileName(fileName);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return {kShortReasons[0], u"文件不存在（已被移动、改名或删除）"};
  if (fs::is_regular_file(status) && fs::file_size(path, ec) == 0 && !ec)
    return {kShortReasons[1], u"文件是空的（0 字节）"};
  if (::access(path.c_str(), R_OK) != 0) return {kShortReasons[2], u"没有读取这个文件的权限"};
  return {kShortReasons[3], u"文件已损坏，或者不是可以识别的视频或音频格式"};
}

namespace {

// The reason line: ours, then the engine's own words when it gave any
// (without the file's name, which the message shows above).
rtl::String ReasonLine(const rtl::String& fileName, const rtl::String& engineText) {
  rtl::String line = TForm1::kReasonPrefix + TForm1::OpenFailureOf(fileName).Long;
  rtl::String detail = engineText;
  if (const rtl::String named = fileName + u": "; detail.rfind(named, 0) == 0) detail.erase(0, named.size());
  if (!detail.empty()) line += u"（" + detail + u"）";
  return line;
}

}  // namespace

rtl::String TForm1::CannotAddMessage(const rtl::String& fileName, const rtl::String& engineText) {
  return rtl::String(kCannotAddFile) + u"\n" + fileName + u"\n" + ReasonLine(fileName, engineText);
}

rtl::String TForm1::SkippedFilesMessage(const std::vector<rtl::String>& fileNames) {
  rtl::String text = u"已跳过 " + rtl::IntToStr(int(fileNames.size())) + u" 个无法打开的文件：";
  for (std::size_t i = 0; i < fileNames.size() && i < kNamedSkippedFiles; ++i)
    text += u"\n" + tables::FileNamePart(fileNames[i]);
  if (fileNames.size() > kNamedSkippedFiles) text += u"\n……";
  return text;
}

// ---------------------------------------------------------------- at start

bool TForm1::RowMarkedUnreadable(int row) {
  const rtl::String progress = Cell(row, qcProgress);
  for (const char16_t* reason : kShortReasons)
    if (progress == reason) return true;
  return false;
}

void TForm1::PrepareRowsForStart() {
  for (int i = 0; i < RowCount(); ++i) {
    if (RowMarkedUnreadable(i)) SetCell(i, qcProgress, u"");
    // Overwriting chosen: the existing file is what the user asked to replace.
    if (OverwriteOutput) continue;
    // Nothing reserves a name between adding and starting: the folder may
    // have changed, the format, or a file may have come since.
    const rtl::String path = JoinPath(FileOutPutPath, Cell(i, qcOutputName));
    if (!tables::OutputNameTaken(path)) continue;
    const rtl::String fresh = tables::MakeUniqueOutputFileName(
        path, FileOutPutPath, false, tables::OutputNameTaken,
        [this, i](const rtl::String& AName) { return OutputNameQueued(AName, i); });
    const rtl::String name = tables::FileNamePart(fresh);
    Log(u"***Output exists, renamed: " + Cell(i, qcOutputName) + u" -> " + name);
    SetCell(i, qcOutputName, name);
    if (i < TJobSlotTable::kSlotCount) JobSlotTable.Output(i).FileName = fresh;
  }
}

void TForm1::MarkUnreadableRow(int row, const rtl::String& engineText) {
  const rtl::String file = lvFiles->Items()->Items(row)->Caption();
  // Selecting puts the row's own choices back into the pickers; the mark
  // comes after, so nothing the selection does can take it away.
  SelectRow(row);
  if (row < RowCount()) {
    lvFiles->Items()->Items(row)->MakeVisible(false);
    SetCell(row, qcProgress, OpenFailureOf(file).Short);
  }
  ShowMessage(rtl::String(kCannotStartFile) + u"\n" + file + u"\n" + ReasonLine(file, engineText));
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
