// Tests of the figures' lines: the heading from what runs, the gaps line, the freshness lines.
#include "ui/HostFiguresText.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/GapChart.h"

namespace tess {
namespace {

// Checks the words and the chart that describe a host's output, from structures filled in by hand,
// so no transport runs. Running makes the transport, the tests add the panel's choices and
// figures, and the resulting text is compared as a whole, by its start or by a single line.
// FirstLine cuts out the heading; for text without a line break find gives npos and substr returns
// it whole. The last test checks where the gap chart places its marks.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Sets the kind and the address only; the other fields keep their defaults until a test changes
// them.
TRunningTransport Running(TRunningTransport::TKind kind, const std::string& address) {
    TRunningTransport running;
    running.Kind = kind;
    running.Address = address;
    return running;
}

// sACN and Art-Net: what runs, the address to send from, and saved choices for the next start.
TEST(HostFiguresTextTest, LightingHeadingsSayWhatRunsAndThatNothingAcknowledges) {
    using K = TRunningTransport::TKind;
    struct Case {
        K kind;
        std::int32_t first;
        const char* sendFrom;
        bool missing;
        bool differ;
        // Compared as a prefix, so a row may stop in the middle of a line, as "Packets sent" does.
        const char* lines;  // the heading and the line after it
    };
    const Case cases[] = {
        {K::Sacn, 1, "", false, false,
         "Host A: sACN universes 1 and 2 to 198.51.100.50, unicast; no acknowledgement in this "
         "protocol\nPackets sent 0/s (two universes a frame)"},
        {K::SacnMulticast, 257, "", false, false,
         "Host A: sACN universes 257 and 258 to 239.255.1.1 and 239.255.1.2, multicast; no "
         "acknowledgement in this protocol\nPackets sent"},
        {K::ArtNet, 0, "198.18.0.1", false, false,
         "Host A: Art-Net universes 0 and 1 to 198.51.100.50, unicast; no acknowledgement in this "
         "protocol\nSending from 198.18.0.1\n"},
        {K::Sacn, 5, "198.18.0.1", true, true,
         "Host A: sACN universes 5 and 6 to 198.51.100.50, unicast; no acknowledgement in this "
         "protocol; the saved output choices are used from the next start\nSending from "
         "198.18.0.1: that address is not on this computer, so nothing is sent\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TRunningTransport running = Running(c.kind, "198.51.100.50");
        running.FirstUniverse = c.first;
        running.SendFrom = c.sendFrom;
        running.SendFromMissing = c.missing;
        running.ChoicesDiffer = c.differ;
        // The panel says TCP in every row, yet no lighting heading announces a change to TCP: the
        // note about saved choices follows ChoicesDiffer.
        const std::string text = HostFiguresText('A', running, {"198.51.100.50", true}, {});
        // rfind with position 0 can match only at the start, so this tests that the text begins
        // with the expected lines.
        EXPECT_EQ(text.rfind(c.lines, 0), 0u) << text;
        // Nothing is acknowledged in these protocols, so there is no round trip to show.
        EXPECT_EQ(text.find("Round trip"), std::string::npos);
    }
    // TCP too says the saved choices wait for the next start.
    TRunningTransport tcp = Running(K::Tcp, "127.0.0.71");
    tcp.ChoicesDiffer = true;
    EXPECT_EQ(FirstLine(HostFiguresText('A', tcp, {"127.0.0.71", true}, {})),
              "Host A: 127.0.0.71 (TCP); the saved output choices are used from the next start");
}

TEST(HostFiguresTextTest, TheHeadingNamesWhatRunsAndWhatThePanelWouldChange) {
    using K = TRunningTransport::TKind;
    struct Case {
        TRunningTransport running;
        THostPanelEndpoint panel;
        const char* heading;
    };
    // When the panel agrees with what runs, the heading has the short form. Otherwise it keeps the
    // running kind and address and names only what differs: the address, the protocol or both.
    // With nothing running, the panel supplies both.
    const Case cases[] = {
        {Running(K::Tcp, "127.0.0.71"), {"127.0.0.71", true}, "Host A: 127.0.0.71 (TCP)"},
        {Running(K::Udp, "127.0.0.71"), {"127.0.0.71", false}, "Host A: 127.0.0.71 (UDP)"},
        {Running(K::Tcp, "127.0.0.71"), {"127.0.0.72", true},
         "Host A: TCP to 127.0.0.71; the new address is used from the next start"},
        {Running(K::Tcp, "127.0.0.71"), {"127.0.0.71", false},
         "Host A: TCP to 127.0.0.71; UDP is used from the next start"},
        {Running(K::Tcp, "127.0.0.71"), {"127.0.0.72", false},
         "Host A: TCP to 127.0.0.71; UDP and the new address are used from the next start"},
        {Running(K::Udp, "127.0.0.71"), {"127.0.0.71", true},
         "Host A: UDP to 127.0.0.71; TCP is used from the next start"},
        {Running(K::None, ""), {"127.0.0.71", true}, "Host A: 127.0.0.71 (TCP); no transport runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        const std::string text = HostFiguresText('A', c.running, c.panel, {});
        EXPECT_EQ(FirstLine(text), c.heading);
        // The lines below are in the words of the transport that runs.
        const bool tcp = c.running.Kind == K::None ? c.panel.Tcp : c.running.Kind == K::Tcp;
        // The line break has to be found exactly where the heading ends, so the count of what was
        // sent is the second line and not merely somewhere below.
        EXPECT_EQ(text.find(tcp ? "\nFrames sent " : "\nDatagrams sent "), FirstLine(text).size());
    }
}

TEST(HostFiguresTextTest, TheGapsLineHasMedianP99LargestAndLate) {
    THostFiguresSnapshot figures;
    const TRunningTransport tcp = Running(TRunningTransport::TKind::Tcp, "127.0.0.71");
    // The snapshot is still at its defaults here, with no gaps counted, so the line says so
    // instead of showing zeros as measurements.
    const std::string none = HostFiguresText('B', tcp, {"127.0.0.71", true}, figures);
    EXPECT_NE(none.find("\nGaps: none in the last 10 s\n"), std::string::npos) << none;
    figures.Gaps = 500;
    figures.MedianGapUs = 20'000;
    // Figures are kept in microseconds and shown in milliseconds with one decimal: 21,349 becomes
    // 21.3.
    figures.P99GapUs = 21'349;
    figures.MaxGapUs = 24'900;
    figures.LateGaps = 0;
    const std::string text = HostFiguresText('B', tcp, {"127.0.0.71", true}, figures);
    EXPECT_NE(text.find("\nGaps 20.0 ms median, 21.3 ms p99, 24.9 ms largest, 0 late (10 s)\n"),
              std::string::npos)
        << text;
}

TEST(HostFiguresTextTest, TheFreshnessLines) {
    struct Case {
        TUniverseFreshness freshness;
        const char* line;
    };
    // Ages are in milliseconds and are cut, not rounded: 2,345 shows as 2.3 s, and 75,900 as 75 s,
    // without a decimal and not as 76. An age of -1 means never written, which sets such a
    // universe apart from one that was written and is now empty.
    const Case cases[] = {
        {{true, 512, 0}, "Universe 1: 512 channels, changed 0.0 s ago"},
        {{true, 1, 2345}, "Universe 1: 1 channel, changed 2.3 s ago"},
        {{true, 16, 75'900}, "Universe 1: 16 channels, changed 75 s ago"},
        {{false, 0, -1}, "Universe 1: empty, nothing written yet"},
        {{false, 0, 1'500}, "Universe 1: empty, changed 1.5 s ago"},
    };
    for (const Case& c : cases) EXPECT_EQ(UniverseFreshnessText(1, c.freshness), c.line);

    const TUniverseFreshness full{true, 512, 100};
    const TUniverseFreshness empty{};
    EXPECT_EQ(HostInputText(1, "DMX1-DMX2", full, empty),
              "Universe 1: 512 channels, changed 0.1 s ago\nUniverse 2: empty, nothing written yet");
    // Empty and full are swapped against the call above, so a mix-up of the two universes would
    // show.
    EXPECT_EQ(HostInputText(7, "DMX7-DMX8", empty, full),
              "Universe 7: empty, nothing written yet\nUniverse 8: 512 channels, changed 0.1 s ago");
    // First universe 0 means the selection has no universes; the item's text then decides between
    // a test pattern and nothing selected, whatever the freshness values say.
    EXPECT_EQ(HostInputText(0, "RND", full, full), "No universes: RND is a test pattern");
    EXPECT_EQ(HostInputText(0, "", full, full), "No universes: nothing selected");
}

TEST(HostFiguresTextTest, AViewIsHeadedByItsHostsLetterAndAViewOfNoHostHasNoLines) {
    THostMonitorView view;
    // Hosts are numbered from 1, so 2 gives the letter B.
    view.Figures.Host = 2;
    view.Figures.Running.Kind = TRunningTransport::TKind::Udp;
    view.Figures.Running.Address = "127.0.0.72";
    view.Figures.Panel = {"127.0.0.72", false};
    view.SelectionItem = "RND";
    const std::string figures = HostFiguresText(view.Figures);
    EXPECT_EQ(figures, HostFiguresText('B', view.Figures.Running, view.Figures.Panel, {}));
    EXPECT_EQ(HostMonitorText(view), figures + "\nNo universes: RND is a test pattern");
    // Numbers that stand for no host give empty text from both functions, without even the line
    // about universes.
    for (const int host : {0, 5, -1}) {
        view.Figures.Host = host;
        EXPECT_EQ(HostFiguresText(view.Figures), "") << host;
        EXPECT_EQ(HostMonitorText(view), "") << host;
    }
}

TEST(GapChartTest, MarksRunFromOldAtTheLeftToNewAtTheRightOverThreeTicks) {
    THostGapSamples gaps;
    gaps.TickUs = 20'000;
    // Each sample is an age and a gap, both in µs. X falls with age: 5 s of 10 s lands at 200 of
    // 400. Y falls as the gap grows: 20 ms of 60 ms is 20 pixels up from 60, so 40.
    gaps.Samples = {{10'000'000, 20'000}, {5'000'000, 60'000}, {0, 200'000}, {0, 0}};
    // 401 x 61: x 0..400 over 10 s, y 60 (0 ms) .. 0 (60 ms).
    const TGapChart chart = LayOutGapChart(gaps, 401, 61);
    // Three ticks of 20,000 µs make the top of the chart.
    EXPECT_EQ(chart.TopUs, 60'000);
    EXPECT_EQ(chart.TickY, 40);
    ASSERT_EQ(chart.Marks.size(), 4u);
    EXPECT_EQ(chart.Marks[0].X, 0);
    EXPECT_EQ(chart.Marks[0].Y, 40);
    // A gap of exactly one tick is on time; the next mark, at three ticks, is late.
    EXPECT_FALSE(chart.Marks[0].Late);
    EXPECT_EQ(chart.Marks[1].X, 200);
    EXPECT_EQ(chart.Marks[1].Y, 0);
    EXPECT_TRUE(chart.Marks[1].Late);
    EXPECT_EQ(chart.Marks[2].X, 400);
    EXPECT_EQ(chart.Marks[2].Y, 0);  // larger than the chart: at its top
    EXPECT_EQ(chart.Marks[3].Y, 60);
    // Without ticks: 60 ms high, no tick line, nothing late.
    gaps.TickUs = 0;
    const TGapChart untimed = LayOutGapChart(gaps, 401, 61);
    EXPECT_EQ(untimed.TickY, -1);
    EXPECT_FALSE(untimed.Marks[1].Late);
    // A chart without width gets no marks, although there are samples.
    EXPECT_TRUE(LayOutGapChart(gaps, 0, 61).Marks.empty());
}

}  // namespace
}  // namespace tess
