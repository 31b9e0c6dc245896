/*
 * Turns the text of a play script into a list of typed commands, or into one error message that
 * names the script and, for a fault in its text, the line. parseScript takes the text line by
 * line: tokenize splits a line into tokens, the first token picks an entry in commandTable, and
 * that entry's parser reads the rest through Args and returns an Action. A fault in a line is
 * thrown as a Problem from whatever depth finds it, and caught in parseScript, which drops the
 * commands gathered so far. The parsers check the number of arguments before they index into them,
 * because Args does no bounds checks of its own. The toString and format functions go the other
 * way, from parsed values back to script spelling.
 */
#include "script.h"

#include "platform/text_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <utility>

namespace cd::script {

namespace {

// Raised by the line parsers; parseScript adds `NAME:LINE: ` in front.
struct Problem {
  std::string message;
};

// The text is held without its outer quotes and with escapes resolved, so `quoted` is the sole
// record of how it was written. The readers depend on it: a bare true becomes a bool in a call,
// while "true" in quotes stays a text.
struct Token {
  std::string text;
  bool quoted = false;
};

// How a token reads back in a message: bare words in single quotes, texts as written.
std::string show(const Token& t) {
  if (!t.quoted) return "'" + t.text + "'";
  std::string out = "\"";
  // Escapes exactly the two characters that tokenize unescapes, so a one-line text shown this way
  // reads back as the same token.
  for (char c : t.text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Only space and tab separate tokens. The carriage return of a CRLF line end is not covered here;
// parseScript removes it before tokenizing.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a line into words and quoted texts. `#` at the start of a word begins a comment, so
// `Shop#2.Buy` stays one word. `source` receives the command's text without comment or blanks.
std::vector<Token> tokenize(std::string_view line, std::string& source) {
  std::vector<Token> tokens;
  // `first` is where the first token starts and `last` is just past the latest one. For `  wait 2s
  // # pause` they end as 2 and 9, which makes `source` the text `wait 2s`.
  size_t i = 0, first = std::string_view::npos, last = 0;
  while (i < line.size()) {
    if (isBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (first == std::string_view::npos) first = i;
    Token t;
    if (line[i] == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash as the last character has nothing to escape; leaving the loop with
          // `closed` still false reports the text as unterminated.
          if (i == line.size()) break;
          char e = line[i++];
          if (e != '"' && e != '\\')
            throw Problem{std::string("bad escape '\\") + e + "' in quoted text (only \\\" and \\\\)"};
          c = e;
        }
        t.text += c;
      }
      if (!closed) throw Problem{"unterminated quoted text"};
      // A closing quote must be followed by a blank or the end of the line, so `"a"b` is refused
      // instead of being read as two tokens. The same goes for a comment mark set right against
      // the quote.
      if (i < line.size() && !isBlank(line[i]))
        throw Problem{"no space after the quoted text " + show(t)};
    } else {
      while (i < line.size() && !isBlank(line[i])) {
        if (line[i] == '"') throw Problem{"quote inside the word '" + t.text + "\"' (quote the whole text)"};
        t.text += line[i++];
      }
    }
    // Set after each token, before trailing blanks or a comment are seen, which is what keeps
    // those out of `source`.
    last = i;
    tokens.push_back(std::move(t));
  }
  source = first == std::string_view::npos ? std::string() : std::string(line.substr(first, last - first));
  return tokens;
}

// An empty string counts as not all digits. That is how a lone sign in readInt and a missing index
// in `Shop#` come to be refused.
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A decimal number: optional sign, digits with an optional fraction (`2`, `2.5`, `.5`, `2.`), an
// optional exponent. No inf, nan, hex or spaces.
std::optional<double> readNumber(std::string_view s) {
  // The syntax is scanned by hand first, because from_chars alone would accept inf and nan and
  // would refuse a leading plus. The sign is taken off here and put back at the end.
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  // Catches the forms with no digit before the exponent: an empty string, a lone sign, `.` and
  // `e5`.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    // An exponent mark needs at least one digit after its optional sign, so `1e` and `1e+` are not
    // numbers.
    if (j == body.size() || !(body[j] >= '0' && body[j] <= '9')) return std::nullopt;
    while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j;
    i = j;
  }
  if (i != body.size()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // A well-formed number beyond the range of double, such as 1e999, is also returned as no number.
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(v)) return std::nullopt;
  // `-0` gives negative zero, which does not compare below 0. A caller that must refuse it has to
  // look at the text, as Args::time does.
  return negative ? -v : v;
}

// Keeps a whole number that is too big apart from text that is no whole number. Without the
// difference, readCallArg would quietly turn 3000000000 into a float.
enum class IntRead { Ok, NotInt, OutOfRange };

// Optional sign and decimal digits, within int.
IntRead readInt(std::string_view s, int& out) {
  std::string_view body = s;
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  // The digits are checked without the minus sign, but the sign stays in `body` because from_chars
  // reads it. It would not read a plus, hence the step before.
  if (!allDigits(body.substr(!body.empty() && body[0] == '-' ? 1 : 0))) return IntRead::NotInt;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), out);
  // from_chars leaves `out` untouched in this case, so callers must look at the result before they
  // use the number.
  if (ec == std::errc::result_out_of_range) return IntRead::OutOfRange;
  return ec == std::errc() && end == body.data() + body.size() ? IntRead::Ok : IntRead::NotInt;
}

// Accepts letters, digits and underscores in any position, a leading digit included, and refuses
// an empty name. The cast matters: isalnum is undefined for negative char values, which bytes of
// non-ASCII text can be.
bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// The arguments of one command, with readers that raise a Problem naming the command.
class Args {
 public:
  // `tokens` comes without the command word, so index 0 is the first argument. The command and
  // usage strings serve only the messages.
  Args(std::string command, std::string usage, std::vector<Token> tokens)
      : command_(std::move(command)), usage_(std::move(usage)), tokens_(std::move(tokens)) {}

  size_t size() const { return tokens_.size(); }
  // No bounds check here or in the readers below. A parser must have established that index `i`
  // exists, through count() or a test of size().
  const Token& at(size_t i) const { return tokens_[i]; }

  void count(size_t min, size_t max) const {
    if (size() < min) fail("missing argument (usage: " + usage_ + ")");
    // With more than `max` tokens, index `max` is the first surplus one, and the message names it.
    if (size() > max) fail("too many arguments, " + show(tokens_[max]) + " is one too many (usage: " + usage_ + ")");
  }
  void count(size_t exactly) const { count(exactly, exactly); }

  // The noreturn mark lets readers that yield a value, such as choose and readCallArg, end in a
  // call to fail without a return after it.
  [[noreturn]] void fail(const std::string& problem) const { throw Problem{command_ + ": " + problem}; }

  // A bare word from a fixed set.
  template <class T>
  T choose(size_t i, std::initializer_list<std::pair<std::string_view, T>> choices) const {
    // A quoted token matches no choice, even when its text is one of the words, so `network
    // "wifi"` is refused.
    const Token& t = tokens_[i];
    if (!t.quoted)
      for (const auto& [word, value] : choices)
        if (t.text == word) return value;
    std::string list;
    size_t k = 0;
    for (const auto& c : choices) {
      // Builds a list for the message, with commas and a final "or": three choices read `offline,
      // wifi or carrier`, two read `fill or viewer`.
      if (k > 0) list += k + 1 == choices.size() ? " or " : ", ";
      list += c.first;
      ++k;
    }
    fail("expected " + list + ", got " + show(t));
  }

  // A name, path or key: a word or a quoted text, not empty.
  std::string name(size_t i, std::string_view what) const {
    if (tokens_[i].text.empty()) fail(std::string(what) + " is empty");
    return tokens_[i].text;
  }
  // Any text, quoted or one word; may be empty when quoted.
  std::string text(size_t i) const { return tokens_[i].text; }

  // Returns seconds, zero or more. Trailing letters are split off as the unit: `500ms` becomes the
  // number 500 and the suffix ms, giving 500 * 0.001 = 0.5, and `24h` gives 24 * 3600 = 86400. A
  // bare number counts as seconds.
  double time(size_t i) const {
    const Token& t = tokens_[i];
    const std::string hint = " (seconds, or a number with ms, s, m, h or d: 500ms, 3s, 2m, 24h, 1d)";
    if (t.quoted) fail("expected a time, got " + show(t) + hint);
    std::string_view s = t.text;
    double unit = 1;
    size_t digitsEnd = s.size();
    while (digitsEnd > 0 && std::isalpha(static_cast<unsigned char>(s[digitsEnd - 1]))) --digitsEnd;
    std::string_view suffix = s.substr(digitsEnd), number = s.substr(0, digitsEnd);
    if (suffix == "ms") unit = 0.001;
    else if (suffix == "s" || suffix.empty()) unit = 1;
    else if (suffix == "m") unit = 60;
    else if (suffix == "h") unit = 3600;
    else if (suffix == "d") unit = 86400;
    else fail("bad time " + show(t) + hint);
    // Exponents would be read as a unit letter; plain decimals are enough for times.
    auto v = number.find_first_of("eE") == std::string_view::npos ? readNumber(number) : std::nullopt;
    if (!v) fail("bad time " + show(t) + hint);
    // The sign is tested in the text as well, since `-0s` parses to negative zero and would pass
    // the comparison. Indexing the first character is fine here because readNumber accepts no
    // empty string.
    if (*v < 0 || number[0] == '-') fail("negative time " + show(t));
    return *v * unit;
  }

  float number(size_t i, std::string_view what = "a number") const {
    const Token& t = tokens_[i];
    auto v = t.quoted ? std::nullopt : readNumber(t.text);
    if (!v) fail("expected " + std::string(what) + ", got " + show(t));
    // The text is read as a double, so 1e39 gets this far although float ends near 3.4e38. The
    // check has to come before the cast, which is undefined for a value outside float's range.
    if (std::fabs(*v) > std::numeric_limits<float>::max()) fail("number out of range: " + show(t));
    return static_cast<float>(*v);
  }

  // `min` and `max` are both inclusive. `what` names the operand in both messages, the one for bad
  // syntax and the one for a value out of range.
  int integer(size_t i, int min = std::numeric_limits<int>::min(), int max = std::numeric_limits<int>::max(),
              std::string_view what = "a whole number") const {
    const Token& t = tokens_[i];
    int v = 0;
    IntRead r = t.quoted ? IntRead::NotInt : readInt(t.text, v);
    if (r == IntRead::NotInt) fail("expected " + std::string(what) + ", got " + show(t));
    if (r == IntRead::OutOfRange || v < min || v > max) fail(std::string(what) + " out of range: " + show(t));
    return v;
  }

  // Reads two arguments, the type word at `typeIndex` and the value after it, so the caller must
  // have checked that both are there. The type word alone decides how the value is read: `string
  // 5` gives the text 5, and `int 5.0` is an error.
  PrefValue prefValue(size_t typeIndex) const {
    enum class Type { Int, Float, String };
    Type type = choose<Type>(typeIndex, {{"int", Type::Int}, {"float", Type::Float}, {"string", Type::String}});
    switch (type) {
      case Type::Int:
        return integer(typeIndex + 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "an int");
      case Type::Float:
        return number(typeIndex + 1, "a float");
      case Type::String:
        return text(typeIndex + 1);
    }
    // Not reached, since choose returns only the three types handled above; it gives the function
    // a value on every path.
    return {};
  }

 private:
  std::string command_, usage_;
  std::vector<Token> tokens_;
};

// The spelling picks the type: `12` is an int, `12.0` and `1e3` are floats, bare true and false
// are bools, and anything in quotes is a text. A bare word that fits none of these is an error, so
// a text argument has to be quoted.
Arg readCallArg(const Args& a, size_t i) {
  const Token& t = a.at(i);
  if (t.quoted) return t.text;
  if (t.text == "true") return true;
  if (t.text == "false") return false;
  int iv = 0;
  switch (readInt(t.text, iv)) {
    case IntRead::Ok:
      return iv;
    case IntRead::OutOfRange:
      // Throws, so control does not run on into the next case.
      a.fail("int argument out of range: " + show(t));
    case IntRead::NotInt:
      break;
  }
  // readNumber only tests the form here; number() reads it again and adds the check against
  // float's range.
  if (readNumber(t.text)) return a.number(i);
  a.fail("bad argument " + show(t) + " (expected an int, a float, true, false or a quoted text)");
}

// The N of `CLASS#N` in `t`, from 1; `form` names the whole form for the message.
int readNth(const Args& a, const Token& t, std::string_view n, const char* form) {
  int nth = 0;
  // allDigits goes first because readInt would also take a sign: `#+2` is refused along with `#0`,
  // `#` and an index too big for int.
  if (!allDigits(n) || readInt(n, nth) != IntRead::Ok || nth < 1)
    a.fail("bad index in " + show(t) + " (" + form + " counts from 1)");
  return nth;
}

// Splits the first argument into class, optional index and operation. `Shop#2.Buy` divides at the
// dot into `Shop#2` and `Buy`, then at the hash into `Shop` and 2. Without a hash, `nth` keeps the
// default that Call gives it.
Call readCallTarget(const Args& a) {
  const Token& t = a.at(0);
  const std::string hint = " (expected CLASS.OP or CLASS#N.OP)";
  Call call;
  // Splits at the last dot. In `A.B.C` the class part would be `A.B`, which isIdentifier then
  // refuses, so a target holds exactly one dot.
  size_t dot = t.quoted ? std::string::npos : t.text.rfind('.');
  if (dot == std::string::npos) a.fail("bad target " + show(t) + hint);
  std::string_view cls = std::string_view(t.text).substr(0, dot);
  call.op = t.text.substr(dot + 1);
  if (size_t hash = cls.find('#'); hash != std::string_view::npos) {
    call.nth = readNth(a, t, cls.substr(hash + 1), "CLASS#N.OP");
    cls = cls.substr(0, hash);
  }
  call.className = std::string(cls);
  if (!isIdentifier(call.className) || !isIdentifier(call.op)) a.fail("bad target " + show(t) + hint);
  return call;
}

// Arguments come in pairs, hence the step of two. An input may appear once in a command, and the
// settings keep the order of the script.
Action parseDrive(const Args& a) {
  if (a.size() == 0) a.fail("missing argument (usage: drive INPUT V [INPUT V ...])");
  Drive drive;
  for (size_t i = 0; i < a.size(); i += 2) {
    DriveInput input = a.choose<DriveInput>(i, {{"throttle", DriveInput::Throttle},
                                                {"brake", DriveInput::Brake},
                                                {"steer", DriveInput::Steer},
                                                {"nitro", DriveInput::Nitro},
                                                {"handbrake", DriveInput::Handbrake}});
    const std::string name(toString(input));
    for (const auto& s : drive.settings)
      if (s.input == input) a.fail(name + " given twice");
    // With an odd number of arguments the last input has no partner. This must come before the
    // reads of `i + 1` below, which are not bounds-checked.
    if (i + 1 == a.size()) a.fail(name + " has no value");
    float v = 0;
    // These two are switches, stored as 1 or 0. Only the four listed spellings pass, so `nitro
    // 1.0` is refused.
    if (input == DriveInput::Nitro || input == DriveInput::Handbrake) {
      const Token& t = a.at(i + 1);
      if (!t.quoted && (t.text == "on" || t.text == "1")) v = 1;
      else if (!t.quoted && (t.text == "off" || t.text == "0")) v = 0;
      else a.fail(name + ": expected on, off, 1 or 0, got " + show(t));
    } else {
      v = a.number(i + 1);
      // Brake runs from 0 to 1, throttle and steer from -1 to 1, ends included.
      const float lo = input == DriveInput::Brake ? 0.f : -1.f;
      if (v < lo || v > 1.f)
        a.fail(name + ": expected a value from " + (lo == 0.f ? "0" : "-1") + " to 1, got " + show(a.at(i + 1)));
    }
    drive.settings.push_back({input, v});
  }
  return drive;
}

Action parseExpect(const Args& a) {
  // A coarse bound only: at least the check word, and at most the six arguments of near and far.
  // Each check then tests its own exact count, so its message can show the usage of that form.
  a.count(1, 6);
  enum class Check { Scene, Pref, Timescale, Event, NoEvent, Log, NoLog, Shown, NotShown, Active, Inactive, Near, Far, Ads };
  const Check check = a.choose<Check>(0, {{"scene", Check::Scene},
                                          {"pref", Check::Pref},
                                          {"timescale", Check::Timescale},
                                          {"event", Check::Event},
                                          {"no-event", Check::NoEvent},
                                          {"log", Check::Log},
                                          {"no-log", Check::NoLog},
                                          {"shown", Check::Shown},
                                          {"not-shown", Check::NotShown},
                                          {"active", Check::Active},
                                          {"inactive", Check::Inactive},
                                          {"near", Check::Near},
                                          {"far", Check::Far},
                                          {"ads", Check::Ads}});
  // Checks with a single operand share the count check.
  auto one = [&](std::string_view usage) {
    // Two arguments in all: the check word at index 0 and its operand at index 1.
    if (a.size() != 2) a.fail(std::string(a.size() < 2 ? "missing argument" : "too many arguments") + " (usage: " +
                              std::string(usage) + ")");
  };
  switch (check) {
    case Check::Scene:
      one("expect scene NAME");
      return ExpectScene{a.name(1, "scene name")};
    case Check::Pref: {
      // The bare word absent in place of a type asks for a key with no value, held as an empty
      // optional. In quotes it does not match, and the count check below refuses the command.
      if (a.size() == 3 && !a.at(2).quoted && a.at(2).text == "absent") return ExpectPref{a.name(1, "key"), std::nullopt};
      if (a.size() != 4)
        a.fail(std::string(a.size() < 4 ? "missing argument" : "too many arguments") +
               " (usage: expect pref KEY int|float|string VALUE, or expect pref KEY absent)");
      return ExpectPref{a.name(1, "key"), a.prefValue(2)};
    }
    case Check::Timescale:
      one("expect timescale V");
      return ExpectTimescale{a.number(1)};
    case Check::Event: {
      if (a.size() < 2 || a.size() > 3)
        a.fail(std::string(a.size() < 2 ? "missing argument" : "too many arguments") + " (usage: expect event NAME [N])");
      // `count` stays empty when no N is given, which keeps a plain `expect event NAME` distinct
      // from one that asks for 0.
      ExpectEvent e{a.name(1, "event name"), std::nullopt};
      if (a.size() == 3) e.count = a.integer(2, 0, std::numeric_limits<int>::max(), "a count");
      return e;
    }
    case Check::NoEvent:
      one("expect no-event NAME");
      return ExpectNoEvent{a.name(1, "event name")};
    case Check::Log:
      one("expect log \"TEXT\"");
      return ExpectLog{a.text(1)};
    case Check::NoLog:
      one("expect no-log \"TEXT\"");
      return ExpectNoLog{a.text(1)};
    case Check::Shown:
    case Check::NotShown:
      one(check == Check::Shown ? "expect shown \"TEXT\"" : "expect not-shown \"TEXT\"");
      return ExpectShown{a.text(1), check == Check::Shown};
    case Check::Active:
    case Check::Inactive:
      one(check == Check::Active ? "expect active PATH" : "expect inactive PATH");
      return ExpectActive{a.name(1, "path"), check == Check::Active};
    case Check::Near:
    case Check::Far: {
      if (a.size() != 6)
        a.fail(std::string(a.size() < 6 ? "missing argument" : "too many arguments") + " (usage: expect " +
               (check == Check::Near ? "near" : "far") + " PATH X Y Z R)");
      // The radius is the last argument but is read first, so when several numbers are bad the
      // message is about the radius.
      float radius = a.number(5, "a distance");
      if (radius < 0) a.fail("negative distance " + show(a.at(5)));
      return ExpectNear{a.name(1, "path"), {a.number(2), a.number(3), a.number(4)}, radius, check == Check::Near};
    }
    case Check::Ads: {
      if (a.size() != 3)
        a.fail(std::string(a.size() < 3 ? "missing argument" : "too many arguments") + " (usage: expect ads KIND N)");
      // Banner is not among the choices, so `expect ads banner 1` is an error, although `ads fill`
      // does accept that format.
      AdFormat kind = a.choose<AdFormat>(1, {{"interstitial", AdFormat::Interstitial},
                                             {"rewarded", AdFormat::Rewarded},
                                             {"rewarded-interstitial", AdFormat::RewardedInterstitial},
                                             {"app-open", AdFormat::AppOpen}});
      return ExpectAds{kind, a.integer(2, 0, std::numeric_limits<int>::max(), "a count")};
    }
  }
  // Not reached: each check above returns or throws. It only satisfies the return type.
  return Mark{};
}

Action parseAds(const Args& a) {
  const char* usage = "ads fill [FORMAT] on|off, or ads viewer complete|close";
  if (a.size() == 0) a.fail(std::string("missing argument (usage: ") + usage + ")");
  enum class Key { Fill, Viewer };
  Key key = a.choose<Key>(0, {{"fill", Key::Fill}, {"viewer", Key::Viewer}});
  if (key == Key::Viewer) {
    a.count(2);
    return AdsViewer{a.choose<bool>(1, {{"complete", true}, {"close", false}})};
  }
  a.count(2, 3);
  // An empty format means the command named none, as in `ads fill on`.
  AdsFill fill{std::nullopt, false};
  if (a.size() == 3)
    fill.format = a.choose<AdFormat>(1, {{"banner", AdFormat::Banner},
                                         {"interstitial", AdFormat::Interstitial},
                                         {"rewarded", AdFormat::Rewarded},
                                         {"rewarded-interstitial", AdFormat::RewardedInterstitial},
                                         {"app-open", AdFormat::AppOpen}});
  // The switch is the last argument in both forms: index 1 in `ads fill off`, index 2 in `ads fill
  // banner off`.
  fill.on = a.choose<bool>(a.size() - 1, {{"on", true}, {"off", false}});
  return fill;
}

Action parseClock(const Args& a) {
  if (a.size() == 0) a.fail("missing argument (usage: clock advance T, or clock set ISO-8601)");
  enum class Op { Advance, Set };
  if (a.choose<Op>(0, {{"advance", Op::Advance}, {"set", Op::Set}}) == Op::Advance) {
    a.count(2);
    // time() refuses negative values, so this command cannot ask for a step backwards.
    return ClockAdvance{a.time(1)};
  }
  a.count(2, 3);
  // `clock set 2026-12-23 18:28:24` reads as one date-time, as does the quoted form.
  std::string text = a.text(1);
  // An unquoted date and time arrive as two tokens. They are joined with one space, however many
  // blanks stood between them.
  if (a.size() == 3) text += " " + a.text(2);
  auto parsed = parseIso8601(text);
  if (!parsed) a.fail("bad date-time '" + text + "' (expected ISO-8601 such as 2026-12-23T18:28:24)");
  // Keeps the text as written beside the parsed value.
  return ClockSet{text, *parsed};
}

// One script command: the usage line that count() puts in its messages, and the parser that turns
// the arguments into an Action or throws a Problem.
struct CommandDef {
  std::string usage;
  std::function<Action(const Args&)> parse;
};

// The table is built on the first call and lives until the program ends, so references into it
// stay valid. The key is the command word exactly as scripts write it; a new command needs an
// entry here to be recognised.
const std::map<std::string, CommandDef, std::less<>>& commandTable() {
  static const std::map<std::string, CommandDef, std::less<>> table = {
      {"wait", {"wait T", [](const Args& a) -> Action { a.count(1); return Wait{a.time(0)}; }}},
      {"wait-until",
       {"wait-until scene|event|log|shown|active|inactive NAME [T]",
        [](const Args& a) -> Action {
          a.count(2, 3);
          WaitKind kind = a.choose<WaitKind>(0, {{"scene", WaitKind::Scene},
                                                 {"event", WaitKind::Event},
                                                 {"log", WaitKind::Log},
                                                 {"shown", WaitKind::Shown},
                                                 {"active", WaitKind::Active},
                                                 {"inactive", WaitKind::Inactive}});
          const bool text = kind == WaitKind::Log || kind == WaitKind::Shown;
          const bool path = kind == WaitKind::Active || kind == WaitKind::Inactive;
          // Log and shown take a text that may be empty; the other kinds need a non-empty name.
          // The timeout is 60 seconds unless a third argument sets it.
          WaitUntil w{kind, text ? a.text(1) : a.name(1, path ? "path" : "name"), 60};
          if (a.size() == 3) w.timeout = a.time(2);
          return w;
        }}},
      {"load",
       {"load NAME",
        [](const Args& a) -> Action {
          a.count(1);
          Load l{a.name(0, "scene name"), std::nullopt};
          int index = 0;
          // `load 3` fills both the scene name "3" and build index 3. In quotes, "3" remains a
          // name only, which allows for a scene whose name is all digits.
          if (!a.at(0).quoted && allDigits(l.scene)) {
            if (readInt(l.scene, index) != IntRead::Ok) a.fail("build index out of range: " + show(a.at(0)));
            l.buildIndex = index;
          }
          return l;
        }}},
      {"call",
       {"call CLASS.OP [ARG...]",
        [](const Args& a) -> Action {
          a.count(1, std::numeric_limits<size_t>::max());
          Call c = readCallTarget(a);
          // Starts at 1 because argument 0 is the target.
          for (size_t i = 1; i < a.size(); ++i) c.args.push_back(readCallArg(a, i));
          return c;
        }}},
      {"press", {"press PATH", [](const Args& a) -> Action { a.count(1); return Press{a.name(0, "path")}; }}},
      {"hold", {"hold PATH", [](const Args& a) -> Action { a.count(1); return Hold{a.name(0, "path")}; }}},
      {"release", {"release PATH", [](const Args& a) -> Action { a.count(1); return Release{a.name(0, "path")}; }}},
      {"enter",
       {"enter CLASS, enter CLASS#N, enter tag:TAG, or enter path:PATH",
        [](const Args& a) -> Action {
          a.count(1);
          const Token& t = a.at(0);
          // The prefixed forms are tried before the class form and also work in quotes, which a
          // path with blanks needs: `enter "path:Main Hall/Door"`.
          for (auto [prefix, by] : {std::pair{"tag:", EnterBy::Tag}, std::pair{"path:", EnterBy::Path}}) {
            std::string_view p(prefix);
            if (t.text.rfind(p, 0) != 0) continue;
            // Drops the colon from the prefix for the message, giving "tag is empty".
            if (t.text.size() == p.size()) a.fail(std::string(p.substr(0, p.size() - 1)) + " is empty");
            return Enter{by, t.text.substr(p.size())};
          }
          const std::string expected = "expected CLASS, CLASS#N, tag:TAG or path:PATH, got " + show(t);
          if (t.quoted) a.fail(expected);
          Enter e{EnterBy::Class, t.text};
          if (size_t hash = t.text.find('#'); hash != std::string::npos) {
            // For `Shop#2` the hash is at index 4: the index comes from the text after it, and
            // cutting `e.name` to 4 characters leaves `Shop`.
            e.nth = readNth(a, t, std::string_view(t.text).substr(hash + 1), "CLASS#N");
            e.name.resize(hash);
          }
          if (!isIdentifier(e.name)) a.fail(expected);
          return e;
        }}},
      {"leave", {"leave", [](const Args& a) -> Action { a.count(0); return Leave{}; }}},
      {"drive", {"drive INPUT V [INPUT V ...]", parseDrive}},
      {"teleport",
       {"teleport X Y Z [YAW]",
        [](const Args& a) -> Action {
          a.count(3, 4);
          Teleport t{{a.number(0), a.number(1), a.number(2)}, std::nullopt};
          // Without a fourth argument the yaw stays empty, which is distinct from a yaw of 0.
          if (a.size() == 4) t.yaw = a.number(3);
          return t;
        }}},
      {"speed", {"speed V", [](const Args& a) -> Action { a.count(1); return Speed{a.number(0)}; }}},
      {"tilt",
       {"tilt X",
        [](const Args& a) -> Action {
          a.count(1);
          float v = a.number(0);
          // Both ends are allowed. An out-of-range tilt stops the parse; it is not clamped.
          if (v < -1.f || v > 1.f) a.fail("expected a value from -1 to 1, got " + show(a.at(0)));
          return Tilt{v};
        }}},
      {"set-pref",
       {"set-pref KEY int|float|string VALUE",
        [](const Args& a) -> Action {
          a.count(3);
          return SetPref{a.name(0, "key"), a.prefValue(1)};
        }}},
      {"delete-pref", {"delete-pref KEY", [](const Args& a) -> Action { a.count(1); return DeletePref{a.name(0, "key")}; }}},
      {"clock", {"clock advance T, or clock set ISO-8601", parseClock}},
      {"network",
       {"network offline|wifi|carrier",
        [](const Args& a) -> Action {
          a.count(1);
          return Network{a.choose<Reachability>(
              0, {{"offline", Reachability::Offline}, {"wifi", Reachability::Wifi}, {"carrier", Reachability::Carrier}})};
        }}},
      {"app",
       {"app pause|resume|quit",
        [](const Args& a) -> Action {
          a.count(1);
          return App{a.choose<AppEvent>(0, {{"pause", AppEvent::Pause}, {"resume", AppEvent::Resume}, {"quit", AppEvent::Quit}})};
        }}},
      {"ads", {"ads fill [FORMAT] on|off, or ads viewer complete|close", parseAds}},
      {"expect", {"expect CHECK ...", parseExpect}},
      {"mark", {"mark", [](const Args& a) -> Action { a.count(0); return Mark{}; }}},
      {"dump",
       {"dump [PATH]",
        [](const Args& a) -> Action {
          a.count(0, 1);
          // name() refuses an empty argument, so an empty path in the Dump can only mean that none
          // was given.
          return Dump{a.size() == 1 ? a.name(0, "path") : std::string()};
        }}},
      {"say", {"say \"TEXT\"", [](const Args& a) -> Action { a.count(1); return Say{a.text(0)}; }}},
  };
  return table;
}

}  // namespace

// These words are the ones the wait-until entry accepts, spelled out separately there, so a change
// to one list needs the same change in the other. The final return serves values outside the
// enumerators.
std::string_view toString(WaitKind k) {
  switch (k) {
    case WaitKind::Scene: return "scene";
    case WaitKind::Event: return "event";
    case WaitKind::Log: return "log";
    case WaitKind::Shown: return "shown";
    case WaitKind::Active: return "active";
    case WaitKind::Inactive: return "inactive";
  }
  return "?";
}

// parseDrive uses these words in its messages, so they must match the ones it accepts.
std::string_view toString(DriveInput i) {
  switch (i) {
    case DriveInput::Throttle: return "throttle";
    case DriveInput::Brake: return "brake";
    case DriveInput::Steer: return "steer";
    case DriveInput::Nitro: return "nitro";
    case DriveInput::Handbrake: return "handbrake";
  }
  return "?";
}

std::string_view toString(Reachability r) {
  switch (r) {
    case Reachability::Offline: return "offline";
    case Reachability::Wifi: return "wifi";
    case Reachability::Carrier: return "carrier";
  }
  return "?";
}

std::string_view toString(AppEvent e) {
  switch (e) {
    case AppEvent::Pause: return "pause";
    case AppEvent::Resume: return "resume";
    case AppEvent::Quit: return "quit";
  }
  return "?";
}

// Covers banner too, which `ads fill` accepts.
std::string_view toString(AdFormat f) {
  switch (f) {
    case AdFormat::Banner: return "banner";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Rewarded: return "rewarded";
    case AdFormat::RewardedInterstitial: return "rewarded-interstitial";
    case AdFormat::AppOpen: return "app-open";
  }
  return "?";
}

// All or nothing: the result holds either every command of the script or an error with no
// commands, and only the first fault is reported. Empty text and text with only comments give no
// commands and no error.
ParsedScript parseScript(std::string_view text, std::string_view name) {
  ParsedScript out;
  out.name = std::string(name);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // editors on some hosts write a BOM
  if (size_t bad = firstInvalidUtf8(text); bad != std::string_view::npos) {
    const size_t lineStart = text.rfind('\n', bad);
    const size_t column = bad - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text[bad]));
    out.error = out.name + ":" + std::to_string(1 + std::count(text.begin(), text.begin() + bad, '\n')) +
                ": not UTF-8 text (byte " + byte + " at column " + std::to_string(column) + ")";
    return out;
  }
  int lineNo = 0;
  size_t pos = 0;
  for (;;) {
    ++lineNo;
    const size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Accepts CRLF line ends; otherwise the carriage return would become part of the last word on
    // the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    try {
      std::string source;
      std::vector<Token> tokens = tokenize(line, source);
      if (!tokens.empty()) {
        // A copy, since the token is erased and the rest moved away below while its text is still
        // needed.
        const Token head = tokens.front();
        const auto& table = commandTable();
        // A quoted first token is not looked up, so `"wait" 2` is an unknown command.
        auto it = head.quoted ? table.end() : table.find(head.text);
        if (it == table.end()) throw Problem{"unknown command " + show(head)};
        tokens.erase(tokens.begin());
        Args args(head.text, it->second.usage, std::move(tokens));
        // The line number and source text stay with the command, so later output can point back to
        // the script. If the parser throws, nothing is added.
        out.commands.push_back(Command{lineNo, std::move(source), it->second.parse(args)});
      }
    } catch (const Problem& p) {
      out.commands.clear();
      // The message can quote raw script text, so it goes through escapeControls before it is
      // stored.
      out.error = escapeControls(out.name + ":" + std::to_string(lineNo) + ": " + p.message);
      return out;
    }
    // The test comes after the line is handled, so a last line without a newline is still parsed.
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

ParsedScript parseScriptFile(const std::string& path) {
  std::string reason;
  std::optional<std::string> content = readTextFile(path, kMaxScriptBytes, reason);
  // A file that cannot be read gives the same shape of result as a parse error, but without a line
  // number. The caller has one error field to check.
  if (!content) return ParsedScript{path, {}, path + ": cannot read: " + reason};
  return parseScript(*content, path);
}

// Writes an argument in the spelling that readCallArg maps back to the same type: texts are quoted
// and escaped, bools are bare words.
std::string formatArg(const Arg& arg) {
  struct Visitor {
    std::string operator()(int v) const { return std::to_string(v); }
    std::string operator()(float v) const {
      char buf[32];
      // Gives the shortest digits that read back to the same float, so 0.1f prints as 0.1. A whole
      // value such as 2 comes out with neither point nor exponent, which the step below mends to
      // 2.0.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
      std::string s(buf, ec == std::errc() ? end : buf);
      // Keep it reading back as a float, not an int.
      if (s.find_first_of(".e") == std::string::npos) s += ".0";
      return s;
    }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const std::string& v) const { return show(Token{v, true}); }
  };
  return std::visit(Visitor{}, arg);
}

std::string formatPrefValue(const PrefValue& value) {
  // Relies on every type a PrefValue can hold also being a type of Arg; a new preference type
  // would need a matching one there and in the visitor.
  return std::visit([](const auto& v) { return formatArg(Arg{v}); }, value);
}

}  // namespace cd::script
