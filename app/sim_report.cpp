/*
 * Builds two HTML pages as strings, one for a simulation run and one comparing two runs. For a
 * run, each chart is an empty div whose attribute names the figures to draw, the whole summary
 * goes in once as a JSON block, and the inline script joins the two in the browser. The comparison
 * page is a table plus both sets of options, with no script. Text and JSON must pass through the
 * helper that suits where they land, markup or script element.
 */
#include "sim_report.h"

namespace cd::sim {

namespace {

// Fits element text and double-quoted attributes; a single quote passes unchanged, so an attribute
// holding this output must use double quotes. Each input character is read once, so the ampersands
// it adds are not escaped again: `a<b` gives `a&lt;b`.
std::string escapeHtml(const std::string& s) {
  std::string o;
  for (char c : s) {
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

// JSON inside a script element: nothing in it may close the element.
std::string embed(const Json& j) {
  // In dumped JSON a `<` can occur only inside a string, where the escape is legal and JSON.parse
  // turns it back. HTML entities would not do here, because browsers don't decode them in a script
  // element.
  std::string s = j.dump();
  std::string o;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') {
      o += "\\u003c";
    } else {
      o += s[i];
    }
  }
  return o;
}

// Used by both pages. The `sig` class is the one `diffHtml` puts on marked rows.
constexpr const char* kStyle = R"css(
body{font:14px/1.4 system-ui,sans-serif;margin:24px;color:#222;max-width:1100px}
h1{font-size:22px}h2{font-size:16px;margin:28px 0 6px}
.chart{border:1px solid #ddd;border-radius:4px;padding:6px;margin:6px 0}
.chart svg{display:block}
table{border-collapse:collapse;margin:6px 0}td,th{border:1px solid #ddd;padding:3px 8px;text-align:left;font-size:13px}
code{font-size:12px}.sig{background:#fde2d4;font-weight:600}
)css";

// Draws every <div class="chart" data-chart=...> from the page's data.
constexpr const char* kChartScript = R"js(
(function(){
var data=JSON.parse(document.getElementById('data').textContent);
var NS='http://www.w3.org/2000/svg';
var colours=['#1f77b4','#ff7f0e','#2ca02c','#d62728','#9467bd','#8c564b','#e377c2','#7f7f7f','#bcbd22','#17becf'];
function el(n,a,p){var e=document.createElementNS(NS,n);for(var k in a)e.setAttribute(k,a[k]);if(p)p.appendChild(e);return e;}
function draw(div){
  var chart=JSON.parse(div.getAttribute('data-chart'));
  var days=data.days, W=760,H=260,L=56,R=170,T=14,B=30;
  var svg=el('svg',{width:W,height:H,viewBox:'0 0 '+W+' '+H},div);
  var series=[],maxY=0;
  chart.series.forEach(function(s){
    var pts=days.map(function(d){var f=d.figures[s.figure];return f?f:{mean:0,p10:0,p50:0,p90:0};});
    series.push({label:s.label,pts:pts});
    pts.forEach(function(p){maxY=Math.max(maxY,chart.band?p.p90:p[chart.stat||'mean']);});
  });
  if(!series.length){var t=el('text',{x:W/2,y:H/2,'text-anchor':'middle','font-size':13,fill:'#777'},svg);
    t.textContent=chart.empty||'nothing to show';div.setAttribute('data-drawn','0');div.setAttribute('data-empty','1');return;}
  if(!(maxY>0))maxY=1;
  var n=days.length, x=function(i){return L+(n<2?0.5:i/(n-1))*(W-L-R);}, y=function(v){return T+(1-v/maxY)*(H-T-B);};
  el('line',{x1:L,y1:y(0),x2:W-R,y2:y(0),stroke:'#999'},svg);
  el('line',{x1:L,y1:T,x2:L,y2:y(0),stroke:'#999'},svg);
  for(var k=0;k<=4;k++){var v=maxY*k/4;var t=el('text',{x:L-6,y:y(v)+4,'text-anchor':'end','font-size':10},svg);t.textContent=+v.toPrecision(3);}
  days.forEach(function(d,i){var t=el('text',{x:x(i),y:H-10,'text-anchor':'middle','font-size':10},svg);t.textContent='day '+d.day;});
  series.forEach(function(s,j){
    var c=colours[j%colours.length];
    if(chart.band){
      var up=s.pts.map(function(p,i){return x(i)+','+y(p.p90);}), lo=s.pts.map(function(p,i){return x(i)+','+y(p.p10);}).reverse();
      el('polygon',{points:up.concat(lo).join(' '),fill:c,'fill-opacity':0.2,stroke:'none'},svg);
    }
    var key=chart.band?'p50':(chart.stat||'mean');
    el('polyline',{points:s.pts.map(function(p,i){return x(i)+','+y(p[key]);}).join(' '),fill:'none',stroke:c,'stroke-width':2},svg);
    s.pts.forEach(function(p,i){el('circle',{cx:x(i),cy:y(p[key]),r:2.5,fill:c},svg);});
    el('rect',{x:W-R+12,y:T+j*16,width:10,height:10,fill:c},svg);
    var t=el('text',{x:W-R+28,y:T+9+j*16,'font-size':11},svg);t.textContent=s.label;
  });
  div.setAttribute('data-drawn',String(svg.querySelectorAll('polyline,polygon').length));
}
var charts=document.querySelectorAll('.chart');
for(var i=0;i<charts.length;i++)draw(charts[i]);
document.body.setAttribute('data-charts-drawn',String(document.querySelectorAll('.chart[data-drawn]').length));
})();
)js";

std::string chart(const std::string& title, const Json& chartData) {
  return "<h2>" + escapeHtml(title) + "</h2>\n<div class=\"chart\" data-chart=\"" + escapeHtml(chartData.dump()) +
         "\"></div>\n";
}

// Figure names of a prefix seen on any day, in order.
std::vector<std::string> figuresWith(const Json& summary, const std::string& prefix) {
  std::vector<std::string> out;
  // `rfind(prefix, 0) == 0` tests for a leading prefix without searching the rest of the name. A
  // name is kept where it is first met, which also fixes the colour and legend position of its
  // line.
  for (const auto& d : summary.at("days"))
    for (const auto& [k, v] : d.at("figures").items())
      if (k.rfind(prefix, 0) == 0 && std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  return out;
}

// Every name must begin with `prefix`, which is cut off for the legend: `adsPerMinute.banner`
// becomes `banner`. An empty list gives an empty array, and the script then writes a message in
// place of the axes.
Json seriesOf(const std::vector<std::string>& figures, const std::string& prefix) {
  Json s = Json::array();
  for (const std::string& f : figures) s.push_back(Json{{"figure", f}, {"label", f.substr(prefix.size())}});
  return s;
}

}  // namespace

// `summary` must have the shape `summarise` returns, since `at` throws on a missing key.
// `replayCommands` holds one entry per failed record, in the order those records have in
// `records`.
std::string reportHtml(const Json& summary, const std::vector<SessionRecord>& records,
                       const std::vector<std::string>& replayCommands) {
  const Json& o = summary.at("options");
  std::string h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>citydrive simulation</title>"
                  "<style>" + std::string(kStyle) + "</style></head><body>\n";
  h += "<h1>citydrive simulation: " + std::to_string(summary.at("players").get<int>()) + " players, " +
       std::to_string(o.at("days").get<int>()) + " days, seed " + std::to_string(o.at("seed").get<uint64_t>()) +
       "</h1>\n<p>" + std::to_string(summary.at("sessions").get<int>()) + " sessions, " +
       std::to_string(summary.at("failed").size()) + " failed.</p>\n";
  // With `band` set, the script fills the area between p10 and p90 and draws p50 as the line; the
  // other charts plot the mean.
  h += chart("Coins held at the end of each day (median, p10 to p90)",
             Json{{"band", true}, {"series", Json::array({Json{{"figure", "coinsHeld"}, {"label", "coins held"}}})}});
  auto earned = figuresWith(summary, "earned."), spent = figuresWith(summary, "spent.");
  h += chart("Coins earned per day by source (mean per player)",
             Json{{"series", seriesOf(earned, "earned.")}, {"empty", "no player earned coins"}});
  h += chart("Coins spent per day by sink (mean per player)",
             Json{{"series", seriesOf(spent, "spent.")}, {"empty", "no player spent coins"}});
  auto ads = figuresWith(summary, "adsPerMinute.");
  h += chart("Ads opened per minute of play, by format (mean per player)", Json{{"series", seriesOf(ads, "adsPerMinute.")}});
  // `takeRate` is absent on days when no player was shown an offer, and the line drops to 0 there.
  h += chart("Rewarded-offer take rate (mean over players offered one)",
             Json{{"series", Json::array({Json{{"figure", "takeRate"}, {"label", "taken / shown"}}})}});
  auto cars = figuresWith(summary, "carUnlocked.");
  h += chart("Share of players who have unlocked each car",
             Json{{"series", seriesOf(cars, "carUnlocked.")}, {"empty", "no player unlocked a car"}});
  // The prefix also matches `revenue.total`, so the sum is drawn as a line beside the formats.
  auto revenue = figuresWith(summary, "revenue.");
  h += chart("Estimated revenue per player per day, by format", Json{{"series", seriesOf(revenue, "revenue.")}});
  h += "<h2>Parameters</h2>\n<pre>" + escapeHtml(o.dump(2)) + "</pre>\n";
  h += "<h2>Failed sessions</h2>\n";
  // The command list, not the records, decides whether the table appears.
  if (replayCommands.empty()) {
    h += "<p>None.</p>\n";
  } else {
    h += "<table><tr><th>player</th><th>day</th><th>session</th><th>seed</th><th>outcome</th><th>replay</th></tr>\n";
    // Counts failed records only, so it must not advance on the skipped ones. With records ok,
    // failed, ok, failed, the two rows take commands 0 and 1. A row beyond the end of the list
    // gets an empty cell.
    std::size_t i = 0;
    for (const SessionRecord& r : records) {
      if (!r.failed()) continue;
      h += "<tr><td>" + std::to_string(r.plan.player) + "</td><td>" + std::to_string(r.plan.day) + "</td><td>" +
           std::to_string(r.plan.session) + "</td><td>" + std::to_string(r.plan.seed) + "</td><td>" +
           escapeHtml(r.outcome) + "</td><td><code>" + escapeHtml(i < replayCommands.size() ? replayCommands[i] : "") +
           "</code></td></tr>\n";
      ++i;
    }
    h += "</table>\n";
  }
  // Order matters: the chart script runs as soon as it is parsed, so the chart divs and the `data`
  // element must already stand before it. The JSON type keeps the browser from executing the data
  // block.
  h += "<script type=\"application/json\" id=\"data\">" + embed(summary) + "</script>\n<script>" +
       std::string(kChartScript) + "</script>\n</body></html>\n";
  return h;
}

// Expects the result of `diff`, with the display names `a` and `b` added by the caller; without
// them the heading leaves the names blank.
std::string diffHtml(const Json& d) {
  std::string h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>citydrive simulation: "
                  "comparison</title><style>" + std::string(kStyle) + "</style></head><body>\n";
  h += "<h1>A: " + escapeHtml(d.value("a", "")) + " &nbsp; B: " + escapeHtml(d.value("b", "")) + "</h1>\n";
  h += "<p>Marked: the change exceeds twice its standard error over the players.</p>\n";
  h += "<table><tr><th>day</th><th>figure</th><th>A</th><th>B</th><th>change</th><th>standard error</th></tr>\n";
  for (const auto& f : d.at("figures")) {
    bool sig = f.value("significant", false);
    // Starting from a `std::string` makes the chain string concatenation; two plain literals can't
    // be added. The figures are dumped as JSON numbers, so they need no escaping.
    h += std::string("<tr") + (sig ? " class=\"sig\"" : "") + "><td>" + std::to_string(f.at("day").get<int>()) +
         "</td><td>" + escapeHtml(f.at("figure").get<std::string>()) + "</td><td>" + f.at("a").dump() + "</td><td>" +
         f.at("b").dump() + "</td><td>" + f.at("change").dump() + "</td><td>" + f.at("standardError").dump() +
         "</td></tr>\n";
  }
  h += "</table>\n<h2>Options of A</h2><pre>" + escapeHtml(d.at("optionsA").dump(2)) + "</pre>\n";
  h += "<h2>Options of B</h2><pre>" + escapeHtml(d.at("optionsB").dump(2)) + "</pre>\n</body></html>\n";
  return h;
}

}  // namespace cd::sim
