// Charts of the simulation's pages, drawn as inline SVG when the page is written: a page reads
// with scripts off, prints, and stays one file. Every chart has a title, axis titles with units,
// ticks at round values and a legend naming its series.
#pragma once

#include <string>
#include <vector>

namespace cd::sim::svg {

struct Series {
  std::string name;
  std::vector<double> values;
  // Optional, one per value: a band (line charts) or an interval's whiskers (bar charts).
  std::vector<double> low, high;
};

// Lines over labelled x positions (days).
struct LineChart {
  std::string title, xTitle, yTitle;
  std::vector<std::string> xLabels;
  std::vector<Series> series;
};
std::string lineChart(const LineChart& c);

// Horizontal bars, one group per category, one bar per series, with whiskers where given.
struct BarChart {
  std::string title, valueTitle;
  std::vector<std::string> categories;
  std::vector<Series> series;
};
std::string barChart(const BarChart& c);

// Round tick values covering [lo, hi]: steps of 1, 2 or 5 times a power of ten, about `count`.
std::vector<double> ticks(double lo, double hi, int count = 5);

std::string escape(const std::string& s);
// A number as a page shows it: at most four significant digits, no trailing zeros.
std::string shown(double v);

}  // namespace cd::sim::svg
