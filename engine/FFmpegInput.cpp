// Opening input files, and the codec look-up shared with the outputs.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <algorithm>

#include "engine/FFmpeg.h"
#include "engine/Printf.h"
#include "engine/FFmpegLoader.h"
#include "engine/FFmpegLogger.h"
#include "engine/UnicodeProtocol.h"
#include "platform/rtl/Strings.h"

namespace engine {

using rtl::String;

namespace {

int Strictness(const TFFOptions& AOpts, int AMediaType) {
  const AVCodecContext* ctx = AOpts.avcodec_opts[AMediaType];
  return ctx ? ctx->strict_std_compliance : 0;
}

// An MP4/MOV edit that a remux took from a few samples presented minutes
// late starts past the rest of its track, and the demuxer then drops the
// track's other samples: a track whose edit shows its many samples for a
// moment, or starts after every other stream has ended.
bool EditHidesSamples(const AVFormatContext* AIc) {
  if (!AIc->iformat || !std::strstr(AIc->iformat->name, "mov")) return false;
  constexpr AVRational kMicro{1, 1000000};
  for (unsigned i = 0; i < AIc->nb_streams; ++i) {
    const AVStream* st = AIc->streams[i];
    if (st->start_time == AV_NOPTS_VALUE || st->duration <= 0) continue;
    const double seconds = st->duration * av_q2d(st->time_base);
    if (st->nb_frames > 1 && st->nb_frames > seconds * 1000) return true;
    const int64_t start = ff::av_rescale_q(st->start_time, st->time_base, kMicro);
    int64_t othersEnd = INT64_MIN;
    for (unsigned k = 0; k < AIc->nb_streams; ++k) {
      const AVStream* o = AIc->streams[k];
      if (k == i || o->start_time == AV_NOPTS_VALUE || o->duration <= 0) continue;
      othersEnd = std::max(othersEnd, ff::av_rescale_q(o->start_time + o->duration, o->time_base, kMicro));
    }
    if (othersEnd != INT64_MIN && start > othersEnd + 60 * 1000000LL) return true;
  }
  return false;
}

// A transport stream whose muxer names a stream only in a later version of
// its program table (a player's muxer adds the pictures' stream once they
// come, after seconds of sound): read as far as the first version, the
// stream's size is not found, nor its start, and the input's length is
// that of the others alone.
// With a program asked (AProgram, 0: none), the streams only other
// programs name are not read, and tell nothing.
bool StreamsAnnouncedLate(const AVFormatContext* AIc, int AProgram) {
  if (!AIc->iformat || std::strcmp(AIc->iformat->name, "mpegts") != 0) return false;
  auto othersOnly = [&](unsigned AStream) {
    bool other = false;
    for (unsigned p = 0; p < AIc->nb_programs; ++p) {
      const AVProgram* prog = AIc->programs[p];
      for (unsigned k = 0; k < prog->nb_stream_indexes; ++k) {
        if (prog->stream_index[k] != AStream) continue;
        if (prog->id == AProgram) return false;
        other = true;
      }
    }
    return other;
  };
  for (unsigned i = 0; i < AIc->nb_streams; ++i) {
    if (AProgram != 0 && othersOnly(i)) continue;
    const AVCodecParameters* par = AIc->streams[i]->codecpar;
    if ((par->codec_type == AVMEDIA_TYPE_VIDEO && par->width <= 0) ||
        (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate <= 0))
      return true;
  }
  return false;
}

// A transport stream's demuxer takes the first timestamp it reads as the
// reference of its clock's wrap: when those first packets lie more than a
// minute after the rest (a stream's first packets far ahead), it lays the
// rest a whole wrap period on, and the input's start, its streams' and its
// duration with them. No stream starts half such a period (more than 13
// hours) after another: those that do start a period earlier, and the
// input where the earliest of them starts.
void UnwrapStarts(AVFormatContext* AIc) {
  if (!AIc->iformat || !(AIc->iformat->flags & AVFMT_TS_DISCONT)) return;
  constexpr AVRational kMicro{1, 1000000};
  auto wraps = [](const AVStream* ASt) {
    return ASt->start_time != AV_NOPTS_VALUE && ASt->pts_wrap_bits > 0 && ASt->pts_wrap_bits < 63;
  };
  auto halfPeriod = [&](const AVStream* ASt) {
    return ff::av_rescale_q(int64_t{1} << (ASt->pts_wrap_bits - 1), ASt->time_base, kMicro);
  };
  int64_t first = INT64_MAX;
  for (unsigned i = 0; i < AIc->nb_streams; ++i)
    if (wraps(AIc->streams[i]))
      first = std::min(first, ff::av_rescale_q(AIc->streams[i]->start_time, AIc->streams[i]->time_base, kMicro));
  if (first == INT64_MAX) return;
  int64_t start = INT64_MAX, half = 0;
  for (unsigned i = 0; i < AIc->nb_streams; ++i) {
    AVStream* st = AIc->streams[i];
    if (!wraps(st)) continue;
    const int64_t h = halfPeriod(st);
    if (ff::av_rescale_q(st->start_time, st->time_base, kMicro) - first > h) {
      // Its packets, start and end alike, lie a period on.
      st->start_time -= int64_t{1} << st->pts_wrap_bits;
      half = h;
    } else if (st->duration != AV_NOPTS_VALUE && ff::av_rescale_q(st->duration, st->time_base, kMicro) > h) {
      // Its end does.
      st->duration -= int64_t{1} << st->pts_wrap_bits;
    }
    start = std::min(start, ff::av_rescale_q(st->start_time, st->time_base, kMicro));
  }
  if (half == 0 || AIc->start_time == AV_NOPTS_VALUE) return;
  if (AIc->duration != AV_NOPTS_VALUE && AIc->duration > half) {
    const int64_t end = AIc->start_time + AIc->duration - 2 * half;
    if (end > start) AIc->duration = end - start;
  }
  AIc->start_time = start;
}

// The boxes of an MP4/MOV file read through the demuxer's own byte reader,
// which is put back where it stood.
class TBoxReader {
 public:
  explicit TBoxReader(AVIOContext* APb) : FPb(APb), FSaved(ff::avio_seek(APb, 0, SEEK_CUR)) {}
  ~TBoxReader() {
    if (FSaved >= 0) ff::avio_seek(FPb, FSaved, SEEK_SET);
  }
  TBoxReader(const TBoxReader&) = delete;
  TBoxReader& operator=(const TBoxReader&) = delete;

  // The box at APos within [APos, AEnd): its type, where its body starts
  // and where it ends; false at the end or on a box that does not fit.
  bool Box(int64_t APos, int64_t AEnd, uint32_t& AType, int64_t& ABody, int64_t& ABoxEnd) {
    uint8_t h[16];
    if (APos + 8 > AEnd || !Read(APos, h, 8)) return false;
    uint64_t size = Be(h, 4);
    AType = static_cast<uint32_t>(Be(h + 4, 4));
    ABody = APos + 8;
    if (size == 1) {
      if (!Read(APos + 8, h + 8, 8)) return false;
      size = Be(h + 8, 8);
      ABody = APos + 16;
    } else if (size == 0) {
      size = static_cast<uint64_t>(AEnd - APos);  // to the end of what holds it
    }
    if (size < static_cast<uint64_t>(ABody - APos) || size > static_cast<uint64_t>(AEnd - APos)) return false;
    ABoxEnd = APos + static_cast<int64_t>(size);
    return true;
  }
  // The first box of type AType within [APos, AEnd).
  bool Find(int64_t APos, int64_t AEnd, uint32_t AType, int64_t& ABody, int64_t& ABoxEnd) {
    uint32_t type = 0;
    for (int64_t pos = APos; Box(pos, AEnd, type, ABody, ABoxEnd); pos = ABoxEnd)
      if (type == AType) return true;
    return false;
  }
  bool Read(int64_t APos, uint8_t* ABuffer, int ASize) {
    return ff::avio_seek(FPb, APos, SEEK_SET) == APos && ff::avio_read(FPb, ABuffer, ASize) == ASize;
  }
  static uint64_t Be(const uint8_t* ABytes, int ASize) {
    uint64_t v = 0;
    for (int i = 0; i < ASize; ++i) v = (v << 8) | ABytes[i];
    return v;
  }
  static constexpr uint32_t Tag(const char (&AName)[5]) {
    return (uint32_t(uint8_t(AName[0])) << 24) | (uint32_t(uint8_t(AName[1])) << 16) |
           (uint32_t(uint8_t(AName[2])) << 8) | uint32_t(uint8_t(AName[3]));
  }

 private:
  AVIOContext* FPb;
  int64_t FSaved;
};

// Where the pictures and sound of an MP4/MOV file are presented to by its
// edit lists (microseconds on the movie's time line), INT64_MIN when no
// track of them has one. A muxer may give every sample a nominal duration
// (a still as long as any picture) and say only in the edit list how long
// its track is shown: the movie's and the tracks' durations then sum those
// nominal durations, and end long before the last picture is due.
int64_t EditListEnd(AVFormatContext* AIc) {
  if (!AIc->pb || !AIc->iformat || !std::strstr(AIc->iformat->name, "mov")) return INT64_MIN;
  TBoxReader r(AIc->pb);
  using B = TBoxReader;
  const int64_t size = ff::avio_size(AIc->pb);
  if (size <= 0) return INT64_MIN;
  int64_t moov = 0, moovEnd = 0, body = 0, end = 0;
  if (!r.Find(0, size, B::Tag("moov"), moov, moovEnd) || !r.Find(moov, moovEnd, B::Tag("mvhd"), body, end))
    return INT64_MIN;
  uint8_t b[32];
  // Version, flags, the times of creation and change, the time scale.
  if (!r.Read(body, b, 1)) return INT64_MIN;
  const int at = b[0] == 1 ? 20 : 12;
  if (!r.Read(body + at, b, 4)) return INT64_MIN;
  const uint64_t movieScale = B::Be(b, 4);
  if (movieScale == 0) return INT64_MIN;
  int64_t presented = INT64_MIN;
  uint32_t type = 0;
  int64_t trak = 0, trakEnd = 0;
  for (int64_t pos = moov; r.Box(pos, moovEnd, type, trak, trakEnd); pos = trakEnd) {
    if (type != B::Tag("trak")) continue;
    int64_t mdia = 0, mdiaEnd = 0, hdlr = 0, hdlrEnd = 0, edts = 0, edtsEnd = 0, elst = 0, elstEnd = 0;
    if (!r.Find(trak, trakEnd, B::Tag("mdia"), mdia, mdiaEnd) || !r.Find(mdia, mdiaEnd, B::Tag("hdlr"), hdlr, hdlrEnd) ||
        !r.Read(hdlr + 8, b, 4))
      continue;
    const uint64_t handler = B::Be(b, 4);
    if (handler != B::Tag("vide") && handler != B::Tag("soun")) continue;
    if (!r.Find(trak, trakEnd, B::Tag("edts"), edts, edtsEnd) || !r.Find(edts, edtsEnd, B::Tag("elst"), elst, elstEnd) ||
        !r.Read(elst, b, 8))
      continue;
    // Each entry: the segment's duration in the movie's time scale, where
    // it starts in the track's media (-1: an empty edit, time passing with
    // nothing shown), and its rate.
    const bool wide = b[0] == 1;
    const int entry = wide ? 20 : 12;
    const uint64_t count = B::Be(b + 4, 4);
    if (count == 0 || elstEnd - elst < 8 || static_cast<uint64_t>(elstEnd - elst - 8) / entry < count) continue;
    unsigned __int128 total = 0;
    for (uint64_t i = 0; i < count; ++i) {
      if (!r.Read(elst + 8 + static_cast<int64_t>(i) * entry, b, entry)) break;
      total += wide ? B::Be(b, 8) : B::Be(b, 4);
    }
    const unsigned __int128 us = total * 1000000 / movieScale;
    if (us < static_cast<unsigned __int128>(INT64_MAX)) presented = std::max(presented, static_cast<int64_t>(us));
  }
  return presented;
}

// An MP4/MOV input whose edit lists show its pictures or sound for longer
// than its header says it lasts ends where they do.
void EndAsEdited(AVFormatContext* AIc) {
  if (AIc->duration == AV_NOPTS_VALUE || AIc->duration <= 0) return;
  const int64_t edited = EditListEnd(AIc);
  if (edited == INT64_MIN) return;
  const int64_t start = AIc->start_time != AV_NOPTS_VALUE ? AIc->start_time : 0;
  if (edited - start > AIc->duration) AIc->duration = edited - start;
}

}  // namespace

// Encoder names that the bound libraries lack but the converter's profiles use.
static constexpr const char* kOwnAmrNbEncoder = "libopencore_amrnb";

bool TCustomFFmpeg::FindCodec(const char* AName, int AMediaType, AVCodecID& ACodecId, int AStrict,
                              bool AEncoder) {
  if (!AName || !*AName) {
    ACodecId = AV_CODEC_ID_NONE;
    return true;
  }
  const char* kind = AEncoder ? "encoder" : "decoder";
  std::string name = AName;
  if (AEncoder && name == "libfaac") name = "aac";
  if (AEncoder && name == kOwnAmrNbEncoder && AMediaType == AVMEDIA_TYPE_AUDIO) {
    ACodecId = AV_CODEC_ID_AMR_NB;
    return true;
  }
  const AVCodec* codec = AEncoder ? ff::avcodec_find_encoder_by_name(name.c_str())
                                  : ff::avcodec_find_decoder_by_name(name.c_str());
  if (!codec) {
    FLastErrMsg = rtl::Utf8ToString(FmtA("Unknown %s '%s'", kind, AName));
    return false;
  }
  if (codec->type != AMediaType) {
    FLastErrMsg = rtl::Utf8ToString(FmtA("Invalid %s type '%s'", kind, AName));
    return false;
  }
  if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && AStrict > FF_COMPLIANCE_EXPERIMENTAL) {
    std::string msg = FmtA(
        "%s '%s' is experimental and might produce bad results.\r\nAdd '-strict experimental' if "
        "you want to use it.",
        kind, codec->name);
    const AVCodec* other =
        AEncoder ? ff::avcodec_find_encoder(codec->id) : ff::avcodec_find_decoder(codec->id);
    if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
      msg += FmtA("\r\nOr use the non experimental %s '%s'.", kind, other->name);
    FLastErrMsg = rtl::Utf8ToString(msg);
    return false;
  }
  ACodecId = codec->id;
  return true;
}

void TCustomFFmpeg::GetInputStreamKinds(bool& AHasVideo, bool& AHasAudio, bool AFirstOnly,
                                        bool& AHasSubtitle) {
  AHasVideo = AHasAudio = AHasSubtitle = false;
  int files = AFirstOnly ? std::min(1, Fnb_input_files) : Fnb_input_files;
  for (int j = 0; j < files; ++j) {
    AVFormatContext* ic = Finput_files[j];
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      switch (ic->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
          // Cover art is a picture that goes with the sound, not a video.
          if (!(ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) AHasVideo = true;
          break;
        case AVMEDIA_TYPE_AUDIO: AHasAudio = true; break;
        case AVMEDIA_TYPE_SUBTITLE: AHasSubtitle = true; break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
        case AVMEDIA_TYPE_UNKNOWN: break;
        default: throw FFmpegException("invalid codec_type of input file");
      }
    }
  }
}

bool TCustomFFmpeg::OpenInputFile(const String& AFileName) {
  const AVInputFormat* fmt = nullptr;
  if (!Flast_asked_format.empty()) {
    fmt = ff::av_find_input_format(Flast_asked_format.c_str());
    if (!fmt) throw FFmpegException(FmtA("Unknown input format: \"%s\"", Flast_asked_format.c_str()));
    Flast_asked_format.clear();
  }

  AVFormatContext* ic = nullptr;
  AVIOContext* customIO = nullptr;
  AVDictionary* opts = nullptr;
  auto fail = [&](const String& AMessage) {
    FLastErrMsg = AMessage;
    Fvideo_codec_name.clear();
    Faudio_codec_name.clear();
    Fsubtitle_codec_name.clear();
    Fvideo_channel = 0;
    ff::av_dict_free(&opts);
    // Once opened, the input is closed again rather than left behind.
    if (ic && ic->iformat)
      ff::avformat_close_input(&ic);
    else if (ic)
      ff::avformat_free_context(ic);
    if (customIO) CloseUnicodeAVIO(&customIO);
    return false;
  };
  if (Fnb_input_files >= FMaxFiles)
    return fail(rtl::Utf8ToString(FmtA("max input files %d reached", FMaxFiles)));
  if (const int same = SameFileIndex(AFileName, false); same >= 0)
    return fail(rtl::Utf8ToString(FmtA("Input file '%s' is the same file as output file #%d",
                                       rtl::U8(AFileName).c_str(), same)));

  ic = ff::avformat_alloc_context();
  if (!ic) throw FFmpegException("avformat_alloc_context failed");

  // What the 0.6 format parameters told demuxers; demuxers and devices that
  // do not declare an option simply leave it unused.
  if (Fframe_rate.num && Fframe_rate.den)
    ff::av_dict_set(&opts, "framerate", FmtA("%d/%d", Fframe_rate.num, Fframe_rate.den).c_str(), 0);
  ff::av_dict_set_int(&opts, "sample_rate", Faudio_sample_rate, 0);
  ff::av_dict_set_int(&opts, "channels", Faudio_channels, 0);
  if (Fframe_width && Fframe_height)
    ff::av_dict_set(&opts, "video_size", FmtA("%dx%d", Fframe_width, Fframe_height).c_str(), 0);
  if (Fframe_pix_fmt != AV_PIX_FMT_NONE)
    ff::av_dict_set(&opts, "pixel_format",
                    ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(Fframe_pix_fmt)), 0);
  if (Fvideo_channel) ff::av_dict_set_int(&opts, "channel", Fvideo_channel, 0);
  if (!Fvideo_standard.empty()) ff::av_dict_set(&opts, "standard", Fvideo_standard.c_str(), 0);
  if (Floop_input) ff::av_dict_set(&opts, "loop", "1", 0);

  if (FOptions.avformat_opts)
    SetContextOptions(FOptions, ic, FOptions.avformat_opts, AV_OPT_FLAG_DECODING_PARAM);

  AVCodecID id = AV_CODEC_ID_NONE;
  const struct {
    std::string* Name;
    AVMediaType Type;
    AVCodecID AVFormatContext::*Field;
  } forced[] = {{&Fvideo_codec_name, AVMEDIA_TYPE_VIDEO, &AVFormatContext::video_codec_id},
                {&Faudio_codec_name, AVMEDIA_TYPE_AUDIO, &AVFormatContext::audio_codec_id},
                {&Fsubtitle_codec_name, AVMEDIA_TYPE_SUBTITLE, &AVFormatContext::subtitle_codec_id}};
  for (const auto& f : forced) {
    if (!FindCodec(f.Name->empty() ? nullptr : f.Name->c_str(), f.Type, id,
                   Strictness(FOptions, f.Type), false))
      return fail(FLastErrMsg);
    ic->*f.Field = id;
  }

  ic->flags |= AVFMT_FLAG_NONBLOCK;
  if (Fpgmyuv_compatibility_hack) ic->video_codec_id = AV_CODEC_ID_PGMYUV;

  const std::string name = EncodeAVFileName(AFileName);
  int ret = 0;
  if (IsUnicodeAVFileName(name)) {
    ret = OpenUnicodeAVIO(&customIO, name, AVIO_FLAG_READ);
    if (ret < 0) return fail(FFmpegErrorText(AFileName, ret));
    ic->pb = customIO;
  }
  ret = ff::avformat_open_input(&ic, name.c_str(), fmt, &opts);
  ff::av_dict_free(&opts);
  if (ret < 0) {
    ic = nullptr;  // freed by the failed open
    return fail(FFmpegErrorText(AFileName, ret));
  }

  // A program asked for: only its streams are read.
  const int program = Fopt_programid;
  auto selectProgram = [program](AVFormatContext* AIc) {
    for (unsigned i = 0; i < AIc->nb_streams; ++i) AIc->streams[i]->discard = AVDISCARD_ALL;
    bool found = false;
    for (unsigned p = 0; p < AIc->nb_programs; ++p) {
      AVProgram* prog = AIc->programs[p];
      if (prog->id != program) {
        prog->discard = AVDISCARD_ALL;
        continue;
      }
      found = true;
      for (unsigned k = 0; k < prog->nb_stream_indexes; ++k)
        AIc->streams[prog->stream_index[k]]->discard = AVDISCARD_DEFAULT;
    }
    return found;
  };
  if (program) {
    if (!selectProgram(ic)) return fail(u"Specified program id not found");
    Fopt_programid = 0;
  }

  {
    std::lock_guard<std::recursive_mutex> g(CodecLock);
    ret = ff::avformat_find_stream_info(ic, nullptr);
  }
  // Which demuxer option the input is opened again with, if any.
  const char* againWith = nullptr;
  bool withoutEdits = false;
  if (ret >= 0) {
    // Without its edits: every sample with its own times, which the run's
    // time line judges.
    if (EditHidesSamples(ic)) againWith = "ignore_editlist";
    // Reading every version of its program table: the streams it adds
    // then have their start, and the input's length is theirs too.
    else if (StreamsAnnouncedLate(ic, program)) againWith = "scan_all_pmts";
  }
  if (againWith) {
    AVFormatContext* again = ff::avformat_alloc_context();
    if (!again) throw FFmpegException("avformat_alloc_context failed");
    again->flags = ic->flags;
    again->video_codec_id = ic->video_codec_id;
    again->audio_codec_id = ic->audio_codec_id;
    again->subtitle_codec_id = ic->subtitle_codec_id;
    if (FOptions.avformat_opts)
      SetContextOptions(FOptions, again, FOptions.avformat_opts, AV_OPT_FLAG_DECODING_PARAM);
    // A name of our own file access is read through a reader of its own.
    AVIOContext* againIO = nullptr;
    int r = customIO ? OpenUnicodeAVIO(&againIO, name, AVIO_FLAG_READ) : 0;
    if (r >= 0) {
      again->pb = againIO;
      AVDictionary* againOptions = nullptr;
      ff::av_dict_set(&againOptions, againWith, "1", 0);
      r = ff::avformat_open_input(&again, name.c_str(), ic->iformat, &againOptions);
      ff::av_dict_free(&againOptions);
      if (r < 0) again = nullptr;  // freed by the failed open
    }
    // The program asked for is read again alone.
    if (r >= 0 && program && !selectProgram(again)) r = AVERROR_STREAM_NOT_FOUND;
    if (r >= 0) {
      std::lock_guard<std::recursive_mutex> g(CodecLock);
      r = ff::avformat_find_stream_info(again, nullptr);
    }
    if (r >= 0) {
      ff::avformat_close_input(&ic);
      if (customIO) CloseUnicodeAVIO(&customIO);
      ic = again;
      customIO = againIO;
      withoutEdits = std::strcmp(againWith, "ignore_editlist") == 0;
    } else {
      if (again && again->iformat)
        ff::avformat_close_input(&again);
      else if (again)
        ff::avformat_free_context(again);
      if (againIO) CloseUnicodeAVIO(&againIO);
    }
  }
  if (ret < 0 && Fverbose >= 0) {
    std::string msg = rtl::U8(AFileName) + ": could not find codec parameters";
    Log(llVerbose, msg);
    return fail(rtl::Utf8ToString(msg));
  }

  UnwrapStarts(ic);
  // (Opened without its edits, its times are the media's, not the movie's.)
  if (!withoutEdits) EndAsEdited(ic);
  int64_t timestamp = Fstart_time;
  if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
  if (Fstart_time != 0) {
    if (ff::av_seek_frame(ic, -1, timestamp, AVSEEK_FLAG_BACKWARD) < 0 && Fverbose > 0)
      Log(llVerbose, FmtA("%s: could not seek to position %0.3f", rtl::U8(AFileName).c_str(),
                         timestamp / 1000000.0));
    Fstart_time = 0;
  }

  auto decoderByName = [](const std::string& AName) -> const AVCodec* {
    return AName.empty() ? nullptr : ff::avcodec_find_decoder_by_name(AName.c_str());
  };
  // The decoding options given by name so far go with each video and audio
  // stream to its decoder.
  auto decoderOptions = [this](AVMediaType AType) {
    const int typeFlag = AType == AVMEDIA_TYPE_VIDEO ? AV_OPT_FLAG_VIDEO_PARAM : AV_OPT_FLAG_AUDIO_PARAM;
    return ContextOptionTexts(FOptions, FOptions.avcodec_opts[AType], typeFlag | AV_OPT_FLAG_DECODING_PARAM);
  };
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    const AVCodecParameters* par = st->codecpar;
    Finput_decoder_opts.resize(Finput_codecs.size() + 1);
    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO: {
        Finput_decoder_opts.back() = decoderOptions(AVMEDIA_TYPE_VIDEO);
        Finput_codecs.push_back(decoderByName(Fvideo_codec_name));
        if (Fvideo_disable)
          st->discard = AVDISCARD_ALL;
        else if (Fvideo_discard)
          st->discard = static_cast<AVDiscard>(Fvideo_discard);
        // Cover art gives the output neither its size nor its rate.
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) break;
        Fframe_height = par->height;
        Fframe_width = par->width;
        AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
        double ratio = sar.den ? static_cast<double>(sar.num) / sar.den : 0.0;
        bool noRatio = ratio == 0 || !std::isfinite(ratio);
        if (Fframe_width * Fframe_height != 0)
          Fframe_aspect_ratio = static_cast<float>(
              noRatio ? static_cast<double>(Fframe_width) / Fframe_height
                      : ratio * Fframe_width / Fframe_height);
        else
          Fframe_aspect_ratio = noRatio ? 4.0f / 3.0f : static_cast<float>(ratio);
        Fframe_pix_fmt = par->format == AV_PIX_FMT_NONE ? 0 : par->format;
        AVRational rfps = st->r_frame_rate;
        AVRational codecRate = st->avg_frame_rate;
        if (codecRate.num && codecRate.den && rfps.den &&
            (codecRate.num != rfps.num || codecRate.den != rfps.den) && Fverbose >= 0)
          Log(llInfo, FmtA("Seems stream %d codec frame rate differs from container frame rate: "
                          "%2.2f (%d/%d) -> %2.2f (%d/%d)",
                          static_cast<int>(i), static_cast<double>(codecRate.num) / codecRate.den,
                          codecRate.num, codecRate.den, static_cast<double>(rfps.num) / rfps.den,
                          rfps.num, rfps.den));
        // A container's clock taken for a rate (a still in FLV reads as
        // 1000 pictures a second) is no rate to keep: the stream's own
        // average is.
        if (codecRate.num > 0 && codecRate.den > 0 && rfps.num > 0 && rfps.den > 0 && av_q2d(codecRate) < 70 &&
            av_q2d(rfps) > 210)
          rfps = codecRate;
        Fframe_rate = rfps;
        // A decoder asked for a lower resolution gives pictures that much
        // smaller, as far as it can lower it.
        if (const AVCodecContext* generic = FOptions.avcodec_opts[AVMEDIA_TYPE_VIDEO]; generic && generic->lowres) {
          const AVCodec* dec = Finput_codecs.back() ? Finput_codecs.back() : ff::avcodec_find_decoder(par->codec_id);
          const int shift = dec ? std::min(generic->lowres, static_cast<int>(dec->max_lowres)) : 0;
          Fframe_width = -((-Fframe_width) >> shift);
          Fframe_height = -((-Fframe_height) >> shift);
        }
        // Pictures shown turned are turned by the conversion: the output's
        // size is that of the upright picture.
        if (const double turn = DisplayRotation(st); std::fabs(turn - 90) < 1 || std::fabs(turn - 270) < 1) {
          std::swap(Fframe_width, Fframe_height);
          if (Fframe_aspect_ratio > 0) Fframe_aspect_ratio = 1.0f / Fframe_aspect_ratio;
        }
        break;
      }
      case AVMEDIA_TYPE_AUDIO:
        Fchannel_layout = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                              ? static_cast<int64_t>(par->ch_layout.u.mask)
                              : 0;
        Faudio_channels = par->ch_layout.nb_channels;
        Faudio_sample_rate = par->sample_rate;
        Faudio_sample_fmt = par->format;
        Finput_decoder_opts.back() = decoderOptions(AVMEDIA_TYPE_AUDIO);
        Finput_codecs.push_back(decoderByName(Faudio_codec_name));
        if (Faudio_disable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        Finput_codecs.push_back(decoderByName(Fsubtitle_codec_name));
        if (Fsubtitle_disable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_DATA:
      case AVMEDIA_TYPE_ATTACHMENT:
      case AVMEDIA_TYPE_UNKNOWN:
        // An empty entry keeps the table in step with the input streams.
        Finput_codecs.push_back(nullptr);
        break;
      default:
        fail(u"invalid codec_type");
        throw FFmpegException("invalid codec_type");
    }
  }
  Fnb_icodecs = static_cast<int>(Finput_codecs.size());

  if (ic->duration != AV_NOPTS_VALUE && ic->duration > FTotalOutputDuration)
    FTotalOutputDuration = ic->duration;

  Finput_files[Fnb_input_files] = ic;
  Finput_sizes[Fnb_input_files] = LocalFileSize(ic->url);
  Finput_ids[Fnb_input_files] = LocalFileIdentity(ic->url);
  Finput_local[Fnb_input_files] = LocalInputOf(ic->url);
  Finput_custom_io[Fnb_input_files] = customIO;
  Finput_files_ts_offset[Fnb_input_files] = Fcopy_ts ? Finput_ts_offset : Finput_ts_offset - timestamp;
  if (Fverbose >= 0) ff::av_dump_format(ic, Fnb_input_files, name.c_str(), 0);
  ++Fnb_input_files;
  Fvideo_channel = 0;
  Fvideo_codec_name.clear();
  Faudio_codec_name.clear();
  Fsubtitle_codec_name.clear();
  return true;
}

}  // namespace engine
