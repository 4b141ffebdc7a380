// option.ini: the program's settings in the user's settings folder, read and
// written one key at a time, with every rule by which a missing or unrecognised value
// falls back to its default and the default is written back.
//
// A value is "not set" when it is missing or empty or reads as "Error";
// other comparisons are exact and case-sensitive. Every write is handed to
// the file at once (atomically: temp file, sync, rename). A failed write
// raises EOptionIniWriteError "Unable to write to <file>"; the readers'
// write-backs are attempted in the same way, so a caller at start-up
// catches, reports and goes on with the values that were read.
//
// The file may lie on a disk that does not answer (a share, a stuck card):
// every read and write runs on the worker of the file's disk (RunOnDisk),
// and the window's thread waits for it only as long as for any other file.
// A disk that has not answered by then leaves the call with the settings
// as the program holds them (the file as last read, with the changes made
// since), and the change is written once the disk answers: Saving() tells
// so meanwhile, and OnSaving is called as that changes, and with the error
// of a write that failed later. The file is never cut: it is whole, as it
// was or as written.
//
// Until the file has been read once (Known()), the program holds no
// settings: what a reader answers then is no stored value, and callers wait
// for Known(). A change made meanwhile is made key by key on the file as
// the disk then gives it; nothing the file holds is replaced by a value
// that was neither read nor given by a call. The first read waits for the
// changes another process of the program still has on their way to the
// same file (a window closed while its card was slow to take them): the
// settings read are the newer ones, and Known() turns true once they are.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

namespace app {

class EOptionIniWriteError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// What the options dialog shows: the state of its controls.
struct TConversionOptions {
  int ThreadCount = 1;     // 1 to 19
  int AfterDone = 0;       // 0 open the output folder, 1 power off, 2 play a sound, 3 nothing
  bool ShowPreview = false;
  int ThreadPriority = 3;  // 0 idle, 1 lowest, 2 lower, 3 normal
  bool Overwrite = false;  // "直接覆盖输出文件"; false: "自动重命名输出文件"
};

enum class TSnapshotPicture { Bmp, Jpg, Gif, Png };
// "BMP", "JPG", "GIF", "PNG" and the file extensions ".bmp" ...
rtl::String PictureValue(TSnapshotPicture picture);
rtl::String PictureExtension(TSnapshotPicture picture);

// "$HOME/Tavrel视频软件/输出" and "$HOME/Tavrel视频软件/快照".
rtl::String DefaultOutputFolder();
rtl::String DefaultSnapshotFolder();

// The settings folder: "$XDG_CONFIG_HOME/tavrel/", or "$HOME/.config/tavrel/"
// when that variable is unset, empty or not an absolute path.
rtl::String SettingsFolder();
// The settings file, SettingsFolder() + "option.ini", with its folder made.
// While it does not exist, an option.ini that an earlier version kept beside
// the program is taken over: moved there, or copied when the program folder
// cannot be written. Once the settings file exists, that old file is ignored.
rtl::String SettingsFile();

// Waits until every change handed to an option.ini's disk, by any
// TOptionIni of the process, has been written or refused: the program's end
// calls it once its windows are gone, so that a change the user made is
// not lost with a process that ended before the disk answered.
void AwaitSettingsWritten();

class TOptionIni {
 public:
  // The user's option.ini (SettingsFile).
  TOptionIni();
  explicit TOptionIni(rtl::String fileName);
  ~TOptionIni();
  TOptionIni(TOptionIni&&) noexcept;
  TOptionIni& operator=(TOptionIni&&) noexcept;
  const rtl::String& FileName() const { return fileName_; }

  // Whether a change is waiting for the file's disk to answer.
  bool Saving() const;
  // Whether the file has been read (a file that does not exist counts as
  // read): until then its disk has not answered, and no setting is known.
  bool Known() const;
  // Called on the window's thread when Saving changes, when the file's
  // first read lands (Known turns true), and when a write that the disk
  // answered late failed (AError: "Unable to write to <file>"; empty
  // otherwise).
  using TSavingEvent = std::function<void(bool ASaving, const rtl::String& AError)>;
  void SetOnSaving(TSavingEvent AEvent);

  // The Options section onto the dialog's controls (`current` holds their
  // initial states): recognised values are taken, anything else becomes the
  // default and is written back. A missing thread count keeps the box's item.
  TConversionOptions ReadOptions(const TConversionOptions& current = {});
  // Thread_Count, After_Done, Show_Preview, Thread_Priority, Overwrite_File.
  void WriteOptions(const TConversionOptions& options);

  // The output folder: the stored one, created with its parents when missing
  // (used as stored even when it cannot be created); with no file, nothing
  // stored, an error or a stored text that is no absolute path (a protocol
  // such as "pipe:" included), the default folder, created and written back.
  rtl::String ReadOutPath();
  // ReadOutPath without a look at a stored folder's disk (it may lie on a
  // share that does not answer): AStored tells that the folder is the
  // stored one, which MakeOutputFolder then makes where its disk may wait.
  rtl::String ReadOutPathAsStored(bool& AStored);
  static void MakeOutputFolder(const rtl::String& folder);
  // Writes the folder only when it exists; returns whether it did.
  bool WriteOutPath(const rtl::String& folder);

  // The snapshot folder, created when missing; the default when not set,
  // created and written back.
  rtl::String ResolveSnapshotFolder();
  // The same folder as stored (the default written back when not set),
  // without looking at its disk: MakeSnapshotFolder makes it, beside the
  // window, for the folder may lie on a disk that does not answer.
  rtl::String ReadSnapshotFolder();
  static void MakeSnapshotFolder(const rtl::String& folder);
  bool WriteSnapshotFolder(const rtl::String& folder);

  // The snapshot picture type; anything but "BMP", "JPG", "GIF", "PNG"
  // writes back "BMP".
  TSnapshotPicture ReadPictureType();
  void WritePictureType(TSnapshotPicture picture);

  // The stored skin index; when not set (or not a whole number) "0" is
  // written and 0 returned. Range checks are the skin data's.
  int ReadSkinIndex();
  void WriteSkinIndex(int index);

 private:
  struct TStore;
  std::shared_ptr<TStore> store_;
  rtl::String fileName_;
};

}  // namespace app
