#include "engine/InputTimeLine.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/FFmpeg.h"
#include "engine/TranscodeCommon.h"

namespace engine {

using namespace timeline;

namespace timeline {

i128 RoundDiv(i128 AValue, i128 ANum, i128 ADen) {
  if (ADen == 0) return AValue;
  const i128 p = AValue * ANum;
  return p >= 0 ? (p + ADen / 2) / ADen : -((-p + ADen / 2) / ADen);
}
i128 FromMicro128(i128 AMicro, AVRational ATimeBase) {
  return RoundDiv(AMicro, ATimeBase.den, static_cast<i128>(ATimeBase.num) * 1000000);
}
i128 ToMicro128(i128 AValue, AVRational ATimeBase) {
  return RoundDiv(AValue, static_cast<i128>(ATimeBase.num) * 1000000, ATimeBase.den);
}
int64_t Clamp64(i128 AValue) {
  return AValue > INT64_MAX ? INT64_MAX : AValue < -INT64_MAX ? -INT64_MAX : static_cast<int64_t>(AValue);
}

}  // namespace timeline

namespace {

// The streams of one moment lie up to this far apart in a file
// (microseconds). A packet further ahead of where its own stream and the
// rest of its input stand is held back until something tells whether its
// time is right; a stream further behind the others has ended, or pauses.
constexpr int64_t kStreamsApart = 1000000;
// A stream whose packets go on this long (microseconds) from a time far
// ahead has jumped there: the jump is no fault of a few packets. Longer
// than the streams of one moment lie apart, so that the rest of the input
// mostly tells first.
constexpr int64_t kJumpConfirmed = 2000000;
// A stream that stands still this long (microseconds) and then goes on
// has no still there: its times are a fault on their size alone. A
// recording's stills and pauses last seconds or minutes, never hours.
constexpr int64_t kNoStillThatLong = 600LL * 1000000;
// A stream's own packets follow one another: one further than this (or
// than two and a half packets) from where its stream stands, ahead or
// back, is held until the packets after it tell whether the stream moved
// there or the packet is out of its place (microseconds).
constexpr int64_t kSmallJump = 150000;
// A stream's own presentation delays tell how far its decoder reorders
// once this many of its packets were handed on; before, the demuxer's
// guess of the depth, up to this many pictures.
constexpr int kReorderLearnt = 16;
constexpr int kReorderedGuessAtMost = 4;
// Pictures held past a hole in a stream's presentation at most while the
// pictures decoded after them may still fill it (a decoder holds no more
// pictures back than this).
constexpr size_t kFillAheadAtMost = 32;
// Bytes held back at most for one stream, whatever their times say.
constexpr size_t kMaxHeldBytes = 64u << 20;

i128 ScaleTs(i128 AValue, double AScale) {
  const double v = static_cast<double>(AValue) * AScale;
  return std::fabs(v) < 9.0e18 ? static_cast<i128>(std::llrint(v)) : kNoTs;
}

int64_t MicroOf(int64_t ATs, AVRational ATimeBase) {
  return ATs != AV_NOPTS_VALUE ? Clamp64(ToMicro128(ATs, ATimeBase)) : AV_NOPTS_VALUE;
}

}  // namespace

namespace timeline {

namespace {
i128 Abs(i128 AValue) { return AValue < 0 ? -AValue : AValue; }
}  // namespace

bool GoesOnInOrder(int64_t& AFill, std::vector<int64_t>& AAhead, int64_t APicture, int64_t APts) {
  if (AFill == AV_NOPTS_VALUE || APts == AV_NOPTS_VALUE || APicture <= 0) return false;
  const i128 near = APicture / 2;
  auto broken = [&] {
    AFill = AV_NOPTS_VALUE;
    AAhead.clear();
    return false;
  };
  if (static_cast<i128>(APts) <= static_cast<i128>(AFill) + near) return broken();
  const auto at = std::lower_bound(AAhead.begin(), AAhead.end(), APts);
  if ((at != AAhead.end() && static_cast<i128>(*at) - APts <= near) ||
      (at != AAhead.begin() && static_cast<i128>(APts) - *(at - 1) <= near))
    return broken();
  if (AAhead.size() >= kFillAheadAtMost) return broken();
  AAhead.insert(at, APts);
  size_t taken = 0;
  for (; taken < AAhead.size(); ++taken) {
    if (Abs(static_cast<i128>(AAhead[taken]) - AFill - APicture) > near) break;
    AFill = AAhead[taken];
  }
  AAhead.erase(AAhead.begin(), AAhead.begin() + static_cast<std::ptrdiff_t>(taken));
  return APts <= AFill;
}

void NoteDecodingTime(TDecodingTimes& ATimes, int64_t ADts, int64_t APts, bool AKey, int64_t ASlack) {
  TDecodingTimes& t = ATimes;
  if (ADts == AV_NOPTS_VALUE) return;
  // A keyframe ends the group before it.
  if (AKey && t.Last != AV_NOPTS_VALUE) {
    ++t.Groups;
    t.Showed += t.Current ? 1 : 0;
    t.Current = false;
  }
  // No encoder decodes two pictures at one time or a picture before the
  // one before it; a muxer that made the times up a picture apart, never
  // reordered, gives a B-picture a decoding time past its presentation,
  // which it (or the demuxer) puts back there.
  if (t.Last != AV_NOPTS_VALUE && ADts == APts && ADts <= t.Last && static_cast<i128>(t.Last) - ADts <= ASlack)
    t.Current = true;
  t.Last = ADts;
  // The current group counts once it showed it: a group has yet to reach
  // its B-pictures when it begins.
  const int showed = t.Showed + (t.Current ? 1 : 0), groups = t.Groups + (t.Current ? 1 : 0);
  t.MadeUp = showed > 0 && 2 * showed >= groups;
}

TBeginJudgement JudgeBegin(const TBeginEvidence& AEvidence) {
  const TBeginEvidence& e = AEvidence;
  // Pictures presented late stand against the stream's latest presentation.
  const i128 ahead = static_cast<i128>(e.Time) -
                     (e.ByPts && !e.First && e.LastPts != AV_NOPTS_VALUE ? std::max(e.LastPts, e.Base) : e.Base);
  // Within a second of the rest of the input a packet ahead of its own
  // stream is held only until the rest of the input reaches it.
  if (ahead > (e.First ? kStreamsApart : e.ByPts ? e.Reorder + e.Slack : e.Slack)) {
    // A picture presented ahead of its own decoding is judged by its own
    // stream (the rest of the input may be anywhere near it).
    // The rest of the input standing there tells nothing of a stream's
    // own packets once it has begun: a muxer that interleaves by time
    // writes the rest up to a packet out of place as it does up to a
    // still. Its own stream tells, as it does anywhere.
    const bool reached = e.Others != INT64_MIN && !(e.ByPts && !e.First) &&
                         (ahead > kStreamsApart ? static_cast<i128>(e.Others) + kStreamsApart >= e.Time
                                                : e.Others >= e.Time);
    if (reached && e.First) return {};
    return {TBegin::Ahead, reached};
  }
  // A stream's first packets, read before anything else of the input,
  // less than a second after where the input starts, where the format's
  // clock may jump: a stream starting late, or packets out of place whose
  // stream comes back to where the input starts (a step back there is no
  // jump of the clock, and packets already handed on could not be moved to
  // where they belong). Their stream tells. Once the rest has begun, a
  // first packet that little ahead of it is a muxer's lead, handed on as it
  // comes.
  if (e.First && !e.ByPts && e.Others == INT64_MIN && ahead > e.Slack && e.ClockMayJump) return {TBegin::Ahead, false};
  // Back before where the stream stands.
  if (!e.First && !e.ByPts && e.Dts != AV_NOPTS_VALUE && -ahead > e.Slack) return {TBegin::Early, false};
  return {};
}

TLateRunJudgement JudgeLateRun(const TLateRunEvidence& AEvidence) {
  const TLateRunEvidence& e = AEvidence;
  TLateRunJudgement j{TLateRun::Wait, e.CameBack, e.DecodedAfter};
  // While the presentation goes on in order, what came back is a picture
  // still past a hole before them: one the pictures decoded after it filled
  // up to (a B-picture of a pyramid, decoded before the B-pictures presented
  // before it) proves nothing, nor do the pictures decoded after it.
  if (e.Filling && !e.HoleBefore) j = {TLateRun::Wait, false, 0};
  // Pictures presented far ahead of their decoding: a still after them
  // (B-pictures of variable rate), or a fault. Around a still the pictures
  // decoded after them may well be presented before them (those before the
  // still), but within what a decoder reorders the stream's decoding
  // reaches them. After a fault it goes on from where it stood, and so
  // does its presentation.
  // The stream's decoding jumps ahead (by more than the held packets
  // last): a still, or a fault of whole pictures whose decoding times a
  // demuxer made up from their presentation times (Matroska). Where the
  // decoding goes on from there tells, as for any packets ahead.
  if (e.Dts != AV_NOPTS_VALUE && e.StreamAt != AV_NOPTS_VALUE &&
      static_cast<i128>(e.Dts) - e.StreamAt > static_cast<i128>(e.Held + 1) * e.Picture + e.Slack) {
    j.Verdict = TLateRun::DecodingJumped;
    return j;
  }
  // Reached by the packets' own durations, by a picture presented back
  // among them (before one held by more than the decoder reorders and a
  // picture's length): pictures presented late, when the stream came back
  // before them or they are a run presented late alike. By a picture
  // presented after them at the stream's usual delay: presented late when
  // the stream came back before them, else a still's picture decoded
  // early. By a
  // picture presented after them as far ahead of its decoding, in order: a
  // still, whose decoding times a muxer made up a picture apart lag its
  // pictures behind by its length (handed on there, however long they go
  // on so); the pictures that prove a run presented late come back before
  // its decoding reaches it, or it goes on across a keyframe.
  if (e.Dts != AV_NOPTS_VALUE &&
      static_cast<i128>(e.Dts) + std::min<int64_t>(kStreamsApart, e.Reorder + e.Slack) >= e.HeldFrom) {
    // One of them (presented as late, after the first of them) that a
    // B-pyramid deeper than the decoder was thought to reorder presents
    // back among the rest tells nothing, nor does one that goes on in order.
    const bool among = !e.InOrder && e.Pts != AV_NOPTS_VALUE && (!e.Ahead || e.Pts < e.HeldFrom) &&
                       static_cast<i128>(e.Pts) + e.Reorder + e.Picture < e.Presented;
    if (among || !e.Ahead) {
      j.Verdict = j.CameBack || (among && e.HeldAhead >= 2) ? TLateRun::Late : TLateRun::Still;
      return j;
    }
    // Once the stream's decoding has gone past where they are presented,
    // and on from the first of them as far as a stream goes on from a jump
    // it took. A keyframe among them, decoded where the stream's decoding
    // went on and presented as late: no muxer's made-up decoding times lag
    // a picture a decoder starts afresh at (they come back in line there),
    // a run presented late goes on across it until the stream comes back.
    if (e.Dts >= e.HeldFrom && e.HeldDts != AV_NOPTS_VALUE &&
        static_cast<i128>(e.Dts) - e.HeldDts >= kJumpConfirmed && !e.KeyAfterFirst) {
      j.Verdict = TLateRun::Still;
      return j;
    }
  }
  if (!e.Ahead && !e.InOrder) {
    // A picture at the stream's usual delay presented before them came
    // back, however near them: the pictures after a run presented late go
    // on from where the stream stood, up to the run's own times when it
    // lasts nearly as long as it is late (and the stream may end before
    // its decoding reaches them). One that goes on in order from where the
    // stream's presentation stood is a decoder's reordering (a B-picture
    // of a picture held): it proves nothing.
    if (e.Pts != AV_NOPTS_VALUE && static_cast<i128>(e.Pts) + e.Reorder + e.Slack < e.HeldFrom) j.CameBack = true;
    if (j.CameBack && ++j.DecodedAfter > e.Depth + 2) {
      j.Verdict = TLateRun::Late;
      return j;
    }
  }
  // Pictures that go on presented after them as far ahead, in order, tell
  // nothing yet: the stream's decoding, which reaches them, tells. After a
  // keyframe only the stream coming back does, and the bound of what is
  // held ends the wait.
  if (e.OverBound) j.Verdict = TLateRun::Still;
  return j;
}

TFirstPackets JudgeFirstPackets(const TFirstPacketsEvidence& AEvidence) {
  const TFirstPacketsEvidence& e = AEvidence;
  // The stream comes back: its first packets belong just before where it
  // comes back.
  if (e.Time != AV_NOPTS_VALUE && e.Time < e.HeldFrom &&
      static_cast<i128>(e.HeldFrom) - e.Time >= static_cast<i128>(e.Time) - e.HeldBase)
    return TFirstPackets::Fault;
  // It goes on from them for kJumpConfirmed, or, once the rest of the
  // input has reached them, for longer than the packets of one moment (one
  // packet of a muxer holds several sound frames): it starts there.
  if ((e.Time != AV_NOPTS_VALUE &&
       static_cast<i128>(e.Time) - e.HeldFrom >= (e.Overtaken ? kStreamsApart : kJumpConfirmed)) ||
      e.OverBound)
    return TFirstPackets::Start;
  return TFirstPackets::Wait;
}

THeldAhead JudgeHeldAhead(const THeldAheadEvidence& AEvidence) {
  const THeldAheadEvidence& e = AEvidence;
  if (e.Time == AV_NOPTS_VALUE) return THeldAhead::Wait;
  // Packets the rest of the input had reached, followed by a picture
  // without a decoding time of its own: one presented before them (the
  // B-pictures of a slideshow in Matroska, whose made-up decoding times put
  // its P-pictures seconds ahead), which tells nothing against them.
  if (e.Reached && e.Dts == AV_NOPTS_VALUE) return THeldAhead::AsTheyAre;
  // Where the next packet lies tells: the stream goes on from where it
  // stood (the held packets were out of their place), or from them (it
  // moved there). A packet as far out as they are is one more of them.
  const i128 span = static_cast<i128>(e.HeldEnd) - e.HeldFrom;
  const i128 ifFault = static_cast<i128>(e.HeldBase) + span;
  const i128 ifMoved = e.HeldEnd;
  const i128 fromFault = Abs(e.Time - ifFault);
  const i128 fromMoved = Abs(e.Time - ifMoved);
  const bool back = e.Early ? e.Time > e.HeldEnd : e.Time < e.HeldFrom;
  if ((back || fromFault * 2 < fromMoved) && fromFault < fromMoved) return THeldAhead::Fault;
  // Where the format's clock does not jump, the stream has moved there
  // only once it went on from them as far as it jumped to them: a run of
  // pictures presented late by more than it lasts comes back before that
  // (Matroska, whose demuxer gives the presentation times as decoding
  // times too), a still goes on from there in order.
  const i128 confirmed = e.ClockMayJump || e.Early
                             ? kJumpConfirmed
                             : std::max<i128>(kJumpConfirmed, static_cast<i128>(e.HeldFrom) - e.HeldBase);
  // A run presented late that lasts longer than it is late goes on past
  // that. Where the muxer kept its packets where they belong, the rest of
  // the input tells: it stood beside where the stream stood when they
  // came, and goes on beside where the stream would stand without them,
  // behind them by their lateness, until the stream comes back. At a still
  // the rest reaches the pictures after it (it goes on through the still).
  if (!e.ClockMayJump && !e.Early && e.OthersThen != INT64_MIN && e.Others != INT64_MIN && !e.OverBound) {
    // Within the streams of one moment of where the stream stands without
    // them, and nearer to it than to them.
    auto beside = [](i128 AOthers, i128 AWithout, i128 AWith) {
      return Abs(AOthers - AWithout) <= kStreamsApart && Abs(AOthers - AWithout) < Abs(AOthers - AWith);
    };
    const i128 jump = static_cast<i128>(e.HeldFrom) - e.HeldBase;
    if (jump > 0 && beside(e.OthersThen, e.HeldBase, e.HeldFrom) &&
        beside(e.Others, static_cast<i128>(e.Time) - jump, e.Time))
      return THeldAhead::Wait;
  }
  if (static_cast<i128>(e.Time) - e.HeldFrom >= confirmed || e.OverBound) return THeldAhead::Moved;
  return THeldAhead::Wait;
}

bool JumpedAlone(const TJumpAloneEvidence& AEvidence) {
  const TJumpAloneEvidence& e = AEvidence;
  if (!e.ClockMayJump || e.Other || e.OthersThen == INT64_MIN) return false;
  const i128 jump = static_cast<i128>(e.HeldFrom) - e.HeldBase;
  // Further than the streams of one moment lie apart, from beside where
  // the stream stood.
  if (jump <= kStreamsApart) return false;
  if (Abs(static_cast<i128>(e.OthersThen) - e.HeldBase) > kStreamsApart) return false;
  // The rest took the same jump after going on beside where the stream
  // stood, while the stream's packets were held: one jump of the input's
  // clock, taken by its streams at different moments.
  if (e.RestJumped) return true;
  if (e.Others == INT64_MIN) return false;
  // The rest went on as far as the stream did (a rest that ended or pauses
  // leaves a still of the stream, not a jump). Where it has not reached
  // the packets, within the streams of one moment. Where it has (a jump
  // shorter than the stream goes on before it is told), only by keeping
  // its place behind the stream, as far as the stream jumped: a stream
  // that waits for the rest is a still.
  const i128 apart = Abs(static_cast<i128>(e.Others) - e.OthersThen - (static_cast<i128>(e.Time) - e.HeldFrom));
  if (static_cast<i128>(e.Others) + kStreamsApart >= e.HeldFrom) return apart <= e.Slack;
  return apart <= kStreamsApart;
}

bool TookTheSameJump(int64_t AHeldFrom, int64_t AHeldBase, int64_t AOtherFrom, int64_t AOtherBase, int64_t ASlack) {
  const i128 jump = static_cast<i128>(AHeldFrom) - AHeldBase, own = static_cast<i128>(AOtherFrom) - AOtherBase;
  // From past where the stream jumped from: in a hole of the recording
  // every stream jumps from the same moment.
  return Abs(own - jump) <= ASlack && static_cast<i128>(AOtherBase) > static_cast<i128>(AHeldBase) + ASlack;
}

TWrap JudgeWrap(i128 AAheadUs, i128 AHalfUs, bool AClockMayJump, int64_t ASlack) {
  // A writer that keeps one bit fewer of the clock than the demuxer reads
  // (FLV muxers that write 31 bits of a tag's milliseconds) wraps at half
  // the period: the demuxer lays what follows its wrap exactly half a
  // period after where the stream goes on. The stream's own rhythm places
  // it. Only where the format's clock does not jump: where it may (a
  // transport stream whose writer keeps 32 of its 33 bits), the wrap is a
  // step of the clock back, taken away as any.
  if (!AClockMayJump && Abs(AAheadUs - AHalfUs) <= ASlack) return TWrap::Half;
  return AAheadUs > AHalfUs ? TWrap::Whole : TWrap::None;
}

bool PresentationWrapped(i128 ADelayUs, i128 AHalfUs) { return Abs(ADelayUs - AHalfUs) <= kStreamsApart; }

bool FaultAtEnd(int64_t AHeldFrom, int64_t AReached, int64_t AEnd, bool AReordered) {
  if (AReached == INT64_MIN) return false;
  const i128 ahead = static_cast<i128>(AHeldFrom) - AReached;
  if (ahead <= kStreamsApart) return false;
  // Where the header says the input ends tells only when the rest of the
  // input reaches it: not when it has gone past it, nor when only the held
  // packets reach it (a header written from them). Nor against pictures
  // presented out of their decoding order by more than a decoder
  // reorders: those are a still's, whose B-pictures a muxer that makes up
  // decoding times a picture apart leaves presented seconds apart (a run
  // presented late keeps its order), and such a muxer may stop writing
  // the rest anywhere past their decoding times.
  if (!AReordered && AEnd != INT64_MAX && Abs(static_cast<i128>(AEnd) - AReached) <= kStreamsApart) return true;
  // Else only a gap no recording has tells: times that rise steadily
  // through seconds or minutes are a still (a slide left on screen, sound
  // after a pause), however long against what came before.
  return ahead > kNoStillThatLong;
}

}  // namespace timeline

struct TInputTimeLine::TClock {
  AVStream* st = nullptr;
  int file = 0;
  bool used = false;
  // The packets' own time line (microseconds): where the last packet stood
  // and where the next is expected. They follow the packets, not the
  // decoded frames, so they do not depend on how many frames a decoder
  // holds back (its threads), nor do the discontinuities seen.
  int64_t dts = 0;
  int64_t next_dts = AV_NOPTS_VALUE;
  bool dts_guessed = false;  // dts came from the packets before, not from the packet
  // Packets held back from a time far ahead of the stream and the rest of
  // the input (timestamps already on the output time line), in order; the
  // time of the first (microseconds) and where the stream stood before it.
  std::vector<AVPacket*> held;
  int64_t held_from = 0;
  int64_t held_base = 0;
  // Where the stream's decoding stood when it jumped to the held packets
  // (microseconds): held_base, or, for pictures held by their presentation
  // times, where their own decoding reached.
  int64_t held_jumped_from = 0;
  bool held_first = false;   // the stream's first packets: where it stood is not known
  bool held_by_pts = false;  // judged by presentation times far ahead of their decoding times
  bool held_early = false;   // before where the stream stood
  bool held_reached = false; // the rest of the input stood there already
  bool held_overtaken = false;  // a stream's first packets the rest of the input has reached since
  bool held_jump = false;    // a jump of the format's clock, the stream's alone
  int64_t held_others = INT64_MIN;  // where the rest of the input stood when the hold began
  int64_t held_end = 0;      // where the held packets end (the last one's time and duration)
  int64_t held_dts = AV_NOPTS_VALUE;  // the first held packet's decoding time
  // Held by their presentation times: a packet after them was presented
  // back where the stream stood, and how many were decoded after them.
  bool held_came_back = false;
  int held_decoded_after = 0;
  // The smallest presentation delay (presentation minus decoding time, in
  // microseconds) of the packets handed on, INT64_MAX before any.
  int64_t least_delay = INT64_MAX;
  // The largest presentation delay of the packets handed on within a second
  // of the least (a decoder's reordering), INT64_MIN before any; the
  // latest presentation time handed on; how long a packet lasts.
  int64_t most_delay = INT64_MIN;
  int64_t last_pts = AV_NOPTS_VALUE;
  int64_t packet_duration = 0;
  int delivered = 0;  // packets handed on
  // Where the presentation of the packets handed on ends, the furthest of
  // them (microseconds), AV_NOPTS_VALUE before any.
  int64_t latest_shown = AV_NOPTS_VALUE;
  // Where the run's presentation of a picture without a time of its own
  // ends (Presented), AV_NOPTS_VALUE before any.
  int64_t presented_to = AV_NOPTS_VALUE;
  // Where the format's clock may jump: how far it stepped back lately
  // (microseconds, 0: not), and where the stream then stood.
  i128 stepped_back = 0;
  int64_t stepped_at = 0;
  // How far its decoding times went on ahead of where it stood, by less
  // than a jump (microseconds, 0: not lately), and from where.
  i128 went_ahead = 0;
  int64_t went_ahead_at = 0;
  // How late the pictures of a run presented late just mended were
  // (microseconds, 0: none).
  i128 run_late = 0;
  // The stream's first packets were out of place: the demuxer's edit that
  // it took from them hides none of the rest.
  bool start_mended = false;
  // The stream's first packet handed on: its decoding time, and whether it
  // was presented further ahead of it than any decoder's delay.
  int64_t first_dts = AV_NOPTS_VALUE;
  bool first_by_pts = false;
  size_t held_bytes = 0;
  // Pictures held by their presentation times: the furthest presentation
  // among them (from held_from on), and how many are presented further
  // ahead than their stream's delay.
  int64_t held_presented = 0;
  int held_ahead = 0;
  // A keyframe held after the first of them.
  bool held_key = false;
  // One of them presented ahead is presented before one held before it by
  // more than the stream's decoder reorders.
  bool held_reordered = false;
  // Where the stream's presentation goes on in order from where it stood
  // before them: the furthest presentation reached a picture at a time,
  // without a hole and without two pictures at one time, over the pictures
  // handed on and held (AV_NOPTS_VALUE: no longer in order, or nothing
  // said where it stood), and the presentations held past a hole, in order.
  int64_t held_fill = AV_NOPTS_VALUE;
  std::vector<int64_t> held_fill_ahead;
  // Whether its container writes a decoding time for each picture, and
  // what its decoding times say of who wrote them (made up by its muxer).
  bool dts_written = false;
  timeline::TDecodingTimes decoding_times;
  // The pictures held by their presentation times were reached in order:
  // their delays are the decoder's reordering.
  bool held_in_order = false;
};

struct TInputTimeLine::TInput {
  i128 ts_discont = 0;   // microseconds added by timestamp discontinuities
  i128 last_ts = kNoTs;  // the last packet's dts (microseconds, on the output time line)
  // A step back of the format's clock that one stream took while the rest
  // went on beside where it stood: what it added to ts_discont, and the
  // stream's index. The rest keeps its times until it steps back too.
  i128 alone_back = 0;
  int alone_clock = -1;
  // The latest jump of the format's clock taken away (what it added to
  // ts_discont, negated) and where the input stood before it.
  i128 last_shift = 0;
  i128 shift_from = kNoTs;
  int first = 0;
  int count = 0;
};

TInputTimeLine::TInputTimeLine(TCustomFFmpeg& AEngine, TDeliver ADeliver) : E(AEngine), FDeliver(std::move(ADeliver)) {}

TInputTimeLine::~TInputTimeLine() {
  for (TClock& c : FClocks)
    for (AVPacket*& p : c.held) ff::av_packet_free(&p);
}

void TInputTimeLine::AddInput(int ACount) {
  TInput in;
  in.first = FInputs.empty() ? 0 : FInputs.back().first + FInputs.back().count;
  in.count = ACount;
  FInputs.push_back(in);
}

void TInputTimeLine::AddStream(AVStream* AStream, int AFile, bool AUsed, int64_t AStart) {
  TClock c;
  c.st = AStream;
  c.file = AFile;
  c.used = AUsed;
  c.dts = AStart;
  // The containers that write a decoding time for each picture: elsewhere
  // (Matroska, WebM, NUT, Ogg, AVI) the demuxer makes them up from the
  // presentation times, and what they say is its own.
  const AVFormatContext* ic = E.Finput_files[AFile];
  const std::string_view format = ic && ic->iformat ? ic->iformat->name : "";
  c.dts_written = format == "mpegts" || format == "mpeg" || format == "flv" || format.substr(0, 4) == "mov,";
  FClocks.push_back(std::move(c));
}

int64_t TInputTimeLine::HeldTo() const {
  int64_t to = INT64_MIN;
  for (const TClock& c : FClocks)
    if (c.used && c.latest_shown != AV_NOPTS_VALUE) to = std::max({to, c.latest_shown, c.presented_to});
  return to == INT64_MIN ? INT64_MAX : to;
}

void TInputTimeLine::Presented(int AIndex, int64_t ABefore, int64_t ATo, bool AFrameOn) {
  if (AIndex < 0 || AIndex >= static_cast<int>(FClocks.size())) return;
  TClock& c = FClocks[AIndex];
  if (c.latest_shown == AV_NOPTS_VALUE) return;
  // A picture a frame after one placed so is a picture of the input more:
  // it reaches its own end, as far as the stream's pictures go.
  const int64_t within =
      AFrameOn && c.presented_to != AV_NOPTS_VALUE ? std::max(c.latest_shown, c.presented_to) : c.latest_shown;
  if (ABefore >= within) return;
  c.presented_to = c.presented_to == AV_NOPTS_VALUE ? ATo : std::max(c.presented_to, ATo);
}

int64_t TInputTimeLine::InputStart(int AFile) const {
  const AVFormatContext* ic = E.Finput_files[AFile];
  return Clamp64(static_cast<i128>(ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0) +
                 E.Finput_files_ts_offset[AFile]);
}

int64_t TInputTimeLine::InputEnd(int AFile) const {
  // Joined inputs follow each other: no single input ends the output.
  if (E.FJoinMode) return INT64_MAX;
  const AVFormatContext* ic = E.Finput_files[AFile];
  // A duration guessed from the bit rate is no end to hold the output to.
  if (ic->duration == AV_NOPTS_VALUE || ic->duration <= 0 ||
      ic->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
    return INT64_MAX;
  const i128 end = static_cast<i128>(ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0) + ic->duration +
                   E.Finput_files_ts_offset[AFile];
  return end >= INT64_MAX ? INT64_MAX : static_cast<int64_t>(std::max<i128>(end, 0));
}

int64_t TInputTimeLine::OthersReached(const TClock& AClock) const {
  const TInput& in = FInputs[AClock.file];
  int64_t reached = INT64_MIN;
  for (int k = in.first; k < in.first + in.count; ++k) {
    const TClock& c = FClocks[k];
    if (&c == &AClock || !c.used) continue;
    if (c.next_dts != AV_NOPTS_VALUE) reached = std::max(reached, c.next_dts);
  }
  return reached;
}

bool TInputTimeLine::Alongside(const TClock& AClock) const {
  const int64_t others = OthersReached(AClock);
  return others != INT64_MIN && AClock.next_dts != AV_NOPTS_VALUE &&
         (others > AClock.next_dts ? static_cast<i128>(others) - AClock.next_dts
                                   : static_cast<i128>(AClock.next_dts) - others) <= kStreamsApart;
}

int64_t TInputTimeLine::ReachedBeside(int AIndex) const {
  const TClock& clock = FClocks[AIndex];
  const int64_t others = OthersReached(clock);
  // The other streams have ended (or pause) when the stream's own packets
  // have left them further behind than the streams of one moment lie
  // apart: its packets then tell how far the input has gone. A time far
  // ahead that nothing confirms never gets here (it is held back and
  // moved), so they can be believed.
  if (clock.next_dts != AV_NOPTS_VALUE && !clock.dts_guessed &&
      (others == INT64_MIN || static_cast<i128>(others) + kStreamsApart < clock.next_dts))
    return clock.next_dts;
  return others;
}

void TInputTimeLine::Receive(int AFile, int AIndex, AVPacket* APacket) {
  FJumpAlone = false;
  TClock& clock = FClocks[AIndex];
  const AVStream* st = clock.st;
  const AVRational tb = st->time_base;
  TInput& file = FInputs[AFile];
  const i128 offset = FromMicro128(E.Finput_files_ts_offset[AFile] + file.ts_discont, tb);
  i128 dts = APacket->dts != AV_NOPTS_VALUE ? APacket->dts + offset : kNoTs;
  i128 pts = APacket->pts != AV_NOPTS_VALUE ? APacket->pts + offset : kNoTs;
  if (APacket->stream_index < MAX_STREAMS) {
    const double scale = E.Finput_files_ts_scale[AFile][APacket->stream_index];
    if (scale != 0.0) {
      if (pts != kNoTs) pts = ScaleTs(pts, scale);
      if (dts != kNoTs) dts = ScaleTs(dts, scale);
    }
  }
  // While one stream's step back of the clock is not followed by the rest,
  // the rest goes on where it stood; a packet that follows it (nearer to
  // where its stream stands with the step than without) says the clock
  // did step back.
  if (file.alone_back != 0 && file.alone_clock != AIndex && clock.next_dts != AV_NOPTS_VALUE && dts != kNoTs &&
      Fits64(ToMicro128(dts, tb))) {
    const i128 with = ToMicro128(dts, tb), without = with - file.alone_back;
    const i128 fromWith = with > clock.next_dts ? with - clock.next_dts : clock.next_dts - with;
    const i128 fromWithout = without > clock.next_dts ? without - clock.next_dts : clock.next_dts - without;
    if (fromWithout < fromWith) {
      const i128 d = FromMicro128(file.alone_back, tb);
      dts -= d;
      if (pts != kNoTs) pts -= d;
    } else {
      file.alone_back = 0;
      file.alone_clock = -1;
    }
  }
  const bool discontinuousFormat = (E.Finput_files[AFile]->iformat->flags & AVFMT_TS_DISCONT) != 0;
  // A transport stream's demuxer takes the first timestamp it reads as the
  // reference for its clock's wrap: when that first packet lies more than a
  // minute after the rest (a stream's first packets far ahead), it lays the
  // rest a whole wrap period on. No stream goes on half such a period (more
  // than 13 hours) ahead: the time lies before where it stands, and is
  // judged there, as a step back of the same packets without the wrap is.
  if (discontinuousFormat) UnwrapAhead(clock, AFile, dts, pts);
  // A timestamp that is no time the run can hold in microseconds (granule
  // positions near the 64-bit limit) is garbage: the packet is timed by its
  // predecessors instead, and it starts no discontinuity.
  if (dts != kNoTs && !Fits64(ToMicro128(dts, tb))) dts = kNoTs;
  if (pts != kNoTs && !Fits64(ToMicro128(pts, tb))) pts = kNoTs;
  const bool discontinuous = discontinuousFormat && !E.Fcopy_ts;
  const i128 limit = static_cast<i128>(E.Fdts_delta_threshold * 1000000.0);
  // A decoding time further before its own picture's time than any decoder
  // delay, and before where the input starts, is garbage (a first packet
  // stamped 0 in a recording whose clock stands minutes in): it would start
  // the time line, and end the input, far from everything else.
  if (dts != kNoTs && pts != kNoTs) {
    const i128 dtsUs = ToMicro128(dts, tb);
    if (dtsUs + limit < ToMicro128(pts, tb) && dtsUs + limit < InputStart(AFile)) dts = kNoTs;
  }
  bool shifted = false;
  auto shift = [&](i128 ADelta) {
    shifted = true;
    file.ts_discont -= ADelta;
    file.last_shift = ADelta;
    file.shift_from = file.last_ts;
    if (E.Fverbose > 2)
      LogText(&E, llVerbose,
              FormatText("timestamp discontinuity %lld, new offset= %lld", static_cast<long long>(Clamp64(ADelta)),
                         static_cast<long long>(Clamp64(E.Finput_files_ts_offset[AFile] + file.ts_discont))));
    const i128 d = FromMicro128(ADelta, tb);
    dts -= d;
    if (pts != kNoTs) pts -= d;
  };
  if (dts != kNoTs && discontinuous) {
    const i128 dtsUs = ToMicro128(dts, tb);
    // A time line guessed over packets without a usable timestamp is no
    // ground for a jump: the first real timestamp after them is believed.
    if (clock.next_dts != AV_NOPTS_VALUE && !clock.dts_guessed) {
      const i128 delta = dtsUs - clock.next_dts;
      // Where the stream's decoding stands with the pictures it holds for
      // their presentation times alone (their decoding times go on from it).
      i128 decoded = clock.next_dts;
      if (clock.held_by_pts)
        for (const AVPacket* p : clock.held)
          if (p->dts != AV_NOPTS_VALUE)
            decoded = std::max(decoded, ToMicro128(p->dts, tb) + Duration(clock, p));
      const i128 back = dtsUs - decoded;
      // Alone: no other stream has jumped there with it (its packets held
      // near this one).
      bool alone = delta > limit && Alongside(clock);
      const TInput& in = FInputs[AFile];
      for (int k = in.first; alone && k < in.first + in.count; ++k) {
        const TClock& c = FClocks[k];
        if (&c != &clock && c.used && !c.held.empty() && !c.held_early &&
            (dtsUs > c.held_from ? dtsUs - c.held_from : c.held_from - dtsUs) <= limit)
          alone = false;
      }
      FJumpAlone = alone;
      if (file.alone_clock == AIndex && (delta < 0 ? -delta : delta) > limit &&
          (delta - file.alone_back < 0 ? file.alone_back - delta : delta - file.alone_back) <= kStreamsApart) {
        // The stream that stayed on the clock the rest had left takes the
        // same jump: from here it goes on on their time line (the first
        // packets of every stream far ahead, the rest of them laid a wrap
        // period on by the demuxer, the video read first).
        shift(file.alone_back);
        file.alone_back = 0;
        file.alone_clock = -1;
        clock.stepped_back = 0;
        FJumpAlone = false;
      } else if (clock.stepped_back != 0 && back > 0 &&
                 (back + clock.stepped_back < 0 ? -(back + clock.stepped_back) : back + clock.stepped_back) <=
                     Slack(clock)) {
        // The stream goes on from where it stood before it stepped back:
        // no clock restarted, the packets before this one were out of
        // place (and placed where the stream stood). Those held for their
        // presentation times had only their decoding times out of place:
        // the step moved their presentation, which was right.
        shift(back);
        if (clock.held_by_pts && !clock.held.empty()) {
          const i128 moved = FromMicro128(-clock.stepped_back, tb);
          for (AVPacket* p : clock.held)
            if (p->pts != AV_NOPTS_VALUE) p->pts = Clamp64(p->pts - moved);
          Release(clock, AIndex, false);
        }
        clock.stepped_back = 0;
        if (file.alone_clock == AIndex) {
          file.alone_back = 0;
          file.alone_clock = -1;
        }
      } else if (((delta < 0 ? -delta : delta) > limit &&
                  // A stream that jumps to where the rest of the input
                  // stands (a still beside its sound) is no clock jump.
                  (file.last_ts == kNoTs ||
                   (dtsUs - file.last_ts < 0 ? file.last_ts - dtsUs : dtsUs - file.last_ts) > limit) &&
                  // Nor yet one that jumps ahead alone while the rest of
                  // the input goes on beside where it stood: a still that
                  // the muxer wrote before the sound beside it. The rest
                  // tells: it reaches the packets (a still), or jumps too
                  // (a clock jump, taken away then), while they are held.
                  // Packets that go on from those held are judged
                  // with them.
                  !(delta > 0 && (alone || (!clock.held.empty() && !clock.held_early &&
                                            dtsUs + limit >= clock.held_from &&
                                            dtsUs <= static_cast<i128>(clock.held_end) + limit))) &&
                  // Nor one whose decoding goes on where its own pictures
                  // were already presented: the picture after a still,
                  // decoded before the B-pictures shown before it.
                  !(delta > 0 && clock.last_pts != AV_NOPTS_VALUE &&
                    dtsUs <= static_cast<i128>(clock.last_pts) + Slack(clock))) ||
                 (dtsUs + 1 < clock.dts &&
                  // Nor a decoding time back alone, its picture presented
                  // at or after where the stream's decoding stands: a
                  // clock that steps back takes the presentation with it.
                  // A demuxer guessed it from the presentation times
                  // before it (a transport stream's picture whose muxer
                  // wrote its presentation time alone), and the stream's
                  // decoding goes on from it.
                  !(pts != kNoTs && ToMicro128(pts, tb) >= clock.next_dts) &&
                  // Nor a step back to where the stream stood before a few
                  // packets went on a little ahead of it: it comes back
                  // (their decoding times were out of place).
                  !(clock.went_ahead > 0 && delta < 0 &&
                    (delta + clock.went_ahead < 0 ? -(delta + clock.went_ahead) : delta + clock.went_ahead) * 4 <=
                        std::max<int64_t>(clock.packet_duration, 4000)) &&
                  // Nor one back to where the input starts right after a
                  // stream's first packets, which came up to a second after
                  // it (a stream starting late, as far as they told): they
                  // were out of place.
                  !(clock.first_dts != AV_NOPTS_VALUE &&
                    static_cast<i128>(clock.first_dts) > static_cast<i128>(InputStart(AFile)) + Slack(clock) &&
                    static_cast<i128>(clock.dts) - clock.first_dts <= kStreamsApart && dtsUs < clock.first_dts &&
                    dtsUs + Slack(clock) >= InputStart(AFile)))) {
        const bool besideRest = Alongside(clock);
        shift(delta);
        // A step back of the clock, remembered while the stream may still
        // come back to where it stood. The rest of the input keeps its
        // times until it takes the same step, however late (a broadcast
        // whose sound takes its clock's step seconds after its pictures):
        // so far as anything tells, the step is this stream's alone.
        clock.stepped_back = delta < 0 && -delta <= limit ? delta : 0;
        clock.stepped_at = clock.dts;
        if (delta < 0 && besideRest && file.alone_back == 0) {
          file.alone_back = -delta;
          file.alone_clock = AIndex;
        } else if (file.alone_clock >= 0) {
          file.alone_back = 0;
          file.alone_clock = -1;
        }
      } else if (clock.stepped_back != 0 && clock.next_dts - clock.stepped_at > kJumpConfirmed) {
        // The stream no longer comes back to where it stood; the rest of
        // the input still takes the step when it comes to it.
        clock.stepped_back = 0;
      }
      if (!shifted && delta * 4 > std::max<int64_t>(clock.packet_duration, 4000) && delta <= Slack(clock)) {
        clock.went_ahead = delta;
        clock.went_ahead_at = clock.next_dts;
      } else if (delta < 0 || clock.next_dts - clock.went_ahead_at > kJumpConfirmed) {
        clock.went_ahead = 0;
      }
    } else if (file.last_ts != kNoTs && clock.held.empty()) {
      // The first packet of a stream far from where the file stands: the
      // stream starts after a discontinuity the others have passed. Not so
      // where it is shown within the span the input has covered from its
      // start with no discontinuity on the way: the muxer wrote it late (the
      // pictures of a slideshow in a transport stream). A stream whose first
      // packets are held is judged against them (a muxer interleaving by
      // time writes sound whose first packets lie far ahead after all the
      // pictures). The rest keeps its times until it steps back too.
      // A first packet that lies, on the clock from before the latest
      // jump, where the input stood before it was written after the jump
      // from before it: it keeps that clock, the rest the new one, until
      // its stream jumps too.
      i128 delta = dtsUs - file.last_ts;
      bool beforeJump = false;
      if (file.last_shift != 0 && file.shift_from != kNoTs && file.alone_back == 0) {
        const i128 before = dtsUs + file.last_shift - file.shift_from;
        beforeJump = (before < 0 ? -before : before) <= limit;
        if (beforeJump) delta = -file.last_shift;
      }
      const i128 shownUs = pts != kNoTs ? std::max(ToMicro128(pts, tb), dtsUs) : dtsUs;
      const bool writtenLate = delta < 0 && file.ts_discont == 0 && shownUs + Slack(clock) >= InputStart(AFile);
      if ((delta < 0 ? -delta : delta) > limit && !writtenLate) {
        const bool restStays =
            (delta < 0 || beforeJump) && file.alone_back == 0 && OthersReached(clock) != INT64_MIN;
        shift(delta);
        if (restStays) {
          file.alone_back = -delta;
          file.alone_clock = AIndex;
        }
      }
    }
  }
  const i128 lastBefore = file.last_ts;
  if (dts != kNoTs) file.last_ts = ToMicro128(dts, tb);
  // A demuxer that reads timestamps of few bits takes a time well before a
  // stream's first packets for one that has wrapped, and lays it a whole
  // wrap period after them. No stream goes on half such a period (days)
  // ahead: the time lies before them.
  if (!discontinuousFormat) UnwrapAhead(clock, AFile, dts, pts);
  // What still does not fit has no timestamp.
  APacket->dts = Fits64(dts) ? static_cast<int64_t>(dts) : AV_NOPTS_VALUE;
  APacket->pts = Fits64(pts) ? static_cast<int64_t>(pts) : AV_NOPTS_VALUE;
  // Where the format's own time line may jump, the jumps beyond the
  // threshold are the discontinuities above; those within it are judged
  // as anywhere.
  NoteDecodingTimes(clock, APacket);
  if (Hold(clock, AIndex, APacket)) {
    // A time held back is not yet believed: where the input stands is
    // where its packets handed on stand (a stream's first packets far
    // ahead would take every other stream's first packet there with them).
    file.last_ts = lastBefore;
    return;
  }
  Deliver(clock, AIndex, APacket);
  ReleaseReached(AFile);
}

void TInputTimeLine::UnwrapAhead(const TClock& AClock, int AFile, i128& ADts, i128& APts) const {
  if (AClock.st->pts_wrap_bits <= 0 || AClock.st->pts_wrap_bits >= 63) return;
  // A stream's first packets stand against where the input starts: the
  // demuxer lays every stream a period after the input's first timestamps
  // alike.
  const int64_t ref = !AClock.held.empty()                ? AClock.held_from
                      : AClock.next_dts != AV_NOPTS_VALUE ? AClock.next_dts
                                                          : InputStart(AFile);
  const i128 t = ADts != kNoTs ? ADts : APts;
  const AVRational tb = AClock.st->time_base;
  const i128 period = static_cast<i128>(1) << AClock.st->pts_wrap_bits;
  if (ref == AV_NOPTS_VALUE || t == kNoTs) return;
  const i128 ahead = ToMicro128(t, tb) - ref, half = ToMicro128(period / 2, tb);
  const bool jumps = (E.Finput_files[AFile]->iformat->flags & AVFMT_TS_DISCONT) != 0;
  const TWrap wrap = JudgeWrap(ahead, half, jumps, Slack(AClock));
  const i128 back = wrap == TWrap::Half ? period / 2 : wrap == TWrap::Whole ? period : 0;
  if (ADts != kNoTs) ADts -= back;
  if (APts != kNoTs) APts -= back;
  // There a presentation time that wrapped before its own decoding time
  // lies half a period after it: the packet's own decoding time places it.
  if (jumps && ADts != kNoTs && APts != kNoTs && PresentationWrapped(ToMicro128(APts - ADts, tb), half))
    APts -= period / 2;
}

bool TInputTimeLine::Hold(TClock& AClock, int AIndex, AVPacket* APacket) {
  const int type = AClock.st->codecpar->codec_type;
  // Subtitles come when they are due, far apart.
  if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) return false;
  // Packets the demuxer's edit list hides (the pictures from the keyframe
  // before a cut made without re-encoding, sound before the edit's start)
  // lie before the input's start by the file's own word: decoded for the
  // pictures after them and never shown, they tell nothing of where the
  // stream or the input stands.
  if ((APacket->flags & AV_PKT_FLAG_DISCARD) && AClock.held.empty() && !AClock.start_mended) return false;
  // After the packets held before it are released, a packet is judged
  // afresh: it may be out of its place itself.
  if (AClock.held.empty()) return BeginHold(AClock, APacket);
  if (AClock.held_by_pts) return HoldLateRun(AClock, AIndex, APacket);
  if (AClock.held_first) return HoldFirstPackets(AClock, AIndex, APacket);
  return HoldAhead(AClock, AIndex, APacket);
}

void TInputTimeLine::Keep(TClock& AClock, const AVPacket* APacket) {
  AVPacket* copy = ff::av_packet_clone(APacket);
  if (!copy) throw FFmpegException(std::string("av_mallocz fail"));
  AClock.held.push_back(copy);
  AClock.held_bytes += static_cast<size_t>(std::max(copy->size, 0));
  if (AClock.held_by_pts) {
    const bool ahead = PresentedAhead(AClock, copy);
    if (const int64_t pts = MicroOf(copy->pts, AClock.st->time_base); pts != AV_NOPTS_VALUE) {
      if (ahead && AClock.held.size() > 1 &&
          static_cast<i128>(pts) + Reorder(AClock) + Slack(AClock) < AClock.held_presented)
        AClock.held_reordered = true;
      AClock.held_presented = std::max(AClock.held_presented, pts);
    }
    AClock.held_ahead += ahead ? 1 : 0;
    if (AClock.held.size() > 1 && (copy->flags & AV_PKT_FLAG_KEY)) AClock.held_key = true;
  }
}

void TInputTimeLine::KeepAhead(TClock& AClock, const AVPacket* APacket, int64_t ATime) {
  Keep(AClock, APacket);
  if (ATime != AV_NOPTS_VALUE)
    AClock.held_end = Clamp64(std::max<i128>(AClock.held_end, static_cast<i128>(ATime) + Duration(AClock, APacket)));
}

bool TInputTimeLine::BeginHold(TClock& AClock, AVPacket* APacket) {
  // A packet is judged by its decoding time, or by its presentation time
  // when that lies further ahead of it than any decoder's delay.
  const int64_t t = PacketTime(AClock, APacket);
  const int64_t slack = Slack(AClock);
  const AVRational tb = AClock.st->time_base;
  const int64_t pts = MicroOf(APacket->pts, tb), dts = MicroOf(APacket->dts, tb);
  // A packet far ahead of where its stream stands and of where the rest
  // of the input stands: a jump of the stream, or a fault of a few
  // packets (a damaged recording, a bad remux). The packets that follow
  // tell which. A stream's first packets stand against the rest of the
  // input, or, before anything of it came, against where it starts.
  if (t == AV_NOPTS_VALUE) return false;
  const int64_t others = OthersReached(AClock);
  const bool first = AClock.next_dts == AV_NOPTS_VALUE;
  const int64_t base = !first ? AClock.next_dts : others != INT64_MIN ? others : InputStart(AClock.file);
  const int64_t start = InputStart(AClock.file);
  // Where the stream stands was guessed from packets without decoding
  // times (the first pictures of Matroska with B-pictures): only the
  // input's start tells against it.
  const bool guessed = AClock.dts_guessed;
  if (guessed && !(static_cast<i128>(t) + kStreamsApart < start && Young(AClock.file))) return false;
  if (static_cast<i128>(t) + kStreamsApart < start && Young(AClock.file)) {
    // An input starts where its first packets say: when a stream comes
    // back far before them soon after (the input's only stream, or every
    // stream's first packets ahead alike), they lay ahead of it (the
    // demuxer took the input's start from them). The rest of the input
    // follows them, as they follow the input's start.
    // First packets presented ahead of their decoding alone gave the
    // start: their decoding times lie where the stream begins.
    const i128 move = first ? static_cast<i128>(start) - t
                      : AClock.first_by_pts && AClock.first_dts != AV_NOPTS_VALUE
                          ? static_cast<i128>(start) - AClock.first_dts
                          : static_cast<i128>(AClock.next_dts) - t;
    FInputs[AClock.file].ts_discont += move;
    const i128 d = FromMicro128(move, AClock.st->time_base);
    if (APacket->dts != AV_NOPTS_VALUE) APacket->dts = Clamp64(APacket->dts + d);
    if (APacket->pts != AV_NOPTS_VALUE) APacket->pts = Clamp64(APacket->pts + d);
    if (E.Fverbose >= 0)
      LogText(&E, llWarning,
              FormatText("Input stream #%d.%d: its first packets, timed %.3f s ahead of the rest of the input, are "
                         "placed where the input starts",
                         AClock.file, AClock.st->index, static_cast<double>(Clamp64(move)) / 1000000.0));
    return false;
  }
  // A presentation time before its own decoding time is no time: no
  // decoder shows a picture before it has it. Where the decoding time
  // follows the stream, the picture is shown as soon as the stream's
  // least delay allows; a picture shown before the one before it follows
  // it (the run).
  if (!first && pts != AV_NOPTS_VALUE && dts != AV_NOPTS_VALUE && static_cast<i128>(pts) + slack < dts &&
      std::llabs(dts - AClock.next_dts) <= slack) {
    const int64_t usual = AClock.least_delay != INT64_MAX ? std::max<int64_t>(AClock.least_delay, 0) : 0;
    APacket->pts = Clamp64(APacket->dts + FromMicro128(usual, tb));
    if (E.Fverbose >= 0)
      LogText(&E, llWarning,
              FormatText("Input stream #%d.%d: a packet presented %.3f s before its decoding is presented after it",
                         AClock.file, AClock.st->index, static_cast<double>(dts - pts) / 1000000.0));
    return false;
  }
  const bool byPts = PresentedAhead(AClock, APacket);
  // One more picture of a run presented late by as much as those just
  // mended.
  if (byPts && !first && AClock.run_late != 0) {
    const int64_t usual = AClock.least_delay != INT64_MAX ? std::max<int64_t>(AClock.least_delay, 0) : 0;
    const i128 excess = static_cast<i128>(pts) - dts - usual;
    if ((excess > AClock.run_late ? excess - AClock.run_late : AClock.run_late - excess) <= slack) {
      APacket->pts = Clamp64(std::max<i128>(APacket->pts - FromMicro128(AClock.run_late, tb), APacket->dts));
      return false;
    }
  }
  if (!byPts) AClock.run_late = 0;
  TBeginEvidence e;
  e.First = first;
  e.ByPts = byPts;
  e.Time = t;
  e.Dts = dts;
  e.Base = base;
  e.LastPts = AClock.last_pts;
  e.Others = others;
  e.Slack = slack;
  e.Reorder = Reorder(AClock);
  e.ClockMayJump = (E.Finput_files[AClock.file]->iformat->flags & AVFMT_TS_DISCONT) && !E.Fcopy_ts;
  const TBeginJudgement j = JudgeBegin(e);
  if (j.Verdict == TBegin::No) return false;
  AClock.held_early = j.Verdict == TBegin::Early;
  AClock.held_from = t;
  AClock.held_base = base;
  AClock.held_jumped_from = base;
  AClock.held_by_pts = byPts;
  AClock.held_first = first;
  AClock.held_bytes = 0;
  AClock.held_end = Clamp64(static_cast<i128>(t) + Duration(AClock, APacket));
  AClock.held_dts = dts;
  AClock.held_came_back = false;
  AClock.held_decoded_after = 0;
  AClock.held_reached = j.Reached;
  AClock.held_overtaken = false;
  AClock.held_jump = FJumpAlone;
  AClock.held_others = others;
  AClock.held_presented = t;
  AClock.held_ahead = 0;
  AClock.held_key = false;
  AClock.held_reordered = false;
  AClock.held_fill = byPts && !first ? AClock.last_pts : AV_NOPTS_VALUE;
  AClock.held_fill_ahead.clear();
  GoesOnInOrder(AClock.held_fill, AClock.held_fill_ahead, AClock.packet_duration, pts);
  Keep(AClock, APacket);
  return true;
}

bool TInputTimeLine::HoldLateRun(TClock& AClock, int AIndex, AVPacket* APacket) {
  const AVRational tb = AClock.st->time_base;
  TLateRunEvidence e;
  e.HeldFrom = AClock.held_from;
  e.Presented = AClock.held_presented;
  e.Held = static_cast<int>(std::min<size_t>(AClock.held.size(), INT32_MAX - 1));
  e.HeldAhead = AClock.held_ahead;
  e.StreamAt = AClock.next_dts;
  e.Picture = AClock.packet_duration;
  e.Slack = Slack(AClock);
  e.Reorder = Reorder(AClock);
  e.Depth = std::clamp(AClock.st->codecpar->video_delay, 2, kReorderedGuessAtMost);
  e.CameBack = AClock.held_came_back;
  e.DecodedAfter = AClock.held_decoded_after;
  e.KeyAfterFirst = AClock.held_key;
  e.HeldDts = AClock.held_dts;
  e.OverBound = AClock.held_bytes > kMaxHeldBytes;
  e.Dts = MicroOf(APacket->dts, tb);
  e.Pts = MicroOf(APacket->pts, tb);
  e.Ahead = PresentedAhead(AClock, APacket);
  // Whether this picture goes on in order from where the stream's
  // presentation stood (a B-picture of a picture held).
  int64_t fill = AClock.held_fill;
  std::vector<int64_t> fillAhead = AClock.held_fill_ahead;
  e.InOrder = GoesOnInOrder(fill, fillAhead, AClock.packet_duration, e.Pts);
  e.Filling = fill != AV_NOPTS_VALUE;
  for (const int64_t pending : fillAhead)
    e.HoleBefore = e.HoleBefore || static_cast<i128>(pending) + e.Reorder + e.Slack < e.HeldFrom;
  const TLateRunJudgement j = JudgeLateRun(e);
  switch (j.Verdict) {
    case TLateRun::DecodingJumped:
      // Judged from here on by decoding times, from this picture's.
      AClock.held_by_pts = false;
      AClock.held_from = e.Dts;
      AClock.held_base = AClock.next_dts;
      // The decoding jumped from where the held pictures' own decoding
      // reached, where the container writes decoding times: a deep
      // pyramid's B-pictures, held with the picture presented after a
      // still, go on decoding from where the stream stood up to the jump.
      // A jump of the clock in this stream alone is measured from there.
      AClock.held_jumped_from = AClock.held_base;
      for (const AVPacket* p : AClock.held)
        if (const int64_t d = MicroOf(p->dts, tb); AClock.dts_written && d != AV_NOPTS_VALUE && d < e.Dts)
          AClock.held_jumped_from =
              Clamp64(std::max<i128>(AClock.held_jumped_from, static_cast<i128>(d) + Duration(AClock, p)));
      AClock.held_end = Clamp64(static_cast<i128>(e.Dts) + Duration(AClock, APacket));
      AClock.held_first = false;
      AClock.held_early = false;
      // Where the rest of the input stands when the decoding jumps.
      AClock.held_others = OthersReached(AClock);
      Keep(AClock, APacket);
      return true;
    case TLateRun::Still:
    case TLateRun::Late:
      // Reached by the stream's decoding while the pictures decoded after
      // them fill its presentation in order up to them: a decoder's
      // reordering, however deep, whose delays the stream learns.
      AClock.held_in_order = j.Verdict == TLateRun::Still && !e.Ahead && e.InOrder && e.Filling && !j.CameBack;
      AClock.held_came_back = j.CameBack;
      AClock.held_decoded_after = j.DecodedAfter;
      Release(AClock, AIndex, j.Verdict == TLateRun::Late);
      return Hold(AClock, AIndex, APacket);
    case TLateRun::Wait:
      break;
  }
  AClock.held_came_back = j.CameBack;
  AClock.held_decoded_after = j.DecodedAfter;
  AClock.held_fill = fill;
  AClock.held_fill_ahead.swap(fillAhead);
  Keep(AClock, APacket);
  return true;
}

bool TInputTimeLine::HoldFirstPackets(TClock& AClock, int AIndex, AVPacket* APacket) {
  const int64_t t = PacketTime(AClock, APacket);
  TFirstPacketsEvidence e;
  e.HeldFrom = AClock.held_from;
  e.HeldBase = AClock.held_base;
  e.Overtaken = AClock.held_overtaken;
  e.OverBound = AClock.held_bytes > kMaxHeldBytes;
  e.Time = t;
  switch (JudgeFirstPackets(e)) {
    case TFirstPackets::Fault: {
      // Pictures without decoding times come back in the order they are
      // presented: where that is tells less; none goes before the start.
      const i128 before = static_cast<i128>(t) - HeldSpan(AClock);
      bool untimed = false;
      for (const AVPacket* p : AClock.held) untimed = untimed || p->dts == AV_NOPTS_VALUE;
      AClock.held_base = Clamp64(untimed ? std::max<i128>(before, InputStart(AClock.file)) : before);
      Release(AClock, AIndex, true);
      return Hold(AClock, AIndex, APacket);
    }
    case TFirstPackets::Start:
      Release(AClock, AIndex, false);
      return Hold(AClock, AIndex, APacket);
    case TFirstPackets::Wait:
      break;
  }
  KeepAhead(AClock, APacket, t);
  return true;
}

bool TInputTimeLine::HoldAhead(TClock& AClock, int AIndex, AVPacket* APacket) {
  // Packets held by their decoding times are judged by them, those a
  // demuxer made up from the presentation times before them (Matroska)
  // too: a deep pyramid's P-picture among them is presented further ahead
  // of its decoding than the stream, whose pictures are held, was yet seen
  // to reorder, and is decoded in line with them all the same.
  const int64_t dts = MicroOf(APacket->dts, AClock.st->time_base), pts = MicroOf(APacket->pts, AClock.st->time_base);
  const int64_t t = dts != AV_NOPTS_VALUE &&
                            (pts == AV_NOPTS_VALUE || static_cast<i128>(pts) - dts <= kStreamsApart)
                        ? dts
                        : PacketTime(AClock, APacket);
  THeldAheadEvidence e;
  e.HeldFrom = AClock.held_from;
  e.HeldEnd = AClock.held_end;
  e.HeldBase = AClock.held_base;
  e.Early = AClock.held_early;
  e.Reached = AClock.held_reached;
  e.ClockMayJump = (E.Finput_files[AClock.file]->iformat->flags & AVFMT_TS_DISCONT) && !E.Fcopy_ts;
  e.OverBound = AClock.held_bytes > kMaxHeldBytes;
  e.Time = t;
  e.Dts = MicroOf(APacket->dts, AClock.st->time_base);
  e.OthersThen = AClock.held_others;
  e.Others = OthersReached(AClock);
  switch (JudgeHeldAhead(e)) {
    case THeldAhead::AsTheyAre:
      Release(AClock, AIndex, false);
      return Hold(AClock, AIndex, APacket);
    case THeldAhead::Fault:
      Release(AClock, AIndex, true);
      return Hold(AClock, AIndex, APacket);
    case THeldAhead::Moved:
      // The stream goes on from there: it did jump. Where the format's
      // clock may jump, and the rest of the input goes on beside where the
      // stream stood as far as the stream went on from the packets held,
      // without reaching them, the clock jumped in this stream alone.
      if (ClockJumpedAlone(AClock, t)) TakeAwayJumpAlone(AClock, AIndex, APacket);
      Release(AClock, AIndex, false);
      return Hold(AClock, AIndex, APacket);
    case THeldAhead::Wait:
      break;
  }
  KeepAhead(AClock, APacket, t);
  return true;
}

void TInputTimeLine::TakeAwayJumpAlone(TClock& AClock, int AIndex, AVPacket* APacket) {
  // Taken away, as a step back is, and the rest keeps its times until it
  // takes the same jump, however late.
  TInput& file = FInputs[AClock.file];
  const i128 jump = static_cast<i128>(AClock.held_from) - AClock.held_jumped_from;
  file.ts_discont -= jump;
  file.last_shift = jump;
  file.shift_from = AClock.held_jumped_from;
  if (file.alone_back == 0) {
    file.alone_back = -jump;
    file.alone_clock = AIndex;
  }
  const i128 d = FromMicro128(jump, AClock.st->time_base);
  auto back = [&](AVPacket* p) {
    if (p->dts != AV_NOPTS_VALUE) p->dts = Clamp64(p->dts - d);
    if (p->pts != AV_NOPTS_VALUE) p->pts = Clamp64(p->pts - d);
  };
  for (AVPacket* p : AClock.held) back(p);
  back(APacket);
  if (E.Fverbose > 2)
    LogText(&E, llVerbose,
            FormatText("timestamp discontinuity %lld in input stream #%d.%d alone", static_cast<long long>(Clamp64(jump)),
                       AClock.file, AClock.st->index));
}

bool TInputTimeLine::ClockJumpedAlone(const TClock& AClock, int64_t ATime) const {
  TJumpAloneEvidence e;
  e.ClockMayJump = (E.Finput_files[AClock.file]->iformat->flags & AVFMT_TS_DISCONT) && !E.Fcopy_ts;
  e.Other = AClock.held_first || AClock.held_early || AClock.held_by_pts;
  e.HeldFrom = AClock.held_from;
  e.HeldBase = AClock.held_jumped_from;
  e.OthersThen = AClock.held_others;
  e.Others = OthersReached(AClock);
  e.Time = ATime;
  e.Slack = Slack(AClock);
  // The rest holds packets that took the same jump.
  const TInput& in = FInputs[AClock.file];
  for (int k = in.first; k < in.first + in.count; ++k) {
    const TClock& c = FClocks[k];
    if (&c == &AClock || !c.used || c.held.empty() || c.held_first || c.held_early || c.held_by_pts) continue;
    if (TookTheSameJump(AClock.held_from, AClock.held_jumped_from, c.held_from, c.held_jumped_from, e.Slack))
      e.RestJumped = true;
  }
  return JumpedAlone(e);
}

int64_t TInputTimeLine::Slack(const TClock& AClock) const {
  return std::max<int64_t>(kSmallJump, AClock.packet_duration * 5 / 2);
}

int64_t TInputTimeLine::Reorder(const TClock& AClock) const {
  // How far apart a decoder reorders the stream's pictures: what it did so
  // far, and what its reordering depth allows.
  // The depth the demuxer guessed is taken only until the stream showed
  // its own: a fault of presentation times deepens the guess.
  const int64_t seen = AClock.most_delay != INT64_MIN && AClock.least_delay != INT64_MAX
                           ? AClock.most_delay - AClock.least_delay
                           : 0;
  if (AClock.delivered >= kReorderLearnt) return seen;
  const int depth = AClock.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                        ? std::min(AClock.st->codecpar->video_delay, kReorderedGuessAtMost)
                        : 0;
  // Before its first packet is handed on, a picture lasts what the
  // stream's rate says (the first pictures of a pyramid of B-pictures are
  // presented that far apart from their decoding).
  const int64_t picture = AClock.packet_duration > 0 || depth <= 0 ? AClock.packet_duration : Duration(AClock, nullptr);
  return std::max<int64_t>(seen, depth > 0 ? (depth + 1) * picture : 0);
}

void TInputTimeLine::NoteDecodingTimes(TClock& AClock, const AVPacket* APacket) const {
  if (AClock.st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !AClock.dts_written) return;
  const int64_t dts = MicroOf(APacket->dts, AClock.st->time_base);
  const int64_t pts = MicroOf(APacket->pts, AClock.st->time_base);
  NoteDecodingTime(AClock.decoding_times, dts, pts, (APacket->flags & AV_PKT_FLAG_KEY) != 0, Slack(AClock));
}

bool TInputTimeLine::PresentedAhead(const TClock& AClock, const AVPacket* APacket) const {
  // Decoding times a muxer made up tell nothing of a presentation's
  // lateness: the stream is taken in the order it is presented, as it
  // stands.
  if (AClock.decoding_times.MadeUp) return false;
  const int64_t dts = MicroOf(APacket->dts, AClock.st->time_base);
  const int64_t pts = MicroOf(APacket->pts, AClock.st->time_base);
  if (dts == AV_NOPTS_VALUE || pts == AV_NOPTS_VALUE) return false;
  // Further ahead than the stream's own presentation delay and what a
  // decoder reorders, or than the streams of one moment lie apart.
  const int64_t usual = AClock.least_delay != INT64_MAX ? std::max<int64_t>(AClock.least_delay, 0) : 0;
  const i128 delay = static_cast<i128>(pts) - dts;
  return delay > kStreamsApart || delay - usual > Reorder(AClock) + Slack(AClock);
}

int64_t TInputTimeLine::PacketTime(const TClock& AClock, const AVPacket* APacket) const {
  // A packet without a decoding time (the first pictures of a Matroska
  // stream with B-pictures) by its presentation time.
  return PresentedAhead(AClock, APacket) || APacket->dts == AV_NOPTS_VALUE
             ? MicroOf(APacket->pts, AClock.st->time_base)
             : MicroOf(APacket->dts, AClock.st->time_base);
}

bool TInputTimeLine::Young(int AFile) const {
  const TInput& in = FInputs[AFile];
  const int64_t start = InputStart(AFile);
  for (int k = in.first; k < in.first + in.count; ++k) {
    const TClock& c = FClocks[k];
    const int type = c.st->codecpar->codec_type;
    if (!c.used || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)) continue;
    if (c.next_dts != AV_NOPTS_VALUE && static_cast<i128>(c.next_dts) - start >= kJumpConfirmed) return false;
  }
  return true;
}

bool TInputTimeLine::OnlyStream(const TClock& AClock) const {
  const TInput& in = FInputs[AClock.file];
  for (int k = in.first; k < in.first + in.count; ++k) {
    const TClock& c = FClocks[k];
    const int type = c.st->codecpar->codec_type;
    if (&c != &AClock && c.used && (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)) return false;
  }
  return true;
}

int64_t TInputTimeLine::HeldSpan(const TClock& AClock) const {
  i128 end = AClock.held_from;
  for (const AVPacket* p : AClock.held) {
    const int64_t t = PacketTime(AClock, p);
    if (t != AV_NOPTS_VALUE) end = std::max(end, static_cast<i128>(t) + Duration(AClock, p));
  }
  return Clamp64(end - AClock.held_from);
}

void TInputTimeLine::Release(TClock& AClock, int AIndex, bool AFault) {
  std::vector<AVPacket*> held;
  held.swap(AClock.held);
  AClock.held_bytes = 0;
  const AVRational tb = AClock.st->time_base;
  // How far the held packets lie ahead of their place (microseconds).
  i128 ahead = 0, decodingAhead = 0;
  std::vector<i128> groupLeast;  // the least delay of each group of pictures presented late
  int64_t usualDelay = 0;
  if (AFault && AClock.held_by_pts) {
    // Only their presentation times were out of place, all by one amount:
    // the one that gives the least delayed of them the stream's least
    // presentation delay (a B-picture's, when they hold one).
    // Faults of different amounts held together (a second run presented
    // later than the first) each keep their own: the delays fall apart in
    // groups further apart than a decoder reorders.
    std::vector<i128> delays;
    for (const AVPacket* p : held)
      if (PresentedAhead(AClock, p)) delays.push_back(ToMicro128(p->pts, tb) - ToMicro128(p->dts, tb));
    std::sort(delays.begin(), delays.end());
    const i128 apart = static_cast<i128>(Reorder(AClock)) + 2 * Slack(AClock);
    for (size_t i = 0; i < delays.size(); ++i)
      if (i == 0 || delays[i] - delays[i - 1] > apart) groupLeast.push_back(delays[i]);
    // Before the stream has handed anything on, the pictures decoded after
    // them, held with them, tell its least delay (a pyramid's first
    // picture is presented a few pictures after its decoding, not at it).
    int64_t least = AClock.least_delay;
    if (least == INT64_MAX)
      for (const AVPacket* p : held)
        if (p->pts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && !PresentedAhead(AClock, p))
          least = std::min(least, Clamp64(ToMicro128(p->pts, tb) - ToMicro128(p->dts, tb)));
    const int64_t usual = least != INT64_MAX ? std::max<int64_t>(least, 0) : 0;
    usualDelay = usual;
    if (!groupLeast.empty()) ahead = groupLeast.back() - usual;
    AClock.run_late = ahead;
    // A decoding time a demuxer made up from a presentation time out of
    // place (Matroska) is out of place too: they follow where the stream's
    // decoding stood.
    if (AClock.held_dts != AV_NOPTS_VALUE && !AClock.held_first &&
        static_cast<i128>(AClock.held_dts) - AClock.held_base > Slack(AClock))
      decodingAhead = static_cast<i128>(AClock.held_dts) - AClock.held_base;
  } else if (AFault) {
    // Placed where the packets before them put them; the packets after
    // them keep their own times.
    ahead = static_cast<i128>(AClock.held_from) - AClock.held_base;
  }
  const i128 shift = FromMicro128(ahead, tb);
  int moved = 0;
  if (shift != 0)
    for (AVPacket* p : held) {
      if (AClock.held_by_pts) {
        if (!PresentedAhead(AClock, p)) continue;
        const i128 delay = ToMicro128(p->pts, tb) - ToMicro128(p->dts, tb);
        i128 own = groupLeast.empty() ? ahead : groupLeast.front() - usualDelay;
        for (const i128 g : groupLeast)
          if (g <= delay) own = g - usualDelay;
        const i128 back = FromMicro128(decodingAhead, tb);
        if (back != 0 && p->dts != AV_NOPTS_VALUE) p->dts = Clamp64(p->dts - back);
        p->pts = Clamp64(std::max<i128>(p->pts - FromMicro128(own, tb) - back, p->dts));
      } else {
        if (p->dts == AV_NOPTS_VALUE && p->pts == AV_NOPTS_VALUE) continue;
        // Each of its times that lies out there moves; one that lies where
        // the stream stood (the presentation time of a packet whose
        // decoding time alone was out of place, or the other way round)
        // stays.
        auto out = [&](int64_t ATs, int64_t ASlack) {
          if (ATs == AV_NOPTS_VALUE) return false;
          const i128 us = ToMicro128(ATs, tb);
          return us >= static_cast<i128>(AClock.held_from) - ASlack && us <= static_cast<i128>(AClock.held_end) + ASlack;
        };
        const bool moveDts = out(p->dts, Slack(AClock));
        const bool movePts = out(p->pts, Slack(AClock) + Reorder(AClock));
        if (!moveDts && !movePts) continue;
        if (moveDts) p->dts = Clamp64(p->dts - shift);
        if (movePts) p->pts = Clamp64(p->pts - shift);
      }
      ++moved;
    }
  if (AFault && AClock.held_first) AClock.start_mended = true;
  // Told only when something moved: a still kept as it is needs no word.
  if (moved > 0 && E.Fverbose >= 0)
    LogText(&E, llWarning,
            FormatText("Input stream #%d.%d: %d packet(s) timed %.3f s ahead of the rest of the input are placed "
                       "where the packets before them end",
                       AClock.file, AClock.st->index, moved, static_cast<double>(Clamp64(ahead)) / 1000000.0));
  size_t i = 0;
  // The delays of a still's pictures are no decoder's reordering.
  FReleasingStill = !AFault && AClock.held_by_pts && !AClock.held_in_order;
  AClock.held_in_order = false;
  try {
    for (; i < held.size(); ++i) {
      Deliver(AClock, AIndex, held[i]);
      ff::av_packet_free(&held[i]);
    }
  } catch (...) {
    FReleasingStill = false;
    for (; i < held.size(); ++i) ff::av_packet_free(&held[i]);
    throw;
  }
  FReleasingStill = false;
}

void TInputTimeLine::ReleaseReached(int AFile) {
  const TInput& in = FInputs[AFile];
  for (int k = in.first; k < in.first + in.count; ++k) {
    TClock& c = FClocks[k];
    if (c.held.empty()) continue;
    const int64_t others = OthersReached(c);
    // Pictures held by their presentation times are judged by their own
    // stream: its decoding reaches a still soon, and the rest of the input
    // reaches a fault of a second as soon.
    if (others == INT64_MIN || c.held_early || c.held_by_pts) continue;
    // Nor does the rest of the input reaching a stream's packets out there
    // tell, once the stream has begun (only where it starts): its own next
    // packet does, which a muxer writes soon after them. Where the rest
    // goes on far past them without it, the stream pauses there (a still
    // of a slideshow whose pictures the muxer wrote late).
    // A stream's jump of the format's clock alone that the rest reaches is
    // a still the muxer wrote ahead of the sound beside it.
    if (!c.held_first && !c.held_jump) {
      if (static_cast<i128>(others) >= static_cast<i128>(c.held_end) + kJumpConfirmed) Release(c, k, false);
      continue;
    }
    // Within a second of the rest of the input, only the rest reaching the
    // held packets tells. A stream's first packets the rest has reached
    // start there unless their stream's next packets come back before them
    // (a muxer interleaving by time writes the sound after a first packet
    // far ahead once the pictures have reached it): they are kept as they
    // are once the stream goes on from them, or the rest goes on past them
    // for kJumpConfirmed without it.
    const bool small = static_cast<i128>(c.held_from) - c.held_base <= kStreamsApart && !c.held_first;
    if (static_cast<i128>(others) + (small ? 0 : kStreamsApart) < c.held_from) continue;
    if (!c.held_first || static_cast<i128>(others) >= static_cast<i128>(c.held_from) + kJumpConfirmed)
      Release(c, k, false);
    else
      c.held_overtaken = true;
  }
}

void TInputTimeLine::EndOfInput(int AFile) {
  const TInput& in = FInputs[AFile];
  // How far the input went, what is held left out.
  int64_t reached = INT64_MIN;
  for (int k = in.first; k < in.first + in.count; ++k)
    if (FClocks[k].used && FClocks[k].next_dts != AV_NOPTS_VALUE) reached = std::max(reached, FClocks[k].next_dts);
  for (int k = in.first; k < in.first + in.count; ++k) {
    TClock& c = FClocks[k];
    // A jump of the format's clock that nothing reached is taken away, as
    // where the rest jumps with it.
    if (!c.held.empty())
      Release(c, k,
              FaultAtEnd(c.held_from, reached, InputEnd(c.file), c.held_by_pts && c.held_reordered) ||
                  (c.held_jump && reached != INT64_MIN && static_cast<i128>(reached) + kStreamsApart < c.held_from));
  }
}

int64_t TInputTimeLine::Duration(const TClock& AClock, const AVPacket* APacket) const {
  const AVCodecParameters* par = AClock.st->codecpar;
  int64_t usual = 0;
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 && par->frame_size > 0) {
    usual = 1000000LL * par->frame_size / par->sample_rate;
  } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    // The rate its pictures follow each other at, as the demuxer read it
    // from their times, not their number over the stream's length: a few
    // packets far out of place stretch that length, and would make each
    // picture last as long as a still.
    const AVRational fr = ff::av_guess_frame_rate(nullptr, AClock.st, nullptr);
    if (fr.num > 0 && fr.den > 0) usual = std::llrint(1000000.0 / av_q2d(fr));
  }
  if (!APacket || APacket->duration <= 0) return usual;
  const int64_t own = ff::av_rescale_q(APacket->duration, AClock.st->time_base, kMicro);
  // Where a container keeps durations as the distance to the next packet
  // (MP4), the packet before a gap lasts the gap: a fault's as much as a
  // still's. Its stream's own rhythm is believed, and the packets after
  // the gap tell. Where nothing gives the rhythm (sound whose frames'
  // size the container does not tell), the packets before give it.
  const int64_t rhythm = usual > 0 ? usual : AClock.packet_duration;
  if (rhythm > 0 && own > std::max(4 * rhythm, rhythm + kStreamsApart)) return rhythm;
  return own;
}

void TInputTimeLine::Deliver(TClock& AClock, int AIndex, AVPacket* APacket) {
  const int64_t t = MicroOf(APacket->dts, AClock.st->time_base);
  if (AClock.delivered == 0 && AClock.first_dts == AV_NOPTS_VALUE && t != AV_NOPTS_VALUE) {
    AClock.first_dts = t;
    const int64_t pts = MicroOf(APacket->pts, AClock.st->time_base);
    AClock.first_by_pts = pts != AV_NOPTS_VALUE && static_cast<i128>(pts) - t > kStreamsApart;
  }
  if (AClock.next_dts == AV_NOPTS_VALUE) AClock.next_dts = AClock.dts;
  AClock.dts = t != AV_NOPTS_VALUE ? t : AClock.next_dts;
  AClock.dts_guessed = t == AV_NOPTS_VALUE;
  const int64_t pts = MicroOf(APacket->pts, AClock.st->time_base);
  if (t != AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE) {
    const int64_t delay = Clamp64(static_cast<i128>(pts) - t);
    AClock.least_delay = std::min(AClock.least_delay, delay);
    if (static_cast<i128>(delay) - AClock.least_delay <= kStreamsApart && !FReleasingStill)
      AClock.most_delay = std::max(AClock.most_delay, delay);
  }
  if (pts != AV_NOPTS_VALUE) AClock.last_pts = AClock.last_pts == AV_NOPTS_VALUE ? pts : std::max(AClock.last_pts, pts);
  if (const int64_t d = Duration(AClock, APacket); d > 0) AClock.packet_duration = d;
  if (AClock.delivered < kReorderLearnt) ++AClock.delivered;
  // The demuxer hid the packets presented before the first ones (an edit
  // taken from their times): they are the stream.
  if (AClock.start_mended) APacket->flags &= ~AV_PKT_FLAG_DISCARD;
  AClock.next_dts = Clamp64(static_cast<i128>(AClock.dts) + Duration(AClock, APacket));
  const int64_t shownTo =
      Clamp64(static_cast<i128>(pts != AV_NOPTS_VALUE ? std::max(pts, AClock.dts) : AClock.dts) + Duration(AClock, APacket));
  AClock.latest_shown = AClock.latest_shown == AV_NOPTS_VALUE ? shownTo : std::max(AClock.latest_shown, shownTo);
  FDeliver(AIndex, APacket);
}

}  // namespace engine
