// The option vocabulary of the transcoder: reset values, the name dispatcher
// and the small handlers.

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/FFmpeg.h"
#include "engine/Printf.h"
#include "engine/FFmpegLogger.h"
#include "engine/FrameHook.h"
#include "engine/MyUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace engine {

using rtl::String;

namespace {

// One option as its handler sees it: the wide text for number parsing and String setters, and the
// ANSI text for std::string setters. All four members are references into the running ApplyOption
// call, so a handler copies whatever it wants to keep and must not store the struct.
struct TOptArg {
  const String& Name;
  const String& Value;
  const std::string& Name8;
  const std::string& Value8;
};

using THandler = void (*)(TCustomFFmpeg&, const TOptArg&);

// StrToInt raises on text that is not a number, before the caller assigns anything, so a bad value
// leaves the field as it was.
int AsInt(const TOptArg& A) { return rtl::StrToInt(A.Value); }
int64_t AsInt64(const TOptArg& A) { return rtl::StrToInt64(A.Value); }
float AsNumber(const TOptArg& A) { return static_cast<float>(rtl::StrToFloat(A.Value)); }
// Only the exact text "0" means off. An empty value, "00" or "false" all switch the flag on.
bool AsFlag(const TOptArg& A) { return A.Value != u"0"; }

// Names listed with this handler are accepted whatever their value and leave just a log line. The
// entry also keeps them from reaching SetGenericOption.
void DoNothing(TCustomFFmpeg& T, const TOptArg& A) {
  GetFFLogger()->Log(&T, llInfo, u"Do nothing: option - " + A.Name);
}

// Fails the option for any value, so an old padding setting stops the caller instead of being
// ignored.
void PadRemoved(TCustomFFmpeg&, const TOptArg&) {
  throw FFmpegException("Please use vfilters=pad");
}

// The name table. Each entry does what its option means; names that only
// log, fail or store a converted value are written out inline.
const std::unordered_map<std::string, THandler>& OptionTable() {
  // Built once, on the first call, and read-only afterwards. The lambdas must stay free of
  // captures, or they no longer convert to the plain function pointer THandler. Keys are matched
  // exactly, including case. The copyts, xerror and vstats entries do not look at their value:
  // naming them switches them on.
  static const std::unordered_map<std::string, THandler> table = {
      // names that only log
      {"L", DoNothing}, {"h", DoNothing}, {"version", DoNothing}, {"formats", DoNothing},
      {"codecs", DoNothing}, {"bsfs", DoNothing}, {"protocols", DoNothing},
      {"filters", DoNothing}, {"i", DoNothing}, {"y", DoNothing}, {"benchmark", DoNothing},
      // fixed outcomes
      {"loglevel", [](TCustomFFmpeg&, const TOptArg& A) { GetFFLogger()->OptLogLevel(A.Value); }},
      {"timelimit",
       [](TCustomFFmpeg& T, const TOptArg&) {
         GetFFLogger()->Log(&T, llWarning, u"Warning: -timelimit not implemented on Windows");
       }},
      {"threads",
       [](TCustomFFmpeg&, const TOptArg& A) {
         throw FFmpegException("TODO: option - " + A.Name8);
       }},
      {"padtop", PadRemoved}, {"padbottom", PadRemoved}, {"padleft", PadRemoved},
      {"padright", PadRemoved}, {"padcolor", PadRemoved},
      // flags
      {"dump", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fdo_pkt_dump = AsFlag(A); }},
      {"hex", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fdo_hex_dump = AsFlag(A); }},
      {"re", [](TCustomFFmpeg& T, const TOptArg& A) { T.Frate_emu = AsFlag(A); }},
      {"loop_input",
       [](TCustomFFmpeg& T, const TOptArg& A) {
         // Only image sequences can still loop (the input's "loop" option).
         T.Floop_input = AsFlag(A);
       }},
      {"shortest", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fopt_shortest = AsFlag(A); }},
      {"intra", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fintra_only = AsFlag(A); }},
      {"vn", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fvideo_disable = AsFlag(A); }},
      {"sameq",
       [](TCustomFFmpeg& T, const TOptArg& A) {
         // The flag is stored first and the notice follows for either value, so "0" is reported
         // too.
         T.Fsame_quality = AsFlag(A);
         T.WarnNoEffect("sameq");
       }},
      {"deinterlace", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fdo_deinterlace = AsFlag(A); }},
      {"psnr", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fdo_psnr = AsFlag(A); }},
      {"qphist", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fqp_hist = AsFlag(A); }},
      {"force_fps", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fforce_fps = AsFlag(A); }},
      {"an", [](TCustomFFmpeg& T, const TOptArg& A) { T.Faudio_disable = AsFlag(A); }},
      {"sn", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fsubtitle_disable = AsFlag(A); }},
      {"isync", [](TCustomFFmpeg& T, const TOptArg& A) { T.Finput_sync = AsFlag(A); }},
      {"copyts", [](TCustomFFmpeg& T, const TOptArg&) { T.Fcopy_ts = true; }},
      {"xerror", [](TCustomFFmpeg& T, const TOptArg&) { T.Fexit_on_error = true; }},
      // plain fields
      {"fs", [](TCustomFFmpeg& T, const TOptArg& A) { T.Flimit_filesize = AsInt64(A); }},
      {"dframes", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fmax_frames[AVMEDIA_TYPE_DATA] = AsInt(A); }},
      {"vframes", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fmax_frames[AVMEDIA_TYPE_VIDEO] = AsInt(A); }},
      {"aframes", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fmax_frames[AVMEDIA_TYPE_AUDIO] = AsInt(A); }},
      {"loop_output", [](TCustomFFmpeg& T, const TOptArg& A) { T.Floop_output = AsInt(A); }},
      {"v", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetVerbosity(AsInt(A)); }},
      {"vsync", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fvideo_sync_method = AsInt(A); }},
      {"async", [](TCustomFFmpeg& T, const TOptArg& A) { T.Faudio_sync_method = AsInt(A); }},
      {"adrift_threshold", [](TCustomFFmpeg& T, const TOptArg& A) { T.Faudio_drift_threshold = AsNumber(A); }},
      {"vglobal", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fvideo_global_header = AsInt(A); }},
      {"dts_delta_threshold", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fdts_delta_threshold = AsNumber(A); }},
      {"programid", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fopt_programid = AsInt(A); }},
      {"copyinkf", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fcopy_initial_nonkeyframes = AsInt(A); }},
      {"vdt", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fvideo_discard = AsInt(A); }},
      {"me_threshold", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetMotionThreshold(AsInt(A)); }},
      {"top", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetTopFieldFirst(AsInt(A)); }},
      {"dc", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fintra_dc_precision = AsInt(A); }},
      {"aq", [](TCustomFFmpeg& T, const TOptArg& A) { T.Faudio_qscale = AsNumber(A); }},
      {"vol", [](TCustomFFmpeg& T, const TOptArg& A) { T.Faudio_volume = AsInt(A); }},
      {"vc", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetVideoChannel(AsInt(A)); }},
      {"muxdelay", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fmux_max_delay = AsNumber(A); }},
      {"muxpreload", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fmux_preload = AsNumber(A); }},
      {"vlang", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fvideo_language = A.Value; }},
      {"alang", [](TCustomFFmpeg& T, const TOptArg& A) { T.Faudio_language = A.Value; }},
      {"slang", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fsubtitle_language = A.Value; }},
      {"passlogfile", [](TCustomFFmpeg& T, const TOptArg& A) { T.Fpass_logfilename_prefix = A.Value8; }},
      // handlers
      {"f", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetFormat(A.Value); }},
      {"map", [](TCustomFFmpeg& T, const TOptArg& A) { T.AddStreamMap(A.Value8); }},
      {"map_meta_data", [](TCustomFFmpeg& T, const TOptArg& A) { T.AddMetadataMap(A.Value8); }},
      {"t", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetRecordingTimeText(A.Name8, A.Value8); }},
      {"ss", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetStartTimeText(A.Name8, A.Value8); }},
      {"itsoffset", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetInputTimestampOffset(A.Name8, A.Value8); }},
      {"itsscale", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetInputTimestampScale(A.Value8); }},
      {"timestamp", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetRecordingTimestamp(A.Name8, A.Value8); }},
      {"metadata", [](TCustomFFmpeg& T, const TOptArg& A) { T.AddMetadataText(A.Value8); }},
      {"target", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetTargetText(A.Value8); }},
      {"b", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetBitrate(A.Name, A.Value); }},
      {"vb", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetBitrate(A.Name, A.Value); }},
      {"ab", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetBitrate(A.Name, A.Value); }},
      {"r", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetFrameRate(A.Value); }},
      {"s", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetFrameSize(A.Value); }},
      {"aspect", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetAspectRatio(A.Value); }},
      {"pix_fmt", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetPixelFormat(A.Value8); }},
      {"croptop", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetCropTop(AsInt(A)); }},
      {"cropbottom", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetCropBottom(AsInt(A)); }},
      {"cropleft", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetCropLeft(AsInt(A)); }},
      {"cropright", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetCropRight(AsInt(A)); }},
      {"qscale", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetVideoQScale(AsNumber(A)); }},
      {"rc_override", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetRateControlOverride(A.Value8); }},
      {"vcodec", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetVideoCodec(A.Value); }},
      {"pass", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetPass(AsInt(A)); }},
      {"vstats", [](TCustomFFmpeg& T, const TOptArg&) { T.SetVideoStats(true); }},
      {"vstats_file", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetVideoStatsFile(A.Value8); }},
      {"vhook", [](TCustomFFmpeg& T, const TOptArg& A) { T.AddVideoHook(A.Value8); }},
      {"vfilters", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetVideoFilters(A.Value); }},
      {"vf", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetVideoFilters(A.Value); }},
      {"intra_matrix", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetIntraMatrix(A.Value8); }},
      {"inter_matrix", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetInterMatrix(A.Value8); }},
      {"vtag", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetVideoTag(A.Value); }},
      {"newvideo", [](TCustomFFmpeg& T, const TOptArg&) { T.AddNewVideoStream(); }},
      {"streamid", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetStreamId(A.Name, A.Value); }},
      {"ar", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetAudioRate(AsInt(A)); }},
      {"ac", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetAudioChannels(AsInt(A)); }},
      {"acodec", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetAudioCodec(A.Value); }},
      {"atag", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetAudioTag(A.Value); }},
      {"newaudio", [](TCustomFFmpeg& T, const TOptArg&) { T.AddNewAudioStream(); }},
      {"sample_fmt", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetSampleFormat(A.Value8); }},
      {"scodec", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetSubtitleCodec(A.Value); }},
      {"newsubtitle", [](TCustomFFmpeg& T, const TOptArg&) { T.AddNewSubtitleStream(); }},
      {"stag", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetSubtitleTag(A.Value); }},
      {"tvstd", [](TCustomFFmpeg& T, const TOptArg& A) { T.SetVideoStandard(A.Value8); }},
      {"absf", [](TCustomFFmpeg& T, const TOptArg& A) { T.AddBitstreamFilter(A.Name, A.Value); }},
      {"vbsf", [](TCustomFFmpeg& T, const TOptArg& A) { T.AddBitstreamFilter(A.Name, A.Value); }},
      {"sbsf", [](TCustomFFmpeg& T, const TOptArg& A) { T.AddBitstreamFilter(A.Name, A.Value); }},
      {"apre", [](TCustomFFmpeg& T, const TOptArg& A) { T.ApplyPreset(A.Name, A.Value); }},
      {"vpre", [](TCustomFFmpeg& T, const TOptArg& A) { T.ApplyPreset(A.Name, A.Value); }},
      {"spre", [](TCustomFFmpeg& T, const TOptArg& A) { T.ApplyPreset(A.Name, A.Value); }},
      {"fpre", [](TCustomFFmpeg& T, const TOptArg& A) { T.ApplyPreset(A.Name, A.Value); }},
  };
  return table;
}

}  // namespace

// Puts the option fields back to their starting values and drops what an earlier conversion left
// behind: generic options, hooks and the failure report. Several starting values lie outside what
// the setters accept, which lets later code tell "not asked for" from a real choice. A new option
// field needs its line here, or its value carries over into the next conversion.
void TCustomFFmpeg::ResetOptions() {
  for (auto& row : Finput_files_ts_scale) row.fill(0.0);
  Fnb_input_files = 0;
  Fnb_output_files = 0;
  // Only the counts go back to zero. The map vectors keep their slots, and AddStreamMap and
  // AddMetadataMap fill them anew.
  Fnb_stream_maps = 0;
  Fnb_meta_data_maps = 0;
  Fstreamid_map.fill(0);
  Flast_asked_format.clear();

  Fframe_width = Fframe_height = 0;
  Fframe_aspect_ratio = 0;
  // -1 is FFmpeg's "none" for pixel formats as well as sample formats, so it means that no format
  // was requested.
  Fframe_pix_fmt = -1;
  Faudio_sample_fmt = -1;
  Fframe_topBand = Fframe_bottomBand = Fframe_leftBand = Fframe_rightBand = 0;
  // No practical limit per media type until dframes, vframes or aframes sets one.
  Fmax_frames.fill(INT32_MAX);
  // av_parse_video_rate refuses a zero numerator or denominator, so 0/0 cannot come from
  // SetFrameRate and stands apart from every requested rate.
  Fframe_rate = {0, 0};
  // SetVideoQScale refuses 0, so 0 can only mean that no scale was given.
  Fvideo_qscale = 0;
  Fintra_matrix.clear();
  Finter_matrix.clear();
  Fvideo_rc_override_string.clear();
  Fvideo_disable = false;
  Fvideo_discard = 0;
  Fvideo_codec_name.clear();
  Fvideo_codec_tag = 0;
  Fvideo_language.clear();
  Fsame_quality = false;
  Fdo_deinterlace = false;
  Ftop_field_first = -1;
  Fme_threshold = 0;
  Fintra_dc_precision = 8;
  Floop_input = false;
  Floop_output = -1;
  Fqp_hist = false;
  Fvfilters.clear();
  FEnableFilter = false;
  Fintra_only = false;

  Faudio_sample_rate = 44100;
  Fchannel_layout = 0;
  Faudio_qscale = -99999.0f;
  Faudio_disable = false;
  Faudio_channels = 2;
  Faudio_codec_name.clear();
  Faudio_codec_tag = 0;
  Faudio_language.clear();

  Fsubtitle_disable = false;
  Fsubtitle_codec_name.clear();
  Fsubtitle_language.clear();
  Fsubtitle_codec_tag = 0;

  Fmux_preload = 0.5f;
  Fmux_max_delay = 0.7f;
  // Microseconds, like all times from ParseTimeOrFail; the largest value means no limit.
  Frecording_time = INT64_MAX;
  Fstart_time = 0;
  Frecording_timestamp = 0;
  Finput_ts_offset = 0;
  Fdo_benchmark = 0;
  Fdo_hex_dump = Fdo_pkt_dump = Fdo_psnr = false;
  Fdo_pass = 0;
  Fpass_logfilename_prefix.clear();
  Faudio_stream_copy = Fvideo_stream_copy = Fsubtitle_stream_copy = 0;
  Fvideo_sync_method = -1;
  Faudio_sync_method = 0;
  Faudio_drift_threshold = 0.1f;
  Fcopy_ts = false;
  Fopt_shortest = false;
  Fvideo_global_header = 0;
  Fvstats_filename.clear();
  Fopt_programid = 0;
  Fcopy_initial_nonkeyframes = 0;
  Frate_emu = false;
  Fvideo_channel = 0;
  Fvideo_standard.clear();
  Faudio_volume = 256;
  Fexit_on_error = false;
  Fusing_stdin = 0;
  Fusing_vhook = false;
  Fverbose = 1;
  Fthread_count = 1;
  Fq_pressed = 0;
  Finput_sync = false;
  Flimit_filesize = 0;
  Fforce_fps = false;
  Fpgmyuv_compatibility_hack = 0;
  Fdts_delta_threshold = 10.0f;
  Fsws_flags = 4;

  Fvideo_size = Faudio_size = Fextra_size = 0;
  Fnb_frames_dup = Fnb_frames_drop = 0;
  FShowDupOrDrop = false;
  ResetFFOptions(FOptions);
  // SetGenericOption appends to this list, so entries left here would also be applied to the next
  // conversion's encoders and muxer.
  FPrivateOptions.clear();
  Fvideo_bitstream_filters.clear();
  Faudio_bitstream_filters.clear();
  Fsubtitle_bitstream_filters.clear();
  Fbit_buffer_size = 262144;
  // SetRecordingTime gives this the same value as Frecording_time, but without a duration the two
  // differ: -1 here, INT64_MAX there.
  FTotalOutputDuration = -1;
  Fvideo_hooks.clear();
  // The argument lists and the loaded chain describe the same hooks, so both are dropped together.
  // With no hook loaded there is no chain to release.
  if (FFirstHook) FrameHookRelease(FFirstHook);
  FHookFrameNumber = 0;
  if (FHookContext) ResetRGBConvertContext(*FHookContext);
  if (FPostContext.Context) ResetRGBConvertContext(*FPostContext.Context);
  FPostContext.preview_last_time = FPostContext.preview_cur_time = 0;
  FPostHooks = {};
  // Taken last, so the lock covers the two failure fields and is not held while hooks and contexts
  // are released.
  std::lock_guard<std::mutex> g(FFatalLock);
  FFatalException = false;
  FFailureReport = {};
}

// The name table is asked first and wins over FFmpeg's own options. For example "b" is also a
// codec context option, yet it goes to SetBitrate, which adds the check for low values. Any name
// outside the table is offered to SetGenericOption.
void TCustomFFmpeg::ApplyOption(const String& AName, const String& AValue) {
  const std::string name8 = rtl::StringToAnsi(AName);
  const std::string value8 = rtl::StringToAnsi(AValue);
  const auto& table = OptionTable();
  auto it = table.find(rtl::U8(AName));
  if (it == table.end()) {
    // The result is dropped, so a name that is unknown there as well, or an empty value, raises
    // nothing at this point.
    SetGenericOption(name8, value8);
    return;
  }
  it->second(*this, TOptArg{AName, AValue, name8, value8});
}

namespace {

// Tells whether one of the shared option contexts has an option of this name. Each context is
// tested for null before the lookup, so FFmpeg is not called for a context that does not exist
// yet. Search flags of 0 keep the lookup to the context's own options; private options of encoders
// and muxers are left to AnyPrivateClassKnows.
bool IsGenericName(const TFFOptions& AOpts, const std::string& AName) {
  const char* name = AName.c_str();
  // Slot 0 can answer for all media types, because every AVCodecContext shares one option class.
  if (AOpts.avcodec_opts[0] && ff::av_opt_find(AOpts.avcodec_opts[0], name, nullptr, 0, 0))
    return true;
  if (AOpts.avformat_opts && ff::av_opt_find(AOpts.avformat_opts, name, nullptr, 0, 0)) return true;
  if (AOpts.sws_opts && ff::av_opt_find(AOpts.sws_opts, name, nullptr, 0, 0)) return true;
  // A leading a, v or s may be a media prefix, so the rest of the name is tried too: "vqmin" is
  // found as "qmin". The full name is tried first, so an option that really begins with one of
  // these letters is found under its own name.
  if ((name[0] == 'a' || name[0] == 'v' || name[0] == 's') && AOpts.avcodec_opts[0] &&
      ff::av_opt_find(AOpts.avcodec_opts[0], name + 1, nullptr, 0, 0))
    return true;
  return false;
}

}  // namespace

// Answers for the shared contexts alone. A private option such as libx264's crf gives False here,
// although SetGenericOption may still accept it.
bool TCustomFFmpeg::IsGenericOptionName(const std::string& AName) const {
  return IsGenericName(FOptions, AName);
}

// Walks the registered encoders, then the muxers, and stops at the first whose private class has
// the name. It checks the name and not the value, and does not tell which encoder or muxer
// matched.
bool TCustomFFmpeg::AnyPrivateClassKnows(const std::string& AName) const {
  void* it = nullptr;
  while (const AVCodec* c = ff::av_codec_iterate(&it)) {
    // Decoders are passed over because the option is meant for the output. A null priv_class means
    // the codec has no private options to search.
    if (!ff::av_codec_is_encoder(c) || !c->priv_class) continue;
    // No encoder instance exists yet. AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find work from the
    // address of a class pointer alone; without it, that address would be taken for a real object.
    if (ff::av_opt_find(const_cast<AVClass**>(&c->priv_class), AName.c_str(), nullptr, 0,
                        AV_OPT_SEARCH_FAKE_OBJ))
      return true;
  }
  // The iteration state must start at null for each list. Left as the codec walk ended, it would
  // make the muxer walk begin somewhere past the first muxer.
  it = nullptr;
  while (const AVOutputFormat* f = ff::av_muxer_iterate(&it)) {
    if (!f->priv_class) continue;
    if (ff::av_opt_find(const_cast<AVClass**>(&f->priv_class), AName.c_str(), nullptr, 0,
                        AV_OPT_SEARCH_FAKE_OBJ))
      return true;
  }
  return false;
}

// True means the option was taken. For a shared context, SetFFOption has judged it; for a private
// option only the name is known to exist, and a bad value shows up later. An empty name or value
// is refused outright.
bool TCustomFFmpeg::SetGenericOption(const std::string& AName, const std::string& AValue) {
  if (AName.empty() || AValue.empty()) return false;
  if (IsGenericName(FOptions, AName)) return SetFFOption(FOptions, AName, AValue);
  // An encoder's or muxer's own option: kept until the output knows its
  // encoders and muxer, which check the value then.
  if (!FOptions.avcodec_opts[0] || !AnyPrivateClassKnows(AName)) return false;
  // Entries keep the order in which they were given. A repeated name adds a second entry and does
  // not replace the first.
  FPrivateOptions.push_back(TPrivateOption{AName, AValue, -1, false, {}, {}});
  return true;
}

// Takes the same route as text. Zero becomes "0", which is not empty, so it counts as a real
// value.
bool TCustomFFmpeg::SetGenericIntOption(const std::string& AName, int AValue) {
  return SetGenericOption(AName, std::to_string(AValue));
}

// An empty value keeps the format asked for earlier. The name is not looked up here, so an unknown
// format goes unnoticed until it is used.
void TCustomFFmpeg::SetFormat(const String& AValue) {
  if (AValue.empty()) return;
  String value = AValue;
  if (value == u"pgmyuv") {
    // The old name becomes image2 plus this flag, the one remaining trace that pgmyuv was
    // requested. It stays set until ResetOptions.
    Fpgmyuv_compatibility_hack = 1;
    Log(llInfo, "pgmyuv format is deprecated, use image2");
    value = u"image2";
  }
  Flast_asked_format = rtl::StringToAnsi(value);
}

// Serves b, vb and ab. The value goes through SetGenericOption first and is then read back from
// the codec context, so the check sees the number FFmpeg holds and not the text. If the option is
// refused, nothing is checked.
void TCustomFFmpeg::SetBitrate(const String& AName, const String& AValue) {
  if (AName.empty() || AValue.empty()) return;
  if (!SetGenericOption(rtl::StringToAnsi(AName), rtl::StringToAnsi(AValue))) return;
  // The first letter picks the context: "ab" reads audio, while "vb" and plain "b" read video.
  AVCodecContext* ctx = FOptions.avcodec_opts[AName[0] == u'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO];
  int64_t b = 0;
  // Only a warning: the low rate stays in force. 128 in the context triggers it, 128000 does not.
  // A failed read is passed over silently.
  if (ctx && ff::av_opt_get_int(ctx, "b", 0, &b) >= 0 && b < 1000)
    Log(llWarning,
        "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

// Accepts what av_parse_video_rate does, such as "25", "30000/1001" or "ntsc". Parsing goes into a
// local, so a bad text raises and leaves the earlier rate in place.
void TCustomFFmpeg::SetFrameRate(const String& AValue) {
  if (AValue.empty()) return;
  AVRational rate{0, 0};
  if (ff::av_parse_video_rate(&rate, rtl::StringToAnsi(AValue).c_str()) < 0)
    throw FFmpegException("Incorrect frame rate");
  Fframe_rate = rate;
}

// Accepts "640x480" or a name such as "vga". Give the size before any crop: SetCrop subtracts from
// these two fields, and a later size would overwrite the subtraction while the bands stay.
void TCustomFFmpeg::SetFrameSize(const String& AValue) {
  if (AValue.empty()) return;
  int w = 0, h = 0;
  if (ff::av_parse_video_size(&w, &h, rtl::StringToAnsi(AValue).c_str()) < 0)
    throw FFmpegException("Incorrect frame size");
  Fframe_width = w;
  Fframe_height = h;
}

// Takes either "16:9", giving about 1.778, or a plain number such as "1.85". Parts that cannot be
// read become 0, so malformed forms meet in the one test at the end.
void TCustomFFmpeg::SetAspectRatio(const String& AValue) {
  if (AValue.empty()) return;
  double ratio = 0;
  size_t colon = AValue.find(u':');
  if (colon != String::npos) {
    int x = rtl::StrToIntDef(AValue.substr(0, colon), 0);
    int y = rtl::StrToIntDef(AValue.substr(colon + 1), 0);
    // A zero divisor turns into ratio 0 and so into the exception below, instead of a division by
    // zero.
    ratio = y > 0 ? static_cast<double>(x) / y : 0;
  } else {
    ratio = rtl::StrToFloatDef(AValue, 0);
  }
  // 0 is also the reset value for "no aspect given", so it must not be stored as a request.
  if (ratio == 0) throw FFmpegException("Incorrect aspect ratio specification.");
  Fframe_aspect_ratio = static_cast<float>(ratio);
}

void TCustomFFmpeg::LogFormatList(bool APixel) {
  char buf[128];
  // FFmpeg pads these rows into columns, so each is trimmed before it becomes a log message of its
  // own.
  auto emit = [&] {
    String line = rtl::Trim(rtl::Utf8ToString(buf));
    GetFFLogger()->Log(this, llInfo, line);
  };
  if (APixel) {
    // A format of "none" makes FFmpeg write the column headings instead of a row.
    ff::av_get_pix_fmt_string(buf, sizeof buf, AV_PIX_FMT_NONE);
    emit();
    for (const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_next(nullptr); d;
         d = ff::av_pix_fmt_desc_next(d)) {
      ff::av_get_pix_fmt_string(buf, sizeof buf, ff::av_pix_fmt_desc_get_id(d));
      emit();
    }
  } else {
    // Starts at -1, AV_SAMPLE_FMT_NONE, which yields the heading row; the real formats follow from
    // 0.
    for (int i = -1; i < AV_SAMPLE_FMT_NB; ++i) {
      ff::av_get_sample_fmt_string(buf, sizeof buf, static_cast<AVSampleFormat>(i));
      emit();
    }
  }
}

// "list" logs the known formats and leaves the current choice alone.
void TCustomFFmpeg::SetPixelFormat(const std::string& AValue) {
  if (AValue == "list") {
    LogFormatList(true);
    return;
  }
  Fframe_pix_fmt = ff::av_get_pix_fmt(AValue.c_str());
  // The field is assigned before this test, so after the exception it holds "none" and not the
  // format chosen earlier.
  if (Fframe_pix_fmt == AV_PIX_FMT_NONE)
    throw FFmpegException(FmtA("Unknown pixel format requested: %s", AValue.c_str()));
}

void TCustomFFmpeg::SetSampleFormat(const std::string& AValue) {
  if (AValue == "list") {
    LogFormatList(false);
    return;
  }
  // An unknown name gives AV_SAMPLE_FMT_NONE, the same -1 as after a reset. Unlike SetPixelFormat,
  // this raises nothing.
  Faudio_sample_fmt = ff::av_get_sample_fmt(AValue.c_str());
}

// Records one band and takes it off the frame size, so both bands of an axis draw on what is left.
// With height 480, a top crop of 20 leaves 460; a bottom crop of 460 is then refused, while 459
// leaves one line. The size must be set first: after a reset it is 0, and any positive crop
// raises. Zero and negative crops are ignored.
void TCustomFFmpeg::SetCrop(int A, int& ABand, bool AVertical, const char* AName) {
  if (A <= 0) return;
  // A reference, because the subtraction at the end must reach the field itself.
  int& size = AVertical ? Fframe_height : Fframe_width;
  if (A >= size)
    throw FFmpegException(std::string(AVertical ? "Vertical" : "Horizontal") +
                          " crop dimensions are outside the range of the original image.\n"
                          "Remember to crop first and scale second.");
  Log(llWarning, std::string(AName) + " is deprecated in favor of the crop avfilter");
  ABand = A;
  size -= A;
}

void TCustomFFmpeg::SetCropTop(int A) { SetCrop(A, Fframe_topBand, true, "CropTop"); }
void TCustomFFmpeg::SetCropBottom(int A) { SetCrop(A, Fframe_bottomBand, true, "CropBottom"); }
void TCustomFFmpeg::SetCropLeft(int A) { SetCrop(A, Fframe_leftBand, false, "CropLeft"); }
void TCustomFFmpeg::SetCropRight(int A) { SetCrop(A, Fframe_rightBand, false, "CropRight"); }

// The test is written as a negation so that NaN is refused too: every comparison with NaN is
// false. 255 is still allowed.
void TCustomFFmpeg::SetVideoQScale(float AQ) {
  if (!(AQ > 0 && AQ <= 255)) throw FFmpegException("qscale must be > 0.0 and <= 255");
  Fvideo_qscale = AQ;
}

// Kept as text; its syntax is not checked here.
void TCustomFFmpeg::SetRateControlOverride(const std::string& AValue) {
  Fvideo_rc_override_string = AValue;
}

void TCustomFFmpeg::SetVideoStandard(const std::string& AValue) {
  Fvideo_standard = AValue;
  WarnNoEffect("tvstd");
}

void TCustomFFmpeg::SetMotionThreshold(int A) {
  Fme_threshold = A;
  WarnNoEffect("me_threshold");
}

void TCustomFFmpeg::SetVideoChannel(int A) {
  Fvideo_channel = A;
  WarnNoEffect("vc");
}

// Zero or a negative rate is ignored, which keeps the previous one, 44100 after a reset.
void TCustomFFmpeg::SetAudioRate(int A) {
  if (A > 0) Faudio_sample_rate = A;
}

void TCustomFFmpeg::SetAudioChannels(int A) {
  if (A > 0) Faudio_channels = A;
}

// "copy" sets the stream-copy flag and leaves the name empty; any other text is stored as the
// codec name without looking it up. An empty value changes nothing.
void TCustomFFmpeg::SetCodecName(int& AStreamCopy, std::string& ACodecName, const String& AValue) {
  if (AValue.empty()) return;
  ACodecName.clear();
  if (AValue == u"copy")
    AStreamCopy = 1;
  else
    ACodecName = rtl::StringToAnsi(AValue);
}

void TCustomFFmpeg::SetVideoCodec(const String& AValue) {
  SetCodecName(Fvideo_stream_copy, Fvideo_codec_name, AValue);
}
void TCustomFFmpeg::SetAudioCodec(const String& AValue) {
  SetCodecName(Faudio_stream_copy, Faudio_codec_name, AValue);
}
void TCustomFFmpeg::SetSubtitleCodec(const String& AValue) {
  SetCodecName(Fsubtitle_stream_copy, Fsubtitle_codec_name, AValue);
}

// Turns four characters into the 32-bit tag FFmpeg uses, with the first character in the lowest
// byte: "DIVX" becomes 0x58564944. An empty value keeps the old tag; any other length raises.
void TCustomFFmpeg::SetTag(uint32_t& ATag, const String& AValue, const char* AKind) {
  if (AValue.empty()) return;
  if (AValue.size() != 4)
    throw EAssertionFailed((std::string(AKind) + " tag parameter must be 4 chars").c_str());
  std::string v = rtl::StringToAnsi(AValue);
  // The length was checked on the wide text, and the ANSI text may have a different number of
  // bytes. Forcing four keeps the indexing below within the string.
  v.resize(4, '\0');
  // The casts to uint8_t stop characters from 0x80 up from spreading their sign into the higher
  // bytes. The last one is widened to uint32_t before shifting, since its top bit would not fit an
  // int.
  ATag = static_cast<uint8_t>(v[0]) | static_cast<uint8_t>(v[1]) << 8 |
         static_cast<uint8_t>(v[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(v[3])) << 24;
}

void TCustomFFmpeg::SetVideoTag(const String& AValue) { SetTag(Fvideo_codec_tag, AValue, "video"); }
void TCustomFFmpeg::SetAudioTag(const String& AValue) { SetTag(Faudio_codec_tag, AValue, "audio"); }
void TCustomFFmpeg::SetSubtitleTag(const String& AValue) {
  SetTag(Fsubtitle_codec_tag, AValue, "subtitle");
}

// A new filter text replaces the earlier one and is not joined to it. It is not parsed here.
void TCustomFFmpeg::SetVideoFilters(const String& AValue) {
  if (!AValue.empty()) Fvfilters = AValue;
}

// Splits at "|" when the text contains one, otherwise at spaces, so arguments that contain spaces
// need the "|" form: "hook|a b|c" gives three. Empty pieces vanish, since strtok_r treats a run of
// separators as one. Pieces after the 64th are dropped.
std::vector<std::string> SplitVideoHookArgs(const std::string& AValue) {
  const char* sep = AValue.find('|') != std::string::npos ? "|" : " ";
  // strtok_r writes terminators into the text it splits, so it works on a copy.
  std::string copy = AValue;
  std::vector<std::string> args;
  char* save = nullptr;
  for (char* tok = strtok_r(copy.data(), sep, &save); tok && args.size() < 64;
       tok = strtok_r(nullptr, sep, &save))
    args.emplace_back(tok);
  return args;
}

void TCustomFFmpeg::AddVideoHook(const std::string& AValue) {
  std::vector<std::string> args = SplitVideoHookArgs(AValue);
  // The hook is loaded and configured now, so a bad hook fails the option;
  // it runs on every decoded picture of the conversion.
  if (FrameHookAdd(FFirstHook, args) != 0) throw FFmpegException("Failed to add video hook function: " + AValue);
  // Recorded only after the hook was accepted, which keeps this list in step with the loaded
  // chain. The move comes last because FrameHookAdd still needs the arguments.
  Fvideo_hooks.push_back(std::move(args));
  Fusing_vhook = true;
}

namespace {

// strtol in base 0 from *APos, then one separator skipped when text remains.
int ReadIndex(const char*& APos) {
  char* end = nullptr;
  // Base 0 reads "0x10" as 16 and "010" as 8. Text without a number gives 0 and does not advance.
  long v = strtol(APos, &end, 0);
  APos = end;
  // Any character counts as the separator. The terminator is not stepped over, so another call at
  // the end of the text gives 0 again.
  if (*APos) ++APos;
  return static_cast<int>(v);
}

}  // namespace

// Reads "file:stream", optionally followed by the pair to synchronise with. "0:1" maps stream 1 of
// file 0 and synchronises with itself; "0:1:0:2" synchronises with stream 2 instead. A missing
// stream number reads as 0.
void TCustomFFmpeg::AddStreamMap(const std::string& AValue) {
  if (Fnb_stream_maps >= static_cast<int>(Fstream_maps.size()))
    Fstream_maps.resize(Fnb_stream_maps + 1);
  // Take the reference after the resize, which may move the elements.
  TAVStreamMap& m = Fstream_maps[Fnb_stream_maps++];
  const char* p = AValue.c_str();
  m.file_index = ReadIndex(p);
  m.stream_index = ReadIndex(p);
  if (*p) {
    m.sync_file_index = ReadIndex(p);
    m.sync_stream_index = ReadIndex(p);
  } else {
    m.sync_file_index = m.file_index;
    m.sync_stream_index = m.stream_index;
  }
}

// The output file comes first: "1:0" stores output 1 and input 0.
void TCustomFFmpeg::AddMetadataMap(const std::string& AValue) {
  if (Fnb_meta_data_maps >= static_cast<int>(Fmeta_data_maps.size()))
    Fmeta_data_maps.resize(Fnb_meta_data_maps + 1);
  TAVMetaDataMap& m = Fmeta_data_maps[Fnb_meta_data_maps++];
  const char* p = AValue.c_str();
  m.out_file = ReadIndex(p);
  m.in_file = ReadIndex(p);
}

// Reads "stream:scale", so "2:1.5" gives stream 2 the factor 1.5. The row is the current number of
// inputs, so the option must be given before the input it applies to. Both indexes are checked
// before the table is written.
void TCustomFFmpeg::SetInputTimestampScale(const std::string& AValue) {
  const char* p = AValue.c_str();
  int index = ReadIndex(p);
  double scale = strtod(p, nullptr);
  if (index < 0 || index >= MAX_STREAMS)
    throw FFmpegException(FmtA("stream index over MAX_STREAMS(%d)", MAX_STREAMS));
  // The scale belongs to the next input; with the table full there is none.
  if (Fnb_input_files >= FMaxFiles)
    throw FFmpegException(FmtA("max input files %d reached", FMaxFiles));
  Finput_files_ts_scale[Fnb_input_files][index] = scale;
}

// Returns microseconds: the duration "00:01:30" gives 90000000, and a date gives the time since
// the Unix epoch. AContext, the option's name, serves only the error message.
int64_t ParseTimeOrFail(const std::string& AContext, const std::string& ATime, bool AIsDuration) {
  int64_t us = 0;
  if (ff::av_parse_time(&us, ATime.c_str(), AIsDuration ? 1 : 0) < 0)
    throw FFmpegException(FmtA("Invalid %s specification for %s: %s",
                              AIsDuration ? "duration" : "date", AContext.c_str(), ATime.c_str()));
  return us;
}

void TCustomFFmpeg::SetRecordingTimeText(const std::string& AName, const std::string& AValue) {
  SetRecordingTime(ParseTimeOrFail(AName, AValue, true));
}

void TCustomFFmpeg::SetRecordingTime(int64_t ATime) {
  // AV_NOPTS_VALUE stands for "no time", so it leaves both fields as they are.
  if (ATime == AV_NOPTS_VALUE) return;
  Frecording_time = ATime;
  FTotalOutputDuration = ATime;
}

void TCustomFFmpeg::SetStartTimeText(const std::string& AName, const std::string& AValue) {
  // Parsed as a duration, because a start time is a position and not a calendar date.
  Fstart_time = ParseTimeOrFail(AName, AValue, true);
}

void TCustomFFmpeg::SetInputTimestampOffset(const std::string& AName, const std::string& AValue) {
  // A leading minus is accepted: "-0.5" gives -500000.
  Finput_ts_offset = ParseTimeOrFail(AName, AValue, true);
}

void TCustomFFmpeg::SetRecordingTimestamp(const std::string& AName, const std::string& AValue) {
  // The only time option parsed as a date. It is kept in whole seconds, rounded to the nearest, so
  // 2400000 microseconds become 2.
  Frecording_timestamp =
      static_cast<int64_t>(std::nearbyint(ParseTimeOrFail(AName, AValue, false) / 1000000.0));
}

// Splits at the first "=", so "title=a=b" has the value "a=b" and "title=" an empty one. Text
// without "=" raises.
void TCustomFFmpeg::AddMetadataText(const std::string& AValue) {
  size_t eq = AValue.find('=');
  if (eq == std::string::npos) throw FFmpegException("Missing =");
  AddMetadataPair(AValue.substr(0, eq), AValue.substr(eq + 1));
}

// Pairs keep their order, and a repeated key adds another pair without replacing the first.
void TCustomFFmpeg::AddMetadataPair(const std::string& AKey, const std::string& AValue) {
  Fmetadata.emplace_back(AKey, AValue);
}

}  // namespace engine
