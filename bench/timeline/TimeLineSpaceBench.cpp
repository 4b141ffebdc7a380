// The time line over a generated space of recordings: draws COUNT
// recordings from SEED (containers, codecs with and without B-pictures,
// sound absent, shorter, longer, late or with a hole; stills, slideshows,
// late pictures, joins, clock restarts and wraps; faults made from a clean
// recording, from a tenth of a second to hours away; and what real tools
// write: cuts without re-encoding, remuxes by mkvmerge and GStreamer,
// fragmented MP4, a camera's transport stream), converts each with one of
// the main profiles and judges it against its oracle (the clean twin for a
// fault, the ffmpeg command line for a real shape). Prints the table of disagreements per container and
// shape, each disagreement, and the faults nothing can tell from a real
// shape (judged against the command line).
//
// --reference NAME=CONVERTER (repeatable): the converter of another tree
// (bench/timeline/build-reference TREE) converts every recording too, and
// is judged by the same oracles. Where it agreed and this engine does not,
// the recording is a regression; the bench prints its table, the
// regressions and how many outputs are byte for byte the same.
//
// Usage: timeline_space_bench [--seed S] [--count N] [--from K] [--only I,J,...]
//          [--jobs J] [--dir D] [--keep] [--wait SECONDS] [--results FILE]
//          [--named | --new | --muxed | --sample N | --suite] [--reference NAME=CONVERTER]...
//          [--list]
//        timeline_space_bench [--dir D] --convert[-only] FILE PROFILE
//        timeline_space_bench --show FILE... | --truth SEED INDEX
//        timeline_space_bench --fault IN OUT STREAM:CLOCK:FIRST:COUNT:SECONDS...
//        timeline_space_bench --report RESULTS...
// The recordings are kept in D (default /tmp/tvl-timeline-space) and made
// once: a second build run on the same D judges the same files. Each job
// is a process of its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FFmpegLoader.h"
#include "engine/FFmpegLogger.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "tests/engine/timespace/TimeSpace.h"

extern char** environ;

namespace {

// Whether this process is the first to claim a recording: its claim is a
// file made only when none is there.
bool Claim(const std::string& APath) {
  const int fd = open(APath.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

// The outcomes of results files, each recording once (the last line on it
// wins), in the order drawn.
std::vector<timespace::TOutcome> ReadOutcomes(const std::vector<std::string>& AFiles) {
  std::map<std::pair<uint64_t, int>, timespace::TOutcome> byRecording;
  for (const std::string& file : AFiles) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      timespace::TOutcome o;
      if (timespace::ParseOutcomeLine(line, o)) byRecording[{o.Spec.Seed, o.Spec.Index}] = o;
    }
  }
  std::vector<timespace::TOutcome> outcomes;
  for (auto& [key, o] : byRecording) outcomes.push_back(o);
  return outcomes;
}

// The tables of disagreements, this engine's and each reference engine's,
// the regressions against each, and the faults nothing tells from a shape.
void PrintReport(const std::vector<timespace::TOutcome>& outcomes) {
  double seconds = 0;
  for (const auto& o : outcomes) seconds += o.Seconds;
  std::printf("\n%zu recordings, %.0f s of conversion\n\n%s\n", outcomes.size(), seconds,
              timespace::Table(outcomes).c_str());
  std::printf("Disagreements:\n");
  for (const auto& o : outcomes)
    if (o.Made && !o.Verdict.Agree)
      std::printf("%3d %s\n    %s: %s\n", o.Spec.Index, o.Spec.Text().c_str(), o.Oracle.c_str(), o.Verdict.Why.c_str());
  std::vector<std::string> references;
  for (const auto& o : outcomes)
    for (const auto& ro : o.References)
      if (std::find(references.begin(), references.end(), ro.Name) == references.end()) references.push_back(ro.Name);
  for (const std::string& name : references) {
    std::printf("\nThe engine of %s:\n%s\n", name.c_str(), timespace::Table(outcomes, name).c_str());
    int regressions = 0, mended = 0, same = 0, judged = 0, plainSame = 0, plain = 0, twinsSame = 0, twins = 0;
    std::string lines;
    for (const auto& o : outcomes) {
      if (!o.Made) continue;
      for (const auto& ro : o.References) {
        if (ro.Name != name) continue;
        ++judged;
        same += ro.Same;
        if (o.Spec.Shape == timespace::sPlain) {
          ++plain;
          plainSame += ro.Same;
        }
        if (timespace::IsFault(o.Spec.Shape) && !o.Spec.Indistinguishable) {
          ++twins;
          twinsSame += ro.TwinSame;
        }
        if (ro.Agree && !o.Verdict.Agree) {
          ++regressions;
          lines += std::to_string(o.Spec.Index) + " REGRESSION " + o.Spec.Text() + "\n    " + o.Verdict.Why + "\n";
        } else if (!ro.Agree && o.Verdict.Agree) {
          ++mended;
          lines += std::to_string(o.Spec.Index) + " mended " + o.Spec.Text() + "\n    " + name + ": " + ro.Why + "\n";
        } else if (!ro.Agree) {
          lines += std::to_string(o.Spec.Index) + " both disagree " + o.Spec.Text() + "\n    " + name + ": " + ro.Why +
                   "\n";
        }
      }
    }
    std::printf("Against %s: %d regression(s), %d mended; %d of %d outputs byte for byte the same (plain recordings "
                "%d of %d, the faults' clean twins %d of %d)\n%s",
                name.c_str(), regressions, mended, same, judged, plainSame, plain, twinsSame, twins, lines.c_str());
  }
  std::printf("\nFaults whose packets a real shape gives too (the command line's result stands):\n");
  for (const auto& o : outcomes)
    if (o.Made && o.Spec.Indistinguishable)
      std::printf("%3d %s %s\n", o.Spec.Index, o.Verdict.Agree ? "agrees" : "DISAGREES", o.Spec.Text().c_str());
}

int main(int argc, char** argv) {
  uint64_t seed = 1;
  int count = 300, from = 0, jobs = 1, worker = -1;
  std::vector<int> only;
  double wait = 300;
  bool keep = false;
  std::string dir = "/tmp/tvl-timeline-space", results;
  std::vector<timespace::TReference> references;
  // Where the jobs claim recordings (the whole run's results file's name).
  std::string claims;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--seed") seed = std::stoull(next());
    else if (a == "--count") count = std::stoi(next());
    else if (a == "--from") from = std::stoi(next());
    else if (a == "--only") {
      // A list: --only 3,7,12.
      std::stringstream list(next());
      std::string item;
      while (std::getline(list, item, ',')) only.push_back(std::stoi(item));
    }
    else if (a == "--jobs") jobs = std::max(1, std::stoi(next()));
    else if (a == "--worker") worker = std::stoi(next());
    else if (a == "--dir") dir = next();
    else if (a == "--keep") keep = true;
    else if (a == "--wait") wait = std::stod(next());
    else if (a == "--results") results = next();
    else if (a == "--claims") claims = next();
    else if (a == "--reference") {
      const std::string r = next();
      const size_t eq = r.find('=');
      if (eq == std::string::npos || !std::filesystem::exists(r.substr(eq + 1))) {
        std::fprintf(stderr, "--reference NAME=CONVERTER: no converter in %s\n", r.c_str());
        return 2;
      }
      references.push_back({r.substr(0, eq), std::filesystem::absolute(r.substr(eq + 1)).string()});
    }
    else if (a == "--new" || a == "--muxed") {
    } else if (a == "--list") {
    } else if (a == "--named") {
    } else if (a == "--sample") next();
    else if (a == "--show") {
      // What files show: --show FILE... (after loading the libraries).
      engine::TFFmpegLoader::SetLibraryPath(u"");
      if (!engine::TFFmpegLoader::Load(engine::TranscoderLibraries)) return 1;
      for (++i; i < argc; ++i) std::printf("%s\n  %s\n", argv[i], timespace::Runs(timespace::ReadBack(argv[i])).c_str());
      return 0;
    } else if (a == "--convert" || a == "--convert-only") {
      // --convert FILE PROFILE: the converter's output and the command
      // line's, as they show; --convert-only: the converter's alone (its
      // output kept, to compare builds byte for byte).
      engine::TFFmpegLoader::SetLibraryPath(u"");
      if (!engine::TFFmpegLoader::Load(engine::TranscoderLibraries)) return 1;
      const std::string file = next();
      const int profile = std::stoi(next());
      if (std::getenv("TVL_SPACE_LOG")) {
        engine::GetFFLogger()->SetTriggerEventInMainThread(false);
        engine::GetFFLogger()->SetLogLevel(engine::llVerbose);
        engine::GetFFLogger()->SetOnLog([](rtl::TObject*, uint32_t, engine::TLogLevel ALevel, const rtl::String& AText) {
          if (ALevel <= engine::llWarning) std::fprintf(stderr, "log: %s\n", rtl::U8(AText).c_str());
        });
      }
      const std::string out = dir + "/convert-" + std::to_string(profile);
      std::filesystem::create_directories(dir);
      const timespace::TConversion c = timespace::ConvertWithProfile(file, profile, out, wait);
      std::printf("converter: %s%s in %.1f s\n  %s\n", c.Finished ? "success" : "failure: ", c.Message.c_str(),
                  c.Seconds, timespace::Runs(timespace::ReadBack(c.Output)).c_str());
      if (a == "--convert-only") return c.Finished ? 0 : 1;
      const timespace::TConversion l = timespace::CommandLine(file, profile, c.Output, out + "-cli", wait);
      std::printf("command line: %s%s\n  %s\n", l.Finished ? "success" : "failure: ", l.Message.c_str(),
                  timespace::Runs(timespace::ReadBack(l.Output)).c_str());
      return 0;
    } else if (a == "--fault") {
      // --fault IN OUT STREAM:CLOCK:FIRST:COUNT:SECONDS...: IN written again
      // into OUT with those packets moved, as the space moves them.
      engine::TFFmpegLoader::SetLibraryPath(u"");
      if (!engine::TFFmpegLoader::Load(engine::TranscoderLibraries)) return 1;
      const std::string in = next(), out = next();
      std::vector<timespace::TFault> faults;
      for (++i; i < argc; ++i) {
        timespace::TFault f;
        if (std::sscanf(argv[i], "%c:%c:%d:%d:%lf", &f.Stream, &f.Clock, &f.First, &f.Count, &f.Offset) != 5) {
          std::fprintf(stderr, "a fault is STREAM:CLOCK:FIRST:COUNT:SECONDS, not %s\n", argv[i]);
          return 2;
        }
        faults.push_back(f);
      }
      std::string error;
      if (!timespace::WriteWithFaults(in, out, faults, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      return 0;
    } else if (a == "--report") {
      // --report FILE...: the tables of results files written before (a
      // run resumed in parts: the last outcome of a recording wins).
      std::vector<std::string> files;
      for (++i; i < argc; ++i) files.push_back(argv[i]);
      PrintReport(ReadOutcomes(files));
      return 0;
    } else if (a == "--truth") {
      const uint64_t s = std::stoull(next());
      const int n = std::stoi(next());
      const timespace::TSpec spec = timespace::Draw(s, n);
      std::printf("%s\n  %s\n", spec.Text().c_str(), timespace::Runs(timespace::FromTruth(timespace::TruthOf(spec))).c_str());
      return 0;
    }
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (worker < 0)
    for (const char* tool : {"mkvmerge", "gst-launch-1.0"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
        std::fprintf(stderr,
                     "%s is missing: the recordings it would remux are drawn again (packages mkvtoolnix, "
                     "gstreamer1.0-tools, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad)\n",
                     tool);
  std::filesystem::create_directories(dir);
  if (results.empty()) results = dir + "/results-" + std::to_string(seed) + ".tsv";
  if (claims.empty()) claims = results;
  std::vector<int> indexes;
  if (!only.empty()) indexes = only;
  else
    for (int i = from; i < from + count; ++i) indexes.push_back(i);
  // --named: the named rows instead of drawn recordings; --sample N: the
  // suite's sample of the seed.
  std::vector<timespace::TSpec> specs;
  // --new draws its recordings by index like the space: FROM and COUNT
  // choose which of them run; the named rows and a sample run whole.
  bool drawnNew = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--named")) specs = timespace::NamedRows();
    // --new: recordings FROM to FROM + COUNT of the shapes the space does not draw.
    if (!std::strcmp(argv[i], "--new")) {
      drawnNew = true;
      specs.clear();
      for (int k = 0; k < from + count; ++k) specs.push_back(timespace::DrawNew(seed, k));
    }
    // --muxed: recordings FROM to FROM + COUNT of real muxers' made-up
    // decoding times and of the pictures' clock jumping alone.
    if (!std::strcmp(argv[i], "--muxed")) {
      drawnNew = true;
      specs.clear();
      for (int k = 0; k < from + count; ++k) specs.push_back(timespace::DrawMuxed(seed, k));
    }
    if (!std::strcmp(argv[i], "--sample") && i + 1 < argc) specs = timespace::Sample(seed, std::atoi(argv[i + 1]));
  }
  if (!specs.empty() && only.empty() && !drawnNew) {
    indexes.clear();
    for (size_t i = 0; i < specs.size(); ++i) indexes.push_back(static_cast<int>(i));
  }
  if (!specs.empty())
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(),
                                 [&](int k) { return k < 0 || k >= static_cast<int>(specs.size()); }),
                  indexes.end());
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--list")) {
      // The recordings drawn, without making or judging them.
      for (const int k : indexes)
        std::printf("%3d %s\n", k, (specs.empty() ? timespace::Draw(seed, k) : specs[static_cast<size_t>(k)]).Text().c_str());
      return 0;
    }

  if (worker < 0 && jobs > 1 && indexes.size() > 1) {
    // One process per job.
    for (const int k : indexes) std::filesystem::remove(results + ".claim-" + std::to_string(k));
    std::vector<pid_t> pids;
    for (int k = 0; k < jobs; ++k) {
      std::string onlyList;
      for (const int k : only) onlyList += (onlyList.empty() ? "" : ",") + std::to_string(k);
      std::vector<std::string> args = {argv[0], "--seed", std::to_string(seed), "--count", std::to_string(count),
                                       "--from", std::to_string(from), "--jobs", std::to_string(jobs),
                                       "--worker", std::to_string(k), "--dir", dir, "--wait", std::to_string(wait),
                                       "--results", results + "." + std::to_string(k), "--claims", results};
      if (keep) args.push_back("--keep");
      if (!onlyList.empty()) args.insert(args.end(), {"--only", onlyList});
      for (const timespace::TReference& r : references) args.insert(args.end(), {"--reference", r.Name + "=" + r.Converter});
      for (int j = 1; j < argc; ++j) {
        if (!std::strcmp(argv[j], "--named")) args.push_back("--named");
        if (!std::strcmp(argv[j], "--new")) args.push_back("--new");
        if (!std::strcmp(argv[j], "--muxed")) args.push_back("--muxed");
        if (!std::strcmp(argv[j], "--sample") && j + 1 < argc) args.insert(args.end(), {"--sample", argv[j + 1]});
      }
      std::vector<char*> cargs;
      for (std::string& s : args) cargs.push_back(s.data());
      cargs.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawn(&pid, argv[0], nullptr, nullptr, cargs.data(), environ) == 0) pids.push_back(pid);
    }
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    for (const int k : indexes) std::filesystem::remove(results + ".claim-" + std::to_string(k));
    std::ofstream out(results);
    for (int k = 0; k < jobs; ++k) {
      std::ifstream in(results + "." + std::to_string(k));
      out << in.rdbuf();
      std::filesystem::remove(results + "." + std::to_string(k));
    }
  } else {
    engine::TFFmpegLoader::SetLibraryPath(u"");
    if (!engine::TFFmpegLoader::Load(engine::TranscoderLibraries)) {
      std::fprintf(stderr, "cannot load the FFmpeg libraries\n");
      return 1;
    }
    std::ofstream out(results);
    timespace::TRunOptions options;
    options.Dir = dir;
    options.Keep = keep;
    options.WaitSeconds = wait;
    options.References = references;
    for (size_t i = 0; i < indexes.size(); ++i) {
      // The jobs take the recordings in turn, each the next one no job
      // has claimed (a long conversion holds up only its own job).
      if (worker >= 0 && !Claim(claims + ".claim-" + std::to_string(indexes[i]))) continue;
      // Each recording in a process of its own: a converter that ends the
      // process ends only its own recording (and disagrees).
      timespace::TOutcome o;
      o.Spec = specs.empty() ? timespace::Draw(seed, indexes[i]) : specs[static_cast<size_t>(indexes[i])];
      const std::string line = dir + "/line-" + std::to_string(getpid());
      std::fflush(nullptr);
      const pid_t child = fork();
      if (child == 0) {
        rtl::InitMainThread();
        std::ofstream(line) << timespace::OutcomeLine(timespace::Judge(o.Spec, options)) << "\n";
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      std::string text;
      {
        std::ifstream in(line);
        std::getline(in, text);
      }
      std::filesystem::remove(line);
      if (!WIFEXITED(status) || !timespace::ParseOutcomeLine(text, o)) {
        o.Made = true;
        o.Verdict.Agree = false;
        o.Verdict.Why = WIFSIGNALED(status) ? "the conversion ended the process (signal " + std::to_string(WTERMSIG(status)) + ")"
                                            : "no outcome";
      }
      out << timespace::OutcomeLine(o) << "\n" << std::flush;
      if (worker < 0)
        std::printf("%3d %s %s\n    %s\n", indexes[i], !o.Made ? "unmade" : o.Verdict.Agree ? "agrees" : "DISAGREES",
                    o.Spec.Text().c_str(), (o.Oracle + (o.Verdict.Why.empty() ? "" : ": " + o.Verdict.Why)).c_str());
    }
    if (worker >= 0) return 0;
  }

  PrintReport(ReadOutcomes({results}));
  return 0;
}
