// Readings of a media file that the engine suites used to take from the
// ffprobe tool, taken here by the FFmpeg libraries the test process already
// loaded: opened, its streams found and its packets read as ffprobe does
// (scan_all_pmts, avformat_find_stream_info, av_read_frame), printed as
// ffprobe prints them ("%f" for times, "N/A" where it has none, packet flags
// as "K_"/"_D"), and frames counted as -count_frames counts them, every
// frame the stream's default decoder gives, the drain at the end included.
//
// Each reading is empty where the libraries are not loaded, the file does not
// open, or the file holds something the reading does not print as ffprobe
// would (a subtitle stream, a packet with more than one piece of side data):
// the caller then asks ffprobe itself. transcode_tests holds the table that
// compares each reading with ffprobe's over a space of containers.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/FFEntries.h"
#include "engine/FFmpegLoader.h"
#include "tests/support/ChildProcess.h"

namespace probehere {

inline bool Loaded() {
  return engine::TFFmpegLoader::Loaded(engine::TLibraries{engine::avCodec, engine::avFormat, engine::avUtil});
}

// A file opened as ffprobe opens it; Ctx is null when that failed.
class TInput {
 public:
  explicit TInput(const std::string& AFile) {
    if (!Loaded()) return;
    AVDictionary* options = nullptr;
    ff::av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    const int opened = ff::avformat_open_input(&Ctx, AFile.c_str(), nullptr, &options);
    ff::av_dict_free(&options);
    if (opened < 0) {
      Ctx = nullptr;
    } else if (ff::avformat_find_stream_info(Ctx, nullptr) < 0) {
      ff::avformat_close_input(&Ctx);
    }
  }
  ~TInput() {
    if (Ctx) ff::avformat_close_input(&Ctx);
  }
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;
  AVFormatContext* Ctx = nullptr;
};

// The streams a -select_streams value picks: "" all of them, "v:0", "a:1" the
// stream of that number among those of a kind (v, a, s, d, t). Empty for any
// other value.
inline std::optional<std::vector<bool>> Selected(const AVFormatContext* AIc, const std::string& ASelect) {
  std::vector<bool> r(AIc->nb_streams, ASelect.empty());
  if (ASelect.empty()) return r;
  static const std::map<char, AVMediaType> kinds = {{'v', AVMEDIA_TYPE_VIDEO},
                                                    {'a', AVMEDIA_TYPE_AUDIO},
                                                    {'s', AVMEDIA_TYPE_SUBTITLE},
                                                    {'d', AVMEDIA_TYPE_DATA},
                                                    {'t', AVMEDIA_TYPE_ATTACHMENT}};
  int number = -1, used = 0;
  if (ASelect.size() < 3 || ASelect[1] != ':' || !kinds.count(ASelect[0]) ||
      std::sscanf(ASelect.c_str() + 2, "%d%n", &number, &used) != 1 || used != static_cast<int>(ASelect.size() - 2) ||
      number < 0)
    return std::nullopt;
  for (unsigned i = 0; i < AIc->nb_streams; ++i)
    if (AIc->streams[i]->codecpar->codec_type == kinds.at(ASelect[0]) && number-- == 0) r[i] = true;
  return r;
}

// A time stamp as ffprobe prints it: a count, or "N/A".
inline std::string Stamp(int64_t ATs) {
  if (ATs == AV_NOPTS_VALUE) return "N/A";
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, ATs);
  return text;
}

// A time as ffprobe prints it: seconds in "%f", or "N/A".
inline std::string Time(int64_t ATs, AVRational ABase) {
  if (ATs == AV_NOPTS_VALUE) return "N/A";
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(ATs) * av_q2d(ABase));
  return text;
}

// The fields of the streams and the format that transcodetest::Probe asks
// for, keyed as its "-of flat=s=." lines are after its renaming:
// "s<index>.<field>" for each stream, "programs.program.<n>.streams.stream.
// <m>.<field>" for each stream of a program, "format.<field>", each value
// without its quotes.
inline std::optional<std::map<std::string, std::string>> StreamFields(const std::string& AFile) {
  TInput in(AFile);
  AVFormatContext* ic = in.Ctx;
  if (!ic) return std::nullopt;
  std::map<std::string, std::string> r;
  auto stream = [&](const std::string& AKey, const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    const AVCodecDescriptor* d = ff::avcodec_descriptor_get(par->codec_id);
    const char* type = ff::av_get_media_type_string(par->codec_type);
    r[AKey + "index"] = std::to_string(st->index);
    r[AKey + "codec_name"] = d ? d->name : "unknown";
    r[AKey + "codec_type"] = type ? type : "unknown";
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      r[AKey + "width"] = std::to_string(par->width);
      r[AKey + "height"] = std::to_string(par->height);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      r[AKey + "sample_rate"] = std::to_string(par->sample_rate);
      r[AKey + "channels"] = std::to_string(par->ch_layout.nb_channels);
    }
    r[AKey + "r_frame_rate"] = std::to_string(st->r_frame_rate.num) + "/" + std::to_string(st->r_frame_rate.den);
    r[AKey + "nb_frames"] = st->nb_frames ? std::to_string(st->nb_frames) : "N/A";
    r[AKey + "duration"] = Time(st->duration, st->time_base);
  };
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVMediaType type = ic->streams[i]->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) return std::nullopt;
  }
  for (unsigned p = 0; p < ic->nb_programs; ++p)
    for (unsigned k = 0; k < ic->programs[p]->nb_stream_indexes; ++k)
      stream("programs.program." + std::to_string(p) + ".streams.stream." + std::to_string(k) + ".",
             ic->streams[ic->programs[p]->stream_index[k]]);
  for (unsigned i = 0; i < ic->nb_streams; ++i) stream("s" + std::to_string(i) + ".", ic->streams[i]);
  r["format.format_name"] = ic->iformat->name;
  r["format.duration"] = Time(ic->duration, AV_TIME_BASE_Q);
  return r;
}

// The kind ("video", "audio") and the count of decoded frames of each stream
// a -select_streams value picks, in ffprobe's order (the streams of each
// program, then all streams), as
// "-count_frames -show_entries stream=codec_type,nb_read_frames" gives them.
// A stream without a decoder counts none.
inline std::optional<std::vector<std::pair<std::string, int64_t>>> FrameCounts(const std::string& AFile,
                                                                               const std::string& ASelect = "") {
  TInput in(AFile);
  AVFormatContext* ic = in.Ctx;
  if (!ic) return std::nullopt;
  const std::optional<std::vector<bool>> selected = Selected(ic, ASelect);
  if (!selected) return std::nullopt;
  std::vector<AVCodecContext*> decoders(ic->nb_streams, nullptr);
  std::vector<int64_t> counts(ic->nb_streams, 0);
  bool usable = true;
  for (unsigned i = 0; i < ic->nb_streams && usable; ++i) {
    if (!(*selected)[i]) continue;
    const AVCodecParameters* par = ic->streams[i]->codecpar;
    // Subtitles decode by a call of their own: left to ffprobe.
    if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) {
      usable = false;
      break;
    }
    const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id);
    if (!codec) continue;
    decoders[i] = ff::avcodec_alloc_context3(codec);
    usable = decoders[i] && ff::avcodec_parameters_to_context(decoders[i], par) >= 0;
    if (usable) {
      decoders[i]->pkt_timebase = ic->streams[i]->time_base;
      usable = ff::avcodec_open2(decoders[i], codec, nullptr) >= 0;
    }
  }
  AVPacket* packet = ff::av_packet_alloc();
  AVFrame* frame = ff::av_frame_alloc();
  // Each packet (null for the drain) goes in again while the decoder has
  // frames to give first.
  auto decode = [&](unsigned AStream, const AVPacket* APacket) {
    AVCodecContext* dec = decoders[AStream];
    for (;;) {
      const int sent = ff::avcodec_send_packet(dec, APacket);
      while (ff::avcodec_receive_frame(dec, frame) >= 0) {
        ++counts[AStream];
        ff::av_frame_unref(frame);
      }
      if (sent != AVERROR(EAGAIN)) break;
    }
  };
  while (usable && ff::av_read_frame(ic, packet) >= 0) {
    const unsigned s = static_cast<unsigned>(packet->stream_index);
    if (s < ic->nb_streams && decoders[s]) decode(s, packet);
    ff::av_packet_unref(packet);
  }
  for (unsigned i = 0; usable && i < ic->nb_streams; ++i)
    if (decoders[i]) decode(i, nullptr);
  ff::av_frame_free(&frame);
  ff::av_packet_free(&packet);
  for (AVCodecContext*& dec : decoders) ff::avcodec_free_context(&dec);
  if (!usable) return std::nullopt;
  // A stream of a program is listed there first, as ffprobe lists it.
  std::vector<unsigned> listed;
  for (unsigned p = 0; p < ic->nb_programs; ++p)
    for (unsigned k = 0; k < ic->programs[p]->nb_stream_indexes; ++k) listed.push_back(ic->programs[p]->stream_index[k]);
  for (unsigned i = 0; i < ic->nb_streams; ++i) listed.push_back(i);
  std::vector<std::pair<std::string, int64_t>> r;
  for (unsigned i : listed)
    if (i < ic->nb_streams && (*selected)[i])
      r.emplace_back(ff::av_get_media_type_string(ic->streams[i]->codecpar->codec_type), counts[i]);
  return r;
}

// The packets of the streams a -select_streams value picks, as "-show_entries
// packet=<AFields> -of csv" (ASectionNames) or "-of csv=p=0" lists them: a
// line per packet with the fields asked for in ffprobe's order (stream_index,
// pts, pts_time, dts, dts_time, duration, duration_time, size, pos, flags),
// and the empty section of its side data when it has one. Fields of other
// names make it empty.
inline std::optional<std::string> PacketLines(const std::string& AFile, const std::string& ASelect,
                                              const std::vector<std::string>& AFields, bool ASectionNames) {
  static const char* const kOrder[] = {"stream_index", "pts",      "pts_time", "dts",  "dts_time",
                                       "duration",     "duration_time", "size", "pos", "flags"};
  std::vector<bool> asked(std::size(kOrder), false);
  for (const std::string& f : AFields) {
    size_t k = 0;
    while (k < std::size(kOrder) && f != kOrder[k]) ++k;
    if (k == std::size(kOrder)) return std::nullopt;
    asked[k] = true;
  }
  TInput in(AFile);
  AVFormatContext* ic = in.Ctx;
  if (!ic) return std::nullopt;
  const std::optional<std::vector<bool>> selected = Selected(ic, ASelect);
  if (!selected) return std::nullopt;
  std::string text;
  bool usable = true;
  AVPacket* packet = ff::av_packet_alloc();
  while (usable && ff::av_read_frame(ic, packet) >= 0) {
    const unsigned s = static_cast<unsigned>(packet->stream_index);
    if (s < ic->nb_streams && (*selected)[s]) {
      const AVRational base = ic->streams[s]->time_base;
      const int64_t duration = packet->duration ? packet->duration : AV_NOPTS_VALUE;
      const std::string values[] = {
          std::to_string(s),
          Stamp(packet->pts),
          Time(packet->pts, base),
          Stamp(packet->dts),
          Time(packet->dts, base),
          Stamp(duration),
          Time(duration, base),
          std::to_string(packet->size),
          packet->pos != -1 ? std::to_string(packet->pos) : "N/A",
          std::string{(packet->flags & AV_PKT_FLAG_KEY) ? 'K' : '_', (packet->flags & AV_PKT_FLAG_DISCARD) ? 'D' : '_'}};
      std::string line = ASectionNames ? "packet" : "";
      for (size_t k = 0; k < std::size(kOrder); ++k)
        if (asked[k]) line += (line.empty() && !ASectionNames ? "" : ",") + values[k];
      if (packet->side_data_elems > 1) usable = false;
      if (packet->side_data_elems == 1) line += ASectionNames ? ",side_data,\n" : ",\n";
      text += line + "\n";
    }
    ff::av_packet_unref(packet);
  }
  ff::av_packet_free(&packet);
  if (!usable) return std::nullopt;
  return text;
}

// The same lines from ffprobe itself.
inline std::string PacketLinesByTool(const std::string& AFile, const std::string& ASelect,
                                     const std::vector<std::string>& AFields, bool ASectionNames) {
  std::string fields;
  for (const std::string& f : AFields) fields += (fields.empty() ? "" : ",") + f;
  const std::string cmd = "ffprobe -v error " + (ASelect.empty() ? "" : "-select_streams " + ASelect + " ") +
                          "-show_entries packet=" + fields + " -of csv" + (ASectionNames ? "" : "=p=0") + " '" +
                          AFile + "'";
  std::string text;
  if (FILE* f = testsupport::ShellOutputStream(cmd.c_str())) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// The lines, read here where the libraries are loaded, else by ffprobe.
inline std::string Packets(const std::string& AFile, const std::string& ASelect,
                           const std::vector<std::string>& AFields, bool ASectionNames) {
  if (std::optional<std::string> here = PacketLines(AFile, ASelect, AFields, ASectionNames)) return *std::move(here);
  return PacketLinesByTool(AFile, ASelect, AFields, ASectionNames);
}

// The lines as a stream to read as ffprobe's output would be; the caller
// closes it.
inline FILE* PacketStream(const std::string& AFile, const std::string& ASelect,
                          const std::vector<std::string>& AFields) {
  const std::string text = Packets(AFile, ASelect, AFields, false);
  FILE* f = std::tmpfile();
  if (f) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
  }
  return f;
}

// The kind of each stream as ffprobe names it ("video", "audio", "unknown").
inline std::optional<std::vector<std::string>> StreamKinds(const std::string& AFile) {
  TInput in(AFile);
  if (!in.Ctx) return std::nullopt;
  std::vector<std::string> r;
  for (unsigned i = 0; i < in.Ctx->nb_streams; ++i) {
    const char* type = ff::av_get_media_type_string(in.Ctx->streams[i]->codecpar->codec_type);
    r.push_back(type ? type : "unknown");
  }
  return r;
}

}  // namespace probehere
