// The service window's logic, without a window: tick spacing, the plot's mapping, contact
// colours, the head and the layout, and the latency figures and texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/latency_stats.h"
#include "view/contact_level.h"
#include "view/head_geometry.h"
#include "view/latency_rows.h"
#include "view/plot_axes.h"
#include "view/service_layout.h"

namespace {

using namespace emulator;
using namespace emulator::view;
using testing::ElementsAre;
using testing::HasSubstr;

// Checks the service window's pure functions by value and its stateful helpers by call sequence.
// Where one input gives one answer, a table of cases runs through a parameterised fixture.
// Geometry is checked mostly as relations between the returned points and rectangles, repeated for
// several window sizes, so the exact proportions can change without breaking the tests.
// LatencyStats and CountRate keep state between calls, so each expectation on them depends on the
// lines above it and the order must stay.
struct StepCase {
    double span;
    int maxIntervals;
    double step;
};

class TickStep : public testing::TestWithParam<StepCase> {};

TEST_P(TickStep, IsTheSmallestRoundStepThatFits) {
    // The expected steps are 1, 2.5 or 5 times a power of ten. A span of 60 in at most 25
    // intervals needs a step of at least 2.4, which rounds up to 2.5; in at most 7 it needs about
    // 8.6, which gives 10.
    EXPECT_DOUBLE_EQ(niceTickStep(GetParam().span, GetParam().maxIntervals), GetParam().step);
}

// A step of 0 is the answer when no step can fit: an empty, negative or infinite span, or no
// intervals at all. With one interval, a span of 60 jumps to 100, because 50 would already need
// two.
INSTANTIATE_TEST_SUITE_P(
    Table, TickStep,
    testing::Values(StepCase{1.0, 4, 0.25}, StepCase{1.0, 2, 0.5}, StepCase{60.0, 6, 10.0},
                    StepCase{60.0, 7, 10.0}, StepCase{60.0, 12, 5.0}, StepCase{60.0, 25, 2.5},
                    StepCase{60.0, 1, 100.0}, StepCase{0.5, 5, 0.1}, StepCase{0.0, 4, 0.0},
                    StepCase{1.0, 0, 0.0}, StepCase{-5.0, 4, 0.0},
                    StepCase{std::numeric_limits<double>::infinity(), 4, 0.0}));

TEST(PlotTicks, IncludeBothEndsWhenTheyAreMultiples) {
    // ElementsAre compares doubles exactly, which works here because 0.25 and 10 and their
    // multiples have exact binary forms.
    EXPECT_THAT(ticksIn(0.0, 1.0, 0.25), ElementsAre(0.0, 0.25, 0.5, 0.75, 1.0));
    EXPECT_THAT(ticksIn(-60.0, 0.0, 10.0), ElementsAre(-60, -50, -40, -30, -20, -10, 0));
    // Ticks are multiples of the step, not offsets from the start of the range: from 0.1 the first
    // tick is 0.25, not 0.35.
    EXPECT_THAT(ticksIn(0.1, 0.9, 0.25), ElementsAre(0.25, 0.5, 0.75));
    EXPECT_TRUE(ticksIn(1.0, 0.0, 0.25).empty());
    // niceTickStep returns 0 for a useless span, so a zero step has to give an empty list here and
    // not an endless one.
    EXPECT_TRUE(ticksIn(0.0, 1.0, 0.0).empty());
    EXPECT_EQ(timeTickLabel(0.0), "now");
    EXPECT_EQ(timeTickLabel(-10.0), "-10 s");
    EXPECT_EQ(timeTickLabel(-2.5), "-2.5 s");
}

// A 600 x 100 plot of the last minute: 10 px a second, 100 px for the whole score range.
PlotFrame minuteFrame() {
    // Only the area and the left end in time are set. That 0 s lies at the right edge and that
    // values run from 0 to 1 comes from PlotFrame itself, and the tests below rely on both.
    PlotFrame frame;
    frame.area = {50.0f, 20.0f, 600.0f, 100.0f};
    frame.firstSecond = -60.0;
    return frame;
}

TEST(PlotFrame, PutsNowAtTheRightAndHighValuesAtTheTop) {
    const PlotFrame frame = minuteFrame();
    const Point now = frame.at(0.0, 1.0);
    const Point oldest = frame.at(-60.0, 0.0);
    // Halfway in both directions: 30 s after the left edge is 50 + 30 * 10 = 350, and half the
    // height down is 20 + 50 = 70. Window y grows downwards, so the value 1 has the smaller y.
    const Point middle = frame.at(-30.0, 0.5);
    EXPECT_FLOAT_EQ(now.x, 650.0f);
    EXPECT_FLOAT_EQ(now.y, 20.0f);
    EXPECT_FLOAT_EQ(oldest.x, 50.0f);
    EXPECT_FLOAT_EQ(oldest.y, 120.0f);
    EXPECT_FLOAT_EQ(middle.x, 350.0f);
    EXPECT_FLOAT_EQ(middle.y, 70.0f);
}

TEST(PlotFrame, HistoryEndsAtNowKeepsTheLastMinuteAndClampsValues) {
    const PlotFrame frame = minuteFrame();
    // Two minutes of samples a second apart: the older minute falls off the left edge.
    std::vector<float> samples(121, 0.5f);
    samples.back() = 2.0f;                        // above the range
    samples[samples.size() - 2] = std::nanf("");  // not a number
    samples[samples.size() - 61] = -1.0f;         // at the left edge, below
    const std::vector<Point> line = historyLine(frame, samples, 1.0);
    // The newest sample, index 120, is at 0 s, so index 60 is exactly at -60 s and still counts.
    // Indices 60 to 120 make 61 points.
    ASSERT_EQ(line.size(), 61u);
    EXPECT_FLOAT_EQ(line.front().x, 50.0f);
    EXPECT_FLOAT_EQ(line.front().y, 120.0f);
    EXPECT_FLOAT_EQ(line.back().x, 650.0f);
    EXPECT_FLOAT_EQ(line.back().y, 20.0f);
    // line[k] comes from samples[60 + k], so line[59] is the NaN. It is drawn at the bottom like a
    // zero, which keeps NaN out of the coordinates; line[30] is an untouched 0.5.
    EXPECT_FLOAT_EQ(line[59].y, 120.0f);
    EXPECT_FLOAT_EQ(line[30].y, 70.0f);
    EXPECT_TRUE(historyLine(frame, {}, 1.0).empty());
    // A zero here gives the samples no usable timing, so there is no line, just as with no
    // samples.
    EXPECT_TRUE(historyLine(frame, samples, 0.0).empty());
}

struct ContactCase {
    int horseshoe;
    double secondsSinceMessage;
    ContactLevel level;
    const char* word;
};

class Contact : public testing::TestWithParam<ContactCase> {};

TEST_P(Contact, LevelFollowsTheHorseshoeWhileFresh) {
    const ContactLevel level = contactLevel(GetParam().horseshoe, GetParam().secondsSinceMessage);
    EXPECT_EQ(level, GetParam().level);
    EXPECT_STREQ(contactWord(level), GetParam().word);
}

// Age decides before the horseshoe value: at 1.5 s both a good 1 and an off 4 turn Unknown, and so
// does a negative age. The table puts the limit somewhere between 0.2 s and 1.5 s. Among fresh
// values, 100 counts as Off like 4, while 0 and below are Unknown.
INSTANTIATE_TEST_SUITE_P(Table, Contact,
                         testing::Values(ContactCase{1, 0.2, ContactLevel::Good, "good"},
                                         ContactCase{2, 0.2, ContactLevel::Fair, "fair"},
                                         ContactCase{3, 0.2, ContactLevel::Fair, "fair"},
                                         ContactCase{4, 0.2, ContactLevel::Off, "off"},
                                         ContactCase{100, 0.0, ContactLevel::Off, "off"},
                                         ContactCase{0, 0.2, ContactLevel::Unknown, "unknown"},
                                         ContactCase{-3, 0.2, ContactLevel::Unknown, "unknown"},
                                         ContactCase{1, -1.0, ContactLevel::Unknown, "unknown"},
                                         ContactCase{1, 1.5, ContactLevel::Unknown, "unknown"},
                                         ContactCase{4, 1.5, ContactLevel::Unknown, "unknown"}));

// A plain TEST may share its name with the fixture above because the parameterised suite is
// registered as Table/Contact.
TEST(Contact, EveryLevelHasItsOwnColour) {
    std::set<std::tuple<int, int, int>> colours;
    for (const ContactLevel level :
         {ContactLevel::Unknown, ContactLevel::Good, ContactLevel::Fair, ContactLevel::Off}) {
        const Rgb c = contactColour(level);
        colours.insert({c.r, c.g, c.b});
    }
    // The set drops duplicates, so two levels sharing a colour would leave fewer than four
    // entries. Tuples are used because a set needs an ordering.
    EXPECT_EQ(colours.size(), 4u);
    const Rgb good = contactColour(ContactLevel::Good);
    const Rgb off = contactColour(ContactLevel::Off);
    EXPECT_GT(good.g, good.r);  // green
    EXPECT_GT(off.r, off.g);    // red
}

const std::vector<std::pair<float, float>> kWindowSizes = {
    {1000.0f, 740.0f}, {640.0f, 480.0f}, {1920.0f, 1080.0f}, {800.0f, 1200.0f}};

TEST(HeadShape, FitsItsAreaWithTheSensorsInPlace) {
    for (const auto& [width, height] : kWindowSizes) {
        // The sizes make both directions the tight one. 1920 x 1080 gives an area of 768 x 540,
        // where the height limits the radius (540 / 2.2 is about 245, against 768 / 2.5 = 307);
        // 800 x 1200 gives 320 x 600, where the width does.
        const Rect area{10.0f, 40.0f, width * 0.4f, height * 0.5f};
        const HeadShape head = headShapeIn(area);
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        // With a zero radius the bounds checks below would pass for a head that can't be seen, so
        // the test stops here.
        ASSERT_GT(head.radius, 0.0f);
        // The head with its nose, ears and sensors stays inside the area.
        EXPECT_GE(head.centre.x - 1.25f * head.radius, area.x - 0.01f);
        EXPECT_LE(head.centre.x + 1.25f * head.radius, area.right() + 0.01f);
        // The nose points up, so the head needs 1.2 radii above its centre but just one below. The
        // 0.01 allows for float rounding.
        EXPECT_GE(head.centre.y - 1.2f * head.radius, area.y - 0.01f);
        EXPECT_LE(head.centre.y + 1.0f * head.radius, area.bottom() + 0.01f);
        // Seen from above, nose up: TP9, AF7 on the wearer's left, AF8, TP10 on the right,
        // the forehead sensors in front of the ear sensors, mirror images of each other.
        const auto& s = head.sensors;
        EXPECT_LT(s[0].x, s[1].x);
        EXPECT_LT(s[1].x, head.centre.x);
        EXPECT_GT(s[2].x, head.centre.x);
        EXPECT_LT(s[2].x, s[3].x);
        // A smaller y is further up the window, which is towards the nose.
        EXPECT_LT(s[1].y, s[0].y);
        EXPECT_FLOAT_EQ(s[1].y, s[2].y);
        EXPECT_FLOAT_EQ(head.centre.x - s[0].x, s[3].x - head.centre.x);
        for (const Point& sensor : s) {
            EXPECT_GE(sensor.x - head.sensorRadius, area.x);
            EXPECT_LE(sensor.x + head.sensorRadius, area.right());
        }
    }
    // An area without size gives a radius of exactly 0, which a caller can test for.
    EXPECT_EQ(headShapeIn({0.0f, 0.0f, 0.0f, 0.0f}).radius, 0.0f);
}

TEST(ServiceLayout, PartsStayInsideTheWindowApartAndPlotsAlike) {
    for (const auto& [width, height] : kWindowSizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const ServiceLayout layout = serviceLayout(width, height, 30.0f);
        const Rect window{0.0f, 0.0f, width, height};
        std::vector<Rect> parts = {layout.head, layout.latency, layout.controls};
        // The plots follow the three fixed parts, so parts 3 to 5 in a failure message are the
        // plots from top to bottom.
        parts.insert(parts.end(), layout.plots.begin(), layout.plots.end());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(window.contains(parts[i])) << "part " << i;
            EXPECT_GT(parts[i].width, 0.0f) << "part " << i;
            EXPECT_GT(parts[i].height, 0.0f) << "part " << i;
            // Starting at i + 1 checks each pair once and keeps a part from being compared with
            // itself.
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                EXPECT_FALSE(parts[i].overlaps(parts[j])) << "parts " << i << " and " << j;
            }
        }
        // The 30 passed to serviceLayout is the height of a text line: the controls must have room
        // for kControlLines of them and the latency part for eight.
        EXPECT_GE(layout.controls.height, kControlLines * 30.0f);
        EXPECT_GE(layout.latency.height, 8.0f * 30.0f);
        EXPECT_FLOAT_EQ(layout.plots[0].height, layout.plots[1].height);
        EXPECT_FLOAT_EQ(layout.plots[1].height, layout.plots[2].height);
        EXPECT_LT(layout.plots[0].bottom(), layout.plots[1].y);
        EXPECT_LT(layout.plots[1].bottom(), layout.plots[2].y);
        // Contact is the first thing to see: the head gets a good part of the width.
        EXPECT_GE(layout.head.width, 0.35f * width);
    }
}

TEST(ServiceLayout, TooSmallAWindowGetsEmptyPartsNotNegativeOnes) {
    // The first window is lower than two text lines, the second has no size, and the third has a
    // negative width with a usable height. Only the signs of the sizes are checked, not where the
    // parts lie.
    for (const auto& [width, height] :
         std::vector<std::pair<float, float>>{{50.0f, 40.0f}, {0.0f, 0.0f}, {-10.0f, 300.0f}}) {
        const ServiceLayout layout = serviceLayout(width, height, 30.0f);
        for (const Rect& part : {layout.head, layout.latency, layout.controls, layout.plots[0],
                                 layout.plots[1], layout.plots[2]}) {
            EXPECT_GE(part.width, 0.0f);
            EXPECT_GE(part.height, 0.0f);
        }
    }
}

TEST(LatencyStats, SummarisesTheRecentWindow) {
    LatencyStats stats;
    EXPECT_EQ(stats.summary().samples, 0u);
    // -1 stands for no figure yet; millisecondsText shows it as a dash.
    EXPECT_EQ(stats.summary().medianMs, -1.0);
    // 1..100 ms, shuffled by a stride; then what is not a time.
    for (int i = 0; i < 100; ++i) {
        // 37 and 100 share no factor, so i * 37 % 100 takes each value from 0 to 99 once: 1, 38,
        // 75, 12 and so on. The figures thus can't rely on input that is already sorted.
        stats.add(static_cast<double>((i * 37) % 100 + 1));
    }
    // These three must leave no trace: the count stays 100 and the last time stays 64, from 3663 %
    // 100 + 1. An infinity let in would become the worst time.
    stats.add(-1.0);
    stats.add(std::nan(""));
    stats.add(std::numeric_limits<double>::infinity());
    LatencySummary s = stats.summary();
    EXPECT_EQ(s.samples, 100u);
    EXPECT_EQ(s.lastMs, static_cast<double>((99 * 37) % 100 + 1));
    // With an even count the median is the upper of the two middle values, 51, and not their mean
    // of 50.5.
    EXPECT_EQ(s.medianMs, 51.0);
    EXPECT_EQ(s.p99Ms, 100.0);
    EXPECT_EQ(s.worstMs, 100.0);
    // The window keeps the last 256: a worst case older than that is gone.
    for (std::size_t i = 0; i < LatencyStats::kWindow; ++i) {
        stats.add(2.0);
    }
    s = stats.summary();
    // samples counts each accepted time since the start, not just those still in the window, while
    // the other figures come from the window alone.
    EXPECT_EQ(s.samples, 100u + LatencyStats::kWindow);
    EXPECT_EQ(s.worstMs, 2.0);
    EXPECT_EQ(s.medianMs, 2.0);
}

struct MsCase {
    double ms;
    const char* text;
};

class Milliseconds : public testing::TestWithParam<MsCase> {};

TEST_P(Milliseconds, KeepTheDigitsAReaderCanUse) {
    EXPECT_EQ(millisecondsText(GetParam().ms), GetParam().text);
}

// Digits shrink as the time grows: two decimals at 0.0834, one at 3.44, none from 52.4 up. The
// exact switching points are not pinned. -1 and NaN both mean there is no figure.
INSTANTIATE_TEST_SUITE_P(Table, Milliseconds,
                         testing::Values(MsCase{0.0834, "0.08"}, MsCase{3.44, "3.4"},
                                         MsCase{52.4, "52"}, MsCase{1234.0, "1234"},
                                         MsCase{-1.0, "-"}, MsCase{std::nan(""), "-"}));

TEST(LatencyRows, NameEachStageInTheOrderAPacketPassesThem) {
    OscSnapshot osc;
    // One figure per OSC stage is enough: fields left unset keep their default and must appear as
    // a dash, as the median of row 0 does.
    osc.inSocket.lastMs = 0.05;
    osc.readToBoard.medianMs = 0.2;
    osc.betweenArrivals.p99Ms = 120.0;
    DeliveryDelay delivery;
    delivery.lastMs = 12.0;
    delivery.medianMs = 48.0;
    delivery.p99Ms = 98.0;
    delivery.samples = 37;
    const std::vector<LatencyRow> rows = latencyRows(osc, delivery);
    // An ASSERT, because the lines below index the rows and would read past the end of a shorter
    // list.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].stage, "in the socket");
    EXPECT_EQ(rows[0].last, "0.05");
    EXPECT_EQ(rows[0].median, "-");
    EXPECT_EQ(rows[1].stage, "read -> board");
    EXPECT_EQ(rows[1].median, "0.20");
    EXPECT_EQ(rows[2].stage, "in -> garden");
    EXPECT_EQ(rows[2].last, "12");
    EXPECT_EQ(rows[2].median, "48");
    EXPECT_EQ(rows[2].p99, "98");
    EXPECT_EQ(rows[2].worst, "-");
    EXPECT_EQ(rows[3].stage, "between packets");
    EXPECT_EQ(rows[3].p99, "120");
}

TEST(LatencyNotes, StateTheSmoothingDelayAndTheRates) {
    // Exponential smoothing reaches 1 - 1/e, about 63 %, after one time constant and about 95 %
    // after three, hence 3 * 2 s = 6 s and 3 * 0.3 s = 0.9 s.
    EXPECT_EQ(smoothingText(2.0), "smoothing 2 s: 63 % in 2 s, 95 % in 6 s");
    EXPECT_EQ(smoothingText(0.3), "smoothing 0.3 s: 63 % in 0.3 s, 95 % in 0.9 s");
    EXPECT_THAT(smoothingText(0.0), HasSubstr("smoothing off"));
    // The send rate keeps one decimal, so 9.96 rounds to 10.0; the message rate is a whole number.
    EXPECT_EQ(sendRateText(9.96), "sent 10.0 states/s with new input");
    EXPECT_EQ(messageRateText(50.2), "got 50 OSC messages/s");
}

TEST(CountRate, CountsOverWholeSeconds) {
    CountRate rate;
    // The first call only sets the starting time and count, so there is no rate yet.
    EXPECT_EQ(rate.update(10.0, 100), 0.0);
    EXPECT_EQ(rate.update(10.5, 105), 0.0);  // not a second yet
    EXPECT_DOUBLE_EQ(rate.update(11.0, 112), 12.0);
    // Only 0.4 s into the new window, so the last rate stands and the window still starts at 11.0
    // with 112.
    EXPECT_DOUBLE_EQ(rate.update(11.4, 118), 12.0);
    // 132 - 112 = 20 in the two seconds since 11.0; the call at 11.4 did not move the start.
    EXPECT_DOUBLE_EQ(rate.update(13.0, 132), 10.0);  // two seconds since the last window
    EXPECT_DOUBLE_EQ(rate.update(13.5, 5), 10.0);    // a counter that went back starts over
    // The restart took both time and count from the call at 13.5: 25 - 5 = 20 in one second. The
    // old rate was shown until then.
    EXPECT_DOUBLE_EQ(rate.update(14.5, 25), 20.0);
}

}  // namespace
