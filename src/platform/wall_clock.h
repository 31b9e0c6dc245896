// The device's wall clock as a run controls it: a start instant and a zone offset, moved by the run's
// real time and by script commands, never by the host after start. Calendar arithmetic is proleptic
// Gregorian done by hand, so no host time zone database is consulted.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cd {

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// Days since 1970-01-01 of a civil date (may be negative); the date is not checked.
int64_t daysFromCivil(int year, int month, int day);

// A calendar date and time of day, without a zone. Which zone it is in is up to the holder.
struct DateTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int microsecond = 0;

  static DateTime fromUnixMicros(int64_t micros);
  static DateTime fromUnixSeconds(int64_t seconds) { return fromUnixMicros(seconds * 1'000'000); }
  int64_t toUnixMicros() const;
  // Whole seconds, rounded down.
  int64_t toUnixSeconds() const;

  // Fields within their ranges, year 1..9999.
  bool isValid() const;
  // 0 = Sunday ... 6 = Saturday.
  int dayOfWeek() const;
  DateTime addSeconds(double seconds) const;
  DateTime addMicros(int64_t micros) const { return fromUnixMicros(toUnixMicros() + micros); }
  // this - other, in seconds.
  double secondsSince(const DateTime& other) const;

  // Field order makes this chronological for valid values.
  auto operator<=>(const DateTime&) const = default;
};

// An ISO-8601 text as parsed: the date and time as written, and the zone offset if one was written.
struct IsoDateTime {
  DateTime written;
  std::optional<int> offsetMinutes;  // none: the device's local time

  // The instant, taking the device's offset when the text gave none.
  int64_t utcMicros(int deviceOffsetMinutes) const;
};

// Accepts `2026-12-23T18:28:24`, `2026-12-23 18:28:24`, `2026-12-23T18:28`, fractional seconds
// (`18:28:24.5`, digits past the sixth are dropped), a zone (`Z`, `+hh:mm`, `-hh:mm`, `+hhmm`) after the
// time, and a date alone (`2026-12-23`, midnight). Anything else, or a field out of range, is nullopt.
std::optional<IsoDateTime> parseIso8601(std::string_view text);

// The platform's default date-time text form, used for stored dates: `MM/dd/yyyy HH:mm:ss`
// (`12/23/2026 18:28:24`). Sub-second digits are not written.
std::string formatDefault(const DateTime& dt);
// Reads what formatDefault writes; also one-digit month, day and hour, and a date without a time
// (midnight). Surrounding spaces are allowed; anything else is nullopt.
std::optional<DateTime> parseDefault(std::string_view text);

// The exact text form of stored date-times: the default form with six sub-second digits
// (`12/23/2026 18:28:24.500000`), read back to the microsecond. Years run from 0 to 99999, so the
// UTC side of any local time from year 1 to 9999 in any zone fits. The reader also takes what
// formatDefault writes.
std::string formatStored(const DateTime& dt);
std::optional<DateTime> parseStored(std::string_view text);

// The host's current offset from UTC in minutes. Reads the host clock and zone: only for setting up
// a run's wall clock, never during one.
int hostUtcOffsetMinutes();

class WallClock {
 public:
  WallClock(int64_t startUtcMicros, int localOffsetMinutes)
      : utcMicros_(startUtcMicros), offsetMinutes_(localOffsetMinutes) {}

  // From `--clock` text. A text with an offset puts the device in that zone; without one the text is
  // the device's local time in the zone `hostOffsetMinutes`. nullopt for a bad text.
  static std::optional<WallClock> fromIso(std::string_view text, int hostOffsetMinutes);
  // The same, with the host's current offset.
  static std::optional<WallClock> fromIso(std::string_view text);
  // The machine's current time and zone: the default when no `--clock` is given. This is the one
  // place the host clock is read, once, at the start of a run.
  static WallClock hostNow();

  // The run's real time moving on; negative steps are ignored (the clock never runs backwards).
  void tick(double realSeconds) { addSeconds(realSeconds); }
  // Script `clock advance`: a jump forward; negative jumps are ignored.
  void advance(double seconds) { addSeconds(seconds); }
  // Script `clock set`: a text without an offset is local time of the device. The device keeps its
  // zone either way. False (and unchanged) for a bad text.
  bool set(std::string_view iso);
  void set(const IsoDateTime& t);
  void setUtcMicros(int64_t micros) {
    utcMicros_ = micros;
    fraction_ = 0;
  }

  int64_t utcMicros() const { return utcMicros_; }
  int offsetMinutes() const { return offsetMinutes_; }
  DateTime nowUtc() const { return DateTime::fromUnixMicros(utcMicros_); }
  DateTime nowLocal() const { return DateTime::fromUnixMicros(utcMicros_ + int64_t{offsetMinutes_} * 60'000'000); }

 private:
  void addSeconds(double seconds);

  int64_t utcMicros_;
  int offsetMinutes_;
  // Sub-microsecond remainder of the steps so far, so 1/60 s frames do not drift.
  double fraction_ = 0;
};

}  // namespace cd
