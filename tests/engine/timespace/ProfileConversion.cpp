/*
 * Turns a row of the profile table into an engine output record and runs one conversion with it,
 * waiting for its end. The row is applied to freshly reset fields, ProfileRecord maps these to
 * options, and the task component converts while the calling thread pumps synchronized calls. The
 * terminate handler passes the outcome back through state shared with the waiting loop.
 */
#include "tests/engine/timespace/ProfileConversion.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/tables/ProfileTables.h"
#include "engine/FFmpegVCL.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

namespace timespace {

// An empty string, or -1000 for a bitrate, means the profile leaves the field unset, and the
// record keeps its own default.
engine::TOutputOptions ProfileRecord(const tables::TVideoFields& F) {
  engine::TOutputOptions out;
  if (!F.Video_VideoCodec.empty()) {
    out.VideoCodec = F.Video_VideoCodec;
    if (F.Video_VideoCodec == u"libx264") out.VideoPreset = u"libx264-default";
  }
  if (!F.Video_AudioCodec.empty()) out.AudioCodec = F.Video_AudioCodec;
  if (!F.Video_FrameRate.empty()) out.FrameRate = F.Video_FrameRate;
  out.DisableVideo = F.Video_DisableVideo;
  if (!F.Video_AudioChannels.empty()) out.AudioChannels = rtl::StrToInt(F.Video_AudioChannels);
  if (!F.Video_AudioSampleRate.empty()) out.AudioSampleRate = rtl::StrToInt(F.Video_AudioSampleRate);
  if (!F.Video_FrameSize.empty()) out.FrameSize = F.Video_FrameSize;
  // A target other than these three becomes ttIgnore; an empty one leaves the record's default.
  if (!F.Video_TargetType.empty())
    out.TargetType = F.Video_TargetType == u"vcd"    ? engine::ttVCD
                     : F.Video_TargetType == u"svcd" ? engine::ttSVCD
                     : F.Video_TargetType == u"dvd"  ? engine::ttDVD
                                                     : engine::ttIgnore;
  out.NormType = F.Video_NormType == u"PAL"    ? engine::ntPAL
                 : F.Video_NormType == u"NTSC" ? engine::ntNTSC
                                               : engine::ntAuto;
  out.AudioVolume = F.Video_AudioVolume == u"256" ? 256 : rtl::StrToInt(F.Video_AudioVolume);
  if (!F.Video_FrameAspectRatio.empty()) out.FrameAspectRatio = F.Video_FrameAspectRatio;
  if (F.Video_AudioBitrate != -1000) out.AudioBitrate = F.Video_AudioBitrate;
  if (!F.Video_FileFormat.empty()) out.FileFormat = F.Video_FileFormat;
  if (!F.Video_VideoFilters.empty()) out.VideoFilters = F.Video_VideoFilters;
  // A tag given for libx264 is left out of the record.
  if (!F.Video_VideoTag.empty() && F.Video_VideoCodec != u"libx264") out.VideoTag = F.Video_VideoTag;
  if (F.Video_VideoBitrate != -1000) out.VideoBitrate = F.Video_VideoBitrate;
  return out;
}


TConversion ConvertWithProfile(const std::string& AInput, int AProfile, const std::string& AOutput,
                               double AWaitSeconds) {
  TConversion r;
  const tables::TFormatCodecRow* row = tables::FormatCodecTable().Find(static_cast<tables::TProfileKey>(AProfile));
  if (!row) {
    r.Message = "no such profile";
    return r;
  }
  tables::TVideoFields fields;
  fields.Reset();
  row->ApplyTo(fields);
  engine::TOutputOptions record = ProfileRecord(fields);
  r.Output = AOutput + rtl::U8(row->Ext);
  std::filesystem::remove(r.Output);
  engine::TFFmpegVCL vcl(nullptr);
  std::atomic<bool> final{false};
  engine::TTerminateInfo end;
  auto lock = std::make_shared<std::mutex>();
  // A negative task index reports the end of the whole run, any other the end of a task, whose
  // details are kept for the result.
  vcl.OnTerminate = [&, lock](rtl::TObject*, const engine::TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex < 0) {
      final = true;
      return;
    }
    std::lock_guard<std::mutex> g(*lock);
    end = AInfo;
  };
  const int task = vcl.AddTask(rtl::Utf8ToString(AInput), engine::PInputOptions{});
  // A refusal counts as ended, so it is not mistaken for a timeout; Finished stays false.
  if (task < 0 || !vcl.SetOutputFile(task, rtl::Utf8ToString(r.Output), &record)) {
    r.Ended = true;
    r.Message = "refused: " + rtl::U8(vcl.LastErrMsg());
    return r;
  }
  const auto started = std::chrono::steady_clock::now();
  vcl.Start(1);
  const auto deadline = started + std::chrono::duration<double>(AWaitSeconds);
  while (!final && std::chrono::steady_clock::now() < deadline) rtl::CheckSynchronize(5);
  // Read before the stop, because the second loop waits for the final event in either case. A
  // conversion needing 30 s with a wait of 10 s gives Ended false.
  r.Ended = final;
  vcl.Stop(true);
  while (!final) rtl::CheckSynchronize(5);
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The handler writes the details under this same lock.
  std::lock_guard<std::mutex> g(*lock);
  r.Finished = end.Finished && !end.Exception;
  r.Message = rtl::U8(end.ExceptionMsg);
  return r;
}

}  // namespace timespace
