#include "app/mainform/StartChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "app/mainform/MainForm.h"
#include "app/tables/OutputFileName.h"
#include "engine/PartialFile.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- disk jobs

// How often the threads are looked at meanwhile.
constexpr auto kLookEvery = std::chrono::milliseconds(50);
// Threads that open the sources side by side.
constexpr int kStartThreads = 4;

long ThisThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

enum TJobState { jsWaiting, jsRunning, jsDone };

struct TJobs {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::function<void()>> Work;
  std::vector<TJobState> State;
  std::vector<long> Thread;
  std::size_t Next = 0;
  int Threads = 0;        // threads taking jobs
  bool Returned = false;  // RunDiskJobs has returned: a job ending now is late
  std::function<void(std::size_t)> Late;
};

void RunJobs(const std::shared_ptr<TJobs>& AJobs) {
  TJobs& jobs = *AJobs;
  const long tid = ThisThreadId();
  for (;;) {
    std::size_t j = 0;
    {
      std::lock_guard<std::mutex> g(jobs.Lock);
      if (jobs.Next >= jobs.Work.size()) {
        --jobs.Threads;
        return;
      }
      j = jobs.Next++;
      jobs.State[j] = jsRunning;
      jobs.Thread[j] = tid;
    }
    jobs.Work[j]();
    bool late = false;
    {
      std::lock_guard<std::mutex> g(jobs.Lock);
      jobs.State[j] = jsDone;
      late = jobs.Returned;
    }
    jobs.Changed.notify_all();
    if (late && jobs.Late) jobs.Late(j);
  }
}

void StartJobThread(const std::shared_ptr<TJobs>& AJobs) {
  ++AJobs->Threads;
  std::thread([AJobs] { RunJobs(AJobs); }).detach();
}

// ---------------------------------------------------------------- names

// One file as the checks compare it (tables::FileIdentityOf).
using TIdentity = tables::TFileIdentity;

rtl::String FoldedPath(const rtl::String& APath, bool ATouchDisk) { return tables::FoldedPathOf(APath, ATouchDisk); }

// ATouchDisk false: from the name alone (a file whose disk did not answer).
TIdentity IdentityOf(const rtl::String& APath, bool ATouchDisk = true) {
  return tables::FileIdentityOf(APath, ATouchDisk);
}

// The rows each file is read by, in the order of the queue.
class TReaders {
 public:
  void Add(int ARow, const TIdentity& AId) {
    if (!AId.Key.empty()) byKey_[AId.Key].push_back(ARow);
    if (AId.Exists) byNode_[{AId.Dev, AId.Ino}].push_back(ARow);
  }
  // The first row other than AExcept that reads the file AId, or -1: the
  // same name, one that folds alike, or the same file by device and inode.
  int First(const TIdentity& AId, int AExcept) const {
    int first = -1;
    auto take = [&](const std::vector<int>& ARows) {
      for (const int r : ARows)
        if (r != AExcept) {
          if (first < 0 || r < first) first = r;
          return;
        }
    };
    if (!AId.Key.empty())
      if (auto it = byKey_.find(AId.Key); it != byKey_.end()) take(it->second);
    if (AId.Exists)
      if (auto it = byNode_.find({AId.Dev, AId.Ino}); it != byNode_.end()) take(it->second);
    return first;
  }

 private:
  std::unordered_map<rtl::String, std::vector<int>> byKey_;
  std::map<std::pair<dev_t, ino_t>, std::vector<int>> byNode_;
};

// The rows' output names, as names that fold alike are one name.
class TOutputNames {
 public:
  void Add(int ARow, const rtl::String& AName) { rows_[rtl::FoldedFileName(AName)].push_back(ARow); }
  void Remove(int ARow, const rtl::String& AName) {
    auto it = rows_.find(rtl::FoldedFileName(AName));
    if (it == rows_.end()) return;
    std::erase(it->second, ARow);
    if (it->second.empty()) rows_.erase(it);
  }
  bool OtherRowWrites(const rtl::String& AName, int AExcept) const {
    auto it = rows_.find(rtl::FoldedFileName(AName));
    if (it == rows_.end()) return false;
    for (const int r : it->second)
      if (r != AExcept) return true;
    return false;
  }

 private:
  std::unordered_map<rtl::String, std::vector<int>> rows_;
};

// What the output folders list, read once each: the names by their folded
// form, with each spelling listed.
class TListings {
 public:
  // Something has that name, or the folder lists one that folds alike
  // (tables::OutputNameTaken).
  bool Taken(const rtl::String& AFileName) {
    std::error_code ec;
    const fs::path path(rtl::StringToFileName(AFileName));
    if (fs::exists(fs::symlink_status(path, ec))) return true;
    return Of(path).count(rtl::FoldedFileName(tables::FileNamePart(AFileName))) > 0;
  }
  // The folder lists another spelling of the name that folds alike.
  bool OtherSpelling(const rtl::String& APath) {
    const fs::path path(rtl::StringToFileName(APath));
    const auto& names = Of(path);
    auto it = names.find(rtl::FoldedFileName(rtl::FileNameToString(path.filename().string())));
    if (it == names.end()) return false;
    for (const std::string& spelling : it->second)
      if (spelling != path.filename().string()) return true;
    return false;
  }

 private:
  using TNames = std::unordered_map<rtl::String, std::vector<std::string>>;
  const TNames& Of(const fs::path& APath) {
    const fs::path folder = APath.has_parent_path() ? APath.parent_path() : fs::path(".");
    auto [it, added] = folders_.try_emplace(folder.string());
    if (added) {
      std::error_code ec;
      for (fs::directory_iterator d(folder, ec), end; !ec && d != end; d.increment(ec)) {
        const std::string name = d->path().filename().string();
        it->second[rtl::FoldedFileName(rtl::FileNameToString(name))].push_back(name);
      }
    }
    return it->second;
  }
  std::map<std::string, TNames> folders_;
};

rtl::String JoinPath(const rtl::String& AFolder, const rtl::String& AName) { return TForm1::JoinPath(AFolder, AName); }

std::pair<rtl::String, rtl::String> SplitExtension(const rtl::String& AName) {
  const std::size_t dot = AName.rfind(u'.');
  if (dot == rtl::String::npos || dot == 0) return {AName, rtl::String()};
  return {AName.substr(0, dot), AName.substr(dot)};
}

// The stem without a trailing "_N"; the stem itself where it has none. Used
// only on a name the program numbered itself.
rtl::String WithoutNumber(const rtl::String& AStem) {
  const std::size_t bar = AStem.rfind(u'_');
  if (bar == rtl::String::npos || bar == 0 || bar + 1 == AStem.size()) return AStem;
  for (std::size_t i = bar + 1; i < AStem.size(); ++i)
    if (AStem[i] < u'0' || AStem[i] > u'9') return AStem;
  return AStem.substr(0, bar);
}

// ---------------------------------------------------------------- the start

// One row's work, shared with the thread that does it.
struct TRowWork {
  TIdentity Source;
  std::unique_ptr<engine::TFFmpeg> Task;
  rtl::String ErrMsg;
  TForm1::TOpenFailure Why;
  bool OutputSet = false;
  engine::TRunFailure Failure = engine::rfNone;
};

struct TStart {
  // How the engine makes its tasks, as it stood when the start was asked:
  // the window and its engine may be gone by the time a disk answers.
  engine::TTaskMaker Maker;
  TStartRequest Request;
  std::vector<std::shared_ptr<TRowWork>> Work;
  // The names the start settles on (the request's, or a fresh one).
  std::vector<rtl::String> Names;
  std::vector<bool> Picked;
  // The window's own earlier outputs by their paths.
  std::unordered_map<rtl::String, const engine::TWrittenFile*> OwnByPath;
  std::shared_ptr<TLateRows> Late = std::make_shared<TLateRows>();
  // Waiting rows whose sources answered before the names were settled: they
  // are set up once the names are.
  std::mutex Lock;
  bool Settled = false;
  std::vector<std::size_t> EarlyLate;
};

// Sets row I's output up in its task (its source open), on the output
// folder's disk, under the name the start settled on.
void SetUpOutput(TStart& AStart, std::size_t I) {
  const TStartRequest& q = AStart.Request;
  TRowWork& work = *AStart.Work[I];
  const rtl::String path = JoinPath(q.Folder, AStart.Names[I]);
  const bool picked = AStart.Picked[I];
  engine::TOutputOptions handed = q.Rows[I].Output;
  std::optional<engine::TWrittenFile> record;
  if (auto it = AStart.OwnByPath.find(path); it != AStart.OwnByPath.end()) record = *it->second;
  // The window's own earlier output there, where the file still holds it
  // as far as its size and fingerprint tell.
  const bool own = record && engine::FileHoldsRecordedBytes(
                                 rtl::StringToFileName(path),
                                 {record->Size, record->ModifiedNs, record->Fingerprint, record->Content}, false);
  // The slot's state text stays in the slot; the engine gets no language.
  handed.AudioLanguage.clear();
  handed.FileName.clear();
  // Overwriting off, or a name the program picked: what has the name when
  // the output is done stays.
  handed.KeepExisting = !q.Overwrite || (picked && !own);
  // A picked name replaces only what the window itself wrote there, byte
  // for byte: what the run reads again at its end.
  if (q.Overwrite && picked && own) handed.ReplaceOnly = *record;
  work.OutputSet = engine::TCustomFFmpegVCL::SetTaskOutput(*work.Task, path, &handed, work.ErrMsg, work.Failure);
}

// A waiting row whose source has answered, once the names are settled: set
// up as the others were, and handed over.
void FinishLateRow(TStart& AStart, std::size_t I) {
  TRowWork& work = *AStart.Work[I];
  auto late = std::make_shared<TLateRow>();
  late->Row = static_cast<int>(I);
  if (AStart.Late->Cancelled()) {
    work.Task.reset();
    return;
  }
  if (!work.Task) {
    late->Verdict = svUnreadable;
    late->ErrMsg = work.ErrMsg;
    late->WhyShort = work.Why.Short;
    late->WhyLong = work.Why.Long;
  } else {
    // Its name was settled while its file was known by its name alone: the
    // output may still be that very file by another name (a link).
    const rtl::String path = JoinPath(AStart.Request.Folder, AStart.Names[I]);
    const TIdentity out = IdentityOf(path);
    const bool same = (!out.Key.empty() && out.Key == work.Source.Key) ||
                      (out.Exists && work.Source.Exists && out.Dev == work.Source.Dev && out.Ino == work.Source.Ino);
    if (same) {
      late->Verdict = svWritesInput;
    } else {
      SetUpOutput(AStart, I);
      if (!work.OutputSet) {
        late->Verdict = svOutputRefused;
        late->ErrMsg = work.ErrMsg;
        late->Failure = work.Failure;
      } else {
        late->Task = std::move(work.Task);
      }
    }
  }
  work.Task.reset();
  AStart.Late->Arrive(std::move(late));
}

// Each row whose output name is taken (another run writes it, a file the
// window kept has it, another spelling of it is listed, or an existing file
// that is not to be replaced has it) takes the next free name after the
// name the user gave; then no row may write a file a row reads, nor a name
// another row writes. The same rules as ever, on sets of names.
void SettleNames(TStart& AStart, const std::vector<bool>& AAnswered, TStartResult& AResult) {
  const TStartRequest& q = AStart.Request;
  const int rows = static_cast<int>(q.Rows.size());
  TReaders readers;
  TOutputNames names;
  for (int i = 0; i < rows; ++i) {
    const TStartRow& row = q.Rows[std::size_t(i)];
    readers.Add(i, AAnswered[std::size_t(i)] ? AStart.Work[std::size_t(i)]->Source : IdentityOf(row.Source, false));
    names.Add(i, row.OutputName);
  }
  std::unordered_map<rtl::String, const engine::TWrittenFile*> own;
  for (const engine::TWrittenFile& o : q.OwnOutputs) own[o.Path] = &o;
  auto ownOutput = [&](const rtl::String& APath) -> const engine::TWrittenFile* {
    auto it = own.find(APath);
    if (it == own.end()) return nullptr;
    const engine::TWrittenFile& o = *it->second;
    return engine::FileHoldsRecordedBytes(rtl::StringToFileName(APath),
                                          {o.Size, o.ModifiedNs, o.Fingerprint, o.Content}, false)
               ? &o
               : nullptr;
  };
  std::unordered_map<rtl::String, bool> kept;
  for (const rtl::String& k : q.KeptFiles) kept[FoldedPath(k, true)] = true;
  TListings listings;
  auto held = [](const rtl::String& AName) { return engine::PartialFileHeld(rtl::StringToFileName(AName)); };
  auto fresh = [&](const rtl::String& AName) { return !held(AName) && !listings.Taken(AName); };
  // A row other than AExcept writes the name, or reads the file it leads to.
  auto queued = [&](const rtl::String& AName, int AExcept) {
    if (names.OtherRowWrites(tables::FileNamePart(AName), AExcept)) return true;
    const rtl::String path = AName.find(u'/') == rtl::String::npos ? JoinPath(q.Folder, AName) : AName;
    return readers.First(IdentityOf(path), AExcept) >= 0;
  };

  for (int i = 0; i < rows; ++i) {
    const rtl::String path = JoinPath(q.Folder, AStart.Names[std::size_t(i)]);
    const bool picked = AStart.Picked[std::size_t(i)] && !(q.Overwrite && ownOutput(path));
    const bool otherSpelling = listings.OtherSpelling(path);
    const bool isKept = kept.count(FoldedPath(path, true)) > 0 && listings.Taken(path);
    if (!held(path) && !otherSpelling && !isKept && (!(picked || !q.Overwrite) || !listings.Taken(path))) continue;
    rtl::String from = path;
    if (picked) {
      const auto [stem, ext] = SplitExtension(AStart.Names[std::size_t(i)]);
      from = JoinPath(q.Folder, WithoutNumber(stem) + ext);
    }
    const rtl::String chosen = tables::MakeUniqueOutputFileName(
        from, q.Folder, false, [&](const rtl::String& AName) { return !fresh(AName); },
        [&](const rtl::String& AName) { return queued(AName, i); });
    const rtl::String name = tables::FileNamePart(chosen);
    TStartRowResult& r = AResult.Rows[std::size_t(i)];
    r.Renamed = true;
    r.RenameLog = u"***Output exists, renamed: " + AStart.Names[std::size_t(i)] + u" -> " + name;
    r.Name = name;
    r.Chosen = chosen;
    r.Picked = chosen != from;
    names.Remove(i, AStart.Names[std::size_t(i)]);
    names.Add(i, name);
    AStart.Names[std::size_t(i)] = name;
    AStart.Picked[std::size_t(i)] = r.Picked;
  }
  // No row writes a file that a row reads (its own included), whatever name
  // leads to it; two rows never write one file.
  for (int i = 0; i < rows; ++i)
    if (const int reader = readers.First(IdentityOf(JoinPath(q.Folder, AStart.Names[std::size_t(i)])), -1);
        reader >= 0) {
      AResult.Verdict = svWritesInput;
      AResult.Row = i;
      AResult.Reader = reader;
      return;
    }
  for (int i = 0; i < rows; ++i)
    if (queued(AStart.Names[std::size_t(i)], i)) {
      AResult.Verdict = svNameInUse;
      AResult.Row = i;
      return;
    }
}

void RunStart(const std::shared_ptr<TStart>& AStart,
              const std::function<void(std::shared_ptr<TStartResult>)>& ADone) {
  TStart& s = *AStart;
  const TStartRequest& q = s.Request;
  const std::size_t rows = q.Rows.size();
  auto result = std::make_shared<TStartResult>();
  result->Rows.resize(rows);
  result->Late = s.Late;

  // Each row's source: what it is on disk, and opened as a task. A row
  // whose disk has not answered when the others have waits; its check goes
  // on, and follows once the names are settled.
  std::vector<std::function<void()>> open;
  for (std::size_t i = 0; i < rows; ++i) {
    auto work = s.Work[i];
    TStartRow row = q.Rows[i];
    open.push_back([work, start = AStart, row]() mutable {
      work->Source = IdentityOf(row.Source);
      if (!row.HasSlot) return;
      work->Task = engine::TCustomFFmpegVCL::OpenTask(start->Maker, row.Source, &row.Input, work->ErrMsg);
      if (!work->Task) work->Why = TForm1::OpenFailureOf(row.Source);
    });
  }
  // (The jobs hold the start until the last of them has answered.)
  const std::vector<bool> answered = RunDiskJobs(std::move(open), kStartThreads, [start = AStart](std::size_t j) {
    {
      std::lock_guard<std::mutex> g(start->Lock);
      if (!start->Settled) {
        start->EarlyLate.push_back(j);
        return;
      }
    }
    FinishLateRow(*start, j);
  });
  for (std::size_t i = 0; i < rows; ++i) result->Rows[i].Waiting = !answered[i];

  // The names, on the output folder's disk (waited for: every row writes
  // there).
  {
    TStartResult names;
    names.Rows.resize(rows);
    SettleNames(s, answered, names);
    for (std::size_t i = 0; i < rows; ++i) {
      TStartRowResult& from = names.Rows[i];
      TStartRowResult& to = result->Rows[i];
      to.Renamed = from.Renamed;
      to.Name = from.Name;
      to.Chosen = from.Chosen;
      to.Picked = from.Picked;
      to.RenameLog = from.RenameLog;
    }
    result->Verdict = names.Verdict;
    result->Row = names.Row;
    result->Reader = names.Reader;
  }

  // Each opened row's output, set up in its task.
  if (result->Verdict == svReady) {
    std::vector<std::function<void()>> outputs;
    for (std::size_t i = 0; i < rows; ++i)
      if (answered[i] && s.Work[i]->Task) outputs.push_back([AStart, i] { SetUpOutput(*AStart, i); });
    RunDiskJobs(std::move(outputs), kStartThreads);
  }

  // The first row, in the queue's order, that keeps the start from running.
  if (result->Verdict == svReady) {
    for (std::size_t i = 0; i < rows && result->Verdict == svReady; ++i) {
      TStartRowResult& r = result->Rows[i];
      if (!q.Rows[i].HasSlot) {
        result->Verdict = svNoFreeSlot;
      } else if (r.Waiting) {
        continue;
      } else if (!s.Work[i]->Task) {
        result->Verdict = svUnreadable;
        r.ErrMsg = s.Work[i]->ErrMsg;
        r.WhyShort = s.Work[i]->Why.Short;
        r.WhyLong = s.Work[i]->Why.Long;
      } else if (!s.Work[i]->OutputSet) {
        result->Verdict = svOutputRefused;
        r.ErrMsg = s.Work[i]->ErrMsg;
        r.Failure = s.Work[i]->Failure;
      }
      if (result->Verdict != svReady) result->Row = static_cast<int>(i);
    }
  }
  // The tasks go to the window.
  for (std::size_t i = 0; i < rows; ++i)
    if (answered[i]) result->Rows[i].Task = std::move(s.Work[i]->Task);
  // The waiting rows that answered meanwhile follow now (a start that does
  // not run has them cancelled, and they free their tasks).
  std::vector<std::size_t> early;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    s.Settled = true;
    early.swap(s.EarlyLate);
  }
  ADone(std::move(result));
  for (const std::size_t j : early) FinishLateRow(s, j);
}

}  // namespace

TLateRow::~TLateRow() {
  if (!Task) return;
  std::vector<std::unique_ptr<engine::TFFmpeg>> left;
  left.push_back(std::move(Task));
  engine::TCustomFFmpegVCL::FreeTasksBeside(std::move(left));
}

void TLateRows::Open(std::function<void(std::shared_ptr<TLateRow>)> ADeliver) {
  std::vector<std::shared_ptr<TLateRow>> arrived;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (cancelled_) return;
    open_ = true;
    deliver_ = ADeliver;
    arrived.swap(arrived_);
  }
  for (auto& row : arrived) ADeliver(std::move(row));
}

void TLateRows::Cancel() {
  std::vector<std::shared_ptr<TLateRow>> arrived;
  std::lock_guard<std::mutex> g(lock_);
  cancelled_ = true;
  deliver_ = nullptr;
  arrived.swap(arrived_);
}

bool TLateRows::Cancelled() const {
  std::lock_guard<std::mutex> g(lock_);
  return cancelled_;
}

void TLateRows::Arrive(std::shared_ptr<TLateRow> ARow) {
  std::function<void(std::shared_ptr<TLateRow>)> deliver;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (cancelled_) return;
    if (!open_) {
      arrived_.push_back(std::move(ARow));
      return;
    }
    deliver = deliver_;
  }
  deliver(std::move(ARow));
}

std::vector<bool> RunDiskJobs(std::vector<std::function<void()>> AJobs, int AThreads,
                              std::function<void(std::size_t)> ALate) {
  const std::size_t count = AJobs.size();
  if (count == 0) return {};
  auto jobs = std::make_shared<TJobs>();
  jobs->Work = std::move(AJobs);
  jobs->State.assign(count, jsWaiting);
  jobs->Thread.assign(count, 0);
  jobs->Late = std::move(ALate);
  std::unique_lock<std::mutex> lock(jobs->Lock);
  for (int t = 0; t < AThreads && std::size_t(t) < count; ++t) StartJobThread(jobs);
  for (;;) {
    std::vector<long> running;
    bool left = false;
    for (std::size_t j = 0; j < count; ++j) {
      if (jobs->State[j] == jsRunning) running.push_back(jobs->Thread[j]);
      left = left || jobs->State[j] != jsDone;
    }
    if (!left) break;
    const bool queued = jobs->Next < count;
    const int threads = jobs->Threads;
    // Only a thread the kernel shows asleep in a call on a file right now
    // counts; it decides nothing about its row, only whether the others
    // need a thread of their own or may go on without it.
    lock.unlock();
    int asleep = 0;
    for (const long tid : running)
      if (!engine::BlockedFileCall(tid).empty()) ++asleep;
    lock.lock();
    if (asleep == static_cast<int>(running.size()) && asleep >= threads) {
      if (queued) {
        StartJobThread(jobs);
      } else if (jobs->Late && !running.empty()) {
        break;
      }
    }
    jobs->Changed.wait_for(lock, kLookEvery);
  }
  std::vector<bool> ended(count);
  for (std::size_t j = 0; j < count; ++j) ended[j] = jobs->State[j] == jsDone;
  jobs->Returned = true;
  return ended;
}

void CheckRowsForStart(engine::TCustomFFmpegVCL* AEngine, TStartRequest ARequest,
                       std::function<void(std::shared_ptr<TStartResult>)> ADone) {
  auto start = std::make_shared<TStart>();
  start->Maker = AEngine->TaskMaker();
  start->Request = std::move(ARequest);
  for (const TStartRow& row : start->Request.Rows) {
    start->Work.push_back(std::make_shared<TRowWork>());
    start->Names.push_back(row.OutputName);
    start->Picked.push_back(row.Picked);
  }
  for (const engine::TWrittenFile& o : start->Request.OwnOutputs) start->OwnByPath[o.Path] = &o;
  std::thread([start, done = std::move(ADone)] { RunStart(start, done); }).detach();
}

}  // namespace app
