/*
 * Turns the two JSON settings files into typed settings and works out which ad behaviour applies
 * to a request. Parsing walks the whole object with a Reader, which checks types and ranges and
 * keeps the first problem it meets; the result is handed out only if there was none. Ad behaviour
 * is stored as layers of optional fields, and resolve lays them over the built-in values from
 * general to specific. The names used in the files are mapped to enum values here as well.
 */
#include "platform/sdk/settings.h"

#include <cmath>

#include "platform/text_file.h"

namespace cd::sdk {

namespace {

// The order must match AdFormat, since the enum value is the index here and the index is cast back
// to the enum.
constexpr std::array<std::string_view, kAdFormatCount> kFormatNames = {"banner", "interstitial", "rewarded",
                                                                       "rewarded-interstitial", "app-open"};

std::string describe(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::null: return "null";
    // Covers the signed, unsigned and floating-point kinds of JSON number.
    default: return "a number";
  }
}

// Walks the file, remembering the first problem with the path of the field it is in.
class Reader {
 public:
  Reader(std::string_view option, std::string_view file) : prefix_(std::string(option) + " " + std::string(file)) {}

  // An empty text stands for no error; this works because fail always writes a non-empty message.
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  void fail(const std::string& field, const std::string& what) {
    // Keys and values come from the file: control characters are shown escaped, long values cut.
    constexpr std::size_t kMaxShown = 160;
    // Escaped before it is measured, because escaping can make the text longer.
    std::string shown = escapeControls(what);
    if (shown.size() > kMaxShown) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character sits at
      // bytes 159 and 160, the cut moves back from 160 to 159 and drops it whole.
      std::size_t cut = kMaxShown;
      while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;  // not mid-character
      shown = shown.substr(0, cut) + "...";
    }
    // Later problems are ignored. JSON objects are walked in key order, not file order, so with
    // both "watch" and "fill" wrong it is "fill" that gets reported.
    if (error_.empty()) error_ = escapeControls(prefix_) + ": field '" + escapeControls(field) + "': " + shown;
  }
  void failType(const std::string& field, const char* expected, const nlohmann::json& got) {
    fail(field, std::string("expected ") + expected + ", got " + describe(got));
  }

  bool object(const std::string& field, const nlohmann::json& j) {
    if (j.is_object()) return true;
    failType(field, "an object", j);
    return false;
  }
  std::optional<bool> boolean(const std::string& field, const nlohmann::json& j) {
    if (j.is_boolean()) return j.get<bool>();
    failType(field, "a boolean", j);
    return std::nullopt;
  }
  std::optional<double> seconds(const std::string& field, const nlohmann::json& j) {
    if (!j.is_number()) {
      failType(field, "a number of seconds", j);
      return std::nullopt;
    }
    double v = j.get<double>();
    // Both ends are allowed, so 0 and a full day of 86400 seconds pass.
    if (!std::isfinite(v) || v < 0 || v > 86400) {
      fail(field, "expected seconds from 0 to 86400, got " + j.dump());
      return std::nullopt;
    }
    return v;
  }
  std::optional<std::string> text(const std::string& field, const nlohmann::json& j) {
    if (j.is_string()) return j.get<std::string>();
    failType(field, "a string", j);
    return std::nullopt;
  }

  // The behaviour keys, at the top level, under a format or under a unit id.
  void behaviour(const std::string& at, const nlohmann::json& j, AdBehaviourLayer& out, bool topLevel) {
    for (const auto& [key, v] : j.items()) {
      // At the top level the path is just the key, such as "fill"; under a format it becomes
      // "formats.rewarded.fill".
      std::string field = at.empty() ? key : at + "." + key;
      if (key == "fill") {
        // A wrong type stores an unset value, but it has also recorded an error, so the layer is
        // never handed out.
        out.fill = boolean(field, v);
      } else if (key == "latency") {
        out.latency = seconds(field, v);
      } else if (key == "watch") {
        out.watch = seconds(field, v);
      } else if (key == "viewer") {
        auto s = text(field, v);
        if (!s) continue;
        if (*s == "complete") out.viewer = Viewer::Complete;
        else if (*s == "close") out.viewer = Viewer::Close;
        else if (*s == "fail") out.viewer = Viewer::FailToOpen;
        else fail(field, "expected complete, close or fail, got '" + *s + "'");
      } else if (key == "paid") {
        if (!object(field, v)) continue;
        for (const auto& [k, pv] : v.items()) {
          std::string f = field + "." + k;
          if (k == "micros") {
            // The number must be written as an integer: 5 passes, while 5.0 is a floating-point
            // value in JSON and is refused, as is -1.
            if (pv.is_number_integer() && pv.get<int64_t>() >= 0) out.paidMicros = pv.get<int64_t>();
            else fail(f, "expected a whole number from 0, got " + pv.dump());
          } else if (k == "currency") {
            out.currency = text(f, pv);
          } else {
            fail(f, "unknown field (expected micros or currency)");
          }
        }
      } else if (key == "reward") {
        if (!object(field, v)) continue;
        for (const auto& [k, rv] : v.items()) {
          std::string f = field + "." + k;
          if (k == "amount") {
            // Fractions are accepted here, unlike in micros.
            if (rv.is_number() && std::isfinite(rv.get<double>())) out.rewardAmount = rv.get<double>();
            else failType(f, "a number", rv);
          } else if (k == "type") {
            out.rewardType = text(f, rv);
          } else {
            fail(f, "unknown field (expected amount or type)");
          }
        }
      } else if (!topLevel) {
        // Section names count as unknown here too, so "formats" nested inside a unit is refused.
        fail(field, "unknown field (expected fill, latency, viewer, watch, paid or reward)");
      } else if (!isTopLevelSection(key)) {
        fail(field, "unknown field (expected fill, latency, viewer, watch, paid, reward, formats, units, "
                      "initialize or consent)");
      }
    }
  }

  // These keys are passed over by behaviour because parseAdsSettings reads them itself. A new
  // section has to be added in both places, or its key is refused as unknown.
  static bool isTopLevelSection(const std::string& key) {
    return key == "formats" || key == "units" || key == "initialize" || key == "consent";
  }

 private:
  std::string prefix_;
  std::string error_;
};

}  // namespace

std::string_view toString(AdFormat f) { return kFormatNames[static_cast<std::size_t>(f)]; }

std::optional<AdFormat> adFormatFromString(std::string_view s) {
  for (std::size_t i = 0; i < kFormatNames.size(); ++i)
    if (kFormatNames[i] == s) return static_cast<AdFormat>(i);
  // The match is exact, so "Banner" finds nothing.
  return std::nullopt;
}

std::string_view toString(Viewer v) {
  switch (v) {
    case Viewer::Complete: return "complete";
    case Viewer::Close: return "close";
    case Viewer::FailToOpen: return "fail";
  }
  // Reached only by a value outside the enum; the switch has no default case, which lets compilers
  // warn when a new one is left out.
  return "";
}

std::string_view toString(ConsentStatus s) {
  switch (s) {
    case ConsentStatus::Unknown: return "unknown";
    case ConsentStatus::NotRequired: return "not-required";
    case ConsentStatus::Required: return "required";
    case ConsentStatus::Obtained: return "obtained";
  }
  return "";
}

// Each layer overwrites only the fields it sets, so the last one applied wins. With a default
// latency of 2, fill false for the format and latency 1 for the unit, the result is latency 1, no
// fill and the built-in watch of 3.
AdBehaviour AdsSettings::resolve(AdFormat format, std::string_view unit) const {
  AdBehaviour b;
  auto apply = [&b](const AdBehaviourLayer& l) {
    if (l.fill) b.fill = *l.fill;
    if (l.latency) b.latency = *l.latency;
    if (l.viewer) b.viewer = *l.viewer;
    if (l.watch) b.watch = *l.watch;
    if (l.paidMicros) b.paidMicros = *l.paidMicros;
    if (l.currency) b.currency = *l.currency;
    if (l.rewardAmount) b.rewardAmount = *l.rewardAmount;
    if (l.rewardType) b.rewardType = *l.rewardType;
  };
  apply(defaults);
  apply(formats[static_cast<std::size_t>(format)]);
  // A unit that is not listed keeps the format's behaviour. The map's transparent comparison lets
  // the string view be looked up without building a string.
  if (auto it = units.find(unit); it != units.end()) apply(it->second);
  return b;
}

std::optional<AdsSettings> parseAdsSettings(const nlohmann::json& j, std::string_view file, std::string& error) {
  AdsSettings s;
  Reader r("--ads", file);
  // There is no field to name at this level, so the message is built without the Reader, and the
  // walk below needs an object.
  if (!j.is_object()) {
    error = "--ads " + std::string(file) + ": expected a JSON object, got " + describe(j);
    return std::nullopt;
  }
  // The empty path marks the top level; the last argument lets the section names through for the
  // blocks below.
  r.behaviour("", j, s.defaults, true);
  // A missing section is fine and keeps its defaults; one that is present must be an object.
  if (auto it = j.find("formats"); it != j.end() && r.object("formats", *it)) {
    for (const auto& [name, v] : it->items()) {
      std::string field = "formats." + name;
      auto f = adFormatFromString(name);
      if (!f) {
        r.fail(field, "unknown format (expected banner, interstitial, rewarded, rewarded-interstitial or app-open)");
        // The walk goes on after a problem, and the error check at the end refuses the file.
        continue;
      }
      if (r.object(field, v)) r.behaviour(field, v, s.formats[static_cast<std::size_t>(*f)], false);
    }
  }
  if (auto it = j.find("units"); it != j.end() && r.object("units", *it)) {
    for (const auto& [unit, v] : it->items()) {
      std::string field = "units." + unit;
      // An empty id has no name to add to the path, so the error is placed on "units" itself.
      if (unit.empty()) r.fail("units", "an empty unit id");
      else if (r.object(field, v)) r.behaviour(field, v, s.units[unit], false);
    }
  }
  if (auto it = j.find("initialize"); it != j.end() && r.object("initialize", *it)) {
    for (const auto& [network, v] : it->items()) {
      std::string field = "initialize." + network;
      if (network == "primary") {
        // On a wrong type the default stays and the error is left for the final check.
        if (auto b = r.boolean(field, v)) s.primaryInitializes = *b;
      } else if (network == "second") {
        if (auto b = r.boolean(field, v)) s.secondInitializes = *b;
      } else {
        r.fail(field, "unknown network (expected primary or second)");
      }
    }
  }
  if (auto it = j.find("consent"); it != j.end() && r.object("consent", *it)) {
    ConsentSettings& c = s.consent;
    for (const auto& [key, v] : it->items()) {
      std::string field = "consent." + key;
      if (key == "status") {
        auto t = r.text(field, v);
        if (!t) continue;
        if (*t == "unknown") c.status = ConsentStatus::Unknown;
        else if (*t == "not-required") c.status = ConsentStatus::NotRequired;
        else if (*t == "required") c.status = ConsentStatus::Required;
        else if (*t == "obtained") c.status = ConsentStatus::Obtained;
        else r.fail(field, "expected unknown, not-required, required or obtained, got '" + *t + "'");
      } else if (key == "formAvailable") {
        if (auto b = r.boolean(field, v)) c.formAvailable = *b;
      } else if (key == "updateError") {
        // An empty text is accepted and means that the update succeeds.
        if (auto t = r.text(field, v)) c.updateError = *t;
      } else if (key == "formError") {
        if (auto t = r.text(field, v)) c.formError = *t;
      } else if (key == "answer") {
        if (auto t = r.seconds(field, v)) c.answerSeconds = *t;
      } else {
        r.fail(field, "unknown field (expected status, formAvailable, updateError, formError or answer)");
      }
    }
  }
  // The one place where recorded errors take effect: the partly filled settings are dropped, so a
  // caller gets a complete result or none.
  if (r.failed()) {
    error = r.error();
    return std::nullopt;
  }
  return s;
}

std::optional<RemoteConfigSettings> parseRemoteConfig(const nlohmann::json& j, std::string_view file,
                                                      FetchOutcome outcome, std::string& error) {
  Reader r("--remote-config", file);
  if (!j.is_object()) {
    error = "--remote-config " + std::string(file) + ": expected a JSON object, got " + describe(j);
    return std::nullopt;
  }
  // Null, arrays and nested objects are refused, so RemoteConfig can turn each value into a plain
  // text when it is read.
  for (const auto& [key, v] : j.items())
    if (!v.is_boolean() && !v.is_number() && !v.is_string()) r.failType(key, "a boolean, a number or a string", v);
  if (r.failed()) {
    error = r.error();
    return std::nullopt;
  }
  RemoteConfigSettings s;
  // The object is taken over as it is, and both latencies keep their built-in values because the
  // file cannot set them.
  s.values = j;
  s.outcome = outcome;
  return s;
}

}  // namespace cd::sdk
