/*
 * Builds SVG charts by joining strings, with no drawing library. Both charts follow one path:
 * reserve the legend's height, open the svg element, bail out with a short notice if there is no
 * data, derive ticks from all series, then draw grid, data and legend. The first and last ticks
 * define the scale, so whatever is drawn must lie between them; range and ticks ensure that by
 * covering values, intervals and 0. Text passes through escape on its way into the markup, while
 * colours and extra attributes are inserted as given.
 */
#include "sim_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cd::sim::svg {

namespace {

constexpr const char* kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
// The colours repeat after ten series: index 10 gets the colour of index 0. Bars, lines and legend
// pass the same series index, which keeps them matched.
const char* colour(std::size_t i) { return kColours[i % std::size(kColours)]; }

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

// Only s is escaped. The extra argument goes in raw after the font size, so it has to start with a
// space and be valid attribute text.
std::string text(double x, double y, const std::string& s, const char* anchor = "start", int size = 11,
                 const std::string& extra = "") {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
         std::to_string(size) + "\"" + extra + ">" + escape(s) + "</text>";
}

std::string line(double x1, double y1, double x2, double y2, const std::string& stroke, double width = 1) {
  return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
         "\" stroke=\"" + stroke + "\" stroke-width=\"" + num(width) + "\"/>";
}

// The value range of every series (values and intervals), widened to hold 0.
void range(const std::vector<Series>& series, double& lo, double& hi) {
  // Both ends start at 0, which is what keeps 0 on the axis: values from 3 to 8 give a range of 0
  // to 8. A NaN fails both comparisons and leaves the range as it was.
  lo = 0;
  hi = 0;
  for (const Series& s : series) {
    for (double v : s.values) lo = std::min(lo, v), hi = std::max(hi, v);
    for (double v : s.low) lo = std::min(lo, v);
    for (double v : s.high) hi = std::max(hi, v);
  }
  // If all is 0, or there is no data, the range becomes 0 to 1, so the scale functions do not
  // divide by zero.
  if (hi - lo < 1e-12) hi = lo + 1;
}

// Round ticks over the values and intervals of every series, and 0.
std::vector<double> valueTicks(const std::vector<Series>& series) {
  double lo, hi;
  range(series, lo, hi);
  return ticks(lo, hi);
}

// Also closes the svg element, so a caller must return straight after it.
std::string nothing(double w, double y) {
  return text(w / 2, y, "nothing to show", "middle", 12, " fill=\"#777\"") + "</svg>";
}

std::string open(double w, double h, const std::string& title) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" + num(w) + "\" height=\"" + num(h) +
         "\" viewBox=\"0 0 " + num(w) + " " + num(h) + "\" font-family=\"system-ui,sans-serif\"><title>" +
         escape(title) + "</title>";
}

// The legend: a swatch and a name per series, in rows from (x, y).
std::string legend(const std::vector<Series>& series, double x, double y, double width) {
  std::string o;
  double cx = x, cy = y;
  for (std::size_t i = 0; i < series.size(); ++i) {
    // Text cannot be measured here, so the width is estimated as 6.5 per byte of the name plus 22
    // for swatch and padding. A name of 4 letters takes 48, and the next starts 58 further on.
    const double w = 22 + 6.5 * static_cast<double>(series[i].name.size());
    // The second condition lets a name wider than the whole row stay where a row begins; without
    // it such a name would leave an empty row above itself.
    if (cx + w > x + width && cx > x) {
      cx = x;
      cy += 16;
    }
    o += "<rect x=\"" + num(cx) + "\" y=\"" + num(cy - 9) + "\" width=\"10\" height=\"10\" fill=\"" + colour(i) + "\"/>";
    o += text(cx + 14, cy, series[i].name);
    cx += w + 10;
  }
  return o;
}

// Repeats the wrapping arithmetic of legend without drawing, because the svg's height is written
// before the legend is. Change the two together, or the last rows fall outside the picture.
double legendHeight(const std::vector<Series>& series, double width) {
  double cx = 0;
  int rows = 1;
  for (const Series& s : series) {
    const double w = 22 + 6.5 * static_cast<double>(s.name.size());
    if (cx + w > width && cx > 0) {
      cx = 0;
      ++rows;
    }
    cx += w + 10;
  }
  return rows * 16.0;
}

}  // namespace

std::string escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    // Works one character at a time, so the ampersands it writes are not escaped again. Single
    // quotes pass unchanged, so attributes holding this text must use double quotes.
    switch (c) {
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '&': o += "&amp;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

std::string shown(double v) {
  if (std::fabs(v) < 1e-12) return "0";
  char b[32];
  // Four significant digits would turn 12346 into 1.235e+04, so large values are printed as whole
  // numbers instead.
  if (std::fabs(v) >= 1000) {
    std::snprintf(b, sizeof b, "%.0f", v);
    return b;
  }
  std::snprintf(b, sizeof b, "%.4g", v);
  std::string s = b;
  // Trimming zeros is right only after a decimal point and without an exponent: 999.96 prints as
  // 1000, and 1.5e-10 ends in a 0 that belongs to its exponent.
  if (s.find('e') == std::string::npos && s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::vector<double> ticks(double lo, double hi, int count) {
  if (!(hi > lo)) hi = lo + 1;
  const double raw = (hi - lo) / std::max(1, count);
  // Finds the power of ten at or below the raw step, then takes the first of 1, 2, 5 or 10 times
  // it that is large enough. For 0 to 23 with count 5 the raw step is 4.6, the power 1 and the
  // step 5.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  std::vector<double> out;
  // Starts at the multiple of step at or below lo. Repeated addition drifts, so the end test has a
  // little slack and a tick near 0 becomes exactly 0, which the charts test for to draw the darker
  // axis.
  for (double t = std::floor(lo / step) * step; t <= hi + step * 1e-9; t += step)
    out.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
  // Adds the tick above hi when the loop stopped short: 0 to 23 gives 0, 5, 10, 15, 20 and then
  // 25, so no value lies past the last tick.
  if (out.empty() || out.back() < hi - step * 1e-9) out.push_back(out.empty() ? lo : out.back() + step);
  return out;
}

std::string lineChart(const LineChart& c) {
  const double W = 760, L = 70, R = 20, T = 34;
  const double legendH = legendHeight(c.series, W - L - R);
  const double plotH = 200, B = 44 + legendH;
  const double H = T + plotH + B;
  std::string o = open(W, H, c.title) + text(L, 18, c.title, "start", 13, " font-weight=\"600\"");
  if (c.series.empty() || c.xLabels.empty()) return o + nothing(W, T + plotH / 2);
  const std::vector<double> ys = valueTicks(c.series);
  const double lo = ys.front(), hi = ys.back();
  const std::size_t n = c.xLabels.size();
  // Spreads the labels evenly from edge to edge: three of them fall at 70, 405 and 740. A single
  // label is centred, which also avoids dividing by n - 1 = 0.
  auto x = [&](std::size_t i) { return L + (n < 2 ? 0.5 : static_cast<double>(i) / static_cast<double>(n - 1)) * (W - L - R); };
  // SVG's y grows downwards, so the fraction is turned over: the highest tick lands at T and the
  // lowest at T + plotH.
  auto y = [&](double v) { return T + (1 - (v - lo) / (hi - lo)) * plotH; };
  for (double t : ys) {
    o += line(L, y(t), W - R, y(t), t == 0 ? "#999" : "#eee");
    o += text(L - 6, y(t) + 4, shown(t), "end", 10);
  }
  o += line(L, T, L, T + plotH, "#999");
  for (std::size_t i = 0; i < n; ++i) o += text(x(i), T + plotH + 14, c.xLabels[i], "middle", 10);
  o += text(L + (W - L - R) / 2, T + plotH + 32, c.xTitle, "middle", 11);
  o += text(14, T + plotH / 2, c.yTitle, "middle", 11,
            " transform=\"rotate(-90 14 " + num(T + plotH / 2) + ")\"");
  for (std::size_t s = 0; s < c.series.size(); ++s) {
    const Series& se = c.series[s];
    // The band needs a low and a high for every value. Its outline follows the highs from left to
    // right and the lows back again, which closes the polygon without crossing itself.
    if (se.low.size() == se.values.size() && se.high.size() == se.values.size() && !se.values.empty()) {
      std::string pts;
      for (std::size_t i = 0; i < se.values.size(); ++i) pts += num(x(i)) + "," + num(y(se.high[i])) + " ";
      for (std::size_t i = se.values.size(); i-- > 0;) pts += num(x(i)) + "," + num(y(se.low[i])) + " ";
      o += "<polygon points=\"" + pts + "\" fill=\"" + colour(s) + "\" fill-opacity=\"0.18\" stroke=\"none\"/>";
    }
    std::string pts;
    // Values beyond the last label are dropped; the circles below use the same limit because their
    // tooltips read xLabels[i].
    for (std::size_t i = 0; i < se.values.size() && i < n; ++i) pts += num(x(i)) + "," + num(y(se.values[i])) + " ";
    o += "<polyline points=\"" + pts + "\" fill=\"none\" stroke=\"" + colour(s) + "\" stroke-width=\"2\"/>";
    for (std::size_t i = 0; i < se.values.size() && i < n; ++i)
      o += "<circle cx=\"" + num(x(i)) + "\" cy=\"" + num(y(se.values[i])) + "\" r=\"2.5\" fill=\"" + colour(s) +
           "\"><title>" + escape(se.name + ", " + c.xLabels[i] + ": " + shown(se.values[i])) + "</title></circle>";
  }
  o += legend(c.series, L, T + plotH + 52, W - L - R);
  return o + "</svg>";
}

std::string barChart(const BarChart& c) {
  const double W = 760, R = 30, T = 34;
  std::size_t longest = 0;
  for (const std::string& k : c.categories) longest = std::max(longest, k.size());
  // The left margin grows with the longest category, between 80 and 330: 20 bytes give 136. The
  // upper limit is reached at 52, the length above which labels are shortened.
  const double L = std::clamp(12 + 6.2 * static_cast<double>(longest), 80.0, 330.0);
  const double bar = 12, gap = 10;
  const double group = bar * static_cast<double>(std::max<std::size_t>(1, c.series.size())) + gap;
  // At least one group high even without categories, which leaves room for the notice that there
  // is nothing to show.
  const double plotH = std::max(group, group * static_cast<double>(c.categories.size()));
  const double legendH = legendHeight(c.series, W - L - R);
  const double H = T + plotH + 44 + legendH + 8;
  std::string o = open(W, H, c.title) + text(12, 18, c.title, "start", 13, " font-weight=\"600\"");
  if (c.series.empty() || c.categories.empty()) return o + nothing(W, T + plotH / 2);
  const std::vector<double> xs = valueTicks(c.series);
  const double lo = xs.front(), hi = xs.back();
  auto x = [&](double v) { return L + (v - lo) / (hi - lo) * (W - L - R); };
  for (double t : xs) {
    o += line(x(t), T, x(t), T + plotH, t == 0 ? "#999" : "#eee");
    o += text(x(t), T + plotH + 14, shown(t), "middle", 10);
  }
  o += text(L + (W - L - R) / 2, T + plotH + 32, c.valueTitle, "middle", 11);
  for (std::size_t k = 0; k < c.categories.size(); ++k) {
    const double top = T + group * static_cast<double>(k) + gap / 2;
    std::string label = c.categories[k];
    if (label.size() > 52) label = label.substr(0, 50) + "…";
    o += text(L - 6, top + group / 2 - gap / 2 + 4, label, "end", 11);
    for (std::size_t s = 0; s < c.series.size(); ++s) {
      const Series& se = c.series[s];
      if (k >= se.values.size()) continue;
      const double v = se.values[k], by = top + bar * static_cast<double>(s);
      // Bars start at 0, not at the left edge, so a negative value runs to the left of the zero
      // line. The minimum width of 0.5 keeps a value of 0 visible.
      const double x0 = x(std::min(0.0, v)), x1 = x(std::max(0.0, v));
      o += "<rect x=\"" + num(x0) + "\" y=\"" + num(by) + "\" width=\"" + num(std::max(0.5, x1 - x0)) +
           "\" height=\"" + num(bar - 2) + "\" fill=\"" + colour(s) + "\"><title>" +
           escape(se.name + ", " + c.categories[k] + ": " + shown(v) +
                  (k < se.low.size() && k < se.high.size()
                       ? " (95% interval " + shown(se.low[k]) + " to " + shown(se.high[k]) + ")"
                       : "")) +
           "</title></rect>";
      // Tested per value, unlike the line chart's band, so a series may have whiskers on some
      // bars. They are centred on the bar's drawn height, which is 2 less than its slot.
      if (k < se.low.size() && k < se.high.size()) {
        const double my = by + (bar - 2) / 2;
        o += line(x(se.low[k]), my, x(se.high[k]), my, "#222");
        o += line(x(se.low[k]), my - 3, x(se.low[k]), my + 3, "#222");
        o += line(x(se.high[k]), my - 3, x(se.high[k]), my + 3, "#222");
      }
    }
  }
  o += legend(c.series, L, T + plotH + 52, W - L - R);
  return o + "</svg>";
}

}  // namespace cd::sim::svg
