// The graphs: pure rendering from the settings, the logical sensors and the
// history, then each text put into place under /tmp/svg.
#include "tessad/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/log.h"
#include "tessad/markup.h"
#include "tessad/settings.h"
#include "tessad/state.h"

namespace tessad {
namespace {

// Left margin of the plot area and the x where the grid lines start.
constexpr int kPlotLeft = 40;
constexpr int kGridLeft = 39;
constexpr int kLabelRight = 37;
// The grid step is a tenth of the range, so a range holds about ten lines;
// the cap only guards against ranges no float can step through.
constexpr int kMaxGridLines = 64;

// Dash endings of the polyline by line style; a style outside 0..3 gets the
// plain one, so the element is always closed.
constexpr const char* kDashEnding[] = {
    "\" stroke-dasharray=\"\" />\n",
    "\" stroke-dasharray=\"2,4\" />\n",
    "\" stroke-dasharray=\"20,4\" />\n",
    "\" stroke-dasharray=\"20,4,2,4\" />\n",
};

struct Colours {
  std::string background, grid, graph, low, high;
};

std::string colour(const char* text) {
  std::string c = "#";
  append_escaped(c, text);
  return c;
}

// A sensor without value is drawn in greys, so a dead sensor shows at a glance.
Colours colours_of(const LogicalSensor& s) {
  if (!korvex::has_value(s.value_float)) return {"#707070", "#808080", "#808080", "#000080", "#800000"};
  return {colour(s.background), colour(s.grid), colour(s.graph), "#0000FF", "#FF0000"};
}

// The plot area and the vertical scale, in single precision as drawn.
struct Frame {
  int W, H, T, B, R;
  float dx;
  float lo, hi, scale, base;

  float y(float v) const { return base - v * scale; }
  // Inside the plot area; no value (and anything unreadable) on the bottom line.
  float clamped_y(float v) const {
    float yv = y(v);
    if (!(yv <= static_cast<float>(B))) yv = static_cast<float>(B);
    if (yv < static_cast<float>(T)) yv = static_cast<float>(T);
    return yv;
  }
};

Frame frame_of(const Settings& set, const LogicalSensor& s) {
  Frame f{};
  f.W = set.svg_width;
  f.H = set.svg_height;
  f.T = set.svg_include_values > 0 ? 45 : 1;
  f.B = f.H - 20;
  f.R = f.W - 5;
  f.dx = static_cast<float>(f.W - 45) / 512.0f;
  f.lo = static_cast<float>(s.display_min - 2.0);
  f.hi = static_cast<float>(s.display_max + 2.0);
  f.scale = static_cast<float>(f.B - f.T) / (f.hi - f.lo);
  f.base = f.hi * f.scale + static_cast<float>(f.T);
  return f;
}

void header(std::string& out, const Frame& f, const Colours& c) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\"\n";
  out += "xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n";
  out += "xmlns:ev=\"http://www.w3.org/2001/xml-events\"\n";
  out += "version=\"1.1\" baseProfile=\"full\"\n";
  appendf(out, "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n", f.W, f.H, f.W, f.H);
  appendf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"0\" fill=\"%s\" />\n", 0, 0, f.W, f.H,
          c.background.c_str());
  appendf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"0\" fill=\"%s\" />\n", kPlotLeft, f.T,
          f.W - 45, f.B - f.T, c.background.c_str());
}

void grid_line(std::string& out, const Frame& f, float v, const std::string& colour) {
  if (!(f.lo < v && v < f.hi)) return;
  float y = f.y(v);
  appendf(out, "<line x1=\"%d\" y1=\"%4.2f\" x2=\"%d\" y2=\"%4.2f\" style=\"stroke:%s;stroke-width:0.6;\" />\n",
          kGridLeft, y, f.R, y, colour.c_str());
  appendf(out,
          "<text x=\"%d\" y=\"%4.2f\" text-anchor=\"end\" style=\"font-size:8px;font-family:Arial;fill:%s\">%4.1f"
          "</text>\n",
          kLabelRight, y + 4.0, colour.c_str(), v);
}

// Every multiple of the step inside the range: upwards from 0, then
// downwards from -step. A range wholly below zero gets its lines too.
void horizontal_grid(std::string& out, const Frame& f, const std::string& colour) {
  float step = std::trunc((f.hi - f.lo) / 10.0f);
  if (!(step >= 1.0f)) step = 1.0f;
  if (!std::isfinite(f.lo) || !std::isfinite(f.hi) || !std::isfinite(step)) return;
  // Start at the first multiple inside the range: a range far from zero is
  // not walked to step by step (a float stops growing at 2^24).
  double up = std::max(0.0, std::floor(static_cast<double>(f.lo) / step));
  for (int n = 0; n < kMaxGridLines; ++n) {
    auto v = static_cast<float>((up + n) * step);
    if (!(v < f.hi)) break;
    grid_line(out, f, v, colour);
  }
  double down = std::min(-1.0, std::ceil(static_cast<double>(f.hi) / step));
  for (int n = 0; n < kMaxGridLines; ++n) {
    auto v = static_cast<float>((down - n) * step);
    if (!(v > f.lo)) break;
    grid_line(out, f, v, colour);
  }
  if (f.lo < 0.0f && 0.0f < f.hi) {
    float y = f.y(0.0f);
    appendf(out, "<line x1=\"%d\" y1=\"%4.2f\" x2=\"%d\" y2=\"%4.2f\" style=\"stroke:%s;stroke-width:1;\" />\n",
            kGridLeft, y, f.R, y, colour.c_str());
  }
}

void limit_line(std::string& out, const Frame& f, double limit, const std::string& colour) {
  if (!(f.lo < limit && limit < f.hi)) return;
  double y = static_cast<double>(f.base) - limit * static_cast<double>(f.scale);
  appendf(out, "<line x1=\"%d\" y1=\"%4.2f\" x2=\"%d\" y2=\"%4.2f\" style=\"stroke:%s;stroke-width:1;\" />\n",
          kGridLeft, y, f.R, y, colour.c_str());
}

// Vertical lines every tick, labelled at every other one, counting back
// from the newest sample at the right.
void time_axis(std::string& out, const Frame& f, int interval, const std::string& colour) {
  // Without seconds per sample there is no time to mark (and 0 would divide).
  if (interval <= 0) return;
  int spacing;
  char unit;
  double per_unit;
  if (interval < 3) {
    spacing = 30, unit = 's', per_unit = 1.0;
  } else if (interval < 10) {
    spacing = 60, unit = 's', per_unit = 1.0;
  } else if (interval < 30) {
    spacing = 300, unit = 'm', per_unit = 60.0;
  } else if (interval < 60) {
    spacing = 600, unit = 'm', per_unit = 60.0;
  } else if (interval < 120) {
    spacing = 1200, unit = 'm', per_unit = 60.0;
  } else {
    spacing = 18000, unit = 'h', per_unit = 3600.0;
  }
  float per_tick = 512.0f / (512.0f * static_cast<float>(interval) / static_cast<float>(spacing));
  for (int n = 0; static_cast<float>(n) * per_tick < 512.0f; ++n) {
    float x = static_cast<float>(f.R) - static_cast<float>(n) * per_tick * f.dx;
    appendf(out, "<line x1=\"%4.2f\" y1=\"%d\" x2=\"%4.2f\" y2=\"%d\" style=\"stroke:%s;stroke-width:0.6;\" />\n", x,
            f.T, x, f.B, colour.c_str());
    if (n % 2 == 0) continue;
    appendf(out, "<line x1=\"%4.2f\" y1=\"%d\" x2=\"%4.2f\" y2=\"%d\" style=\"stroke:%s;stroke-width:1;\" />\n", x,
            f.B, x, f.H - 18, colour.c_str());
    appendf(out, "<text x=\"%f\" y=\"%d\" style=\"font-size:8px;font-family:Arial;fill:%s\">%4.0f%c</text>\n",
            x - 5.0, f.H - 11, colour.c_str(), static_cast<double>(n) * spacing / per_unit, unit);
  }
}

void curve(std::string& out, const Frame& f, const HistoryRing& ring, const std::string& colour, int line) {
  appendf(out, "<g style=\"stroke:%s;stroke-width:1.75;fill:none\">\n", colour.c_str());
  out += "<polyline points=\"";
  for (int j = 0; j < korvex::MAX_HISTORY_SLOTS; ++j) {
    if (j > 0) out += ' ';
    append_float_fixed(out, static_cast<float>(f.R) - static_cast<float>(j) * f.dx, 4, 1);
    out += ',';
    append_float_fixed(out, f.clamped_y(ring[j]), 4, 1);
  }
  out += kDashEnding[line >= 0 && line <= 3 ? line : 0];
  out += "</g>\n";
}

void title_rect(std::string& out, int x, int y, int w, int h, const std::string& colour) {
  appendf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"0\" fill=\"%s\" />\n", x, y, w, h,
          colour.c_str());
}

// "name: value unit" after the opening of a text element.
void title_text(std::string& out, const Settings& set, const LogicalSensor& s) {
  append_escaped(out, s.name);
  out += ": ";
  append_escaped(out, s.value_text);
  append_escaped(out, unit_suffix(set, s.function));
  out += "</text>\n";
}

void own_curve(std::string& out, const State& st, int i, const Frame& f, const Colours& c) {
  const LogicalSensor& s = st.logical[i];
  curve(out, f, st.history[i], c.graph, s.line);
  if (st.settings.svg_include_values <= 0) return;
  if (s.value_float >= s.limit_max) title_rect(out, 2, 2, f.W - 4, f.T - 4, c.high);
  if (s.value_float <= s.limit_min) title_rect(out, 2, 2, f.W - 4, f.T - 4, c.low);
  appendf(out, "<text x=\"%d\" y=\"29\" style=\"font-size:20px;font-family:Arial;fill:%s\">", kPlotLeft,
          c.graph.c_str());
  title_text(out, st.settings, s);
}

// Up to four sources in one graph; a source outside the table is left out.
void meta_curves(std::string& out, const State& st, int i, const Frame& f, const Colours& c) {
  const LogicalSensor& s = st.logical[i];
  for (int k = 0; k < kMetaSources; ++k) {
    int src = s.meta[k];
    if (src < 0 || src >= korvex::MAX_LOGICAL_SENSORS) continue;
    const LogicalSensor& m = st.logical[src];
    std::string line_colour = colour(s.meta_graph[k]);
    curve(out, f, st.history[src], line_colour, s.meta_line[k]);
    if (st.settings.svg_include_values <= 0) continue;
    if (m.value_float >= m.limit_max) title_rect(out, 2, 1 + 11 * k, f.W - 4, 10, c.high);
    if (m.limit_min >= m.value_float) title_rect(out, 2, 1 + 11 * k, f.W - 4, 10, c.low);
    appendf(out, "<text x=\"%d\" y=\"%d\" style=\"font-size:8px;font-family:Arial;fill:%s\">", kPlotLeft, 8 + 11 * k,
            line_colour.c_str());
    title_text(out, st.settings, m);
  }
}

}  // namespace

void render_svg(std::string& out, const State& st, int sensor) {
  const LogicalSensor& s = st.logical[sensor];
  const Colours c = colours_of(s);
  const Frame f = frame_of(st.settings, s);
  out.clear();
  header(out, f, c);
  horizontal_grid(out, f, c.grid);
  if (s.meta_enabled <= 0) {
    limit_line(out, f, s.limit_min, c.low);
    limit_line(out, f, s.limit_max, c.high);
  }
  time_axis(out, f, st.settings.historyinterval, c.grid);
  if (s.meta_enabled <= 0) {
    own_curve(out, st, sensor, f, c);
  } else {
    meta_curves(out, st, sensor, f, c);
  }
  out += "</svg>\n";
}

bool write_svg_graphs(State& st) {
  schreibe_log(4, "writing sensor history data as SVG files...");
  bool all = true;
  for (int i = 0; i < korvex::MAX_LOGICAL_SENSORS; ++i) {
    if (st.logical[i].function <= 0) continue;
    render_svg(st.output.svg, st, i);
    char target[48];
    std::snprintf(target, sizeof target, "/tmp/svg/sensor%d.svg", i);
    if (!publish_file(st.output.svg, kSvgTemp, target, kSvgTemp, false)) all = false;
  }
  return all;
}

}  // namespace tessad
