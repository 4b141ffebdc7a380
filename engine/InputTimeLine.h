// The input time line of one transcode: where every packet read from the
// inputs lies on the output time line (microseconds), which times are
// faults, how far each stream and each input has gone, and where an input
// starts and ends. The run reads the packets, asks the time line to place
// them, and decodes what the time line hands back, in order.
//
// Rules, each with the test row that pins it (in quotes: rows of the
// profile suite's timing tables unless another test is named; the
// time-space rows are those of the time-line sample suite):
//  1. Every timestamp gets its input's offset (and scale); a timestamp that
//     is no time in microseconds that 64 bits hold is no timestamp (the
//     profile suite's damaged inputs: times near the 64-bit limit).
//  2. A decoding time further before its own presentation time than the
//     discontinuity threshold, and before where the input starts, is no
//     timestamp ("first decoding time two minutes early").
//  3. Where the format's own time line may jump (AVFMT_TS_DISCONT), a jump
//     beyond the threshold, or a step back, is a discontinuity: the input's
//     offset takes it away; not a decoding time back alone, its picture
//     presented at or after where the stream's decoding stands (a clock
//     that steps back takes the presentation with it): a demuxer guessed
//     it from the presentation times before it, for a picture whose muxer
//     wrote its presentation time alone ("MPEG-TS by VLC with 3 B-pictures
//     in a pyramid", a time-space row), and the stream's decoding goes on
//     from it. A stream's first packet is measured against the
//     input's last; a stream timed from its packets before (no timestamp of
//     its own) starts none ("slideshow joined to a recording", the joined
//     recordings test). A stream that jumps ahead alone while the rest of
//     the input goes on beside where it stood is held as in 4 (a still the
//     muxer wrote before the sound beside it); the rest jumping too is the
//     clock jump. Held times never move where the input stands. A step
//     back that one stream takes while the rest goes on beside it is that
//     stream's alone until the rest takes it too, however late ("the clock
//     12 s back in the pictures, 30 s later in the sound, MPEG-TS"). So is
//     a jump ahead: a stream held there that goes on from there for
//     kJumpConfirmed while the rest goes on as far beside where it stood,
//     without reaching it, took the clock's jump alone ("the clock 10 s on
//     in the pictures, 5 s later in the sound, MPEG-TS"); a rest that
//     reaches it only by keeping its place behind the stream, as far as
//     the stream jumped, leaves it so too ("the clock 1.5 s on in the
//     pictures, 10 s later in the sound, MPEG-TS"). A rest that took the
//     same jump while the stream's packets were held, from past where the
//     stream jumped from, took the same jump of the clock later: it is
//     taken away from both ("the clock 2 s on in the pictures, 0.5 s later
//     in the sound, MPEG-TS"); every stream jumping from one moment is a
//     hole of the recording, kept ("the clock 2 s on in both streams at
//     once, MPEG-TS with B-pictures"). A
//     stream that stepped back goes on from where it stood (counting the pictures
//     it holds for their presentation times, whose presentation the step
//     moved back again): the packets between were out of place ("5
//     pictures decoded 3 s early, MPEG-TS", a time-space row); so is a step
//     back to where it stood before a few packets went on a little ahead
//     ("2 pictures decoded 0.1 s late"). A stream's first packets that lie,
//     on the clock before the latest jump, where the input stood then were
//     written after the jump from before it: they keep that clock, the rest
//     the new one, until their stream jumps too ("first 3 packets of each
//     stream 300 s ahead, MPEG-TS with B-pictures").
//  4. Packets a demuxer's edit list hides (the pictures from the keyframe
//     before a cut made without re-encoding) lie before the input's start
//     by the file's own word and are handed on as they are (the time line
//     test's cuts). Elsewhere a video or audio packet further ahead than
//     the streams of one moment lie apart (kStreamsApart) of where its own stream stands
//     and of where the rest of the input stands is held back, with those
//     after it ("pictures 3 h ahead, the header taking them in", "sound 3 h
//     ahead"). A stream's first packets stand against the rest of the
//     input, or before anything of it came against where the input starts
//     ("the first pictures 20 min ahead", "the first sound 40 s ahead"). When
//     an input's only stream comes back far before where the input starts
//     within kJumpConfirmed of it, its first packets, which gave the input
//     its start, lay ahead: the input's time line moves so that the rest
//     follows them (the time line test's pictures alone). A packet is
//     judged by its decoding time; by its presentation time when it has no
//     decoding time (Matroska with B-pictures) or when that lies further
//     ahead of its decoding time than kStreamsApart ("pictures presented
//     20 min ahead (MP4)"). First packets presented ahead alone gave the
//     input its start: the rest moves so that their decoding begins there.
//     A packet lasts what its stream's rhythm says (the rate its times
//     give) when its own duration spans a gap; before a stream's first
//     packet is handed on, its rate tells how far its decoder reorders
//     ("first 4 pictures 5 s ahead, MPEG-TS with B-pictures"). A time a
//     demuxer laid a wrap period after the stream's first packets lies
//     before them (FLV without sound); so does, before the rules of 3, one
//     a transport stream's demuxer laid a period on after first packets
//     more than a minute ahead, and the input starts where the earliest of
//     its streams does without the period ("first 6 pictures 399 s ahead,
//     MPEG-TS"). One laid exactly half a period on, where its stream goes
//     on, followed a writer's wrap of one bit fewer ("the clock past 2^31
//     ms, FLV"), where the format's clock does not jump; where it may, that
//     wrap is a step of the clock back (taken away by 3), and only a
//     presentation time half a period after its own packet's decoding time
//     is brought back ("the clock wraps at 32 bits 3 s in, MPEG-TS with
//     B-pictures").
//  5. Held packets are a fault when their stream comes back before them,
//     nearer to where it stood than to them (a packet as far ahead is one
//     more of the run): moved back to where the stream stood, a stream's
//     first packets to just before where it comes back (the time line
//     test).
//     Pictures held by their presentation times are a fault when the
//     stream decodes kReorderedAtMost pictures after them without its
//     decoding time reaching them, counting none that goes on in order, a
//     picture at a time, from where the stream's presentation stood: a
//     decoder's B-pictures fill it up to the picture decoded before them,
//     however many it reorders, where the pictures after a run presented
//     late leave a hole where the run belongs ("a 3 s still in the middle,
//     MP4 with 8 B-pictures", a late-run row); they are presented earlier
//     by one amount, the one that gives the least delayed of them the
//     stream's least presentation delay ("a P-picture and its B-picture
//     presented 15 min ahead (MP4)"); when it reaches them they are a still
//     (the time line test's still with B-pictures), unless a picture
//     decoded after them is presented back among them, before one of them
//     by more than the decoder reorders and a picture's length: a run
//     presented late that lasts longer than it is late ("39 pictures
//     presented 0.342 s late, MPEG-4 in MP4 with 2 B-pictures", a late-run
//     row), one of them presented back among the rest (a pyramid deeper
//     than the decoder was thought to reorder) and one in order proving
//     nothing. A picture that came back past a hole the pictures decoded
//     after it filled is a B-picture of a pyramid and proves nothing; held
//     pictures the stream reaches so, in order, are its decoder's
//     reordering, however deep, whose delays it learns ("a 0.4 s still,
//     MPEG-TS copied from Matroska with 16 B-pictures"). Where the stream's
//     decoding jumps past them, it jumps from where their own decoding
//     reached, the container writing decoding times: a jump of the clock
//     in that stream alone (rule 3) is measured from there, not from where
//     the stream stood before them ("a 0.6 s still, MPEG-TS with 12
//     B-pictures in a strict pyramid"). Packets held by their decoding
//     times are judged by them, those a demuxer made up from presentation
//     times too: a deep pyramid's P-picture among them, presented further
//     ahead of its decoding than the pictures handed on so far reorder, is
//     decoded in line with them ("a 0.4 s still at the start, MPEG-TS
//     copied from Matroska with 16 B-pictures in a pyramid", "a 0.72 s
//     still, Matroska by GStreamer with 16 B-pictures in a pyramid"). A
//     stream whose
//     muxer made its decoding times up, a picture apart from where its
//     first picture is presented, never reordered (a picture presented at
//     a decoding time that does not rise: its B-pictures' came out past
//     their presentation, in at least half the groups of pictures from a
//     keyframe read so far, where a join of two recordings shows it once:
//     "20 pictures presented 0.8 s late after a join by the command line's
//     concat, MPEG-TS with B-pictures"), tells no lateness: none of its
//     pictures is held by its presentation time, and it is taken in the
//     order it is presented, as the command line takes it ("a 0.6 s still,
//     MPEG-TS by VLC with 12 B-pictures in a strict pyramid"). Pictures presented
//     after them at as great a delay, in order,
//     are a still too: a muxer that makes up
//     decoding times a picture apart lags them behind by its length ("a 4
//     s still at the start, MPEG-TS by VLC"), handed on once the stream's
//     decoding reaches them, so that a still holds no more pictures than
//     it lasts: a run presented late is followed, before its decoding
//     reaches it, by pictures presented before it, which prove it a fault
//     ("60 pictures presented 10 s late, MPEG-TS"), however near it they
//     are presented at the stream's usual delay, the stream ending before
//     its decoding reaches it ("66 pictures presented 3.8 s late near the
//     end, MPEG-TS"); the input's end without the stream coming back among
//     them hands them on as they are.
//  6. Held packets are kept as they are when their own stream goes on from
//     there for kJumpConfirmed, or, a stream's first packets, when the rest
//     of the input reaches them and their stream goes on from them for
//     kStreamsApart, or the rest goes kJumpConfirmed past them ("still
//     section past the header's length", "pictures starting 6 s after the
//     sound"); their stream coming back before them then still proves them
//     a fault (a muxer interleaving by time writes the rest of the sound
//     once the pictures reach a first sound packet far ahead: "first sound
//     packet 5 s ahead, MPEG-PS"). Where the format's clock may jump, a
//     stream's first packets read before anything else of the input, less
//     than a second after where it starts, are held so too: a step back
//     there right after them is no jump, and they are then moved ("first 2
//     sound packets 0.7 s ahead, MPEG-PS"). Once a
//     stream has begun the rest standing there tells nothing (a muxer
//     interleaving by time writes it up to a packet out of place as up to
//     a still): its own
//     stream tells, a picture without a decoding time of its own (one
//     presented before them) releasing them as they are. The hold is bounded by kJumpConfirmed of the
//     stream's own time and by kMaxHeldBytes, never by a count of packets
//     ("pictures 3 h ahead for 1.2 s", "5,000 small sound packets 3 h
//     ahead"); where the format's clock does not jump, by as much of the
//     stream's own time as it jumped when that is longer: a run presented
//     late by more than it lasts comes back before then (Matroska, whose
//     demuxer gives presentation times as decoding times: "69 pictures
//     presented 4.4 s late, Matroska", a time-space row), a still goes on
//     from there ("a 8 s still in the middle, Matroska, no sound"); a run
//     that lasts longer than it is late is held until its stream comes
//     back while the rest of the input, beside where the stream stood when
//     it came, goes on beside where the stream would stand without it,
//     behind it by its lateness (its muxer wrote it where it belongs: "70
//     pictures presented 1.52 s late, Matroska", a late-run row; the rest
//     reaches the pictures after a still, "a 1.52 s still in the middle,
//     Matroska"; without the rest nothing tells it from a still). The
//     log tells of packets moved, only.
//  7. At the end of the input held packets are a fault when the input's
//     header says it ends where the rest of the input reached (within
//     kStreamsApart) and they lie past it ("the last pictures 3 h ahead, the
//     header true"). A header's end that the rest has passed, or that only
//     the held packets reach, tells nothing: they are then a fault only
//     when they lie further ahead than any still lasts (kNoStillThatLong:
//     "the last pictures 3 h ahead, the muxer's header"), else kept,
//     however long the still against what came before ("a still after the
//     sound has ended, then half a second, under a short header", the time
//     line test's stills near the end and sound after a hole). Pictures
//     held by their presentation times that are presented out of their
//     decoding order by more than the stream's decoder reorders are a
//     still's (its B-pictures, whose decoding times a muxer made up a
//     picture apart), never a fault: a run presented late keeps its order,
//     and where the rest of the input ended, or a duration read from it,
//     says nothing of them ("a slideshow of stills 2 s apart with
//     B-pictures, MPEG-TS by VLC, the sound cut at 5 s").
//  8. How far the rest of an input has gone beside a stream: the furthest
//     of its other streams; once those have fallen further behind than
//     kStreamsApart (ended, or paused), the stream's own packets ("a still
//     after the sound has ended, under a short header").
//  9. An input ends where its header's duration says (not one guessed from
//     the bit rate), or an MP4/MOV where its edit lists show its pictures
//     or sound to, when that is further ("slideshow of stills 2 s apart,
//     MP4 by VLC", a time-space row: a muxer that writes each still 40 ms
//     long); joined inputs follow each other, so none ends the
//     output, and what an input holds is handed on at its own end (the
//     transcode suite's joined inputs test).
// 10. What the inputs hold reaches as far as the furthest presentation
//     their packets handed on gave, with its display, and as a picture
//     without a time of its own the run presented after one within that
//     (a slideshow's last still sharing its packet: "a slideshow whose last
//     still has no time"); the run writes no copy past it, so that times it
//     places after times it placed cannot grow without end (the transcode
//     suite's pictures placed without times after stills).
//
// Threads: belongs to one run and runs on its thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/FFEntries.h"

namespace engine {

class TCustomFFmpeg;

// Timestamp arithmetic in 128 bits: a file whose timestamps jump near the
// ends of the 64-bit range has a discontinuity, not a wrap.
namespace timeline {
using i128 = __int128;
inline constexpr i128 kNoTs = static_cast<i128>(AV_NOPTS_VALUE);
inline constexpr AVRational kMicro{1, 1000000};
// Rounded to the nearest.
i128 RoundDiv(i128 AValue, i128 ANum, i128 ADen);
i128 FromMicro128(i128 AMicro, AVRational ATimeBase);
i128 ToMicro128(i128 AValue, AVRational ATimeBase);
// A timestamp is a 64-bit value other than the no-timestamp one.
inline bool Fits64(i128 AValue) { return AValue > INT64_MIN && AValue <= INT64_MAX; }
int64_t Clamp64(i128 AValue);

// The judgements of packets out of their place, each told by the evidence
// its stream and its input give: times in microseconds on the output time
// line, AV_NOPTS_VALUE where none is known; Others, where the rest of the
// input stands, INT64_MIN where nothing of it came. Slack is how far from
// where its stream stands a packet may lie unheld, Reorder how far apart a
// decoder reorders the stream's pictures.

// Whether a packet, judged by Time (its presentation time when ByPts),
// begins a hold (rule 4): Ahead, further ahead of where its stream stands
// (Base; after a stream's pictures presented late, LastPts) than its
// packets lie apart, a stream's first packet further than the streams of
// one moment; Early, a packet back before where its stream stands. Reached:
// the rest of the input stands there already. A stream's first packets the
// rest has reached are no hold; where the format's clock may jump, those
// read before anything else of the input, a little after where it starts,
// are (rule 6).
enum class TBegin { No, Ahead, Early };
struct TBeginEvidence {
  bool First = false, ByPts = false;
  int64_t Time = 0, Dts = AV_NOPTS_VALUE;
  int64_t Base = 0, LastPts = AV_NOPTS_VALUE, Others = INT64_MIN;
  int64_t Slack = 0, Reorder = 0;
  bool ClockMayJump = false;
};
struct TBeginJudgement {
  TBegin Verdict = TBegin::No;
  bool Reached = false;
};
TBeginJudgement JudgeBegin(const TBeginEvidence& AEvidence);

// Pictures held by their presentation times (rule 5): a run presented late
// (Late: moved back), a still (Still: kept as they are), pictures whose
// decoding jumps ahead too (DecodingJumped: judged from then on by their
// decoding times, as any packets ahead), or nothing told yet (Wait). The
// held pictures: from HeldFrom, presented up to Presented, HeldAhead of the
// Held presented further ahead than their stream's delay; the stream's
// decoding stands at StreamAt, a picture lasts Picture, a decoder reorders
// Depth pictures. CameBack and DecodedAfter carry what the pictures after
// them told so far (a picture presented back before them, and how many
// were decoded after it); KeyAfterFirst: a keyframe is held after the
// first of them; OverBound: the hold reached the bytes held at most for a
// stream, whatever its times say. The next picture: Dts, Pts, Ahead (presented further ahead
// than the stream's delay). Once the stream's decoding reaches where they
// are presented, and has gone on from the first of them for
// kJumpConfirmed, they are judged, pictures that go on presented as late
// and in order a still's, unless they went on across a keyframe: a still
// holds no more pictures than its decoding needs to reach them.
// InOrder: the next picture goes on, a picture at a time, from where the
// stream's presentation stood before them, over the pictures held and
// those decoded after them: a decoder's B-pictures, presented before a
// picture decoded before them, fill the presentation up to it however many
// there are, where the pictures after a run presented late leave a hole
// where it belongs. A picture in order proves nothing. Filling: the
// stream's presentation still goes on so; HoleBefore: a picture taken past
// a hole is presented before them by more than the decoder reorders, the
// hole still open. While it goes on in order without one, nothing came
// back: a B-picture of a pyramid, decoded before the B-pictures presented
// before it, is filled up to.
enum class TLateRun { Wait, DecodingJumped, Still, Late };
struct TLateRunEvidence {
  int64_t HeldFrom = 0, Presented = 0, HeldDts = AV_NOPTS_VALUE;
  int Held = 0, HeldAhead = 0;
  int64_t StreamAt = AV_NOPTS_VALUE, Picture = 0, Slack = 0, Reorder = 0;
  int Depth = 2;
  bool CameBack = false;
  int DecodedAfter = 0;
  bool KeyAfterFirst = false, OverBound = false;
  int64_t Dts = AV_NOPTS_VALUE, Pts = AV_NOPTS_VALUE;
  bool Ahead = false;
  bool InOrder = false, Filling = false, HoleBefore = false;
};
struct TLateRunJudgement {
  TLateRun Verdict = TLateRun::Wait;
  bool CameBack = false;
  int DecodedAfter = 0;
};
TLateRunJudgement JudgeLateRun(const TLateRunEvidence& AEvidence);
// A picture presented at APts taken into a stream's presentation that goes
// on in order, a picture of APicture at a time, up to AFill, AAhead holding
// the presentations past a hole (sorted): whether it goes on in order (it
// reaches no further than AFill with it). Two pictures at one time, one at
// or before AFill, or more past a hole than a decoder holds back end the
// order (AFill AV_NOPTS_VALUE from then on).
bool GoesOnInOrder(int64_t& AFill, std::vector<int64_t>& AAhead, int64_t APicture, int64_t APts);
// What a video stream's decoding times, written by its container, say of
// who wrote them (rule 5), a picture at a time: a picture presented at a
// decoding time that does not rise (back by up to ASlack, or the one
// before) shows them made up by its muxer. Such a muxer shows it in the
// groups of pictures from its keyframes, where a join of two recordings
// shows it at one place: MadeUp while at least half the groups read (the
// current one once it showed it) showed it.
struct TDecodingTimes {
  int64_t Last = AV_NOPTS_VALUE;  // the decoding time read last
  int Groups = 0, Showed = 0;     // groups ended, and those that showed it
  bool Current = false;           // the current group showed it
  bool MadeUp = false;
};
void NoteDecodingTime(TDecodingTimes& ATimes, int64_t ADts, int64_t APts, bool AKey, int64_t ASlack);

// A stream's first packets held ahead (rules 5 and 6), from HeldFrom, the
// stream standing at HeldBase without them: a fault (Fault) when the
// stream comes back before them nearer to HeldBase than to them, where it
// starts (Start) once it goes on from them for kJumpConfirmed, or for
// kStreamsApart once the rest of the input has reached them (Overtaken), or
// the hold reached its bound (OverBound).
enum class TFirstPackets { Wait, Fault, Start };
struct TFirstPacketsEvidence {
  int64_t HeldFrom = 0, HeldBase = 0;
  bool Overtaken = false, OverBound = false;
  int64_t Time = AV_NOPTS_VALUE;
};
TFirstPackets JudgeFirstPackets(const TFirstPacketsEvidence& AEvidence);

// Packets of a stream that has begun, held by their decoding times from
// HeldFrom to HeldEnd, the stream standing at HeldBase without them (Early:
// they lie back before it), judged by the next packet at Time (rules 5 and
// 6): a fault (Fault) when the stream goes on from where it stood; moved
// there (Moved: a still, a jump of the clock) when it goes on from them for
// kJumpConfirmed, where the format's clock does not jump (ClockMayJump
// false) for as long as they lie ahead, or the hold reached its bound;
// kept as they are (AsTheyAre) when the rest of the input had reached them
// (Reached) and a picture without a decoding time (Dts) follows. Where the
// format's clock does not jump, never moved while the rest of the input
// stands where the stream would without them, as it did when the hold
// began (OthersThen) and does now (Others): a muxer that wrote them where
// they belong, their times late, goes on writing the rest beside that
// place, behind them by their lateness (a still's rest reaches them).
enum class THeldAhead { Wait, AsTheyAre, Fault, Moved };
struct THeldAheadEvidence {
  int64_t HeldFrom = 0, HeldEnd = 0, HeldBase = 0;
  bool Early = false, Reached = false, ClockMayJump = false, OverBound = false;
  int64_t Time = AV_NOPTS_VALUE, Dts = AV_NOPTS_VALUE;
  int64_t OthersThen = INT64_MIN, Others = INT64_MIN;
};
THeldAhead JudgeHeldAhead(const THeldAheadEvidence& AEvidence);

// Whether packets a stream moved to (held from HeldFrom, the stream
// standing at HeldBase, the rest of the input at OthersThen when the hold
// began and at Others now, the stream's packet at Time going on from them)
// are a jump of the format's clock that this stream took alone (rule 3):
// the clock may jump, they lie further than the streams of one moment
// apart, and the rest went on from beside where the stream stood as far as
// the stream went on from them (within the streams of one moment where it
// has not reached them, within Slack where it has: it keeps its place
// behind the stream), or the rest holds packets that took the same jump
// from past where the stream jumped from (RestJumped: the input's clock
// jumped, its streams taking it at different moments). Not for a stream's
// first packets, packets back before it, or pictures held by their
// presentation times (Other).
struct TJumpAloneEvidence {
  bool ClockMayJump = false, Other = false;
  int64_t HeldFrom = 0, HeldBase = 0, OthersThen = INT64_MIN, Others = INT64_MIN, Time = 0;
  int64_t Slack = 0;
  bool RestJumped = false;
};
bool JumpedAlone(const TJumpAloneEvidence& AEvidence);
// Whether another stream's packets held ahead, from OtherFrom, the stream
// standing at OtherBase without them, took the same jump (within Slack)
// as packets held from HeldFrom, their stream standing at HeldBase: from
// past where that stream jumped from, so that the streams stood apart by
// the jump between (no hole of the recording, which every stream jumps
// from at one moment).
bool TookTheSameJump(int64_t AHeldFrom, int64_t AHeldBase, int64_t AOtherFrom, int64_t AOtherBase, int64_t ASlack);

// A time AheadUs further on than where its stream stands, in a stream whose
// timestamps wrap at a period of 2 * HalfUs (rule 4): laid a whole period on
// by its demuxer (Whole) when more than half a period ahead; where the
// format's clock does not jump, exactly half a period on where its stream
// goes on (within Slack) followed a writer's wrap of one bit fewer (Half).
enum class TWrap { None, Half, Whole };
TWrap JudgeWrap(i128 AAheadUs, i128 AHalfUs, bool AClockMayJump, int64_t ASlack);
// Where the format's clock may jump: whether a presentation time DelayUs
// after its own packet's decoding time lies half a period on (it wrapped
// before its decoding time did).
bool PresentationWrapped(i128 ADelayUs, i128 AHalfUs);

// Whether packets held from HeldFrom at the end of their input, the rest of
// which reached Reached (INT64_MIN: nothing), are a fault (rule 7), the
// input's header saying it ends at End (INT64_MAX: nothing). Reordered:
// pictures held by their presentation times, one of them presented before
// one decoded before it by more than the stream's decoder reorders (a
// still's B-pictures, never a fault).
bool FaultAtEnd(int64_t AHeldFrom, int64_t AReached, int64_t AEnd, bool AReordered);
}  // namespace timeline

class TInputTimeLine {
 public:
  // Receives a packet placed on the output time line, its stream's global
  // index first.
  using TDeliver = std::function<void(int AIndex, AVPacket* APacket)>;

  TInputTimeLine(TCustomFFmpeg& AEngine, TDeliver ADeliver);
  ~TInputTimeLine();
  TInputTimeLine(const TInputTimeLine&) = delete;
  TInputTimeLine& operator=(const TInputTimeLine&) = delete;

  // The streams of every input, in the run's order; AUsed False for those
  // nothing reads. AStart is where the stream's clock starts (microseconds,
  // before the input's start by the decoder's delay).
  void AddInput(int ACount);
  void AddStream(AVStream* AStream, int AFile, bool AUsed, int64_t AStart);

  // A packet read from input AFile, of the stream with global index AIndex:
  // placed, then handed on (now, or later with the packets held with it).
  void Receive(int AFile, int AIndex, AVPacket* APacket);
  // Input AFile has ended: what it holds is handed on.
  void EndOfInput(int AFile);

  // How far the rest of AIndex's input has gone (microseconds); INT64_MIN
  // when nothing says.
  int64_t ReachedBeside(int AIndex) const;
  // How far what the inputs hold reaches so far (microseconds): the
  // furthest presentation their streams' packets handed on gave, with that
  // packet's display, or a picture without a time of its own the run
  // presented (Presented); INT64_MAX before anything was handed on.
  int64_t HeldTo() const;
  // The run presented a picture of stream AIndex whose packet carried no
  // time, after the picture before it at ABefore, up to ATo (microseconds;
  // a slideshow's last still sharing its packet with the one before is
  // placed as far on as the stills were apart). What the input holds
  // reaches there when the picture before lay within what the stream's own
  // times reach, or, placed a frame after the one before (AFrameOn: the
  // decoder's pictures without times following each other), within what
  // those reach with the pictures placed so; one placed further on (a still
  // as long as the stills before it) after a picture placed reaches no
  // further, so that placed times cannot carry each other on without end.
  void Presented(int AIndex, int64_t ABefore, int64_t ATo, bool AFrameOn);
  // Where input AFile starts on the output time line (microseconds).
  int64_t InputStart(int AFile) const;
  // Where input AFile ends on the output time line (microseconds), when its
  // duration is known; INT64_MAX otherwise.
  int64_t InputEnd(int AFile) const;

 private:
  struct TClock;
  struct TInput;
  // Whether APacket is held back with the packets its stream holds (or
  // begins a hold): each kind of hold is judged by its own judgement, and
  // a hold judged is handed on and the packet judged afresh.
  bool Hold(TClock& AClock, int AIndex, AVPacket* APacket);
  bool BeginHold(TClock& AClock, AVPacket* APacket);
  bool HoldLateRun(TClock& AClock, int AIndex, AVPacket* APacket);
  bool HoldFirstPackets(TClock& AClock, int AIndex, AVPacket* APacket);
  bool HoldAhead(TClock& AClock, int AIndex, AVPacket* APacket);
  // APacket kept with the packets AClock holds.
  void Keep(TClock& AClock, const AVPacket* APacket);
  // Kept with packets held by their decoding times: where they end reaches
  // APacket's, judged at ATime, with its duration.
  void KeepAhead(TClock& AClock, const AVPacket* APacket, int64_t ATime);
  // The jump AClock's held packets made, taken away from them, from
  // APacket and from the rest of the input's time line: the stream took
  // the format's clock's jump alone.
  void TakeAwayJumpAlone(TClock& AClock, int AIndex, AVPacket* APacket);
  // A time a demuxer laid a wrap period on (more than half a period ahead
  // of where AClock stands) brought back before it.
  void UnwrapAhead(const TClock& AClock, int AFile, timeline::i128& ADts, timeline::i128& APts) const;
  void Release(TClock& AClock, int AIndex, bool AFault);
  // Takes APacket's decoding time into what AClock's stream says of its
  // decoding times: made up by its muxer, or written.
  void NoteDecodingTimes(TClock& AClock, const AVPacket* APacket) const;
  // Whether APacket is presented further ahead of its decoding time than
  // the streams of one moment lie apart.
  bool PresentedAhead(const TClock& AClock, const AVPacket* APacket) const;
  // The time a packet is judged by (microseconds).
  int64_t PacketTime(const TClock& AClock, const AVPacket* APacket) const;
  // Whether every stream of input AFile stands within kJumpConfirmed of
  // where the input starts.
  bool Young(int AFile) const;
  // Whether AClock is the only video or audio stream its input has read.
  bool OnlyStream(const TClock& AClock) const;
  // How long APacket lasts (microseconds): its own duration, else a sound
  // frame's or a picture's at the stream's rate (without APacket, that
  // alone); 0 when nothing says.
  int64_t Duration(const TClock& AClock, const AVPacket* APacket) const;
  // How far from where its stream stands a packet may lie before it is
  // held (microseconds).
  int64_t Slack(const TClock& AClock) const;
  // Whether the packets AClock holds ahead, its packet at ATime going on
  // from them, are a jump of the format's clock in that stream alone: the
  // rest of the input goes on beside where the stream stood.
  bool ClockJumpedAlone(const TClock& AClock, int64_t ATime) const;
  // How far apart a decoder reorders the stream's pictures (microseconds).
  int64_t Reorder(const TClock& AClock) const;
  // From the first held packet's time to the end of the last (microseconds).
  int64_t HeldSpan(const TClock& AClock) const;
  void ReleaseReached(int AFile);
  void Deliver(TClock& AClock, int AIndex, AVPacket* APacket);
  int64_t OthersReached(const TClock& AClock) const;
  // Whether the other streams of AClock's input stand within the streams
  // of one moment of where AClock stands.
  bool Alongside(const TClock& AClock) const;

  TCustomFFmpeg& E;
  TDeliver FDeliver;
  std::vector<TInput> FInputs;
  std::vector<TClock> FClocks;
  bool FReleasingStill = false;
  // The packet being placed jumped ahead of the format's clock alone.
  bool FJumpAlone = false;
};

}  // namespace engine
