/*
 * Pins down calendar arithmetic, three text forms of a date and a running clock. The DateTime
 * tests tie fields to Unix seconds and microseconds, and later tests use that conversion for their
 * expected instants. Text goes through parseIso8601, parseDefault or parseStored, which return an
 * empty optional for input they refuse, so tests assert a value before they dereference one.
 * WallClock starts from numbers or ISO text plus a device offset in minutes, then moves by tick,
 * advance and set.
 */
#include "platform/wall_clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace cd {
namespace {

TEST(DateTime, EpochRoundTripAcrossCenturiesAndLeapDays) {
  // Known instants, including the day after a 400-year leap day and dates before the epoch.
  struct Case {
    DateTime dt;
    int64_t unixSeconds;
    // Days count from Sunday as 0, so 1970-01-01, a Thursday, is 4 and 0001-01-01, a Monday, is 1.
    int dayOfWeek;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0}, 0, 4},
      {{1969, 12, 31, 23, 59, 59}, -1, 3},
      {{2000, 2, 29, 12, 0, 0}, 951825600, 2},
      {{2000, 3, 1, 0, 0, 0}, 951868800, 3},
      {{1900, 3, 1, 0, 0, 0}, -2203891200, 4},
      {{2026, 12, 23, 18, 28, 24}, 1798050504, 3},
      {{9999, 12, 31, 23, 59, 59}, 253402300799, 5},
      {{1, 1, 1, 0, 0, 0}, -62135596800, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(formatDefault(c.dt));
    EXPECT_EQ(c.dt.toUnixSeconds(), c.unixSeconds);
    EXPECT_EQ(DateTime::fromUnixSeconds(c.unixSeconds), c.dt);
    EXPECT_EQ(c.dt.dayOfWeek(), c.dayOfWeek);
  }
}

TEST(DateTime, NegativeMicrosecondsFloorToThePreviousSecond) {
  DateTime dt = DateTime::fromUnixMicros(-1);
  // Floor division puts -1 microsecond in second -1 with 999999 left over; truncating toward zero
  // would give second 0 and a negative microsecond field.
  EXPECT_EQ(dt, (DateTime{1969, 12, 31, 23, 59, 59, 999999}));
  EXPECT_EQ(dt.toUnixSeconds(), -1);
  EXPECT_EQ(dt.toUnixMicros(), -1);
}

TEST(DateTime, ArithmeticAndOrder) {
  DateTime a{2026, 12, 31, 23, 59, 30};
  DateTime b = a.addSeconds(45.25);
  EXPECT_EQ(b, (DateTime{2027, 1, 1, 0, 0, 15, 250000}));
  EXPECT_DOUBLE_EQ(b.secondsSince(a), 45.25);
  EXPECT_DOUBLE_EQ(a.secondsSince(b), -45.25);
  EXPECT_LT(a, b);
  EXPECT_GT(DateTime(2026, 2, 1), DateTime(2026, 1, 31, 23, 59, 59, 999999));
  EXPECT_EQ(a.addSeconds(-86400.0 * 365), (DateTime{2025, 12, 31, 23, 59, 30}));
}

TEST(DateTime, Validity) {
  EXPECT_TRUE((DateTime{2024, 2, 29}).isValid());
  EXPECT_FALSE((DateTime{2023, 2, 29}).isValid());
  EXPECT_FALSE((DateTime{1900, 2, 29}).isValid());
  EXPECT_TRUE((DateTime{2000, 2, 29}).isValid());
  EXPECT_FALSE((DateTime{2026, 4, 31}).isValid());
  EXPECT_FALSE((DateTime{2026, 13, 1}).isValid());
  EXPECT_FALSE((DateTime{2026, 1, 1, 24}).isValid());
  EXPECT_FALSE((DateTime{0, 1, 1}).isValid());
}

TEST(Iso8601, AcceptedForms) {
  struct Case {
    const char* text;
    // The fields as they stand in the text, not shifted to UTC by the offset.
    DateTime written;
    // Minutes east of UTC; empty when the text names no zone, which differs from the 0 that Z
    // gives. +05:30 is 5 * 60 + 30 = 330 and -0800 is -(8 * 60) = -480.
    std::optional<int> offset;
  };
  // Digits beyond the sixth decimal are cut, not rounded: .123456789 gives 123456, where rounding
  // would give 123457.
  const Case cases[] = {
      {"2026-12-23T18:28:24", {2026, 12, 23, 18, 28, 24}, std::nullopt},
      {"2026-12-23 18:28:24", {2026, 12, 23, 18, 28, 24}, std::nullopt},
      {"2026-12-23", {2026, 12, 23}, std::nullopt},
      {"2026-12-23T18:28", {2026, 12, 23, 18, 28, 0}, std::nullopt},
      {"2026-12-23T18:28:24.5", {2026, 12, 23, 18, 28, 24, 500000}, std::nullopt},
      {"2026-12-23T18:28:24.123456789", {2026, 12, 23, 18, 28, 24, 123456}, std::nullopt},
      {"2026-12-23T18:28:24Z", {2026, 12, 23, 18, 28, 24}, 0},
      {"2026-12-23T18:28:24+05:30", {2026, 12, 23, 18, 28, 24}, 330},
      {"2026-12-23T18:28:24-0800", {2026, 12, 23, 18, 28, 24}, -480},
      {"2024-02-29T00:00:00.25-03:00", {2024, 2, 29, 0, 0, 0, 250000}, -180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseIso8601(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->written, c.written);
    EXPECT_EQ(parsed->offsetMinutes, c.offset);
  }
}

TEST(Iso8601, RejectedForms) {
  // Once a T appears, hours and minutes must follow, and an offset needs a time before it. Spaces
  // around the text are refused, unlike in parseDefault.
  for (const char* text : {"", "2026", "2026-12", "2026-1-23", "2026-12-23T", "2026-12-23T18", "2026-13-01",
                           "2026-02-29", "2026-04-31", "2026-12-00", "2026-12-23T24:00:00", "2026-12-23T18:60:00",
                           "2026-12-23T18:28:60", "2026-12-23T18:28:24.", "2026-12-23T18:28:24+5", "2026-12-23T18:28:24+24:00",
                           "2026-12-23T18:28:24+05:60", "2026-12-23T18:28:24 ", " 2026-12-23", "2026-12-23Z",
                           "2026-12-23T18:28:24Zjunk", "0000-01-01", "yesterday", "2026/12/23"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseIso8601(text).has_value());
  }
}

TEST(Iso8601, OffsetGivesTheInstant) {
  auto local = parseIso8601("2026-12-23T18:28:24");
  auto east = parseIso8601("2026-12-23T18:28:24+02:00");
  ASSERT_TRUE(local && east);
  const int64_t utc = DateTime{2026, 12, 23, 18, 28, 24}.toUnixMicros();
  // Without an offset the device's zone decides; with one, the text's zone does.
  EXPECT_EQ(local->utcMicros(60), utc - 3'600'000'000);
  EXPECT_EQ(east->utcMicros(60), utc - 7'200'000'000);
}

TEST(DefaultForm, FormatsAndReadsBack) {
  // The 890000 microseconds are dropped on output without rounding up, so the seconds stay 07 and
  // the value read back has no fraction.
  DateTime dt{2026, 3, 4, 5, 6, 7, 890000};
  EXPECT_EQ(formatDefault(dt), "03/04/2026 05:06:07");
  auto back = parseDefault(formatDefault(dt));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, (DateTime{2026, 3, 4, 5, 6, 7}));
  EXPECT_EQ(formatDefault({2026, 12, 23, 18, 28, 24}), "12/23/2026 18:28:24");
}

TEST(DefaultForm, LenientWhereHarmless) {
  EXPECT_EQ(parseDefault("3/4/2026 5:06:07"), (DateTime{2026, 3, 4, 5, 6, 7}));
  EXPECT_EQ(parseDefault("  12/23/2026  "), (DateTime{2026, 12, 23}));
}

TEST(DefaultForm, RejectsGarbage) {
  // The year needs four digits and a time needs its seconds. The fraction that parseStored takes
  // is refused here, and 99999999999, which exceeds a 32-bit int, must be refused and not wrapped
  // into a month.
  for (const char* text : {"", "garbage", "13/01/2026 00:00:00", "02/30/2026 00:00:00", "12/23/26 18:28:24",
                           "12/23/2026 18:28", "12/23/2026 25:00:00", "12/23/2026T18:28:24", "12/23/2026 18:28:24 PM",
                           "2026-12-23 18:28:24", "12/23/2026 18:28:24.5", "/ /", "99999999999/1/2026"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseDefault(text).has_value());
  }
}

// Stored dates must come back to the microsecond, on either side of any zone a run can be in.
TEST(StoredForm, ReadsBackLocalAndUtcOfAnyClockExactly) {
  // With +23:59 the first instant falls in year 0 in UTC, and with -23:59 the last one falls in
  // year 10000, so the stored form has to carry years outside 1 to 9999.
  std::vector<std::string> clocks = {"0001-01-01T00:00:00+23:59", "0001-01-01T00:00:00-23:59",
                                     "9999-12-31T23:59:59.999999-23:59", "9999-12-31T23:59:59.999999+23:59",
                                     "2000-02-29T12:00:00.000001+05:45", "1900-02-28T23:59:59.5Z"};
  uint64_t x = 88172645463325252ull;  // a fixed xorshift walk over the whole range of clocks
  for (int i = 0; i < 500; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // The modulus is the number of microseconds from 0001-01-01 to the end of 9999, so d stays
    // within those years.
    DateTime d = DateTime::fromUnixMicros(DateTime{1, 1, 1}.toUnixMicros() +
                                          static_cast<int64_t>(x % 315'537'897'600'000'000ull));
    char iso[64];
    // The shift leaves 24 bits, which fit a 32-bit int without touching its sign. The remainder
    // runs from 0 to 2878, giving offsets from -1439 to 1439 minutes, that is 23:59 either way.
    int offset = static_cast<int>(x >> 40) % (2 * 1439 + 1) - 1439;
    // The sign is printed apart from the hours because -30 / 60 is 0 and would lose it; an offset
    // of -30 comes out as -00:30.
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d.%06d%c%02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second, d.microsecond, offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    clocks.push_back(iso);
  }
  for (const std::string& text : clocks) {
    SCOPED_TRACE(text);
    auto clock = WallClock::fromIso(text, 0);
    ASSERT_TRUE(clock.has_value());
    for (const DateTime& dt : {clock->nowLocal(), clock->nowUtc()}) {
      auto back = parseStored(formatStored(dt));
      ASSERT_TRUE(back.has_value()) << formatStored(dt);
      EXPECT_EQ(*back, dt);
    }
  }
}

TEST(StoredForm, WritesTheDefaultFormWithMicrosecondsAndRejectsGarbage) {
  EXPECT_EQ(formatStored({2026, 12, 23, 18, 28, 24, 500000}), "12/23/2026 18:28:24.500000");
  EXPECT_EQ(formatStored({10000, 1, 1, 0, 0, 0, 0}), "01/01/10000 00:00:00.000000");
  EXPECT_EQ(parseStored("12/23/2026 18:28:24"), (DateTime{2026, 12, 23, 18, 28, 24}));
  EXPECT_EQ(parseStored("12/23/2026 18:28:24.5"), (DateTime{2026, 12, 23, 18, 28, 24, 500000}));
  // Year 0 counts as a leap year and is accepted here, although isValid refuses year 0.
  EXPECT_EQ(parseStored("02/29/0000 00:00:00.000000"), (DateTime{0, 2, 29}));
  for (const char* text : {"", "12/23/2026 18:28:24.", "12/23/2026 18:28:24.1234567", "02/29/2026 00:00:00.000000",
                           "12/23/123456 00:00:00", "12/23/2026 18:28:24.5x"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseStored(text).has_value());
  }
}

TEST(WallClock, FramesDoNotDrift) {
  WallClock clock(0, 0);
  // One frame is about 16666.67 microseconds. Rounding each to 16667 would add a third of a
  // microsecond 216,000 times, about 72 ms in all, so the fraction must not be lost between ticks.
  for (int i = 0; i < 60 * 3600; ++i) clock.tick(1.0 / 60.0);
  // An hour of 60 fps frames is an hour, to the microsecond.
  EXPECT_NEAR(static_cast<double>(clock.utcMicros()), 3600e6, 1.0);
}

TEST(WallClock, AdvanceSetAndLocalTime) {
  auto clock = WallClock::fromIso("2026-12-23T18:28:24", 120);
  ASSERT_TRUE(clock.has_value());
  EXPECT_EQ(clock->offsetMinutes(), 120);
  EXPECT_EQ(clock->nowLocal(), (DateTime{2026, 12, 23, 18, 28, 24}));
  EXPECT_EQ(clock->nowUtc(), (DateTime{2026, 12, 23, 16, 28, 24}));

  clock->advance(86400);
  EXPECT_EQ(clock->nowLocal(), (DateTime{2026, 12, 24, 18, 28, 24}));
  clock->advance(-5000);  // ignored: the clock never runs backwards by advancing
  clock->tick(-1);
  EXPECT_EQ(clock->nowLocal(), (DateTime{2026, 12, 24, 18, 28, 24}));

  // clock set without an offset is local time; with one it names the instant, the zone stays.
  ASSERT_TRUE(clock->set("2027-01-01T00:00:00"));
  EXPECT_EQ(clock->nowLocal(), (DateTime{2027, 1, 1}));
  ASSERT_TRUE(clock->set("2027-01-01T00:00:00Z"));
  EXPECT_EQ(clock->nowLocal(), (DateTime{2027, 1, 1, 2}));
  EXPECT_EQ(clock->offsetMinutes(), 120);

  EXPECT_FALSE(clock->set("not a date"));
  EXPECT_EQ(clock->nowLocal(), (DateTime{2027, 1, 1, 2}));
}

TEST(WallClock, OffsetInTheTextBecomesTheDeviceZone) {
  auto clock = WallClock::fromIso("2026-12-23T18:28:24-05:00", 120);
  ASSERT_TRUE(clock.has_value());
  // At creation the zone in the text replaces the 120 passed in, whereas set keeps the device's
  // zone. 18:28 at -05:00 is 23:28 UTC.
  EXPECT_EQ(clock->offsetMinutes(), -300);
  EXPECT_EQ(clock->nowLocal(), (DateTime{2026, 12, 23, 18, 28, 24}));
  EXPECT_EQ(clock->nowUtc(), (DateTime{2026, 12, 23, 23, 28, 24}));
  EXPECT_FALSE(WallClock::fromIso("2026-12-32", 0).has_value());
}

}  // namespace
}  // namespace cd
