/*
 * Converts between calendar dates, text and microseconds since 1970, and keeps a clock that can be
 * set and moved forward. Text is parsed into calendar fields, checked, turned into a day count and
 * then into microseconds, with the zone offset subtracted to reach UTC. Going back splits
 * microseconds into days and a rest within the day. The parsers return an empty optional for
 * malformed text, and conversions trust their fields to be in range.
 */
#include "platform/wall_clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace cd {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Rounds towards minus infinity, where plain division rounds towards zero. This keeps the rest
// non-negative for moments before 1970: -1 divided by 86400 gives -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Inverse of daysFromCivil (Howard Hinnant's civil_from_days).
void civilFromDays(int64_t z, int& year, int& month, int& day) {
  // Moves the origin to 1 March of year 0. With years starting in March, the leap day comes last
  // and does not disturb the month arithmetic.
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
  // 400-year era, 0 to 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // `mp` counts from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year. Day 0 gives `mp` 10 and comes out as 1 January 1970.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// A cursor over text with the few token readers the date forms need.
struct Reader {
  std::string_view s;
  size_t i = 0;

  bool done() const { return i == s.size(); }
  // The zero returned at the end matches no digit or separator, so callers need no bounds check of
  // their own.
  char peek() const { return done() ? '\0' : s[i]; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  // Exactly n digits.
  bool digits(int n, int& out) {
    // On failure neither the position nor `out` changes, unlike `digitsBetween`, which may already
    // have moved past some digits.
    if (s.size() - i < static_cast<size_t>(n)) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      char c = s[i + k];
      if (!isDigit(c)) return false;
      v = v * 10 + (c - '0');
    }
    i += n;
    out = v;
    return true;
  }
  // min..max digits.
  bool digitsBetween(int min, int max, int& out) {
    int v = 0, n = 0;
    // Stops after `max` digits, leaving a further digit to fail the caller's next check.
    while (n < max && isDigit(peek())) {
      v = v * 10 + (s[i] - '0');
      ++i;
      ++n;
    }
    if (n < min) return false;
    out = v;
    return true;
  }
};

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t daysFromCivil(int year, int month, int day) {
  // January and February count as the end of the previous March-based year. For 1970-01-01, `y` is
  // 1969, the era 4, `yoe` 369 and `doy` 306, which add up to day 0.
  const int64_t y = int64_t{year} - (month <= 2 ? 1 : 0);
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = month > 2 ? month - 3 : month + 9;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateTime DateTime::fromUnixMicros(int64_t micros) {
  DateTime dt;
  // For -1 this gives day -1 and a rest of 86399999999, so the result is 1969-12-31
  // 23:59:59.999999.
  const int64_t days = floorDiv(micros, kMicrosPerDay);
  int64_t rest = micros - days * kMicrosPerDay;
  civilFromDays(days, dt.year, dt.month, dt.day);
  dt.microsecond = static_cast<int>(rest % kMicrosPerSecond);
  rest /= kMicrosPerSecond;
  dt.second = static_cast<int>(rest % 60);
  dt.minute = static_cast<int>(rest / 60 % 60);
  dt.hour = static_cast<int>(rest / 3600);
  return dt;
}

int64_t DateTime::toUnixMicros() const {
  const int64_t seconds = daysFromCivil(year, month, day) * 86'400 + int64_t{hour} * 3600 + minute * 60 + second;
  return seconds * kMicrosPerSecond + microsecond;
}

// Floors, so one microsecond before 1970 is second -1, not 0.
int64_t DateTime::toUnixSeconds() const { return floorDiv(toUnixMicros(), kMicrosPerSecond); }

bool DateTime::isValid() const {
  // The month is tested before the day is compared with its length. Second 60 is refused, so leap
  // seconds do not pass.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) &&
         hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && microsecond >= 0 &&
         microsecond < kMicrosPerSecond;
}

int DateTime::dayOfWeek() const {
  // 1970-01-01 was a Thursday.
  const int64_t d = daysFromCivil(year, month, day);
  // Sunday is 0. The remainder can be as low as -6, so 7 is added first: day -1 gives 3, a
  // Wednesday.
  return static_cast<int>(((d % 7) + 7 + 4) % 7);
}

DateTime DateTime::addSeconds(double seconds) const {
  // `llround` has no defined result for NaN or infinity, so such input leaves the time unchanged.
  if (!std::isfinite(seconds)) return *this;
  return addMicros(std::llround(seconds * 1e6));
}

double DateTime::secondsSince(const DateTime& other) const {
  return static_cast<double>(toUnixMicros() - other.toUnixMicros()) / 1e6;
}

int64_t IsoDateTime::utcMicros(int deviceOffsetMinutes) const {
  // An offset written in the text wins over the device's. Offsets count east as positive and are
  // subtracted: 12:00 at +02:00 is 10:00 UTC.
  return written.toUnixMicros() - int64_t{offsetMinutes.value_or(deviceOffsetMinutes)} * 60 * kMicrosPerSecond;
}

std::optional<IsoDateTime> parseIso8601(std::string_view text) {
  Reader r{text};
  IsoDateTime out;
  DateTime& dt = out.written;
  if (!r.digits(4, dt.year) || !r.eat('-') || !r.digits(2, dt.month) || !r.eat('-') || !r.digits(2, dt.day))
    return std::nullopt;
  // A date alone is accepted and means midnight. A zone is read only after a time.
  if (!r.done()) {
    if (!(r.eat('T') || r.eat('t') || r.eat(' '))) return std::nullopt;
    if (!r.digits(2, dt.hour) || !r.eat(':') || !r.digits(2, dt.minute)) return std::nullopt;
    if (r.eat(':')) {
      if (!r.digits(2, dt.second)) return std::nullopt;
      if (r.eat('.') || r.eat(',')) {
        int n = 0, micros = 0;
        while (Reader::isDigit(r.peek())) {
          // Digits after the sixth are counted but dropped, which cuts the value instead of
          // rounding it and keeps `micros` from overflowing.
          if (n < 6) micros = micros * 10 + (r.s[r.i] - '0');
          ++n;
          ++r.i;
        }
        if (n == 0) return std::nullopt;
        // Scales short fractions up to microseconds: ".5" reads as 5 and becomes 500000.
        for (int k = n; k < 6; ++k) micros *= 10;
        dt.microsecond = micros;
      }
    }
    // Without a zone the offset stays empty, so that `utcMicros` can tell it from a written UTC
    // and use the fallback.
    if (r.eat('Z') || r.eat('z')) {
      out.offsetMinutes = 0;
    } else if (r.peek() == '+' || r.peek() == '-') {
      const int sign = r.peek() == '-' ? -1 : 1;
      ++r.i;
      int hh = 0, mm = 0;
      if (!r.digits(2, hh)) return std::nullopt;
      // The colon is optional: +0530 and +05:30 both give 330.
      r.eat(':');
      if (!r.digits(2, mm) || hh > 23 || mm > 59) return std::nullopt;
      // The sign covers hours and minutes alike, so -03:30 is -210.
      out.offsetMinutes = sign * (hh * 60 + mm);
    }
  }
  // Ranges are checked only here, after the form has matched to the last character.
  if (!r.done() || !dt.isValid()) return std::nullopt;
  return out;
}

std::string formatDefault(const DateTime& dt) {
  char buf[48];
  // The fraction is left out here; `formatStored` appends it.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", dt.month, dt.day, dt.year, dt.hour, dt.minute,
                dt.second);
  return buf;
}

namespace {

// The default form; with `stored`, also five-digit years from 0 and a fraction of up to six digits.
std::optional<DateTime> parseDateText(std::string_view text, bool stored) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  Reader r{text};
  DateTime dt;
  if (!r.digitsBetween(1, 2, dt.month) || !r.eat('/') || !r.digitsBetween(1, 2, dt.day) || !r.eat('/') ||
      !(stored ? r.digitsBetween(4, 5, dt.year) : r.digits(4, dt.year)))
    return std::nullopt;
  if (!r.done()) {
    if (!r.eat(' ')) return std::nullopt;
    while (r.eat(' ')) {
    }
    if (!r.digitsBetween(1, 2, dt.hour) || !r.eat(':') || !r.digits(2, dt.minute) || !r.eat(':') ||
        !r.digits(2, dt.second))
      return std::nullopt;
    if (stored && r.eat('.')) {
      int n = 0;
      if (!r.digitsBetween(1, 6, dt.microsecond)) return std::nullopt;
      // Counts the digits backwards from the cursor, because the value alone loses leading zeros:
      // ".050" reads as 50 with three digits, and becomes 50000.
      for (std::size_t k = r.i; k > 0 && Reader::isDigit(text[k - 1]); --k) ++n;
      for (int k = n; k < 6; ++k) dt.microsecond *= 10;
    }
  }
  if (!r.done()) return std::nullopt;
  if (stored) {
    // Years outside 1..9999 are checked by hand; the rest as usual.
    DateTime probe = dt;
    // Swaps in a valid year with the same length of February, so 29 February 12000 is tested
    // against 2000 and passes. The result keeps its own year.
    probe.year = isLeapYear(dt.year) ? 2000 : 2001;
    if (!probe.isValid()) return std::nullopt;
  } else if (!dt.isValid()) {
    return std::nullopt;
  }
  return dt;
}

}  // namespace

std::optional<DateTime> parseDefault(std::string_view text) { return parseDateText(text, false); }

std::string formatStored(const DateTime& dt) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s.%06d", formatDefault(dt).c_str(), dt.microsecond);
  return buf;
}

std::optional<DateTime> parseStored(std::string_view text) { return parseDateText(text, true); }

int hostUtcOffsetMinutes() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // If local time is unavailable, the host counts as being on UTC.
  if (localtime_r(&now, &local) == nullptr) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
}

std::optional<WallClock> WallClock::fromIso(std::string_view text, int hostOffsetMinutes) {
  auto parsed = parseIso8601(text);
  if (!parsed) return std::nullopt;
  // The clock takes on the zone written in the text, or the host's if there is none.
  const int zone = parsed->offsetMinutes.value_or(hostOffsetMinutes);
  return WallClock(parsed->utcMicros(zone), zone);
}

std::optional<WallClock> WallClock::fromIso(std::string_view text) { return fromIso(text, hostUtcOffsetMinutes()); }

WallClock WallClock::hostNow() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return WallClock(std::chrono::duration_cast<std::chrono::microseconds>(since).count(), hostUtcOffsetMinutes());
}

bool WallClock::set(std::string_view iso) {
  auto parsed = parseIso8601(iso);
  if (!parsed) return false;
  set(*parsed);
  return true;
}

// Text without a zone is read in this clock's current offset.
void WallClock::set(const IsoDateTime& t) { setUtcMicros(t.utcMicros(offsetMinutes_)); }

void WallClock::addSeconds(double seconds) {
  // Written as a negated test so that NaN is refused too, along with zero and negative steps. Time
  // cannot go backwards through this call.
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  // Carries the part below one microsecond to the next call, so tiny steps are not lost: three
  // steps of 0.4 microseconds advance the clock by 1 and leave about 0.2.
  const double total = fraction_ + seconds * 1e6;
  const double whole = std::floor(total);
  utcMicros_ += static_cast<int64_t>(whole);
  fraction_ = total - whole;
}

}  // namespace cd
