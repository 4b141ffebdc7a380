// The conversion of the time-line bench, built against another tree of the
// program (bench/timeline/build-reference): converts one recording with a
// main profile and prints how it ended.
//
// Usage: timeline_reference_converter INPUT PROFILE OUTPUT WAIT
// OUTPUT is given without its extension (the profile's is added). Prints
// one line: ended, finished (1 or 0), seconds, the output's path and the
// engine's message, tab-separated.
#include <cstdio>
#include <string>

#include "engine/FFmpegLoader.h"
#include "platform/rtl/Threads.h"
#include "tests/engine/timespace/ProfileConversion.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s INPUT PROFILE OUTPUT WAIT\n", argv[0]);
    return 2;
  }
  rtl::InitMainThread();
  engine::TFFmpegLoader::SetLibraryPath(u"");
  if (!engine::TFFmpegLoader::Load(engine::TranscoderLibraries)) {
    std::fprintf(stderr, "cannot load the FFmpeg libraries\n");
    return 1;
  }
  const timespace::TConversion c = timespace::ConvertWithProfile(argv[1], std::stoi(argv[2]), argv[3], std::stod(argv[4]));
  std::string message = c.Message;
  for (char& ch : message)
    if (ch == '\t' || ch == '\n') ch = ' ';
  std::printf("%d\t%d\t%.3f\t%s\t%s\n", c.Ended ? 1 : 0, c.Finished ? 1 : 0, c.Seconds, c.Output.c_str(), message.c_str());
  return 0;
}
