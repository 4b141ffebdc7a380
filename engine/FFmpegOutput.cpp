// Opening output files: container, streams with their encoder settings,
// metadata, and the options that act on outputs and streams.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/FFmpeg.h"
#include "engine/Printf.h"
#include "engine/FFmpegLogger.h"
#include "engine/MyUtils.h"
#include "engine/PartialFile.h"
#include "engine/UnicodeProtocol.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace engine {

using rtl::String;

namespace {

bool ClassKnows(const AVClass* const* AClass, const char* AName) {
  return AClass && *AClass &&
         ff::av_opt_find(const_cast<AVClass**>(AClass), AName, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

// The fraction nearest to the display aspect over the frame's shape, both
// terms at most 255; 3/4 of the aspect when the frame size is not known.
AVRational SampleAspect(float AAspect, int AWidth, int AHeight) {
  double v = AWidth != 0 && AHeight != 0 ? static_cast<double>(AAspect) * AHeight / AWidth : AAspect * 3.0 / 4.0;
  return ff::av_d2q(v, 255);
}

// The file system path of an encoded name, byte for byte as the file
// system gave it; empty for a name that is no local file (a protocol
// address).
std::string LocalPath(const std::string& AName) {
  if (IsUnicodeAVFileName(AName)) return rtl::StringToFileName(DecodeAVFileName(AName));
  const char* protocol = ff::avio_find_protocol_name(AName.c_str());
  if (!protocol || std::strcmp(protocol, "file") != 0) return {};
  return AName.starts_with("file:") ? AName.substr(5) : AName;
}

// 0 when the file at APath could be written or replaced, found without
// creating, opening or changing anything; else the error as AVERROR.
int CheckWritable(const std::string& APath) {
  struct stat st {};
  if (stat(APath.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return AVERROR(EISDIR);
    if (access(APath.c_str(), W_OK) != 0) return AVERROR(errno);
    if (!S_ISREG(st.st_mode)) return 0;  // a device or a pipe is written where it is
  } else if (errno != ENOENT) {
    return AVERROR(errno);
  }
  std::string dir = std::filesystem::path(APath).parent_path().string();
  if (dir.empty()) dir = ".";
  if (stat(dir.c_str(), &st) != 0) return AVERROR(errno);
  if (!S_ISDIR(st.st_mode)) return AVERROR(ENOTDIR);
  if (access(dir.c_str(), W_OK | X_OK) != 0) return AVERROR(errno);
  return 0;
}

int OpenWriteIO(AVIOContext** APb, const std::string& AName) {
  return IsUnicodeAVFileName(AName) ? OpenUnicodeAVIO(APb, AName, AVIO_FLAG_WRITE)
                                    : ff::avio_open(APb, AName.c_str(), AVIO_FLAG_WRITE);
}

int CloseWriteIO(AVIOContext** APb) {
  if (!*APb) return 0;
  if (IsUnicodeAVIO(*APb)) return CloseUnicodeAVIO(APb);
  ff::avio_flush(*APb);
  const int error = (*APb)->error;
  const int r = ff::avio_closep(APb);
  return error < 0 ? error : r;
}

// Whether a call on a file failed because its disk went: a card pulled, a
// FUSE disk whose daemon ended, a device gone.
bool DiskConnectionLost(int AError) {
  return AError == ECONNABORTED || AError == ENOTCONN || AError == ENODEV || AError == ENXIO;
}

// The report of a system error (as AVERROR) met on an output.
TFailureReport OutputErrorReport(int AError) {
  const TRunFailure reason = OutputFailureOf(-AError);
  return {reason, reason == rfOther ? 0 : -AError, {}};
}

}  // namespace

TRunFailure OutputFailureOf(int AErrno) {
  switch (AErrno) {
    case ENOSPC: return rfDiskFull;
    case EDQUOT: return rfQuotaExceeded;
    case EACCES:
    case EPERM: return rfNoPermission;
    case EROFS: return rfReadOnlyDisk;
    case ENOENT: return rfFolderMissing;
    case ENAMETOOLONG: return rfNameTooLong;
    case EFBIG: return rfFileTooLarge;
    // A stick pulled out, a disk that fails, a share that went away.
    case EIO:
    case ENOTCONN:
    case ECONNABORTED:  // a FUSE disk whose daemon ended while a call waited on it
    case ENODEV:
    case ENXIO: return rfOutputDeviceFailed;
    default: return rfOther;
  }
}

bool SameFile(const std::string& APathA, const std::string& APathB) {
  // Names a disk that folds case or normalises takes for one are one file,
  // on every disk: FUSE gives each spelling an inode number of its own.
  if (rtl::PathsFoldAlike(rtl::FileNameToString(APathA), rtl::FileNameToString(APathB))) return true;
  struct stat a {}, b {};
  if (stat(APathA.c_str(), &a) == 0 && stat(APathB.c_str(), &b) == 0)
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  std::error_code ea, eb;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(APathA, ea);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(APathB, eb);
  if (ea || eb) return APathA == APathB;
  return ca == cb;
}

int TCustomFFmpeg::SameFileIndex(const String& AFileName, bool AInputs) const {
  const std::string path = rtl::StringToFileName(AFileName);
  const int count = AInputs ? Fnb_input_files : Fnb_output_files;
  for (int i = 0; i < count; ++i) {
    const AVFormatContext* ctx = AInputs ? Finput_files[i] : Foutput_files[i];
    if (ctx && ctx->url && SameFile(path, rtl::StringToFileName(DecodeAVFileName(ctx->url)))) return i;
  }
  return -1;
}

int64_t LocalFileSize(const char* AUrl) {
  const std::string path = AUrl ? LocalPath(AUrl) : std::string();
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

std::string LocalFileIdentity(const char* AUrl) {
  // What its bytes are: its size and a fingerprint of its content, read by
  // the program itself. Not its time stamps, mode, links or extended
  // attributes, which move when no byte does (touch, chmod, a backup's hard
  // link, a tagging tool, times put back), nor its device and inode.
  const std::string path = AUrl ? LocalPath(AUrl) : std::string();
  const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  const TFileRecord record = RecordOfOpenFile(fd);
  close(fd);
  if (record.Size < 0) return {};
  return FmtA("%lld:%016llx", static_cast<long long>(record.Size), static_cast<unsigned long long>(record.Fingerprint));
}

bool TCustomFFmpeg::InputShrank(int AFile) const {
  if (AFile < 0 || AFile >= Fnb_input_files || !Finput_files[AFile] || Finput_sizes[AFile] < 0) return false;
  const int64_t now = LocalFileSize(Finput_files[AFile]->url);
  return now >= 0 && now < Finput_sizes[AFile];
}

bool TCustomFFmpeg::InputGrew(int AFile) const {
  if (AFile < 0 || AFile >= Fnb_input_files || !Finput_files[AFile] || Finput_sizes[AFile] < 0) return false;
  // Longer now, and what it held when opened is still its beginning, byte
  // for byte as the program read it: something is still being added at its
  // end (a recording, a download, a copy). Anything else is a rewrite.
  const std::string path = LocalPath(Finput_files[AFile]->url);
  const int64_t now = LocalFileSize(Finput_files[AFile]->url);
  if (path.empty() || now <= Finput_sizes[AFile]) return false;
  const TFileRecord head = RecordOfFileHead(path, Finput_sizes[AFile]);
  return head.Size >= 0 &&
         Finput_ids[static_cast<size_t>(AFile)] ==
             FmtA("%lld:%016llx", static_cast<long long>(head.Size), static_cast<unsigned long long>(head.Fingerprint));
}

bool TCustomFFmpeg::InputRewritten(int AFile) const {
  if (AFile < 0 || AFile >= Fnb_input_files || !Finput_files[AFile]) return false;
  // Written over in place or replaced (a newer download copied over it):
  // what was read is part old, part new, or not the file the name now
  // names. A source that is gone says nothing here: what was read was whole.
  const std::string& was = Finput_ids[static_cast<size_t>(AFile)];
  const std::string is = LocalFileIdentity(Finput_files[AFile]->url);
  return !was.empty() && !is.empty() && was != is;
}

TCustomFFmpeg::TListedInput TCustomFFmpeg::LocalInputOf(const char* AUrl) {
  TListedInput input;
  const std::string path = AUrl ? LocalPath(AUrl) : std::string();
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return input;
  input.Device = static_cast<uint64_t>(st.st_dev);
  input.Inode = static_cast<uint64_t>(st.st_ino);
  input.Path = path;
  return input;
}

std::vector<TCustomFFmpeg::TListedInput> TCustomFFmpeg::LocalInputs(int ATask) const {
  std::vector<TListedInput> inputs;
  for (int i = 0; i < Fnb_input_files; ++i) {
    if (!Finput_files[i] || Finput_local[i].Path.empty()) continue;
    inputs.push_back(Finput_local[i]);
    inputs.back().Task = ATask;
  }
  return inputs;
}

std::vector<std::string> TCustomFFmpeg::LocalOutputs() const {
  std::vector<std::string> outputs;
  for (int i = 0; i < Fnb_output_files; ++i) {
    const TOutputFile* f = FOutputFiles[i].get();
    const std::string name = f && !f->target.empty() ? f->target
                             : Foutput_files[i] && Foutput_files[i]->url ? std::string(Foutput_files[i]->url)
                                                                          : std::string();
    if (std::string path = name.empty() ? std::string() : LocalPath(name); !path.empty())
      outputs.push_back(std::move(path));
  }
  return outputs;
}

bool TCustomFFmpeg::NameTakenByOthers(const std::string& APath) const {
  const rtl::String path = rtl::FileNameToString(APath);
  for (const std::string& out : FListedOutputs)
    if (rtl::PathsFoldAlike(path, rtl::FileNameToString(out))) return true;
  for (const TListedInput& in : FListedInputs)
    if (!in.Path.empty() && rtl::PathsFoldAlike(path, rtl::FileNameToString(in.Path))) return true;
  return PartialFileHeld(APath);
}

std::string TCustomFFmpeg::KeepUnderListFreeName(const std::string& APartial, const std::string& ATarget,
                                                 bool AIncomplete, std::string* AMaybeAt) const {
  auto taken = [this](const std::string& APath) { return NameTakenByOthers(APath); };
  return AIncomplete ? KeepIncompleteUnderFreeName(APartial, ATarget, taken)
                     : KeepUnderFreeName(APartial, ATarget, taken, AMaybeAt);
}

void ChooseSampleFormat(AVCodecContext* AEnc, const AVCodec* ACodec) {
  if (!ACodec || !ACodec->sample_fmts) return;
  for (const AVSampleFormat* p = ACodec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
    if (*p == AEnc->sample_fmt) return;
  AEnc->sample_fmt = ACodec->sample_fmts[0];
}

void ChooseSampleRate(AVCodecContext* AEnc, const AVCodec* ACodec, rtl::TObject* ASender) {
  if (!ACodec || !ACodec->supported_samplerates) return;
  int best = 0, bestDist = INT32_MAX;
  for (const int* p = ACodec->supported_samplerates; *p; ++p) {
    int dist = std::abs(AEnc->sample_rate - *p);
    if (dist < bestDist) {
      bestDist = dist;
      best = *p;
    }
  }
  if (bestDist)
    GetFFLogger()->Log(
        ASender, llWarning,
        rtl::Utf8ToString(FmtA("Requested sampling rate unsupported using closest supported (%d)", best)));
  AEnc->sample_rate = best;
}

void ChoosePixelFormat(AVCodecContext* AEnc, const AVCodec* ACodec) {
  if (!ACodec || !ACodec->pix_fmts) return;
  for (const AVPixelFormat* p = ACodec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == AEnc->pix_fmt) return;
  if (AEnc->codec_id == AV_CODEC_ID_MJPEG && AEnc->strict_std_compliance < 0 &&
      (AEnc->pix_fmt == AV_PIX_FMT_YUV420P || AEnc->pix_fmt == AV_PIX_FMT_YUV422P))
    return;
  AEnc->pix_fmt = ACodec->pix_fmts[0];
}

TOutputStreamSetup& TCustomFFmpeg::AddStreamSetup(TOutputFile& AFile, AVMediaType AType,
                                                  const AVCodec* ACodec,
                                                  std::vector<std::string>& ABsfs) {
  AVStream* st = ff::avformat_new_stream(AFile.ctx, nullptr);
  AVCodecContext* enc = st ? ff::avcodec_alloc_context3(ACodec) : nullptr;
  if (!enc) throw FFmpegException("Could not alloc stream");
  auto setup = std::make_unique<TOutputStreamSetup>();
  setup->st = st;
  setup->type = AType;
  setup->enc = enc;
  setup->codec = ACodec;
  setup->bitstream_filters = std::move(ABsfs);
  ABsfs.clear();
  st->id = st->index < MAX_STREAMS ? Fstreamid_map[st->index] : 0;
  st->codecpar->codec_type = AType;
  enc->codec_type = AType;
  AFile.streams.push_back(std::move(setup));
  return *AFile.streams.back();
}

const AVCodec* TCustomFFmpeg::ChooseEncoder(TOutputFile& AFile, std::string& AName,
                                            AVMediaType AType, AVCodecID& AId, bool& AOwnAmrNb) {
  AOwnAmrNb = false;
  AId = AV_CODEC_ID_NONE;
  const AVCodec* codec = nullptr;
  if (!AName.empty()) {
    const AVCodecContext* opts = FOptions.avcodec_opts[AType];
    int strict = AType == AVMEDIA_TYPE_VIDEO || !opts ? 0 : opts->strict_std_compliance;
    if (!FindCodec(AName.c_str(), AType, AId, strict, true)) {
      AName.clear();
      throw FFmpegException(rtl::U8(FLastErrMsg));
    }
    codec = ff::avcodec_find_encoder(AId);
    if (const AVCodec* byName =
            ff::avcodec_find_encoder_by_name(AName == "libfaac" ? "aac" : AName.c_str()))
      codec = byName;
  } else {
    AId = ff::av_guess_codec(AFile.ctx->oformat, nullptr, AFile.ctx->url, nullptr, AType);
    codec = ff::avcodec_find_encoder(AId);
  }
  // FFmpeg has no AMR-NB encoder of its own; the engine encodes it itself.
  if (AId == AV_CODEC_ID_AMR_NB && !codec) AOwnAmrNb = true;
  return codec;
}

void TCustomFFmpeg::ApplyPrivateOptions(TOutputStreamSetup& ASetup) {
  for (const TPrivateOption& o : FPrivateOptions) {
    if (o.MediaType != -1 && o.MediaType != ASetup.type) continue;
    void* priv = ASetup.enc->priv_data;
    bool known = priv && ff::av_opt_find(priv, o.Name.c_str(), nullptr, 0, 0);
    int ret = known ? ff::av_opt_set(priv, o.Name.c_str(), o.Value.c_str(), 0) : 0;
    if (known && ret >= 0) continue;
    if (o.Required)
      throw FFmpegException(FmtA("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                                o.Origin.c_str(), o.Line.c_str(), o.Name.c_str(), o.Value.c_str()));
    if (known)
      Log(llError, FmtA("Invalid value \"%s\" for option \"%s\"", o.Value.c_str(), o.Name.c_str()));
  }
}

void TCustomFFmpeg::ApplyMuxerOptions(TOutputFile& AFile) {
  const AVOutputFormat* ofmt = AFile.ctx->oformat;
  const AVClass* const* cls = &ofmt->priv_class;
  if (ClassKnows(cls, "preload"))
    ff::av_dict_set_int(&AFile.muxer_opts, "preload", static_cast<int64_t>(Fmux_preload * 1000000), 0);
  if (Floop_output != -1 && ClassKnows(cls, "loop"))
    ff::av_dict_set_int(&AFile.muxer_opts, "loop", Floop_output, 0);
  for (const TPrivateOption& o : FPrivateOptions)
    if (!o.Required && ClassKnows(cls, o.Name.c_str()))
      ff::av_dict_set(&AFile.muxer_opts, o.Name.c_str(), o.Value.c_str(), 0);
}

void TCustomFFmpeg::NewVideoStream(TOutputFile& AFile) {
  AVCodecID id = AV_CODEC_ID_NONE;
  bool own = false;
  const AVCodec* codec = nullptr;
  const bool byName = !Fvideo_codec_name.empty();
  if (!Fvideo_stream_copy) codec = ChooseEncoder(AFile, Fvideo_codec_name, AVMEDIA_TYPE_VIDEO, id, own);
  TOutputStreamSetup* s;
  try {
    s = &AddStreamSetup(AFile, AVMEDIA_TYPE_VIDEO, codec, Fvideo_bitstream_filters);
  } catch (...) {
    Fvideo_codec_name.clear();
    throw;
  }
  AVStream* st = s->st;
  AVCodecContext* enc = s->enc;
  enc->thread_count = Fthread_count;
  if (Fvideo_codec_tag) enc->codec_tag = Fvideo_codec_tag;
  AVCodecContext* opts = FOptions.avcodec_opts[AVMEDIA_TYPE_VIDEO];
  if ((Fvideo_global_header & 1) ||
      (Fvideo_global_header == 0 && (AFile.ctx->oformat->flags & AVFMT_GLOBALHEADER))) {
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (opts) opts->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (Fvideo_global_header & 2) {
    enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    if (opts) opts->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
  }

  if (Fvideo_stream_copy) {
    s->stream_copy = true;
    st->sample_aspect_ratio = enc->sample_aspect_ratio =
        SampleAspect(Fframe_aspect_ratio, Fframe_width, Fframe_height);
  } else {
    AVRational fps = Fframe_rate.num ? Fframe_rate : AVRational{25, 1};
    enc->codec_id = id;
    st->codecpar->codec_id = id;
    if (opts)
      SetContextOptions(FOptions, enc, opts, AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
    if (codec && codec->supported_framerates && !Fforce_fps)
      fps = codec->supported_framerates[ff::av_find_nearest_q_idx(fps, codec->supported_framerates)];
    enc->time_base = AVRational{fps.den, fps.num};
    enc->framerate = fps;
    enc->width = Fframe_width;
    enc->height = Fframe_height;
    enc->sample_aspect_ratio = SampleAspect(Fframe_aspect_ratio, Fframe_width, Fframe_height);
    enc->pix_fmt = static_cast<AVPixelFormat>(Fframe_pix_fmt);
    st->sample_aspect_ratio = enc->sample_aspect_ratio;
    ChoosePixelFormat(enc, codec);
    if (Fintra_only) enc->gop_size = 0;
    if (Fvideo_qscale != 0 || Fsame_quality) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = static_cast<int>(FF_QP2LAMBDA * Fvideo_qscale);
    }
    // The codec context frees its matrices: it gets copies of its own.
    auto copyMatrix = [](const std::vector<uint16_t>& AMatrix) -> uint16_t* {
      if (AMatrix.size() != 64) return nullptr;
      auto* m = static_cast<uint16_t*>(ff::av_malloc(64 * sizeof(uint16_t)));
      if (m) std::copy(AMatrix.begin(), AMatrix.end(), m);
      return m;
    };
    enc->intra_matrix = copyMatrix(Fintra_matrix);
    enc->inter_matrix = copyMatrix(Finter_matrix);
    if (!Fvideo_rc_override_string.empty()) {
      const char* p = Fvideo_rc_override_string.c_str();
      int i = 0;
      while (p) {
        int start = 0, end = 0, q = 0;
        if (sscanf(p, "%d,%d,%d", &start, &end, &q) != 3) {
          Fvideo_codec_name.clear();
          throw FFmpegException("error parsing rc_override");
        }
        auto* table = static_cast<RcOverride*>(
            ff::av_realloc(enc->rc_override, sizeof(RcOverride) * (i + 1)));
        if (!table) throw FFmpegException("error parsing rc_override");
        enc->rc_override = table;
        table[i].start_frame = start;
        table[i].end_frame = end;
        if (q > 0) {
          table[i].qscale = q;
          table[i].quality_factor = 1.0f;
        } else {
          table[i].qscale = 0;
          table[i].quality_factor = -q / 100.0f;
        }
        ++i;
        p = strchr(p, '/');
        if (p) ++p;
      }
      enc->rc_override_count = i;
    }
    if (enc->rc_initial_buffer_occupancy == 0)
      enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    enc->intra_dc_precision = Fintra_dc_precision - 8;
    if (Fdo_psnr) enc->flags |= AV_CODEC_FLAG_PSNR;
    if (Fdo_pass == 1)
      enc->flags |= AV_CODEC_FLAG_PASS1;
    else if (Fdo_pass)
      enc->flags |= AV_CODEC_FLAG_PASS2;
    ApplyPrivateOptions(*s);
  }
  Foutput_codecs.push_back(byName && !Fvideo_stream_copy ? codec : nullptr);
  Fnb_ocodecs = static_cast<int>(Foutput_codecs.size());
  if (!Fvideo_language.empty()) {
    ff::av_dict_set(&st->metadata, "language", rtl::StringToAnsi(Fvideo_language).c_str(), 0);
    Fvideo_language.clear();
  }
  Fvideo_disable = false;
  Fvideo_codec_name.clear();
  Fvideo_stream_copy = 0;
  Fframe_pix_fmt = -1;
}

void TCustomFFmpeg::NewAudioStream(TOutputFile& AFile) {
  AVCodecID id = AV_CODEC_ID_NONE;
  bool own = false;
  const AVCodec* codec = nullptr;
  const bool byName = !Faudio_codec_name.empty();
  auto failClean = [this] {
    Faudio_codec_name.clear();
    Faudio_language.clear();
  };
  TOutputStreamSetup* s;
  try {
    if (!Faudio_stream_copy) codec = ChooseEncoder(AFile, Faudio_codec_name, AVMEDIA_TYPE_AUDIO, id, own);
    s = &AddStreamSetup(AFile, AVMEDIA_TYPE_AUDIO, codec, Faudio_bitstream_filters);
  } catch (...) {
    failClean();
    throw;
  }
  AVStream* st = s->st;
  AVCodecContext* enc = s->enc;
  enc->thread_count = Fthread_count;
  if (Faudio_codec_tag) enc->codec_tag = Faudio_codec_tag;
  AVCodecContext* opts = FOptions.avcodec_opts[AVMEDIA_TYPE_AUDIO];
  if (AFile.ctx->oformat->flags & AVFMT_GLOBALHEADER) {
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (opts) opts->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (Faudio_stream_copy) {
    s->stream_copy = true;
    ff::av_channel_layout_default(&enc->ch_layout, Faudio_channels);
    enc->sample_rate = Faudio_sample_rate;
  } else {
    if (opts)
      SetContextOptions(FOptions, enc, opts, AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
    enc->codec_id = id;
    st->codecpar->codec_id = id;
    if (Faudio_qscale > -99999.0f) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = static_cast<int>(FF_QP2LAMBDA * Faudio_qscale);
    }
    ff::av_channel_layout_uninit(&enc->ch_layout);
    if (Fchannel_layout && std::popcount(static_cast<uint64_t>(Fchannel_layout)) == Faudio_channels)
      ff::av_channel_layout_from_mask(&enc->ch_layout, static_cast<uint64_t>(Fchannel_layout));
    else
      ff::av_channel_layout_default(&enc->ch_layout, Faudio_channels);
    enc->sample_fmt = static_cast<AVSampleFormat>(Faudio_sample_fmt);
    enc->sample_rate = Faudio_sample_rate;
    if (own) {
      // AMR-NB is narrow-band speech: 8000 Hz mono 16-bit, whatever was asked.
      s->own_amrnb = true;
      enc->sample_rate = 8000;
      enc->sample_fmt = AV_SAMPLE_FMT_S16;
      ff::av_channel_layout_uninit(&enc->ch_layout);
      ff::av_channel_layout_default(&enc->ch_layout, 1);
    } else {
      ChooseSampleFormat(enc, codec);
      ChooseSampleRate(enc, codec, this);
    }
    try {
      ApplyPrivateOptions(*s);
    } catch (...) {
      failClean();
      throw;
    }
  }
  Foutput_codecs.push_back(byName && !Faudio_stream_copy ? codec : nullptr);
  Fnb_ocodecs = static_cast<int>(Foutput_codecs.size());
  enc->time_base = AVRational{1, enc->sample_rate > 0 ? enc->sample_rate : Faudio_sample_rate};
  if (!Faudio_language.empty()) {
    ff::av_dict_set(&st->metadata, "language", rtl::StringToAnsi(Faudio_language).c_str(), 0);
    Faudio_language.clear();
  }
  Faudio_disable = false;
  Faudio_codec_name.clear();
  Faudio_stream_copy = 0;
}

void TCustomFFmpeg::NewSubtitleStream(TOutputFile& AFile) {
  AVCodecID id = AV_CODEC_ID_NONE;
  bool own = false;
  const AVCodec* codec = nullptr;
  const bool byName = !Fsubtitle_codec_name.empty();
  TOutputStreamSetup* s;
  try {
    // Without a name the container's own subtitle codec is used, as for
    // video and audio: an output stream without a codec could not be written.
    if (!Fsubtitle_stream_copy)
      codec = ChooseEncoder(AFile, Fsubtitle_codec_name, AVMEDIA_TYPE_SUBTITLE, id, own);
    s = &AddStreamSetup(AFile, AVMEDIA_TYPE_SUBTITLE, codec, Fsubtitle_bitstream_filters);
  } catch (...) {
    Fsubtitle_codec_name.clear();
    Fsubtitle_language.clear();
    throw;
  }
  AVCodecContext* enc = s->enc;
  if (Fsubtitle_codec_tag) enc->codec_tag = Fsubtitle_codec_tag;
  if (Fsubtitle_stream_copy) {
    s->stream_copy = true;
  } else {
    if (AVCodecContext* opts = FOptions.avcodec_opts[AVMEDIA_TYPE_SUBTITLE])
      SetContextOptions(FOptions, enc, opts, AV_OPT_FLAG_SUBTITLE_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
    enc->codec_id = id;
    s->st->codecpar->codec_id = id;
    ApplyPrivateOptions(*s);
  }
  Foutput_codecs.push_back(byName && !Fsubtitle_stream_copy ? codec : nullptr);
  Fnb_ocodecs = static_cast<int>(Foutput_codecs.size());
  if (!Fsubtitle_language.empty()) {
    ff::av_dict_set(&s->st->metadata, "language", rtl::StringToAnsi(Fsubtitle_language).c_str(), 0);
    Fsubtitle_language.clear();
  }
  Fsubtitle_disable = false;
  Fsubtitle_codec_name.clear();
  Fsubtitle_stream_copy = 0;
}

int TCustomFFmpeg::OpenOutputFile(const String& AFileName, bool AJoin) {
  if (FJoinMode) {
    FLastErrMsg = u"Cannot join more than one output file.";
    return -1;
  }
  if (Fnb_output_files >= FMaxFiles) {
    FLastErrMsg = rtl::Utf8ToString(FmtA("max output files %d reached", FMaxFiles));
    return -1;
  }
  FLastFailure = rfOther;
  // Before anything is opened: writing into an input would destroy it.
  if (const int same = SameFileIndex(AFileName, true); same >= 0) {
    FLastFailure = rfOutputIsOwnInput;
    FLastErrMsg = rtl::Utf8ToString(FmtA("Output file '%s' is the same file as input file #%d: a file cannot be converted into itself",
                                         rtl::U8(AFileName).c_str(), same));
    return -1;
  }
  FEnableFilter = !Fvfilters.empty();
  AVFormatContext* oc = ff::avformat_alloc_context();
  if (!oc) throw FFmpegException("avformat_alloc_context failed");
  auto file = std::make_shared<TOutputFile>();
  file->ctx = oc;
  const int slot = Fnb_output_files;
  bool recorded = false;
  auto fail = [&](const String& AMessage, TRunFailure AReason = rfOther) {
    FLastErrMsg = AMessage;
    FLastFailure = AReason;
    if (recorded) {
      --Fnb_output_files;
      Foutput_files[slot] = nullptr;
      FOutputFiles[slot].reset();
    }
    ReleaseOutputFile(*file);
    return -1;
  };

  const std::string name = EncodeAVFileName(AFileName);
  const AVOutputFormat* ofmt = nullptr;
  if (!Flast_asked_format.empty()) {
    ofmt = ff::av_guess_format(Flast_asked_format.c_str(), nullptr, nullptr);
    if (!ofmt)
      return fail(rtl::Utf8ToString(FmtA("Requested output format '%s' is not a suitable output format",
                                        Flast_asked_format.c_str())),
                  rfUnknownFormat);
    Flast_asked_format.clear();
  } else {
    ofmt = ff::av_guess_format(nullptr, name.c_str(), nullptr);
    if (!ofmt)
      return fail(rtl::Utf8ToString(
                      FmtA("Unable to find a suitable output format for '%s'", rtl::U8(AFileName).c_str())),
                  rfUnknownFormat);
  }
  oc->oformat = ofmt;
  oc->url = ff::av_strdup(name.c_str());
  file->target = name;

  // Audio containers that name PNG as their video codec take it for cover
  // art only; they do not call for a video stream.
  const bool defaultVideo = ofmt->video_codec != AV_CODEC_ID_NONE && ofmt->video_codec != AV_CODEC_ID_PNG;
  bool useVideo = defaultVideo || Fvideo_stream_copy || !Fvideo_codec_name.empty();
  bool useAudio = ofmt->audio_codec != AV_CODEC_ID_NONE || Faudio_stream_copy || !Faudio_codec_name.empty();
  bool useSubtitle = ofmt->subtitle_codec != AV_CODEC_ID_NONE || Fsubtitle_stream_copy ||
                     !Fsubtitle_codec_name.empty();
  if (Fnb_input_files > 0) {
    bool v = false, a = false, s = false;
    try {
      GetInputStreamKinds(v, a, AJoin, s);
    } catch (const rtl::Exception& e) {
      return fail(u"check_audio_video_sub_inputs fail: " + e.Message());
    }
    useVideo = useVideo && v;
    useAudio = useAudio && a;
    useSubtitle = useSubtitle && s;
  }
  if (Faudio_disable) useAudio = false;
  if (Fvideo_disable) useVideo = false;
  if (Fsubtitle_disable) useSubtitle = false;

  const struct {
    bool Use;
    void (TCustomFFmpeg::*New)(TOutputFile&);
    const char16_t* Prefix;
  } kinds[] = {{useVideo, &TCustomFFmpeg::NewVideoStream, u"new_video_stream fail: "},
               {useAudio, &TCustomFFmpeg::NewAudioStream, u"new_audio_stream fail: "},
               {useSubtitle, &TCustomFFmpeg::NewSubtitleStream, u"new_subtitle_stream fail: "}};
  for (const auto& k : kinds) {
    if (!k.Use) continue;
    try {
      (this->*k.New)(*file);
    } catch (const rtl::Exception& e) {
      return fail(k.Prefix + e.Message());
    }
  }

  if (Frecording_timestamp) {
    time_t t = static_cast<time_t>(Frecording_timestamp);
    struct tm tmv;
    char buf[64];
    gmtime_r(&t, &tmv);
    strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000000Z", &tmv);
    ff::av_dict_set(&oc->metadata, "creation_time", buf, 0);
  }
  // From the last tag to the first, so that of two equal keys the first wins.
  for (auto it = Fmetadata.rbegin(); it != Fmetadata.rend(); ++it)
    ff::av_dict_set(&oc->metadata, it->first.c_str(), it->second.c_str(), 0);
  Fmetadata.clear();
  ApplyMuxerOptions(*file);

  Foutput_files[slot] = oc;
  FOutputFiles[slot] = file;
  ++Fnb_output_files;
  recorded = true;

  if ((ofmt->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(oc->url))
    return fail(FFmpegErrorText(AFileName, -33));

  // Nothing is created, opened or truncated here: the file is written when
  // the run starts. A name that could not be written is refused now.
  if (!(ofmt->flags & AVFMT_NOFILE)) {
    const std::string path = LocalPath(name);
    if (const int ret = path.empty() ? 0 : CheckWritable(path); ret < 0)
      return fail(FFmpegErrorText(AFileName, ret), OutputFailureOf(AVUNERROR(ret)));
  }
  oc->max_delay = static_cast<int>(Fmux_max_delay * 1000000);
  oc->flags |= AVFMT_FLAG_NONBLOCK;
  if (FOptions.avformat_opts)
    SetContextOptions(FOptions, oc, FOptions.avformat_opts, AV_OPT_FLAG_ENCODING_PARAM);
  Fstreamid_map.fill(0);

  if (AJoin && Fnb_input_files > 1) {
    FJoinMode = true;
    int64_t sum = 0;
    for (int i = 0; i < Fnb_input_files; ++i)
      if (Finput_files[i]->duration != AV_NOPTS_VALUE) sum += Finput_files[i]->duration;
    FTotalOutputDuration = sum ? sum : -1;
    for (int i = 1; i < Fnb_input_files; ++i) {
      if (Fnb_output_files >= static_cast<int>(Foutput_files.size())) {
        Foutput_files.push_back(nullptr);
        FOutputFiles.push_back(nullptr);
      }
      Foutput_files[Fnb_output_files] = oc;
      FOutputFiles[Fnb_output_files] = file;
      ++Fnb_output_files;
    }
  }
  return Fnb_output_files;
}

namespace {

// A file that outgrows the process's limit on file sizes ends the whole
// program with SIGXFSZ by default; ignored, the write fails with EFBIG and
// the run says so. A handler the host program set stays.
void IgnoreFileSizeSignal() {
  struct sigaction old {};
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

void TCustomFFmpeg::OpenOutputIO() {
  IgnoreFileSizeSignal();
  for (int i = 0; i < Fnb_output_files; ++i) {
    TOutputFile* f = FOutputFiles[i].get();
    if (!f || !f->ctx || f->ctx->pb || (f->ctx->oformat->flags & AVFMT_NOFILE)) continue;
    AVFormatContext* oc = f->ctx;
    if (f->target.empty() && oc->url) f->target = oc->url;
    const String shown = DecodeAVFileName(f->target);
    // A local file that is absent or a regular file is written beside its
    // target; a device, a pipe or a protocol address is written in place.
    const std::string path = LocalPath(f->target);
    struct stat st {};
    const bool exists = !path.empty() && stat(path.c_str(), &st) == 0;
    const int statError = exists ? 0 : errno;
    // A file that a task of the list reads is never written over, whatever
    // name leads to it: the task reading it could read the new file, and
    // the user's own file would be gone.
    auto reads = [&](const TListedInput& AIn) {
      if (!path.empty() && !AIn.Path.empty() &&
          rtl::PathsFoldAlike(rtl::FileNameToString(path), rtl::FileNameToString(AIn.Path)))
        return true;
      return exists && AIn.Device == static_cast<uint64_t>(st.st_dev) && AIn.Inode == static_cast<uint64_t>(st.st_ino);
    };
    for (const TListedInput& in : FListedInputs)
      if (reads(in)) {
        const bool own = std::ranges::any_of(LocalInputs(in.Task), reads);
        throw FFmpegException(u"Output file '" + shown + u"' is the input file of task #" + rtl::IntToStr(in.Task) +
                                  u": a file a task reads is not written over",
                              {own ? rfOutputIsOwnInput : rfOutputIsQueuedInput, 0, {}});
      }
    const bool beside = !path.empty() && (exists ? S_ISREG(st.st_mode) : statError == ENOENT);
    std::string name = f->target;
    if (beside) {
      std::string tmpl;
      bool locked = false;
      bool lockFailed = false;
      const int ret = CreatePartialFile(path, tmpl, f->partial_lock, locked, &lockFailed);
      // A lock that fails is the folder's file system's doing, not the input's.
      if (ret < 0 && lockFailed)
        throw FFmpegException(FFmpegErrorText(shown + u": cannot lock the file it is written to", ret),
                              {rfCannotLock, -ret, {}});
      if (ret < 0 && ret != AVERROR(ENAMETOOLONG) && NameRefused(path, AVUNERROR(ret)))
        throw FFmpegException(shown + u": the folder's file system refuses this file name", {rfNameRefused, -ret, {}});
      if (ret < 0) throw FFmpegException(FFmpegErrorText(shown, ret), OutputErrorReport(ret));
      if (!locked)
        Log(llWarning, FmtA("The folder of '%s' keeps no file locks: its output is written without one",
                            rtl::U8(shown).c_str()));
      name = IsUnicodeAVFileName(f->target) ? MakeUnicodeAVFileName(rtl::FileNameToString(tmpl)) : tmpl;
      f->partial = name;
      // Muxers that read their output back (MP4 with its index moved to the
      // front) open it by the context's name.
      ff::av_freep(&oc->url);
      oc->url = ff::av_strdup(name.c_str());
    }
    if (const int ret = OpenWriteIO(&oc->pb, name); ret < 0)
      throw FFmpegException(FFmpegErrorText(shown, ret), OutputErrorReport(ret));
  }
}

void TCustomFFmpeg::SettleOutputFiles(bool ARunFailed) {
  // Nothing here is given up: each step waits for its disk as long as it
  // takes, and the run is told what its calls did.
  std::vector<TOutputFile*> done;
  String failure;
  TFailureReport report{rfOther, 0, {}};
  for (int i = 0; i < Fnb_output_files; ++i) {
    TOutputFile* f = FOutputFiles[i].get();
    if (!f || !f->ctx || std::find(done.begin(), done.end(), f) != done.end()) continue;
    done.push_back(f);
    AVFormatContext* oc = f->ctx;
    const bool direct = f->partial.empty();
    bool failed = ARunFailed;
    // Whether the run wrote anything into it (a header, packets, a trailer).
    const bool wrote = oc->pb && ff::avio_seek(oc->pb, 0, SEEK_CUR) > 0;
    const int closed = oc->pb && !(oc->oformat->flags & AVFMT_NOFILE) ? CloseWriteIO(&oc->pb) : 0;
    if (closed < 0 && !ARunFailed) {
      failed = true;
      if (failure.empty()) {
        failure = FFmpegErrorText(rtl::Utf8ToString(FmtA("Error writing output file #%d", i)), closed);
        report = OutputErrorReport(closed);
      }
    }
    if (direct) continue;
    const String shown = DecodeAVFileName(f->target);
    const std::string partial = rtl::StringToFileName(DecodeAVFileName(f->partial));
    const std::string target = LocalPath(f->target);
    // The name may no longer lead to what the run wrote: a cleaner, another
    // machine through a share or the user removed the partial file, left it
    // empty or put another file in its place, or its folder was renamed.
    // The target then stays as it was, and a file under the partial file's
    // name that is not the run's own is left alone.
    struct stat own {};
    const bool sized = f->partial_lock >= 0 && fstat(f->partial_lock, &own) == 0 && own.st_size > 0;
    // What it wrote is on the disk before the file takes any name a user
    // sees or is told of: a disk that fails or turns read-only a moment
    // later (ext4 remounts itself read-only on an error) keeps it whole, not
    // empty. A file that cannot be synced was not written.
    // However long a slow disk takes, this is no hang: the output is done,
    // and the window says it is being written out.
    bool synced = true;
    int writeOutError = 0;
    bool writeOutTold = false;  // the run's failure is its write-out's
    if (sized && !f->remove_on_release && !FSyncing.exchange(true) && FOnSyncing) FOnSyncing(this);
    if (const int error = sized && !f->remove_on_release ? WriteOutFile(f->partial_lock) : 0; error != 0) {
      synced = false;
      writeOutError = error;
      if (!failed) {
        failed = true;
        if (failure.empty()) {
          failure = FFmpegErrorText(rtl::Utf8ToString(FmtA("Error writing output file #%d", i)), AVERROR(error));
          report = OutputErrorReport(AVERROR(error));
          writeOutTold = true;
        }
      }
    }
    // Looked at once the write-out returned: its disk may have been taken
    // away meanwhile (a card pulled while it wrote).
    const bool ours = NamesOpenFile(partial, f->partial_lock);
    const bool present = ours && sized;
    // The write-out cut off with its disk (a card pulled, its FUSE daemon
    // gone; what the system still says of the file is what it held from
    // before): what the run wrote is on that disk under its partial file's
    // name, as far as the disk kept it. It is told as the run's file, never
    // as a temporary one to remove, and nothing more is asked of that disk.
    const bool cutOff = writeOutTold && sized && DiskConnectionLost(writeOutError);
    if (cutOff) {
      failure += u"; the file is on its disk as '" + rtl::FileNameToString(partial) + u"'";
      report = {rfOutputDiskRemoved, writeOutError, rtl::FileNameToString(partial)};
      report.KeptPart = !FFinished;
      f->partial.clear();
    }
    // Not under its name, but not gone either: on its disk, which was taken
    // away (a card pulled, unmounted) and holds it under its partial file's
    // name; or where it is now, under a visible name there where one can
    // be had.
    const bool diskTakenAway = !ours && sized && synced && !f->remove_on_release &&
                               OnDiskTakenAway(f->partial_lock, partial);
    if (diskTakenAway && failure.empty()) {
      failed = true;
      failure = shown + u": the disk of the output was taken away while it was written; the file is on it as '" +
                rtl::FileNameToString(partial) + u"'";
      report = {rfOutputDiskRemoved, 0, rtl::FileNameToString(partial)};
      report.KeptPart = ARunFailed || !FFinished;
    }
    std::string elsewhere = !ours && sized && synced && !f->remove_on_release && !diskTakenAway
                                ? OpenFilePath(f->partial_lock)
                                : std::string();
    if (!elsewhere.empty() && IsPartialFileName(std::filesystem::path(elsewhere).filename().string())) {
      if (std::string visible = KeepUnderListFreeName(elsewhere, target); !visible.empty()) elsewhere = visible;
    }
    if (!present && wrote && !failed && !f->remove_on_release) {
      failed = true;
      if (failure.empty()) {
        failure = elsewhere.empty()
                      ? shown + u": the output was removed while it was being written"
                      : shown + u": the output was moved away while it was being written; the finished file is kept as '" +
                            rtl::FileNameToString(elsewhere) + u"'";
        report = elsewhere.empty() ? TFailureReport{rfOutputRemoved, 0, {}}
                                   : TFailureReport{rfOutputMovedAway, 0, rtl::FileNameToString(elsewhere)};
      }
    }
    const bool keep = !f->remove_on_release && present;
    // Stopped by the user: what it wrote is shorter than its source.
    const bool stopped = !FFinished;
    if (keep && !failed && stopped) {
      // A stopped run's file never takes the place of a file that stands
      // at its name (the user's complete output of an earlier run, a file
      // that came there during the run), whatever the naming mode: it goes
      // under the next free name, told with the run's end as a stopped
      // run's. Where nothing stands, it takes the name, as a finished one
      // does.
      std::string named = target;
      std::string maybeAt;
      int error = 0;
      if (RenameNoReplace(partial, target) != 0) {
        error = errno;
        if (RenameMayHaveBeenDone(error)) maybeAt = target;
        std::string kept = error == EEXIST ? KeepUnderListFreeName(partial, target, false, &maybeAt) : std::string();
        if (error == EEXIST && kept.empty()) error = errno;
        const bool numbered = !kept.empty();
        // Not even another name can be had: it stays under its own.
        if (!numbered) kept = partial;
        named = kept;
        Log(llWarning, FmtA("'%s' is left as it was: the stopped run's file is kept as '%s'", rtl::U8(shown).c_str(),
                            kept.c_str()));
        if (maybeAt.empty()) {
          std::lock_guard<std::mutex> g(FFatalLock);
          FStopKeptFile = rtl::FileNameToString(kept);
          FStopKeptNumbered = numbered;
        }
      }
      // Its disk went as the rename answered: the name it was to take, or
      // still its own.
      if (!maybeAt.empty()) {
        NoteNameUnsure(maybeAt, partial, shown, error, failure, report);
        report.KeptNumbered = maybeAt != target;
      } else if (named != partial) {
        NoteNameLasts(named, partial, shown, failure, report);
      }
      f->partial.clear();
    } else if (keep && !failed) {
      // Finished: the output takes the target's place; a file that stands
      // there is replaced only where overwriting is chosen, and keeps its
      // permissions.
      struct stat old {};
      if (!FKeepExisting && stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(f->partial_lock, old.st_mode & 07777);
      // The program's own record of what it wrote, from the file it holds
      // (its whole content too: what tells its own earlier output later).
      const TFileRecord written = RecordOfOpenFile(f->partial_lock, true);
      // Overwriting replaces a file of the target's own spelling only: one
      // of another spelling that folds alike is another file, or on this
      // disk the same one under another name; it stays either way. Where
      // only the program's own earlier output may be replaced, a file that
      // holds anything else (edited, whatever its times say) stays too.
      auto replaceable = [&] {
        if (FReplaceOnly.Size < 0) return true;
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0) return errno == ENOENT;
        return FileHoldsRecordedBytes(
            target, {FReplaceOnly.Size, FReplaceOnly.ModifiedNs, FReplaceOnly.Fingerprint, FReplaceOnly.Content}, true);
      };
      const int moved = FKeepExisting || OtherSpellingListed(target) || !replaceable()
                            ? RenameNoReplace(partial, target)
                            : std::rename(partial.c_str(), target.c_str());
      const int error = errno;
      if (moved != 0 && RenameMayHaveBeenDone(error)) {
        // Its disk went as the rename answered: no other name is tried on
        // it, and both names are told.
        NoteNameUnsure(target, partial, shown, error, failure, report);
      } else if (moved == 0) {
        NoteNameLasts(target, partial, shown, failure, report);
        std::lock_guard<std::mutex> g(FFatalLock);
        FWritten = {rtl::FileNameToString(target), written.Size, written.ModifiedNs, written.Fingerprint,
                    written.Content};
      } else {
        // The name was taken meanwhile, or cannot be had (a folder in its
        // place, the folder made read-only): the finished work is kept under
        // the next free name where it can be, and the message says where.
        std::string maybeAt;
        std::string kept = KeepUnderListFreeName(partial, target, false, &maybeAt);
        const int keepError = errno;
        const bool numbered = !kept.empty();
        // Not even another name can be had (the folder made read-only): it
        // stays under its partial file's name, which no run ever takes.
        if (!numbered) kept = partial;
        if (!maybeAt.empty()) {
          // Its disk went as the numbered rename answered: both names are
          // told, the numbered one first.
          NoteNameUnsure(maybeAt, partial, shown, keepError, failure, report);
          report.KeptNumbered = true;
        } else if (failure.empty()) {
          failure = (error == EEXIST ? shown + u": another file took its name while the output was written"
                                     : FFmpegErrorText(shown, AVERROR(error))) +
                    u"; the finished file is kept as '" + rtl::FileNameToString(kept) + u"'";
          report = {error == EEXIST ? rfNameTaken : rfOutputNotRenamed, error, rtl::FileNameToString(kept)};
          report.KeptNumbered = numbered;
          if (numbered && SyncFolderOf(kept) != 0) report.MayBeAt = rtl::FileNameToString(partial);
        }
      }
      f->partial.clear();
    } else if (keep) {
      // A failed run never leaves its part under the output's name, where it
      // would pass for the output. Ended so that it plays (its source failed
      // or changed, and the run wrote its trailer), it is kept under a free
      // name that says it is incomplete, told with the failure; otherwise it
      // goes, never told of.
      const std::string kept =
          FFragmentPlayable && synced ? KeepUnderListFreeName(partial, target, true) : std::string();
      if (!kept.empty()) {
        f->partial.clear();
        Log(llWarning, FmtA("'%s' failed: the part written is kept as '%s'", rtl::U8(shown).c_str(), kept.c_str()));
        std::lock_guard<std::mutex> g(FFatalLock);
        if (FFatalException && FFailureReport.KeptFile.empty()) {
          FFailureReport.KeptFile = rtl::FileNameToString(kept);
          FFailureReport.KeptPart = true;
          FFailureReport.KeptNumbered = false;
        }
      }
    }
    if (!f->partial.empty()) {
      // A file put in its place by someone else is not the run's to remove.
      int left = 0;
      if (ours && std::remove(partial.c_str()) != 0) {
        left = errno;
        Log(llWarning, FmtA("'%s' could not be removed: %s", partial.c_str(), std::strerror(left)));
      } else if (!ours) {
        // Not to be looked at (its disk failed): it may be there still.
        struct stat st {};
        if (lstat(partial.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR) left = errno;
      }
      if (left != 0 && left != ENOENT) {
        // The user is told where it is: a disk that failed may hold it once
        // it is back.
        std::lock_guard<std::mutex> g(FFatalLock);
        if (FLeftFile.empty()) FLeftFile = rtl::FileNameToString(partial);
      }
      f->partial.clear();
    }
    f->ReleasePartialLock();
    ff::av_freep(&oc->url);
    oc->url = ff::av_strdup(f->target.c_str());
  }
  FSyncing = false;
  if (!failure.empty()) {
    FFinished = false;
    throw FFmpegException(failure, report);
  }
}

void TCustomFFmpeg::NoteNameLasts(const std::string& ANamed, const std::string& APartial, const String& AShown,
                                  String& AFailure, TFailureReport& AReport) {
  // A name is not had until its folder is on the disk: a disk that fails or
  // turns read-only a moment later would give the file back under its
  // partial file's name, told complete at its own.
  if (const int error = SyncFolderOf(ANamed); error != 0)
    NoteNameUnsure(ANamed, APartial, AShown, error, AFailure, AReport);
}

void TCustomFFmpeg::NoteNameUnsure(const std::string& ANamed, const std::string& APartial, const String& AShown,
                                   int AError, String& AFailure, TFailureReport& AReport) {
  if (!AFailure.empty()) return;
  AFailure = FFmpegErrorText(AShown, AVERROR(AError)) + u"; the finished file is '" + rtl::FileNameToString(ANamed) +
             u"', or may still be under its partial name '" + rtl::FileNameToString(APartial) + u"'";
  AReport = OutputErrorReport(AVERROR(AError));
  AReport.KeptFile = rtl::FileNameToString(ANamed);
  AReport.MayBeAt = rtl::FileNameToString(APartial);
}

void TCustomFFmpeg::NoteOutputWriteError() {
  std::lock_guard<std::mutex> g(FFatalLock);
  if (!FFatalException || FFailureReport.Reason != rfOther) return;
  for (int i = 0; i < Fnb_output_files; ++i) {
    const TOutputFile* f = FOutputFiles[i].get();
    if (!f || !f->ctx || !f->ctx->pb || f->ctx->pb->error >= 0) continue;
    const TFailureReport report = OutputErrorReport(f->ctx->pb->error);
    if (report.Reason == rfOther) continue;
    FFailureReport = report;
    return;
  }
}

void TCustomFFmpeg::AddNewStream(AVMediaType AType) {
  if (Fnb_output_files <= 0) throw FFmpegException("At least one output file must be specified");
  TOutputFile& file = *FOutputFiles[Fnb_output_files - 1];
  if (AType == AVMEDIA_TYPE_VIDEO)
    NewVideoStream(file);
  else if (AType == AVMEDIA_TYPE_AUDIO)
    NewAudioStream(file);
  else
    NewSubtitleStream(file);
}

void TCustomFFmpeg::AddNewVideoStream() { AddNewStream(AVMEDIA_TYPE_VIDEO); }
void TCustomFFmpeg::AddNewAudioStream() { AddNewStream(AVMEDIA_TYPE_AUDIO); }
void TCustomFFmpeg::AddNewSubtitleStream() { AddNewStream(AVMEDIA_TYPE_SUBTITLE); }

void TCustomFFmpeg::SetPass(int APass) {
  if (APass != 1 && APass != 2) throw FFmpegException("pass number can be only 1 or 2");
  Fdo_pass = APass;
}

void ParseMatrix(uint16_t* ADest, const std::string& AText) {
  const char* p = AText.c_str();
  for (int i = 0; i < 64; ++i) {
    ADest[i] = static_cast<uint16_t>(atoi(p));
    // The MPEG encoders divide by every coefficient: a 0 (or a missing
    // number) would end the whole process when the encoder opens.
    const bool bad = ADest[i] == 0 || (i < 63 && !(p = strchr(p, ',')));
    if (bad) throw FFmpegException(FmtA("Syntax error in matrix \"%s\" at coeff %d", AText.c_str(), i));
    if (i == 63) break;
    ++p;
  }
}

// A refused matrix leaves the one set before.
void TCustomFFmpeg::SetIntraMatrix(const std::string& AText) {
  std::vector<uint16_t> m(64, 0);
  ParseMatrix(m.data(), AText);
  Fintra_matrix = std::move(m);
}

void TCustomFFmpeg::SetInterMatrix(const std::string& AText) {
  std::vector<uint16_t> m(64, 0);
  ParseMatrix(m.data(), AText);
  Finter_matrix = std::move(m);
}

void TCustomFFmpeg::SetStreamId(const String& AName, const String& AValue) {
  if (AName.empty() || AValue.empty()) return;
  size_t colon = AValue.find(u':');
  auto bad = [&] {
    return FFmpegException(
        FmtA("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
            rtl::U8(AValue).c_str(), rtl::U8(AName).c_str()));
  };
  if (colon == String::npos || colon == 0 || colon + 1 >= AValue.size()) throw bad();
  int index = rtl::StrToInt(AValue.substr(0, colon));
  int value = rtl::StrToInt(AValue.substr(colon + 1));
  if (index < 0 || index >= MAX_STREAMS)
    throw FFmpegException(FmtA("stream index over MAX_STREAMS(%d)", MAX_STREAMS));
  Fstreamid_map[index] = value;
}

}  // namespace engine
