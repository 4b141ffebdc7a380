// The time line's judgements of packets out of their place, each on the
// evidence its stream and its input give (times in microseconds): a table
// of cases for each, its verdicts and the neighbours of each verdict. The
// time-line sample suite converts the recordings whose packets give such
// evidence.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/InputTimeLine.h"

namespace {

using namespace engine::timeline;

constexpr int64_t kNone = AV_NOPTS_VALUE;
constexpr int64_t kSecond = 1000000;

TEST(TimeLineJudgement, BeginningAHold) {
  const struct {
    const char* Case;
    TBeginEvidence E;
    TBegin Verdict;
    bool Reached;
  } rows[] = {
      {"a packet where its stream stands", {false, false, 10 * kSecond, 10 * kSecond, 10 * kSecond}, TBegin::No, false},
      {"a picture 3 s ahead of its stream",
       {false, false, 13 * kSecond, 13 * kSecond, 10 * kSecond, kNone, 10 * kSecond, 150000},
       TBegin::Ahead,
       false},
      {"a picture 3 s ahead where the rest of the input stands",
       {false, false, 13 * kSecond, 13 * kSecond, 10 * kSecond, kNone, 13 * kSecond, 150000},
       TBegin::Ahead,
       true},
      {"a picture 3 s back", {false, false, 7 * kSecond, 7 * kSecond, 10 * kSecond, kNone, 10 * kSecond, 150000},
       TBegin::Early, false},
      {"a picture presented 3 s late: against the stream's latest presentation",
       {false, true, 13 * kSecond, 10 * kSecond, 10 * kSecond, 10 * kSecond + 80000, 10 * kSecond, 150000, 80000},
       TBegin::Ahead,
       false},
      {"a picture presented within what the decoder reorders",
       {false, true, 10 * kSecond + 300000, 10 * kSecond, 10 * kSecond, 10 * kSecond + 200000, 10 * kSecond, 150000,
        80000},
       TBegin::No,
       false},
      {"a stream's first packet 0.5 s after the rest", {true, false, 10500000, 10500000, 10 * kSecond, kNone, 10 * kSecond, 150000},
       TBegin::No, false},
      {"a stream's first packet 5 s ahead of the rest", {true, false, 15 * kSecond, 15 * kSecond, 10 * kSecond, kNone, 10 * kSecond, 150000},
       TBegin::Ahead, false},
      {"a stream's first packet 5 s ahead, the rest reached it",
       {true, false, 15 * kSecond, 15 * kSecond, 10 * kSecond, kNone, 15 * kSecond, 150000},
       TBegin::No,
       false},
      {"first read of the input 0.5 s in, where the clock may jump",
       {true, false, 500000, 500000, 0, kNone, INT64_MIN, 150000, 0, true},
       TBegin::Ahead,
       false},
      {"first read of the input 0.5 s in, where it does not", {true, false, 500000, 500000, 0, kNone, INT64_MIN, 150000},
       TBegin::No, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    const TBeginJudgement j = JudgeBegin(r.E);
    EXPECT_EQ(j.Verdict, r.Verdict);
    EXPECT_EQ(j.Reached, r.Reached);
  }
}

TEST(TimeLineJudgement, PicturesHeldByTheirPresentation) {
  // Pictures 40 ms apart held from 14 s (presented 4 s after their
  // decoding at 10 s), the stream's decoding at 10.2 s.
  TLateRunEvidence held;
  held.HeldFrom = 14 * kSecond;
  held.HeldDts = 10 * kSecond;
  held.Presented = 14200000;
  held.StreamAt = 10200000;
  held.Picture = 40000;
  held.Slack = 150000;
  held.Reorder = 80000;
  // Held: how many pictures the stream decoded since (those held); Key: a
  // keyframe among them after the first; Bound: the hold reached the bytes
  // held at most.
  const struct {
    const char* Case;
    int Held;
    int64_t Dts, Pts;
    bool Ahead, CameBack;
    int DecodedAfter;
    bool Key, Bound;
    TLateRun Verdict;
    bool CameBackAfter;
  } rows[] = {
      {"one more presented as late, in order", 5, 10200000, 14240000, true, false, 0, false, false, TLateRun::Wait,
       false},
      {"a picture at the stream's usual delay presented before them", 5, 10200000, 10280000, false, false, 0, false,
       false, TLateRun::Wait, true},
      {"the fifth picture decoded after one that came back", 5, 10200000, 10280000, false, true, 4, false, false,
       TLateRun::Late, true},
      {"the stream's decoding jumps ahead of them", 5, 14 * kSecond, 14040000, false, false, 0, false, false,
       TLateRun::DecodingJumped, false},
      {"decoding reaches them, the picture presented after them: a still", 95, 13950000, 14300000, false, false, 0,
       false, false, TLateRun::Still, false},
      {"decoding reaches them, a picture presented back among them", 95, 13950000, 13900000, true, false, 0, false,
       false, TLateRun::Late, false},
      // Before the furthest of them by more than the decoder reorders and
      // a picture, less than the stream's slack: a run late by a third of
      // a second that lasts longer.
      {"decoding reaches them, a picture presented 130 ms before the last", 95, 13950000, 14070000, false, false, 0,
       false, false, TLateRun::Late, false},
      {"decoding reaches them, a picture presented 110 ms before the last", 95, 13950000, 14090000, false, false, 0,
       false, false, TLateRun::Still, false},
      // A muxer's decoding times a picture apart lag a still's pictures.
      {"decoding at them, the picture presented as late, in order", 100, 14 * kSecond, 18 * kSecond, true, false, 0,
       false, false, TLateRun::Still, false},
      {"decoding a picture short of them, the picture presented as late", 95, 13950000, 17950000, true, false, 0,
       false, false, TLateRun::Wait, false},
      {"decoding at them, B-pictures presented before them came back", 100, 14 * kSecond, 18 * kSecond, true, true, 1,
       false, false, TLateRun::Still, true},
      {"decoding at them, presented as late after a keyframe among them", 100, 14 * kSecond, 18 * kSecond, true,
       false, 0, true, false, TLateRun::Wait, false},
      {"decoding at them after a keyframe, the bound of what is held reached", 100, 14 * kSecond, 18 * kSecond, true,
       false, 0, true, true, TLateRun::Still, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    TLateRunEvidence e = held;
    e.Held = e.HeldAhead = r.Held;
    e.KeyAfterFirst = r.Key;
    e.OverBound = r.Bound;
    e.Dts = r.Dts;
    e.Pts = r.Pts;
    e.Ahead = r.Ahead;
    e.CameBack = r.CameBack;
    e.DecodedAfter = r.DecodedAfter;
    const TLateRunJudgement j = JudgeLateRun(e);
    EXPECT_EQ(j.Verdict, r.Verdict);
    EXPECT_EQ(j.CameBack, r.CameBackAfter);
  }
  // A picture presented before them that goes on in order from where the
  // stream's presentation stood (a B-picture of the one held) proves
  // nothing, however many came before it; one past a hole does.
  for (const bool inOrder : {true, false}) {
    SCOPED_TRACE(inOrder ? "in order" : "past a hole");
    TLateRunEvidence e = held;
    e.Held = 5;
    e.HeldAhead = 1;
    e.Dts = 10200000;
    e.Pts = 10280000;
    e.CameBack = true;
    e.DecodedAfter = 4;
    e.InOrder = inOrder;
    const TLateRunJudgement j = JudgeLateRun(e);
    EXPECT_EQ(j.Verdict, inOrder ? TLateRun::Wait : TLateRun::Late);
    EXPECT_EQ(j.DecodedAfter, inOrder ? 4 : 5);
  }
  // A P-picture of a deep B-pyramid held 14 pictures after its decoding:
  // the middle B-picture came back past a hole, which the B-pictures
  // decoded after it filled. Once the stream's decoding reaches the
  // P-picture, the picture in order before it proves nothing, however
  // many came back before the hole filled: kept as it is. A hole still
  // open before them proves the run presented late, as does a picture that
  // came back once the order is lost.
  const struct {
    const char* Case;
    bool InOrder, Filling, HoleBefore, CameBack;
    int DecodedAfter;
    int64_t Pts;
    TLateRun Verdict;
  } pyramid[] = {
      {"the hole filled, the picture before them in order", true, true, false, true, 1, 13900000, TLateRun::Still},
      {"the hole filled, five came back before", true, true, false, true, 5, 13900000, TLateRun::Still},
      {"the hole open", true, true, true, true, 1, 13900000, TLateRun::Late},
      {"the order lost, one came back before", false, false, false, true, 1, 13900000, TLateRun::Late},
  };
  for (const auto& r : pyramid) {
    SCOPED_TRACE(r.Case);
    TLateRunEvidence e = held;
    e.Held = 13;
    e.HeldAhead = 2;
    e.StreamAt = 13450000;
    e.Dts = 13950000;
    e.Pts = r.Pts;
    e.InOrder = r.InOrder;
    e.Filling = r.Filling;
    e.HoleBefore = r.HoleBefore;
    e.CameBack = r.CameBack;
    e.DecodedAfter = r.DecodedAfter;
    EXPECT_EQ(JudgeLateRun(e).Verdict, r.Verdict);
  }
}

TEST(TimeLineJudgement, PicturesGoingOnInOrder) {
  // Pictures 40 ms apart, the stream's presentation at 2 s; the pictures
  // held and decoded after it in decoding order, and which of them go on
  // in order (1) or not (0).
  const struct {
    const char* Case;
    std::vector<int64_t> Pts;
    std::string InOrder;
  } rows[] = {
      {"a P-picture and its 8 B-pictures",
       {2360000, 2040000, 2080000, 2120000, 2160000, 2200000, 2240000, 2280000, 2320000},
       "011111111"},
      {"then the next P-picture and its B-pictures",
       {2360000, 2040000, 2080000, 2120000, 2160000, 2200000, 2240000, 2280000, 2320000, 2720000, 2400000, 2440000},
       "011111111011"},
      {"a pyramid: P8 B4 b2 b1 b3 b6 b5 b7",
       {2320000, 2160000, 2080000, 2040000, 2120000, 2240000, 2200000, 2280000},
       "00011011"},
      // A run of 3 pictures presented 0.8 s late: those after it leave a
      // hole where it belongs.
      {"pictures after a run presented late", {2840000, 2880000, 2920000, 2160000, 2200000, 2240000}, "000000"},
      {"two pictures at one time", {2360000, 2040000, 2080000, 2080000, 2120000}, "01100"},
      {"a picture before where the presentation stood", {2360000, 2040000, 1960000, 2080000}, "0100"},
      {"a still after them: the next picture 3 s on", {2360000, 2040000, 5040000, 5080000}, "0100"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    int64_t fill = 2 * kSecond;
    std::vector<int64_t> ahead;
    std::string got;
    for (const int64_t pts : r.Pts) got += GoesOnInOrder(fill, ahead, 40000, pts) ? '1' : '0';
    EXPECT_EQ(got, r.InOrder);
  }
  // More past a hole than a decoder holds back: no order any more.
  int64_t fill = 2 * kSecond;
  std::vector<int64_t> ahead;
  for (int k = 0; k < 40; ++k) GoesOnInOrder(fill, ahead, 40000, 4 * kSecond + k * 40000);
  EXPECT_FALSE(GoesOnInOrder(fill, ahead, 40000, 2040000));
  EXPECT_EQ(fill, kNone);
}

TEST(TimeLineJudgement, DecodingTimesAMuxerMadeUp) {
  // Pictures 40 ms apart in groups of 50 from a keyframe (K), in decoding
  // order: a muxer that made their decoding times up a picture apart puts
  // the B-picture after each group's first P-picture back to where it is
  // presented, a picture back (M); an encoder's own times rise (W); a join
  // of two cuts steps back once, onto a picture presented at its decoding
  // time (J). Whether the stream's times count as made up after each group.
  const struct {
    const char* Case;
    std::string Groups;
    std::string MadeUp;
  } rows[] = {
      {"a player's muxer, every group", "MMMM", "1111"},
      {"a player's muxer, its first group without", "WMMM", "0111"},
      {"a player's muxer, one group in the middle without", "MMWMW", "11111"},
      {"an encoder's own times", "WWWW", "0000"},
      {"an encoder's own times joined in the third group", "WWJWW", "00000"},
      {"an encoder's own times joined in the second group", "WJWWW", "01100"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    TDecodingTimes times;
    std::string got;
    int64_t at = 10 * kSecond;
    for (const char group : r.Groups) {
      for (int k = 0; k < 50; ++k) {
        // K P B B ... in decoding order; the second picture is the P.
        int64_t dts = at + k * 40000, pts = dts + (k % 4 == 1 ? 120000 : 0);
        if (k == 0) pts += 40000;
        if (group == 'M' && k == 2) dts = pts = at + 40000;
        if (group == 'J' && k == 0) dts = pts = at - 80000;
        NoteDecodingTime(times, dts, pts, k == 0, 150000);
      }
      at += 50 * 40000;
      got += times.MadeUp ? '1' : '0';
    }
    EXPECT_EQ(got, r.MadeUp);
  }
}

TEST(TimeLineJudgement, AStreamsFirstPackets) {
  // Held from 20 s, the rest of the input at 5 s.
  const struct {
    const char* Case;
    int64_t Time;
    bool Overtaken, OverBound;
    TFirstPackets Verdict;
  } rows[] = {
      {"the next packet goes on from them", 20 * kSecond + 40000, false, false, TFirstPackets::Wait},
      {"the stream comes back near the rest", 5 * kSecond + 40000, false, false, TFirstPackets::Fault},
      {"a packet a little before them", 19 * kSecond, false, false, TFirstPackets::Wait},
      {"the stream went on from them for 2 s", 22 * kSecond, false, false, TFirstPackets::Start},
      {"for 1 s once the rest reached them", 21 * kSecond, true, false, TFirstPackets::Start},
      {"for 1 s before the rest reached them", 21 * kSecond, false, false, TFirstPackets::Wait},
      {"a packet without a time, the bound reached", kNone, false, true, TFirstPackets::Start},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    EXPECT_EQ(JudgeFirstPackets({20 * kSecond, 5 * kSecond, r.Overtaken, r.OverBound, r.Time}), r.Verdict);
  }
}

TEST(TimeLineJudgement, PacketsHeldAheadOfTheirStream) {
  // Held from 15 s to 15.2 s, the stream standing at 10 s.
  const struct {
    const char* Case;
    bool Early, Reached, ClockMayJump;
    int64_t Time, Dts;
    THeldAhead Verdict;
    // Where the rest of the input stood when the hold began, and stands.
    int64_t OthersThen = INT64_MIN, Others = INT64_MIN;
  } rows[] = {
      {"the stream goes on from where it stood", false, false, true, 10040000, 10040000, THeldAhead::Fault},
      {"the stream goes on from them", false, false, true, 15240000, 15240000, THeldAhead::Wait},
      {"for 2 s: moved, where the clock may jump", false, false, true, 17200000, 17200000, THeldAhead::Moved},
      {"for 2 s where the clock does not jump: not yet as far as they jumped", false, false, false, 17200000,
       17200000, THeldAhead::Wait},
      {"for 5 s where the clock does not jump", false, false, false, 20200000, 20200000, THeldAhead::Moved},
      {"reached by the rest, a picture without a decoding time", false, true, false, 15100000, kNone,
       THeldAhead::AsTheyAre},
      {"a packet without a time", false, false, true, kNone, kNone, THeldAhead::Wait},
      // The rest of the input beside where the stream stood, going on
      // behind them by their jump: their times are late, whatever the
      // stream's own packets go on for; its coming back proves it.
      {"for 5 s, the rest going on behind them by their jump", false, false, false, 20200000, 20200000,
       THeldAhead::Wait, 10 * kSecond, 15200000},
      {"the stream comes back, the rest behind them", false, false, false, 10240000, 10240000, THeldAhead::Fault,
       10 * kSecond, 10200000},
      // A still: the rest goes on through it and reaches the pictures after it.
      {"for 5 s, the rest having reached them", false, false, false, 20200000, 20200000, THeldAhead::Moved,
       15 * kSecond, 20200000},
      // The rest ended beside where the stream stood: it tells nothing.
      {"for 5 s, the rest ended where the stream stood", false, false, false, 20200000, 20200000, THeldAhead::Moved,
       10 * kSecond, 10 * kSecond},
      // Where the clock may jump the rest going on behind is the clock's
      // jump in this stream alone, judged as such once they are moved.
      {"for 2 s where the clock may jump, the rest behind them", false, false, true, 17200000, 17200000,
       THeldAhead::Moved, 10 * kSecond, 12200000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    THeldAheadEvidence e;
    e.HeldFrom = 15 * kSecond;
    e.HeldEnd = 15200000;
    e.HeldBase = 10 * kSecond;
    e.Early = r.Early;
    e.Reached = r.Reached;
    e.ClockMayJump = r.ClockMayJump;
    e.Time = r.Time;
    e.Dts = r.Dts;
    e.OthersThen = r.OthersThen;
    e.Others = r.Others;
    EXPECT_EQ(JudgeHeldAhead(e), r.Verdict);
  }
}

TEST(TimeLineJudgement, AJumpOneStreamTakesAlone) {
  // The pictures jumped 10 s on at 5 s; they went on 2.5 s from there.
  const struct {
    const char* Case;
    bool ClockMayJump, Other;
    int64_t OthersThen, Others;
    bool Alone;
  } rows[] = {
      {"the sound went on as far beside where they stood", true, false, 5 * kSecond, 7500000, true},
      {"the sound ended there", true, false, 5 * kSecond, 5 * kSecond, false},
      {"the sound reached them", true, false, 5 * kSecond, 15 * kSecond, false},
      {"the sound stood elsewhere when they jumped", true, false, 8 * kSecond, 10500000, false},
      {"a clock that does not jump", false, false, 5 * kSecond, 7500000, false},
      {"a stream's first packets", true, true, 5 * kSecond, 7500000, false},
      {"nothing else of the input", true, false, INT64_MIN, INT64_MIN, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    EXPECT_EQ(JumpedAlone({r.ClockMayJump, r.Other, 15 * kSecond, 5 * kSecond, r.OthersThen, r.Others, 17500000}),
              r.Alone);
  }
  // A jump shorter than the stream goes on before it is told: the pictures
  // jumped 1.5 s on at 5 s, the sound standing 0.16 s ahead of them; they
  // went on 2 s from there. The sound reaching them tells only by where it
  // stands then.
  const struct {
    const char* Case;
    int64_t OthersThen, Others;
    bool RestJumped, Alone;
  } shortJumps[] = {
      {"the sound kept its place behind them", 5160000, 7180000, false, true},
      {"the sound kept its place within a few packets", 5160000, 7300000, false, true},
      {"the sound went on past them as the stream waited", 5160000, 8400000, false, false},
      {"the sound stood beside them when they jumped (a still)", 6500000, 8500000, false, false},
      {"the sound took the same jump, held", 5160000, 5600000, true, true},
      {"the sound took the same jump, but stood elsewhere when they jumped", 8 * kSecond, 8400000, true, false},
  };
  for (const auto& r : shortJumps) {
    SCOPED_TRACE(r.Case);
    TJumpAloneEvidence e{true, false, 6500000, 5 * kSecond, r.OthersThen, r.Others, 8500000};
    e.Slack = 150000;
    e.RestJumped = r.RestJumped;
    EXPECT_EQ(JumpedAlone(e), r.Alone);
  }
}

TEST(TimeLineJudgement, TheSameJumpTakenByAnotherStream) {
  // The pictures jumped 2 s on from 6 s.
  const struct {
    const char* Case;
    int64_t OtherFrom, OtherBase;
    bool Same;
  } rows[] = {
      {"the sound 0.5 s later", 8500000, 6500000, true},
      {"the sound 0.5 s later, a packet's worth further", 8520000, 6500000, true},
      {"the sound from the same moment (a hole)", 8020000, 6020000, false},
      {"the sound 0.5 s later by another jump", 9500000, 6500000, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    EXPECT_EQ(TookTheSameJump(8 * kSecond, 6 * kSecond, r.OtherFrom, r.OtherBase, 150000), r.Same);
  }
}

TEST(TimeLineJudgement, AWrap) {
  // 33 bits of a 90 kHz clock: half a period is 47721.86 s.
  const int64_t half = 47721858844;
  const struct {
    const char* Case;
    int64_t Ahead;
    bool ClockMayJump;
    TWrap Wrap;
  } rows[] = {
      {"a second on", kSecond, true, TWrap::None},
      {"a whole period on, less where the stream started", 2 * half - 10 * kSecond, true, TWrap::Whole},
      {"half a period on where the clock does not jump", half + 40000, false, TWrap::Half},
      // The step back that leaves is the clock's, taken away as any.
      {"half a period on where it may", half + 40000, true, TWrap::Whole},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    EXPECT_EQ(JudgeWrap(r.Ahead, half, r.ClockMayJump, 150000), r.Wrap);
  }
  EXPECT_TRUE(PresentationWrapped(half + 80000, half));
  EXPECT_FALSE(PresentationWrapped(80000, half));
}

TEST(TimeLineJudgement, PacketsHeldAtTheInputsEnd) {
  const struct {
    const char* Case;
    int64_t HeldFrom, Reached, End;
    bool Reordered, Fault;
  } rows[] = {
      {"3 h ahead of where the rest ended, the header true", 3 * 3600 * kSecond, 10 * kSecond, 10 * kSecond, false,
       true},
      {"3 h ahead, the header written from them", 3 * 3600 * kSecond, 10 * kSecond, 3 * 3600 * kSecond, false, true},
      {"a still 20 s on, the header written from it", 30 * kSecond, 10 * kSecond, 31 * kSecond, false, false},
      {"a still 20 s on, the header true", 30 * kSecond, 10 * kSecond, 10 * kSecond, false, true},
      {"half a second on", 10500000, 10 * kSecond, 10 * kSecond, false, false},
      {"nothing else of the input", 30 * kSecond, INT64_MIN, 10 * kSecond, false, false},
      // A slideshow's B-pictures presented seconds out of their decoding
      // order, the sound and the duration read from it ending before them.
      {"a still's pictures out of their order, the end where the rest ended", 8 * kSecond, 5 * kSecond,
       5 * kSecond, true, false},
      {"pictures out of their order 3 h on", 3 * 3600 * kSecond, 5 * kSecond, 5 * kSecond, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    EXPECT_EQ(FaultAtEnd(r.HeldFrom, r.Reached, r.End, r.Reordered), r.Fault);
  }
}

}  // namespace
