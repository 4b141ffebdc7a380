#include "app/options/OptionIni.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/ShellNamespace.h"

namespace app {

namespace {

constexpr char16_t kOptions[] = u"Options";
constexpr char16_t kNotSet[] = u"Error";

bool IsSet(const rtl::String& value) { return !value.empty() && value != kNotSet; }

// "0" .. "19" exactly as written (no sign, blanks or leading zeros).
std::optional<int> DecimalIn(const rtl::String& value, int lo, int hi) {
  if (value.empty() || value.size() > 2) return std::nullopt;
  int n = 0;
  for (char16_t c : value) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  if (value.size() == 2 && value[0] == u'0') return std::nullopt;
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

rtl::String TavrelFolder(const char16_t* leaf) {
  return rtl::GetHomePath() + u"Tavrel视频软件/" + leaf;
}

// Creating a folder never stops the caller: a folder that cannot be made is
// used as given.
void TryForceDirectories(const rtl::String& folder) {
  try {
    rtl::ForceDirectories(folder);
  } catch (const rtl::Exception&) {
  }
}

// Moves oldFile to file, or copies it when it cannot be moved (another file
// system, a folder the user cannot write). The copy is made under a
// temporary name and renamed, so a settings file is never seen half written;
// an existing settings file is never replaced.
void TakeOver(const rtl::String& oldFile, const rtl::String& file) {
  if (rtl::RenameFile(oldFile, file)) return;
  const rtl::String temp = file + u".new";
  std::error_code ec;
  if (!std::filesystem::copy_file(rtl::StringToFileName(oldFile), rtl::StringToFileName(temp),
                                  std::filesystem::copy_options::overwrite_existing, ec))
    return;
  if (rtl::RenameFile(temp, file))
    rtl::DeleteFile(oldFile);
  else
    rtl::DeleteFile(temp);
}

}  // namespace

rtl::String SettingsFolder() {
  rtl::String base = rtl::GetEnvironmentVariable(u"XDG_CONFIG_HOME");
  if (base.empty() || base[0] != u'/') base = rtl::GetHomePath() + u".config";
  return rtl::IncludeTrailingPathDelimiter(base) + u"tavrel/";
}

rtl::String SettingsFile() {
  const rtl::String folder = SettingsFolder();
  const rtl::String file = folder + u"option.ini";
  TryForceDirectories(folder);
  const rtl::String oldFile = rtl::IncludeTrailingPathDelimiter(rtl::ProgramFolder()) + u"option.ini";
  if (!rtl::FileExists(file) && rtl::FileExists(oldFile) && !rtl::SameFileName(oldFile, file))
    TakeOver(oldFile, file);
  return file;
}

rtl::String PictureValue(TSnapshotPicture picture) {
  switch (picture) {
    case TSnapshotPicture::Jpg: return u"JPG";
    case TSnapshotPicture::Gif: return u"GIF";
    case TSnapshotPicture::Png: return u"PNG";
    case TSnapshotPicture::Bmp: break;
  }
  return u"BMP";
}

rtl::String PictureExtension(TSnapshotPicture picture) {
  switch (picture) {
    case TSnapshotPicture::Jpg: return u".jpg";
    case TSnapshotPicture::Gif: return u".gif";
    case TSnapshotPicture::Png: return u".png";
    case TSnapshotPicture::Bmp: break;
  }
  return u".bmp";
}

rtl::String DefaultOutputFolder() { return TavrelFolder(u"输出"); }
rtl::String DefaultSnapshotFolder() { return TavrelFolder(u"快照"); }

// --- The settings as the program holds them, and their file's disk ------------------

// Named, not anonymous: the held settings (TOptionIni::TStore) keep the
// calls' changes.
namespace inifile {

using TLines = std::vector<rtl::String>;

TLines LinesOf(const rtl::TMemIniFile& AIni) {
  rtl::TStringList list;
  AIni.GetStrings(&list);
  TLines lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

void SetLines(rtl::TMemIniFile& AIni, const TLines& ALines) {
  rtl::TStringList list;
  for (const rtl::String& line : ALines) list.Add(line);
  AIni.SetStrings(&list);
}

// One key to write: always, or (a default written back) only while the
// key is not set in the file.
struct TChange {
  rtl::String Section, Key, Value;
  bool OnlyIfNotSet = false;
};
using TChanges = std::vector<TChange>;

// What a call does with the settings: given them as they are (and whether
// the file exists, and whether it looks at the disk), the keys it writes.
// It runs on the file's worker against the file, or on the window's thread
// against the settings the program holds when the disk has not answered;
// it changes nothing of its caller's.
using TCompute = std::function<TChanges(const rtl::TMemIniFile& AIni, bool AExists, bool AOnDisk)>;

rtl::String ReadKey(const rtl::TMemIniFile& AIni, const rtl::String& ASection, const rtl::String& AKey) {
  rtl::String value = const_cast<rtl::TMemIniFile&>(AIni).ReadString(ASection, AKey, kNotSet);
  if (value.size() > 2047) value.resize(2047);  // the private-profile buffer's 2048 characters
  return value;
}

// Applies AChanges to AIni; false when a key cannot be stored.
bool Apply(rtl::TMemIniFile& AIni, const TChanges& AChanges) {
  try {
    for (const TChange& c : AChanges)
      if (!c.OnlyIfNotSet || !IsSet(ReadKey(AIni, c.Section, c.Key))) AIni.WriteString(c.Section, c.Key, c.Value);
  } catch (const rtl::Exception&) {
    return false;
  }
  return true;
}

// One call's work on the file's disk, and what it found.
struct TFileWork {
  rtl::String File;
  bool MakeSettingsFolder = false;  // the user's settings file: its folder and an earlier version's file first
  // The first read of the file: the changes another process of the
  // program still has to write to it are awaited first.
  bool FirstRead = false;
  TCompute Compute;
  // Filled on the worker.
  TLines Before, After;
  bool Exists = false, Failed = false;
};

void AwaitOtherWriters(const rtl::String& AFile);

void RunFileWork(TFileWork& AWork) {
  if (AWork.FirstRead) AwaitOtherWriters(AWork.File);
  if (AWork.MakeSettingsFolder) SettingsFile();
  AWork.Exists = rtl::FileExists(AWork.File);
  rtl::TMemIniFile ini(AWork.Exists ? AWork.File : rtl::String());
  AWork.Before = LinesOf(ini);
  const TChanges changes = AWork.Compute ? AWork.Compute(ini, AWork.Exists, true) : TChanges{};
  if (!changes.empty()) {
    rtl::TMemIniFile written{rtl::String()};
    SetLines(written, AWork.Before);
    written.Rename(AWork.File, false);
    try {
      if (!Apply(written, changes)) throw rtl::Exception(u"");
      written.UpdateFile();
      AWork.After = LinesOf(written);
      AWork.Exists = true;
    } catch (const rtl::Exception&) {
      AWork.Failed = true;
    }
  }
  if (!AWork.Failed && changes.empty()) AWork.After = AWork.Before;
  if (AWork.Failed) AWork.After = AWork.Before;
}

// --- Changes on their way to a file, as another process sees them --------------------
//
// A change is in a file only once its disk has taken it, which may be long
// after the window that made it has gone (a slow or stuck card). A start of
// the program that read the file meanwhile would show the settings the user
// had just left and could store them again. So while a process has changes
// for a file handed to its disk and not yet written or refused, it holds a
// listening socket in the abstract namespace (no file anywhere; the system
// lets go of it with the process), named after the user and the file; it
// never accepts, and letting go of it ends every connection made to it. A
// start's first read of the file connects to each such socket on the file's
// disk worker and reads only once its holder has let go, its window saying
// meanwhile that the settings are being read, as it does while a disk is
// slow. Its own sockets are not waited for; nor are any while it has changes
// of its own on their way to the file (they wait behind that read, and so
// two starts never wait on each other).

// Processes holding changes to one file at once, each under a name of its own.
constexpr int kWriterNames = 8;

bool WriterAddress(const rtl::String& AFile, int ASlot, sockaddr_un& AAddress, socklen_t& ALength) {
  const std::string path = rtl::StringToUtf8(AFile);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same in every build of the program
  for (const unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
  char name[96];
  const int n = std::snprintf(name, sizeof name, "tavrel-option-writes-%u-%016llx-%d", unsigned(::getuid()),
                              static_cast<unsigned long long>(hash), ASlot);
  if (n <= 0 || std::size_t(n) + 1 > sizeof AAddress.sun_path) return false;
  std::memset(&AAddress, 0, sizeof AAddress);
  AAddress.sun_family = AF_UNIX;
  std::memcpy(AAddress.sun_path + 1, name, std::size_t(n));  // sun_path[0] == 0: the abstract namespace
  ALength = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(n));
  return true;
}

// Changes handed to a disk and not yet written or refused, over every
// option.ini of the process (the program's end waits for them), and per
// file the socket that tells other processes so.
struct TUnwritten {
  std::mutex Lock;
  std::condition_variable Settled;
  int Count = 0;
  struct TFile {
    int Count = 0;
    int Socket = -1;
  };
  std::map<std::string, TFile> Files;
};

TUnwritten& Unwritten() {
  // Never destroyed: a worker may still finish while the process ends.
  static TUnwritten* unwritten = new TUnwritten;
  return *unwritten;
}

// A listening socket under the first of the file's names nobody holds; -1
// when none can be had (the start that reads meanwhile then reads the file
// as it is, as it did before any process told of its changes).
int HoldWriterName(const rtl::String& AFile) {
  for (int slot = 0; slot < kWriterNames; ++slot) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!WriterAddress(AFile, slot, address, length)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, SOMAXCONN) == 0)
      return fd;
    const int error = errno;
    ::close(fd);
    if (error != EADDRINUSE) return -1;
  }
  return -1;
}

// Window's thread: a change to AFile is handed to its disk.
void ChangeOnItsWay(const std::string& AFile, const rtl::String& AName) {
  std::lock_guard lock(Unwritten().Lock);
  ++Unwritten().Count;
  TUnwritten::TFile& file = Unwritten().Files[AFile];
  if (file.Count++ == 0) file.Socket = HoldWriterName(AName);
}

// Any thread: that change was written or refused.
void ChangeSettled(const std::string& AFile) {
  std::lock_guard lock(Unwritten().Lock);
  const auto it = Unwritten().Files.find(AFile);
  if (it != Unwritten().Files.end() && --it->second.Count == 0) {
    if (it->second.Socket >= 0) ::close(it->second.Socket);
    Unwritten().Files.erase(it);
  }
  if (--Unwritten().Count == 0) Unwritten().Settled.notify_all();
}

void AwaitOtherWriters(const rtl::String& AFile) {
  {
    std::lock_guard lock(Unwritten().Lock);
    if (Unwritten().Files.count(rtl::StringToUtf8(AFile))) return;
  }
  for (int slot = 0; slot < kWriterNames; ++slot) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!WriterAddress(AFile, slot, address, length)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Refused: nobody holds that name.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      ucred holder{};
      socklen_t size = sizeof holder;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0 && holder.pid != ::getpid() &&
          holder.uid == ::getuid()) {
        pollfd wait{fd, POLLIN, 0};
        while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
        }
      }
    }
    ::close(fd);
  }
}

}  // namespace inifile

using namespace inifile;

struct TOptionIni::TStore {
  rtl::String File;
  rtl::TMemIniFile Ini{rtl::String()};  // the file as last read, with the changes made since
  bool Exists = false;
  // The file has been read: until then the program holds no settings, and
  // what Ini holds is only the changes made meanwhile.
  bool Known = false;
  // Calls handed to the disk that have not come back, in the order they
  // were made, each with what it changes.
  struct TPending {
    unsigned long Seq;
    TCompute Compute;
  };
  std::deque<TPending> Pending;
  // Calls in the order they were made, and the last whose file the
  // settings were taken from: an answer older than that one is stale.
  unsigned long Issued = 0, Taken = 0;
  TSavingEvent OnSaving;
  bool Gone = false;  // the TOptionIni went: a late answer changes nothing

  bool Saving() const {
    for (const TPending& p : Pending)
      if (p.Compute) return true;
    return false;
  }
  void Said(bool ASaving, const rtl::String& AError) {
    if (OnSaving) OnSaving(ASaving, AError);
  }
  // The file as call ASeq found (and left) it becomes the settings held,
  // with the changes of the calls made after it, which the disk has still
  // to take, made again on it key by key.
  void Take(const TFileWork& AWork, unsigned long ASeq) {
    SetLines(Ini, AWork.After);
    Exists = AWork.Exists;
    Taken = ASeq;
    Known = true;
    for (const TPending& p : Pending) {
      if (p.Seq <= ASeq || !p.Compute) continue;
      const TChanges changes = p.Compute(Ini, Exists, false);
      if (!changes.empty()) {
        Apply(Ini, changes);
        Exists = true;
      }
    }
  }
};

namespace {

// The work of one call, run where the file's disk is read: within the
// common wait, the file's own settings; else those the program holds, and
// the work goes on beside the window. Throws EOptionIniWriteError for a
// write the disk refused within the wait. Returns the settings the call
// reads (before its changes) and whether the file exists.
template <class Store>
std::pair<TLines, bool> RunBeside(const std::shared_ptr<Store>& AStore, TCompute ACompute, bool AMakeFolder = false,
                                  bool AFirstRead = false) {
  auto work = std::make_shared<TFileWork>();
  const unsigned long seq = ++AStore->Issued;
  work->File = AStore->File;
  work->MakeSettingsFolder = AMakeFolder;
  work->FirstRead = AFirstRead;
  work->Compute = ACompute;
  const bool changes = bool(ACompute);
  const std::string path = rtl::StringToUtf8(AStore->File);
  if (changes) ChangeOnItsWay(path, AStore->File);
  std::weak_ptr<Store> weak = AStore;
  auto job = std::make_shared<shell::TDiskJob>(
      [work, changes, path] {
        RunFileWork(*work);
        if (changes) ChangeSettled(path);
      },
      [weak, work, seq] {
        const auto store = weak.lock();
        if (!store || store->Gone) return;
        for (auto p = store->Pending.begin(); p != store->Pending.end(); ++p)
          if (p->Seq == seq) {
            store->Pending.erase(p);
            break;
          }
        if (seq > store->Taken) store->Take(*work, seq);
        store->Said(store->Saving(), work->Failed ? u"Unable to write to " + work->File : rtl::String());
      });
  if (shell::RunOnDisk(path, job, shell::kDiskWaitMs) == shell::TDiskAnswer::Done) {
    const bool known = AStore->Known;
    AStore->Take(*work, seq);
    if (work->Failed) throw EOptionIniWriteError(u"Unable to write to " + AStore->File);
    if (!known) AStore->Said(AStore->Saving(), {});
    return {work->Before, work->Exists};
  }
  // The disk has not answered: the settings the program holds, changed as
  // the file will be once it answers.
  TLines before = LinesOf(AStore->Ini);
  const TChanges made = ACompute ? ACompute(AStore->Ini, AStore->Exists, false) : TChanges{};
  if (!made.empty()) {
    Apply(AStore->Ini, made);
    AStore->Exists = true;
  }
  const bool saving = AStore->Saving();
  AStore->Pending.push_back({seq, std::move(ACompute)});
  if (!saving && AStore->Saving()) AStore->Said(true, {});
  return {before, AStore->Exists};
}

}  // namespace

void AwaitSettingsWritten() {
  std::unique_lock lock(Unwritten().Lock);
  Unwritten().Settled.wait(lock, [] { return Unwritten().Count == 0; });
}

TOptionIni::TOptionIni() : TOptionIni(SettingsFolder() + u"option.ini") {}

TOptionIni::TOptionIni(rtl::String fileName) : store_(std::make_shared<TStore>()), fileName_(std::move(fileName)) {
  store_->File = fileName_;
  // Read at start as every later call reads it; the user's settings file
  // first gets its folder (and an earlier version's file).
  const bool settings = fileName_ == SettingsFolder() + u"option.ini";
  try {
    RunBeside(store_, nullptr, settings, true);
  } catch (const EOptionIniWriteError&) {
  }
}

TOptionIni::~TOptionIni() {
  if (store_) {
    store_->Gone = true;
    store_->OnSaving = nullptr;
  }
}

TOptionIni::TOptionIni(TOptionIni&&) noexcept = default;
TOptionIni& TOptionIni::operator=(TOptionIni&&) noexcept = default;

bool TOptionIni::Saving() const { return store_->Saving(); }

bool TOptionIni::Known() const { return store_->Known; }

void TOptionIni::SetOnSaving(TSavingEvent AEvent) { store_->OnSaving = std::move(AEvent); }

namespace {

// The settings a call read, as an ini in memory.
struct TRead {
  rtl::TMemIniFile Ini{rtl::String()};
  bool Exists = false;
  explicit TRead(const std::pair<TLines, bool>& AResult) : Exists(AResult.second) { SetLines(Ini, AResult.first); }
  rtl::String operator()(const char16_t* ASection, const char16_t* AKey) const { return ReadKey(Ini, ASection, AKey); }
};

TChange Set(const char16_t* ASection, const char16_t* AKey, rtl::String AValue) {
  return TChange{ASection, AKey, std::move(AValue), false};
}

// The repairs the Options section needs: a key not set or not recognised
// gets its default.
TChanges OptionRepairs(const rtl::TMemIniFile& AIni) {
  TChanges changes;
  const rtl::String threads = ReadKey(AIni, kOptions, u"Thread_Count");
  if (!IsSet(threads) || !DecimalIn(threads, 0, 19)) changes.push_back(Set(kOptions, u"Thread_Count", u"0"));
  const struct {
    const char16_t* Key;
    int Lo, Hi;
    const char16_t* Default;
  } choices[] = {{u"After_Done", 0, 3, u"0"},
                 {u"Thread_Priority", 0, 3, u"3"},
                 {u"Overwrite_File", 0, 1, u"1"},
                 {u"Show_Preview", 0, 1, u"0"}};
  for (const auto& c : choices)
    if (!DecimalIn(ReadKey(AIni, kOptions, c.Key), c.Lo, c.Hi)) changes.push_back(Set(kOptions, c.Key, c.Default));
  return changes;
}

}  // namespace

TConversionOptions TOptionIni::ReadOptions(const TConversionOptions& current) {
  const TRead read(RunBeside(store_, [](const rtl::TMemIniFile& ini, bool, bool) { return OptionRepairs(ini); }));
  TConversionOptions o = current;
  const rtl::String threads = read(kOptions, u"Thread_Count");
  if (IsSet(threads)) {
    const std::optional<int> n = DecimalIn(threads, 0, 19);
    o.ThreadCount = n && *n != 0 ? *n : 1;
  }
  o.AfterDone = DecimalIn(read(kOptions, u"After_Done"), 0, 3).value_or(0);
  o.ThreadPriority = DecimalIn(read(kOptions, u"Thread_Priority"), 0, 3).value_or(3);
  o.Overwrite = DecimalIn(read(kOptions, u"Overwrite_File"), 0, 1).value_or(1) == 0;
  o.ShowPreview = DecimalIn(read(kOptions, u"Show_Preview"), 0, 1).value_or(0) == 1;
  return o;
}

void TOptionIni::WriteOptions(const TConversionOptions& o) {
  const TChanges changes = {Set(kOptions, u"Thread_Count", rtl::IntToStr(o.ThreadCount)),
                            Set(kOptions, u"After_Done", rtl::IntToStr(o.AfterDone)),
                            Set(kOptions, u"Show_Preview", o.ShowPreview ? u"1" : u"0"),
                            Set(kOptions, u"Thread_Priority", rtl::IntToStr(o.ThreadPriority)),
                            Set(kOptions, u"Overwrite_File", o.Overwrite ? u"0" : u"1")};
  RunBeside(store_, [changes](const rtl::TMemIniFile&, bool, bool) { return changes; });
}

rtl::String TOptionIni::ReadOutPath() {
  bool stored = false;
  const rtl::String folder = ReadOutPathAsStored(stored);
  if (stored) MakeOutputFolder(folder);
  return folder;
}

namespace {

// The stored output folder when it is a local folder given in full:
// anything else ("pipe:", "http:", a relative name) is no folder the
// program writes to.
std::optional<rtl::String> StoredOutPath(const rtl::TMemIniFile& AIni, bool AExists) {
  if (!AExists) return std::nullopt;
  const rtl::String stored = ReadKey(AIni, u"OutPath", u"OutPath");
  if (IsSet(stored) && stored.front() == u'/') return stored;
  return std::nullopt;
}

}  // namespace

rtl::String TOptionIni::ReadOutPathAsStored(bool& AStored) {
  AStored = false;
  const rtl::String fallback = DefaultOutputFolder();
  const TRead read(RunBeside(store_, [fallback](const rtl::TMemIniFile& ini, bool exists, bool) {
    return StoredOutPath(ini, exists) ? TChanges{} : TChanges{Set(u"OutPath", u"OutPath", fallback)};
  }));
  if (const std::optional<rtl::String> stored = StoredOutPath(read.Ini, read.Exists)) {
    AStored = true;
    return *stored;
  }
  TryForceDirectories(fallback);
  return fallback;
}

void TOptionIni::MakeOutputFolder(const rtl::String& folder) { TryForceDirectories(folder); }

namespace {

// Stores AFolder under ASection/AKey when it exists; a folder on a disk that
// did not answer is taken as the user chose it.
TCompute StoreExistingFolder(const char16_t* ASection, const char16_t* AKey, const rtl::String& AFolder) {
  return [=](const rtl::TMemIniFile&, bool, bool AOnDisk) {
    if (AOnDisk && !rtl::DirectoryExists(AFolder)) return TChanges{};
    return TChanges{Set(ASection, AKey, AFolder)};
  };
}

}  // namespace

bool TOptionIni::WriteOutPath(const rtl::String& folder) {
  if (folder.empty()) return false;
  RunBeside(store_, StoreExistingFolder(u"OutPath", u"OutPath", folder));
  return ReadKey(store_->Ini, u"OutPath", u"OutPath") == folder;
}

rtl::String TOptionIni::ResolveSnapshotFolder() {
  const rtl::String folder = ReadSnapshotFolder();
  MakeSnapshotFolder(folder);
  return folder;
}

rtl::String TOptionIni::ReadSnapshotFolder() {
  const rtl::String fallback = DefaultSnapshotFolder();
  const TRead read(RunBeside(store_, [fallback](const rtl::TMemIniFile& ini, bool, bool) {
    return IsSet(ReadKey(ini, u"SnapShot", u"Dir")) ? TChanges{} : TChanges{Set(u"SnapShot", u"Dir", fallback)};
  }));
  const rtl::String stored = read(u"SnapShot", u"Dir");
  return IsSet(stored) ? stored : fallback;
}

void TOptionIni::MakeSnapshotFolder(const rtl::String& folder) { TryForceDirectories(folder); }

bool TOptionIni::WriteSnapshotFolder(const rtl::String& folder) {
  if (folder.empty()) return false;
  RunBeside(store_, StoreExistingFolder(u"SnapShot", u"Dir", folder));
  return ReadKey(store_->Ini, u"SnapShot", u"Dir") == folder;
}

namespace {

std::optional<TSnapshotPicture> PictureOf(const rtl::String& AValue) {
  for (TSnapshotPicture p : {TSnapshotPicture::Bmp, TSnapshotPicture::Jpg, TSnapshotPicture::Gif,
                             TSnapshotPicture::Png})
    if (AValue == PictureValue(p)) return p;
  return std::nullopt;
}

std::optional<int> SkinOf(const rtl::String& AValue) {
  int index = 0;
  if (IsSet(AValue) && rtl::TryStrToInt(AValue, index)) return index;
  return std::nullopt;
}

}  // namespace

TSnapshotPicture TOptionIni::ReadPictureType() {
  const TRead read(RunBeside(store_, [](const rtl::TMemIniFile& ini, bool, bool) {
    return PictureOf(ReadKey(ini, u"SnapShot", u"Picture")) ? TChanges{}
                                                            : TChanges{Set(u"SnapShot", u"Picture", u"BMP")};
  }));
  return PictureOf(read(u"SnapShot", u"Picture")).value_or(TSnapshotPicture::Bmp);
}

void TOptionIni::WritePictureType(TSnapshotPicture picture) {
  const TChanges changes = {Set(u"SnapShot", u"Picture", PictureValue(picture))};
  RunBeside(store_, [changes](const rtl::TMemIniFile&, bool, bool) { return changes; });
}

int TOptionIni::ReadSkinIndex() {
  const TRead read(RunBeside(store_, [](const rtl::TMemIniFile& ini, bool, bool) {
    return SkinOf(ReadKey(ini, u"Skin", u"SetSkin")) ? TChanges{} : TChanges{Set(u"Skin", u"SetSkin", u"0")};
  }));
  return SkinOf(read(u"Skin", u"SetSkin")).value_or(0);
}

void TOptionIni::WriteSkinIndex(int index) {
  const TChanges changes = {Set(u"Skin", u"SetSkin", rtl::IntToStr(index))};
  RunBeside(store_, [changes](const rtl::TMemIniFile&, bool, bool) { return changes; });
}

}  // namespace app
