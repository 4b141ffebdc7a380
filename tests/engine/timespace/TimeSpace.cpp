#include "tests/engine/timespace/TimeSpace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/tables/ProfileTables.h"
#include "engine/FFEntries.h"
#include "engine/FFmpegVCL.h"
#include "engine/TranscodeCommon.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "tests/engine/ProbeHere.h"
#include "tests/support/ChildProcess.h"

extern char** environ;

namespace timespace {

namespace {

constexpr double kRate = 25.0;  // the pictures' own rate
// Recordings made by an earlier way of making them are made again.
constexpr const char* kMade = "made 4";
// A fault at the end further ahead than this is one on its size alone; up
// to it the packets are those of a still (or a hole of the sound) near the
// end.
constexpr double kLongestStill = 600.0;
// FlvTags: every tag of the file.
constexpr int kEveryTag = 1 << 30;
// Where a transport stream's writer that keeps 32 of its clock's 33 bits
// wraps (seconds): a fault whose clock is 'w' puts every time past it back
// by as much.
constexpr double kWrap32 = 4294967296.0 / 90000.0;

struct TContainerInfo {
  const char* Name;
  const char* Ext;
  const char* Muxer;
  std::vector<const char*> Codecs;
  std::vector<const char*> Sounds;
};

const TContainerInfo& Info(int AContainer) {
  static const TContainerInfo infos[kContainers] = {
      {"MP4", "mp4", "mp4", {"h264", "mpeg4"}, {"aac"}},
      {"MOV", "mov", "mov", {"h264", "mpeg4"}, {"aac"}},
      {"MKV", "mkv", "matroska", {"h264", "mpeg4"}, {"aac", "libmp3lame"}},
      {"WebM", "webm", "webm", {"vp8"}, {"libvorbis", "libopus"}},
      {"FLV", "flv", "flv", {"flv1", "h264"}, {"aac", "libmp3lame"}},
      {"MPEG-TS", "ts", "mpegts", {"h264", "mpeg2"}, {"aac", "mp2"}},
      {"MPEG-PS", "mpg", "mpeg", {"mpeg2"}, {"mp2"}},
      {"AVI", "avi", "avi", {"mpeg4"}, {"libmp3lame", "pcm_s16le"}},
      {"NUT", "nut", "nut", {"h264", "mpeg4"}, {"pcm_s16le", "mp2"}},
      {"Ogg", "ogg", "ogg", {"theora"}, {"libvorbis"}},
      {"MTS", "mts", "mpegts", {"h264"}, {"ac3", "aac"}},
  };
  return infos[AContainer];
}

std::string Fmt(const char* AFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* AFormat, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, AFormat);
  vsnprintf(buf, sizeof buf, AFormat, ap);
  va_end(ap);
  return buf;
}

// Seconds on the pictures' grid.
double Grid(double ASeconds) { return std::round(ASeconds * kRate) / kRate; }

class TRng {
 public:
  explicit TRng(uint64_t ASeed) : G(ASeed) {}
  double U() { return std::uniform_real_distribution<double>(0.0, 1.0)(G); }
  int I(int AFrom, int ATo) { return std::uniform_int_distribution<int>(AFrom, ATo)(G); }
  double Log(double AFrom, double ATo) { return std::exp(std::log(AFrom) + U() * (std::log(ATo) - std::log(AFrom))); }
  bool Chance(double AP) { return U() < AP; }
  template <class T>
  T Pick(const std::vector<T>& AItems) {
    return AItems[static_cast<size_t>(I(0, static_cast<int>(AItems.size()) - 1))];
  }
  int Weighted(const std::vector<double>& AWeights) {
    double sum = 0;
    for (double w : AWeights) sum += w;
    double x = U() * sum;
    for (size_t i = 0; i < AWeights.size(); ++i) {
      if (x < AWeights[i]) return static_cast<int>(i);
      x -= AWeights[i];
    }
    return static_cast<int>(AWeights.size()) - 1;
  }

 private:
  std::mt19937_64 G;
};

// A tool run without a shell; false unless it exits with 0 within
// ATimeoutSeconds (then it is killed). One found on PATH (ffmpeg, the shell)
// is not ours, and runs in the environment of testsupport::ToolEnvironment; a
// program named by its path (a converter) keeps the test's.
bool RunTool(const std::vector<std::string>& AArgs, double ATimeoutSeconds = 300, std::string* AError = nullptr,
             std::string* AOutput = nullptr) {
  const bool tool = AArgs[0].find('/') == std::string::npos;
  std::vector<std::string> env = tool ? testsupport::ToolEnvironment() : std::vector<std::string>{};
  const std::vector<char*> envp = testsupport::ArgPointers(env);
  static std::atomic<unsigned> runs{0};
  const unsigned run = runs.fetch_add(1);
  const std::string errFile = std::filesystem::temp_directory_path() / Fmt("tvl-space-%d-%u.err", getpid(), run);
  const std::string outFile = AOutput ? std::string(std::filesystem::temp_directory_path() /
                                                    Fmt("tvl-space-%d-%u.out", getpid(), run))
                                      : std::string("/dev/null");
  // The tool ends with the test or bench that runs it, however that ends.
  testsupport::TStreams streams;
  streams.Null(0).Open(1, outFile, O_WRONLY | O_CREAT | O_TRUNC).Open(2, errFile, O_WRONLY | O_CREAT | O_TRUNC);
  const pid_t pid = testsupport::Spawn(AArgs[0], AArgs, streams, tool ? envp.data() : nullptr);
  if (pid < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ATimeoutSeconds);
  int status = 0;
  bool done = false;
  while (!done) {
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      done = true;
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (AError) *AError = "killed after its wait";
      std::filesystem::remove(errFile);
      if (AOutput) std::filesystem::remove(outFile);
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (AError) {
    std::ifstream in(errFile);
    *AError = std::string(std::istreambuf_iterator<char>(in), {});
    if (AError->size() > 300) AError->resize(300);
  }
  std::filesystem::remove(errFile);
  if (AOutput) {
    std::ifstream in(outFile);
    *AOutput = std::string(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(outFile);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Num(double AValue) { return Fmt("%.6g", AValue); }

}  // namespace

const char* ContainerName(int AContainer) { return Info(AContainer).Name; }

const char* ShapeName(int AShape) {
  static const char* names[kShapes] = {"plain",
                                       "still at the start",
                                       "still in the middle",
                                       "still near the end",
                                       "slideshow, fixed rate",
                                       "slideshow, variable rate",
                                       "pictures starting late",
                                       "two recordings joined",
                                       "clock restarting",
                                       "clock wrapping",
                                       "fault: one picture",
                                       "fault: a run of pictures",
                                       "fault: first packets ahead",
                                       "fault: last packets ahead",
                                       "fault: two faults",
                                       "cut without re-encoding"};
  return names[AShape];
}

const char* ToolName(int ATool) {
  static const char* names[kTools] = {"the command line", "a cut of the command line", "mkvmerge", "GStreamer",
                                      "the command line, fragmented", "VLC",
                                      "the command line's stream copy", "the command line's concat of two pieces"};
  return names[ATool];
}

const char* SoundName(int ASound) {
  static const char* names[kSounds] = {"no sound", "sound alike", "sound shorter", "sound longer", "sound late",
                                       "sound with a hole"};
  return names[ASound];
}

std::string TSpec::Text() const {
  std::string t = Name.empty() ? std::string() : "[" + Name + "] ";
  t += Fmt("%s %s/%s", ContainerName(Container), ShapeName(Shape), Codec.c_str());
  if (BFrames) t += Fmt(" bf%d%s", BFrames, Pyramid ? (Strict ? " strict pyramid" : " pyramid") : "");
  if (OpenGop) t += " open-gop";
  if (Gop > 0) t += Fmt(" GOP %.2f s", Gop);
  t += Fmt(" %d pictures", Pictures);
  if (ClockAt > 0) t += Fmt(" clock at %.2f s", ClockAt);
  if (Shape == sCut) t += Fmt(" cut at %.3f s", CutAt);
  if (Start > 0) t += Fmt(" from %.2f s", Start);
  for (const auto& [at, gap] : Gaps) t += Fmt(" gap %.2f s at %d", gap, at);
  if (Pictures2) t += Fmt(" then %d pictures, clock %.2f s", Pictures2, Clock2);
  if (WrapIn >= 0) t += Fmt(" wrapping at %.2f s", WrapIn);
  t += Fmt("; %s", SoundName(Sound));
  if (Sound != aNone) t += Fmt(" %s %.2f-%.2f s", SoundCodec.c_str(), SoundFrom, SoundTo);
  if (Sound == aHoles) t += Fmt(" hole %.2f s at %.2f", HoleLength, HoleAt);
  if (Quantiser) t += Fmt("; q %d", Quantiser);
  if (FlvTags >= kEveryTag)
    t += Fmt("; every %s tag %d s later", FlvStreams == '*' ? "video and sound" : "video", FlvSeconds);
  else if (FlvTags)
    t += Fmt("; first %d %s tags %d s later", FlvTags, FlvStreams == '*' ? "video and sound" : "video", FlvSeconds);
  if (SelectEvery) t += Fmt("; every %dth picture", SelectEvery);
  if (!Setts.empty()) t += "; setts " + Setts;
  for (const TFault& f : Faults)
    t += Fmt("; %c packets %d..+%d %s by %.3f s (%c)", f.Stream, f.First, f.Count, f.Offset < 0 ? "early" : "late",
             std::fabs(f.Offset), f.Clock);
  if (Tool == tMkvmerge) t += Fmt("; by mkvmerge from %s%s", ContainerName(ToolFrom), Pictures2 ? ", appended" : "");
  if (MkvSync) t += Fmt(" with the sound %d ms later", MkvSync);
  else if (Tool == tGStreamer || Tool == tFragmented || Tool == tVlc || Tool == tCopy)
    t += Fmt("; by %s", ToolName(Tool));
  else if (Tool == tConcat)
    t += Fmt("; by %s cut at %.2f s", ToolName(Tool), CutAt);
  t += Fmt("; profile %d", Profile);
  if (Indistinguishable) t += "; indistinguishable";
  return t;
}

// ---------------------------------------------------------------------------
// The space

namespace {

// What a container carries of a fault: the times each packet of the stream
// has of its own. MP4 and MOV keep each sample's length (a decoding time
// that comes back moves every sample after it) and its presentation
// offset; Matroska, WebM and NUT keep presentation times alone; FLV a
// decoding time per tag and, for H.264, a presentation offset; MPEG-TS and
// MPEG-PS both per picture, sound by packets of several frames; AVI no time
// at all (a packet's place is its time); Ogg a time per page.
std::vector<char> ClocksCarried(const TSpec& S, char AStream, int AShape) {
  const bool video = AStream == 'v';
  const bool atEnd = AShape == fLastAhead;
  switch (S.Container) {
    case cMP4:
    case cMOV:
      if (atEnd) return {'b'};
      return video ? std::vector<char>{'p'} : std::vector<char>{};
    case cMKV:
    case cWebM:
    case cNUT:
      return {'b'};
    case cFLV:
      return video && S.Codec == "h264" ? std::vector<char>{'p', 'd', 'b', 'b'} : std::vector<char>{'b'};
    case cTS:
    case cMTS:
    case cPS:
      if (!video) return atEnd || AShape == fFirstAhead ? std::vector<char>{'b'} : std::vector<char>{};
      return S.BFrames ? std::vector<char>{'p', 'd', 'b', 'b'} : std::vector<char>{'b'};
    case cAVI:
      return atEnd ? std::vector<char>{'b'} : std::vector<char>{};
    default:
      return {};
  }
}

// AWide: offsets from a tenth of a second to hours in bands, the first
// packets a run of up to six, with those between 10 and 60 minutes as
// likely as any (the space of real tools); else as earlier rounds drew
// them.
void DrawFaults(TSpec& s, TRng& rng, bool AWide = false) {
  auto offset = [&](double AFrom, double ATo) { return rng.Log(AFrom, ATo); };
  auto wide = [&]() {
    switch (rng.Weighted({0.25, 0.3, 0.12, 0.23, 0.1})) {
      case 0: return offset(0.1, 1.0);
      case 1: return offset(1.0, 10.0);
      case 2: return offset(10.0, 600.0);
      case 3: return offset(600.0, 3600.0);
      default: return offset(3600.0, 10800.0);
    }
  };
  auto pickClock = [&](char AStream, int AShape) {
    const std::vector<char> clocks = ClocksCarried(s, AStream, AShape);
    return clocks.empty() ? '\0' : rng.Pick(clocks);
  };
  auto pickStream = [&](int AShape, bool AEvery) {
    std::vector<char> streams;
    for (char c : AEvery ? std::vector<char>{'v', 'a', '*'} : std::vector<char>{'v', 'v', 'v', 'a'}) {
      if (c != 'v' && s.Sound == aNone) continue;
      if (pickClock(c == '*' ? 'a' : c, AShape) == '\0') continue;
      streams.push_back(c);
    }
    return streams.empty() ? '\0' : rng.Pick(streams);
  };
  auto onePicture = [&](int ACount, int AShape) {
    TFault f;
    f.Stream = pickStream(AShape, false);
    if (!f.Stream) return f;
    f.Clock = pickClock(f.Stream, AShape);
    f.Count = ACount;
    f.First = rng.I(s.Pictures / 5, s.Pictures * 3 / 5);
    const bool early = rng.Chance(0.3);
    // Mostly seconds; some minutes and hours.
    const double size = AWide ? wide() : rng.Chance(0.7) ? offset(0.2, 10.0) : offset(10.0, 10800.0);
    f.Offset = early ? -std::min(size, f.First / kRate * 0.9 + 0.2) : size;
    return f;
  };
  switch (s.Shape) {
    case fOnePicture:
      s.Faults.push_back(onePicture(1, s.Shape));
      break;
    case fRun:
      s.Faults.push_back(onePicture(static_cast<int>(std::lround(rng.Log(2.0, 64.0))), s.Shape));
      break;
    case fFirstAhead:
    case fLastAhead: {
      TFault f;
      f.Stream = pickStream(s.Shape, true);
      if (f.Stream) f.Clock = pickClock(f.Stream == '*' ? 'a' : f.Stream, s.Shape);
      f.Count = rng.I(1, AWide ? 6 : 5);
      if (s.Shape == fFirstAhead) {
        f.First = 0;
        f.Offset = AWide ? std::max(wide(), 0.3) : rng.Chance(0.5) ? offset(1.5, 60.0) : offset(60.0, 10800.0);
      } else {
        f.First = -f.Count;
        f.Offset = AWide ? std::max(wide(), 1.5)
                   : rng.Chance(0.4) ? offset(1.5, kLongestStill) : offset(kLongestStill * 1.2, 10800.0);
        s.Indistinguishable = f.Offset <= kLongestStill;
      }
      s.Faults.push_back(f);
      break;
    }
    case fTwoFaults: {
      TFault a = onePicture(rng.Chance(0.5) ? 1 : rng.I(2, 8), s.Shape);
      TFault b = onePicture(rng.Chance(0.5) ? 1 : rng.I(2, 8), s.Shape);
      b.Stream = a.Stream;
      b.Clock = a.Clock;
      if (b.First < a.First) std::swap(a.First, b.First);
      b.First = std::max(b.First, a.First + a.Count + 5);
      if (b.First + b.Count >= s.Pictures) b.First = std::max(a.First + a.Count + 1, s.Pictures - b.Count - 2);
      // Different offsets.
      b.Offset = a.Offset * (rng.Chance(0.5) ? 1.7 : -0.6);
      if (std::fabs(b.Offset) < 0.2) b.Offset = b.Offset < 0 ? -0.2 : 0.2;
      if (b.Offset < 0) b.Offset = -std::min(-b.Offset, b.First / kRate * 0.9 + 0.2);
      s.Faults = {a, b};
      break;
    }
    default:
      break;
  }
  // A fault the container carries in no way.
  for (const TFault& f : s.Faults)
    if (!f.Stream || !f.Clock) s.Faults.clear();
  // Sound faults fall on its packets: about 47 a second.
  for (TFault& f : s.Faults)
    if (f.Stream == 'a' && f.First > 0) f.First = f.First * 47 / 25;
}

}  // namespace

namespace {

// The sound beside the pictures, stills, slideshows, late pictures, joins
// and wraps of a drawn shape; how long the pictures last.
double DrawTimes(TSpec& s, TRng& rng, const TContainerInfo& info) {
  // The sound beside the pictures.
  s.Sound = rng.Weighted({0.2, 0.35, 0.1, 0.1, 0.1, 0.15});
  s.SoundCodec = rng.Pick(info.Sounds);
  const double length = s.Pictures / kRate;
  switch (s.Shape) {
    case sStillStart:
    case sStillMiddle:
    case sStillEnd: {
      const double still = Grid(rng.Log(1.0, 180.0));
      const int at = s.Shape == sStillStart   ? 1
                     : s.Shape == sStillMiddle ? rng.I(s.Pictures / 3, 2 * s.Pictures / 3)
                                               : s.Pictures - rng.I(1, 25);
      s.Gaps.push_back({at, still});
      break;
    }
    case sSlidesFixed:
    case sSlidesVariable: {
      s.Pictures = rng.I(4, 10);
      const double spacing = rng.Pick(std::vector<double>{1.0, 1.5, 2.0, 3.0});
      for (int i = 1; i < s.Pictures; ++i)
        s.Gaps.push_back({i, Grid(s.Shape == sSlidesFixed ? spacing : rng.Log(0.5, 4.0)) - 1 / kRate});
      break;
    }
    case sVideoLate:
      s.Start = Grid(rng.Log(1.0, 20.0));
      if (s.Sound == aNone || s.Sound == aLate) s.Sound = aSame;
      break;
    case sJoin:
    case sClockRestart:
      s.Pictures2 = rng.I(50, 125);
      s.Clock2 = s.Shape == sClockRestart ? 0 : Grid(rng.Log(10.0, 3600.0));
      if (s.Sound != aNone) s.Sound = aSame;
      break;
    case sWrap:
      s.WrapIn = Grid(rng.U() * (length - 1.0) + 0.5);
      if (s.Sound != aNone) s.Sound = aSame;
      break;
    default:
      break;
  }
  // How long the pictures last, the last one shown for its spacing in a
  // slideshow.
  double end = s.Start + length;
  for (const auto& g : s.Gaps) end += g.second;
  if (s.Shape == sSlidesFixed || s.Shape == sSlidesVariable) end += s.Gaps.back().second;
  end += s.Pictures2 / kRate;
  s.SoundFrom = 0;
  s.SoundTo = end;
  switch (s.Sound) {
    case aShorter:
      s.SoundTo = Grid(end * (0.2 + 0.6 * rng.U()));
      break;
    case aLonger:
      s.SoundTo = Grid(end + rng.Log(1.0, 10.0));
      break;
    case aLate:
      s.SoundFrom = Grid(std::min(rng.Log(0.5, 10.0), end * 0.8));
      break;
    case aHoles:
      s.HoleAt = Grid(1.0 + rng.U() * std::max(end - 3.0, 0.5));
      s.HoleLength = Grid(rng.Log(0.5, 6.0));
      s.SoundTo = end + s.HoleLength;
      break;
    default:
      break;
  }
  return end;
}

// The faults of AIndex's attempt, drawn from a generator of their own.
TRng FaultRng(uint64_t ASeed, int AIndex, int AAttempt) {
  return TRng(ASeed * 0xD1B54A32D192ED03ull + static_cast<uint64_t>(AIndex) * 0x8CB92BA72F3D8DD7ull +
              static_cast<uint64_t>(AAttempt) * 0x94D049BB133111EBull + 7);
}

// The main profiles, the large H.264 one only for short conversions.
int DrawProfile(TRng& rng, double AEnd) {
  const std::vector<int> profiles = {1900, 1901, 1904, 1911, 9, 1908};
  return profiles[static_cast<size_t>(rng.Weighted({1, 1, AEnd <= 15 ? 0.5 : 0.0, 1, 1, 1}))];
}

}  // namespace

TSpec DrawOwn(uint64_t ASeed, int AIndex, int AAttempt) {
  TRng rng(ASeed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(AIndex) * 0x632BE59BD9B4E019ull + 1);
  TSpec s;
  s.Seed = ASeed;
  s.Index = AIndex;
  s.Container = rng.I(0, cOgg);
  const TContainerInfo& info = Info(s.Container);
  const bool program = s.Container == cTS || s.Container == cPS;
  //                      plain still:s  m    e    slides:f v late join rest wrap fault:1 run first last two
  std::vector<double> w = {1.0, 0.7, 0.8, 1.2, 0.8, 0.8, 0.8, 0, 0, 0, 1.6, 1.6, 1.2, 1.6, 1.2};
  if (program) w[sJoin] = w[sClockRestart] = w[sWrap] = 0.8;
  // Ogg times its packets by pages, AVI by their place: faults there are
  // those of the pages or of the end.
  if (s.Container == cOgg) w[fOnePicture] = w[fRun] = w[fFirstAhead] = w[fLastAhead] = w[fTwoFaults] = 0;
  if (s.Container == cAVI) w[fOnePicture] = w[fRun] = w[fFirstAhead] = w[fTwoFaults] = 0;
  s.Shape = rng.Weighted(w);
  // The rest afresh for a further attempt: a recording the container
  // cannot carry is drawn again with other codecs, sound and times.
  if (AAttempt > 0)
    rng = TRng(ASeed * 0xBF58476D1CE4E5B9ull + static_cast<uint64_t>(AIndex) * 0x94D049BB133111EBull +
               static_cast<uint64_t>(AAttempt) * 0x2545F4914F6CDD1Dull + 3);
  s.Codec = rng.Pick(info.Codecs);
  if (s.Codec == "h264") {
    s.BFrames = rng.Pick(std::vector<int>{0, 2, 3});
    s.Pyramid = s.BFrames >= 2 && rng.Chance(0.5);
    s.OpenGop = s.BFrames > 0 && rng.Chance(0.3);
  } else if (s.Codec == "mpeg4" || s.Codec == "mpeg2") {
    s.BFrames = rng.Pick(std::vector<int>{0, 2});
  }
  s.Pictures = rng.I(125, 250);
  const double end = DrawTimes(s, rng, info);
  // Faults, on the packets of a recording without them, as its container
  // carries them; another attempt draws others.
  TRng frng = FaultRng(ASeed, AIndex, AAttempt);
  DrawFaults(s, frng);
  s.Attempt = AAttempt;
  s.Profile = DrawProfile(rng, end);
  return s;
}

TSpec DrawReal(uint64_t ASeed, int AIndex, int AAttempt) {
  TRng rng(ASeed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(AIndex) * 0xBF58476D1CE4E5B9ull + 5);
  TSpec s;
  s.Seed = ASeed;
  s.Index = AIndex;
  s.Real = true;
  // Who wrote it: the command line alone (a camera's transport stream
  // among its containers), a cut of it, mkvmerge, a GStreamer muxer, the
  // command line's fragmented MP4.
  enum { kOwn, kCut, kMkvmerge, kGStreamer, kFragmented, kCamera };
  const int kind = rng.Weighted({0.14, 0.22, 0.16, 0.2, 0.12, 0.16});
  switch (kind) {
    case kCut:
    case kFragmented:
      s.Container = rng.Chance(0.6) ? cMP4 : cMOV;
      s.Tool = kind == kCut ? tCut : tFragmented;
      break;
    case kMkvmerge:
      s.Container = cMKV;
      s.Tool = tMkvmerge;
      s.ToolFrom = rng.Pick(std::vector<int>{cTS, cMTS, cMP4, cMOV, cFLV, cAVI, cPS, cMKV});
      break;
    case kGStreamer:
      s.Container = rng.Pick(std::vector<int>{cMP4, cMOV, cMKV, cTS, cFLV, cAVI});
      s.Tool = tGStreamer;
      break;
    case kCamera:
      s.Container = cMTS;
      break;
    default:
      s.Container = rng.I(0, kContainers - 1);
      break;
  }
  // The container the command line writes (a tool remuxes it after).
  const int made = s.Tool == tMkvmerge ? s.ToolFrom : s.Tool == tGStreamer ? cMKV : s.Container;
  const TContainerInfo& info = Info(made);
  const bool program = made == cTS || made == cPS || made == cMTS;
  //                      plain still:s  m    e    slides:f v late join rest wrap fault:1 run first last two cut
  std::vector<double> w = {1.0, 0.7, 0.8, 1.2, 0.8, 0.8, 0.8, 0, 0, 0, 1.6, 1.6, 2.0, 1.6, 1.2, 0};
  if (program && s.Tool == tOwn) w[sJoin] = w[sClockRestart] = w[sWrap] = 0.8;
  if (made == cOgg) w[fOnePicture] = w[fRun] = w[fFirstAhead] = w[fLastAhead] = w[fTwoFaults] = 0;
  if (made == cAVI || s.Container == cAVI) w[fOnePicture] = w[fRun] = w[fFirstAhead] = w[fTwoFaults] = 0;
  s.Shape = s.Tool == tCut ? sCut : rng.Weighted(w);
  if (AAttempt > 0)
    rng = TRng(ASeed * 0x94D049BB133111EBull + static_cast<uint64_t>(AIndex) * 0x2545F4914F6CDD1Dull +
               static_cast<uint64_t>(AAttempt) * 0xBF58476D1CE4E5B9ull + 9);
  // GStreamer's muxers take H.264 with AAC (MP3 in AVI) here.
  s.Codec = s.Tool == tGStreamer || kind == kCamera ? "h264" : rng.Pick(info.Codecs);
  if (s.Codec == "h264") {
    // A camera's and the first packets' B-pictures mostly.
    s.BFrames = kind == kCamera || s.Shape == fFirstAhead ? rng.Pick(std::vector<int>{0, 2, 2, 3})
                                                          : rng.Pick(std::vector<int>{0, 2, 3});
    s.Pyramid = s.BFrames >= 2 && rng.Chance(0.5);
    s.OpenGop = s.BFrames > 0 && rng.Chance(kind == kCamera ? 0.6 : 0.3);
  } else if (s.Codec == "mpeg4" || s.Codec == "mpeg2") {
    s.BFrames = rng.Pick(std::vector<int>{0, 2});
  }
  // Keyframes: a camera's every half second, a cut's GOP of 0.5 to 20 s.
  if (kind == kCamera) s.Gop = rng.Pick(std::vector<double>{0.48, 0.6});
  if (kind == kCamera || (program && rng.Chance(0.3))) s.ClockAt = Grid(rng.Log(60.0, 36000.0));
  double end = 0;
  if (s.Tool == tCut) {
    s.Gop = Grid(rng.Log(0.5, 20.0));
    // The cut lies inside a GOP, the keyframe before it more than a
    // picture before it.
    const int gops = s.Gop > 6 ? 0 : rng.I(0, 2);
    s.CutAt = (gops + 0.08 + 0.84 * rng.U()) * s.Gop;
    s.Pictures = static_cast<int>(std::ceil((s.CutAt + rng.Log(3.0, 10.0)) * kRate));
    s.Sound = rng.Weighted({0.25, 0.55, 0, 0.2, 0, 0});
    s.SoundCodec = rng.Pick(info.Sounds);
    end = s.Pictures / kRate;
    s.SoundFrom = 0;
    s.SoundTo = s.Sound == aLonger ? Grid(end + rng.Log(1.0, 5.0)) : end;
  } else {
    s.Pictures = rng.I(125, 250);
    end = DrawTimes(s, rng, info);
  }
  if (s.Tool == tGStreamer) s.SoundCodec = s.Container == cAVI ? "libmp3lame" : "aac";
  TRng frng = FaultRng(ASeed * 3 + 1, AIndex, AAttempt);
  DrawFaults(s, frng, true);
  s.Attempt = AAttempt;
  s.Profile = DrawProfile(rng, end);
  return s;
}

static TFault FaultOf(char AStream, char AClock, int AFirst, int ACount, double AOffset) {
  TFault f;
  f.Stream = AStream;
  f.Clock = AClock;
  f.First = AFirst;
  f.Count = ACount;
  f.Offset = AOffset;
  return f;
}

namespace {

// A recording drawn as it stands (no further attempt) by a real tool's
// draw, and its sound and profile once its length is drawn.
TSpec DrawnAsItStands(uint64_t ASeed, int AIndex) {
  TSpec s;
  s.Seed = ASeed;
  s.Index = AIndex;
  s.Fixed = true;
  s.Real = true;
  s.Codec = "h264";
  return s;
}
void Lasting(TSpec& s, TRng& rng, double AEnd) {
  s.SoundFrom = 0;
  s.SoundTo = s.Sound == aNone ? 0 : AEnd;
  s.Profile = DrawProfile(rng, AEnd);
}

}  // namespace

TSpec DrawNew(uint64_t ASeed, int AIndex) {
  TRng rng(ASeed * 0x94D049BB133111EBull + static_cast<uint64_t>(AIndex) * 0x9E3779B97F4A7C15ull + 13);
  TSpec s = DrawnAsItStands(ASeed, AIndex);
  enum { kVlc, kFlvClock, kTsStep, kTsWrap, kMkvSync, kLateRun, kTsWrap32, kTsJump };
  int kind = rng.Weighted({0.45, 0.15, 0.15, 0.1, 0.15});
  // Half the space: presentation times of a run of pictures late, 32-bit
  // transport stream writers across their wrap, and clock jumps one stream
  // takes seconds after the other; drawn apart, so that the other
  // recordings stay what they were.
  TRng more(ASeed * 0xD6E8FEB86659FD93ull + static_cast<uint64_t>(AIndex) * 0xA0761D6478BD642Full + 31);
  if (more.Chance(0.5)) kind = kLateRun + more.Weighted({0.5, 0.2, 0.3});
  double end = 0;
  if (kind == kLateRun) {
    // An encoder's or remuxer's fault for a stretch: the presentation times
    // alone late, the decoding times and the sound right.
    s.Container = more.Pick(std::vector<int>{cTS, cMTS, cMKV, cMP4});
    s.Shape = fRun;
    s.BFrames = more.Pick(std::vector<int>{0, 2});
    s.Pictures = more.I(250, 400);
    s.Sound = more.Chance(0.7) ? aSame : aNone;
    s.SoundCodec = "aac";
    const int count = more.I(2, 120);
    s.Faults = {FaultOf('v', 'p', more.I(10, s.Pictures - count - 10), count, Grid(more.Log(0.5, 10.0)))};
    end = s.Pictures / kRate;
  } else if (kind == kTsWrap32) {
    // A writer that keeps 32 of the clock's 33 bits, across that wrap.
    s.Container = cTS;
    s.Shape = fTwoFaults;
    s.BFrames = more.Pick(std::vector<int>{0, 2});
    s.Pictures = more.I(150, 300);
    s.Sound = more.Chance(0.7) ? aSame : aNone;
    s.SoundCodec = more.Pick(std::vector<const char*>{"aac", "mp2"});
    end = s.Pictures / kRate;
    // The command line's muxer starts 1.4 s on.
    s.ClockAt = kWrap32 - Grid(0.5 + more.U() * (end - 1.0)) - 1.4;
    s.Faults = {FaultOf('*', 'w', 0, kEveryTag, 0)};
  } else if (kind == kTsJump) {
    // The clock jumps forward or back in one stream, and in the other up to
    // 30 s later: the same jump, taken late.
    s.Container = cTS;
    s.Shape = fTwoFaults;
    s.BFrames = more.Pick(std::vector<int>{0, 2});
    s.Pictures = more.I(400, 1000);
    s.Sound = aSame;
    s.SoundCodec = "aac";
    s.ClockAt = Grid(more.Log(60.0, 3600.0));
    end = s.Pictures / kRate;
    const double at = Grid(1.0 + more.U() * end / 3);
    const double later = Grid(std::min(more.U() * 30.0, end - at - 1.0));
    const double jump = (more.Chance(0.5) ? 1 : -1) * Grid(more.Log(1.0, 50.0));
    const bool videoFirst = more.Chance(0.7);
    auto step_of = [&](char AStream, double AAt) {
      return FaultOf(AStream, 'b',
                      AStream == 'v' ? static_cast<int>(AAt * kRate) : static_cast<int>(std::ceil(AAt * 48000 / 1024)),
                      kEveryTag, jump);
    };
    s.Faults = {step_of(videoFirst ? 'v' : 'a', at), step_of(videoFirst ? 'a' : 'v', at + later)};
  } else if (kind == kVlc) {
    s.Tool = tVlc;
    s.Container = rng.Pick(std::vector<int>{cTS, cPS, cMP4, cMKV});
    s.Shape = rng.Pick(std::vector<int>{sPlain, sStillStart, sStillMiddle, sStillEnd, sSlidesFixed, sSlidesVariable});
    s.BFrames = rng.Pick(std::vector<int>{0, 2});
    s.Gop = rng.Pick(std::vector<double>{2.0, 10.0});
    s.Pictures = rng.I(100, 200);
    s.Sound = rng.Chance(0.7) ? aSame : aNone;
    s.SoundCodec = s.Container == cPS ? "mp2" : "aac";
    if (s.Shape == sStillStart || s.Shape == sStillMiddle || s.Shape == sStillEnd) {
      const int at = s.Shape == sStillStart ? 1 : s.Shape == sStillMiddle ? rng.I(s.Pictures / 3, 2 * s.Pictures / 3)
                                                                        : s.Pictures - rng.I(3, 25);
      s.Gaps.push_back({at, Grid(rng.Log(0.5, 8.0))});
    } else if (s.Shape == sSlidesFixed || s.Shape == sSlidesVariable) {
      s.Pictures = rng.I(4, 8);
      const double spacing = rng.Pick(std::vector<double>{1.0, 2.0, 3.0});
      for (int i = 1; i < s.Pictures; ++i)
        s.Gaps.push_back({i, Grid(s.Shape == sSlidesFixed ? spacing : rng.Log(0.5, 4.0)) - 1 / kRate});
    }
    end = s.Pictures / kRate;
    for (const auto& g : s.Gaps) end += g.second;
    if (s.Shape == sSlidesFixed || s.Shape == sSlidesVariable) end += s.Gaps.back().second;
  } else if (kind == kFlvClock) {
    s.Container = cFLV;
    s.Codec = rng.Pick(std::vector<std::string>{"flv1", "h264"});
    s.Pictures = rng.I(150, 300);
    s.Sound = rng.Chance(0.7) ? aSame : aNone;
    s.SoundCodec = rng.Pick(std::vector<const char*>{"aac", "libmp3lame"});
    end = s.Pictures / kRate;
    const double passes = Grid(0.5 + rng.U() * (end - 1.0));
    if (rng.Chance(0.5)) {
      // The command line's muxer: 31 bits of milliseconds.
      s.Shape = sWrap;
      s.WrapIn = passes;
    } else {
      // Every tag's time on, in 32 bits: past 2^31 or past 2^32 ms.
      s.Shape = fFirstAhead;
      s.FlvTags = kEveryTag;
      s.FlvStreams = '*';
      s.FlvSeconds = static_cast<int>((rng.Chance(0.5) ? 2147483.648 : 4294967.296) - passes);
    }
  } else if (kind == kTsStep) {
    s.Container = cTS;
    s.Shape = fTwoFaults;
    s.BFrames = rng.Pick(std::vector<int>{0, 2});
    s.Pictures = rng.I(400, 1000);
    s.Sound = aSame;
    s.SoundCodec = "aac";
    s.ClockAt = Grid(rng.Log(60.0, 3600.0));
    end = s.Pictures / kRate;
    const double at = Grid(1.0 + rng.U() * end / 3);
    const double later = Grid(std::min(rng.Log(0.5, 30.0), end - at - 1.0));
    const double step = -Grid(rng.Log(1.0, 50.0));
    const bool videoFirst = rng.Chance(0.7);
    auto step_of = [&](char AStream, double AAt) {
      TFault f;
      f.Stream = AStream;
      f.Clock = 'b';
      f.First = AStream == 'v' ? static_cast<int>(AAt * kRate) : static_cast<int>(std::ceil(AAt * 48000 / 1024));
      f.Count = kEveryTag;
      f.Offset = step;
      return f;
    };
    s.Faults = {step_of(videoFirst ? 'v' : 'a', at), step_of(videoFirst ? 'a' : 'v', at + later)};
  } else if (kind == kTsWrap) {
    s.Container = cTS;
    s.Shape = sWrap;
    s.BFrames = rng.Pick(std::vector<int>{0, 2});
    s.Pictures = rng.I(100, 250);
    s.Sound = rng.Chance(0.7) ? aSame : aNone;
    s.SoundCodec = rng.Pick(std::vector<const char*>{"aac", "mp2"});
    end = s.Pictures / kRate;
    s.WrapIn = Grid(0.5 + rng.U() * (end - 1.0));
  } else {
    s.Tool = tMkvmerge;
    s.Container = cMKV;
    s.ToolFrom = rng.Pick(std::vector<int>{cMKV, cMP4, cTS});
    s.Shape = rng.Pick(std::vector<int>{sPlain, sStillMiddle});
    s.BFrames = rng.Pick(std::vector<int>{0, 2});
    s.Pictures = rng.I(100, 250);
    s.Sound = aSame;
    s.SoundCodec = "aac";
    s.MkvSync = rng.I(1, 30) * 100;
    if (s.Shape == sStillMiddle) s.Gaps.push_back({s.Pictures / 2, Grid(rng.Log(1.0, 8.0))});
    // Or two recordings appended (file + file), the second's clock where
    // its own recording put it; drawn apart, so that the other mkvmerge
    // recordings stay what they were.
    TRng append(ASeed * 0xBF58476D1CE4E5B9ull + static_cast<uint64_t>(AIndex) * 0x94D049BB133111EBull + 29);
    if (append.Chance(0.4)) {
      s.Shape = sJoin;
      s.Gaps.clear();
      s.MkvSync = 0;
      // (Made first as one file of the two byte after byte, which only
      // these containers carry.)
      s.ToolFrom = append.Pick(std::vector<int>{cMKV, cTS});
      s.Pictures2 = append.I(50, 125);
      s.Clock2 = append.Chance(0.5) ? 0 : Grid(append.Log(1.0, 100.0));
    }
    end = (s.Pictures + s.Pictures2) / kRate;
    for (const auto& g : s.Gaps) end += g.second;
  }
  Lasting(s, rng, end);
  return s;
}

TSpec DrawMuxed(uint64_t ASeed, int AIndex) {
  TRng rng(ASeed * 0xA0761D6478BD642Full + static_cast<uint64_t>(AIndex) * 0xE7037ED1A0B428DBull + 41);
  TSpec s = DrawnAsItStands(ASeed, AIndex);
  enum { kVlc, kCopy, kGStreamer, kOwn, kJump };
  const int kind = rng.Weighted({0.35, 0.2, 0.15, 0.15, 0.15});
  double end = 0;
  if (kind == kJump) {
    // The pictures' clock (their PES and the PCR with them) 10 s on, the
    // sound's seconds later.
    s.Container = cTS;
    s.Shape = fTwoFaults;
    s.BFrames = rng.Pick(std::vector<int>{0, 2, 3});
    s.Pyramid = s.BFrames >= 2 && rng.Chance(0.5);
    s.Pictures = rng.I(400, 1000);
    s.Sound = aSame;
    s.SoundCodec = "aac";
    s.ClockAt = Grid(rng.Log(1.0, 3600.0));
    end = s.Pictures / kRate;
    const double at = Grid(2.0 + rng.U() * end / 3);
    const double later = Grid(std::min(rng.Log(0.5, 10.0), end - at - 1.0));
    s.Faults = {FaultOf('v', 'b', static_cast<int>(at * kRate), kEveryTag, 10),
                FaultOf('a', 'b', static_cast<int>(std::ceil((at + later) * 48000 / 1024)), kEveryTag, 10)};
  } else {
    s.Tool = kind == kVlc ? tVlc : kind == kCopy ? tCopy : kind == kGStreamer ? tGStreamer : tOwn;
    s.Container = kind == kCopy ? cTS : rng.Pick(std::vector<int>{cTS, cMP4, cMKV});
    s.BFrames = rng.Pick(std::vector<int>{0, 3, 4, 6, 8, 10, 12, 16});
    if (s.BFrames) {
      const int pyramid = rng.I(0, 2);
      s.Pyramid = pyramid > 0;
      s.Strict = pyramid == 2;
    }
    s.Gop = rng.Pick(std::vector<double>{2.0, 10.0});
    s.Pictures = rng.I(100, 200);
    s.Sound = rng.Chance(0.7) ? aSame : aNone;
    s.SoundCodec = "aac";
    s.Shape = rng.Pick(std::vector<int>{sPlain, sStillStart, sStillMiddle, sStillMiddle});
    if (s.Shape != sPlain) {
      const int at = s.Shape == sStillStart ? 1 : rng.I(s.Pictures / 3, 2 * s.Pictures / 3);
      s.Gaps.push_back({at, Grid(rng.Log(0.2, 2.0))});
    }
    end = s.Pictures / kRate;
    for (const auto& g : s.Gaps) end += g.second;
  }
  Lasting(s, rng, end);
  return s;
}

TSpec Draw(uint64_t ASeed, int AIndex, int AAttempt) {
  // Four in ten made by real tools or with the faults they meet.
  TRng which(ASeed * 0x8CB92BA72F3D8DD7ull + static_cast<uint64_t>(AIndex) * 0xD1B54A32D192ED03ull + 11);
  return which.Chance(0.4) ? DrawReal(ASeed, AIndex, AAttempt) : DrawOwn(ASeed, AIndex, AAttempt);
}

std::vector<TSpec> NamedRows() {
  std::vector<TSpec> rows;
  auto row = [&](const char* AName, int AContainer, int AShape, const char* ACodec, int ABFrames, int ASound,
                 int AProfile) -> TSpec& {
    TSpec s;
    s.Seed = 0;
    s.Index = static_cast<int>(rows.size());
    s.Fixed = true;
    s.Name = AName;
    s.Container = AContainer;
    s.Shape = AShape;
    s.Codec = ACodec;
    s.BFrames = ABFrames;
    s.Pictures = 250;
    s.Sound = ASound;
    s.SoundCodec = Info(AContainer).Sounds.front();
    s.SoundFrom = 0;
    s.SoundTo = 10;
    s.Profile = AProfile;
    rows.push_back(s);
    return rows.back();
  };
  auto fault = [](char AStream, char AClock, int AFirst, int ACount, double AOffset) {
    TFault f;
    f.Stream = AStream;
    f.Clock = AClock;
    f.First = AFirst;
    f.Count = ACount;
    f.Offset = AOffset;
    return f;
  };
  // 1. One picture presented 1.5 to 4 s late.
  row("one picture 1.5 s late, MP4", cMP4, fOnePicture, "h264", 0, aSame, 1901).Faults = {fault('v', 'p', 100, 1, 1.5)};
  row("one picture 2.5 s late, MP4 with B-pictures", cMP4, fOnePicture, "h264", 2, aSame, 1908).Faults = {
      fault('v', 'p', 100, 1, 2.5)};
  row("one picture 4 s late, Matroska", cMKV, fOnePicture, "h264", 0, aSame, 1911).Faults = {fault('v', 'b', 100, 1, 4)};
  row("one picture 2 s late, MOV", cMOV, fOnePicture, "mpeg4", 0, aSame, 1900).Faults = {fault('v', 'p', 120, 1, 2)};
  {
    TSpec& s = row("one picture 3 s late, MOV of variable rate", cMOV, fOnePicture, "h264", 2, aNone, 9);
    s.Faults = {fault('v', 'p', 60, 1, 3)};
  }
  // 2. The last packets up to an hour ahead, the header written from them.
  row("last 3 pictures 59 min ahead, Matroska", cMKV, fLastAhead, "h264", 0, aSame, 1901).Faults = {
      fault('v', 'b', -3, 3, 3540)};
  row("last 3 pictures 59 min ahead, Matroska, no sound", cMKV, fLastAhead, "h264", 0, aNone, 1908).Faults = {
      fault('v', 'b', -3, 3, 3540)};
  row("last 3 packets of each stream 59 min ahead, WebM", cWebM, fLastAhead, "vp8", 0, aSame, 1911).Faults = {
      fault('*', 'b', -3, 3, 3540)};
  row("last 3 pictures 59 min ahead, Matroska to AVI", cMKV, fLastAhead, "mpeg4", 0, aSame, 1900).Faults = {
      fault('v', 'b', -3, 3, 3540)};
  // 3. A late run of 34 or more B-pictures, two faults of different
  // offsets, the first packets of every stream ahead.
  row("34 B-pictures presented 15 min late, MP4", cMP4, fRun, "h264", 2, aSame, 1901).Faults = {
      fault('v', 'p', 100, 34, 900)};
  row("40 B-pictures presented 15 min late, MP4", cMP4, fRun, "h264", 3, aSame, 1908).Faults = {
      fault('v', 'p', 100, 40, 900)};
  row("two pictures late by 15 and 25 min, MP4", cMP4, fTwoFaults, "h264", 2, aSame, 1901).Faults = {
      fault('v', 'p', 80, 1, 900), fault('v', 'p', 150, 1, 1500)};
  row("first 3 packets of each stream 20 min ahead, Matroska", cMKV, fFirstAhead, "h264", 0, aSame, 1901).Faults = {
      fault('*', 'b', 0, 3, 1200)};
  {
    TSpec& s = row("first 3 tags of each stream 20 min ahead, FLV", cFLV, fFirstAhead, "flv1", 0, aSame, 1911);
    s.FlvTags = 3;
    s.FlvSeconds = 1200;
    s.FlvStreams = '*';
  }
  // 5. The last still of a slideshow; FLV with B-pictures, its first tags
  // ahead.
  {
    // A still every 3 s for 12 s, pictures small enough to share the
    // muxer's packets: the last still has no time of its own.
    TSpec& s = row("slideshow, sound past its last still, MPEG-PS", cPS, sSlidesFixed, "mpeg2", 0, aLonger, 1901);
    s.Pictures = 300;
    s.SelectEvery = 75;
    s.Quantiser = 31;
    s.SoundTo = 12;
  }
  // A still every 2 s for 16 s. Pictures as small as these share the
  // muxer's packets: some stills start in the packet of the picture before
  // them and have no time of their own. The demuxer and a decoder read each
  // a frame after that picture, and nothing else in the recording tells
  // where it is shown, so it does not read back as drawn. Every picture a
  // keyframe, each has a packet and a time of its own.
  {
    const struct {
      const char* Name;
      int BFrames, Quantiser;
      double Gop;
    } slides[] = {{"slideshow, its last two stills sharing a packet, MPEG-PS", 0, 3, 0},
                  {"slideshow, three stills sharing packets, MPEG-PS with B-pictures", 2, 1, 0},
                  {"slideshow, every still in a packet of its own, MPEG-PS", 0, 3, 1 / kRate}};
    for (const auto& v : slides) {
      TSpec& s = row(v.Name, cPS, sSlidesFixed, "mpeg2", v.BFrames, aLonger, 1901);
      s.Pictures = 8;
      s.Quantiser = v.Quantiser;
      s.Gop = v.Gop;
      for (int i = 1; i < 8; ++i) s.Gaps.push_back({i, 2.0 - 1 / kRate});
      s.SoundTo = 16;
    }
  }
  for (const int container : {cMKV, cFLV}) {
    TSpec& s = row(container == cMKV ? "slideshow of variable rate, Matroska" : "slideshow of variable rate, FLV",
                   container, sSlidesVariable, container == cMKV ? "h264" : "flv1", 0, aNone, 1901);
    s.Pictures = 6;
    const double spacing[] = {2.0, 3.0, 2.4, 2.8, 2.2};
    for (int i = 1; i < 6; ++i) s.Gaps.push_back({i, spacing[i - 1] - 1 / kRate});
  }
  // A still every second, Matroska with B-pictures and sound. The demuxer
  // makes the decoding times up from the presentation times, so they jump
  // by a still's length at each B-picture; the sound reaches every still.
  {
    TSpec& s = row("slideshow of stills 1 s apart, Matroska with B-pictures and sound", cMKV, sSlidesFixed, "mpeg4",
                   2, aSame, 1901);
    s.Pictures = 6;
    s.SoundCodec = "libmp3lame";
    for (int i = 1; i < 6; ++i) s.Gaps.push_back({i, 1.0 - 1 / kRate});
    s.SoundTo = 6;
  }
  for (const int sound : {aSame, aNone}) {
    TSpec& s = row(sound == aSame ? "first 3 video tags 10 min ahead, FLV with B-pictures"
                                  : "first 3 video tags 10 min ahead, FLV with B-pictures, no sound",
                   cFLV, fFirstAhead, "h264", 2, sound, 1911);
    s.FlvTags = 3;
    s.FlvSeconds = 600;
  }
  // 4. The first three pictures presented 20 min late, the MP4 muxer's
  // edit list taken from them: all of them, or a failure; never a success
  // without them.
  for (const int bframes : {0, 2})
    row(bframes ? "first 3 pictures presented 20 min late, MP4 with B-pictures" : "first 3 pictures presented 20 min late, MP4",
        cMP4, fFirstAhead, "h264", bframes, aSame, 1901)
        .Setts = "pts='if(lt(N\\,3)\\,PTS+1200/TB\\,PTS)'";
  // 6. Clips cut without re-encoding (the command line's -ss with stream
  // copy), the keyframe before the cut 1.2 to 3.3 s before it: the edit
  // list hides the pictures before the cut.
  {
    const struct {
      const char* Name;
      int Container, BFrames, Profile;
      double At;
    } cuts[] = {{"cut at 1.2 s without re-encoding, MP4", cMP4, 2, 1901, 1.2},
                {"cut at 1.7 s without re-encoding, MP4 to AVI", cMP4, 2, 1900, 1.7},
                {"cut at 3.3 s without re-encoding, MP4", cMP4, 0, 1901, 3.3},
                {"cut at 1.9 s without re-encoding, MOV", cMOV, 2, 1901, 1.9}};
    for (const auto& c : cuts) {
      TSpec& s = row(c.Name, c.Container, sCut, "h264", c.BFrames, aSame, c.Profile);
      s.Tool = tCut;
      s.Gop = 5;
      s.CutAt = c.At;
      s.Pictures = 300;
    }
  }
  // 7. The first four pictures of a transport stream or FLV with
  // B-pictures in a pyramid a few seconds ahead.
  for (const double seconds : {2.0, 5.0, 20.0}) {
    TSpec& s = row(Fmt("first 4 pictures %.0f s ahead, MPEG-TS with B-pictures", seconds).c_str(), cTS, fFirstAhead,
                   "h264", 3, aSame, seconds < 10 ? 1911 : 1901);
    s.Pyramid = true;
    s.Pictures = 300;
    s.Faults = {fault('v', 'b', 0, 4, seconds)};
  }
  {
    // The H.264 header's tag and four pictures' (the FLV muxer refuses
    // tags out of order: the file's bytes are moved).
    TSpec& s = row("first 4 pictures 5 s ahead, FLV with B-pictures", cFLV, fFirstAhead, "h264", 2, aSame, 1911);
    s.Pyramid = true;
    s.FlvTags = 5;
    s.FlvSeconds = 5;
  }
  // 8. The first packets of both streams 300 s ahead in a transport stream
  // with B-pictures (the demuxer takes the step back for a wrap).
  for (const int profile : {1901, 1900}) {
    TSpec& s = row(profile == 1901 ? "first 3 packets of each stream 300 s ahead, MPEG-TS with B-pictures"
                                   : "first 3 packets of each stream 300 s ahead, MPEG-TS with B-pictures, to AVI",
                   cTS, fFirstAhead, "h264", 3, aSame, profile);
    s.Pyramid = true;
    s.Pictures = 300;
    s.Faults = {fault('*', 'b', 0, 3, 300)};
  }
  // The first pictures alone more than a minute ahead: the demuxer lays the
  // rest of both streams a wrap period (26 h) on, and the input's start is
  // taken from the pictures.
  row("first 6 pictures 399 s ahead, MPEG-TS", cTS, fFirstAhead, "h264", 0, aSame, 1908).Faults = {
      fault('v', 'b', 0, 6, 398.98)};
  {
    TSpec& s = row("first 4 pictures 120 s ahead, MPEG-TS with B-pictures", cTS, fFirstAhead, "h264", 3, aSame, 1901);
    s.Pyramid = true;
    s.Pictures = 300;
    s.Faults = {fault('v', 'b', 0, 4, 120)};
  }
  // 9. Faults from a fraction of a second to hours away, and real tools'
  // shapes: the rows the suite's sample takes besides those above.
  row("20 pictures presented 0.8 s late, MP4", cMP4, fRun, "h264", 0, aSame, 1901).Faults = {
      fault('v', 'p', 100, 20, 0.8)};
  row("20 pictures 0.8 s late, Matroska", cMKV, fRun, "h264", 0, aSame, 1900).Faults = {fault('v', 'b', 100, 20, 0.8)};
  row("one picture 0.3 s early, Matroska with B-pictures", cMKV, fOnePicture, "h264", 2, aSame, 1901).Faults = {
      fault('v', 'b', 120, 1, -0.3)};
  row("6 pictures presented 40 min late, MOV", cMOV, fRun, "h264", 2, aSame, 1911).Faults = {
      fault('v', 'p', 90, 6, 2400)};
  {
    // Open GOPs: the run overlaps the pictures after it, which come back to
    // where the stream's rhythm puts them.
    TSpec& s = row("14 B-pictures presented 0.3 s late, MOV with open GOPs", cMOV, fRun, "h264", 3, aNone, 1901);
    s.OpenGop = true;
    s.Pictures = 170;
    s.Faults = {fault('v', 'p', 35, 14, 0.306)};
  }
  row("one picture 6 s late, MP4", cMP4, fOnePicture, "h264", 0, aSame, 1900).Faults = {fault('v', 'p', 150, 1, 6)};
  row("last 3 pictures 15 min ahead, Matroska", cMKV, fLastAhead, "h264", 0, aSame, 1901).Faults = {
      fault('v', 'b', -3, 3, 900)};
  row("last 3 pictures 15 min ahead, MP4", cMP4, fLastAhead, "h264", 2, aSame, 1900).Faults = {
      fault('v', 'b', -3, 3, 900)};
  row("first 3 sound packets 2 h ahead, Matroska", cMKV, fFirstAhead, "h264", 2, aSame, 1900).Faults = {
      fault('a', 'b', 0, 3, 7200)};
  {
    // Their presentation times right: the clock seems to step back and
    // come back.
    TSpec& s = row("5 pictures decoded 3 s early, MPEG-TS with B-pictures", cTS, fRun, "h264", 3, aSame, 1901);
    s.Pyramid = true;
    s.Pictures = 300;
    s.Faults = {fault('v', 'd', 100, 5, -3)};
  }
  {
    // The muxer writes the rest of the sound once the pictures reach the
    // first packet's time.
    TSpec& s = row("first sound packet 5 s ahead, MPEG-PS", cPS, fFirstAhead, "mpeg2", 2, aSame, 9);
    s.Pictures = 170;
    s.Faults = {fault('a', 'b', 0, 3, 5.141)};
  }
  {
    // Under a second ahead, written before the first pictures: the sound
    // then steps back to where the pictures start.
    TSpec& s = row("first 2 sound packets 0.7 s ahead, MPEG-PS", cPS, fFirstAhead, "mpeg2", 2, aSame, 1908);
    s.Pictures = 209;
    s.Faults = {fault('a', 'b', 0, 2, 0.715)};
  }
  // The transport stream muxer puts a dozen sound frames in the packet
  // that carries the first three.
  row("first 3 sound frames 3.6 s ahead, MPEG-TS", cTS, fFirstAhead, "h264", 0, aSame, 1901).Faults = {
      fault('a', 'b', 0, 3, 3.601)};
  row("2 pictures decoded 0.1 s late, MPEG-TS with B-pictures", cTS, fRun, "h264", 2, aSame, 1900).Faults = {
      fault('v', 'd', 81, 2, 0.102)};
  {
    // Nothing of the stream handed on yet: the pictures after them tell
    // how late a pyramid's first picture is presented.
    TSpec& s = row("first 6 pictures presented 8 min late, fragmented MP4 with B-pictures", cMP4, fFirstAhead, "h264",
                   2, aSame, 1908);
    s.Pyramid = true;
    s.Tool = tFragmented;
    s.Faults = {fault('v', 'p', 0, 6, 468.033)};
  }
  {
    TSpec& s = row("a 3 s still in the middle, fragmented MP4", cMP4, sStillMiddle, "h264", 2, aSame, 1901);
    s.Tool = tFragmented;
    s.Gaps = {{120, 3.0}};
  }
  {
    TSpec& s = row("a camera's transport stream, its clock 5 h in", cMTS, sPlain, "h264", 2, aSame, 1900);
    s.Pyramid = true;
    s.OpenGop = true;
    s.Gop = 0.48;
    s.ClockAt = 18000;
    s.SoundCodec = "ac3";
  }
  {
    // A broadcast recording whose 33-bit clock wraps 3 s in: the demuxer
    // lays what follows the wrap a period on, as it should.
    TSpec& s = row("a transport stream whose clock wraps 3 s in", cTS, sPlain, "h264", 2, aSame, 1908);
    s.ClockAt = 95440.7;
  }
  // 10. A player's muxers from a variable-rate Matroska (no decoding times
  // in it): the decoding times it makes up 40 ms apart lag the pictures
  // after a still by the still's length, the sound beside them, up to the
  // next keyframe (10 s apart, as the x264 command line places them).
  {
    const struct {
      const char* Name;
      int Container, Shape, BFrames, Profile;
      std::vector<std::pair<int, double>> Gaps;
    } vlc[] = {{"a 4 s still at the start, MPEG-TS by VLC", cTS, sStillStart, 0, 1901, {{1, 4.0}}},
               {"a 4 s still at the start, MPEG-PS by VLC", cPS, sStillStart, 0, 1900, {{1, 4.0}}},
               {"a 3 s still in the middle, MPEG-TS by VLC", cTS, sStillMiddle, 2, 1900, {{75, 3.0}}},
               {"a 3 s still in the middle, MPEG-PS by VLC", cPS, sStillMiddle, 2, 1901, {{75, 3.0}}}};
    for (const auto& v : vlc) {
      TSpec& s = row(v.Name, v.Container, v.Shape, "h264", v.BFrames, aSame, v.Profile);
      s.Tool = tVlc;
      s.Gop = 10;
      s.Pictures = 150;
      s.Gaps = v.Gaps;
    }
    TSpec& s = row("slideshow of stills 2 s apart, MPEG-TS by VLC", cTS, sSlidesFixed, "h264", 0, aSame, 1901);
    s.Tool = tVlc;
    s.Gop = 10;
    s.Pictures = 300;
    s.SelectEvery = 50;
    s.SoundTo = 12;
  }
  // 11. The clock steps back 12 s in the pictures, and in the sound
  // seconds later: the same step, taken late.
  for (const double later : {5.0, 30.0}) {
    TSpec& s = row(Fmt("the clock 12 s back in the pictures, %.0f s later in the sound, MPEG-TS", later).c_str(), cTS,
                   fTwoFaults, "h264", 0, aSame, later < 10 ? 1901 : 1900);
    s.Pictures = 1100;
    s.ClockAt = 30;
    const double at = 8;
    s.Faults = {fault('v', 'b', static_cast<int>(at * kRate), kEveryTag, -12),
                fault('a', 'b', static_cast<int>(std::ceil((at + later) * 48000 / 1024)), kEveryTag, -12)};
  }
  // 12. An FLV whose millisecond clock passes 2^31: written by the command
  // line's muxer (31 bits: the clock comes back to 0), or with the whole 32
  // bits of the tags' times (a restream keeping its source's clock).
  for (const int profile : {1901, 1900}) {
    TSpec& s = row(profile == 1901 ? "the clock past 2^31 ms, FLV" : "the clock past 2^31 ms, FLV to AVI", cFLV, sWrap,
                   "flv1", 0, aSame, profile);
    s.Pictures = 300;
    s.WrapIn = 7.44;
    TSpec& t = row(profile == 1901 ? "the clock past 2^31 ms in 32 bits, FLV" : "the clock past 2^31 ms in 32 bits, FLV to AVI",
                   cFLV, fFirstAhead, "flv1", 0, aSame, profile);
    t.Pictures = 300;
    t.FlvTags = kEveryTag;
    t.FlvStreams = '*';
    t.FlvSeconds = 2147476;
  }
  // 13. The first pictures presented a few seconds late in an MP4 whose
  // muxer took its edit list from them: the demuxer hides every picture
  // presented before them, which the stream is (the converter loses them
  // still: a row of the bench, not of the suite).
  row("first 3 pictures presented 5 s late, MP4", cMP4, fFirstAhead, "h264", 0, aSame, 1901).Setts =
      "pts='if(lt(N\\,3)\\,PTS+5/TB\\,PTS)'";
  // 14. A player's MP4 muxer from a variable-rate Matroska: every picture
  // written 40 ms long, a still too, so that the movie's and the tracks'
  // durations end a fraction of a second in; only the edit list says how
  // long the pictures are shown.
  {
    TSpec& s = row("slideshow of stills 2 s apart, MP4 by VLC", cMP4, sSlidesFixed, "h264", 2, aNone, 1901);
    s.Tool = tVlc;
    s.Pictures = 6;
    for (int i = 1; i < 6; ++i) s.Gaps.push_back({i, 2.0 - 1 / kRate});
    TSpec& t = row("a 4 s still near the end, MP4 by VLC", cMP4, sStillEnd, "h264", 0, aNone, 1911);
    t.Tool = tVlc;
    t.Gop = 10;
    t.Pictures = 175;
    t.Gaps = {{160, 4.0}};
    // With its sound (which the muxer ends with the pictures' durations).
    TSpec& u = row("a 4 s still at the start, MP4 by VLC", cMP4, sStillStart, "h264", 2, aSame, 1900);
    u.Tool = tVlc;
    u.Gop = 10;
    u.Pictures = 150;
    u.Gaps = {{1, 4.0}};
  }
  // 15. Ordinary MP4 clips whose sound ends after or before the pictures,
  // and a last picture presented past the rest: the file's own durations
  // and edit lists end them as the header does.
  row("sound 3 s longer than the pictures, MP4", cMP4, sPlain, "h264", 2, aLonger, 1901).SoundTo = 13;
  row("sound ending at 6 s of 10, MP4 to AVI", cMP4, sPlain, "h264", 0, aShorter, 1900).SoundTo = 6;
  row("the last picture presented 5 s late, MP4", cMP4, fLastAhead, "h264", 0, aSame, 1901).Faults = {
      fault('v', 'p', -1, 1, 5.0)};
  for (TSpec& s : rows) {
    if (s.Sound == aNone) s.SoundTo = 0;
    if (s.SelectEvery) continue;
    double end = s.Pictures / kRate;
    for (const auto& g : s.Gaps) end += g.second;
    if (s.Sound == aSame) s.SoundTo = end;
    if (IsFault(s.Shape) && s.Shape == fLastAhead) s.Indistinguishable = s.Faults.front().Offset <= kLongestStill;
  }
  // 16. A player's muxers of slideshows, the sound as long as the stills
  // and the last one's gap: where the muxer left the last still out (a TS
  // whose sound it cut short too, an MP4 whose edit list ends with the
  // still before), an AVI keeps the file's times and ends where the file
  // ends; slideshows it wrote whole, with and without sound, beside. At a
  // rate of the output's own, the last of three stills left is filled on
  // for the shorter of their gaps, as the command line fills it.
  auto slides = [&](const char* AName, int AContainer, int AShape, int ABFrames, double AGop, int ASound,
                    const std::vector<double>& ASpacings, int AProfile = 1900) {
    TSpec& s = row(AName, AContainer, AShape, "h264", ABFrames, ASound, AProfile);
    s.Tool = tVlc;
    s.Gop = AGop;
    s.Pictures = static_cast<int>(ASpacings.size()) + 1;
    double end = s.Pictures / kRate + ASpacings.back() - 1 / kRate;
    for (size_t i = 0; i < ASpacings.size(); ++i) {
      s.Gaps.push_back({static_cast<int>(i) + 1, ASpacings[i] - 1 / kRate});
      end += ASpacings[i] - 1 / kRate;
    }
    s.SoundTo = ASound == aNone ? 0 : end;
  };
  slides("slideshow of variable rate, its last still left out, MPEG-TS by VLC to AVI", cTS, sSlidesVariable, 0, 2,
         aSame, {1.20, 1.36, 1.00, 0.60, 0.72});
  slides("slideshow of variable rate, its last still left out, MP4 by VLC to AVI", cMP4, sSlidesVariable, 2, 2, aNone,
         {2.12, 2.60, 0.72, 0.84, 2.24});
  slides("slideshow of stills 3 s apart, MPEG-TS by VLC to AVI", cTS, sSlidesFixed, 0, 10, aNone,
         {3, 3, 3, 3, 3});
  // (Where the player's muxer ends the sound and the last stills depends on
  // how fast it ran: a row of the bench, not of the suite.)
  slides("slideshow of stills 2 s apart with sound, MPEG-TS by VLC to AVI", cTS, sSlidesFixed, 0, 10, aSame,
         {2, 2, 2, 2, 2, 2});
  slides("slideshow of 4 stills 2 s apart, one left out, MP4 by VLC", cMP4, sSlidesFixed, 2, 10, aSame, {2, 2, 2},
         1908);
  // 17. A run of pictures whose presentation times alone are seconds late
  // (an encoder's or remuxer's fault for a stretch of the recording): their
  // decoding times, the pictures around them and the sound are right.
  for (const int container : {cTS, cMTS})
    for (const auto& [count, late] : {std::pair<int, double>{60, 10.0}, {34, 2.5}}) {
      TSpec& s = row(Fmt("%d pictures presented %g s late, %s", count, late, container == cTS ? "MPEG-TS" : "M2TS").c_str(),
                     container, fRun, "h264", 0, aSame, 1901);
      s.Pictures = 300;
      s.SoundTo = 12;
      s.Faults = {fault('v', 'p', 120, count, late)};
    }
  // 18. A transport stream whose writer keeps 32 of its clock's 33 bits,
  // recorded across that wrap: the clock steps back by 2^32 ticks there.
  for (const int bframes : {0, 2}) {
    TSpec& s = row(bframes ? "the clock wraps at 32 bits 3 s in, MPEG-TS with B-pictures"
                           : "the clock wraps at 32 bits 3 s in, MPEG-TS",
                   cTS, fTwoFaults, "h264", bframes, aSame, 1901);
    s.Pictures = 300;
    s.SoundTo = 12;
    // The command line's muxer starts 1.4 s on.
    s.ClockAt = kWrap32 - 3.0 - 1.4;
    s.Faults = {fault('*', 'w', 0, kEveryTag, 0)};
  }
  // 19. The clock jumps 10 s forward in the pictures, and in the sound 5 s
  // later: the same jump, taken late.
  {
    TSpec& s = row("the clock 10 s on in the pictures, 5 s later in the sound, MPEG-TS", cTS, fTwoFaults, "h264", 0,
                   aSame, 1901);
    s.Pictures = 1000;
    s.SoundTo = 40;
    s.ClockAt = 30;
    const double at = 6;
    s.Faults = {fault('v', 'b', static_cast<int>(at * kRate), kEveryTag, 10),
                fault('a', 'b', static_cast<int>(std::ceil((at + 5) * 48000 / 1024)), kEveryTag, 10)};
  }
  // The clock's jump one stream takes alone, with B-pictures at the jump
  // (those decoded after it are presented before it); one the sound takes
  // half a second after the pictures, as near as a muxer interleaves them.
  for (const double lag : {5.0, 0.5}) {
    const int bframes = lag == 5.0 ? 2 : 0;
    TSpec& s = row(lag == 5.0 ? "the clock 10 s on in the pictures, 5 s later in the sound, MPEG-TS with B-pictures"
                              : "the clock 10 s on in the pictures, 0.5 s later in the sound, MPEG-TS",
                   cTS, fTwoFaults, "h264", bframes, aSame, 1901);
    s.Pictures = 1000;
    s.SoundTo = 40;
    s.ClockAt = 30;
    const double at = 6;
    s.Faults = {fault('v', 'b', static_cast<int>(at * kRate), kEveryTag, 10),
                fault('a', 'b', static_cast<int>(std::ceil((at + lag) * 48000 / 1024)), kEveryTag, 10)};
  }
  // A jump of the clock shorter than a stream goes on before it is told:
  // the sound reaches where the pictures jumped to by keeping its place
  // behind them, and takes the same jump seconds later, or within a second
  // (with B-pictures at the jump). Beside them the same jump in both
  // streams at one moment, a hole in the recording that nothing tells from
  // a clock's jump (the command line's result stands), and a still shorter
  // than the time a stream goes on from a jump, the sound going on through
  // it.
  for (const auto& [jump, lag, bframes] :
       {std::tuple<double, double, int>{1.5, 10.0, 0}, {2.0, 0.5, 0}, {2.0, 0.5, 2}, {2.0, 0.0, 2}}) {
    const std::string name =
        lag == 0 ? Fmt("the clock %g s on in both streams at once, MPEG-TS with B-pictures", jump)
                 : Fmt("the clock %g s on in the pictures, %g s later in the sound, MPEG-TS%s", jump, lag,
                       bframes ? " with B-pictures" : "");
    TSpec& s = row(name.c_str(), cTS, fTwoFaults, "h264", bframes, aSame, 1901);
    s.Pictures = 500;
    s.SoundTo = 20;
    s.ClockAt = 30;
    const double at = 6;
    s.Faults = {fault('v', 'b', static_cast<int>(at * kRate), kEveryTag, jump),
                fault('a', 'b', static_cast<int>(std::ceil((at + lag) * 48000 / 1024)), kEveryTag, jump)};
    s.Indistinguishable = lag == 0;
  }
  {
    TSpec& s = row("a 1.5 s still in the middle, MPEG-TS", cTS, sStillMiddle, "h264", 2, aSame, 1901);
    s.Pictures = 250;
    s.Gaps = {{125, 1.5}};
    s.SoundTo = 11.5;
  }
  // A run presented late at the very end: nothing follows it, but its
  // decoding times and the sound's end say where the recording ends.
  {
    TSpec& s = row("the last 40 pictures presented 2.8 s late, MPEG-TS", cTS, fRun, "h264", 0, aSame, 1900);
    s.Pictures = 300;
    s.SoundTo = 12;
    s.Faults = {fault('v', 'p', 260, 40, 2.8)};
  }
  // 20. Stills in a transport stream the command line wrote, its sound going
  // on through them: a jump of the pictures alone that the rest reaches, no
  // clock's, within the threshold of a jump and beyond it.
  for (const double still : {5.0, 12.0}) {
    TSpec& s = row(Fmt("a %.0f s still in the middle, MPEG-TS", still).c_str(), cTS, sStillMiddle, "h264", 2, aSame,
                   1901);
    s.Pictures = 250;
    s.Gaps = {{125, still}};
    s.SoundTo = 10 + still;
  }
  // 21. A run of pictures presented seconds late in Matroska, whose
  // demuxer gives the presentation times as decoding times too: the run
  // lasts less than it is late, and the stream comes back before it; and
  // beside it stills of the same size in Matroska without sound, one whose
  // pictures after it go on to the end for less than the still lasts.
  {
    TSpec& s = row("69 pictures presented 4.4 s late, Matroska", cMKV, fRun, "h264", 0, aNone, 1900);
    s.Pictures = 370;
    s.SoundTo = 0;
    s.Faults = {fault('v', 'p', 82, 69, 4.4)};
  }
  {
    TSpec& s = row("100 pictures presented 7 s late, Matroska with B-pictures", cMKV, fRun, "h264", 2, aSame, 1911);
    s.Pictures = 370;
    s.SoundTo = 14.8;
    s.Faults = {fault('v', 'p', 120, 100, 7.0)};
  }
  for (const double still : {4.4, 8.0}) {
    TSpec& s = row(Fmt("a %g s still in the middle, Matroska, no sound", still).c_str(), cMKV, sStillMiddle, "h264", 0,
                   aNone, 1900);
    s.Pictures = 250;
    s.SoundTo = 0;
    s.Gaps = {{125, still}};
  }
  // 22. A run presented late near the end of a transport stream, lasting
  // nearly as long as it is late: the stream ends before its decoding
  // reaches the run, and the pictures after it, presented before it at
  // the stream's usual delay, prove it a fault. Beside it the shapes it
  // must leave alone: the same run in the middle, a still as long near the
  // end (the command line's, and a player's muxer whose made-up decoding
  // times lag the pictures after it).
  for (const int container : {cTS, cMTS})
    for (const int bframes : {0, 2}) {
      if (container == cMTS && bframes) continue;
      TSpec& s = row(Fmt("66 pictures presented 3.8 s late near the end, %s%s", container == cTS ? "MPEG-TS" : "M2TS",
                         bframes ? " with B-pictures" : "")
                         .c_str(),
                     container, fRun, "h264", bframes, aSame, 1900);
      s.Pictures = 267;
      s.SoundTo = 10.68;
      s.Faults = {fault('v', 'p', 191, 66, 3.8)};
    }
  {
    TSpec& s = row("66 pictures presented 3.8 s late in the middle, MPEG-TS", cTS, fRun, "h264", 0, aSame, 1900);
    s.Pictures = 267;
    s.SoundTo = 10.68;
    s.Faults = {fault('v', 'p', 100, 66, 3.8)};
  }
  {
    TSpec& s = row("a 3.8 s still near the end, MPEG-TS", cTS, sStillEnd, "h264", 2, aSame, 1900);
    s.Pictures = 267;
    s.Gaps = {{257, 3.8}};
    s.SoundTo = 10.68 + 3.8;
  }
  {
    TSpec& s = row("a 3.8 s still near the end, MPEG-TS by VLC", cTS, sStillEnd, "h264", 2, aSame, 1900);
    s.Tool = tVlc;
    s.Gop = 10;
    s.Pictures = 175;
    s.Gaps = {{160, 3.8}};
    s.SoundTo = 175 / kRate + 3.8;
  }
  // Slideshows of variable rate with B-pictures: a B-picture decoded after
  // the still that follows it is presented before it, near it after a
  // long still, at the stream's usual delay.
  for (const int container : {cTS, cMP4}) {
    TSpec& s = row(container == cTS ? "slideshow of variable rate, MPEG-TS with B-pictures"
                                    : "slideshow of variable rate, MP4 with B-pictures",
                   container, sSlidesVariable, "h264", 2, aNone, 1901);
    s.Pictures = 6;
    const double spacing[] = {3.8, 0.6, 2.4, 0.5, 2.2};
    for (int i = 1; i < 6; ++i) s.Gaps.push_back({i, spacing[i - 1] - 1 / kRate});
    s.SoundTo = 0;
  }
  // 23. Deep B-pyramids whose decoding times a muxer made up a picture
  // apart from a Matroska that keeps none (VLC's muxers, the command line's
  // stream copy into MPEG-TS): a picture never reordered, the presentation
  // then ahead of its decoding by the pyramid's depth, and by a still's
  // length after it, to the next keyframe. Beside them the same stills as
  // the command line writes them, with its own decoding times.
  {
    const struct {
      const char* Name;
      int Tool, Container, BFrames;
      bool Pyramid, Strict;
      double Still;
    } deep[] = {
        {"a 0.6 s still, MPEG-TS by VLC with 12 B-pictures in a strict pyramid", tVlc, cTS, 12, true, true, 0.6},
        {"a 0.8 s still, MPEG-TS by VLC with 8 B-pictures in a pyramid", tVlc, cTS, 8, true, false, 0.8},
        {"a 0.52 s still, MPEG-TS by VLC with 12 B-pictures in a strict pyramid", tVlc, cTS, 12, true, true, 0.52},
        {"a 0.4 s still, MPEG-TS copied from Matroska with 16 B-pictures", tCopy, cTS, 16, true, false, 0.4},
        {"a 0.4 s still, MPEG-TS copied from Matroska with 16 B-pictures in a strict pyramid", tCopy, cTS, 16, true,
         true, 0.4},
        {"MPEG-TS by VLC with 16 B-pictures in a strict pyramid", tVlc, cTS, 16, true, true, 0},
        {"MP4 by VLC with 8 B-pictures in a pyramid", tVlc, cMP4, 8, true, false, 0},
        {"a 0.6 s still, MP4 by VLC with 12 B-pictures", tVlc, cMP4, 12, false, false, 0.6},
        {"a 0.6 s still, MPEG-TS with 12 B-pictures in a strict pyramid", tOwn, cTS, 12, true, true, 0.6},
        {"a 0.8 s still, MPEG-TS with 8 B-pictures in a pyramid", tOwn, cTS, 8, true, false, 0.8},
        {"a 0.6 s still, MPEG-TS by VLC", tVlc, cTS, 0, false, false, 0.6},
        {"MPEG-TS copied from Matroska with 3 B-pictures", tCopy, cTS, 3, false, false, 0},
    };
    for (const auto& d : deep) {
      TSpec& s = row(d.Name, d.Container, d.Still > 0 ? sStillMiddle : sPlain, "h264", d.BFrames, aSame, 1901);
      s.Tool = d.Tool;
      s.Pyramid = d.Pyramid;
      s.Strict = d.Strict;
      s.Gop = 10;
      s.Pictures = 200;
      s.SoundCodec = "aac";
      s.SoundTo = 8 + d.Still;
      if (d.Still > 0) s.Gaps = {{75, d.Still}};
    }
  }
  // 24. The pictures' clock, their PES and the PCR with them, 10 s on at
  // 10 s, the sound's 3 s later (H.264 with 3 B-pictures, AAC).
  {
    TSpec& s = row("the clock 10 s on in the pictures at 10 s, 3 s later in the sound, MPEG-TS with 3 B-pictures", cTS,
                   fTwoFaults, "h264", 3, aSame, 1901);
    s.Pictures = 1000;
    s.SoundCodec = "aac";
    s.SoundTo = 40;
    s.ClockAt = 1.4;
    s.Faults = {fault('v', 'b', 250, kEveryTag, 10), fault('a', 'b', static_cast<int>(std::ceil(13 * 48000 / 1024.0)),
                                                           kEveryTag, 10)};
  }
  // 25. Real muxers' stills with B-pyramids the bench drew (its muxed
  // recordings, by seed and index): VLC's still at the start, which last
  // month's engine kept; GStreamer's Matroska, the command line's stream
  // copy and VLC's MP4 of deep pyramids, which every engine got wrong.
  const auto drawn = [&rows](uint64_t ASeed, int AIndex, const char* AName) {
    TSpec s = DrawMuxed(ASeed, AIndex);
    s.Seed = 0;
    s.Index = static_cast<int>(rows.size());
    s.Name = AName;
    rows.push_back(s);
  };
  drawn(1, 5, "a 1.08 s still at the start, MPEG-TS by VLC with 6 B-pictures in a pyramid");
  drawn(1, 37, "a 0.64 s still at the start, MP4 by VLC with 6 B-pictures in a strict pyramid");
  drawn(1, 9, "a 0.72 s still, Matroska by GStreamer with 16 B-pictures in a pyramid");
  drawn(1, 35, "a 1.2 s still, MPEG-TS copied from Matroska with 10 B-pictures in a pyramid");
  drawn(1, 39, "a 0.44 s still, MP4 by VLC with 8 B-pictures in a pyramid");
  // 26. A recording cut in two at a keyframe and joined again by the
  // command line's concat, its encoder's decoding times kept, and a run of
  // pictures presented late after the join.
  {
    TSpec& s = row("20 pictures presented 0.8 s late after a join by the command line's concat, MPEG-TS with B-pictures",
                   cTS, fRun, "h264", 3, aNone, 1901);
    s.Tool = tConcat;
    s.Pyramid = true;
    s.Gop = 2;
    s.CutAt = 4;
    s.SoundTo = 0;
    s.Faults = {fault('v', 'p', 150, 20, 0.8)};
  }
  // 27. More the bench drew that every engine got wrong: the command
  // line's stream copies of a short still at the start, whose pyramid's
  // P-pictures are presented further ahead of their decoding than the
  // pictures handed on so far reorder; VLC's TS of a pyramid whose
  // B-pictures carry a presentation time alone.
  drawn(2, 29, "a 0.4 s still at the start, MPEG-TS copied from Matroska with 16 B-pictures in a pyramid");
  drawn(1, 66, "a 0.24 s still at the start, MPEG-TS copied from Matroska with 12 B-pictures");
  drawn(3, 31, "MPEG-TS by VLC with 3 B-pictures in a pyramid");
  return rows;
}

std::vector<TSpec> SuiteSample() {
  // Each a row a time-line rule planted wrong fails (their names in the
  // test), and the space's faults from a fraction of a second to hours
  // away with the shapes real tools make.
  static const char* const names[] = {
      "20 pictures presented 0.8 s late, MP4",
      "20 pictures 0.8 s late, Matroska",
      "one picture 0.3 s early, Matroska with B-pictures",
      "one picture 6 s late, MP4",
      "6 pictures presented 40 min late, MOV",
      "14 B-pictures presented 0.3 s late, MOV with open GOPs",
      "last 3 pictures 15 min ahead, Matroska",
      "last 3 pictures 15 min ahead, MP4",
      "one picture 4 s late, Matroska",
      "first 3 pictures presented 20 min late, MP4",
      "first 3 sound packets 2 h ahead, Matroska",
      "5 pictures decoded 3 s early, MPEG-TS with B-pictures",
      "2 pictures decoded 0.1 s late, MPEG-TS with B-pictures",
      "first sound packet 5 s ahead, MPEG-PS",
      "first 2 sound packets 0.7 s ahead, MPEG-PS",
      "first 3 sound frames 3.6 s ahead, MPEG-TS",
      "slideshow, sound past its last still, MPEG-PS",
      "slideshow, every still in a packet of its own, MPEG-PS",
      "slideshow of variable rate, Matroska",
      "slideshow of stills 1 s apart, Matroska with B-pictures and sound",
      "cut at 1.7 s without re-encoding, MP4 to AVI",
      "first 4 pictures 5 s ahead, MPEG-TS with B-pictures",
      "first 3 packets of each stream 300 s ahead, MPEG-TS with B-pictures, to AVI",
      "first 6 pictures 399 s ahead, MPEG-TS",
      "first 4 pictures 120 s ahead, MPEG-TS with B-pictures",
      "a 3 s still in the middle, fragmented MP4",
      "first 6 pictures presented 8 min late, fragmented MP4 with B-pictures",
      "a camera's transport stream, its clock 5 h in",
      "a transport stream whose clock wraps 3 s in",
      "a 4 s still at the start, MPEG-TS by VLC",
      "a 4 s still at the start, MPEG-PS by VLC",
      "a 3 s still in the middle, MPEG-TS by VLC",
      "a 3 s still in the middle, MPEG-PS by VLC",
      "the clock 12 s back in the pictures, 5 s later in the sound, MPEG-TS",
      "the clock 12 s back in the pictures, 30 s later in the sound, MPEG-TS",
      "the clock past 2^31 ms, FLV",
      "the clock past 2^31 ms, FLV to AVI",
      "the clock past 2^31 ms in 32 bits, FLV",
      "slideshow of stills 2 s apart, MP4 by VLC",
      "a 4 s still near the end, MP4 by VLC",
      "a 4 s still at the start, MP4 by VLC",
      "sound 3 s longer than the pictures, MP4",
      "sound ending at 6 s of 10, MP4 to AVI",
      "the last picture presented 5 s late, MP4",
      "slideshow of variable rate, its last still left out, MPEG-TS by VLC to AVI",
      "slideshow of variable rate, its last still left out, MP4 by VLC to AVI",
      "slideshow of stills 3 s apart, MPEG-TS by VLC to AVI",
      "slideshow of 4 stills 2 s apart, one left out, MP4 by VLC",
      "60 pictures presented 10 s late, MPEG-TS",
      "34 pictures presented 2.5 s late, MPEG-TS",
      "60 pictures presented 10 s late, M2TS",
      "34 pictures presented 2.5 s late, M2TS",
      "the clock wraps at 32 bits 3 s in, MPEG-TS",
      "the clock wraps at 32 bits 3 s in, MPEG-TS with B-pictures",
      "the clock 10 s on in the pictures, 5 s later in the sound, MPEG-TS",
      "the clock 1.5 s on in the pictures, 10 s later in the sound, MPEG-TS",
      "the clock 2 s on in the pictures, 0.5 s later in the sound, MPEG-TS",
      "the clock 2 s on in the pictures, 0.5 s later in the sound, MPEG-TS with B-pictures",
      "the clock 2 s on in both streams at once, MPEG-TS with B-pictures",
      "a 1.5 s still in the middle, MPEG-TS",
      "a 5 s still in the middle, MPEG-TS",
      "a 12 s still in the middle, MPEG-TS",
      "69 pictures presented 4.4 s late, Matroska",
      "100 pictures presented 7 s late, Matroska with B-pictures",
      "a 4.4 s still in the middle, Matroska, no sound",
      "a 8 s still in the middle, Matroska, no sound",
      "66 pictures presented 3.8 s late near the end, MPEG-TS",
      "66 pictures presented 3.8 s late near the end, MPEG-TS with B-pictures",
      "66 pictures presented 3.8 s late near the end, M2TS",
      "66 pictures presented 3.8 s late in the middle, MPEG-TS",
      "a 3.8 s still near the end, MPEG-TS",
      "a 3.8 s still near the end, MPEG-TS by VLC",
      "slideshow of variable rate, MPEG-TS with B-pictures",
      "slideshow of variable rate, MP4 with B-pictures",
      "a 0.6 s still, MPEG-TS by VLC with 12 B-pictures in a strict pyramid",
      "a 0.8 s still, MPEG-TS by VLC with 8 B-pictures in a pyramid",
      "a 0.52 s still, MPEG-TS by VLC with 12 B-pictures in a strict pyramid",
      "a 0.4 s still, MPEG-TS copied from Matroska with 16 B-pictures",
      "a 0.4 s still, MPEG-TS copied from Matroska with 16 B-pictures in a strict pyramid",
      "a 0.6 s still, MP4 by VLC with 12 B-pictures",
      "a 0.6 s still, MPEG-TS with 12 B-pictures in a strict pyramid",
      "a 1.08 s still at the start, MPEG-TS by VLC with 6 B-pictures in a pyramid",
      "a 0.64 s still at the start, MP4 by VLC with 6 B-pictures in a strict pyramid",
      "a 1.2 s still, MPEG-TS copied from Matroska with 10 B-pictures in a pyramid",
      "a 0.44 s still, MP4 by VLC with 8 B-pictures in a pyramid",
      "a 0.72 s still, Matroska by GStreamer with 16 B-pictures in a pyramid",
      "a 0.4 s still at the start, MPEG-TS copied from Matroska with 16 B-pictures in a pyramid",
      "a 0.24 s still at the start, MPEG-TS copied from Matroska with 12 B-pictures",
      "MPEG-TS by VLC with 3 B-pictures in a pyramid",
      "MPEG-TS by VLC with 16 B-pictures in a strict pyramid",
      "a 0.8 s still, MPEG-TS with 8 B-pictures in a pyramid",
      "a 0.6 s still, MPEG-TS by VLC",
      "MPEG-TS copied from Matroska with 3 B-pictures",
      "20 pictures presented 0.8 s late after a join by the command line's concat, MPEG-TS with B-pictures",
  };
  std::vector<TSpec> picked;
  for (const TSpec& s : NamedRows())
    for (const char* name : names)
      if (s.Name == name) picked.push_back(s);
  return picked;
}

std::vector<TSpec> Sample(uint64_t ASeed, int ASize) {
  std::vector<TSpec> picked;
  int perShape[kShapes] = {}, perContainer[kContainers] = {};
  for (int i = 0; i < 4000 && static_cast<int>(picked.size()) < ASize; ++i) {
    // As earlier rounds drew it (its recordings need no tool beyond the
    // command line).
    const TSpec s = DrawOwn(ASeed, i);
    // Seconds of conversion, not minutes.
    double end = s.Start + s.Pictures / kRate;
    for (const auto& g : s.Gaps) end += g.second;
    bool slow = end > 20 || s.SoundTo > 20 || s.Profile == 1904;
    for (const TFault& f : s.Faults) slow = slow || f.Offset > 600;
    if (slow) continue;
    if (perShape[s.Shape] >= 2 && perContainer[s.Container] >= 3) continue;
    ++perShape[s.Shape];
    ++perContainer[s.Container];
    picked.push_back(s);
  }
  return picked;
}

// ---------------------------------------------------------------------------
// Making the recordings

namespace {

// The numbered pictures: the first band at the left as bright as 36 + 4 x
// (number mod 50), the second 36 + 24 x (number div 50); the right half a
// test pattern, so that every container stamps each with its own time.
std::string PictureSource(int ACount, int AFirstNumber, double AStart, const std::vector<std::pair<int, double>>& AGaps,
                          int ASelectEvery = 0) {
  std::string when = Num(AStart) + "+N/25";
  if (ASelectEvery > 0) when = "PTS*TB";
  for (const auto& [at, gap] : AGaps) when += "+" + Num(gap) + "*gte(N," + std::to_string(at) + ")";
  const std::string n = AFirstNumber ? "(N+" + std::to_string(AFirstNumber) + ")" : "N";
  return Fmt("testsrc=s=160x120:r=25:d=%s,format=yuv420p,"
             "geq=lum='if(lt(X,40),36+4*mod(%s,50),if(lt(X,80),36+24*floor(%s/50),lum(X,Y)))':cb='cb(X,Y)':cr='cr(X,Y)',"
             "%ssetpts='(%s)/TB'",
             Num(ACount / kRate).c_str(), n.c_str(), n.c_str(),
             ASelectEvery > 0 ? Fmt("select='not(mod(n,%d))',", ASelectEvery).c_str() : "", when.c_str());
}

std::string SoundSource(double AFrom, double ATo, double AHoleAt, double AHoleLength) {
  const double length = ATo - AFrom - AHoleLength;
  std::string when = "T";
  if (AHoleLength > 0) when += "+" + Num(AHoleLength) + "*gte(T," + Num(AHoleAt - AFrom) + ")";
  return Fmt("sine=f=440:sample_rate=48000:d=%s,asetpts='(%s)/TB'", Num(length).c_str(), when.c_str());
}

std::vector<std::string> VideoArgs(const TSpec& S) {
  const std::string keyint = std::to_string(S.Gop > 0 ? std::max(1L, std::lround(S.Gop * kRate)) : 50L);
  if (S.Codec == "h264") {
    std::string params = "keyint=" + keyint + ":scenecut=0";
    if (S.BFrames)
      params += std::string(":b-pyramid=") + (S.Pyramid ? (S.Strict ? "strict" : "normal") : "none") + ":b-adapt=0";
    if (S.OpenGop) params += ":open-gop=1";
    return {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-bf", std::to_string(S.BFrames), "-x264-params",
            params};
  }
  if (S.Codec == "mpeg4" || S.Codec == "mpeg2")
    return {"-c:v", S.Codec == "mpeg4" ? "mpeg4" : "mpeg2video", "-q:v", std::to_string(S.Quantiser ? S.Quantiser : 3),
            "-bf", std::to_string(S.BFrames), "-g", keyint};
  if (S.Codec == "flv1") return {"-c:v", "flv1", "-q:v", "3"};
  if (S.Codec == "vp8") return {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "600k"};
  return {"-c:v", "libtheora", "-q:v", "8"};
}

// The muxer's options: a camera's 192-byte packets, MP4 in fragments.
std::vector<std::string> MuxerArgs(const TSpec& S) {
  if (S.Container == cMTS) return {"-mpegts_m2ts_mode", "1"};
  // A step of the clock from a packet on: each sound frame in a packet of
  // its own, so that the step lies where it was drawn.
  if (S.Container == cTS)
    for (const TFault& f : S.Faults)
      if (f.Count >= kEveryTag) return {"-pes_payload_size", "0"};
  if (S.Tool == tFragmented) return {"-movflags", "+frag_keyframe+empty_moov+default_base_moof"};
  return {};
}

// One recording (one part of a join) made by the command line.
bool Encode(const TSpec& S, int ACount, int AFirstNumber, double AStart, const std::vector<std::pair<int, double>>& AGaps,
            bool ASound, double ASoundFrom, double ASoundTo, double AClockOffset, const std::string& AOut,
            std::string& AError) {
  // The command line starts each input at 0 whatever its first time: a
  // stream starts later by its input's offset.
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  if (AStart != 0) args.insert(args.end(), {"-itsoffset", Num(AStart)});
  args.insert(args.end(), {"-f", "lavfi", "-i", PictureSource(ACount, AFirstNumber, 0, AGaps, S.SelectEvery)});
  if (ASound) {
    if (ASoundFrom != 0) args.insert(args.end(), {"-itsoffset", Num(ASoundFrom)});
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             SoundSource(ASoundFrom, ASoundTo, S.Sound == aHoles ? S.HoleAt : 0,
                                         S.Sound == aHoles ? S.HoleLength : 0)});
  }
  args.insert(args.end(), {"-map", "0:v"});
  if (ASound) args.insert(args.end(), {"-map", "1:a"});
  args.insert(args.end(), {"-fps_mode", "vfr"});
  for (const std::string& a : VideoArgs(S)) args.push_back(a);
  if (ASound) {
    args.insert(args.end(), {"-c:a", S.SoundCodec});
    if (S.SoundCodec == "pcm_s16le" && S.Container == cAVI) args.insert(args.end(), {"-ar", "48000"});
  }
  if (AClockOffset != 0)
    args.insert(args.end(), {"-output_ts_offset", AClockOffset >= 1e6 ? Fmt("%.3f", AClockOffset) : Num(AClockOffset)});
  for (const std::string& a : MuxerArgs(S)) args.push_back(a);
  args.insert(args.end(), {"-f", Info(S.Container).Muxer, AOut});
  return RunTool(args, 600, &AError);
}

struct TPacketTimes {
  std::vector<std::vector<std::pair<double, double>>> Streams;  // (pts, dts) in seconds, NAN: none
  std::vector<int> Types;
};

bool ReadPacketTimes(const std::string& AFile, TPacketTimes& ATimes) {
  AVFormatContext* ic = nullptr;
  if (ff::avformat_open_input(&ic, AFile.c_str(), nullptr, nullptr) < 0) return false;
  ff::avformat_find_stream_info(ic, nullptr);
  ATimes.Streams.assign(ic->nb_streams, {});
  ATimes.Types.clear();
  for (unsigned i = 0; i < ic->nb_streams; ++i) ATimes.Types.push_back(ic->streams[i]->codecpar->codec_type);
  AVPacket* p = ff::av_packet_alloc();
  while (ff::av_read_frame(ic, p) >= 0) {
    const AVRational tb = ic->streams[p->stream_index]->time_base;
    auto s = [&](int64_t AT) { return AT == AV_NOPTS_VALUE ? NAN : AT * av_q2d(tb); };
    if (p->size > 0) ATimes.Streams[p->stream_index].push_back({s(p->pts), s(p->dts)});
    ff::av_packet_unref(p);
  }
  ff::av_packet_free(&p);
  ff::avformat_close_input(&ic);
  return true;
}

bool Faulted(const TFault& F, int AType, int APacket, int ACount) {
  if (F.Stream == 'v' && AType != AVMEDIA_TYPE_VIDEO) return false;
  if (F.Stream == 'a' && AType != AVMEDIA_TYPE_AUDIO) return false;
  const int first = F.First >= 0 ? F.First : ACount + F.First;
  return APacket >= first && APacket < first + F.Count;
}

// The packets of AClean written again into its own container, those the
// faults name moved; the muxer takes the times as they are (they are the
// point).
bool Remux(const std::string& AClean, const std::string& AOut, const char* AMuxer, const std::vector<TFault>& AFaults,
           const std::vector<std::string>& AMuxerArgs, std::string& AError) {
  AVFormatContext* ic = nullptr;
  if (ff::avformat_open_input(&ic, AClean.c_str(), nullptr, nullptr) < 0) {
    AError = "cannot open the clean recording";
    return false;
  }
  ff::avformat_find_stream_info(ic, nullptr);
  // Packets per stream, for faults counted from the end.
  std::vector<int> counts(ic->nb_streams, 0);
  {
    TPacketTimes t;
    ReadPacketTimes(AClean, t);
    for (size_t i = 0; i < t.Streams.size() && i < counts.size(); ++i) counts[i] = static_cast<int>(t.Streams[i].size());
  }
  // The muxer's own checks of rising times would refuse the faults: a copy
  // of it that keeps no watch over them.
  static std::mutex lock;
  static std::map<std::string, AVOutputFormat> copies;
  const AVOutputFormat* muxer = nullptr;
  {
    std::lock_guard<std::mutex> g(lock);
    auto it = copies.find(AMuxer);
    if (it == copies.end()) {
      const AVOutputFormat* of = ff::av_guess_format(AMuxer, nullptr, nullptr);
      if (!of) {
        AError = "no muxer";
        ff::avformat_close_input(&ic);
        return false;
      }
      AVOutputFormat copy;
      std::memcpy(&copy, of, sizeof copy);
      copy.flags |= AVFMT_NOTIMESTAMPS;
      it = copies.emplace(AMuxer, copy).first;
    }
    muxer = &it->second;
  }
  AVFormatContext* oc = nullptr;
  ff::avformat_alloc_output_context2(&oc, const_cast<AVOutputFormat*>(muxer), nullptr, AOut.c_str());
  bool ok = oc != nullptr;
  for (unsigned i = 0; ok && i < ic->nb_streams; ++i) {
    AVStream* st = ff::avformat_new_stream(oc, nullptr);
    ok = st && ff::avcodec_parameters_copy(st->codecpar, ic->streams[i]->codecpar) >= 0;
    if (ok) {
      st->codecpar->codec_tag = 0;
      st->time_base = ic->streams[i]->time_base;
      st->avg_frame_rate = ic->streams[i]->avg_frame_rate;
      st->r_frame_rate = ic->streams[i]->r_frame_rate;
    }
  }
  ok = ok && ff::avio_open(&oc->pb, AOut.c_str(), AVIO_FLAG_WRITE) >= 0;
  // An edit list would hide the pictures presented before its start (the
  // demuxer drops them): each sample's own times, in the twin alike.
  AVDictionary* options = nullptr;
  if (!std::strcmp(AMuxer, "mp4") || !std::strcmp(AMuxer, "mov")) ff::av_dict_set(&options, "use_editlist", "0", 0);
  for (size_t i = 0; i + 1 < AMuxerArgs.size(); i += 2)
    ff::av_dict_set(&options, AMuxerArgs[i].substr(1).c_str(), AMuxerArgs[i + 1].c_str(), 0);
  ok = ok && ff::avformat_write_header(oc, &options) >= 0;
  ff::av_dict_free(&options);
  if (!ok) AError = "cannot write the recording again";
  std::vector<int> seen(ic->nb_streams, 0);
  AVPacket* p = ff::av_packet_alloc();
  while (ok && ff::av_read_frame(ic, p) >= 0) {
    const int si = p->stream_index;
    const AVRational tb = ic->streams[si]->time_base;
    const int n = p->size > 0 ? seen[si]++ : -1;
    for (const TFault& f : AFaults) {
      if (n < 0 || !Faulted(f, ic->streams[si]->codecpar->codec_type, n, counts[si])) continue;
      if (f.Clock == 'w') {
        // A writer that keeps 32 of the 90 kHz clock's 33 bits.
        const int64_t wrap = std::llrint(kWrap32 * tb.den / tb.num);
        if (p->pts != AV_NOPTS_VALUE && p->pts >= wrap) p->pts -= wrap;
        if (p->dts != AV_NOPTS_VALUE && p->dts >= wrap) p->dts -= wrap;
        continue;
      }
      const int64_t d = std::llrint(f.Offset * tb.den / tb.num);
      if (f.Clock != 'd' && p->pts != AV_NOPTS_VALUE) p->pts += d;
      if (f.Clock != 'p' && p->dts != AV_NOPTS_VALUE) p->dts += d;
    }
    ff::av_packet_rescale_ts(p, tb, oc->streams[si]->time_base);
    ff::av_write_frame(oc, p);
    ff::av_packet_unref(p);
  }
  ff::av_packet_free(&p);
  if (ok) ff::av_write_trailer(oc);
  if (oc && oc->pb) ff::avio_closep(&oc->pb);
  if (oc) ff::avformat_free_context(oc);
  ff::avformat_close_input(&ic);
  return ok;
}

}  // namespace

bool WriteWithFaults(const std::string& AIn, const std::string& AOut, const std::vector<TFault>& AFaults,
                     std::string& AError) {
  const AVOutputFormat* of = ff::av_guess_format(nullptr, AOut.c_str(), nullptr);
  if (!of) {
    AError = "no muxer for " + AOut;
    return false;
  }
  return Remux(AIn, AOut, of->name, AFaults, {}, AError);
}

namespace {

// Whether AFault's file reads back as ATwin's with the faults' packets
// moved by their offsets (and those that share their times with them, as
// sound frames of one MPEG packet do), all by one amount in a stream
// (which some demuxers add). Where the container keeps no decoding times
// the demuxer makes them up: presentation times alone tell.
bool FaultReadsBack(const std::string& AFault, const std::string& ATwin, const TSpec& S, std::string& AError) {
  TPacketTimes f, t;
  if (!ReadPacketTimes(AFault, f) || !ReadPacketTimes(ATwin, t) || f.Streams.size() != t.Streams.size()) {
    AError = "the fault does not read back";
    return false;
  }
  const bool decodingTimes = S.Container != cMKV && S.Container != cWebM && S.Container != cNUT && S.Container != cOgg;
  // An MPEG demuxer takes a time far enough back for one that wrapped: a
  // whole period of its clock on or off is the same time.
  const double period =
      S.Container == cTS || S.Container == cMTS || S.Container == cPS ? 8589934592.0 / 90000.0 : 0.0;
  auto near = [&](double ADiff, double AWant, double ATolerance) {
    double x = ADiff - AWant;
    if (period > 0) x -= std::round(x / period) * period;
    return std::fabs(x) < ATolerance;
  };
  int moved = 0, faulted = 0;
  for (size_t s = 0; s < f.Streams.size(); ++s) {
    if (f.Streams[s].size() != t.Streams[s].size()) {
      AError = Fmt("stream %zu reads back %zu packets, its twin %zu", s, f.Streams[s].size(), t.Streams[s].size());
      return false;
    }
    const int count = static_cast<int>(f.Streams[s].size());
    std::vector<double> want(count, 0.0);
    std::vector<char> clock(count, 0);
    for (int i = 0; i < count; ++i)
      for (const TFault& fault : S.Faults)
        if (Faulted(fault, t.Types[s], i, count)) {
          want[i] += fault.Offset;
          clock[i] = fault.Clock;
          ++faulted;
        }
    // The stream's own shift: the commonest difference.
    std::map<long, int> shifts;
    for (int i = 0; i < count; ++i) {
      const double d = f.Streams[s][i].first - t.Streams[s][i].first;
      if (!std::isnan(d) && !clock[i]) shifts[std::lround(d * 1000)]++;
    }
    double shift = 0;
    int best = 0;
    for (const auto& [ms, n] : shifts)
      if (n > best) {
        best = n;
        shift = ms / 1000.0;
      }
    int spilt = 0;
    for (int i = 0; i < count; ++i) {
      for (int which = 0; which < 2; ++which) {
        if (which == 1 && !decodingTimes) continue;
        const double got = which ? f.Streams[s][i].second : f.Streams[s][i].first;
        const double twin = which ? t.Streams[s][i].second : t.Streams[s][i].first;
        if (std::isnan(got) && std::isnan(twin)) continue;
        const bool wraps = clock[i] == 'w';
        const bool moves = wraps ? twin >= kWrap32 : clock[i] && clock[i] != (which ? 'p' : 'd');
        const double d = got - twin - shift;
        bool ok = !std::isnan(d) && (moves ? near(d, wraps ? -kWrap32 : want[i], 0.021) : near(d, 0, 0.0031));
        // A packet without a time of its own follows the one before it; a
        // few do (sound frames of one packet), not the rest of the stream.
        if (!ok && !moves && !std::isnan(d) && i > 0 && clock[i - 1] && near(d, want[i - 1], 0.021) &&
            ++spilt <= 16) {
          ok = true;
          clock[i] = clock[i - 1];
          want[i] = want[i - 1];
        }
        if (!ok && !moves && std::isnan(got) != std::isnan(twin)) ok = true;  // a time made up
        if (!ok) {
          AError = Fmt("stream %zu packet %d reads back at %.3f/%.3f, its twin at %.3f/%.3f", s, i,
                       f.Streams[s][i].first, f.Streams[s][i].second, t.Streams[s][i].first, t.Streams[s][i].second);
          return false;
        }
        if (moves && (wraps || std::fabs(want[i]) > 0.1)) ++moved;
      }
    }
  }
  if (!moved) {
    AError = "nothing moved";
    return false;
  }
  return true;
}

}  // namespace

TTruth TruthOf(const TSpec& S);
TReadBack FromTruth(const TTruth& ATruth);

namespace {

// Whether the recording read back holds what was drawn: each picture at its
// time (where its clock does not jump), the sound over its span.
bool Holds(const TReadBack& AInput, const TSpec& ASpec, const TTruth& ATruth, std::string& AWhy) {
  const TReadBack truth = FromTruth(ATruth);
  const bool jumps = ASpec.Shape == sJoin || ASpec.Shape == sClockRestart || ASpec.Shape == sWrap;
  // (A player's muxer may leave the pictures out altogether: the few it
  // may leave out at the end are then all of a slideshow's.)
  if (!truth.Frames.empty() && !AInput.Video) {
    AWhy = "no pictures";
    return false;
  }
  std::map<int, const TShown*> read;
  for (const TShown& f : AInput.Frames)
    if (f.N >= 0 && !read.count(f.N)) read[f.N] = &f;
  for (size_t i = 0; i < truth.Frames.size(); ++i) {
    const TShown& f = truth.Frames[i];
    auto it = read.find(f.N);
    // VLC's muxers leave out a few of the last pictures (the last of a
    // slideshow, some of the last B-pictures): the recording is what it
    // kept.
    if (it == read.end() && ASpec.Tool == tVlc && i + 8 >= truth.Frames.size()) continue;
    if (it == read.end()) {
      AWhy = Fmt("picture %d is not in it", f.N);
      return false;
    }
    if (!jumps && !it->second->Guessed && std::fabs(it->second->T - f.T) > 0.05) {
      AWhy = Fmt("picture %d at %.3f s, drawn at %.3f s", f.N, it->second->T, f.T);
      return false;
    }
  }
  if (truth.Audio && !AInput.Audio) {
    AWhy = "no sound";
    return false;
  }
  // (VLC's transport stream muxer ends the sound where the pictures'
  // decoding times end, which lag theirs after a still.)
  const double soundTo = ASpec.Tool == tVlc ? std::min(AInput.AudioTo, truth.AudioTo) : truth.AudioTo;
  if (truth.Audio && !jumps &&
      (std::fabs(AInput.AudioFrom - truth.AudioFrom) > 0.1 || std::fabs(AInput.AudioTo - soundTo) > 0.15)) {
    AWhy = Fmt("sound %.2f-%.2f s, drawn %.2f-%.2f s", AInput.AudioFrom, AInput.AudioTo, truth.AudioFrom, truth.AudioTo);
    return false;
  }
  return true;
}

}  // namespace

TTruth TruthOf(const TSpec& S) {
  TTruth truth;
  const bool sound = S.Sound != aNone;
  if (S.Shape == sCut) {
    // From the first picture at or after the cut, the sound from the cut.
    for (int i = 0; i < S.Pictures; ++i)
      if (i / kRate >= S.CutAt - 1e-9) truth.Pictures.push_back({i, i / kRate - S.CutAt});
    truth.VideoEnd = S.Pictures / kRate - S.CutAt;
    truth.Sound = sound;
    truth.SoundFrom = std::max(S.SoundFrom - S.CutAt, 0.0);
    truth.SoundTo = S.SoundTo - S.CutAt;
    return truth;
  }
  if (S.SelectEvery > 0) {
    for (int i = 0; i < S.Pictures; i += S.SelectEvery) truth.Pictures.push_back({i, S.Start + i / kRate});
    truth.VideoEnd = S.Start + (truth.Pictures.back().first + S.SelectEvery) / kRate;
    truth.Sound = sound;
    truth.SoundFrom = S.SoundFrom;
    truth.SoundTo = S.SoundTo;
    return truth;
  }
  double t = S.Start;
  for (int i = 0; i < S.Pictures; ++i) {
    double gaps = 0;
    for (const auto& g : S.Gaps)
      if (i >= g.first) gaps += g.second;
    t = S.Start + i / kRate + gaps;
    truth.Pictures.push_back({i, t});
  }
  double end = t + 1 / kRate;
  if (S.Shape == sSlidesFixed || S.Shape == sSlidesVariable) {
    end += S.Gaps.back().second;
    const size_t n = truth.Pictures.size();
    if ((S.Container == cTS || S.Container == cMTS || S.Container == cPS) && n > 3) {
      double lasted[3];
      for (size_t k = 0; k < 3; ++k) lasted[k] = truth.Pictures[n - 1 - k].second - truth.Pictures[n - 2 - k].second;
      std::sort(lasted, lasted + 3);
      truth.LastStillUpTo = t + lasted[1];
    }
  }
  for (int i = 0; i < S.Pictures2; ++i) {
    truth.Pictures.push_back({S.Pictures + i, end});
    end += 1 / kRate;
  }
  truth.VideoEnd = end;
  truth.Sound = sound;
  truth.SoundFrom = S.SoundFrom + S.MkvSync / 1000.0;
  truth.SoundTo = S.SoundTo + S.MkvSync / 1000.0;
  if (S.Pictures2 && sound) truth.SoundTo = end;
  return truth;
}

namespace {

// AIn (a Matroska file for GStreamer, any for mkvmerge) written again by
// ASpec's tool into AOut.
bool RemuxWithTool(const TSpec& S, const std::string& AIn, const std::string& AOut, std::string& AError) {
  if (S.Tool == tMkvmerge && S.MkvSync)  // the sound's track delayed
    return RunTool({"sh", "-c", "mkvmerge -q -o \"$1\" --sync \"1:$3\" \"$2\"; [ $? -le 1 ]", "sh", AOut, AIn,
                    std::to_string(S.MkvSync)},
                   300, &AError);
  if (S.Tool == tMkvmerge && S.Pictures2) {
    // The two recordings the input was joined from, appended.
    const std::string dir = std::filesystem::path(AIn).parent_path().string();
    const std::string ext = std::filesystem::path(AIn).extension().string();
    return RunTool({"sh", "-c", "mkvmerge -q -o \"$1\" \"$2\" + \"$3\"; [ $? -le 1 ]", "sh", AOut,
                    dir + "/part1" + ext, dir + "/part2" + ext},
                   300, &AError);
  }
  if (S.Tool == tMkvmerge)  // 1: done with warnings
    return RunTool({"sh", "-c", "mkvmerge -q -o \"$1\" \"$2\"; [ $? -le 1 ]", "sh", AOut, AIn}, 300, &AError);
  if (S.Tool == tConcat) {
    // Cut in two at the keyframe at CutAt by the segment muxer, each
    // piece's clock starting afresh, then joined by the concat demuxer,
    // which lays the second piece where the first ends.
    const std::string list = AOut + ".list";
    std::error_code ec;
    bool joined =
        RunTool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", AIn, "-map", "0", "-c", "copy",
                 "-f", "segment", "-segment_times", Fmt("%.3f", S.CutAt), "-reset_timestamps", "1",
                 AOut + ".piece%d.ts"},
                300, &AError);
    if (joined) {
      std::ofstream(list) << "file '" << AOut << ".piece0.ts'\nfile '" << AOut << ".piece1.ts'\n";
      joined = RunTool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0",
                        "-i", list, "-map", "0", "-c", "copy", "-f", "mpegts", AOut},
                       300, &AError);
    }
    for (const std::string& f : {list, AOut + ".piece0.ts", AOut + ".piece1.ts"}) std::filesystem::remove(f, ec);
    return joined;
  }
  if (S.Tool == tCopy)
    return RunTool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", AIn, "-map", "0", "-c",
                    "copy", "-f", "mpegts", AOut},
                   300, &AError);
  if (S.Tool == tVlc) {
    // Its stream output copies every stream into the muxer as fast as it
    // reads them. The player refuses to run as root: there it runs as
    // nobody, reading and writing through its own standard streams.
    // Where its transport stream muxer races (a slideshow's sound against
    // pictures that come seconds apart), it stops writing a stream
    // anywhere, and no two such outputs hold the same packets: the packets
    // it writes twice (every stream's, with their times and sizes; its
    // bytes differ each time anyway) are what it writes when nothing
    // races. A transport stream is written again until they repeat (a
    // program stream's packet times differ on every write).
    const char* mux = S.Container == cTS ? "ts" : S.Container == cPS ? "ps" : S.Container == cMP4 ? "mp4" : "mkv";
    const int kWrites = S.Container == cTS ? 8 : 1;
    std::vector<std::string> written, packets;
    bool repeated = false;
    for (int n = 0; n < kWrites && !repeated; ++n) {
      const std::string out = AOut + Fmt(".%d", n);
      if (!RunTool({"sh", "-c",
                    "as=; [ \"$(id -u)\" = 0 ] && as='setpriv --reuid=65534 --regid=65534 --clear-groups'; "
                    "HOME=/nonexistent $as cvlc -q --play-and-exit --sout-all --sout-keep - "
                    "--sout \"#std{access=file,mux=$3,dst=-}\" vlc://quit <\"$2\" >\"$1\"",
                    "sh", out, AIn, mux},
                   60, &AError))
        break;
      written.push_back(out);
      if (kWrites == 1) {
        repeated = true;
        break;
      }
      // Read here where the libraries are loaded, else by ffprobe.
      std::string listed;
      if (std::optional<std::string> here =
              probehere::PacketLines(out, "", {"stream_index", "pts", "dts", "size", "flags"}, true))
        listed = *std::move(here);
      else if (!RunTool({"ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pts,dts,size,flags", "-of",
                         "csv", out},
                        60, &AError, &listed))
        break;
      for (const std::string& l : packets)
        if (l == listed) repeated = true;
      packets.push_back(listed);
    }
    std::error_code ec;
    if (repeated) std::filesystem::rename(written.back(), AOut, ec);
    for (const std::string& w : written) std::filesystem::remove(w, ec);
    if (!repeated && AError.empty())
      AError = Fmt("the packets of its %zu outputs all differ", written.size());
    return repeated;
  }
  const char* mux = S.Container == cMP4   ? "mp4mux"
                    : S.Container == cMOV ? "qtmux"
                    : S.Container == cTS  ? "mpegtsmux"
                    : S.Container == cFLV ? "flvmux"
                    : S.Container == cAVI ? "avimux"
                                          : "matroskamux";
  std::vector<std::string> args = {"gst-launch-1.0", "-q", "filesrc", "location=" + AIn, "!", "matroskademux",
                                   "name=d", "d.video_0", "!", "queue", "!", "h264parse", "!", "queue", "!", "mux."};
  if (S.Sound != aNone)
    args.insert(args.end(), {"d.audio_0", "!", "queue", "!", S.SoundCodec == "aac" ? "aacparse" : "mpegaudioparse", "!",
                             "queue", "!", "mux."});
  args.insert(args.end(), {mux, "name=mux", "!", "filesink", "location=" + AOut});
  // It takes a second or two; times it cannot mux leave it waiting.
  return RunTool(args, 30, &AError);
}

TRecording MakeOwn(const TSpec& S, const std::string& ADir);

}  // namespace

TRecording Make(const TSpec& S, const std::string& ADir) {
  if (S.Tool != tMkvmerge && S.Tool != tGStreamer && S.Tool != tVlc && S.Tool != tCopy && S.Tool != tConcat)
    return MakeOwn(S, ADir);
  // Made by the command line (and our remuxer, for a fault) into the
  // container the tool reads, then written again by the tool; a fault and
  // its twin alike.
  TSpec source = S;
  source.Tool = tOwn;
  source.MkvSync = 0;
  source.Container = S.Tool == tMkvmerge ? S.ToolFrom : S.Tool == tConcat ? cTS : cMKV;
  TRecording r = MakeOwn(source, ADir + "/source");
  r.Spec = S;
  if (S.MkvSync) r.Truth = TruthOf(S);
  if (!r.Error.empty()) return r;
  const std::string ext = Info(S.Container).Ext;
  const std::string input = ADir + "/input." + ext, twin = ADir + "/twin." + ext;
  std::string err;
  if (!RemuxWithTool(S, r.Input, input, err) || (!r.Twin.empty() && !RemuxWithTool(S, r.Twin, twin, err))) {
    r.Error = std::string("not carried: ") + ToolName(S.Tool) + " refused it: " + err;
    return r;
  }
  r.Input = input;
  if (!r.Twin.empty()) r.Twin = twin;
  // A fault's twin holds what was drawn (the tool may write pictures in
  // another order than their times), and the fault reads back moved.
  std::string why;
  if (IsFault(S.Shape) ? !Holds(ReadBack(twin), S, r.Truth, why) || !FaultReadsBack(input, twin, S, why)
                       : !Holds(ReadBack(input), S, r.Truth, why))
    r.Error = std::string("not carried: after ") + ToolName(S.Tool) + ": " + why;
  return r;
}

namespace {

TRecording MakeOwn(const TSpec& S, const std::string& ADir) {
  TRecording r;
  r.Spec = S;
  std::filesystem::create_directories(ADir);
  const TContainerInfo& info = Info(S.Container);
  const std::string ext = info.Ext;
  const bool sound = S.Sound != aNone;
  r.Truth = TruthOf(S);
  const std::string input = ADir + "/input." + ext;
  std::string err;
  if (S.Shape == sCut) {
    // Cut without re-encoding from a recording whose keyframe before the
    // cut lies more than a picture before it.
    const std::string whole = ADir + "/whole." + ext;
    if (!Encode(S, S.Pictures, 0, 0, {}, sound, S.SoundFrom, S.SoundTo, S.ClockAt, whole, err) ||
        !RunTool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-ss", Fmt("%.3f", S.CutAt), "-i",
                  whole, "-map", "0", "-c", "copy", input},
                 300, &err)) {
      r.Error = "not made: " + err;
      return r;
    }
  } else if (S.Pictures2) {
    // Two recordings byte after byte, the second's clock elsewhere.
    const std::string a = ADir + "/part1." + ext, b = ADir + "/part2." + ext;
    const double first = S.Pictures / kRate;
    if (!Encode(S, S.Pictures, 0, 0, {}, sound, 0, first, 0, a, err) ||
        !Encode(S, S.Pictures2, S.Pictures, S.Clock2, {}, sound, S.Clock2, S.Clock2 + S.Pictures2 / kRate, 0, b, err)) {
      r.Error = "not made: " + err;
      return r;
    }
    std::ofstream out(input, std::ios::binary);
    for (const std::string& part : {a, b}) {
      std::ifstream in(part, std::ios::binary);
      out << in.rdbuf();
    }
  } else if (S.WrapIn >= 0) {
    // The command line's FLV muxer writes 31 bits of a tag's milliseconds.
    const double wrap = S.Container == cFLV ? 2147483648.0 / 1000.0 : 8589934592.0 / 90000.0;
    if (!Encode(S, S.Pictures, 0, 0, {}, sound, S.SoundFrom, S.SoundTo, wrap - S.WrapIn, input, err)) {
      r.Error = "not made: " + err;
      return r;
    }
  } else if (!IsFault(S.Shape)) {
    if (!Encode(S, S.Pictures, 0, S.Start, S.Gaps, sound, S.SoundFrom, S.SoundTo, S.ClockAt, input, err)) {
      r.Error = "not made: " + err;
      return r;
    }
  }
  if (!IsFault(S.Shape)) {
    std::string why;
    if (!Holds(ReadBack(input), S, r.Truth, why)) {
      r.Error = "not carried: it reads back other times than drawn: " + why;
      return r;
    }
  } else if (S.FlvTags > 0 || !S.Setts.empty()) {
    // As earlier rounds made them: the clean recording itself is the twin.
    r.Twin = ADir + "/clean." + ext;
    if (!Encode(S, S.Pictures, 0, 0, {}, sound, S.SoundFrom, S.SoundTo, 0, r.Twin, err)) {
      r.Error = "not made: " + err;
      return r;
    }
    if (S.FlvTags > 0) {
      std::ifstream in(r.Twin, std::ios::binary);
      std::string data(std::istreambuf_iterator<char>(in), {});
      size_t at = 13;  // the file header and the first tag size
      int movedOf[32] = {};
      while (at + 11 <= data.size()) {
        auto byte = [&](size_t AAt) { return static_cast<uint32_t>(static_cast<unsigned char>(data[AAt])); };
        const uint32_t size = byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        const uint32_t type = byte(at) & 0x1f;
        if ((type == 9 || (type == 8 && S.FlvStreams == '*')) && movedOf[type] < S.FlvTags) {
          const uint32_t ms = (byte(at + 7) << 24 | byte(at + 4) << 16 | byte(at + 5) << 8 | byte(at + 6)) +
                              static_cast<uint32_t>(S.FlvSeconds) * 1000;
          data[at + 4] = static_cast<char>(ms >> 16);
          data[at + 5] = static_cast<char>(ms >> 8);
          data[at + 6] = static_cast<char>(ms);
          data[at + 7] = static_cast<char>(ms >> 24);
          ++movedOf[type];
        }
        at += 11 + size + 4;
      }
      std::ofstream(input, std::ios::binary) << data;
    } else if (!RunTool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", r.Twin, "-map", "0",
                         "-c", "copy", "-bsf:v", "setts=" + S.Setts, input},
                        300, &err)) {
      r.Error = "not made: " + err;
      return r;
    }
  } else if (S.Faults.empty()) {
    r.Error = "not carried: the container keeps no such times";
    return r;
  } else {
    const std::string clean = ADir + "/clean." + ext;
    r.Twin = ADir + "/twin." + ext;
    if (!Encode(S, S.Pictures, 0, 0, {}, sound, S.SoundFrom, S.SoundTo, S.ClockAt, clean, err) ||
        !Remux(clean, r.Twin, info.Muxer, {}, MuxerArgs(S), err) ||
        !Remux(clean, input, info.Muxer, S.Faults, MuxerArgs(S), err)) {
      r.Error = "not made: " + err;
      return r;
    }
    if (!FaultReadsBack(input, r.Twin, S, err)) {
      r.Error = "not carried: " + err;
      return r;
    }
  }
  r.Input = input;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading outputs back

TReadBack ReadBack(const std::string& AFile) {
  TReadBack r;
  AVFormatContext* ic = nullptr;
  if (AFile.empty() || ff::avformat_open_input(&ic, AFile.c_str(), nullptr, nullptr) < 0) return r;
  ff::avformat_find_stream_info(ic, nullptr);
  r.Opened = true;
  int video = -1, audio = -1;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const int type = ic->streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && video < 0 && !(ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
      video = static_cast<int>(i);
    if (type == AVMEDIA_TYPE_AUDIO && audio < 0) audio = static_cast<int>(i);
  }
  const double start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time / 1e6 : 0.0;
  AVCodecContext* dec = nullptr;
  AVRational vtb{1, 1};
  if (video >= 0) {
    AVStream* st = ic->streams[video];
    vtb = st->time_base;
    // A time base taken for a rate (1000 for FLV and ASF) is none.
    AVRational fr = st->r_frame_rate.num ? st->r_frame_rate : st->avg_frame_rate;
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 && av_q2d(st->avg_frame_rate) < 70 && av_q2d(fr) > 210)
      fr = st->avg_frame_rate;
    r.Rate = fr.num && fr.den ? av_q2d(fr) : 25;
    const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
    dec = codec ? ff::avcodec_alloc_context3(codec) : nullptr;
    if (dec) {
      ff::avcodec_parameters_to_context(dec, st->codecpar);
      dec->pkt_timebase = st->time_base;
      dec->thread_count = 1;
      if (ff::avcodec_open2(dec, codec, nullptr) < 0) ff::avcodec_free_context(&dec);
    }
  }
  r.AudioFrom = 1e18;
  r.AudioTo = -1e18;
  AVFrame* frame = ff::av_frame_alloc();
  AVPacket* p = ff::av_packet_alloc();
  double last = -1e18, lastDuration = 0, packetEnd = -1e18;
  auto take = [&]() {
    while (ff::avcodec_receive_frame(dec, frame) >= 0) {
      r.Video = true;
      const int64_t ts = frame->best_effort_timestamp;
      const double t = ts != AV_NOPTS_VALUE ? ts * av_q2d(vtb) - start : last + lastDuration;
      const bool guessed = ts == AV_NOPTS_VALUE;
      lastDuration = frame->pkt_duration > 0 ? frame->pkt_duration * av_q2d(vtb) : 1.0 / r.Rate;
      last = t;
      int number = -1;
      const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
      if (d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->comp[0].depth == 8 && frame->width >= 32) {
        const int w = frame->width, h = frame->height;
        double band[2] = {0, 0};
        for (int b = 0; b < 2; ++b) {
          const int x0 = w * (1 + 8 * b) / 32, x1 = w * (7 + 8 * b) / 32;
          int64_t sum = 0;
          for (int y = 0; y < h; ++y) {
            const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            for (int x = x0; x < x1; ++x) sum += row[x];
          }
          band[b] = static_cast<double>(sum) / (static_cast<double>(x1 - x0) * h);
        }
        const long ones = std::lround((band[0] - 36) / 4), fifties = std::lround((band[1] - 36) / 24);
        if (std::fabs(band[0] - (36 + 4 * ones)) <= 1.5 && ones >= 0 && ones < 50 && fifties >= 0 && fifties < 9)
          number = static_cast<int>(fifties * 50 + ones);
      }
      if (number < 0) ++r.Unreadable;
      r.Frames.push_back({t, number, guessed});
      r.VideoEnd = std::max(r.VideoEnd, t + lastDuration);
      ff::av_frame_unref(frame);
    }
  };
  while (ff::av_read_frame(ic, p) >= 0) {
    if (p->stream_index == video && dec) {
      // A picture not coded again (a copy) decodes to nothing: it still shows.
      const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
      if (ts != AV_NOPTS_VALUE && p->size > 0)
        packetEnd = std::max(packetEnd, ts * av_q2d(vtb) - start + (p->duration > 0 ? p->duration * av_q2d(vtb) : 1.0 / r.Rate));
      ff::avcodec_send_packet(dec, p);
      take();
    } else if (p->stream_index == audio && p->size > 0 && !(p->flags & AV_PKT_FLAG_DISCARD)) {
      // (Sound an edit list hides is not played.)
      const AVRational tb = ic->streams[audio]->time_base;
      const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
      if (ts != AV_NOPTS_VALUE) {
        r.Audio = true;
        const double t = ts * av_q2d(tb) - start;
        r.AudioFrom = std::min(r.AudioFrom, t);
        r.AudioTo = std::max(r.AudioTo, t + std::max<int64_t>(p->duration, 0) * av_q2d(tb));
      }
    }
    ff::av_packet_unref(p);
  }
  if (dec) {
    ff::avcodec_send_packet(dec, nullptr);
    take();
    ff::avcodec_free_context(&dec);
  }
  ff::av_packet_free(&p);
  ff::av_frame_free(&frame);
  ff::avformat_close_input(&ic);
  std::stable_sort(r.Frames.begin(), r.Frames.end(), [](const TShown& A, const TShown& B) { return A.T < B.T; });
  if (!r.Frames.empty()) r.VideoEnd = std::max(r.VideoEnd, packetEnd);
  if (!r.Audio) r.AudioFrom = r.AudioTo = 0;
  return r;
}

TReadBack FromTruth(const TTruth& ATruth) {
  TReadBack r;
  r.Opened = true;
  r.Video = !ATruth.Pictures.empty();
  r.Rate = kRate;
  double start = ATruth.Pictures.empty() ? 0 : ATruth.Pictures.front().second;
  if (ATruth.Sound) start = std::min(start, ATruth.SoundFrom);
  for (const auto& [n, t] : ATruth.Pictures) r.Frames.push_back({t - start, n});
  r.VideoEnd = ATruth.VideoEnd - start;
  if (ATruth.LastStillUpTo > 0) r.LastStillUpTo = ATruth.LastStillUpTo - start;
  r.Audio = ATruth.Sound;
  r.AudioFrom = ATruth.SoundFrom - start;
  r.AudioTo = ATruth.SoundTo - start;
  return r;
}

// ---------------------------------------------------------------------------
// Conversions

namespace {

std::string ExtOf(int AProfile) {
  const tables::TFormatCodecRow* row = tables::FormatCodecTable().Find(static_cast<tables::TProfileKey>(AProfile));
  return row ? rtl::U8(row->Ext) : std::string(".avi");
}

}  // namespace

TConversion CommandLine(const std::string& AInput, int AProfile, const std::string& AEngineOutput,
                        const std::string& AOutput, double AWaitSeconds) {
  TConversion r;
  const std::string ext = ExtOf(AProfile);
  r.Output = AOutput + ext;
  // The profile's rate; where it keeps the input's, the command line's own
  // choice of it.
  const tables::TFormatCodecRow* row = tables::FormatCodecTable().Find(static_cast<tables::TProfileKey>(AProfile));
  tables::TVideoFields fields;
  fields.Reset();
  if (row) row->ApplyTo(fields);
  const std::string rate = rtl::U8(fields.Video_FrameRate);
  (void)AEngineOutput;
  const std::string video = ext == ".flv" ? "flv1" : ext == ".wmv" ? "wmv2" : "mpeg4";
  const std::string sound = ext == ".avi" ? "libmp3lame" : ext == ".wmv" ? "wmav2" : "aac";
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", AInput,
                                   "-map", "0:v:0", "-map", "0:a:0?", "-c:v", video, "-q:v", "2",
                                   "-c:a", sound, "-ar", "48000", r.Output};
  if (!rate.empty()) args.insert(args.end() - 1, {"-r", rate});
  if (ext == ".flv" || ext == ".3gp") args.insert(args.end() - 1, {"-ar", "44100"});
  const auto started = std::chrono::steady_clock::now();
  std::string err;
  r.Finished = RunTool(args, AWaitSeconds, &err);
  r.Ended = err != "killed after its wait";
  r.Message = err;
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return r;
}

TConversion ConvertWithReference(const std::string& AConverter, const std::string& AInput, int AProfile,
                                 const std::string& AOutput, double AWaitSeconds) {
  TConversion r;
  std::string err, line;
  // Its own wait, and a little more for its start.
  RunTool({AConverter, AInput, std::to_string(AProfile), AOutput, Num(AWaitSeconds)}, AWaitSeconds + 60, &err, &line);
  std::vector<std::string> f;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) f.push_back(field);
  if (f.size() < 4) {
    r.Message = "the reference converter gave no outcome: " + err;
    r.Ended = true;
    return r;
  }
  r.Ended = f[0] == "1";
  r.Finished = f[1] == "1";
  r.Seconds = std::atof(f[2].c_str());
  r.Output = f[3];
  r.Message = f.size() > 4 ? f[4] : "";
  while (!r.Message.empty() && r.Message.back() == '\n') r.Message.pop_back();
  return r;
}

namespace {

bool SameBytes(const std::string& A, const std::string& B) {
  std::ifstream a(A, std::ios::binary), b(B, std::ios::binary);
  if (!a || !b) return !a && !b;
  return std::string(std::istreambuf_iterator<char>(a), {}) == std::string(std::istreambuf_iterator<char>(b), {});
}

}  // namespace

// ---------------------------------------------------------------------------
// Oracles

namespace {

constexpr int kStart = -3, kEnd = -2;

// What AOutput shows at AT: a picture's number, kStart before its first
// picture, kEnd once it has ended.
int ShownAt(const TReadBack& R, double AT) {
  if (R.Frames.empty() || AT < R.Frames.front().T) return kStart;
  if (AT >= R.VideoEnd) return kEnd;
  auto it = std::upper_bound(R.Frames.begin(), R.Frames.end(), AT, [](double T, const TShown& F) { return T < F.T; });
  return std::prev(it)->N;
}

// Whether R shows AValue at some moment from AFrom to ATo.
bool ShowsWithin(const TReadBack& R, int AValue, double AFrom, double ATo) {
  if (ShownAt(R, AFrom) == AValue) return true;
  if (AValue == kEnd) return ShownAt(R, ATo) == kEnd;
  if (AValue == kStart) return false;
  auto it = std::upper_bound(R.Frames.begin(), R.Frames.end(), AFrom, [](double T, const TShown& F) { return T < F.T; });
  for (; it != R.Frames.end() && it->T <= ATo; ++it)
    if (it->N == AValue && it->T < R.VideoEnd) return true;
  return false;
}

std::string ShownText(int AValue) {
  return AValue == kStart ? "nothing yet" : AValue == kEnd ? "the end" : "picture " + std::to_string(AValue);
}

}  // namespace

TVerdict Compare(const TReadBack& A, const TReadBack& B, const TReadBack* T, double ATolerance, bool AEveryPicture,
                 const std::map<int, double>& ADue) {
  TVerdict v;
  auto fail = [&](const std::string& AWhy) {
    if (v.Agree) v.Why = AWhy;
    else v.Why += "; " + AWhy;
    v.Agree = false;
  };
  if (!A.Video && B.Video) fail("no pictures");
  if (B.Audio && !A.Audio && !(T && !T->Audio)) fail("no sound");
  if (!A.Video || !B.Video) return v;
  if (A.Unreadable > static_cast<int>(A.Frames.size()) / 5) fail(Fmt("%d pictures unreadable", A.Unreadable));
  // Every moment, at half the output's frame.
  const double step = std::min(0.02, 0.5 / std::clamp(A.Rate, 1.0, 100.0));
  const double until = std::max(A.VideoEnd, B.VideoEnd) + step;
  const int firstA = A.Frames.front().N, firstB = B.Frames.front().N;
  // An output that repeats none of its pictures keeps each at its own time
  // (a variable rate): past its last picture a player goes on showing that
  // picture while the sound plays.
  bool repeats = false;
  for (size_t i = 1; i < A.Frames.size() && !repeats; ++i) repeats = A.Frames[i].N == A.Frames[i - 1].N;
  double bad = 0, firstBad = -1;
  int badGot = 0, badWant = 0;
  for (double t = 0; t < until; t += step) {
    const int a = ShownAt(A, t);
    if (a == -1) continue;
    bool ok = ShowsWithin(B, a, t - ATolerance, t + ATolerance);
    // The first picture may stand for the time before it, or not.
    if (!ok && a == kStart) ok = firstA == firstB && t < B.Frames.front().T + ATolerance + 1.0;
    if (!ok && a == firstA && firstA == firstB && t < B.Frames.front().T + ATolerance) ok = true;
    const int b = ShownAt(B, t);
    if (!ok && b == -1) ok = true;
    // A picture the reference left out (its rate is lower) is as good as
    // its neighbour the reference shows.
    if (!ok && a >= 0 && b >= 0 && ADue.count(a) && ADue.count(b))
      ok = std::fabs(ADue.at(a) - ADue.at(b)) <= ATolerance;
    // A picture an output shows for one of its frames was taken for the
    // whole frame: as at a lower rate the command line shows, it may be the
    // one due at the frame's start less the tolerance.
    double taken = t;
    if (a >= 0) {
      auto shown = std::upper_bound(A.Frames.begin(), A.Frames.end(), t, [](double X, const TShown& F) { return X < F.T; });
      taken = std::max(std::prev(shown)->T, t - 1 / std::clamp(A.Rate, 1.0, 100.0));
    }
    if (!ok && T) ok = ShowsWithin(*T, a, taken - ATolerance, t + ATolerance) || (a == kStart && t < T->Frames.front().T + ATolerance);
    // Past the end of an output of variable rate whose sound goes on, its
    // last picture is what a player shows.
    int held = a;
    if (a == kEnd && !repeats && A.Audio && t <= A.AudioTo) held = A.Frames.back().N;
    // The recording's last picture stays on screen while its sound goes on:
    // what a player shows of it; a slideshow's last still as long as the
    // command line holds it where the file does not say.
    if (!ok && T && held >= 0 && !T->Frames.empty() && held == T->Frames.back().N && t >= T->Frames.back().T &&
        ((T->Audio && t <= T->AudioTo + ATolerance) || t <= std::max(T->VideoEnd, T->LastStillUpTo) + ATolerance))
      ok = true;
    if (!ok) {
      if (firstBad < 0) {
        firstBad = t;
        badGot = a;
        badWant = ShownAt(B, t);
      }
      bad += step;
    }
  }
  if (bad > 0.1)
    fail(Fmt("%.2f s shown wrong, from %.2f s: %s where %s", bad, firstBad, ShownText(badGot).c_str(),
             ShownText(badWant).c_str()));
  if (AEveryPicture) {
    std::set<int> got;
    for (const TShown& f : A.Frames) got.insert(f.N);
    std::vector<int> lost;
    for (const TShown& f : B.Frames)
      if (f.N >= 0 && !got.count(f.N) && f.T < B.VideoEnd && (lost.empty() || lost.back() != f.N)) lost.push_back(f.N);
    if (!lost.empty()) {
      std::string list;
      for (size_t i = 0; i < lost.size() && i < 6; ++i) list += (i ? "," : "") + std::to_string(lost[i]);
      fail(Fmt("%zu picture(s) lost (%s%s)", lost.size(), list.c_str(), lost.size() > 6 ? ",..." : ""));
    }
  }
  if (A.Audio && B.Audio) {
    const double got = A.AudioTo, want = B.AudioTo;
    bool ok = std::fabs(got - want) <= 0.5;
    if (!ok && T && T->Audio)
      ok = std::fabs(got - T->AudioTo) <= 0.5 || (got > std::min(want, T->AudioTo) && got < std::max(want, T->AudioTo));
    if (!ok) fail(Fmt("sound ends at %.2f s, want %.2f s", got, want));
  }
  if (!v.Agree)
    v.Why += Fmt(" [got %zu pictures to %.2f s, want %zu to %.2f s]", A.Frames.size(), A.VideoEnd, B.Frames.size(),
                 B.VideoEnd);
  return v;
}

// ---------------------------------------------------------------------------
// Judging a recording

namespace {

}  // namespace

namespace {

// The recording of ASpec in ADir, made there once: a second run (another
// build) reads the same files.
TRecording MadeOnce(const TSpec& ASpec, const std::string& ADir) {
  TRecording rec;
  const std::string marker = ADir + "/spec.txt";
  std::ifstream in(marker);
  std::string line, error;
  if (std::getline(in, line) && line == std::string(kMade) + ": " + ASpec.Text()) {
    std::getline(in, error);
    rec.Spec = ASpec;
    rec.Truth = TruthOf(ASpec);
    rec.Error = error;
    if (error.empty()) {
      const std::string ext = Info(ASpec.Container).Ext;
      rec.Input = ADir + "/input." + ext;
      if (IsFault(ASpec.Shape)) rec.Twin = ADir + (ASpec.FlvTags || !ASpec.Setts.empty() ? "/clean." : "/twin.") + ext;
    }
    return rec;
  }
  std::filesystem::remove_all(ADir);
  // Made in a process of its own: a muxer given times it never expected
  // may give up on them by ending the process.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const TRecording made = Make(ASpec, ADir);
    std::ofstream(marker) << kMade << ": " << ASpec.Text() << "\n" << made.Error << "\n";
    _exit(0);
  }
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status)) {
    std::filesystem::create_directories(ADir);
    std::ofstream(marker) << kMade << ": " << ASpec.Text() << "\n"
                          << (child < 0 ? "not made: no process" : "not carried: the muxer gave up on the times")
                          << "\n";
  }
  return MadeOnce(ASpec, ADir);
}

}  // namespace

TOutcome Judge(const TSpec& ADrawn, const TRunOptions& AOptions) {
  TOutcome o;
  // A fault its container does not carry: other faults on the same
  // recording, a few times.
  TSpec spec = ADrawn;
  TRecording rec;
  std::string dir;
  for (int attempt = ADrawn.Attempt; attempt < ADrawn.Attempt + (ADrawn.Fixed ? 1 : 6); ++attempt) {
    if (attempt != ADrawn.Attempt)
      spec = ADrawn.Real ? DrawReal(ADrawn.Seed, ADrawn.Index, attempt) : DrawOwn(ADrawn.Seed, ADrawn.Index, attempt);
    dir = AOptions.Dir + (spec.Fixed ? "/named" : "") +
          Fmt("/%llu-%03d", static_cast<unsigned long long>(spec.Seed), spec.Index) +
          (attempt ? Fmt(".%d", attempt) : std::string());
    rec = MadeOnce(spec, dir);
    if (rec.Error.rfind("not carried", 0) != 0) break;
  }
  const TSpec& ASpec = spec;
  o.Spec = spec;
  if (!rec.Error.empty() || rec.Input.empty()) {
    o.Oracle = rec.Error.empty() ? "not made" : rec.Error;
    return o;
  }
  o.Made = true;
  // A fault that a real shape gives too converts as that shape does: its
  // packets where they lie.
  double lies = 0;
  if (ASpec.Indistinguishable)
    for (const TFault& f : ASpec.Faults) lies = std::max(lies, f.Offset);
  const double wait =
      std::min(AOptions.WaitSeconds, 30.0 + 2.0 * rec.Truth.VideoEnd + 2.0 * rec.Truth.SoundTo + 2.0 * lies);
  const bool twin = IsFault(ASpec.Shape) && !ASpec.Indistinguishable;
  o.Oracle = twin ? "twin" : "command line";
  // A conversion of the input judged against its oracle: the same
  // engine's conversion of the clean twin, or the command line's.
  TConversion cli;
  TReadBack cliShows;
  auto judge = [&](const TConversion& ARun, const std::function<TConversion()>& ATwin) {
    TVerdict v;
    const TReadBack got = ReadBack(ARun.Output);
    auto fail = [&](const std::string& AWhy) {
      v.Agree = false;
      v.Why = AWhy;
    };
    if (!ARun.Ended) {
      fail(Fmt("did not end within %.0f s (%zu pictures to %.1f s)", wait, got.Frames.size(), got.VideoEnd));
      return v;
    }
    if (ARun.Finished && (!got.Video || (ASpec.Sound != aNone && !got.Audio))) {
      fail(std::string("success with the ") + (!got.Video ? "video" : "sound") + " stream missing");
      return v;
    }
    if (!twin && cli.Output.empty()) {
      cli = CommandLine(rec.Input, ASpec.Profile, ARun.Output, dir + "/cli", wait);
      cliShows = ReadBack(cli.Output);
    }
    const TConversion ref = twin ? ATwin() : cli;
    const TReadBack want = twin ? ReadBack(ref.Output) : cliShows;
    if (!ARun.Finished && ref.Finished) {
      fail("failed: " + ARun.Message);
    } else if (ARun.Finished && !ref.Finished) {
      // A clean twin converts; where the command line fails, what the
      // converter made keeps more.
      v.Why = "the reference failed: " + ref.Message;
      v.Agree = !twin;
    } else if (ARun.Finished) {
      // What the recording holds, for a real shape.
      const TReadBack truth = FromTruth(rec.Truth);
      const double rate = std::min(got.Rate, want.Rate);
      const double tolerance = 1.1 / std::max(rate, 1.0) + (twin ? 0.0 : 1 / kRate) + 0.002;
      const bool every = got.Rate >= 24.9 && want.Rate >= 24.9;
      std::map<int, double> due;
      for (const TShown& f : truth.Frames) due.emplace(f.N, f.T);
      v = Compare(got, want, IsFault(ASpec.Shape) ? nullptr : &truth, tolerance, every, due);
    }
    return v;
  };
  const TConversion run = ConvertWithProfile(rec.Input, ASpec.Profile, dir + "/out", wait);
  o.Seconds = run.Seconds;
  TConversion ownTwin;
  o.Verdict = judge(run, [&]() { return ownTwin = ConvertWithProfile(rec.Twin, ASpec.Profile, dir + "/twin-out", wait); });
  // The engines of other trees on the same recording, each against its own
  // conversion of the twin; whether they wrote what this one wrote.
  for (const TReference& r : AOptions.References) {
    TReferenceOutcome ro;
    ro.Name = r.Name;
    const TConversion refRun = ConvertWithReference(r.Converter, rec.Input, ASpec.Profile, dir + "/out-" + r.Name, wait);
    TConversion refTwin;
    const TVerdict v = judge(refRun, [&]() {
      return refTwin = ConvertWithReference(r.Converter, rec.Twin, ASpec.Profile, dir + "/twin-out-" + r.Name, wait);
    });
    ro.Agree = v.Agree;
    ro.Why = v.Why;
    ro.Same = SameBytes(run.Output, refRun.Output);
    ro.TwinSame = !twin || SameBytes(ownTwin.Output, refTwin.Output);
    o.References.push_back(ro);
  }
  if (!AOptions.Keep) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("out", 0) == 0 || name.rfind("twin-out", 0) == 0 || name.rfind("cli", 0) == 0)
        std::filesystem::remove(e.path(), ec);
    }
  }
  return o;
}

// ---------------------------------------------------------------------------
// Tables

std::string Runs(const TReadBack& R) {
  std::string t = Fmt("%zu pictures, %.3f fps, to %.3f s", R.Frames.size(), R.Rate, R.VideoEnd);
  if (R.Audio) t += Fmt(", sound %.3f-%.3f s", R.AudioFrom, R.AudioTo);
  t += ":";
  // Each picture's first showing and how many frames show it; pictures
  // one after another shown once each as one run.
  struct TGroup {
    int N;
    double T;
    int Frames;
  };
  std::vector<TGroup> groups;
  for (const TShown& f : R.Frames)
    if (!groups.empty() && groups.back().N == f.N) groups.back().Frames++;
    else groups.push_back({f.N, f.T, 1});
  size_t i = 0;
  while (i < groups.size()) {
    size_t j = i;
    while (j + 1 < groups.size() && groups[j].Frames == 1 && groups[j].N >= 0 && groups[j + 1].N == groups[j].N + 1 &&
           groups[j + 1].T - groups[j].T < 0.3)
      ++j;
    if (j > i) t += Fmt(" %d..%d@%.3f-%.3f", groups[i].N, groups[j].N, groups[i].T, groups[j].T);
    else t += Fmt(" %d@%.3f", groups[i].N, groups[i].T);
    if (groups[j].Frames > 1) t += Fmt("x%d", groups[j].Frames);
    i = j + 1;
  }
  return t;
}

std::string Table(const std::vector<TOutcome>& AOutcomes, const std::string& AReference) {
  // [shape][container] = {disagreements, judged}
  int cells[kShapes][kContainers][2] = {};
  int rowTotal[kShapes][2] = {}, colTotal[kContainers][2] = {}, all[2] = {}, unmade = 0;
  for (const TOutcome& o : AOutcomes) {
    if (!o.Made) {
      ++unmade;
      continue;
    }
    bool agree = o.Verdict.Agree;
    if (!AReference.empty()) {
      const TReferenceOutcome* r = nullptr;
      for (const TReferenceOutcome& x : o.References)
        if (x.Name == AReference) r = &x;
      if (!r) continue;
      agree = r->Agree;
    }
    const int s = o.Spec.Shape, c = o.Spec.Container, d = agree ? 0 : 1;
    cells[s][c][0] += d;
    cells[s][c][1]++;
    rowTotal[s][0] += d;
    rowTotal[s][1]++;
    colTotal[c][0] += d;
    colTotal[c][1]++;
    all[0] += d;
    all[1]++;
  }
  std::string t = Fmt("%-26s", "disagreements/recordings");
  for (int c = 0; c < kContainers; ++c) t += Fmt("%8s", ContainerName(c));
  t += Fmt("%9s\n", "all");
  // Real shapes, then faults.
  for (int k = 0; k < kShapes; ++k) {
    const int s = k < fOnePicture ? k : k == fOnePicture ? sCut : k - 1;
    if (!rowTotal[s][1]) continue;
    t += Fmt("%-26s", ShapeName(s));
    for (int c = 0; c < kContainers; ++c)
      t += cells[s][c][1] ? Fmt("%8s", Fmt("%d/%d", cells[s][c][0], cells[s][c][1]).c_str()) : Fmt("%8s", "-");
    t += Fmt("%9s\n", Fmt("%d/%d", rowTotal[s][0], rowTotal[s][1]).c_str());
  }
  t += Fmt("%-26s", "all");
  for (int c = 0; c < kContainers; ++c) t += Fmt("%8s", Fmt("%d/%d", colTotal[c][0], colTotal[c][1]).c_str());
  t += Fmt("%9s\n", Fmt("%d/%d", all[0], all[1]).c_str());
  if (unmade) t += Fmt("(%d drawn recordings not made: a fault the container cannot carry)\n", unmade);
  return t;
}

std::string OutcomeLine(const TOutcome& O) {
  std::string why = O.Verdict.Why, oracle = O.Oracle;
  for (std::string* s : {&why, &oracle}) std::replace(s->begin(), s->end(), '\t', ' ');
  for (std::string* s : {&why, &oracle}) std::replace(s->begin(), s->end(), '\n', ' ');
  std::string line = Fmt("%llu\t%d\t%d\t%d\t%d\t%d\t%.2f\t%s\t%s\t%s", static_cast<unsigned long long>(O.Spec.Seed),
                         O.Spec.Index, O.Spec.Attempt, O.Made ? 1 : 0, O.Verdict.Agree ? 1 : 0,
                         O.Spec.Indistinguishable ? 1 : 0, O.Seconds, oracle.c_str(), O.Spec.Text().c_str(), why.c_str());
  // Each reference engine's outcome: @name|agrees|same bytes|same twin|why.
  for (const TReferenceOutcome& r : O.References) {
    std::string rwhy = r.Why;
    for (char& c : rwhy)
      if (c == '\t' || c == '\n' || c == '|') c = ' ';
    line += Fmt("\t@%s|%d|%d|%d|%s", r.Name.c_str(), r.Agree ? 1 : 0, r.Same ? 1 : 0, r.TwinSame ? 1 : 0, rwhy.c_str());
  }
  return line;
}

bool ParseOutcomeLine(const std::string& ALine, TOutcome& O) {
  std::vector<std::string> f;
  std::stringstream in(ALine);
  std::string field;
  while (std::getline(in, field, '\t')) f.push_back(field);
  if (f.size() < 9) return false;
  const uint64_t seed = std::stoull(f[0]);
  const int index = std::stoi(f[1]);
  // Seed 0: the named rows.
  if (seed == 0) {
    const std::vector<TSpec> named = NamedRows();
    if (index < 0 || index >= static_cast<int>(named.size())) return false;
    O.Spec = named[static_cast<size_t>(index)];
  } else {
    O.Spec = Draw(seed, index, std::stoi(f[2]));
    // The shapes the space does not draw, by their text.
    if (O.Spec.Text() != f[8]) {
      const TSpec other = DrawNew(seed, index), muxed = DrawMuxed(seed, index);
      if (other.Text() == f[8]) O.Spec = other;
      else if (muxed.Text() == f[8]) O.Spec = muxed;
    }
  }
  O.Made = f[3] == "1";
  O.Verdict.Agree = f[4] == "1";
  O.Seconds = std::stod(f[6]);
  O.Oracle = f[7];
  O.Verdict.Why = f.size() > 9 ? f[9] : "";
  O.References.clear();
  for (size_t i = 10; i < f.size(); ++i) {
    if (f[i].empty() || f[i][0] != '@') continue;
    std::vector<std::string> r;
    std::stringstream parts(f[i].substr(1));
    std::string part;
    while (std::getline(parts, part, '|')) r.push_back(part);
    if (r.size() < 4) continue;
    O.References.push_back({r[0], r[1] == "1", r.size() > 4 ? r[4] : "", r[2] == "1", r[3] == "1"});
  }
  return true;
}

}  // namespace timespace
