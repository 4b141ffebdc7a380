/*
 * Runs one conversion at a time for a TCustomFFmpeg object, on the calling thread or on a
 * TConvertThread, and cleans up after it. StartConvert clears the state of the last run, then
 * RunConversion opens the outputs, transcodes, settles the output files, closes the listed codecs,
 * releases resources and reports the end. Stop, Pause and Resume steer the run through FBroken and
 * FPaused, which CheckPause reads; FStopEvent and FTermEvent let other threads wait for the two
 * notifying threads. Once a run has ended, StartConvert refuses another until Reset clears
 * FTerminated.
 */
#include "engine/FFmpeg.h"
#include "engine/FrameHook.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/FFmpegLoader.h"
#include "engine/FFmpegLogger.h"
#include "engine/MyUtils.h"
#include "engine/PartialFile.h"
#include "engine/TranscodeRun.h"
#include "engine/UnicodeProtocol.h"
#include "platform/rtl/Strings.h"

namespace engine {

using rtl::String;

// The entry point is tested too, because this can run when the codec library is not loaded and the
// pointer is null.
TOutputStreamSetup::~TOutputStreamSetup() {
  if (enc && ff::avcodec_free_context) ff::avcodec_free_context(&enc);
}

// --- threads -----------------------------------------------------------------

TConvertThread::TConvertThread(TCustomFFmpeg* AOwner, rtl::TThreadPriority APriority)
    : FOwner(AOwner) {
  SetPriority(APriority);
}

// Joins a thread that is still running, so dropping the owning pointer blocks until Execute has
// returned. A thread that was never started is not waited for, since that wait could not end.
TConvertThread::~TConvertThread() {
  if (Started() && !Finished()) WaitFor();
}

void TConvertThread::Execute() {
  if (!FOwner) return;
  try {
    FOwner->RunConversion();
  } catch (...) {
  }
  // Set last, after the end has been notified and whatever was thrown, so that WaitForRunThread
  // cannot hang on a failed run. The thread is still alive for a moment here; the join in the
  // destructor covers that.
  FOwner->FStopEvent.SetEvent();
}

TDoTerminateThread::TDoTerminateThread(TCustomFFmpeg* AOwner) : FOwner(AOwner) {
  // The event is reset before the thread runs so that a wait that begins at
  // once cannot pass before the notification.
  if (FOwner) FOwner->FTermEvent.ResetEvent();
  Start();
}

TDoTerminateThread::~TDoTerminateThread() {
  if (Started() && !Finished()) WaitFor();
}

// Reports the end of a run that never started. It has a thread of its own so that Cancel can
// return before FOnTerminate has finished.
void TDoTerminateThread::Execute() {
  if (!FOwner) return;
  try {
    FOwner->NotifyTerminate();
  } catch (...) {
  }
  FOwner->FTermEvent.SetEvent();
}

// --- object --------------------------------------------------------------------

TCustomFFmpeg::TCustomFFmpeg(int AMaxFiles) {
  // The tables below get their full size here and are indexed by file number, so AMaxFiles is the
  // hard limit for inputs and for outputs alike.
  Assert(AMaxFiles > 0 && AMaxFiles <= 512, "Assertion failure");
  FMaxFiles = AMaxFiles;
  Finput_files.assign(FMaxFiles, nullptr);
  Finput_custom_io.assign(FMaxFiles, nullptr);
  Finput_files_ts_offset.assign(FMaxFiles, 0);
  Finput_sizes.assign(FMaxFiles, -1);
  Finput_ids.assign(FMaxFiles, {});
  Finput_local.assign(FMaxFiles, {});
  Finput_files_ts_scale.assign(FMaxFiles, {});
  Foutput_files.assign(FMaxFiles, nullptr);
  FOutputFiles.assign(FMaxFiles, nullptr);
  Fmeta_data_maps.assign(FMaxFiles, {});
  // One flat table for all files: with AMaxFiles = 2 it holds 2 * MAX_STREAMS entries. The cast
  // makes the product a size_t before it can overflow an int.
  Fstream_maps.assign(static_cast<size_t>(FMaxFiles) * MAX_STREAMS, {});
  FHookContext = std::make_unique<TRGBConvertContext>();
  FPostContext.Context = std::make_unique<TRGBConvertContext>();
  ResetOptions();
}

// The order matters: both threads use this object, so they are joined before anything is freed,
// and ReleaseResources still resets the two RGB contexts before they are destroyed.
TCustomFFmpeg::~TCustomFFmpeg() {
  Stop(true);
  TakeRunThread();
  FTermThread.reset();
  ReleaseResources();
  FHookContext.reset();
  FPostContext.Context.reset();
}

String TCustomFFmpeg::FatalMessage() const {
  std::lock_guard<std::mutex> g(FFatalLock);
  return FFatalMessage;
}

// After a fatal error this returns the report stored with it. Otherwise it builds one from what
// the run noted about kept files and written data, so a stopped run can be described in the same
// form.
TFailureReport TCustomFFmpeg::FailureReport() const {
  std::lock_guard<std::mutex> g(FFatalLock);
  TFailureReport report = FFatalException ? FFailureReport : TFailureReport{};
  if (!FFatalException) {
    report.KeptFile = FStopKeptFile;
    report.KeptNumbered = FStopKeptNumbered;
    report.Written = FWritten;
  }
  return report;
}

String TCustomFFmpeg::LeftFile() const {
  std::lock_guard<std::mutex> g(FFatalLock);
  return FLeftFile;
}

// The pointer is borrowed: the record stays owned by the table and goes with ReleaseResources.
TOutputFile* TCustomFFmpeg::OutputFile(int AIndex) const {
  if (AIndex < 0 || AIndex >= Fnb_output_files) return nullptr;
  return FOutputFiles[AIndex].get();
}

void TCustomFFmpeg::Log(int ALevel, const std::string& AUtf8) {
  GetFFLogger()->Log(this, static_cast<TLogLevel>(ALevel), rtl::Utf8ToString(AUtf8));
}

void TCustomFFmpeg::WarnNoEffect(const char* AName) {
  if (!FWarnedNames.insert(AName).second) return;
  Log(llWarning, std::string("Option \"") + AName +
                     "\" has no effect with the bound FFmpeg libraries");
}

// Logs before taking FFatalLock. The mutex is not recursive, so a log handler that called
// FatalMessage under the lock would deadlock.
void TCustomFFmpeg::ReportFatal(const String& AMessage, TFailureReport AReport) {
  GetFFLogger()->Log(this, llQuiet, AMessage);
  std::lock_guard<std::mutex> g(FFatalLock);
  FFatalException = true;
  FFatalMessage = AMessage;
  FFailureReport = std::move(AReport);
}

// Returns null in three cases: the start was refused, the file checks failed, or the run was
// synchronous and is already over. With AUseThread the returned thread has not been started; the
// caller starts it, and this object keeps ownership.
TConvertThread* TCustomFFmpeg::StartConvert(bool AUseThread, rtl::TThreadPriority APriority) {
  if (FConverting || FTerminated) return nullptr;
  try {
    // A failed check releases everything, records the message and notifies in the same way as a
    // finished run, so the caller sees one kind of ending.
    if (Fnb_output_files <= 0) {
      ReleaseResources();
      throw FFmpegException("At least one output file must be specified");
    }
    if (Fnb_input_files == 0) {
      ReleaseResources();
      throw FFmpegException("At least one input file must be specified");
    }
  } catch (const rtl::Exception& e) {
    ReportFatal(e.Message());
    NotifyTerminate();
    return nullptr;
  }
  // A thread left from an earlier run (after Reset) is joined before a new one.
  TakeRunThread();
  FConverting = true;
  // A Stop made before this point is forgotten; only one made after it ends the new run.
  FBroken = false;
  FFinished = false;
  FTerminated = false;
  {
    std::lock_guard<std::mutex> g(FFatalLock);
    FStopKeptFile.clear();
    FStopKeptNumbered = false;
    FLeftFile.clear();
    FWritten = {};
    FFragmentPlayable = false;
  }
  FSyncing = false;
  {
    std::lock_guard<std::mutex> g(FPauseLock);
    FPaused = false;
  }
  if (!AUseThread) {
    RunConversion();
    return nullptr;
  }
  // Reset here rather than when the thread begins, so that a Stop issued
  // before the thread has started still waits for the run.
  FStopEvent.ResetEvent();
  std::lock_guard<std::mutex> g(FThreadLock);
  FThreadObj = std::make_unique<TConvertThread>(this, APriority);
  FThread = FThreadObj.get();
  return FThread;
}

// A transcode that returns false leaves FFinished false but does not count as failed in
// RunConversion; only an exception does.
void TCustomFFmpeg::Transcode() { FFinished = RunTranscode(*this); }

void TCustomFFmpeg::RunConversion() {
  FFinished = false;
  // Each step gets its own guard, so an error in one is reported and the later ones still run.
  // Without it a failed transcode would skip the clean-up and the notification.
  auto guarded = [this](const std::function<void()>& AStep) {
    try {
      AStep();
    } catch (const FFmpegException& e) {
      ReportFatal(e.Message(), e.Report());
    } catch (const rtl::Exception& e) {
      ReportFatal(e.Message());
    } catch (const std::exception& e) {
      ReportFatal(rtl::Utf8ToString(e.what()));
    }
  };
  // Starts as true and is cleared only after both calls have returned, so an exception from either
  // leaves it set.
  bool failed = true;
  guarded([this, &failed] {
    OpenOutputIO();
    Transcode();
    failed = false;
  });
  if (failed) NoteOutputWriteError();
  // Must come before ReleaseResources, which deletes every output still listed under a partial
  // name.
  guarded([this, failed] { SettleOutputFiles(failed); });
  guarded([this] { CloseListedEncoders(FEncoderList); });
  guarded([this] { CloseListedDecoders(FDecoderList); });
  guarded([this] { ReleaseResources(); });
  guarded([this] { NotifyTerminate(); });
}

void TCustomFFmpeg::NotifyTerminate() {
  // Terminated first: a Cancel that sees the run no longer converting must
  // not take it for one that never started and report its end again.
  FTerminated = true;
  FConverting = false;
  // The thread object itself stays owned until it is joined.
  if (FOnTerminate) FOnTerminate(this);
}

// Sets FBroken first and then passes through FPauseLock. A thread in CheckPause holds that lock
// from its test until it sleeps, so it either sees the stop or is already waiting when notify_all
// comes. A synchronous run has no FThread, so the call returns early, but FBroken still reaches
// it.
void TCustomFFmpeg::Stop(bool AWaitFor) {
  FBroken = true;
  {
    std::lock_guard<std::mutex> g(FPauseLock);
    FPaused = false;
  }
  FPauseCond.notify_all();
  {
    std::lock_guard<std::mutex> g(FThreadLock);
    TConvertThread* thread = FThread;
    if (!thread) return;
    if (!thread->Started()) {
      // Never started by its owner: it cannot end by itself, so it runs now
      // and meets the stop at once.
      thread->Start();
    }
  }
  if (AWaitFor) WaitForRunThread();
}

void TCustomFFmpeg::WaitForRunThread() {
  {
    std::lock_guard<std::mutex> g(FThreadLock);
    TConvertThread* thread = FThread;
    if (!thread) return;
    // Asked from inside the run (its own notification): it cannot wait for itself.
    if (rtl::GetCurrentThreadId() == thread->ThreadID()) return;
  }
  // The main thread waits in slices of 20 ms and serves synchronized calls and messages in
  // between. A plain wait would deadlock with a run that needs the main thread to handle a call.
  const bool onMain = rtl::GetCurrentThreadId() == rtl::MainThreadID();
  while (FStopEvent.WaitFor(20) != rtl::wrSignaled) {
    if (onMain) {
      rtl::CheckSynchronize();
      PumpMessages();
    }
  }
  TakeRunThread();
}

void TCustomFFmpeg::TakeRunThread() {
  // Declared outside the locked block so that its destructor, which joins, runs after FThreadLock
  // is released. The run may need that lock to finish, for example when its notification calls
  // Stop. A second caller finds null and joins nothing.
  std::unique_ptr<TConvertThread> ended;
  {
    std::lock_guard<std::mutex> g(FThreadLock);
    ended = std::move(FThreadObj);
    FThread = nullptr;
  }
  // Joined here, by the one caller that took it.
}

// Returns the kernel's line for the thread when it is blocked in one of the listed file calls,
// else an empty string. Empty also covers a running thread, one blocked elsewhere and an
// unreadable entry, so it does not prove that the thread has ended.
std::string BlockedFileCall(long ATid) {
  if (ATid <= 0) return {};
  const int fd = open(("/proc/self/task/" + std::to_string(ATid) + "/syscall").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[256];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return {};
  text[n] = 0;
  char* end = nullptr;
  // The line starts with the call number in decimal, followed by the arguments in hex. On x86-64
  // "0 0x3 ..." gives 0, which is SYS_read, and the whole line is returned.
  const long call = std::strtol(text, &end, 10);
  if (end == text) return {};  // "running"
  static const long kFileCalls[] = {
    SYS_read, SYS_write, SYS_pread64, SYS_pwrite64, SYS_readv, SYS_writev, SYS_fsync, SYS_fdatasync, SYS_close,
    SYS_openat, SYS_fstat, SYS_newfstatat, SYS_statx, SYS_renameat, SYS_renameat2, SYS_linkat, SYS_unlinkat,
    SYS_getdents64, SYS_flock, SYS_fcntl, SYS_ftruncate, SYS_lseek, SYS_fallocate, SYS_fsetxattr, SYS_fgetxattr,
    SYS_sync_file_range,
    SYS_faccessat, SYS_mkdirat, SYS_readlinkat,
#ifdef SYS_open
    SYS_open, SYS_stat, SYS_lstat, SYS_rename, SYS_link, SYS_unlink, SYS_access, SYS_mkdir, SYS_readlink,
#endif
  };
  for (const long c : kFileCalls)
    if (c == call) return std::string(text, static_cast<size_t>(n));
  return {};
}

// True as soon as Execute has signalled its end, even if the thread object has not been joined
// yet.
bool TCustomFFmpeg::RunThreadGone() const {
  {
    std::lock_guard<std::mutex> g(FThreadLock);
    if (!FThread) return true;
  }
  return FStopEvent.WaitFor(0) == rtl::wrSignaled;
}

// Three cases: a converting run is stopped, a run that never started gets its end reported by a
// helper thread, and a run already over is only waited for.
void TCustomFFmpeg::Cancel(bool AWaitFor) {
  if (FConverting) {
    Stop(AWaitFor);
  } else if (!FTerminated) {
    // One notification per run: a second Cancel while the first is still
    // being delivered only waits for it.
    if (!FTermThread || FTermThread->Finished()) {
      FTermThread.reset();
      FTermThread = std::make_unique<TDoTerminateThread>(this);
    }
    if (AWaitFor) FTermEvent.WaitFor(rtl::INFINITE);
  } else if (AWaitFor) {
    // Marked over, but the thread that ended it (the run's own, or the one
    // that reports a run that never started) may still be reporting the end:
    // a caller that waits must find the report made when this returns.
    if (FTermThread) FTermEvent.WaitFor(rtl::INFINITE);
    WaitForRunThread();
  }
}

// Does nothing without a run thread, so a synchronous run cannot be paused.
void TCustomFFmpeg::Pause() {
  {
    std::lock_guard<std::mutex> g(FThreadLock);
    if (!FThread) return;
  }
  std::lock_guard<std::mutex> g(FPauseLock);
  FPaused = true;
}

void TCustomFFmpeg::Resume() {
  {
    std::lock_guard<std::mutex> g(FThreadLock);
    if (!FThread) return;
  }
  {
    std::lock_guard<std::mutex> g(FPauseLock);
    if (!FPaused) return;
    FPaused = false;
  }
  FPauseCond.notify_all();
}

bool TCustomFFmpeg::Paused() const {
  std::lock_guard<std::mutex> g(FPauseLock);
  return FPaused;
}

// Blocks while paused and returns true when the run must stop. FBroken is part of the condition so
// that a stop also ends a pause.
bool TCustomFFmpeg::CheckPause() {
  std::unique_lock<std::mutex> g(FPauseLock);
  FPauseCond.wait(g, [this] { return !FPaused || FBroken; });
  return FBroken;
}

// Makes the object ready for another StartConvert. The option store is allocated last because
// ReleaseResources has just freed the old one.
void TCustomFFmpeg::Reset() {
  if (!TFFmpegLoader::Loaded(TranscoderLibraries)) return;
  ReleaseResources();
  ResetOptions();
  FJoinMode = false;
  FKeepExisting = false;
  FReplaceOnly = {};
  FConverting = false;
  FBroken = false;
  FFinished = false;
  FTerminated = false;
  FTotalOutputDuration = -1;
  AllocFFOptions(FOptions, static_cast<int>(Fsws_flags));
}

void TOutputFile::ReleasePartialLock() {
  if (partial_lock >= 0) close(partial_lock);
  partial_lock = -1;
}

void TCustomFFmpeg::ReleaseOutputFile(TOutputFile& AFile) {
  AVFormatContext* oc = AFile.ctx;
  AFile.streams.clear();
  ff::av_dict_free(&AFile.muxer_opts);
  if (!oc) return;
  if (oc->oformat && !(oc->oformat->flags & AVFMT_NOFILE) && oc->pb) {
    if (IsUnicodeAVIO(oc->pb))
      CloseUnicodeAVIO(&oc->pb);
    else
      ff::avio_closep(&oc->pb);
  }
  // Only what this object created itself goes; the target is never touched.
  if (!AFile.partial.empty()) {
    // A partial name still set here means the file was not settled, so it is deleted; clearing the
    // name beforehand keeps the file on disk. The I/O is already closed, and the lock is held
    // until the file is gone.
    const std::string partial = rtl::StringToFileName(DecodeAVFileName(AFile.partial));
    std::remove(partial.c_str());
  }
  AFile.partial.clear();
  AFile.ReleasePartialLock();
  ff::avformat_free_context(oc);
  AFile.ctx = nullptr;
}

void TCustomFFmpeg::ReleaseResources() {
  if (!TFFmpegLoader::Loaded(TranscoderLibraries)) return;
  FreeFFOptions(FOptions);
  // Join entries share one file record: each record is released once.
  for (int j = 0; j < Fnb_output_files; ++j) {
    std::shared_ptr<TOutputFile> file = std::move(FOutputFiles[j]);
    Foutput_files[j] = nullptr;
    // Only the last holder releases the record. If entries 0 and 1 share one, the count is 2 at j
    // = 0 and nothing happens; that reference then ends with the loop pass, and at j = 1 the count
    // is 1.
    if (file && file.use_count() == 1) ReleaseOutputFile(*file);
  }
  for (auto& f : FOutputFiles) f.reset();
  Fnb_output_files = 0;
  for (int i = 0; i < Fnb_input_files; ++i) {
    // The demuxer is closed before the custom I/O it reads through.
    if (Finput_files[i]) ff::avformat_close_input(&Finput_files[i]);
    if (Finput_custom_io[i]) CloseUnicodeAVIO(&Finput_custom_io[i]);
  }
  Fnb_input_files = 0;
  // The codec tables follow the files: a reset object starts them afresh.
  Finput_codecs.clear();
  Finput_decoder_opts.clear();
  Foutput_codecs.clear();
  Fnb_icodecs = Fnb_ocodecs = 0;
  Fintra_matrix.clear();
  Finter_matrix.clear();
  if (Fvstats_file) fclose(Fvstats_file);
  Fvstats_file = nullptr;
  Fvstats_filename.clear();
  Fvideo_codec_name.clear();
  Faudio_codec_name.clear();
  Fsubtitle_codec_name.clear();
  Fvideo_standard.clear();
  Fvideo_rc_override_string.clear();
  Fvideo_language.clear();
  Faudio_language.clear();
  Fsubtitle_language.clear();
  Fsubtitle_codec_tag = 0;
  Fvideo_hooks.clear();
  if (FFirstHook) FrameHookRelease(FFirstHook);
  Fusing_vhook = false;
  if (Fgraph) ff::avfilter_graph_free(&Fgraph);
  if (FHookContext) ResetRGBConvertContext(*FHookContext);
  if (FPostContext.Context) ResetRGBConvertContext(*FPostContext.Context);
  {
    // Taken so that code holding the hook lock never sees the previewer disappear during use.
    std::lock_guard<std::recursive_mutex> g(PostHookLock());
    FPostContext.Previewer.reset();
  }
  FPostContext.preview_last_time = 0;
  FPostContext.preview_cur_time = 0;
}

// --- open-codec lists ------------------------------------------------------------

void TCustomFFmpeg::AddCodecItem(TCodecItem*& AList, void* AStream) {
  auto* item = new TCodecItem{AStream, nullptr, AList};
  if (AList) AList->Prev = item;
  AList = item;
}

// Unlinks the newest item for the stream without closing its codec; a stream that is not listed is
// ignored.
void TCustomFFmpeg::RemoveCodecItem(TCodecItem*& AList, void* AStream) {
  TCodecItem* item = AList;
  while (item && item->st != AStream) item = item->Next;
  if (!item) return;
  if (item->Prev) item->Prev->Next = item->Next;
  if (item->Next) item->Next->Prev = item->Prev;
  if (AList == item) AList = item->Next;
  delete item;
}

namespace {

void CloseListed(TCodecItem*& AList, const std::function<AVCodecContext*(void*)>& AContext) {
  TCodecItem* item = AList;
  // The list is emptied before anything is closed, so an exception cannot leave freed items
  // reachable.
  AList = nullptr;
  std::exception_ptr failure;
  while (item) {
    TCodecItem* next = item->Next;
    try {
      if (AVCodecContext* ctx = AContext(item->st)) {
        std::lock_guard<std::recursive_mutex> g(CodecLock);
        ff::avcodec_close(ctx);
      }
    } catch (...) {
      // Keeps the first failure and carries on, so that the remaining codecs are closed and their
      // items freed before it is rethrown.
      if (!failure) failure = std::current_exception();
    }
    delete item;
    item = next;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void TCustomFFmpeg::CloseListedEncoders(TCodecItem*& AList) {
  CloseListed(AList, [](void* st) -> AVCodecContext* {
    auto* ost = static_cast<TAVOutputStream*>(st);
    if (!ost || !ost->encoding_needed || !ost->enc_ctx) return nullptr;
    // FFmpeg leaves stats_in to the caller, so closing the codec would not free it.
    ff::av_freep(&ost->enc_ctx->stats_in);
    return ost->enc_ctx;
  });
}

void TCustomFFmpeg::CloseListedDecoders(TCodecItem*& AList) {
  CloseListed(AList, [](void* st) -> AVCodecContext* {
    auto* ist = static_cast<TAVInputStream*>(st);
    if (!ist || !ist->decoding_needed) return nullptr;
    return ist->dec_ctx;
  });
}

// One lock for the whole process, made on first use. It is recursive, so a thread that holds it
// may take it again.
std::recursive_mutex& PostHookLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace engine
