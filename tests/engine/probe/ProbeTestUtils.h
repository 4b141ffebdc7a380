// Helpers of the probe suites: the probe's libraries, media made with the
// ffmpeg tool on first use in a fresh temporary folder, and a logger spy.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FFmpegLoader.h"
#include "engine/FFmpegLogger.h"
#include "platform/rtl/Strings.h"
#include "tests/support/ChildProcess.h"

namespace probetest {

// Binary mode keeps the bytes as they are on disk. A file that does not open reads as an empty
// string, the same as an empty file, so a caller that cares must check that it exists.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held before. The stream is a temporary, closed at the end of the
// statement, so the content is flushed before a command that reads the file can start.
inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Generated media, one temporary folder per test process, removed at exit.
class Media {
 public:
  // The folder is made by the first call and removed when the static is destroyed at normal exit.
  // If the constructor throws, the static stays unbuilt and the next call tries again.
  static Media& Get() {
    static Media media;
    return media;
  }
  ~Media() {
    // With the error code a folder that cannot be removed is passed over; the throwing overload
    // would end the process from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Dir() const { return dir_; }
  // Builds a name and makes nothing, so it also serves for files a test writes itself; calling the
  // object is what makes a fixture.
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  // The fixture's full path, made on first use; an empty string (and a
  // test failure) when the ffmpeg tool cannot make it.
  std::string operator()(const std::string& name) {
    // Held while ffmpeg runs, so a second thread asking for the same fixture waits and then finds
    // the finished file instead of starting a second run over it.
    std::lock_guard lock(lock_);
    const std::string path = PathOf(name);
    // The file itself is the record of what was made. A file already put in the folder under this
    // name is returned as well, with or without a recipe.
    if (std::filesystem::exists(path)) return path;
    const auto it = Commands().find(name);
    // ADD_FAILURE marks the test failed without leaving the function, which is why it can be used
    // here where a value must be returned; the test goes on with the empty path.
    if (it == Commands().end()) {
      ADD_FAILURE() << "no recipe for " << name;
      return {};
    }
    // These recipes read a side file by its bare name, so it has to be in the folder before the
    // command runs. The one subtitle lasts from 0.1 s to 0.8 s, inside the one second of video.
    if (name == "multi.mkv") WriteFile(PathOf("notes.txt"), "fixture notes\n");
    if (name == "subs.mkv" || name == "twosubs.mkv") WriteFile(PathOf("subs.srt"), "1\n00:00:00,100 --> 00:00:00,800\nHello\n\n");
    // Changing into the folder lets recipes use bare names such as subs.srt. The output name comes
    // last, so a recipe must end with the options of its output: tone.wav gives "ffmpeg ... -ac 1
    // -c:a pcm_s16le 'tone.wav'".
    const std::string cmd = "cd '" + dir_ + "' && ffmpeg -v error -nostdin -y " + it->second +
                            " '" + name + "' </dev/null >/dev/null 2>&1";
    if (testsupport::RunCommand(cmd.c_str()) != 0 || !std::filesystem::exists(path)) {
      ADD_FAILURE() << "ffmpeg could not make " << name;
      return {};
    }
    return path;
  }

 private:
  Media() {
    // mkdtemp writes the unique name over the six X's in place, so it needs this writable string,
    // and dir_ is taken from it only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tvl-probe-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
  }

  // Each recipe is the middle of a shell command, between "ffmpeg -v error -nostdin -y" and the
  // quoted output name. It may chain a second ffmpeg with &&, as wide.mkv does, and the last one
  // then gets the output name. Values with spaces or shell signs need their own single quotes.
  static const std::map<std::string, std::string>& Commands() {
    static const std::map<std::string, std::string> commands = {
        {"av.mp4",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
         "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -map 0:v -map 1:a "
         "-c:v mpeg4 -q:v 5 -g 10 -bf 0 -pix_fmt yuv420p -c:a aac -b:a 48k -ac 2 "
         "-metadata title='Fixture Title' -metadata comment=probe -metadata artist=Someone "
         "-metadata date=2019 -metadata track=3 -metadata creation_time=2020-01-02T03:04:05Z "
         "-shortest"},
        {"twocolor.mkv",
         "-f lavfi -i 'color=c=red:size=64x48:rate=25:duration=1,"
         "drawbox=x=0:y=0:w=64:h=12:color=blue:t=fill' -c:v mpeg4 -q:v 2 -pix_fmt yuv420p"},
        {"rawbgr.nut",
         "-f lavfi -i 'color=c=red:size=64x48:rate=25:duration=0.2,"
         "drawbox=x=0:y=0:w=64:h=12:color=blue:t=fill' -c:v rawvideo -pix_fmt bgr24"},
        {"rawodd.nut",
         "-f lavfi -i 'color=c=red:size=66x50:rate=25:duration=0.2,"
         "drawbox=x=0:y=0:w=66:h=12:color=blue:t=fill' -s 33x25 -c:v rawvideo -pix_fmt bgr24"},
        {"tone.wav", "-f lavfi -i sine=frequency=1000:sample_rate=22050:duration=1 -ac 1 -c:a pcm_s16le"},
        {"multi.mkv",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
         "-f lavfi -i sine=f=880:d=1 -map 0 -map 1 -map 2 -c:v mpeg4 -c:a aac "
         "-attach notes.txt -metadata:s:t mimetype=text/plain"},
        {"dub.mkv",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
         "-f lavfi -i sine=f=880:d=1 -map 0 -map 1 -map 2 -c:v mpeg4 -c:a aac "
         "-disposition:a:0 0 -disposition:a:1 default"},
        {"dubbed_video.mkv",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
         "-map 0 -map 1 -c:v mpeg4 -disposition:v:0 0 -disposition:v:1 default"},
        {"twosubs.mkv",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -i subs.srt -i subs.srt -map 0 -map 1 -map 2 "
         "-c:v mpeg4 -c:s srt -disposition:s:0 0 -disposition:s:1 default"},
        {"subs.mkv",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -i subs.srt -map 0 -map 1 "
         "-c:v mpeg4 -c:s srt"},
        {"av.ts",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
         "-c:v mpeg2video -c:a mp2"},
        {"gop.ts",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mpeg2video -g 10 -bf 0"},
        {"bframes.mkv",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v libx264 -preset ultrafast "
         "-bf 2 -g 25 -pix_fmt yuv420p"},
        // The container says 16:9 while the pictures say square pixels.
        {"wide.mkv",
         "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v mpeg4 square.mkv && "
         "ffmpeg -v error -nostdin -y -i square.mkv -c copy -aspect 16:9"},
        {"still.png", "-f lavfi -i testsrc=size=64x48 -frames:v 1"},
        {"video.mkv",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mpeg4 -q:v 5 -g 10 -bf 0 -pix_fmt yuv420p"},
        // Sound that goes on for a second after the last picture.
        {"longaudio.mkv",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
         "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
         "-map 0:v -map 1:a -c:v mpeg4 -q:v 5 -g 10 -c:a aac -b:a 48k"},
        // Streams that start late, as camcorder, DVD and broadcast files do.
        {"late.ts",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=f=440:d=2 "
         "-c:v mpeg2video -q:v 4 -g 12 -bf 0 -c:a mp2 -output_ts_offset 1.4"},
        {"late10h.ts",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=f=440:d=2 "
         "-c:v mpeg2video -q:v 4 -g 12 -bf 0 -c:a mp2 -output_ts_offset 36000"},
        {"late.mpg",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=f=440:d=2 "
         "-c:v mpeg2video -q:v 4 -g 12 -bf 0 -c:a mp2 -f mpeg -output_ts_offset 1.4"},
        // AAC priming kept as time before zero: the stream starts at -23 ms.
        {"early.mkv", "-f lavfi -i sine=f=440:d=1 -c:a aac -avoid_negative_ts disabled"},
        {"cover.m4a",
         "-f lavfi -i sine=f=440:d=2 -f lavfi -i testsrc=size=64x64:duration=0.04 -map 0:a "
         "-map 1:v -c:a aac -c:v png -disposition:v:0 attached_pic"},
    };
    return commands;
  }

  // Guards the making of fixtures. dir_ needs no lock, as it is set in the constructor and not
  // changed after it.
  std::mutex lock_;
  std::string dir_;
};

// ASSERT_TRUE needs a function returning void, and its failure leaves only this helper: the
// calling test goes on unless it checks for a fatal failure itself.
inline void LoadProbeLibraries() {
  engine::TFFmpegLoader::SetLibraryPath(u"");
  ASSERT_TRUE(engine::TFFmpegLoader::Load(engine::ProbeLibraries))
      << rtl::U8(engine::TFFmpegLoader::GetLastErrMsg());
}

// Sender serves as an identity to compare, not an object to use: it may be gone by the time the
// line is read.
struct LogLine {
  rtl::TObject* Sender;
  engine::TLogLevel Level;
  std::string Text;
};

// Records the lines the logger raises while it lives, on the logging thread.
class LogSpy {
 public:
  LogSpy() {
    engine::TFFLogger* logger = engine::GetFFLogger();
    // Set before the handler, so that no line reaches the spy by way of the main thread, which a
    // test may keep busy.
    logger->SetTriggerEventInMainThread(false);
    logger->SetOnLog([this](rtl::TObject* Sender, uint32_t, engine::TLogLevel ALevel,
                            const rtl::String& AMsg) {
      std::lock_guard lock(lock_);
      lines_.push_back({Sender, ALevel, rtl::U8(AMsg)});
    });
  }
  // The handler holds a pointer to this spy, so it is taken off before the members go. It clears
  // whichever handler is set, so keep one spy alive at a time.
  ~LogSpy() { engine::GetFFLogger()->SetOnLog(nullptr); }
  // The lines that the given sender logged.
  std::vector<LogLine> From(const rtl::TObject* ASender) {
    // Copies the matches under the lock, so the caller can walk the result while other threads go
    // on logging.
    std::lock_guard lock(lock_);
    std::vector<LogLine> out;
    for (const LogLine& l : lines_)
      if (l.Sender == ASender) out.push_back(l);
    return out;
  }
  // Lets a test look only at what is logged from here on.
  void Clear() {
    std::lock_guard lock(lock_);
    lines_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<LogLine> lines_;
};

}  // namespace probetest
