#include "engine/TranscodeRun.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/AmrNbEncoder.h"
#include "engine/AudioOutput.h"
#include "engine/FFUtils.h"
#include "engine/FFmpeg.h"
#include "engine/FFmpegLoader.h"
#include "engine/InputTimeLine.h"
#include "engine/TranscodeHooks.h"
#include "engine/TranscodePacketWriter.h"
#include "engine/VideoOutput.h"
#include "platform/rtl/Strings.h"

namespace engine {

namespace {

using namespace timeline;

// Decoding errors in a row after which a decoder being drained is given up.
constexpr int kMaxDrainErrors = 64;
std::string TypeText(int AType) { return rtl::U8(MediaTypeText(AType)); }

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see how the (uninstrumented) FFmpeg libraries
// synchronise their codec threads, and would report their work as races: a
// build made for it keeps one thread per codec.
constexpr bool kCodecThreadsSeen = false;
#else
constexpr bool kCodecThreadsSeen = true;
#endif

// Pictures held back at most while the one decoded next may tell that their
// times were out of place (a run of B-pictures a muxer presented a fraction
// of a second late spans a GOP or so).
constexpr size_t kPicturesLookedAhead = 16;
// Pictures stamped further from where the stream stands than this
// (microseconds) are not judged by the pictures after them: the time line
// judged them by their packets, and a still, a pause or a clock it took
// away lies there.
constexpr int64_t kPictureOutOfPlaceAtMost = 3000000;

struct TInStream : TAVInputStream {
  ~TInStream() {
    if (dec_ctx) ff::avcodec_free_context(&dec_ctx);
    if (frame) ff::av_frame_free(&frame);
    for (AVFrame*& f : held) ff::av_frame_free(&f);
  }
  int discard = 1;
  int64_t start = 0;
  int64_t next_pts = AV_NOPTS_VALUE;
  int64_t pts = 0;
  int is_start = 1;
  int is_past_recording_time = 0;
  int decoder_flushed = 0;
  bool timed = false;  // a decoded picture or sound was given a time
  int quality = 0;
  int64_t frame_duration = 0;  // microseconds the last decoded picture is shown
  // The spacing of the last three decoded pictures (microseconds, 0: not
  // known), the latest first.
  int64_t spacing = 0, spacing_before = 0;
  // Where a still ends that was given no time of its own and was placed by
  // the spacing of the stills before it (INT64_MIN: the last picture had
  // a time): the stream's own rhythm goes that far, though no packet does.
  int64_t rhythm_end = INT64_MIN;
  AVFrame* frame = nullptr;
  // Decoded pictures not yet placed: the last one, and while they are
  // stamped away from where the stream stands (ahead of the picture before
  // them, or at or before it) those decoded after them, up to
  // kPicturesLookedAhead: the picture decoded next tells whether the stream
  // moved there or they were out of their place.
  std::deque<AVFrame*> held;
};

struct TOutStream : TAVOutputStream {
  ~TOutStream() {
    audio.reset();
    video.reset();
    port.reset();
    if (logfile) std::fclose(logfile);
  }
  TOutputStreamSetup* setup = nullptr;
  AVFormatContext* oc = nullptr;
  int source_index = -1;
  TInStream* sync_ist = nullptr;
  int64_t frame_number = 0;
  int show_fps = 1;
  bool stream_copy = false;
  FILE* logfile = nullptr;
  std::unique_ptr<TEncoderPort> port;
  std::unique_ptr<TAudioOutput> audio;
  std::unique_ptr<TVideoOutput> video;
  std::unique_ptr<TPacketWriter> writer;
  bool drained = false;
  bool first_group = true;  // its encoder is opened (join mode opens group 0 only)
};

// An attached picture (cover art) is never the source of a video stream.
bool IsCoverArt(const TInStream& AIst) { return (AIst.st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0; }

class TTranscodeRun {
 public:
  explicit TTranscodeRun(TCustomFFmpeg& AEngine) : E(AEngine) {}
  ~TTranscodeRun() { FreeStreamTables(); }
  bool Run();

 private:
  // set-up
  void BuildInputStreamTable();
  void BuildOutputStreamTable();
  void AssignOutputSources();
  void FindSourceStream(TOutStream& AOst, int AFile);
  void PrepareOutputStreams();
  void SetupOutputCodec(TOutStream& AOst, TInStream& AIst);
  void PrepareEncoding(int AIndex, TOutStream& AOst, TInStream& AIst);
  // Reads AIst's input on (the packets kept for the run) until its first
  // picture decodes, and takes its size and format from it.
  void LearnLateFormat(TInStream& AIst);
  // Takes the picture just decoded (AIst.frame) into AIst.held, handing on
  // (APlace) the pictures before it once they are placed; ADrain: hands on
  // every picture held.
  template <typename TPlace>
  static void LookAhead(TInStream& AIst, TPlace&& APlace, bool ADrain = false);
  // The next packet of input AFile: those read ahead first.
  int ReadPacket(int AFile, AVPacket* APacket);
  void OpenPassLogFile(int AIndex, TOutStream& AOst);
  void OpenEncoders();
  void OpenDecoders();
  void InitInputStreamTimestamps();
  void ApplyMetadataMaps();
  void CopyAllChapters();
  void WriteOutputHeaders();
  void CreateStages();
  void PrintStreamMapping();
  // loop
  int ChooseInput();
  void HandlePacket(int AFile, AVPacket* APacket);
  void DeliverPacket(TInStream& AIst, int AIndex, AVPacket* APacket);
  int ProcessInputPacket(TInStream& AIst, int AIndex, const AVPacket* APacket);
  void OutputFrame(TInStream& AIst, int AIndex, AVFrame* AFrame);
  void OutputSubtitle(TInStream& AIst, int AIndex, AVSubtitle& ASub, int64_t APts);
  void CopyPacket(TOutStream& AOst, TInStream& AIst, const AVPacket* APacket);
  void DrainOutputs(int AIndex);
  // How far the input has gone beside AIst's pictures (microseconds,
  // INT64_MIN when nothing says), or as far as its last still lasts.
  int64_t ReachedFor(const TInStream& AIst) const;
  void EndOfInput(int AFile, bool& AStopLoop);
  void ReportProgress(int AFileIndex, bool ALast);
  void WriteTrailers();
  // Ends the output as at a stop, then throws AFailure (the source failed).
  [[noreturn]] void FailWithPlayablePart(const FFmpegException& AFailure);
  void CheckEveryStreamWritten();
  bool AnyStreamWritten() const;
  std::string NothingToConvert(const TOutStream& AOst, const TInStream& AIst);
  void CloseCodecs();
  void FreeStreamTables();
  void Fail(const std::string& AText) {
    LogText(&E, llError, AText);
    throw FFmpegException(AText);
  }
  std::vector<AVFormatContext*> UniqueOutputs() const;
  int OutputCount() const { return E.Fnb_output_files; }
  TPacketSink SinkOf(TOutStream& AOst) {
    return [this, &AOst](AVPacket* p, AVRational tb) { AOst.writer->Write(p, tb); };
  }

  TCustomFFmpeg& E;
  // The inputs' streams: where each input's streams begin in FIst, and how many.
  struct TInFile {
    int eof_reached = 0;
    int ist_index = 0;
    int nb_streams = 0;
  };
  std::vector<TInFile> FInFiles;
  std::unique_ptr<TInputTimeLine> FTimeLine;
  std::vector<std::unique_ptr<TInStream>> FIst;
  std::vector<std::unique_ptr<TOutStream>> FOst;
  std::vector<uint8_t> FNoPacket;
  int FNoPacketCount = 0;
  int FGroupSize = 0;
  int64_t FTimerStart = 0;
  double FReportedTime = 0;
  int FCodecThreads = 1;  // per video decoder and encoder
  std::vector<uint8_t> FSubtitleBuffer;
  AVPacket* FPkt = nullptr;
  // Packets read ahead of the run per input, in order, and the error that
  // ended the reading ahead (0: none).
  std::vector<std::deque<AVPacket*>> FReadAhead;
  std::vector<int> FReadAheadEnd;
};

// ---------------------------------------------------------------------------
// Set-up

void TTranscodeRun::BuildInputStreamTable() {
  int count = 0;
  FInFiles.resize(static_cast<size_t>(E.Fnb_input_files));
  for (int i = 0; i < E.Fnb_input_files; ++i) {
    FInFiles[i].ist_index = count;
    FInFiles[i].nb_streams = static_cast<int>(E.Finput_files[i]->nb_streams);
    count += FInFiles[i].nb_streams;
  }
  for (int i = 0; i < E.Fnb_input_files; ++i)
    for (int k = 0; k < FInFiles[i].nb_streams; ++k) {
      auto ist = std::make_unique<TInStream>();
      ist->st = E.Finput_files[i]->streams[k];
      ist->file_index = i;
      ist->index = k;
      if (E.Frate_emu) ist->start = ff::av_gettime();
      FIst.push_back(std::move(ist));
    }
}

void TTranscodeRun::BuildOutputStreamTable() {
  int total = 0;
  for (int i = 0; i < OutputCount(); ++i) {
    TOutputFile* f = E.OutputFile(i);
    const int n = f ? static_cast<int>(f->streams.size()) : 0;
    if (n == 0) {
      if (f && f->ctx) ff::av_dump_format(f->ctx, i, f->ctx->url, 1);
      throw FFmpegException(FormatText("Output file #%d does not contain any stream", i));
    }
    if (i == 0) FGroupSize = n;
    total += n;
  }
  if (E.Fnb_stream_maps > 0 && E.Fnb_stream_maps != total)
    throw FFmpegException(std::string("Number of stream maps must match number of output streams"));
  for (int m = 0; m < E.Fnb_stream_maps; ++m) {
    const TAVStreamMap& map = E.Fstream_maps[m];
    if (map.file_index < 0 || map.file_index >= E.Fnb_input_files || map.stream_index < 0 ||
        map.stream_index >= FInFiles[map.file_index].nb_streams)
      throw FFmpegException(FormatText("Could not find input stream #%d.%d", map.file_index, map.stream_index));
    if (map.sync_file_index < 0 || map.sync_file_index >= E.Fnb_input_files || map.sync_stream_index < 0 ||
        map.sync_stream_index >= FInFiles[map.sync_file_index].nb_streams)
      throw FFmpegException(
          FormatText("Could not find sync stream #%d.%d", map.sync_file_index, map.sync_stream_index));
  }
  AssignOutputSources();
  PrepareOutputStreams();
}

void TTranscodeRun::AssignOutputSources() {
  int k = 0;
  for (int i = 0; i < OutputCount(); ++i) {
    TOutputFile* f = E.OutputFile(i);
    for (size_t j = 0; j < f->streams.size(); ++j, ++k) {
      auto ost = std::make_unique<TOutStream>();
      ost->file_index = i;
      ost->index = static_cast<int>(j);
      ost->setup = f->streams[j].get();
      ost->st = ost->setup->st;
      ost->oc = f->ctx;
      ost->stream_copy = ost->setup->stream_copy;
      ost->first_group = !E.FJoinMode || k < FGroupSize;
      if (E.Fnb_stream_maps > 0) {
        const TAVStreamMap& map = E.Fstream_maps[k];
        ost->source_index = FInFiles[map.file_index].ist_index + map.stream_index;
        const int itype = FIst[ost->source_index]->st->codecpar->codec_type;
        if (itype != ost->setup->type) {
          ff::av_dump_format(f->ctx, i, f->ctx->url, 1);
          throw FFmpegException(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                           map.file_index, map.stream_index, TypeText(itype).c_str(), i,
                                           static_cast<int>(j), TypeText(ost->setup->type).c_str()));
        }
        ost->sync_ist = FIst[FInFiles[map.sync_file_index].ist_index + map.sync_stream_index].get();
      } else {
        FindSourceStream(*ost, i);
        ost->sync_ist = FIst[ost->source_index].get();
      }
      FIst[ost->source_index]->discard = 0;
      ost->show_fps = 1;
      FOst.push_back(std::move(ost));
    }
  }
}

void TTranscodeRun::FindSourceStream(TOutStream& AOst, int AFile) {
  const int type = AOst.setup->type;
  // FFmpeg 5.1 keeps the count of analysed frames private: the stream that
  // av_find_best_stream prefers in its file ranks first, the others follow
  // in table order.
  std::vector<int> best(FInFiles.size(), -1);
  for (size_t f = 0; f < FInFiles.size(); ++f)
    best[f] = ff::av_find_best_stream(E.Finput_files[f], static_cast<AVMediaType>(type), -1, -1, nullptr, 0);
  auto excluded = [&](const TInStream& ist) {
    if (E.Fopt_programid == 0) return false;
    AVFormatContext* ic = E.Finput_files[ist.file_index];
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
      if (ic->programs[p]->id != E.Fopt_programid) continue;
      for (unsigned s = 0; s < ic->programs[p]->nb_stream_indexes; ++s)
        if (static_cast<int>(ic->programs[p]->stream_index[s]) == ist.index) return false;
    }
    return true;
  };
  int found = -1, score = -1;
  for (size_t j = 0; j < FIst.size(); ++j) {
    const TInStream& ist = *FIst[j];
    if (!ist.discard || ist.st->discard == AVDISCARD_ALL || excluded(ist) || IsCoverArt(ist) ||
        ist.st->codecpar->codec_type != type || (E.FJoinMode && ist.file_index != AFile))
      continue;
    const int s = best[ist.file_index] == ist.index ? 1 : 0;
    if (s > score) {
      score = s;
      found = static_cast<int>(j);
    }
  }
  if (found < 0 && E.Fopt_programid == 0 && !E.FJoinMode)
    for (size_t j = 0; j < FIst.size(); ++j)
      if (FIst[j]->st->codecpar->codec_type == type && FIst[j]->st->discard != AVDISCARD_ALL && !IsCoverArt(*FIst[j]))
        found = static_cast<int>(j);
  if (found < 0) {
    ff::av_dump_format(AOst.oc, AOst.file_index, AOst.oc->url, 1);
    throw FFmpegException(FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                     AOst.file_index, AOst.index, TypeText(type).c_str()));
  }
  AOst.source_index = found;
}

void TTranscodeRun::PrepareOutputStreams() {
  for (size_t i = 0; i < FOst.size(); ++i) {
    TOutStream& ost = *FOst[i];
    TInStream& ist = *FIst[ost.source_index];
    ff::av_dict_copy(&ost.st->metadata, ist.st->metadata, AV_DICT_DONT_OVERWRITE);
    ost.st->disposition = ist.st->disposition;
    AVCodecContext* enc = ost.setup->enc;
    enc->bits_per_raw_sample = ist.st->codecpar->bits_per_raw_sample;
    enc->chroma_sample_location = ist.st->codecpar->chroma_location;
    if (ost.stream_copy)
      SetupOutputCodec(ost, ist);
    else
      PrepareEncoding(static_cast<int>(i), ost, ist);
    // A container that cannot hold the codec fails here, by name, instead of
    // leaving a file that nothing plays.
    const AVCodecID id = ost.stream_copy ? ist.st->codecpar->codec_id : enc->codec_id;
    const AVOutputFormat* of = ost.oc->oformat;
    if (id != AV_CODEC_ID_NONE && ff::avformat_query_codec(of, id, FF_COMPLIANCE_NORMAL) == 0)
      throw FFmpegException(FormatText("The %s container does not support the %s codec", of->name,
                                       ff::avcodec_get_name(id)));
  }
}

void TTranscodeRun::SetupOutputCodec(TOutStream& AOst, TInStream& AIst) {
  const AVCodecParameters* ipar = AIst.st->codecpar;
  if (static_cast<int64_t>(ipar->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT32_MAX)
    throw FFmpegException(std::string("icodec.extradata_size is invalid (too large)"));
  AVCodecParameters* par = AOst.st->codecpar;
  const uint32_t tag = par->codec_tag;
  if (ff::avcodec_parameters_copy(par, ipar) < 0) throw FFmpegException(std::string("av_mallocz fail"));
  par->codec_tag = tag;
  if (!tag) {
    const AVCodecTag* const* table = AOst.oc->oformat->codec_tag;
    if (!table || ff::av_codec_get_id(table, ipar->codec_tag) == ipar->codec_id ||
        ff::av_codec_get_tag(table, ipar->codec_id) == 0)
      par->codec_tag = ipar->codec_tag;
  }
  AOst.st->time_base = AIst.st->time_base;
  AOst.st->avg_frame_rate = AIst.st->avg_frame_rate;
  switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      if (E.FOnCustomHook)
        throw FFmpegException(std::string("-vcodec copy and CustomHook are incompatible (frames are not decoded)"));
      if (E.Fusing_vhook)
        throw FFmpegException(std::string("-vcodec copy and -vhook are incompatible (frames are not decoded)"));
      if (E.PostHooks().Bits)
        throw FFmpegException(std::string("-vcodec copy and PostHooks are incompatible (frames are not decoded)"));
      AOst.st->sample_aspect_ratio = AIst.st->sample_aspect_ratio;
      // Copied pictures are not turned: the output keeps how to show them.
      {
        size_t size = 0;
        const uint8_t* m = ff::av_stream_get_side_data(AIst.st, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (m && size) {
          uint8_t* copy = ff::av_stream_new_side_data(AOst.st, AV_PKT_DATA_DISPLAYMATRIX, size);
          if (copy) std::memcpy(copy, m, size);
        }
      }
      break;
    case AVMEDIA_TYPE_AUDIO:
      if (E.Faudio_volume != 256)
        throw FFmpegException(std::string("-acodec copy and -vol are incompatible (frames are not decoded)"));
      if ((par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3) || par->codec_id == AV_CODEC_ID_AC3)
        par->block_align = 0;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      break;
    default:
      throw FFmpegException(std::string("invalid codec_type of output stream"));
  }
}

void TTranscodeRun::LearnLateFormat(TInStream& AIst) {
  // Pictures that start later than what opening the input read (seconds
  // after its sound) in a container that tells no size of its own. What is
  // read for them is kept for the run; reading stops where opening an
  // input would.
  constexpr int64_t kReadAheadAtMost = 256 << 20;
  AVFormatContext* ic = E.Finput_files[AIst.file_index];
  AVCodecParameters* par = AIst.st->codecpar;
  const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id);
  AVCodecContext* ctx = codec ? ff::avcodec_alloc_context3(codec) : nullptr;
  if (!ctx) return;
  {
    std::lock_guard<std::recursive_mutex> g(CodecLock);
    if (ff::avcodec_parameters_to_context(ctx, par) < 0 || ff::avcodec_open2(ctx, codec, nullptr) < 0) {
      ff::avcodec_free_context(&ctx);
      return;
    }
  }
  FReadAhead.resize(FInFiles.size());
  FReadAheadEnd.resize(FInFiles.size(), 0);
  std::deque<AVPacket*>& kept = FReadAhead[AIst.file_index];
  AVFrame* frame = ff::av_frame_alloc();
  int64_t bytes = 0;
  bool learnt = false;
  while (frame && !learnt && bytes < kReadAheadAtMost && !FReadAheadEnd[AIst.file_index]) {
    AVPacket* p = ff::av_packet_alloc();
    if (!p) break;
    const int r = ff::av_read_frame(ic, p);
    if (r < 0) {
      FReadAheadEnd[AIst.file_index] = r;
      ff::av_packet_free(&p);
      break;
    }
    bytes += p->size;
    kept.push_back(p);
    if (p->stream_index != AIst.index || ff::avcodec_send_packet(ctx, p) < 0) continue;
    if (ff::avcodec_receive_frame(ctx, frame) >= 0) {
      par->width = frame->width;
      par->height = frame->height;
      par->format = frame->format;
      // Nor was its rate learnt: the one its pictures' own header gives.
      if (AIst.st->avg_frame_rate.num <= 0 && ctx->framerate.num > 0 && ctx->framerate.den > 0)
        AIst.st->avg_frame_rate = ctx->framerate;
      if (frame->sample_aspect_ratio.num > 0) par->sample_aspect_ratio = frame->sample_aspect_ratio;
      learnt = true;
    }
  }
  ff::av_frame_free(&frame);
  std::lock_guard<std::recursive_mutex> g(CodecLock);
  ff::avcodec_free_context(&ctx);
}

int TTranscodeRun::ReadPacket(int AFile, AVPacket* APacket) {
  if (static_cast<size_t>(AFile) < FReadAhead.size() && !FReadAhead[AFile].empty()) {
    std::deque<AVPacket*>& kept = FReadAhead[AFile];
    AVPacket* p = kept.front();
    kept.pop_front();
    ff::av_packet_move_ref(APacket, p);
    ff::av_packet_free(&p);
    return 0;
  }
  if (static_cast<size_t>(AFile) < FReadAheadEnd.size() && FReadAheadEnd[AFile]) return FReadAheadEnd[AFile];
  return ff::av_read_frame(E.Finput_files[AFile], APacket);
}

void TTranscodeRun::PrepareEncoding(int AIndex, TOutStream& AOst, TInStream& AIst) {
  AVCodecContext* enc = AOst.setup->enc;
  const AVCodecParameters* ipar = AIst.st->codecpar;
  switch (AOst.setup->type) {
    case AVMEDIA_TYPE_AUDIO:
      AIst.decoding_needed = 1;
      AOst.encoding_needed = 1;
      break;
    case AVMEDIA_TYPE_VIDEO: {
      if (enc->pix_fmt == AV_PIX_FMT_NONE)
        throw FFmpegException(std::string("Video pixel format is unknown, stream cannot be encoded"));
      // Nothing tells how large its pictures are (no data, or none that
      // decodes). A stream whose first picture lies past what opening the
      // file read has its size, and learns its format from that picture.
      if (ipar->width <= 0 || ipar->height <= 0) {
        LearnLateFormat(AIst);
        // A rate kept from the input, where the input told none but its
        // container's clock (90,000 a second), is the one its pictures
        // give: no encoder takes the clock.
        const AVRational clock = AIst.st->r_frame_rate, own = AIst.st->avg_frame_rate;
        if (enc->framerate.num == clock.num && enc->framerate.den == clock.den && clock.den > 0 &&
            av_q2d(clock) > 210 && own.num > 0 && own.den > 0 && av_q2d(own) <= 210) {
          enc->framerate = own;
          enc->time_base = AVRational{own.den, own.num};
        }
      }
      if (ipar->width <= 0 || ipar->height <= 0) throw FFmpegException(NothingToConvert(AOst, AIst));
      // Sizes are those of the picture turned upright.
      TVideoFilterParams turned;
      turned.in_w = ipar->width;
      turned.in_h = ipar->height;
      turned.rotation = DisplayRotation(AIst.st);
      int tw = 0, th = 0;
      TurnedSize(turned, tw, th);
      const int cw = tw - (E.Fframe_leftBand + E.Fframe_rightBand);
      const int ch = th - (E.Fframe_topBand + E.Fframe_bottomBand);
      if (enc->width <= 0 || enc->height <= 0) {
        enc->width = cw;
        enc->height = ch;
      }
      AVRational isar = ipar->sample_aspect_ratio;
      if (tw != ipar->width) std::swap(isar.num, isar.den);
      if (enc->sample_aspect_ratio.num == 0 && isar.num > 0 && isar.den > 0 && enc->width == cw && enc->height == ch)
        enc->sample_aspect_ratio = AOst.st->sample_aspect_ratio = isar;
      // The output shows the turned pictures as they are.
      if (turned.rotation != 0) ff::av_dict_set(&AOst.st->metadata, "rotate", nullptr, 0);
      if (E.FEnableFilter && !E.Fvfilters.empty()) {
        // The user's chain may change the size: the encoder takes the sink's.
        TVideoFilterParams g;
        g.in_w = ipar->width;
        g.in_h = ipar->height;
        g.rotation = turned.rotation;
        // The chain's size does not depend on the format, which may not be known yet.
        g.in_fmt = ipar->format != AV_PIX_FMT_NONE ? static_cast<AVPixelFormat>(ipar->format) : AV_PIX_FMT_YUV420P;
        g.crop_top = E.Fframe_topBand;
        g.crop_bottom = E.Fframe_bottomBand;
        g.crop_left = E.Fframe_leftBand;
        g.crop_right = E.Fframe_rightBand;
        g.out_w = enc->width;
        g.out_h = enc->height;
        g.out_fmt = enc->pix_fmt;
        g.sws_flags = E.Fsws_flags;
        g.user_filters = rtl::U8(E.Fvfilters);
        TVideoFilterGraph graph;
        std::string err;
        if (!graph.Build(g, err))
          throw FFmpegException(err.empty() ? std::string("Error opening filters!") : "Error opening filters: " + err);
        enc->width = graph.OutWidth();
        enc->height = graph.OutHeight();
      }
      AIst.decoding_needed = 1;
      AOst.encoding_needed = 1;
      break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
      AIst.decoding_needed = 1;
      AOst.encoding_needed = 1;
      break;
    default:
      throw FFmpegException(std::string("invalid codec_type of output stream"));
  }
  if (AOst.encoding_needed && (enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
    OpenPassLogFile(AIndex, AOst);
}

void TTranscodeRun::OpenPassLogFile(int AIndex, TOutStream& AOst) {
  std::string name = (E.Fpass_logfilename_prefix.empty() ? std::string("ffmpeg2pass") : E.Fpass_logfilename_prefix) +
                     "-" + std::to_string(AIndex) + ".log";
  if (name.size() > 1023) name.resize(1023);
  AVCodecContext* enc = AOst.setup->enc;
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    AOst.logfile = std::fopen(name.c_str(), "wb");
    if (!AOst.logfile) throw FFmpegException(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
    return;
  }
  uint8_t* buf = nullptr;
  int size = 0;
  const int r = ReadFileToBuffer(name, buf, size);
  if (r == -12)
    throw FFmpegException(FormatText(
        "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
  if (r < 0)
    throw FFmpegException(FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
  ff::av_freep(&enc->stats_in);
  enc->stats_in = reinterpret_cast<char*>(buf);
}

void TTranscodeRun::OpenEncoders() {
  for (size_t i = 0; i < FOst.size(); ++i) {
    TOutStream& ost = *FOst[i];
    if (!ost.encoding_needed || !ost.first_group) continue;
    AVCodecContext* enc = ost.setup->enc;
    const std::string type = TypeText(ost.setup->type);
    if (ost.setup->own_amrnb) {
      // Narrow-band speech through the engine's own encoder.
      enc->sample_rate = AmrNbSampleRate;
      enc->sample_fmt = AV_SAMPLE_FMT_S16;
      enc->frame_size = AmrNbFrameSize;
      enc->time_base = AVRational{1, AmrNbSampleRate};
      const int64_t rate = enc->bit_rate > 0 ? enc->bit_rate : 12200;
      try {
        ost.port = std::make_unique<TAmrNbEncoder>(rate);
      } catch (const rtl::Exception& e) {
        PrintStreamMapping();
        Fail(FormatText("Error while opening encoder for output stream #%d.%d (%s) - %s", ost.file_index,
                        ost.index, type.c_str(), rtl::U8(e.Message()).c_str()));
      }
      enc->bit_rate = AmrNbBitRateOfMode(static_cast<TAmrNbEncoder*>(ost.port.get())->Mode());
      AVCodecParameters* par = ost.st->codecpar;
      par->codec_type = AVMEDIA_TYPE_AUDIO;
      par->codec_id = AV_CODEC_ID_AMR_NB;
      par->sample_rate = AmrNbSampleRate;
      par->frame_size = AmrNbFrameSize;
      par->bit_rate = enc->bit_rate;
      par->format = AV_SAMPLE_FMT_S16;
      ff::av_channel_layout_uninit(&par->ch_layout);
      ff::av_channel_layout_default(&par->ch_layout, 1);
      ff::av_channel_layout_uninit(&enc->ch_layout);
      ff::av_channel_layout_default(&enc->ch_layout, 1);
      ost.st->time_base = enc->time_base;
      continue;
    }
    const AVCodec* codec = i < E.Foutput_codecs.size() ? E.Foutput_codecs[i] : nullptr;
    if (!codec) codec = ost.setup->codec;
    if (!codec) codec = ff::avcodec_find_encoder(enc->codec_id);
    if (!codec) {
      PrintStreamMapping();
      Fail(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)", enc->codec_id,
                      ost.file_index, ost.index, type.c_str()));
    }
    if (ost.setup->type == AVMEDIA_TYPE_SUBTITLE) {
      const AVCodecParameters* ipar = FIst[ost.source_index]->st->codecpar;
      enc->time_base = kMicro;
      if (enc->width <= 0) enc->width = ipar->width;
      if (enc->height <= 0) enc->height = ipar->height;
      // Text subtitle encoders start from the decoder's style header.
      if (ipar->extradata_size > 0 && !enc->subtitle_header) {
        enc->subtitle_header = static_cast<uint8_t*>(ff::av_mallocz(ipar->extradata_size + 1));
        if (enc->subtitle_header) {
          std::memcpy(enc->subtitle_header, ipar->extradata, ipar->extradata_size);
          enc->subtitle_header_size = ipar->extradata_size;
        }
      }
    }
    if (ost.setup->type == AVMEDIA_TYPE_VIDEO && FCodecThreads > 1) {
      enc->thread_count = FCodecThreads;
      enc->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    int r;
    {
      std::lock_guard<std::recursive_mutex> g(CodecLock);
      r = ff::avcodec_open2(enc, codec, nullptr);
      if (r >= 0) {
        ost.enc_ctx = enc;
        TCustomFFmpeg::AddCodecItem(E.FEncoderList, &ost);
      }
    }
    if (r < 0) {
      PrintStreamMapping();
      Fail(FormatText("Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect parameters such "
                      "as bit_rate, rate, width or height. Please check error log message to find out more detail "
                      "information.",
                      ost.file_index, ost.index, type.c_str()));
    }
    E.Fextra_size += enc->extradata_size;
    ff::avcodec_parameters_from_context(ost.st->codecpar, enc);
    ost.st->time_base = enc->time_base;
    if (ost.setup->type == AVMEDIA_TYPE_VIDEO) ost.st->avg_frame_rate = enc->framerate;
    ost.port = std::make_unique<TAVCodecPort>(enc);
  }
  // Streams of later join groups take the parameters of group 0.
  for (size_t i = 0; i < FOst.size(); ++i)
    if (!FOst[i]->first_group && FGroupSize > 0) {
      TOutStream& ost = *FOst[i];
      TOutStream& first = *FOst[i % FGroupSize];
      ost.port.reset();
      ost.enc_ctx = first.enc_ctx;
    }
}

void TTranscodeRun::OpenDecoders() {
  for (size_t i = 0; i < FIst.size(); ++i) {
    TInStream& ist = *FIst[i];
    if (!ist.decoding_needed) continue;
    const AVCodecParameters* par = ist.st->codecpar;
    const std::string type = TypeText(par->codec_type);
    const AVCodec* codec = i < E.Finput_codecs.size() ? E.Finput_codecs[i] : nullptr;
    if (!codec) codec = ff::avcodec_find_decoder(par->codec_id);
    if (!codec) {
      PrintStreamMapping();
      Fail(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)", par->codec_id, ist.file_index,
                      ist.index, type.c_str()));
    }
    ist.dec_ctx = ff::avcodec_alloc_context3(codec);
    ist.frame = ff::av_frame_alloc();
    if (!ist.dec_ctx || !ist.frame || ff::avcodec_parameters_to_context(ist.dec_ctx, par) < 0)
      throw FFmpegException(std::string("av_mallocz fail"));
    ist.dec_ctx->pkt_timebase = ist.st->time_base;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && FCodecThreads > 1) ist.dec_ctx->thread_count = FCodecThreads;
    AVDictionary* opts = nullptr;
    if (i < E.Finput_decoder_opts.size())
      for (const auto& [name, value] : E.Finput_decoder_opts[i]) ff::av_dict_set(&opts, name.c_str(), value.c_str(), 0);
    int r;
    {
      std::lock_guard<std::recursive_mutex> g(CodecLock);
      r = ff::avcodec_open2(ist.dec_ctx, codec, &opts);
      ff::av_dict_free(&opts);
      if (r >= 0) TCustomFFmpeg::AddCodecItem(E.FDecoderList, &ist);
    }
    if (r < 0) {
      PrintStreamMapping();
      Fail(FormatText("Error while opening decoder for input stream #%d.%d (%s)", ist.file_index, ist.index,
                      type.c_str()));
    }
  }
}

void TTranscodeRun::InitInputStreamTimestamps() {
  FTimeLine = std::make_unique<TInputTimeLine>(
      E, [this](int AIndex, AVPacket* APacket) { DeliverPacket(*FIst[AIndex], AIndex, APacket); });
  for (const TInFile& file : FInFiles) FTimeLine->AddInput(file.nb_streams);
  for (auto& p : FIst) {
    TInStream& ist = *p;
    const AVRational fr = ist.st->avg_frame_rate;
    const int delay = ist.dec_ctx ? ist.dec_ctx->has_b_frames : ist.st->codecpar->video_delay;
    ist.pts = fr.num ? -std::llrint(delay * 1000000.0 / av_q2d(fr)) : 0;
    ist.next_pts = AV_NOPTS_VALUE;
    ist.is_start = 1;
    FTimeLine->AddStream(ist.st, ist.file_index, !ist.discard, ist.pts);
  }
}

void TTranscodeRun::ApplyMetadataMaps() {
  for (int m = 0; m < E.Fnb_meta_data_maps; ++m) {
    const TAVMetaDataMap& map = E.Fmeta_data_maps[m];
    if (map.out_file < 0 || map.out_file >= OutputCount()) {
      PrintStreamMapping();
      Fail(FormatText("Invalid output file index %d map_meta_data(%d,%d)", map.out_file, map.out_file, map.in_file));
    }
    if (map.in_file < 0 || map.in_file >= E.Fnb_input_files) {
      PrintStreamMapping();
      Fail(FormatText("Invalid input file index %d map_meta_data(%d,%d)", map.in_file, map.out_file, map.in_file));
    }
    ff::av_dict_copy(&E.Foutput_files[map.out_file]->metadata, E.Finput_files[map.in_file]->metadata,
                     AV_DICT_DONT_OVERWRITE);
  }
}

void TTranscodeRun::CopyAllChapters() {
  for (int i = 0; i < E.Fnb_input_files; ++i) {
    AVFormatContext* is = E.Finput_files[i];
    if (!is->nb_chapters) continue;
    for (int j = 0; j < OutputCount(); ++j) {
      AVFormatContext* os = E.Foutput_files[j];
      for (unsigned c = 0; c < is->nb_chapters; ++c) {
        const AVChapter* in = is->chapters[c];
        const int64_t offset = ff::av_rescale_q(E.Fstart_time - E.Finput_files_ts_offset[i], kMicro, in->time_base);
        const int64_t limit = E.Frecording_time == INT64_MAX
                                  ? INT64_MAX
                                  : ff::av_rescale_q(E.Frecording_time, kMicro, in->time_base);
        if (in->end < offset) continue;
        if (limit != INT64_MAX && in->start > limit + offset) break;
        auto* out = static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter)));
        if (!out) throw FFmpegException(std::string("av_mallocz fail"));
        out->id = in->id;
        out->time_base = in->time_base;
        out->start = std::max<int64_t>(0, in->start - offset);
        out->end = std::min(limit, in->end - offset);
        ff::av_dict_copy(&out->metadata, in->metadata, 0);
        auto* table = static_cast<AVChapter**>(
            ff::av_realloc(os->chapters, sizeof(AVChapter*) * (os->nb_chapters + 1)));
        if (!table) {
          ff::av_dict_free(&out->metadata);
          ff::av_free(out);
          throw FFmpegException(std::string("av_realloc fail"));
        }
        os->chapters = table;
        os->chapters[os->nb_chapters++] = out;
      }
    }
  }
}

std::vector<AVFormatContext*> TTranscodeRun::UniqueOutputs() const {
  std::vector<AVFormatContext*> r;
  for (int i = 0; i < OutputCount(); ++i)
    if (E.Foutput_files[i] && std::find(r.begin(), r.end(), E.Foutput_files[i]) == r.end())
      r.push_back(E.Foutput_files[i]);
  return r;
}

void TTranscodeRun::WriteOutputHeaders() {
  const std::vector<AVFormatContext*> outs = UniqueOutputs();
  for (size_t i = 0; i < outs.size(); ++i) {
    AVDictionary* opts = nullptr;
    TOutputFile* f = E.OutputFile(static_cast<int>(i));
    if (f && f->muxer_opts) ff::av_dict_copy(&opts, f->muxer_opts, 0);
    const int r = ff::avformat_write_header(outs[i], &opts);
    ff::av_dict_free(&opts);
    if (r < 0) {
      PrintStreamMapping();
      // Most refusals are a codec the container cannot hold: name them all.
      std::string codecs;
      for (unsigned k = 0; k < outs[i]->nb_streams; ++k)
        codecs += std::string(k ? ", " : "") + ff::avcodec_get_name(outs[i]->streams[k]->codecpar->codec_id);
      Fail(ErrorText(FormatText("Could not write header for output file #%d (incorrect codec parameters ?) - "
                                "the %s container with %s",
                                static_cast<int>(i), outs[i]->oformat->name, codecs.c_str()),
                     r));
    }
  }
  bool allRtp = !outs.empty();
  for (AVFormatContext* oc : outs) allRtp = allRtp && std::strcmp(oc->oformat->name, "rtp") == 0;
  if (allRtp) {
    char sdp[2048] = {};
    ff::av_sdp_create(const_cast<AVFormatContext**>(outs.data()), static_cast<int>(outs.size()), sdp, sizeof sdp);
    std::string text(sdp);
    const auto b = text.find_first_not_of(" \t\r\n");
    const auto e = text.find_last_not_of(" \t\r\n");
    text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    LogText(&E, llInfo, "SDP:\r\n" + text);
  }
}

void TTranscodeRun::CreateStages() {
  for (size_t i = 0; i < FOst.size(); ++i) {
    TOutStream& ost = *FOst[i];
    const AVCodecContext* enc = ost.setup->enc;
    ost.writer = std::make_unique<TPacketWriter>(
        ost.oc, ost.st, ost.setup->bitstream_filters,
        ost.stream_copy ? "copy" : (enc->codec ? enc->codec->name : ff::avcodec_get_name(enc->codec_id)),
        E.Fexit_on_error, &E);
  }
  for (size_t i = 0; i < FOst.size(); ++i) {
    TOutStream& ost = *FOst[i];
    if (!ost.encoding_needed) continue;
    // Later join groups feed the encoders of group 0.
    TOutStream& owner = ost.first_group ? ost : *FOst[i % FGroupSize];
    AVCodecContext* enc = owner.setup->enc;
    TInStream& ist = *FIst[ost.source_index];
    TPacketSink sink = [this, &owner](AVPacket* p, AVRational tb) { owner.writer->Write(p, tb); };
    if (ost.setup->type == AVMEDIA_TYPE_AUDIO) {
      if (!ost.first_group) continue;
      TAudioOutputParams p = AudioParamsFromEncoder(enc, E.Faudio_sync_method, E.Faudio_drift_threshold);
      if (ost.setup->own_amrnb) {
        p.frame_size = AmrNbFrameSize;
        p.small_last_frame = false;
      }
      p.resample = E.Faudio_sync_method > 1 || enc->sample_rate != ist.st->codecpar->sample_rate;
      p.exit_on_error = E.Fexit_on_error;
      p.verbose = E.Fverbose;
      ost.audio = std::make_unique<TAudioOutput>(p, *ost.port, sink, &E);
    } else if (ost.setup->type == AVMEDIA_TYPE_VIDEO) {
      if (!ost.first_group) continue;
      const AVCodecParameters* ipar = ist.st->codecpar;
      TVideoOutputParams p;
      p.sync_method = E.Fvideo_sync_method;
      p.variable_fps = (ost.oc->oformat->flags & AVFMT_VARIABLE_FPS) != 0;
      p.input_times = PicturesKeepInputTimes(ost.oc->oformat->name);
      p.enc_tb = enc->time_base;
      p.start_time = E.Fstart_time;
      p.max_frames = E.Fmax_frames[AVMEDIA_TYPE_VIDEO];
      if (E.Frecording_time != INT64_MAX) p.end_time = E.Frecording_time + E.Fstart_time;
      p.input_end = FTimeLine->InputEnd(ist.file_index);
      p.held_to = [line = FTimeLine.get()] { return line->HeldTo(); };
      p.quality = (enc->flags & AV_CODEC_FLAG_QSCALE) ? enc->global_quality : 0;
      p.interlaced = (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) != 0;
      p.top_field_first = E.Ftop_field_first;
      p.me_threshold = E.Fme_threshold;
      p.verbose = E.Fverbose;
      p.pass_log = ost.logfile;
      p.enc = const_cast<AVCodecContext*>(enc);
      TVideoFilterParams g;
      g.in_w = ipar->width;
      g.in_h = ipar->height;
      g.in_fmt = static_cast<AVPixelFormat>(ipar->format);
      g.in_sar = ipar->sample_aspect_ratio;
      g.rotation = DisplayRotation(ist.st);
      g.crop_top = E.Fframe_topBand;
      g.crop_bottom = E.Fframe_bottomBand;
      g.crop_left = E.Fframe_leftBand;
      g.crop_right = E.Fframe_rightBand;
      g.out_w = enc->width;
      g.out_h = enc->height;
      g.out_fmt = enc->pix_fmt;
      g.sws_flags = E.Fsws_flags;
      if (E.FEnableFilter) g.user_filters = rtl::U8(E.Fvfilters);
      ost.video = std::make_unique<TVideoOutput>(p, g, *ost.port, sink, &E, [this] { return E.CheckPause(); });
      // A preview names the pictures pre-processed so far and the time of the
      // frame the encoder coded.
      TVideoOutput* video = ost.video.get();
      ost.video->OnEncoded = [this, video](const AVFrame* APicture, int64_t) {
        if (E.PostHooks().Bits)
          RunPostHooks(E, APicture, E.FHookFrameNumber,
                       video->LastCodedPtsUs != INT64_MIN ? video->LastCodedPtsUs : 0);
      };
    }
  }
}

void TTranscodeRun::PrintStreamMapping() {
  const std::vector<AVFormatContext*> outs = UniqueOutputs();
  for (size_t i = 0; i < outs.size(); ++i) ff::av_dump_format(outs[i], static_cast<int>(i), outs[i]->url, 1);
  if (E.Fverbose < 0) return;
  LogText(&E, llVerbose, "Stream mapping:");
  for (auto& p : FOst) {
    const TOutStream& ost = *p;
    if (ost.source_index < 0) continue;
    const TInStream& src = *FIst[ost.source_index];
    const std::string type = TypeText(ost.setup->type);
    LogText(&E, llVerbose,
            FormatText("  Stream #%d.%d -> #%d.%d (%s)", src.file_index, src.index, E.FJoinMode ? 0 : ost.file_index,
                       ost.index, type.c_str()));
    if (ost.sync_ist && ost.sync_ist != &src)
      LogText(&E, llVerbose,
              FormatText(" [sync #%d.%d (%s)]", ost.sync_ist->file_index, ost.sync_ist->index, type.c_str()));
  }
}

// ---------------------------------------------------------------------------
// Loop

int TTranscodeRun::ChooseInput() {
  double outMin = 1.0e100, inMin = 1.0e100;
  int file = -1;
  for (auto& p : FOst) {
    TOutStream& ost = *p;
    TInStream& ist = *FIst[ost.source_index];
    if (ist.is_past_recording_time || FNoPacket[ist.file_index]) continue;
    const double opts = ost.writer ? ost.writer->OutputTime() : 0;
    const double ipts = static_cast<double>(ist.pts);
    if (!FInFiles[ist.file_index].eof_reached) {
      if (ipts < inMin) {
        inMin = ipts;
        if (E.Finput_sync) file = ist.file_index;
      }
      if (opts < outMin) {
        outMin = opts;
        if (!E.Finput_sync) file = ist.file_index;
      }
    }
    const int type = ost.setup->type;
    const int64_t written = ost.video ? ost.video->frame_number : ost.frame_number;
    if (type >= 0 && type < 4 && E.Fmax_frames[type] <= written) return -1;
  }
  return file;
}

void TTranscodeRun::HandlePacket(int AFile, AVPacket* APacket) {
  if (E.Fdo_pkt_dump)
    ff::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, APacket, E.Fdo_hex_dump,
                         E.Finput_files[AFile]->streams[APacket->stream_index]);
  if (APacket->stream_index >= FInFiles[AFile].nb_streams) return;
  const int index = FInFiles[AFile].ist_index + APacket->stream_index;
  TInStream& ist = *FIst[index];
  if (ist.discard) return;
  FTimeLine->Receive(AFile, index, APacket);
}

void TTranscodeRun::DeliverPacket(TInStream& AIst, int AIndex, AVPacket* APacket) {
  const AVRational tb = AIst.st->time_base;
  if (E.Frecording_time != INT64_MAX && APacket->pts != AV_NOPTS_VALUE &&
      ff::av_compare_ts(APacket->pts, tb, E.Frecording_time + E.Fstart_time, kMicro) >= 0) {
    AIst.is_past_recording_time = 1;
    return;
  }
  if (ProcessInputPacket(AIst, AIndex, APacket) < 0) {
    const std::string msg = FormatText("Error while decoding stream #%d.%d (%s)", AIst.file_index, AIst.index,
                                       TypeText(AIst.st->codecpar->codec_type).c_str());
    if (E.Fexit_on_error) throw FFmpegException(msg);
    if (E.Fverbose >= 0) LogText(&E, llVerbose, msg);
  }
}

int TTranscodeRun::ProcessInputPacket(TInStream& AIst, int AIndex, const AVPacket* APacket) {
  if (AIst.next_pts == AV_NOPTS_VALUE) AIst.next_pts = AIst.pts;
  const AVRational tb = AIst.st->time_base;
  const AVCodecParameters* par = AIst.st->codecpar;
  // A decoded picture is timed by itself, or else by the picture before it:
  // never by the packet just sent, which a decoder holding pictures back
  // (its frame threads, one per free core) is ahead of.
  if (APacket && APacket->dts != AV_NOPTS_VALUE && (par->codec_type != AVMEDIA_TYPE_VIDEO || !AIst.decoding_needed))
    AIst.pts = AIst.next_pts = Clamp64(ToMicro128(APacket->dts, tb));

  if (!AIst.decoding_needed) {
    if (!APacket) return 0;
    AIst.pts = AIst.next_pts;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 && par->frame_size > 0) {
      AIst.next_pts = Clamp64(static_cast<i128>(AIst.next_pts) + 1000000LL * par->frame_size / par->sample_rate);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && APacket->duration > 0) {
      AIst.next_pts = Clamp64(static_cast<i128>(AIst.next_pts) + ff::av_rescale_q(APacket->duration, tb, kMicro));
    } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      if (APacket->duration > 0)
        AIst.next_pts = Clamp64(static_cast<i128>(AIst.next_pts) + ff::av_rescale_q(APacket->duration, tb, kMicro));
      else if (AIst.st->avg_frame_rate.num)
        AIst.next_pts = Clamp64(static_cast<i128>(AIst.next_pts) + std::llrint(1000000.0 / av_q2d(AIst.st->avg_frame_rate)));
    }
    if (E.Fstart_time == 0 || E.Fstart_time <= AIst.pts)
      for (auto& p : FOst)
        if (p->source_index == AIndex && p->stream_copy) CopyPacket(*p, AIst, APacket);
    return 0;
  }

  const int type = par->codec_type;
  if (type == AVMEDIA_TYPE_SUBTITLE) {
    if (!APacket) {
      DrainOutputs(AIndex);
      return 0;
    }
    AVSubtitle sub{};
    int got = 0;
    if (ff::avcodec_decode_subtitle2(AIst.dec_ctx, &sub, &got, const_cast<AVPacket*>(APacket)) < 0) return -1;
    if (got) {
      try {
        if (E.Fstart_time == 0 || E.Fstart_time <= AIst.pts) OutputSubtitle(AIst, AIndex, sub, APacket->pts);
      } catch (...) {
        ff::avsubtitle_free(&sub);
        throw;
      }
      ff::avsubtitle_free(&sub);
    }
    return 0;
  }
  if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) return -1;

  int r = ff::avcodec_send_packet(AIst.dec_ctx, APacket);
  bool failed = r < 0 && r != AVERROR_EOF;
  // Gives a decoded frame its time and hands it on.
  auto place = [&](AVFrame* f) {
    // The packets carry the input's offset already; decoded timestamps follow them.
    // A picture without a time of its own follows the one before it, by
    // that one's display time, or, after stills a regular time apart (a
    // slideshow), as far as they were apart; the first such starts at the
    // input's start (not before it, where the decoder's delay would put it:
    // it would never be shown).
    // The picture's own time as the time line placed its packet: where
    // the pictures' times do not rise the decoder's best guess would take
    // the packets' decoding times instead, the one just sent among them.
    const int64_t ts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
    const int64_t before = AIst.pts;
    const i128 irregular = static_cast<i128>(AIst.spacing) - AIst.spacing_before;
    const bool stills = AIst.spacing > AIst.frame_duration &&
                        (irregular < 0 ? -irregular : irregular) <= std::max<int64_t>(AIst.frame_duration, 1);
    const bool bySpacing = ts == AV_NOPTS_VALUE && type == AVMEDIA_TYPE_VIDEO && AIst.timed && stills;
    AIst.pts = ts != AV_NOPTS_VALUE ? Clamp64(ToMicro128(ts, tb))
               : type != AVMEDIA_TYPE_VIDEO ? AIst.next_pts
               : !AIst.timed                ? std::max(AIst.next_pts, FTimeLine->InputStart(AIst.file_index))
               : stills                     ? Clamp64(static_cast<i128>(before) + AIst.spacing)
                                            : AIst.next_pts;
    // A picture placed at or just before the one shown before it follows
    // that one: its own time was out of place and was mended from the
    // stream's least presentation delay, which a picture decoded before
    // pictures it is shown after (a P-picture and its B-pictures) exceeds.
    if (type == AVMEDIA_TYPE_VIDEO && ts != AV_NOPTS_VALUE && AIst.timed && AIst.frame_duration > 0 &&
        AIst.pts <= before && static_cast<i128>(before) - AIst.pts <= 4 * static_cast<i128>(AIst.frame_duration))
      AIst.pts = Clamp64(static_cast<i128>(before) + AIst.frame_duration);
    // Such a still lasts as long as those before it: no packet, no other
    // stream and no duration the demuxer guessed from the packets' times
    // reaches past it (the last still of a slideshow without sound).
    AIst.rhythm_end = bySpacing ? Clamp64(static_cast<i128>(AIst.pts) + AIst.spacing) : INT64_MIN;
    if (type == AVMEDIA_TYPE_VIDEO && AIst.timed) {
      AIst.spacing_before = AIst.spacing;
      AIst.spacing = Clamp64(static_cast<i128>(AIst.pts) - before);
    }
    AIst.timed = true;
    if (type == AVMEDIA_TYPE_AUDIO) {
      const int rate = f->sample_rate > 0 ? f->sample_rate : par->sample_rate;
      if (rate > 0) AIst.next_pts = Clamp64(static_cast<i128>(AIst.pts) + 1000000LL * f->nb_samples / rate);
      ApplyVolume(f, E.Faudio_volume);
    } else {
      AIst.quality = f->quality;
      int64_t d = f->pkt_duration > 0 ? ff::av_rescale_q(f->pkt_duration, tb, kMicro) : 0;
      if (d <= 0) {
        const AVRational fr = ff::av_guess_frame_rate(E.Finput_files[AIst.file_index], AIst.st, f);
        if (fr.num > 0 && fr.den > 0) d = std::llrint(1000000.0 / av_q2d(fr) * (1 + f->repeat_pict / 2.0));
      }
      AIst.frame_duration = d;
      AIst.next_pts = Clamp64(static_cast<i128>(AIst.pts) + d);
      // A picture whose packet carried no time reaches as far as the run
      // presents it: the time line's bound counts it there.
      if (ts == AV_NOPTS_VALUE) FTimeLine->Presented(AIndex, before, AIst.next_pts, !bySpacing);
    }
    if (E.Frate_emu) {
      const int64_t elapsed = ff::av_gettime() - AIst.start;
      if (AIst.pts - elapsed > 1000) std::this_thread::sleep_for(std::chrono::microseconds(AIst.pts - elapsed));
    }
    if (type == AVMEDIA_TYPE_VIDEO) PreProcessVideoFrame(E, f, AIst.pts);
    if (E.Fstart_time == 0 || E.Fstart_time <= AIst.pts) OutputFrame(AIst, AIndex, f);
    ff::av_frame_unref(f);
  };
  // Frames already decoded are still taken after a refused packet. While the
  // decoder is drained a damaged frame (the last one of a cut file) is
  // passed over: the frames behind it and the encoders' delayed packets
  // must still come out.
  int errorsInARow = 0;
  for (;;) {
    r = ff::avcodec_receive_frame(AIst.dec_ctx, AIst.frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      failed = true;
      if (APacket || ++errorsInARow > kMaxDrainErrors) break;
      continue;
    }
    errorsInARow = 0;
    if (type != AVMEDIA_TYPE_VIDEO) {
      place(AIst.frame);
      continue;
    }
    LookAhead(AIst, place);
  }
  if (!APacket) LookAhead(AIst, place, true);
  if (!APacket) DrainOutputs(AIndex);
  return failed ? -1 : 0;
}

template <typename TPlace>
void TTranscodeRun::LookAhead(TInStream& AIst, TPlace&& APlace, bool ADrain) {
  // A decoder hands pictures on in the order they are shown. Pictures
  // stamped further ahead of the picture before them than a picture lasts,
  // or further before it than a few pictures, followed by one stamped just
  // after that picture, were out of their place (a damaged or badly remuxed
  // time): they are spread between the two. So were pictures stamped ahead
  // whose next comes back among them, just where their rhythm puts it.
  // Pictures going on from such a time for as many as are looked ahead
  // moved there (a still, a clock going back). Only pictures stamped away
  // are held: the others are placed at once, as they come.
  const AVRational tb = AIst.st->time_base;
  // Only pictures stamped with times of their own tell (a decoder's best
  // guess for one without follows the packets' decoding times).
  auto micro = [&](const AVFrame* F) {
    return F->pts != AV_NOPTS_VALUE ? Clamp64(ToMicro128(F->pts, tb)) : AV_NOPTS_VALUE;
  };
  // Whether a picture stamped at ATime lies away from where the stream
  // stands: back by a few pictures at most, it follows the picture before it
  // anyway (placing it does so); further than the time line lets pass
  // unjudged, a still, a pause or a clock it took away lies there.
  auto away = [&](int64_t ATime) {
    const int64_t d = AIst.frame_duration;
    if (!AIst.timed || d <= 0 || ATime == AV_NOPTS_VALUE) return false;
    const i128 ahead = static_cast<i128>(ATime) - AIst.pts;
    return (ahead > 3 * static_cast<i128>(d) / 2 || ahead < -4 * static_cast<i128>(d)) &&
           (ahead < 0 ? -ahead : ahead) <= kPictureOutOfPlaceAtMost;
  };
  auto placeAll = [&] {
    while (!AIst.held.empty()) {
      AVFrame* f = AIst.held.front();
      AIst.held.pop_front();
      try {
        APlace(f);
      } catch (...) {
        ff::av_frame_free(&f);
        throw;
      }
      ff::av_frame_free(&f);
    }
  };
  if (ADrain) {
    placeAll();
    return;
  }
  const int64_t next = micro(AIst.frame);
  if (!AIst.held.empty()) {
    const int64_t before = AIst.pts, d = AIst.frame_duration;
    const int64_t first = micro(AIst.held.front()), last = micro(AIst.held.back());
    const i128 ahead = static_cast<i128>(first) - before, after = static_cast<i128>(next) - before;
    const i128 count = static_cast<i128>(AIst.held.size());
    const bool known = next != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE;
    // The picture after them presented before the last of them, just where
    // the stream's rhythm puts it after them all: their times cannot all
    // stand, and the stream never moved.
    const i128 offBeat = after - (count + 1) * d;
    const bool overlapped = known && ahead > 0 && static_cast<i128>(next) + d / 2 < last &&
                            (offBeat < 0 ? -offBeat : offBeat) <= d / 2;
    const bool comesBack = known && after > 0 && after <= (count + 4) * d &&
                           (ahead < 0 || static_cast<i128>(next) + d / 2 < first || overlapped);
    const bool goesOn = known && static_cast<i128>(next) > last && static_cast<i128>(next) - last <= 4 * static_cast<i128>(d);
    if (comesBack) {
      const i128 step = std::min<i128>(d, after / (count + 1));
      i128 k = 1;
      for (AVFrame* f : AIst.held) f->pts = Clamp64(FromMicro128(static_cast<i128>(before) + step * k++, tb));
      placeAll();
    } else if (!goesOn || AIst.held.size() >= kPicturesLookedAhead) {
      placeAll();
    }
  }
  if (AIst.held.empty() && !away(next)) {
    APlace(AIst.frame);
    return;
  }
  AVFrame* f = ff::av_frame_alloc();
  if (!f) throw FFmpegException(std::string("av_frame_alloc fail"));
  ff::av_frame_move_ref(f, AIst.frame);
  AIst.held.push_back(f);
}

void TTranscodeRun::OutputFrame(TInStream& AIst, int AIndex, AVFrame* AFrame) {
  for (size_t k = 0; k < FOst.size(); ++k) {
    if (FOst[k]->source_index != AIndex || !FOst[k]->encoding_needed) continue;
    TInStream& sync = FOst[k]->sync_ist ? *FOst[k]->sync_ist : AIst;
    // Later join groups feed the stages of group 0.
    TOutStream& ost = FOst[k]->first_group ? *FOst[k] : *FOst[k % FGroupSize];
    if (ost.video) {
      const int64_t before = ost.video->EncodedBytes;
      const int dup = ost.video->nb_frames_dup, drop = ost.video->nb_frames_drop;
      const std::string label = FormatText("#%d.%d", AIst.file_index, AIst.index);
      ost.video->Write(AFrame, sync.pts, label.c_str(), AIst.frame_duration, ReachedFor(sync));
      E.Fvideo_size += ost.video->EncodedBytes - before;
      E.Fnb_frames_dup += ost.video->nb_frames_dup - dup;
      E.Fnb_frames_drop += ost.video->nb_frames_drop - drop;
      if (ost.video->ShowDupOrDrop) {
        E.FShowDupOrDrop = true;
        ost.video->ShowDupOrDrop = false;
      }
      ost.frame_number = ost.video->frame_number;
      if (!E.Fvstats_filename.empty() && ost.video->LastFrameSize) {
        if (!E.Fvstats_file) {
          E.Fvstats_file = std::fopen(E.Fvstats_filename.c_str(), "w");
          if (!E.Fvstats_file) throw FFmpegException("fopen fail: " + E.Fvstats_filename);
        }
        WriteVideoStats(E.Fvstats_file, *ost.video, ost.setup->enc->time_base, E.Fvideo_size);
      }
    } else if (ost.audio) {
      const int64_t before = ost.audio->EncodedBytes;
      ost.audio->Write(AFrame, static_cast<double>(sync.pts - E.Fstart_time) / 1000000.0, sync.is_start);
      E.Faudio_size += ost.audio->EncodedBytes - before;
    }
  }
}

void TTranscodeRun::OutputSubtitle(TInStream& AIst, int AIndex, AVSubtitle& ASub, int64_t APts) {
  for (auto& p : FOst) {
    TOutStream& ost = *p;
    if (ost.source_index != AIndex || !ost.encoding_needed || !ost.enc_ctx) continue;
    TOutStream& owner = ost.first_group ? ost : *FOst[(&p - &FOst[0]) % FGroupSize];
    EncodeSubtitle(ost.enc_ctx, &ASub, APts, AIst.st->time_base, FSubtitleBuffer, SinkOf(owner), E.Fexit_on_error,
                   &E);
    ++ost.frame_number;
  }
}

void TTranscodeRun::CopyPacket(TOutStream& AOst, TInStream& AIst, const AVPacket* APacket) {
  const AVRational otb = AOst.st->time_base;
  const int64_t startOffset = ff::av_rescale_q(E.Fstart_time, kMicro, otb);
  if (AOst.frame_number == 0 && !(APacket->flags & AV_PKT_FLAG_KEY) && !E.Fcopy_initial_nonkeyframes) return;
  if (AOst.setup->type == AVMEDIA_TYPE_AUDIO)
    E.Faudio_size += APacket->size;
  else if (AOst.setup->type == AVMEDIA_TYPE_VIDEO)
    E.Fvideo_size += APacket->size;
  AVPacket* out = ff::av_packet_clone(APacket);
  if (!out) throw FFmpegException(std::string("av_mallocz fail"));
  const AVRational itb = AIst.st->time_base;
  out->pts = APacket->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(APacket->pts, itb, otb) - startOffset : AV_NOPTS_VALUE;
  out->dts = (APacket->dts != AV_NOPTS_VALUE ? ff::av_rescale_q(APacket->dts, itb, otb)
                                             : ff::av_rescale_q(AIst.pts, kMicro, otb)) -
             startOffset;
  out->duration = ff::av_rescale_q(APacket->duration, itb, otb);
  try {
    AOst.writer->Write(out, otb);
  } catch (...) {
    ff::av_packet_free(&out);
    throw;
  }
  ff::av_packet_free(&out);
  ++AOst.frame_number;
}

int64_t TTranscodeRun::ReachedFor(const TInStream& AIst) const {
  const int64_t reached = FTimeLine->ReachedBeside(FInFiles[AIst.file_index].ist_index + AIst.index);
  return AIst.rhythm_end == INT64_MIN ? reached : std::max(reached, AIst.rhythm_end);
}

void TTranscodeRun::DrainOutputs(int AIndex) {
  // Joined inputs share the encoders of group 0, which go on across inputs
  // and are drained once, after the last.
  if (E.FJoinMode && FIst[AIndex]->file_index + 1 < E.Fnb_input_files) return;
  for (size_t k = 0; k < FOst.size(); ++k) {
    if (FOst[k]->source_index != AIndex || !FOst[k]->encoding_needed) continue;
    TOutStream& ost = FOst[k]->first_group ? *FOst[k] : *FOst[k % FGroupSize];
    if (ost.drained) continue;
    ost.drained = true;
    if (ost.audio) {
      const int64_t before = ost.audio->EncodedBytes;
      ost.audio->Drain();
      E.Faudio_size += ost.audio->EncodedBytes - before;
    } else if (ost.video) {
      const int64_t before = ost.video->EncodedBytes;
      const int dup = ost.video->nb_frames_dup, drop = ost.video->nb_frames_drop;
      ost.video->Drain(ReachedFor(*FIst[AIndex]));
      E.Fvideo_size += ost.video->EncodedBytes - before;
      E.Fnb_frames_dup += ost.video->nb_frames_dup - dup;
      E.Fnb_frames_drop += ost.video->nb_frames_drop - drop;
      ost.frame_number = ost.video->frame_number;
    }
  }
}

void TTranscodeRun::EndOfInput(int AFile, bool& AStopLoop) {
  FTimeLine->EndOfInput(AFile);
  FInFiles[AFile].eof_reached = 1;
  if (E.Fopt_shortest && !E.FJoinMode) AStopLoop = true;
  if (!E.FJoinMode) return;
  // Join: drain this input, lay the next one after it on the time line.
  const int first = FInFiles[AFile].ist_index;
  for (int k = first; k < first + FInFiles[AFile].nb_streams; ++k) {
    TInStream& ist = *FIst[k];
    if (!ist.decoding_needed) continue;
    ProcessInputPacket(ist, k, nullptr);
    ff::avcodec_flush_buffers(ist.dec_ctx);
    ist.decoder_flushed = 1;
  }
  double endTime = 0.0;
  const size_t groupStart = static_cast<size_t>(AFile) * FGroupSize;
  for (size_t k = groupStart; k < groupStart + FGroupSize && k < FOst.size(); ++k) {
    TOutStream& owner = *FOst[k % FGroupSize];
    endTime = std::max(endTime, owner.writer->OutputTime());
    FOst[k]->show_fps = 0;
  }
  if (AFile + 1 >= E.Fnb_input_files) {
    AStopLoop = true;
    return;
  }
  E.Finput_files_ts_offset[AFile + 1] += std::llrint(endTime * 1000000.0);
}

void TTranscodeRun::ReportProgress(int AFileIndex, bool ALast) {
  AVFormatContext* oc = E.Foutput_files.empty() ? nullptr : E.Foutput_files[0];
  // The bytes written so far, those still in the write buffer included; at
  // the end the file's size when the muxer went back to patch a header.
  int64_t size = 0;
  if (oc && oc->pb) {
    size = std::max<int64_t>(0, ff::avio_seek(oc->pb, 0, SEEK_CUR));
    if (ALast) size = std::max(size, ff::avio_size(oc->pb));
  }
  std::vector<TProgressVideo> videos;
  std::vector<double> times;
  for (auto& p : FOst) {
    TOutStream& ost = *p;
    if (ost.setup->type == AVMEDIA_TYPE_VIDEO) {
      TOutStream& owner = ost.first_group || FGroupSize == 0 ? ost : *FOst[(&p - &FOst[0]) % FGroupSize];
      const int64_t frames = owner.video ? owner.video->frame_number : owner.frame_number;
      const float q = ost.stream_copy ? -1.0f : owner.video ? owner.video->LastQuality : -1.0f;
      TProgressVideo pv{frames, q, ost.show_fps == 1};
      if (owner.video && owner.video->MeasuresError()) {
        pv.psnr = true;
        pv.width = owner.video->Width();
        pv.height = owner.video->Height();
        // The whole run in the last report: the encoder's own sums where it
        // keeps them, else those of the coded pictures.
        const AVCodecContext* enc = owner.setup->enc;
        for (int j = 0; j < 3; ++j)
          pv.error[j] = !ALast ? owner.video->LastError[j]
                        : enc && enc->error[j] ? static_cast<double>(enc->error[j])
                                               : owner.video->TotalError[j];
      }
      videos.push_back(pv);
    }
  }
  // The time every output stream has reached: a stream that wrote nothing yet
  // (an encoder that holds frames back) holds it at 0; a stream whose input
  // has ended no longer holds it back, and once all have, the latest counts.
  // Joined inputs write through the streams of the first group.
  double ended = 0;
  for (auto& p : FOst) {
    TOutStream& ost = *p;
    if (!ost.writer || !ost.first_group) continue;
    const double t = ost.writer->OutputTime();
    if (ALast || FInFiles[FIst[ost.source_index]->file_index].eof_reached)
      ended = std::max(ended, t);
    else
      times.push_back(t);
  }
  if (times.empty()) times.push_back(ended);
  const double elapsed = static_cast<double>(ff::av_gettime() - FTimerStart) / 1000000.0;
  TProgressValues v =
      BuildProgress(videos, times, size, elapsed, ALast, E.Fnb_frames_dup, E.Fnb_frames_drop, E.Fqp_hist);
  if (v.skipped) return;
  // Never backwards within the run.
  v.time = FReportedTime = std::max(FReportedTime, v.time);
  const bool handler = static_cast<bool>(E.FOnProgress);
  if (handler || E.Fverbose > 0 || ALast) {
    if ((E.Fnb_frames_dup || E.Fnb_frames_drop) && E.FShowDupOrDrop && E.Fverbose >= 0 && handler) {
      E.FShowDupOrDrop = false;
      LogText(&E, llVerbose, v.text);
    }
    if (handler)
      E.FOnProgress(&E, AFileIndex, v.frame_number, static_cast<float>(v.fps), v.quality, v.bitrate, v.size,
                    static_cast<int64_t>(v.time * 1000000.0), E.FTotalOutputDuration);
    else if (E.Fverbose >= 0)
      LogText(&E, llVerbose, v.text);
  }
  if (ALast && E.Fverbose >= 0) {
    const double raw = static_cast<double>(E.Fvideo_size + E.Faudio_size + E.Fextra_size);
    LogText(&E, llVerbose,
            FormatText("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                       E.Fvideo_size / 1024.0, E.Faudio_size / 1024.0, E.Fextra_size / 1024.0,
                       raw > 0 ? (static_cast<double>(size) - raw) * 100.0 / raw : 0.0));
  }
}

void TTranscodeRun::WriteTrailers() {
  const std::vector<AVFormatContext*> outs = UniqueOutputs();
  for (size_t i = 0; i < outs.size(); ++i) {
    int r = ff::av_write_trailer(outs[i]);
    if (r >= 0 && outs[i]->pb) {
      ff::avio_flush(outs[i]->pb);
      if (outs[i]->pb->error < 0) r = outs[i]->pb->error;
    }
    // A full disk shows here at the latest: the run must not pass as finished.
    if (r < 0)
      throw FFmpegException(ErrorText(FormatText("Error writing output file #%d", static_cast<int>(i)), r));
  }
}

void TTranscodeRun::FailWithPlayablePart(const FFmpegException& AFailure) {
  // The run fails, but what it wrote is ended as at a stop (drained, its
  // trailer written), so that the part plays: the engine keeps it under a
  // free name. Where it cannot be ended, it is removed.
  try {
    for (int f = 0; f < E.Fnb_input_files; ++f) FTimeLine->EndOfInput(f);
    for (size_t i = 0; i < FIst.size(); ++i) {
      TInStream& ist = *FIst[i];
      if (ist.decoding_needed && !ist.decoder_flushed) ProcessInputPacket(ist, static_cast<int>(i), nullptr);
    }
    WriteTrailers();
    E.FFragmentPlayable = AnyStreamWritten();
  } catch (...) {
    E.FFragmentPlayable = false;
  }
  throw AFailure;
}

void TTranscodeRun::CloseCodecs() {
  for (auto& p : FOst) {
    TOutStream& ost = *p;
    if (!ost.enc_ctx || !ost.first_group) continue;
    ff::av_freep(&ost.enc_ctx->stats_in);
    std::lock_guard<std::recursive_mutex> g(CodecLock);
    ff::avcodec_close(ost.enc_ctx);
    TCustomFFmpeg::RemoveCodecItem(E.FEncoderList, &ost);
  }
  for (auto& p : FIst) {
    TInStream& ist = *p;
    if (!ist.dec_ctx) continue;
    std::lock_guard<std::recursive_mutex> g(CodecLock);
    TCustomFFmpeg::RemoveCodecItem(E.FDecoderList, &ist);
    ff::avcodec_free_context(&ist.dec_ctx);
  }
}

void TTranscodeRun::FreeStreamTables() {
  // Nothing listed may outlive its record: the engine closes what is left on
  // the lists after the run.
  for (auto& p : FOst) {
    if (!p->enc_ctx || !p->first_group) continue;
    std::lock_guard<std::recursive_mutex> g(CodecLock);
    ff::av_freep(&p->enc_ctx->stats_in);
    ff::avcodec_close(p->enc_ctx);
    TCustomFFmpeg::RemoveCodecItem(E.FEncoderList, p.get());
    p->enc_ctx = nullptr;
  }
  for (auto& p : FIst) {
    if (!p->dec_ctx) continue;
    std::lock_guard<std::recursive_mutex> g(CodecLock);
    TCustomFFmpeg::RemoveCodecItem(E.FDecoderList, p.get());
    ff::avcodec_free_context(&p->dec_ctx);
  }
  FOst.clear();
  FIst.clear();
  FInFiles.clear();
  for (auto& packets : FReadAhead)
    for (AVPacket*& p : packets) ff::av_packet_free(&p);
  FReadAhead.clear();
  if (FPkt) ff::av_packet_free(&FPkt);
}

bool TTranscodeRun::Run() {
  // Cores that no other conversion uses go to this one's video codecs.
  FCodecThreads = kCodecThreadsSeen
                      ? CodecThreadCount(UsableCores(), std::max(RunningTranscodes(), E.ExpectedConcurrentRuns))
                      : 1;
  FNoPacket.assign(static_cast<size_t>(std::max(E.Fnb_input_files, 1)), 0);
  BuildInputStreamTable();
  BuildOutputStreamTable();
  OpenEncoders();
  OpenDecoders();
  InitInputStreamTimestamps();
  ApplyMetadataMaps();
  CopyAllChapters();
  WriteOutputHeaders();
  CreateStages();
  PrintStreamMapping();

  FPkt = ff::av_packet_alloc();
  if (!FPkt) throw FFmpegException(std::string("av_mallocz fail"));
  FTimerStart = ff::av_gettime();
  int64_t lastReport = FTimerStart;
  int fileIndex = 0;
  FNoPacketCount = 0;
  bool stop = false;
  while (!stop) {
    if (E.CheckPause()) break;
    int f = E.FJoinMode ? fileIndex : ChooseInput();
    if (E.FJoinMode) {
      for (int k = fileIndex * FGroupSize; k < (fileIndex + 1) * FGroupSize && k < static_cast<int>(FOst.size()); ++k) {
        const int type = FOst[k]->setup->type;
        const TOutStream& owner = *FOst[k % FGroupSize];
        const int64_t written = owner.video ? owner.video->frame_number : owner.frame_number;
        if (type >= 0 && type < 4 && E.Fmax_frames[type] <= written) f = -1;
      }
    }
    if (f < 0) {
      if (E.FJoinMode || FNoPacketCount == 0) break;
      std::fill(FNoPacket.begin(), FNoPacket.end(), 0);
      FNoPacketCount = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    fileIndex = f;
    AVFormatContext* first = E.Foutput_files[0];
    if (E.Flimit_filesize && first->pb && ff::avio_seek(first->pb, 0, SEEK_CUR) > E.Flimit_filesize) break;
    const int r = ReadPacket(f, FPkt);
    if (r == AVERROR(EAGAIN)) {
      FNoPacket[f] = 1;
      ++FNoPacketCount;
      continue;
    }
    if (r < 0) {
      // A source that could not be read to its end (a stick pulled, a
      // broken disk) or got shorter meanwhile gives no complete output: the
      // run fails. A damaged file that simply ends gives what it holds.
      AVIOContext* pb = E.Finput_files[f]->pb;
      if (pb && pb->error < 0 && pb->error != AVERROR_EOF)
        FailWithPlayablePart(FFmpegException(
            rtl::Utf8ToString(ErrorText(FormatText("Error while reading input file #%d", f), pb->error)),
            {rfReadError, AVUNERROR(pb->error), {}}));
      if (E.InputGrew(f))
        FailWithPlayablePart(FFmpegException(rtl::Utf8ToString(FormatText("Input file #%d got longer while it was read", f)),
                                             {rfSourceGrew, 0, {}}));
      if (E.InputShrank(f))
        FailWithPlayablePart(FFmpegException(rtl::Utf8ToString(FormatText("Input file #%d got shorter while it was read", f)),
                                             {rfSourceShrank, 0, {}}));
      if (E.InputRewritten(f))
        FailWithPlayablePart(FFmpegException(
            rtl::Utf8ToString(FormatText("Input file #%d was written over or replaced while it was read", f)),
            {rfSourceShrank, 0, {}}));
      EndOfInput(f, stop);
      if (E.FJoinMode && !stop) fileIndex = f + 1;
      continue;
    }
    std::fill(FNoPacket.begin(), FNoPacket.end(), 0);
    FNoPacketCount = 0;
    try {
      HandlePacket(f, FPkt);
    } catch (...) {
      ff::av_packet_unref(FPkt);
      throw;
    }
    ff::av_packet_unref(FPkt);
    const int64_t now = ff::av_gettime();
    if (now - lastReport > E.ReportInterval) {
      lastReport = now;
      ReportProgress(fileIndex, false);
    }
  }

  // The end: drained and closed also after a stop, so the file is complete.
  for (int f = 0; f < E.Fnb_input_files; ++f) FTimeLine->EndOfInput(f);
  for (size_t i = 0; i < FIst.size(); ++i) {
    TInStream& ist = *FIst[i];
    if (ist.decoding_needed && !ist.decoder_flushed) ProcessInputPacket(ist, static_cast<int>(i), nullptr);
  }
  WriteTrailers();
  ReportProgress(-1, true);
  CloseCodecs();
  const bool broken = E.Broken();
  if (!broken) {
    CheckEveryStreamWritten();
  } else if (!AnyStreamWritten()) {
    // Stopped before anything was converted: there is nothing to keep, and a
    // file that stood in the output's place stays as it was.
    for (int i = 0; i < OutputCount(); ++i)
      if (TOutputFile* f = E.OutputFile(i)) f->remove_on_release = true;
  }
  return !broken;
}

bool TTranscodeRun::AnyStreamWritten() const {
  for (auto& p : FOst)
    if (p->first_group && p->writer && p->writer->Packets() > 0) return true;
  return false;
}

void TTranscodeRun::CheckEveryStreamWritten() {
  // A run that wrote no audio or video at all converted nothing and fails;
  // its output is not left behind. A stream that stayed empty beside others
  // that were written (a download cut after its first picture) is named in a
  // warning, and the output keeps what the others hold.
  std::vector<const TOutStream*> empty;
  bool anyWritten = false;
  for (auto& p : FOst) {
    const TOutStream& ost = *p;
    const int type = ost.setup->type;
    if (!ost.first_group || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)) continue;
    if (E.Fmax_frames[type] <= 0) continue;
    if (ost.writer && ost.writer->Packets() > 0)
      anyWritten = true;
    else
      empty.push_back(&ost);
  }
  if (empty.empty()) return;
  if (!anyWritten) {
    for (int i = 0; i < OutputCount(); ++i)
      if (TOutputFile* f = E.OutputFile(i)) f->remove_on_release = true;
    Fail(NothingToConvert(*empty.front(), *FIst[empty.front()->source_index]));
  }
  for (const TOutStream* ost : empty) LogText(&E, llWarning, NothingToConvert(*ost, *FIst[ost->source_index]));
}

std::string TTranscodeRun::NothingToConvert(const TOutStream& AOst, const TInStream& AIst) {
  return FormatText("Nothing could be converted for output stream #%d.%d (%s): input stream #%d.%d (%s) gave no "
                    "frame that could be decoded",
                    AOst.file_index, AOst.index, TypeText(AOst.setup->type).c_str(), AIst.file_index, AIst.index,
                    ff::avcodec_get_name(AIst.st->codecpar->codec_id));
}

std::atomic<int> GRunningTranscodes{0};

}  // namespace

int RunningTranscodes() { return GRunningTranscodes.load(); }

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
}

int CodecThreadCount(int ACores, int ARunning) {
  return std::clamp(ACores / std::max(ARunning, 1), 1, kMaxCodecThreads);
}

bool RunTranscode(TCustomFFmpeg& AEngine) {
  struct Running {
    Running() { ++GRunningTranscodes; }
    ~Running() { --GRunningTranscodes; }
  } running;
  TTranscodeRun run(AEngine);
  return run.Run();
}

}  // namespace engine
