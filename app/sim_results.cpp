/*
 * Writes a session record as one line of JSON and reads such lines back, refusing what a run would
 * not have written. parseSessionLine() checks each field, then writes the record again and demands
 * the same bytes. readSessions() takes the lines in order, follows each player's plan with a
 * PlayerCourse, and compares the planned values, the segment and the return decision. The field
 * helpers throw Bad, which parseSessionLine() turns into a text; readSessions() throws Refused to
 * its caller. Writer and parser have to change together.
 */
#include "sim_results.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "options.h"
#include "platform/text_file.h"

namespace cd::sim {

namespace {

// Starting from object() makes an empty map come out as {} and not null, which countsOf() would
// refuse on reading.
Json counts(const std::map<std::string, int>& m) {
  Json j = Json::object();
  for (const auto& [k, v] : m) j[k] = v;
  return j;
}

}  // namespace

// readSessions() compares decisions through this form, so a member left out here would go
// unchecked there.
Json ReturnDecision::toJson() const {
  Json sig = Json::object();
  for (const auto& [k, v] : signals) sig[k] = v;
  return Json{{"signals", sig}, {"probability", probability}, {"comesBack", comesBack}};
}

// The order of the keys and the rounding are part of the file's format, because parseSessionLine()
// compares the rewritten line byte for byte. Changing either makes lines written before
// unreadable.
Json SessionRecord::toJson() const {
  Json adsJson = Json::object();
  for (const auto& [format, nets] : ads) adsJson[format] = counts(nets);
  Json acts = Json::object();
  for (const auto& [a, tw] : activities) acts[a] = Json{{"tried", tw.first}, {"won", tw.second}};
  Json secs = Json::object();
  // Kept to one decimal: 12.34 becomes 123.4, then 123, then 12.3. Rounding 12.3 again gives 12.3,
  // which the comparison after reading depends on.
  for (const auto& [a, t] : seconds) secs[a] = std::round(t * 10) / 10;
  Json steps = Json::object();
  for (const auto& [thing, n] : funnel) steps[thing] = counts(n);
  // The minutes and kilometres played are rounded to thousandths, 7.12345 to 7.123. The planned
  // minutes are written in full, because planProblem() compares them exactly.
  Json j{{"player", plan.player},
          {"segment", segment},
          {"day", plan.day},
          {"session", plan.session},
          {"seed", plan.seed},
          {"clock", plan.clock},
          {"minutesPlanned", plan.minutes},
          {"minutesPlayed", std::round(minutesPlayed * 1000) / 1000},
          {"kmDriven", std::round(kmDriven * 1000) / 1000},
          {"coinsStart", coinsStart},
          {"coinsEnd", coinsEnd},
          {"earned", counts(earned)},
          {"spent", counts(spent)},
          {"ads", adsJson},
          {"offersShown", offersShown},
          {"offersTaken", offersTaken},
          {"activities", acts},
          {"seconds", secs},
          {"funnel", steps},
          {"fixes", counts(fixes)},
          {"carsUnlocked", carsUnlocked}};
  // The key is present only when the session carries a decision; a null in its place would be
  // refused on reading.
  if (returns) j["returns"] = returns->toJson();
  j["outcome"] = outcome;
  return j;
}

// Gives valid UTF-8 of at most kMaxOutcome bytes without ASCII control characters. Applying it to
// its own result changes nothing, and parseSessionLine() uses that as a test: a text that differs
// from its bounded form was not written by a run.
std::string boundedOutcome(std::string_view outcome) {
  // Each byte read yields one byte of output, so the result is full well before this limit. The
  // cut only keeps a very long text from being scanned to its end.
  outcome = outcome.substr(0, 4 * kMaxOutcome);
  std::string out;
  std::size_t i = 0;
  while (i < outcome.size()) {
    const std::size_t bad = firstInvalidUtf8(outcome.substr(i));
    const std::size_t goodEnd = bad == std::string_view::npos ? outcome.size() : i + bad;
    while (i < goodEnd) {
      // Bytes up to goodEnd are valid, so `i` always stands on the first byte of a character and
      // that byte tells its length: 0xC3 is below 0xE0 and means 2 bytes, 0xE2 means 3.
      const auto c = static_cast<unsigned char>(outcome[i]);
      // A character is kept whole or not at all; a control character becomes a space.
      const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      // With one byte of room left, a two-byte character ends the text there, and the result stays
      // one byte short of the limit.
      if (out.size() + len > kMaxOutcome) return out;
      if (c < 0x20 || c == 0x7f) {
        out += ' ';
      } else {
        out.append(outcome.substr(i, len));
      }
      i += len;
    }
    // The inner loop stopped at an invalid byte. It becomes a single '?' and the scan resumes at
    // the next byte, so "a", 0xFF, "b" gives "a?b".
    if (i < outcome.size()) {
      if (out.size() + 1 > kMaxOutcome) return out;
      out += '?';
      ++i;
    }
  }
  return out;
}

namespace {

// Carries a field's problem from the helpers to the one catch in parseSessionLine(), so the
// helpers can return plain values.
struct Bad {
  std::string problem;
};

// Tests first, because operator[] on a const object must not be asked for a missing key. The
// reference is valid only as long as `j`.
const Json& field(const Json& j, const char* name) {
  if (!j.contains(name)) throw Bad{std::string(name) + ": missing"};
  return j[name];
}

// Both limits are included. A number with a fraction part, even 1.0, is refused. Callers narrow
// the result at once, so the limits they pass must fit the type they cast to.
long long wholeField(const Json& j, const std::string& name, long long lo, long long hi) {
  long long v = 0;
  if (j.is_number_unsigned() && j.get<std::uint64_t>() <= static_cast<std::uint64_t>(LLONG_MAX)) {
    v = static_cast<long long>(j.get<std::uint64_t>());
  } else if (j.is_number_integer()) {
    v = j.get<std::int64_t>();
  } else {
    throw Bad{name + ": expected a whole number"};
  }
  if (v < lo || v > hi)
    throw Bad{name + ": out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")"};
  return v;
}

double numberField(const Json& j, const std::string& name, double lo, double hi) {
  if (!j.is_number()) throw Bad{name + ": expected a number"};
  const double v = j.get<double>();
  // NaN fails no comparison with lo or hi, so it needs the separate isfinite() test.
  if (!std::isfinite(v) || v < lo || v > hi) throw Bad{name + ": out of range"};
  return v;
}

// The name of a source, sink, format, network or activity: a short word.
std::string nameOf(const std::string& key, const std::string& where) {
  // The name comes back unchanged, so a call can wrap a key where it is used. The message quotes
  // at most 64 bytes of it, with controls escaped, to stay on one short line.
  if (key.empty() || key.size() > 64 ||
      key.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") != std::string::npos)
    throw Bad{where + ": '" + escapeControls(key.substr(0, 64)) + "' is not a name a run writes"};
  return key;
}

std::map<std::string, int> countsOf(const Json& j, const std::string& where) {
  if (!j.is_object()) throw Bad{where + ": expected an object of counts"};
  std::map<std::string, int> out;
  for (const auto& [k, v] : j.items())
    out[nameOf(k, where)] = static_cast<int>(wholeField(v, where + "." + k, 0, INT_MAX));
  return out;
}

}  // namespace

// On failure returns nullopt with `problem` set to the first thing found; on success `problem` is
// left alone. Whether the session fits the run's plan is for readSessions() to check.
std::optional<SessionRecord> parseSessionLine(std::string_view line, std::string& problem) {
  std::string error;
  std::optional<Json> parsed = parseOrderedJsonObject(line, "", error);
  if (!parsed) {
    problem = error.substr(2);  // without the empty `where` and its ": "
    return std::nullopt;
  }
  const Json& j = *parsed;
  SessionRecord r;
  try {
    // Players and sessions are numbered from 0, days from 1.
    r.plan.player = static_cast<int>(wholeField(field(j, "player"), "player", 0, kMaxPlayers - 1));
    const Json& segment = field(j, "segment");
    if (!segment.is_string() || segment.get<std::string>().empty() || segment.get<std::string>().size() > 32)
      throw Bad{"segment: expected a segment's name"};
    r.segment = nameOf(segment.get<std::string>(), "segment");
    r.plan.day = static_cast<int>(wholeField(field(j, "day"), "day", 1, kMaxDays));
    r.plan.session = static_cast<int>(wholeField(field(j, "session"), "session", 0, 23));
    r.plan.seed = static_cast<std::uint64_t>(wholeField(field(j, "seed"), "seed", 0, 999999999));
    const Json& clock = field(j, "clock");
    if (!clock.is_string() || clock.get<std::string>().size() > 64) throw Bad{"clock: expected a date-time"};
    r.plan.clock = clock.get<std::string>();
    r.plan.minutes = numberField(field(j, "minutesPlanned"), "minutesPlanned", 0, 240);
    // A session stops at twice its planned length.
    r.minutesPlayed = numberField(field(j, "minutesPlayed"), "minutesPlayed", 0, 2 * 240 + 1);
    r.kmDriven = numberField(field(j, "kmDriven"), "kmDriven", 0, 1e6);
    r.coinsStart = static_cast<int>(wholeField(field(j, "coinsStart"), "coinsStart", INT_MIN, INT_MAX));
    r.coinsEnd = static_cast<int>(wholeField(field(j, "coinsEnd"), "coinsEnd", INT_MIN, INT_MAX));
    r.earned = countsOf(field(j, "earned"), "earned");
    r.spent = countsOf(field(j, "spent"), "spent");
    const Json& ads = field(j, "ads");
    if (!ads.is_object()) throw Bad{"ads: expected an object of formats"};
    for (const auto& [f, nets] : ads.items()) r.ads[nameOf(f, "ads")] = countsOf(nets, "ads." + f);
    r.offersShown = static_cast<int>(wholeField(field(j, "offersShown"), "offersShown", 0, INT_MAX));
    // offersShown is the upper limit here and so must be read first. "won" is held to "tried" in
    // the same way further down.
    r.offersTaken = static_cast<int>(wholeField(field(j, "offersTaken"), "offersTaken", 0, r.offersShown));
    const Json& acts = field(j, "activities");
    if (!acts.is_object()) throw Bad{"activities: expected an object"};
    for (const auto& [a, tw] : acts.items()) {
      const std::string at = "activities." + nameOf(a, "activities");
      if (!tw.is_object()) throw Bad{at + ": expected an object of tried and won"};
      const int tried = static_cast<int>(wholeField(field(tw, "tried"), at + ".tried", 0, INT_MAX));
      r.activities[a] = {tried, static_cast<int>(wholeField(field(tw, "won"), at + ".won", 0, tried))};
    }
    const Json& secs = field(j, "seconds");
    if (!secs.is_object()) throw Bad{"seconds: expected an object of seconds"};
    static const std::set<std::string> activityNames{"freeDriving", "challenges", "storyMissions", "hunting", "menus"};
    for (const auto& [a, t] : secs.items()) {
      if (!activityNames.count(a)) throw Bad{"seconds: '" + escapeControls(a.substr(0, 64)) + "' is not an activity"};
      // The limit is that of minutesPlayed in seconds: 481 * 60 = 28860.
      r.seconds[a] = numberField(t, "seconds." + a, 0, (2 * 240 + 1) * 60.0);
    }
    const Json& steps = field(j, "funnel");
    if (!steps.is_object()) throw Bad{"funnel: expected an object of story missions and challenges"};
    static const std::set<std::string> stepNames{"offered", "started", "completed", "failed", "skipped"};
    for (const auto& [thing, counted] : steps.items()) {
      // A mission's number and objective or a course's name: printable text, as the game shows it.
      if (thing.empty() || thing.size() > 200 || boundedOutcome(thing) != thing)
        throw Bad{"funnel: '" + escapeControls(thing.substr(0, 64)) + "' is not a name a run writes"};
      r.funnel[thing] = countsOf(counted, "funnel." + thing);
      for (const auto& [step, n] : r.funnel[thing])
        if (!stepNames.count(step)) throw Bad{"funnel." + thing + ": '" + step + "' is not a step"};
    }
    r.fixes = countsOf(field(j, "fixes"), "fixes");
    const Json& cars = field(j, "carsUnlocked");
    if (!cars.is_array() || cars.size() > 31) throw Bad{"carsUnlocked: expected an array of cars"};
    for (const Json& c : cars) {
      const int car = static_cast<int>(wholeField(c, "carsUnlocked", 1, 31));
      // Strictly rising order also rules out duplicates: 2, 5, 5 is refused at the second 5.
      if (!r.carsUnlocked.empty() && car <= r.carsUnlocked.back()) throw Bad{"carsUnlocked: not in rising order"};
      r.carsUnlocked.push_back(car);
    }
    // A line without a decision is valid by itself; readSessions() knows whether the session ends
    // a day and should have one.
    if (j.contains("returns")) {
      const Json& ret = j["returns"];
      if (!ret.is_object()) throw Bad{"returns: expected an object of signals, probability and comesBack"};
      ReturnDecision d;
      const Json& sig = field(ret, "signals");
      if (!sig.is_object()) throw Bad{"returns.signals: expected an object of signals"};
      for (const auto& item : sig.items()) {
        const std::string& k = item.key();
        if (std::find_if(std::begin(kReturnSignals), std::end(kReturnSignals), [&](const char* n) { return k == n; }) ==
            std::end(kReturnSignals))
          throw Bad{"returns.signals: '" + escapeControls(k.substr(0, 64)) + "' is not a signal"};
        // Unknown signals are refused, but missing ones pass here, since readSessions() compares
        // the whole decision with the one it works out.
        d.signals[k] = numberField(item.value(), "returns.signals." + k, -1e9, 1e9);
      }
      d.probability = numberField(field(ret, "probability"), "returns.probability", 0, 1);
      const Json& back = field(ret, "comesBack");
      if (!back.is_boolean()) throw Bad{"returns.comesBack: expected true or false"};
      d.comesBack = back.get<bool>();
      r.returns = d;
    }
    const Json& outcome = field(j, "outcome");
    if (!outcome.is_string()) throw Bad{"outcome: expected a text"};
    r.outcome = outcome.get<std::string>();
    if (r.outcome != "ok" && (r.outcome.rfind("failed: ", 0) != 0 || boundedOutcome(r.outcome) != r.outcome))
      throw Bad{"outcome: expected ok or failed: and why"};
  } catch (const Bad& b) {
    problem = b.problem;
    return std::nullopt;
  }
  // Every field is read; the line must also be exactly what a run writes of them.
  if (r.toJson().dump() != line) {
    // Reached, for example, by an extra key, keys in another order, spaces between tokens, or 1.50
    // in place of 1.5.
    problem = "not a line as a run writes it";
    return std::nullopt;
  }
  return r;
}

// Returns an empty string when the record matches. The player, day and session are compared first,
// so that a line out of place is reported as such and not as a wrong seed.
std::string planProblem(const SessionRecord& r, const SessionPlan& plan) {
  auto where = [](const SessionPlan& p) {
    return "player " + std::to_string(p.player) + ", day " + std::to_string(p.day) + ", session " +
           std::to_string(p.session);
  };
  if (r.plan.player != plan.player || r.plan.day != plan.day || r.plan.session != plan.session)
    return where(r.plan) + " where the run planned " + where(plan);
  if (r.plan.seed != plan.seed || r.plan.clock != plan.clock || r.plan.minutes != plan.minutes)
    return where(r.plan) + ": its seed, clock or minutes are not those the run planned";
  return "";
}

// `players` must be in the order the file holds them. Only players whose sessions are all there
// reach `records`. With `cutShortToo` a file that ends early is accepted, and playersRead and
// bytesRead tell how far the whole players go.
SessionsRead readSessions(const ResultFolder& folder, const RunOptions& options, const std::vector<int>& players,
                          bool cutShortToo) {
  const std::string name = "sessions.jsonl", file = folder.pathOf(name);
  // The plan, as if every player came back every day, bounds the file.
  std::uint64_t total = 0;
  for (int p : players) total += planPlayer(options, p).size();
  SessionsRead read;
  // A run cut short may have no file yet, which counts as nothing read.
  if (cutShortToo && !folder.has(name)) return read;
  std::size_t player = 0;                // index into `players` of the player being read
  std::optional<PlayerCourse> course;    // that player's way through its plan
  // Sessions wait here until their player is finished, so a file cut in the middle of a player
  // yields none of that player's sessions.
  std::vector<SessionRecord> partial;
  // Player numbers start at 0, so -1 matches no record.
  int left = -1, leftAfter = 0;          // the player read last, when it left
  // Players done with their sessions (none planned, or they left) are whole once reached.
  auto wholeOnes = [&] {
    // Passes over as many finished players as there are in a row. On return, either `course` has a
    // next session or all players are done; the line handler relies on this.
    for (; player < players.size(); ++player) {
      // A course already under way is kept, as a new one would start the player again from the
      // first session.
      if (!course) course.emplace(options, players[player]);
      if (course->next()) return;
      if (course->leftAfter() > 0) {
        left = players[player];
        leftAfter = course->leftAfter();
      }
      for (SessionRecord& s : partial) read.records.push_back(std::move(s));
      partial.clear();
      course.reset();
      read.playersRead = player + 1;
    }
  };
  // Needed before the first line, to open the first course and to count leading players without
  // any session, even if the file is empty.
  wholeOnes();
  read.bytesRead = 0;
  folder.readLines(name, total * kMaxSessionLine, kMaxSessionLine, cutShortToo,
                   [&](std::string_view line, int number, std::uint64_t end) {
                     const std::string at = file + ":" + std::to_string(number) + ": ";
                     std::string problem;
                     std::optional<SessionRecord> r = parseSessionLine(line, problem);
                     if (!r) throw Refused{at + problem};
                     // Tested ahead of the plan, so a session after the player left gets its own
                     // message and not a mismatch with the next player's plan.
                     if (r->plan.player == left)
                       throw Refused{at + "player " + std::to_string(left) + " left after day " +
                                     std::to_string(leftAfter) + " (its return decision) but has a session on day " +
                                     std::to_string(r->plan.day)};
                     // Must come before `course` is used, which is empty once all players are
                     // done.
                     if (player >= players.size())
                       throw Refused{at + "more sessions than the run planned"};
                     const SessionPlan& plan = *course->next();
                     if (std::string p = planProblem(*r, plan); !p.empty()) throw Refused{at + p};
                     // What the course makes of this session: its segment and, at a day's end, the decision.
                     SessionRecord expected = *r;
                     course->took(expected);
                     if (r->segment != expected.segment)
                       throw Refused{at + "segment '" + r->segment + "' where the run puts player " +
                                     std::to_string(r->plan.player) + " in '" + expected.segment + "'"};
                     // Presence is compared first, so that the next test can read both decisions.
                     if (r->returns.has_value() != expected.returns.has_value())
                       throw Refused{at + (expected.returns ? "the day ends without its return decision"
                                                            : "a return decision where the day does not end")};
                     if (r->returns && r->returns->toJson() != expected.returns->toJson())
                       throw Refused{at + "not the return decision its day gives"};
                     // The record is moved away here, so all checks on it have to come before.
                     partial.push_back(std::move(*r));
                     if (course->next()) return;
                     // Moves only at a player's last session. If a player has three sessions and
                     // the file ends after two, bytesRead stays at the end of the previous
                     // player's lines.
                     read.bytesRead = end;
                     wholeOnes();
                   });
  // A finished run must hold all its players whole; `player` is then the position of the first one
  // that is not.
  if (!cutShortToo && player < players.size())
    throw Refused{file + ": holds the sessions of " + std::to_string(player) + " of the " +
                  std::to_string(players.size()) + " players the run planned whole (player " +
                  std::to_string(players[player]) + "'s are not all there)"};
  return read;
}

}  // namespace cd::sim
