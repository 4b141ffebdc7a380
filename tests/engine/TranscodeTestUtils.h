// Helpers of the transcode suites: probing outputs (by the loaded libraries,
// else with the ffprobe tool) and a recording encoder port.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "engine/FFmpegLoader.h"
#include "engine/TranscodeCommon.h"
#include "tests/engine/EngineTestUtils.h"
#include "tests/engine/ProbeHere.h"
#include "tests/support/ChildProcess.h"

namespace transcodetest {

// "key=value" lines of ffprobe for the streams (prefixed "s<index>.") and
// the format ("format."), e.g. s0.codec_name, s1.sample_rate, format.duration.
inline std::map<std::string, std::string> ProbeByTool(const std::string& path) {
  std::map<std::string, std::string> r;
  std::string cmd = "ffprobe -v error -show_entries "
                    "stream=index,codec_name,codec_type,width,height,r_frame_rate,sample_rate,"
                    "channels,nb_frames,duration:format=format_name,duration "
                    "-of flat=s=. '" + path + "' 2>/dev/null";
  FILE* f = testsupport::ShellOutputStream(cmd.c_str());
  if (!f) return r;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    auto eq = s.find('=');
    if (eq == std::string::npos) continue;
    std::string k = s.substr(0, eq), v = s.substr(eq + 1);
    if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
    if (k.rfind("streams.stream.", 0) == 0) k = "s" + k.substr(15);
    r[k] = v;
  }
  std::fclose(f);
  return r;
}

// The same, read here where the libraries are loaded.
inline std::map<std::string, std::string> Probe(const std::string& path) {
  if (auto here = probehere::StreamFields(path)) return *std::move(here);
  return ProbeByTool(path);
}

inline double ToDouble(const std::string& s) { return s.empty() ? -1.0 : std::atof(s.c_str()); }

// Counts decoded frames of the first stream of a type ("v" or "a") with ffprobe.
inline int CountFramesByTool(const std::string& path, const char* sel) {
  std::string cmd = std::string("ffprobe -v error -count_frames -select_streams ") + sel +
                    ":0 -show_entries stream=nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null";
  FILE* f = testsupport::ShellOutputStream(cmd.c_str());
  if (!f) return -1;
  char line[256] = {};
  int n = fgets(line, sizeof line, f) ? std::atoi(line) : -1;
  std::fclose(f);
  return n;
}

// The same, decoded here where the libraries are loaded; -1 without such a
// stream.
inline int CountFrames(const std::string& path, const char* sel) {
  if (auto here = probehere::FrameCounts(path, std::string(sel) + ":0"))
    return here->empty() ? -1 : static_cast<int>(here->front().second);
  return CountFramesByTool(path, sel);
}

// Frames that decode per kind of stream ("video", "audio"), by one ffprobe
// run; kinds with none are left out.
inline std::map<std::string, int> DecodedFramesByTool(const std::string& APath) {
  std::map<std::string, int> frames;
  const std::string cmd = "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 '" +
                          APath + "' 2>/dev/null";
  if (FILE* f = testsupport::ShellOutputStream(cmd.c_str())) {
    char line[256];
    while (fgets(line, sizeof line, f)) {
      char kind[64] = {};
      int n = 0;
      if (sscanf(line, "%63[^,],%d", kind, &n) == 2 && n > 0) frames[kind] += n;
    }
    std::fclose(f);
  }
  return frames;
}

// The same, decoded here where the libraries are loaded.
inline std::map<std::string, int> DecodedFrames(const std::string& APath) {
  if (auto here = probehere::FrameCounts(APath)) {
    std::map<std::string, int> frames;
    for (const auto& [kind, n] : *here)
      if (n > 0) frames[kind] += static_cast<int>(n);
    return frames;
  }
  return DecodedFramesByTool(APath);
}

// How long each kind of stream lasts, from ffprobe's csv lines of the
// streams' kinds ("stream,<index>,<kind>") and of the packets ("packet,
// <stream>,<pts_time>,<duration_time>").
inline std::map<std::string, double> StreamLengthsOf(const std::string& AText) {
  std::map<int, std::string> kinds;
  std::map<int, std::pair<double, double>> spans;
  size_t at = 0;
  while (at < AText.size()) {
    size_t end = AText.find('\n', at);
    if (end == std::string::npos) end = AText.size();
    const std::string line = AText.substr(at, end - at);
    at = end + 1;
    int index;
    char kind[32];
    double pts, duration = 0;
    if (sscanf(line.c_str(), "stream,%d,%31[a-z]", &index, kind) == 2) {
      kinds[index] = kind;
    } else if (sscanf(line.c_str(), "packet,%d,%lf,%lf", &index, &pts, &duration) >= 2) {
      auto [it, first] = spans.try_emplace(index, pts, pts + duration);
      it->second.first = std::min(it->second.first, pts);
      it->second.second = std::max(it->second.second, pts + duration);
    }
  }
  std::map<std::string, double> lengths;
  for (const auto& [index, span] : spans)
    if (kinds.count(index)) lengths[kinds[index]] = span.second - span.first;
  return lengths;
}

// How long each kind of stream of a file lasts ("video", "audio"), from the
// start of its first packet to the end of its last, by one ffprobe run: some
// containers keep no stream durations, others give every stream the file's.
inline std::map<std::string, double> StreamLengthsByTool(const std::string& AFile) {
  std::string text;
  if (FILE* f = testsupport::ShellOutputStream(("ffprobe -v error -show_entries stream=index,codec_type:packet="
                                                "stream_index,pts_time,duration_time -of csv '" + AFile +
                                                "' 2>/dev/null").c_str())) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return StreamLengthsOf(text);
}

// The same, read here where the libraries are loaded.
inline std::map<std::string, double> StreamLengths(const std::string& AFile) {
  const std::optional<std::vector<std::string>> kinds = probehere::StreamKinds(AFile);
  const std::optional<std::string> packets =
      kinds ? probehere::PacketLines(AFile, "", {"stream_index", "pts_time", "duration_time"}, true) : std::nullopt;
  if (!packets) return StreamLengthsByTool(AFile);
  std::string text = *packets;
  for (size_t i = 0; i < kinds->size(); ++i) text += "stream," + std::to_string(i) + "," + (*kinds)[i] + "\n";
  return StreamLengthsOf(text);
}

// A band of each picture, whole in height: from iw * At / 32, iw * Width / 32
// wide, as the crop filter places it.
struct TBand {
  int At, Width;
};

// The time and the mean brightness of each band of each picture of a file's
// best video stream, as the ffmpeg tools give them: the YAVG of signalstats
// after a crop for each band of what the movie source decodes. Pictures of a
// planar 8-bit YUV layout, which those filters read as they are, are decoded
// here by the same libraries (loaded by the caller), and each band averaged
// over the rows and columns the filters take; any other layout, or a file
// the libraries cannot open, is read by that filter graph in ffprobe.
using TBandReading = std::vector<std::pair<double, std::vector<double>>>;

inline TBandReading BandsByFilters(const std::string& AFile, const std::vector<TBand>& ABands) {
  const size_t n = ABands.size();
  std::string graph = "movie=" + AFile, branches;
  if (n > 1) graph += ",split=" + std::to_string(n);
  for (size_t b = 0; b < n; ++b) {
    const std::string crop = "crop=iw*" + std::to_string(ABands[b].Width) + "/32:ih:iw*" +
                             std::to_string(ABands[b].At) + "/32:0,signalstats[out" + std::to_string(b) + "]";
    if (n > 1) {
      graph += "[b" + std::to_string(b) + "]";
      branches += ";[b" + std::to_string(b) + "]" + crop;
    } else {
      graph += "," + crop;
    }
  }
  graph += branches;
  const std::string cmd = "ffprobe -v error -f lavfi -i '" + graph +
                          "' -show_entries frame=stream_index,pts_time:frame_tags=lavfi.signalstats.YAVG "
                          "-of csv=p=0 2>/dev/null";
  std::vector<std::vector<std::pair<double, double>>> streams(n);
  if (FILE* f = testsupport::ShellOutputStream(cmd.c_str())) {
    int stream;
    double t, y;
    while (fscanf(f, " %d,%lf,%lf", &stream, &t, &y) == 3)
      if (stream >= 0 && static_cast<size_t>(stream) < n) streams[stream].emplace_back(t, y);
    std::fclose(f);
  }
  TBandReading r;
  for (size_t i = 0; n && i < streams[0].size(); ++i) {
    std::vector<double> values;
    for (size_t b = 0; b < n && i < streams[b].size(); ++b) values.push_back(streams[b][i].second);
    if (values.size() < n) break;
    r.emplace_back(streams[0][i].first, std::move(values));
  }
  return r;
}

inline std::optional<TBandReading> BandsDecodedHere(const std::string& AFile, const std::vector<TBand>& ABands) {
  if (!engine::TFFmpegLoader::Loaded(engine::TLibraries{engine::avCodec, engine::avFormat, engine::avUtil}))
    return std::nullopt;
  AVFormatContext* ic = nullptr;
  if (ff::avformat_open_input(&ic, AFile.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  std::optional<TBandReading> r;
  AVCodecContext* dec = nullptr;
  AVFrame* frame = ff::av_frame_alloc();
  AVPacket* packet = ff::av_packet_alloc();
  const AVCodec* codec = nullptr;
  int video = -1;
  if (ff::avformat_find_stream_info(ic, nullptr) >= 0 &&
      (video = ff::av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) >= 0 &&
      (codec = ff::avcodec_find_decoder(ic->streams[video]->codecpar->codec_id)) &&
      (dec = ff::avcodec_alloc_context3(codec)) && ff::avcodec_parameters_to_context(dec, ic->streams[video]->codecpar) >= 0) {
    dec->pkt_timebase = ic->streams[video]->time_base;
    if (ff::avcodec_open2(dec, codec, nullptr) >= 0) r.emplace();
  }
  // The layouts signalstats takes as they are, 8 bits deep.
  static const AVPixelFormat kAsTheyAre[] = {AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV420P,
                                             AV_PIX_FMT_YUV411P,  AV_PIX_FMT_YUV410P,  AV_PIX_FMT_YUV440P,
                                             AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P,
                                             AV_PIX_FMT_YUVJ440P};
  bool timed = true;  // ffprobe's reading ends at a picture without a time
  const double base = video >= 0 ? av_q2d(ic->streams[video]->time_base) : 0;
  auto take = [&]() {
    while (r && ff::avcodec_receive_frame(dec, frame) >= 0) {
      const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
      const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(format);
      if (!d || std::find(std::begin(kAsTheyAre), std::end(kAsTheyAre), format) == std::end(kAsTheyAre)) {
        r.reset();
      } else if (timed && frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        timed = false;
      } else if (timed) {
        // The crop filter takes the nearest whole width and left edge, then
        // keeps whole chroma samples: width, height and edge are rounded
        // down to them.
        const int hmask = (1 << d->log2_chroma_w) - 1, vmask = (1 << d->log2_chroma_h) - 1;
        const int h = frame->height & ~vmask;
        std::vector<double> values;
        for (const TBand& b : ABands) {
          const int w = static_cast<int>(std::lrint(frame->width * b.Width / 32.0)) & ~hmask;
          const int x0 = static_cast<int>(std::lrint(frame->width * b.At / 32.0)) & ~hmask;
          int64_t sum = 0;
          for (int y = 0; y < h; ++y) {
            const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            for (int x = x0; x < x0 + w && x < frame->width; ++x) sum += row[x];
          }
          values.push_back(w > 0 && h > 0 ? static_cast<double>(sum) / (static_cast<double>(w) * h) : 0);
        }
        r->emplace_back(frame->best_effort_timestamp * base, std::move(values));
      }
      ff::av_frame_unref(frame);
    }
  };
  while (r && ff::av_read_frame(ic, packet) >= 0) {
    if (packet->stream_index == video) {
      ff::avcodec_send_packet(dec, packet);
      take();
    }
    ff::av_packet_unref(packet);
  }
  if (r) {
    ff::avcodec_send_packet(dec, nullptr);
    take();
  }
  ff::av_packet_free(&packet);
  ff::av_frame_free(&frame);
  ff::avcodec_free_context(&dec);
  ff::avformat_close_input(&ic);
  return r;
}

inline TBandReading BandBrightness(const std::string& AFile, const std::vector<TBand>& ABands) {
  if (std::optional<TBandReading> here = BandsDecodedHere(AFile, ABands)) return *std::move(here);
  return BandsByFilters(AFile, ABands);
}

// The time and the mean brightness of the left quarter of each picture of a
// file's first video stream, as the ffmpeg tools decode it.
inline std::vector<std::pair<double, double>> PictureBrightness(const std::string& AFile) {
  std::vector<std::pair<double, double>> r;
  for (auto& [t, values] : BandBrightness(AFile, {{0, 8}})) r.emplace_back(t, values[0]);
  return r;
}

// The CRC of an Ogg page (polynomial 0x04c11db7, no reflection).
inline uint32_t OggCrc(const std::string& APage) {
  uint32_t crc = 0;
  for (unsigned char c : APage) {
    crc ^= static_cast<uint32_t>(c) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

// Adds ADelta to the granule position of every Ogg page from page AFirst on,
// with the page checksums made right again.
inline std::string ShiftOggGranules(std::string AData, int AFirst, uint64_t ADelta) {
  size_t at = 0;
  for (int page = 0; (at = AData.find("OggS", at)) != std::string::npos; ++page) {
    const unsigned segments = static_cast<unsigned char>(AData[at + 26]);
    size_t size = 27 + segments;
    for (unsigned k = 0; k < segments; ++k) size += static_cast<unsigned char>(AData[at + 27 + k]);
    uint64_t granule = 0;
    for (int b = 7; b >= 0; --b) granule = granule << 8 | static_cast<unsigned char>(AData[at + 6 + b]);
    if (page >= AFirst && granule != UINT64_MAX) {
      granule += ADelta;
      for (int b = 0; b < 8; ++b) AData[at + 6 + b] = static_cast<char>(granule >> (8 * b));
      for (int b = 0; b < 4; ++b) AData[at + 22 + b] = 0;
      const uint32_t crc = OggCrc(AData.substr(at, size));
      for (int b = 0; b < 4; ++b) AData[at + 22 + b] = static_cast<char>(crc >> (8 * b));
    }
    at += size;
  }
  return AData;
}

// 12 Theora pictures at 10 fps and Vorbis sound, 1.19 s, as plain.ogg in
// ADir; its path, or empty when ffmpeg could not make it.
inline std::string MakePlainOgg(const enginetest::TempDir& ADir) {
  const std::string plain = ADir / "plain.ogg";
  if (!enginetest::RunFFmpeg(
          "-f lavfi -i testsrc=size=160x120:rate=10:duration=1.2 -f lavfi -i sine=duration=1.2 -c:v libtheora -g 5 "
          "-c:a libvorbis " + plain))
    return {};
  return plain;
}

// plain.ogg with its granule positions near the 64-bit limit from the first
// media page on, as limit.ogg in ADir.
inline std::string MakeNearLimitOgg(const enginetest::TempDir& ADir, const std::string& APlain) {
  const std::string nearLimit = ADir / "limit.ogg";
  enginetest::WriteFile(nearLimit,
                        ShiftOggGranules(enginetest::ReadFile(APlain), 2, 0xffffffffffffff00ull));
  return nearLimit;
}

// An encoder port that keeps the frames it is sent and answers each with a
// packet as large as the frame's sample count.
class TRecordingPort : public engine::TEncoderPort {
 public:
  struct TFrameInfo {
    int nb_samples, format, channels;
    int64_t pts;
    std::vector<float> first;  // first samples of channel 0 as float
  };
  std::vector<TFrameInfo> Frames;
  bool Drained = false;
  int SendFrame(const AVFrame* f) override {
    if (!f) {
      Drained = true;
      return 0;
    }
    TFrameInfo i{f->nb_samples, f->format, f->ch_layout.nb_channels, f->pts, {}};
    for (int k = 0; k < f->nb_samples && k < 256; ++k) {
      float v = 0;
      switch (f->format) {
        case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(f->data[0])[k * f->ch_layout.nb_channels]; break;
        case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const int16_t*>(f->data[0])[k]; break;
        case AV_SAMPLE_FMT_FLTP: v = reinterpret_cast<const float*>(f->data[0])[k]; break;
        case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(f->data[0])[k * f->ch_layout.nb_channels]; break;
        default: break;
      }
      i.first.push_back(v);
    }
    Frames.push_back(i);
    pending_ = f->nb_samples;
    return 0;
  }
  int ReceivePacket(AVPacket* p) override {
    if (pending_ <= 0) return Drained ? AVERROR_EOF : AVERROR(EAGAIN);
    ff::av_new_packet(p, pending_);
    pending_ = 0;
    return 0;
  }
  int64_t TotalSamples() const {
    int64_t n = 0;
    for (auto& f : Frames) n += f.nb_samples;
    return n;
  }

 private:
  int pending_ = 0;
};

// FLV data with its first ACount video tags timed ASeconds later.
inline std::string FlvVideoTagsLater(std::string AData, int ACount, int ASeconds) {
  size_t at = 13;  // the file header and the first tag size
  for (int moved = 0; moved < ACount && at + 11 <= AData.size();) {
    auto byte = [&](size_t AAt) { return static_cast<uint32_t>(static_cast<unsigned char>(AData[AAt])); };
    const uint32_t size = byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    if ((byte(at) & 0x1f) == 9) {
      const uint32_t ms = (byte(at + 7) << 24 | byte(at + 4) << 16 | byte(at + 5) << 8 | byte(at + 6)) +
                          static_cast<uint32_t>(ASeconds) * 1000;
      AData[at + 4] = static_cast<char>(ms >> 16);
      AData[at + 5] = static_cast<char>(ms >> 8);
      AData[at + 6] = static_cast<char>(ms);
      AData[at + 7] = static_cast<char>(ms >> 24);
      ++moved;
    }
    at += 11 + size + 4;
  }
  return AData;
}

}  // namespace transcodetest
