// Targets (disc and camcorder parameter sets), stored and file presets, video
// statistics, bit-stream filters and the plain setters.
#include <cmath>
#include <cstdarg>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/FFmpeg.h"
#include "engine/Printf.h"
#include "engine/FFmpegLogger.h"
#include "engine/MyUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Strings.h"

namespace engine {

using rtl::String;

namespace {

// --- stored presets ------------------------------------------------------------
//
// The H.264 presets keep their names and intent; their lines are written in
// the option names the bound libx264 wrapper accepts (its own options such
// as coder, partitions, me_method, direct-pred, mixed-refs, weightb, 8x8dct,
// fast-pskip, wpredp and qp, beside the generic codec options).

using TLines = std::vector<std::pair<std::string, std::string>>;

// The base from which most stored presets are varied. The list is built on the first call and
// lives until the program ends, so returning a reference is fine. Each key must be one that
// SetPresetOption accepts, because ApplyPreset throws on the first line it cannot place.
const TLines& DefaultLines() {
  static const TLines lines = {
      {"coder", "1"},        {"flags", "+loop"},     {"cmp", "+chroma"},
      {"partitions", "i8x8,i4x4,p8x8,b8x8"},         {"me_method", "hex"},
      {"subq", "7"},         {"me_range", "16"},     {"g", "250"},
      {"keyint_min", "25"},  {"sc_threshold", "40"}, {"i_qfactor", "0.71"},
      {"b_strategy", "1"},   {"qcomp", "0.6"},       {"qmin", "10"},
      {"qmax", "51"},        {"qdiff", "4"},         {"bf", "3"},
      {"refs", "3"},         {"direct-pred", "1"},   {"trellis", "1"},
      {"mixed-refs", "1"},   {"weightb", "1"},       {"8x8dct", "1"},
      {"fast-pskip", "1"},   {"wpredp", "2"}};
  return lines;
}

// ABase with the keys of AChanges replaced (or appended when new).
TLines Vary(const TLines& ABase, const TLines& AChanges) {
  // Works on a copy, so the base list stays usable for other presets. Lines keep the order of the
  // base, with new keys at the end.
  TLines out = ABase;
  for (const auto& [k, v] : AChanges) {
    bool done = false;
    for (auto& line : out)
      if (line.first == k) {
        // Replaced in place, and the loop runs on, so a key that stood twice in the base would be
        // changed in both places. If AChanges names a key twice, the later value wins.
        line.second = v;
        done = true;
      }
    // For example, qp is not among the default lines, so the lossless presets get it as their last
    // line, while their qmin changes from 10 to 0 where it stands.
    if (!done) out.emplace_back(k, v);
  }
  return out;
}

// Writes the form that ApplyPreset reads back: one key=value pair per line, so {"bf", "0"} becomes
// "bf=0" and a line break. A key must not contain an equals sign, since the reader splits at the
// first one.
std::string Text(const TLines& ALines) {
  std::string t;
  for (const auto& [k, v] : ALines) t += k + "=" + v + "\n";
  return t;
}

// Maps full preset names to their text. The lambda runs once, on first use, and the language
// guards that initialisation when several threads arrive together.
const std::vector<std::pair<std::string, std::string>>& StoredPresetTable() {
  static const std::vector<std::pair<std::string, std::string>> table = [] {
    const TLines& def = DefaultLines();
    const TLines ultrafast = Vary(def, {{"coder", "0"}, {"flags", "-loop"}, {"partitions", "none"},
                                        {"me_method", "dia"}, {"subq", "0"}, {"sc_threshold", "0"},
                                        {"b_strategy", "0"}, {"bf", "0"}, {"refs", "1"},
                                        {"trellis", "0"}, {"mixed-refs", "0"}, {"weightb", "0"},
                                        {"8x8dct", "0"}, {"wpredp", "0"}});
    const TLines superfast = Vary(def, {{"partitions", "i8x8,i4x4"}, {"me_method", "dia"},
                                        {"subq", "1"}, {"refs", "1"}, {"trellis", "0"},
                                        {"mixed-refs", "0"}, {"weightb", "0"}, {"wpredp", "0"}});
    const TLines veryfast =
        Vary(def, {{"subq", "2"}, {"refs", "1"}, {"trellis", "0"}, {"mixed-refs", "0"}, {"wpredp", "0"}});
    const TLines faster = Vary(def, {{"subq", "4"}, {"refs", "2"}, {"mixed-refs", "0"}, {"wpredp", "1"}});
    const TLines fast = Vary(def, {{"subq", "6"}, {"refs", "2"}});
    // The slow presets form a chain: slower starts from slow, veryslow from slower and placebo
    // from veryslow. A change here reaches all of them, and the first-pass and lossless forms made
    // from them, unless a later step sets the same key. Placebo, for instance, has direct-pred 3
    // from slow, trellis 2 from slower, refs 16 from veryslow and its own bf 16.
    const TLines slow = Vary(def, {{"me_method", "umh"}, {"subq", "8"}, {"refs", "5"},
                                   {"b_strategy", "2"}, {"direct-pred", "3"}});
    const TLines slower = Vary(slow, {{"partitions", "all"}, {"subq", "9"}, {"refs", "8"}, {"trellis", "2"}});
    const TLines veryslow = Vary(slower, {{"subq", "10"}, {"me_range", "24"}, {"refs", "16"}, {"bf", "8"}});
    const TLines placebo = Vary(veryslow, {{"me_method", "tesa"}, {"bf", "16"}, {"fast-pskip", "0"}});
    // Starts from the defaults, not from slow, so changes to slow do not reach it.
    const TLines hq = Vary(def, {{"me_method", "umh"}, {"subq", "8"}, {"b_strategy", "2"},
                                 {"refs", "4"}, {"direct-pred", "3"}});
    // A first pass only gathers statistics: no partitions, the quickest search.
    auto firstpass = [](const TLines& ABase) {
      // Keys not named here, such as bf, b_strategy, g and the quantiser limits, stay as the base
      // preset has them.
      return Vary(ABase, {{"partitions", "none"}, {"me_method", "dia"}, {"subq", "2"},
                          {"refs", "1"}, {"trellis", "0"}, {"8x8dct", "0"}});
    };
    auto lossless = [](const TLines& ABase) {
      return Vary(ABase, {{"qmin", "0"}, {"qp", "0"}});
    };
    // Unlike the result of firstpass, this keeps the partitions and the 8x8dct setting of slow.
    const TLines slowfirstpass =
        Vary(slow, {{"me_method", "dia"}, {"subq", "2"}, {"refs", "1"}, {"trellis", "0"}});
    // Names must differ by more than case, as the lookup ignores case and takes the first match.
    // Entries given as a bare list, such as baseline, main and the ipod ones, do not start from
    // the defaults: they set their own few lines and leave other options alone.
    return std::vector<std::pair<std::string, std::string>>{
        {"libx264-baseline", Text({{"coder", "0"}, {"bf", "0"}, {"weightb", "0"}, {"8x8dct", "0"},
                                   {"wpredp", "0"}})},
        {"libx264-default", Text(def)},
        {"libx264-fast", Text(fast)},
        {"libx264-fast_firstpass", Text(firstpass(fast))},
        {"libx264-faster", Text(faster)},
        {"libx264-faster_firstpass", Text(firstpass(faster))},
        {"libx264-fastfirstpass", Text(firstpass(def))},
        {"libx264-hq", Text(hq)},
        {"libx264-ipod320", Text({{"coder", "0"}, {"bf", "0"}, {"weightb", "0"}, {"8x8dct", "0"},
                                  {"level", "13"}, {"maxrate", "768000"}, {"bufsize", "3000000"},
                                  {"wpredp", "0"}})},
        {"libx264-ipod640", Text({{"coder", "0"}, {"bf", "0"}, {"refs", "1"}, {"weightb", "0"},
                                  {"8x8dct", "0"}, {"level", "30"}, {"maxrate", "10000000"},
                                  {"bufsize", "10000000"}, {"wpredp", "0"}})},
        {"libx264-lossless_fast", Text(lossless(fast))},
        {"libx264-lossless_max", Text(lossless(placebo))},
        {"libx264-lossless_medium", Text(lossless(def))},
        {"libx264-lossless_slow", Text(lossless(slow))},
        {"libx264-lossless_slower", Text(lossless(slower))},
        {"libx264-lossless_ultrafast", Text(lossless(ultrafast))},
        {"libx264-main", Text({{"8x8dct", "0"}})},
        {"libx264-max", Text(placebo)},
        {"libx264-medium", Text(def)},
        {"libx264-medium_firstpass", Text(firstpass(def))},
        {"libx264-normal", Text(Vary(def, {{"subq", "6"}}))},
        {"libx264-placebo", Text(placebo)},
        {"libx264-placebo_firstpass", Text(Vary(placebo, {{"me_method", "dia"}, {"subq", "2"}}))},
        {"libx264-slow", Text(slow)},
        {"libx264-slow_firstpass", Text(firstpass(slow))},
        {"libx264-slower", Text(slower)},
        {"libx264-slower_firstpass", Text(firstpass(slower))},
        {"libx264-slowfirstpass", Text(slowfirstpass)},
        {"libx264-superfast", Text(superfast)},
        {"libx264-superfast_firstpass", Text(firstpass(superfast))},
        {"libx264-ultrafast", Text(ultrafast)},
        {"libx264-ultrafast_firstpass", Text(firstpass(ultrafast))},
        {"libx264-veryfast", Text(veryfast)},
        {"libx264-veryfast_firstpass", Text(firstpass(veryfast))},
        {"libx264-veryslow", Text(veryslow)},
        {"libx264-veryslow_firstpass", Text(Vary(veryslow, {{"me_method", "dia"}, {"subq", "2"}}))},
    };
  }();
  return table;
}

// The first three values index kFrameRates, so the two must keep the same order. nUnknown has no
// rate there and must be resolved before the table is read.
enum TNorm { nPAL, nNTSC, nFilm, nUnknown };
constexpr const char16_t* kFrameRates[] = {u"25", u"30000/1001", u"24000/1001"};

// Takes frames per second times 1000, rounded. 30000/1001 gives 29970 and 24000/1001 gives 23976,
// and both count as NTSC; nFilm is never found from a rate, it has to be asked for by name or as
// the default.
TNorm NormOfRate(int64_t AFr) {
  if (AFr == 25000) return nPAL;
  if (AFr == 29970 || AFr == 23976) return nNTSC;
  return nUnknown;
}

}  // namespace

// Ignores case. An empty result means that no such preset exists, which works because no entry in
// the table has an empty text.
String FindStoredPreset(const String& AName) {
  for (const auto& [name, text] : StoredPresetTable())
    if (rtl::SameText(rtl::Utf8ToString(name), AName)) return rtl::Utf8ToString(text);
  return String();
}

// The names carry their codec prefix, in the order of the table. ApplyPreset also takes the part
// after the prefix when the matching codec has been chosen.
std::vector<String> StoredPresetNames() {
  std::vector<String> names;
  for (const auto& entry : StoredPresetTable()) names.push_back(rtl::Utf8ToString(entry.first));
  return names;
}

// Sets codecs, format, picture and rate options for a disc or camcorder type. The norm is settled
// first: a named one wins, then the output frame rate, then the input video streams, then
// ADefaultNorm.
void TCustomFFmpeg::SetTarget(const String& AType, const String& ANorm, const String& ADefaultNorm) {
  // Matched exactly, in lower case. Any other text, such as the "auto" from SetTargetText, leads
  // to detection.
  TNorm norm = ANorm == u"pal" ? nPAL : ANorm == u"ntsc" ? nNTSC : ANorm == u"film" ? nFilm : nUnknown;
  if (norm == nUnknown) {
    // Checked before the division below. A norm given by name never gets here, so it does not
    // depend on the frame rate.
    if (Fframe_rate.den == 0) throw FFmpegException("frame_rate is invalid.");
    norm = NormOfRate(std::llrint(std::nearbyint(Fframe_rate.num * 1000.0 / Fframe_rate.den)));
    // The search stops at the first video stream whose rate is recognised; streams with another
    // rate, or with a zero denominator, are passed over.
    for (int j = 0; j < Fnb_input_files && norm == nUnknown; ++j) {
      AVFormatContext* ic = Finput_files[j];
      for (unsigned i = 0; i < ic->nb_streams && norm == nUnknown; ++i) {
        AVStream* st = ic->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        AVRational r = st->r_frame_rate;
        if (r.den) norm = NormOfRate(std::llrint(std::nearbyint(r.num * 1000.0 / r.den)));
      }
    }
    // From here on norm is a valid index into kFrameRates. A default that is neither film nor ntsc
    // means PAL.
    if (norm == nUnknown) norm = ADefaultNorm == u"film" ? nFilm : ADefaultNorm == u"ntsc" ? nNTSC : nPAL;
    if (Fverbose > 0)
      Log(llVerbose, FmtA("Assuming %s for target.", norm == nPAL ? "PAL" : "NTSC"));
  }
  // Film shares the picture sizes and the g value of NTSC and differs only in its rate: a film dvd
  // is 720x480 at 24000/1001.
  const bool pal = norm == nPAL;
  const String rate = kFrameRates[norm];
  auto generic = [this](const char* AName, const char* AValue) { SetGenericOption(AName, AValue); };
  auto aspect = [this](const char* AAssume, const char16_t* AValue) {
    // Zero stands for "not set", so an aspect ratio chosen before the target is kept.
    if (Fframe_aspect_ratio != 0) return;
    Log(llInfo, std::string("Assuming ") + AAssume + " for aspect ratio");
    SetAspectRatio(AValue);
  };

  if (AType == u"vcd") {
    SetVideoCodec(u"mpeg1video");
    SetAudioCodec(u"mp2");
    SetFormat(u"vcd");
    SetFrameSize(pal ? u"352x288" : u"352x240");
    SetFrameRate(rate);
    generic("g", pal ? "15" : "18");
    generic("b", "1150000");
    generic("maxrate", "1150000");
    generic("minrate", "1150000");
    generic("bufsize", "327680");
    generic("ab", "224000");
    Faudio_sample_rate = 44100;
    // Always stereo here, whereas svcd and dvd below only raise mono to stereo and leave other
    // channel counts alone.
    Faudio_channels = 2;
    generic("packetsize", "2324");
    generic("muxrate", "1411200");
    Fmux_preload = 0.44f;
    aspect("4:3", u"4:3");
  } else if (AType == u"svcd") {
    SetVideoCodec(u"mpeg2video");
    SetAudioCodec(u"mp2");
    SetFormat(u"svcd");
    SetFrameSize(pal ? u"480x576" : u"480x480");
    SetFrameRate(rate);
    generic("g", pal ? "15" : "18");
    generic("b", "2040000");
    generic("maxrate", "2516000");
    generic("minrate", "0");
    generic("bufsize", "1835008");
    // The scan offset is the MPEG-2 encoder's own option now.
    generic("scan_offset", "1");
    generic("ab", "224000");
    Faudio_sample_rate = 44100;
    generic("packetsize", "2324");
    if (Faudio_channels == 1) Faudio_channels = 2;
    aspect("4:3", u"4:3");
  } else if (AType == u"dvd") {
    SetVideoCodec(u"mpeg2video");
    SetAudioCodec(u"ac3");
    SetFormat(u"dvd");
    SetFrameSize(pal ? u"720x576" : u"720x480");
    SetFrameRate(rate);
    generic("g", pal ? "15" : "18");
    generic("b", "6000000");
    generic("maxrate", "9000000");
    generic("minrate", "0");
    generic("bufsize", "1835008");
    generic("packetsize", "2048");
    generic("muxrate", "10080000");
    generic("ab", "448000");
    Faudio_sample_rate = 48000;
    if (Faudio_channels == 1) Faudio_channels = 2;
    aspect("16:9", u"16:9");
  } else if (AType == u"dv" || AType == u"dv50") {
    SetFormat(u"dv");
    SetFrameSize(pal ? u"720x576" : u"720x480");
    // dv50 uses 4:2:2 for both norms; plain dv uses 4:2:0 for PAL and 4:1:1 otherwise. This branch
    // names no codecs, only the format.
    SetPixelFormat(AType == u"dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
    SetFrameRate(rate);
    Faudio_sample_rate = 48000;
    Faudio_channels = 2;
  } else {
    // Reached before any setter has run, so an unknown type leaves the settings as they were.
    throw FFmpegException("Unknown target type");
  }
}

// Splits an optional norm prefix from the type: "pal-dvd" becomes type "dvd" with norm "pal",
// while plain "dvd" keeps "auto" and has its norm detected, with NTSC as the fallback. Prefixes
// are matched in lower case only.
void TCustomFFmpeg::SetTargetText(const std::string& AValue) {
  String value = rtl::Trim(rtl::AnsiToString(AValue));
  String norm = u"auto";
  for (const char16_t* prefix : {u"pal-", u"ntsc-", u"film-"}) {
    String p = prefix;
    if (value.compare(0, p.size(), p) == 0) {
      // The norm is the prefix without its hyphen.
      norm = p.substr(0, p.size() - 1);
      value = value.substr(p.size());
      break;
    }
  }
  SetTarget(value, norm, u"ntsc");
}

// Returns false when the option is unknown or refused; ApplyPreset turns that into an exception
// naming the line.
bool TCustomFFmpeg::SetPresetOption(const std::string& AKey, const std::string& AValue, int AMediaType,
                                    const std::string& APreset, const std::string& ALine) {
  // Generic names are tried first, so a name known both as a generic and as a private option is
  // set as the generic one.
  if (IsGenericOptionName(AKey)) return SetGenericOption(AKey, AValue);
  if (!AnyPrivateClassKnows(AKey)) return false;
  // Private options are collected with their media type, and with the preset and line they came
  // from, instead of being set here.
  FPrivateOptions.push_back(TPrivateOption{AKey, AValue, AMediaType, true, APreset, ALine});
  return true;
}

// Finds the preset text among the stored presets or in a file, then applies it line by line. Lines
// take effect as they are read, so when a later one throws, the earlier ones stay applied.
void TCustomFFmpeg::ApplyPreset(const String& AOptionName, const String& AValue) {
  if (AOptionName.empty() || AValue.empty()) return;
  String presetName = AValue;
  String text;
  // The first letter of the option name steers everything below: f goes straight to a file, while
  // the other letters try the stored presets first.
  const char16_t kind = AOptionName[0];
  if (kind != u'f') {
    text = FindStoredPreset(AValue);
    if (text.empty()) {
      std::string codec;
      if (kind == u'v' && !Fvideo_codec_name.empty())
        codec = Fvideo_codec_name;
      else if (kind == u'a' && !Faudio_codec_name.empty())
        codec = Faudio_codec_name;
      else if (!Fsubtitle_codec_name.empty())
        codec = Fsubtitle_codec_name;
      // With libx264 as the video codec, "fast" is looked up as "libx264-fast". The longer name
      // also appears in the messages about bad lines.
      if (!codec.empty()) presetName = rtl::AnsiToString(codec) + u"-" + AValue;
      text = FindStoredPreset(presetName);
    }
  }
  if (text.empty()) {
    std::error_code ec;
    // The file is sought under the value as given, without the codec prefix.
    const std::filesystem::path path(rtl::StringToFileName(AValue));
    // With the error code passed in, a path that cannot be examined gives false instead of a
    // filesystem exception, so it ends in the same "not found" message as a missing file or a
    // directory.
    if (!std::filesystem::is_regular_file(path, ec))
      throw FFmpegException(FmtA("Preset \"%s\" not found", rtl::U8(AValue).c_str()));
    std::ifstream in(path, std::ios::binary);
    text = rtl::AnsiToString(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  text = rtl::Trim(text);
  // Pairs go before single carriage returns, so a Windows line end counts as one break, not two.
  text = rtl::StringReplace(text, u"\r\n", u"\n", {rtl::rfReplaceAll});
  text = rtl::StringReplace(text, u"\r", u"\n", {rtl::rfReplaceAll});

  const int mediaType = kind == u'a' ? AVMEDIA_TYPE_AUDIO
                        : kind == u's' ? AVMEDIA_TYPE_SUBTITLE
                                       : AVMEDIA_TYPE_VIDEO;
  const std::string preset8 = rtl::StringToAnsi(presetName);
  while (!text.empty()) {
    String line;
    // Takes the next line off the front of text; the loop ends because text gets shorter each
    // time.
    SplitFirst(text, u"\n", true, line);
    line = rtl::Trim(line);
    if (line.empty()) continue;
    // Only the first equals sign splits, so a value may contain more of them. Spaces next to the
    // sign stay part of the key or value.
    const size_t eq = line.find(u'=');
    const String key = eq == String::npos ? line : line.substr(0, eq);
    const String value = eq == String::npos ? String() : line.substr(eq + 1);
    const std::string line8 = rtl::StringToAnsi(line);
    // There is no comment syntax: a line without an equals sign, or with nothing on either side of
    // it, is an error.
    if (key.empty() || value.empty())
      throw FFmpegException(FmtA("%s: Invalid syntax: \"%s\"", preset8.c_str(), line8.c_str()));
    // The three codec keys are recognised in any case and go to the codec setters, not through
    // SetPresetOption.
    if (rtl::SameText(key, u"acodec")) {
      SetAudioCodec(value);
    } else if (rtl::SameText(key, u"vcodec")) {
      SetVideoCodec(value);
    } else if (rtl::SameText(key, u"scodec")) {
      SetSubtitleCodec(value);
    } else {
      const std::string key8 = rtl::StringToAnsi(key), value8 = rtl::StringToAnsi(value);
      if (!SetPresetOption(key8, value8, mediaType, preset8, line8))
        throw FFmpegException(FmtA("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                                  preset8.c_str(), line8.c_str(), key8.c_str(), value8.c_str()));
    }
  }
}

void TCustomFFmpeg::SetVideoStatsFile(const std::string& AName) { Fvstats_filename = AName; }

// Switching off clears the name, including one given through SetVideoStatsFile. Switching on
// replaces it with a name made from the local time, so 14:25:30 gives "vstats_142530.log".
void TCustomFFmpeg::SetVideoStats(bool AEnable) {
  Fvstats_filename.clear();
  if (!AEnable) return;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[16];
  strftime(stamp, sizeof stamp, "%H%M%S", &local);
  // GetExePath is joined without a separator, so it has to end with one for the log to land in
  // that folder.
  Fvstats_filename = FmtA("%svstats_%s.log", rtl::StringToAnsi(GetExePath()).c_str(), stamp);
}

void TCustomFFmpeg::AddBitstreamFilter(const String& AOptionName, const String& AValue) {
  // An empty value, or one with no name before the equals sign, is ignored without an error.
  if (AOptionName.empty() || AValue.empty() || AValue[0] == u'=') return;
  const std::string name = rtl::StringToAnsi(AValue.substr(0, AValue.find(u'=')));
  if (!ff::av_bsf_get_by_name(name.c_str()))
    throw FFmpegException(FmtA("Unknown bitstream filter %s", rtl::U8(rtl::Trim(AValue)).c_str()));
  // Options starting with v or a pick the video or audio chain, and any other letter the subtitle
  // chain. Filters are kept in the order they were added.
  std::vector<std::string>& chain = AOptionName[0] == u'v'   ? Fvideo_bitstream_filters
                                    : AOptionName[0] == u'a' ? Faudio_bitstream_filters
                                                             : Fsubtitle_bitstream_filters;
  chain.push_back(name);
}

void TCustomFFmpeg::SetStartTime(int64_t AValue) {
  // AV_NOPTS_VALUE means "no time given" and leaves the earlier value; negative times are
  // accepted.
  if (AValue != AV_NOPTS_VALUE) Fstart_time = AValue;
}

void TCustomFFmpeg::SetProgramID(int AValue) {
  // Zero is a valid id; negative values leave the earlier choice in place.
  if (AValue >= 0) Fopt_programid = AValue;
}

void TCustomFFmpeg::SetAudioVolume(int AValue) {
  // Zero is accepted as a volume, while negative values are ignored.
  if (AValue >= 0) Faudio_volume = AValue;
}

void TCustomFFmpeg::SetMuxMaxDelay(float AValue) {
  // Zero is ignored too, so a delay once set cannot be cleared through this setter. SetMuxPreload
  // follows the same rule.
  if (AValue > 0) Fmux_max_delay = AValue;
}

void TCustomFFmpeg::SetMuxPreload(float AValue) {
  if (AValue > 0) Fmux_preload = AValue;
}

// Takes no lock itself; SetPostHooksLocked is the form for callers that do not hold PostHookLock.
void TCustomFFmpeg::SetPostHooks(TPostHooks AHooks) {
  if (AHooks == FPostHooks) return;
  // The previewer is released only when preview goes from on to off; changes to other hooks leave
  // it alone.
  if (FPostHooks.Contains(phPreview) && !AHooks.Contains(phPreview)) FPostContext.Previewer.reset();
  FPostHooks = AHooks;
}

void TCustomFFmpeg::SetPostHooksLocked(TPostHooks AHooks) {
  // The mutex has to be recursive: SetPreviewAll and SetPreviewBitmapAll already hold it in the
  // same thread when they call this, so that reading the old hooks and storing the new ones is one
  // step.
  std::lock_guard<std::recursive_mutex> g(PostHookLock());
  SetPostHooks(AHooks);
}

TPostHooks TCustomFFmpeg::PostHooks() const {
  // Returns a copy made under the lock, so the hooks may have changed again by the time the caller
  // looks at it.
  std::lock_guard<std::recursive_mutex> g(PostHookLock());
  return FPostHooks;
}

}  // namespace engine
