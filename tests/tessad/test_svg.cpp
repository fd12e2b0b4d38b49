// The graphs as pure rendering: geometry, colours, grid, limit lines, time
// axis, curves and their endings, titles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tessad/svg.h"
#include "tests/tessad/graph_state.h"

namespace tessad::test {
namespace {

// Renders the graph of one logical sensor, 0 by default, into a fresh string.
std::string render(const State& st, int sensor = 0) {
  std::string out;
  render_svg(out, st, sensor);
  return out;
}

// The canvas is 557 by 220; the plot area is 512 wide from x 40 and 199 high from y 1, so there is
// one pixel column per history sample and plot y runs from 1 at the top to 200 at the bottom.
TEST(Svg, HeaderBackgroundGridAndLimitsOfARangeAroundZero) {
  auto st = graph_state();
  st->logical[0].limit_min = -1.0;
  st->logical[0].limit_max = 1.0;
  std::string svg = render(*st);

  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\"\n"
                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
                      "xmlns:ev=\"http://www.w3.org/2001/xml-events\"\n"
                      "version=\"1.1\" baseProfile=\"full\"\n"
                      "width=\"557\" height=\"220\" viewBox=\"0 0 557 220\">\n"
                      "<rect x=\"0\" y=\"0\" width=\"557\" height=\"220\" rx=\"0\" fill=\"#000000\" />\n"
                      "<rect x=\"40\" y=\"1\" width=\"512\" height=\"199\" rx=\"0\" fill=\"#000000\" />\n",
                      0),
            0u)
      << svg.substr(0, 600);
  // The document must end with the closing svg tag and a newline.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

  // lo -2, hi 2: step 1 (the integer part of 0.4 raised to 1), scale 49.75,
  // so 0 lies at 100.5; lines upwards from 0, then downwards, then the zero line.
  auto grid = [](const char* y) {
    return std::string("<line x1=\"39\" y1=\"") + y + "\" x2=\"552\" y2=\"" + y +
           "\" style=\"stroke:#404040;stroke-width:0.6;\" />\n";
  };
  // Worked through: 1 lies 49.75 above 100.5 at 50.75, and -1 lies the same distance below at
  // 150.25.
  auto p0 = svg.find(grid("100.50"));
  auto p1 = svg.find(grid("50.75"));
  auto pm1 = svg.find(grid("150.25"));
  ASSERT_NE(p0, std::string::npos);
  ASSERT_NE(p1, std::string::npos);
  ASSERT_NE(pm1, std::string::npos);
  EXPECT_LT(p0, p1);
  EXPECT_LT(p1, pm1);
  // Three grid lines at -1, 0 and 1, plus the zero line and the two limit lines; the range ends -2
  // and 2 get no grid line.
  EXPECT_EQ(count(svg, "<line x1=\"39\""), 3 + 1 + 2);
  // Axis labels sit 4 below their line, right-aligned at x 37, with one decimal and padded so that
  // 0.0 and -1.0 line up.
  EXPECT_TRUE(contains(svg, "<text x=\"37\" y=\"104.50\" text-anchor=\"end\" "
                            "style=\"font-size:8px;font-family:Arial;fill:#404040\"> 0.0</text>\n"));
  EXPECT_TRUE(contains(svg, "<text x=\"37\" y=\"154.25\" text-anchor=\"end\" "
                            "style=\"font-size:8px;font-family:Arial;fill:#404040\">-1.0</text>\n"));
  // The zero line is drawn again over its grid line, at width 1 instead of 0.6.
  EXPECT_TRUE(contains(svg, "<line x1=\"39\" y1=\"100.50\" x2=\"552\" y2=\"100.50\" "
                            "style=\"stroke:#404040;stroke-width:1;\" />\n"));
  // The limits in their colours.
  EXPECT_TRUE(contains(svg, "<line x1=\"39\" y1=\"150.25\" x2=\"552\" y2=\"150.25\" "
                            "style=\"stroke:#0000FF;stroke-width:1;\" />\n"));
  // limit_max is drawn red and limit_min blue, at the same y as the grid lines for 1 and -1.
  EXPECT_TRUE(contains(svg, "<line x1=\"39\" y1=\"50.75\" x2=\"552\" y2=\"50.75\" "
                            "style=\"stroke:#FF0000;stroke-width:1;\" />\n"));
}

TEST(Svg, SamplesAreClampedAndANoValueSampleLiesOnTheBottomLine) {
  auto st = graph_state();
  HistoryRing& h = st->history[0];
  h[1] = 1.0f;     // y 50.75
  h[2] = 100.0f;   // above the range: the top line
  h[3] = -100.0f;  // below the range: the bottom line
  std::string svg = render(*st);
  // Sample i is drawn at x 552 minus i with y to one decimal, so 50.75 prints as 50.8; the clamped
  // samples land on 1.0 and 200.0, and samples 0 and 4, left as graph_state made them, lie on the
  // bottom line.
  EXPECT_TRUE(contains(svg, "<g style=\"stroke:#FFFF00;stroke-width:1.75;fill:none\">\n"
                            "<polyline points=\"552.0,200.0 551.0,50.8 550.0, 1.0 549.0,200.0 548.0,200.0 "))
      << svg;
  // The last point is sample 511 at x 41, and a single polyline holds all 512 samples.
  EXPECT_TRUE(contains(svg, " 41.0,200.0\" stroke-dasharray=\"\" />\n</g>\n"));
  EXPECT_EQ(count(svg, "<polyline"), 1);
}

// Each case comment gives the tick spacing in samples; the tick after the newest one lies that
// many pixels left of 552, for example 552 - 20 = 532 at 60 s.
TEST(Svg, TimeAxisTicksAndLabelsFollowTheInterval) {
  struct Case {
    int interval;
    int lines;                        // vertical grid lines
    const char* second_x;             // x of the tick after the newest sample
    std::vector<const char*> labels;  // of ticks 1, 3, 5
  };
  const Case cases[] = {
      {60, 26, "532.00", {"  20m", "  60m", " 100m"}},  // every 20 samples (1200 s)
      {2, 35, "537.00", {"  30s", "  90s", " 150s"}},   // every 15 samples (30 s)
      {5, 43, "540.00", {"  60s", " 180s", " 300s"}},   // every 12 samples (60 s)
      {300, 9, "492.00", {"   5h", "  15h", "  25h"}},  // every 60 samples (5 h)
      {0, 0, nullptr, {}},                              // no seconds per sample, no time axis
      {-5, 0, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    auto st = graph_state();
    st->settings.historyinterval = static_cast<std::int16_t>(c.interval);
    std::string svg = render(*st);
    // Vertical grid lines are counted by their start at the plot top, y 1.
    EXPECT_EQ(count(svg, "\" y1=\"1\" x2=\""), c.lines);
    // Every second tick carries a label; the three other texts are present in every case, so they
    // are subtracted.
    EXPECT_EQ(count(svg, "</text>\n") - 3, static_cast<int>(c.lines / 2));
    if (c.lines == 0) continue;
    // A grid line stands at the newest sample's column, x 552, while the short tick marks run
    // below the plot from y 200 to 202.
    EXPECT_TRUE(contains(svg, "<line x1=\"552.00\" y1=\"1\" x2=\"552.00\" y2=\"200\" "
                              "style=\"stroke:#404040;stroke-width:0.6;\" />\n"));
    std::string x = c.second_x;
    EXPECT_TRUE(contains(svg, "<line x1=\"" + x + "\" y1=\"200\" x2=\"" + x +
                                  "\" y2=\"202\" style=\"stroke:#404040;stroke-width:1;\" />\n"));
    // Labels must appear in this order, each search starting where the previous one matched.
    std::size_t at = 0;
    for (const char* label : c.labels) {
      auto p = svg.find(std::string("style=\"font-size:8px;font-family:Arial;fill:#404040\">") + label + "</text>",
                        at);
      ASSERT_NE(p, std::string::npos) << label;
      at = p;
    }
  }
  auto st = graph_state();
  // In the default state the 20m label is written at x 527, five left of the 532 tick seen in the
  // 60-second case, and its x carries six decimals.
  EXPECT_TRUE(contains(render(*st), "<text x=\"527.000000\" y=\"209\" "
                                    "style=\"font-size:8px;font-family:Arial;fill:#404040\">  20m</text>\n"));
}

TEST(Svg, TitleRectangleAtOrBeyondTheLimits) {
  struct Case {
    double value;
    const char* rect;  // fill of the title rectangle, nullptr for none
  };
  // A value at or above limit_max gets the red rectangle, one at or below limit_min the blue one,
  // and one strictly between gets none; 25 and 10 show that both comparisons include equality.
  const Case cases[] = {{25.0, "#FF0000"}, {30.0, "#FF0000"}, {10.0, "#0000FF"}, {-3.0, "#0000FF"}, {20.0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto st = graph_state();
    st->settings.svg_include_values = 1;
    LogicalSensor& s = st->logical[0];
    s.value_float = c.value;
    std::snprintf(s.value_text, sizeof s.value_text, "%4.2f", c.value);
    s.limit_min = 10.0;
    s.limit_max = 25.0;
    std::string svg = render(*st);
    // The plot starts lower to leave room for the title.
    EXPECT_TRUE(contains(svg, "<rect x=\"40\" y=\"45\" width=\"512\" height=\"155\" rx=\"0\" fill=\"#000000\" />\n"));
    // The title rectangle is 553 by 41 at (2, 2), above the plot that now begins at 45.
    EXPECT_EQ(count(svg, "<rect x=\"2\" y=\"2\" width=\"553\" height=\"41\" rx=\"0\" fill=\""), c.rect ? 1 : 0);
    if (c.rect) {
      EXPECT_TRUE(contains(svg, std::string("<rect x=\"2\" y=\"2\" width=\"553\" height=\"41\" rx=\"0\" fill=\"") +
                                    c.rect + "\" />\n"));
    }
    // The title joins the sensor name, its value text as stored, and the deg.C suffix.
    EXPECT_TRUE(contains(svg, std::string("<text x=\"40\" y=\"29\" style=\"font-size:20px;font-family:Arial;"
                                          "fill:#FFFF00\">Kitchen: ") +
                                  s.value_text + " deg.C</text>\n"));
  }
}

TEST(Svg, SensorWithoutValueIsDrawnInGreys) {
  auto st = graph_state();
  st->settings.svg_include_values = 1;
  LogicalSensor& s = st->logical[0];
  s.value_float = korvex::VALUE_UNSET;
  std::strcpy(s.value_text, korvex::VALUE_UNSET_TEXT);
  std::string svg = render(*st);
  // With no value, the background, grid and curve all switch to greys, and no #404040 remains
  // anywhere in the document.
  EXPECT_TRUE(contains(svg, "<rect x=\"0\" y=\"0\" width=\"557\" height=\"220\" rx=\"0\" fill=\"#707070\" />\n"));
  EXPECT_TRUE(contains(svg, "style=\"stroke:#808080;stroke-width:0.6;\""));
  EXPECT_TRUE(contains(svg, "<g style=\"stroke:#808080;stroke-width:1.75;fill:none\">"));
  EXPECT_EQ(count(svg, "#404040"), 0);
  // Below limit_min: the dark low colour.
  EXPECT_TRUE(contains(svg, "<rect x=\"2\" y=\"2\" width=\"553\" height=\"41\" rx=\"0\" fill=\"#000080\" />\n"));
}

TEST(Svg, LineStylesGiveTheirDashEndings) {
  const std::pair<int, const char*> cases[] = {
      {0, "\" stroke-dasharray=\"\" />\n"},        {1, "\" stroke-dasharray=\"2,4\" />\n"},
      {2, "\" stroke-dasharray=\"20,4\" />\n"},    {3, "\" stroke-dasharray=\"20,4,2,4\" />\n"},
      {4, "\" stroke-dasharray=\"\" />\n"},        {-1, "\" stroke-dasharray=\"\" />\n"},
  };
  // Styles 0 to 3 select the four dash patterns; 4 and -1 lie outside them and end like style 0.
  for (auto [line, ending] : cases) {
    auto st = graph_state();
    st->logical[0].line = static_cast<std::int16_t>(line);
    EXPECT_TRUE(contains(render(*st), std::string(" 41.0,200.0") + ending + "</g>\n")) << line;
  }
}

TEST(Svg, MetaGraphDrawsItsSourcesWithTheirTitles) {
  auto st = graph_state();
  st->settings.svg_include_values = 1;
  const char* names[] = {"", "Hall", "Attic", "Cellar"};
  for (int k = 1; k <= 3; ++k) {
    LogicalSensor& m = st->logical[k];
    m.function = 1;
    std::strcpy(m.name, names[k]);
    m.value_float = 20.0 + k;
    std::snprintf(m.value_text, sizeof m.value_text, "%4.2f", m.value_float);
    m.limit_min = 0.0;
    m.limit_max = 22.0;
    st->history[k][0] = static_cast<float>(k);  // tells the curves apart
  }
  LogicalSensor& s = st->logical[0];
  s.meta_enabled = 1;
  s.meta = {1, 2, 200, 3};  // 200 lies outside the table and is left out
  // meta_line gives each source's dash style, slot for slot with meta; 7 lies outside 0 to 3 and
  // ends plain.
  s.meta_line = {1, 2, 0, 7};
  // Colours are stored without the '#', which the output adds; slot 2 gets none because its source
  // is left out.
  std::strcpy(s.meta_graph[0], "FF0000");
  std::strcpy(s.meta_graph[1], "00FF00");
  std::strcpy(s.meta_graph[3], "00FFFF");
  s.limit_min = -1.0;  // inside the range, but a meta graph has no limit lines
  s.limit_max = 1.0;
  std::string svg = render(*st);

  // Three curves, one for each source that lies inside the table.
  EXPECT_EQ(count(svg, "<polyline"), 3);
  EXPECT_EQ(count(svg, "<line x1=\"39\""), 3 + 1);  // grid and zero line, no limit lines
  // With the title the plot runs from 45 to 200: 1 lies at 83.75, 2 at the top.
  auto c1 = svg.find("<g style=\"stroke:#FF0000;stroke-width:1.75;fill:none\">\n<polyline points=\"552.0,"
                     "83.8 551.0,200.0");
  auto c2 = svg.find("<g style=\"stroke:#00FF00;stroke-width:1.75;fill:none\">\n<polyline points=\"552.0,45.0 ");
  auto c4 = svg.find("<g style=\"stroke:#00FFFF;stroke-width:1.75;fill:none\">\n<polyline points=\"552.0,45.0 ");
  ASSERT_NE(c1, std::string::npos) << svg;
  ASSERT_NE(c2, std::string::npos);
  ASSERT_NE(c4, std::string::npos);
  // Curves follow the order of the meta slots.
  EXPECT_LT(c1, c2);
  EXPECT_LT(c2, c4);
  EXPECT_NE(svg.find("stroke-dasharray=\"2,4\"", c1), std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray=\"20,4\"", c2), std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray=\"\"", c4), std::string::npos);  // style 7: the plain ending

  // One title line per drawn source, at its row; Attic (22) and Cellar (23),
  // at or above their limit 22, get the high rectangle.
  EXPECT_TRUE(contains(svg, "<text x=\"40\" y=\"8\" style=\"font-size:8px;font-family:Arial;fill:#FF0000\">"
                            "Hall: 21.00 deg.C</text>\n"));
  EXPECT_TRUE(contains(svg, "<rect x=\"2\" y=\"12\" width=\"553\" height=\"10\" rx=\"0\" fill=\"#FF0000\" />\n"
                            "<text x=\"40\" y=\"19\" style=\"font-size:8px;font-family:Arial;fill:#00FF00\">"
                            "Attic: 22.00 deg.C</text>\n"));
  EXPECT_TRUE(contains(svg, "<rect x=\"2\" y=\"34\" width=\"553\" height=\"10\" rx=\"0\" fill=\"#FF0000\" />\n"
                            "<text x=\"40\" y=\"41\" style=\"font-size:8px;font-family:Arial;fill:#00FFFF\">"
                            "Cellar: 23.00 deg.C</text>\n"));
  // The skipped slot keeps its row: titles sit at y 8, 19 and 41, eleven apart by slot index, and
  // y 30 stays unused.
  EXPECT_FALSE(contains(svg, "y=\"30\" style"));
  // Only Attic and Cellar get rectangles, 10 high and starting 7 above their text, since Hall's 21
  // is below its limit of 22.
  EXPECT_EQ(count(svg, "height=\"10\""), 2);
}

TEST(Svg, RangeWhollyBelowZeroKeepsItsGrid) {
  auto st = graph_state();
  st->logical[0].display_min = -30.0;  // lo -32, hi -8: step 2
  st->logical[0].display_max = -10.0;
  std::string svg = render(*st);
  // Labels stand at each step of 2 from -10 to -30 inside the display range; the widened ends -8
  // and -32 are left out.
  EXPECT_EQ(count(svg, "stroke-width:0.6;\" />\n<text x=\"37\""), 11);  // -10 .. -30
  EXPECT_TRUE(contains(svg, ">-10.0</text>"));
  EXPECT_TRUE(contains(svg, ">-30.0</text>"));
  EXPECT_FALSE(contains(svg, ">-8.0</text>"));
  // Zero lies outside the range, so the 11 grid lines are the only lines starting at x 39.
  EXPECT_EQ(count(svg, "<line x1=\"39\""), 11);  // no zero line
}

// Far from zero, the labels keep all their digits with one decimal, eleven of them at steps of 2.
TEST(Svg, RangeFarFromZeroOnlyDrawsWhatLiesInside) {
  auto st = graph_state();
  st->logical[0].display_min = 1.0e7;  // lo 9999998, hi 10000022: step 2
  st->logical[0].display_max = 1.0e7 + 20.0;
  std::string svg = render(*st);
  EXPECT_EQ(count(svg, "stroke-width:0.6;\" />\n<text x=\"37\""), 11);
  EXPECT_TRUE(contains(svg, ">10000000.0</text>"));
  EXPECT_TRUE(contains(svg, ">10000020.0</text>"));

  // Where a float can no longer count in steps of 2, the grid still ends.
  st->logical[0].display_min = 1.0e9;
  st->logical[0].display_max = 1.0e9 + 1000.0;
  svg = render(*st);
  EXPECT_LE(count(svg, "<text x=\"37\""), 64);
}

// Markup characters in the name, the value text and the colour come out as entities, both in text
// content and in the style attribute, so none of them can open a tag.
TEST(Svg, NamesValuesAndColoursAreEscaped) {
  auto st = graph_state();
  st->settings.svg_include_values = 1;
  LogicalSensor& s = st->logical[0];
  std::strcpy(s.name, "A<b>&\"c\"");
  std::strcpy(s.value_text, "1<2");
  std::strcpy(s.graph, "\"/><x ");
  std::string svg = render(*st);
  EXPECT_TRUE(contains(svg, ">A&lt;b&gt;&amp;&quot;c&quot;: 1&lt;2 deg.C</text>"));
  EXPECT_TRUE(contains(svg, "stroke:#&quot;/&gt;&lt;x ;stroke-width:1.75"));
  EXPECT_FALSE(contains(svg, "<b>"));
}

}  // namespace
}  // namespace tessad::test
