// A space of recordings drawn from a seed, made with the ffmpeg command line
// and a remuxer of our own, converted with the main profiles and judged
// against two oracles:
//  - a fault (packets of one recording moved in time) converts as the same
//    recording without it, its clean twin: the same pictures at the same
//    times, within a frame;
//  - a real shape (stills, slideshows, late streams, holes, joins, clock
//    restarts and wraps) converts as the ffmpeg command line converts it,
//    or keeps more of it: where the two differ, what the converter shows is
//    what the recording holds at that time.
// Where a fault gives the packets a real shape gives too, nothing can tell
// them apart: the command line's result stands, and the case is listed.
// Every picture carries its number in two bands at its left, read back from
// the decoded output.
//
// Used by the profile suite (a fixed sample) and by the bench (any seed and
// size). Needs the transcoder libraries loaded and the ffmpeg tools.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/timespace/ProfileConversion.h"

namespace timespace {

// MTS: a camera's transport stream (192-byte packets, H.264 with
// B-pictures in short open GOPs, AC-3 sound, a clock standing hours in).
enum TContainer { cMP4, cMOV, cMKV, cWebM, cFLV, cTS, cPS, cAVI, cNUT, cOgg, cMTS, kContainers };
const char* ContainerName(int AContainer);

// The table's rows: real shapes first, then faults.
enum TShape {
  sPlain,
  sStillStart,
  sStillMiddle,
  sStillEnd,
  sSlidesFixed,
  sSlidesVariable,
  sVideoLate,
  sJoin,
  sClockRestart,
  sWrap,
  fOnePicture,
  fRun,
  fFirstAhead,
  fLastAhead,
  fTwoFaults,
  // A clip cut without re-encoding: the pictures from the keyframe before
  // the cut are kept and an MP4/MOV edit list hides those before it.
  sCut,
  kShapes
};
const char* ShapeName(int AShape);
inline bool IsFault(int AShape) { return AShape >= fOnePicture && AShape <= fTwoFaults; }

// The program that wrote the file the converter reads, besides the ffmpeg
// command line that encodes every recording (and the remuxer of our own
// that puts a fault in): the command line cutting without re-encoding,
// mkvmerge, a GStreamer muxer, the command line's fragmented MP4, a
// player's muxers (VLC's stream output from the command line's Matroska,
// which keeps no decoding times: it makes them up 40 ms apart), the
// command line copying its own Matroska into MPEG-TS (-c copy), which makes
// them up a picture apart too; the command line cutting its own MPEG-TS in
// two at a keyframe (CutAt) and joining the pieces again with its concat
// demuxer, the decoding times its encoder wrote kept.
enum TTool { tOwn, tCut, tMkvmerge, tGStreamer, tFragmented, tVlc, tCopy, tConcat, kTools };
const char* ToolName(int ATool);

enum TSound { aNone, aSame, aShorter, aLonger, aLate, aHoles, kSounds };
const char* SoundName(int ASound);

// Packets of one stream moved: the first ACount from packet AFirst (of the
// stream, in the order read; below 0 counted from its end) by AOffset
// seconds (below 0: early), in their presentation time ('p'), decoding time
// ('d') or both ('b'). Stream 'v', 'a' or '*' (each stream).
struct TFault {
  char Stream = 'v';
  char Clock = 'b';
  int First = 0;
  int Count = 1;
  double Offset = 0;
};

struct TSpec {
  uint64_t Seed = 0;
  int Index = 0;
  int Attempt = 0;
  int Container = cMKV;
  int Shape = sPlain;
  std::string Codec;  // h264, mpeg4, mpeg2, flv1, vp8, theora
  int BFrames = 0;
  bool Pyramid = false, OpenGop = false;
  // The pyramid x264 calls strict (one B-picture of each group a reference)
  // instead of its normal one.
  bool Strict = false;
  int Pictures = 250;  // encoded pictures, numbered from 0
  // Where each picture is presented: picture i at i/25 s plus every gap
  // whose picture it is at or after, from AStart.
  double Start = 0;
  std::vector<std::pair<int, double>> Gaps;
  // Joins, restarts and wraps: a second recording of APictures2 pictures
  // (numbered on) whose clock stands at AClock2 seconds; AWrapAt: the
  // clock of the first is this far before its container's wrap (MPEG's
  // 33 bits; FLV's 31 bits of milliseconds that the command line's muxer
  // writes).
  int Pictures2 = 0;
  double Clock2 = 0;
  double WrapIn = -1;
  // Sound: none, or AFrom to ATo seconds with one hole.
  int Sound = aNone;
  double SoundFrom = 0, SoundTo = 0, HoleAt = 0, HoleLength = 0;
  std::string SoundCodec;
  std::vector<TFault> Faults;
  int Profile = 1901;
  // Who wrote the file: the tool, and for mkvmerge the container it read.
  int Tool = tOwn;
  int ToolFrom = cMKV;
  // mkvmerge: the sound delayed by this many milliseconds (--sync).
  int MkvSync = 0;
  // Seconds between keyframes (0: 2 s); a cut's start.
  double Gop = 0;
  double CutAt = 0;
  // Where the recording's clock stands at its start (a camera's), seconds.
  double ClockAt = 0;
  // Drawn by DrawReal (a further attempt is drawn alike).
  bool Real = false;
  // A fault whose packets a real shape gives too.
  bool Indistinguishable = false;
  // MPEG-2 and MPEG-4 quantiser (0: a fine one); 31 gives pictures small
  // enough to share the MPEG-PS muxer's packets.
  int Quantiser = 0;
  // Faults made as earlier rounds made them, on the clean recording's
  // bytes: its first FlvTags video tags (an H.264 stream's header among
  // them) timed FlvSeconds later; or the command line's "setts" filter on
  // its pictures (Setts, its expression), the header the muxer writes.
  int FlvTags = 0, FlvSeconds = 0;
  char FlvStreams = 'v';  // 'v': video tags, '*': video and sound tags
  // Every SelectEvery-th of the pictures kept at its own time (a slideshow
  // the way the command line's select filter makes one); 0: all.
  int SelectEvery = 0;
  std::string Setts;
  // Made as given: no other attempt is drawn when its container cannot
  // carry it.
  bool Fixed = false;
  std::string Name;  // a named row's name
  std::string Text() const;
};

// Draws recording AIndex of the space of ASeed (the same each time); a
// further attempt draws other faults for the same recording. A share of
// the space is made by real tools (DrawReal), the rest as earlier rounds
// drew it from our own muxer (DrawOwn, whose recordings stay what they
// were for a seed and index).
TSpec Draw(uint64_t ASeed, int AIndex, int AAttempt = 0);
TSpec DrawOwn(uint64_t ASeed, int AIndex, int AAttempt = 0);
TSpec DrawReal(uint64_t ASeed, int AIndex, int AAttempt = 0);
// Shapes of tools and clocks the space above does not draw: VLC's muxers
// (TS, PS, MP4, Matroska) from variable-rate Matroska with stills and
// slideshows, mkvmerge's --sync and appends, FLV clocks past 2^31 and 2^32 ms, a
// transport stream's clock stepping back in one stream and seconds later
// in the other, and its 33-bit wrap; in half the space, runs of 2 to 120
// pictures whose presentation times alone are 0.5 to 10 s late (MPEG-TS,
// M2TS, Matroska, MP4), transport streams whose writer keeps 32 of the
// clock's 33 bits across that wrap, and clock jumps forward or back that the
// other stream takes 0 to 30 s later. Each drawn as it stands (no further
// attempt).
TSpec DrawNew(uint64_t ASeed, int AIndex);
// Recordings real muxers wrote from the command line's Matroska, whose
// decoding times they make up: VLC's MPEG-TS, MP4 and Matroska, the command
// line's own stream copy into MPEG-TS and GStreamer's muxers, of H.264 with
// no B-pictures or 3 to 16 (normal and strict pyramids, or none), plain or
// with a still of 0.2 to 2 s; and transport streams whose pictures' clock
// (PES and PCR) jumps 10 s on, the sound's seconds later. Each drawn as it
// stands.
TSpec DrawMuxed(uint64_t ASeed, int AIndex);

// The rows the space was proven against by name: the faults and shapes
// earlier rounds left (each in the profiles it went wrong in).
std::vector<TSpec> NamedRows();
// The named rows the suite a change is tested by converts: a row for each
// time-line rule planted wrong, faults from a fraction of a second to hours
// away, and real tools' shapes, each converting in seconds.
std::vector<TSpec> SuiteSample();
// A sample of the space of ASeed that covers every container and shape a
// few times, of recordings that convert in seconds.
std::vector<TSpec> Sample(uint64_t ASeed, int ASize);

// What a recording holds: its pictures (number, time) with the end of the
// last, and its sound's span.
struct TTruth {
  std::vector<std::pair<int, double>> Pictures;
  double VideoEnd = 0;
  // A slideshow's last still in a container that records no picture's
  // duration: how far it may go besides VideoEnd (0: no further). The file
  // does not say how long it lasts; the command line holds it as long as
  // the middle of the last three stills before it.
  double LastStillUpTo = 0;
  bool Sound = false;
  double SoundFrom = 0, SoundTo = 0;
};

struct TRecording {
  TSpec Spec;
  std::string Input;  // the recording
  std::string Twin;   // a fault's clean twin
  TTruth Truth;
  std::string Error;  // why it could not be made
};

// Makes ASpec's recording in ADir (its clean twin too, for a fault). A
// fault the container cannot carry (the demuxer reads back other times)
// gives an error.
// AIn written again into AOut's container (by its name) with AFaults: the
// remuxer of the space, for faults drawn by hand.
bool WriteWithFaults(const std::string& AIn, const std::string& AOut, const std::vector<TFault>& AFaults,
                     std::string& AError);
TTruth TruthOf(const TSpec& ASpec);
TRecording Make(const TSpec& ASpec, const std::string& ADir);

// One picture of a decoded output: when it shows and its number (-1: not
// readable).
struct TShown {
  double T;
  int N;
  bool Guessed = false;  // no timestamp of its own: placed after the one before
};

struct TReadBack {
  bool Opened = false;
  bool Video = false, Audio = false;
  double Rate = 0;  // the video stream's frame rate
  std::vector<TShown> Frames;
  double VideoEnd = 0;
  double LastStillUpTo = 0;  // what a truth allows its last still (TTruth)
  double AudioFrom = 0, AudioTo = 0;
  int Unreadable = 0;
};
TReadBack ReadBack(const std::string& AFile);
// The truth as an output of AInputRate pictures a second would show it.
TReadBack FromTruth(const TTruth& ATruth);

// The ffmpeg command line's conversion of AInput into the container of
// AProfile at the rate AEngineOutput shows, in high quality.
TConversion CommandLine(const std::string& AInput, int AProfile, const std::string& AEngineOutput,
                        const std::string& AOutput, double AWaitSeconds);

struct TVerdict {
  bool Agree = true;
  std::string Why;
};
// AGot against AWant: at every moment the same picture within ATolerance
// seconds, the same end, no picture AWant shows lost (where the output
// shows every picture), the sound alike. With ATruth, a moment where AGot
// shows what the recording holds is right whatever AWant shows (it keeps
// more of the input).
// ADue: when each picture is due in the recording (without its faults): a
// picture the reference leaves out (a lower rate) is as good as the one it
// shows when they are due within ATolerance.
TVerdict Compare(const TReadBack& AGot, const TReadBack& AWant, const TReadBack* ATruth, double ATolerance,
                 bool AEveryPicture, const std::map<int, double>& ADue);

// Another tree's engine on the same recording (bench/timeline/reference):
// whether it agreed with the oracle, and whether it wrote the same bytes as
// this one (for a fault, its conversion of the twin too).
struct TReferenceOutcome {
  std::string Name;
  bool Agree = true;
  std::string Why;
  bool Same = false, TwinSame = false;
};

// One recording of the space through the converter and its oracle.
struct TOutcome {
  TSpec Spec;
  bool Made = false;
  std::string Oracle;  // "twin", "command line", or why it was not made
  TVerdict Verdict;
  double Seconds = 0;  // the converter's time on the recording
  std::vector<TReferenceOutcome> References;
};
// A converter built from another tree by bench/timeline/build-reference.
struct TReference {
  std::string Name, Converter;
};
struct TRunOptions {
  std::string Dir;
  bool Keep = false;
  double WaitSeconds = 120;
  std::vector<TReference> References;
};
// AInput converted by AConverter (a reference converter) as
// ConvertWithProfile converts.
TConversion ConvertWithReference(const std::string& AConverter, const std::string& AInput, int AProfile,
                                 const std::string& AOutput, double AWaitSeconds);
TOutcome Judge(const TSpec& ASpec, const TRunOptions& AOptions);

// What an output shows, in runs of pictures (for reports).
std::string Runs(const TReadBack& AReadBack);

// The table of disagreements per container and shape: of this engine, or
// of the reference engine named AReference.
std::string Table(const std::vector<TOutcome>& AOutcomes, const std::string& AReference = "");
// One line per outcome: seed, index, agreement, spec and reason (tab-separated).
std::string OutcomeLine(const TOutcome& AOutcome);
bool ParseOutcomeLine(const std::string& ALine, TOutcome& AOutcome);

}  // namespace timespace
