// The main menu's rewards played through `citydrive play` scripts, as a player: the daily calendar
// on a moved clock and the fortune wheel with its cooldown.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {
namespace {

struct ScriptCase {
  const char* name;
  const char* script;
};

class RewardsPlay : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(RewardsPlay, ScriptHolds) {
  std::vector<std::string> args{"play", "--clock", "2026-12-23T18:00:00Z", "--quiet", "--scene", "MainMenu",
                                "--prefs", ":memory:"};
  ParseResult parsed = parseCommandLine(args);
  ASSERT_TRUE(parsed.options) << parsed.error;
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  EXPECT_EQ(runner.run(script::parseScript(GetParam().script, "test.play")), 0) << out.str() << err.str();
}

const ScriptCase kCases[] = {
    {"CalendarOpensOnAFirstRunAndOpensOneSlotADay", R"(
wait 1s
expect active Canvas/DailyRewards
expect active Canvas/DailyRewards/Day1/Claim
expect inactive Canvas/DailyRewards/Day2/Claim
press Canvas/DailyRewards/Day1/Claim
expect pref Coins int 100
wait 100ms
expect shown "23:59:59"
clock advance 23h
wait 1s
expect inactive Canvas/DailyRewards/Day2/Claim
clock advance 1h
wait 1s
expect active Canvas/DailyRewards/Day2/Claim
expect pref lastClaimedDay int 1
wait 5s
expect pref lastClaimedDay int 1
expect inactive Canvas/DailyRewards/Day3/Claim
)"},
    {"SeventhClaimPays700AndStartsOver", R"(
wait 1s
press Canvas/DailyRewards/Day1/Claim
clock advance 1d
wait 1s
press Canvas/DailyRewards/Day2/Claim
clock advance 1d
wait 1s
press Canvas/DailyRewards/Day3/Claim
clock advance 1d
wait 1s
press Canvas/DailyRewards/Day4/Claim
clock advance 1d
wait 1s
press Canvas/DailyRewards/Day5/Claim
clock advance 1d
wait 1s
press Canvas/DailyRewards/Day6/Claim
expect pref Coins int 2100
clock advance 1d
wait 1s
press Canvas/DailyRewards/Day7/Claim
expect pref Coins int 2800
expect pref Day0 int 0
expect pref Day6 int 0
expect pref lastClaimedDay int 0
clock advance 1d
wait 1s
expect active Canvas/DailyRewards/Day1/Claim
)"},
    {"ClockSetBackADayShows47Hours", R"(
wait 1s
press Canvas/DailyRewards/Day1/Claim
clock set 2026-12-22T18:00:01.3Z
wait 100ms
expect shown "47:59:59"
clock advance 1d
wait 1s
expect inactive Canvas/DailyRewards/Day2/Claim
)"},
    {"RewardedCoinsButtonPays5000PerEarnedReward", R"(
wait 1s
press Canvas/DailyRewards/FreeCoins
wait 5s
expect pref Coins int 5000
press Canvas/DailyRewards/FreeCoins
wait 5s
expect pref Coins int 10000
ads viewer close
press Canvas/DailyRewards/FreeCoins
wait 5s
expect pref Coins int 10000
)"},
    {"DoublingTheDailyRewardPaysItTwice", R"(
wait 1s
press Canvas/DailyRewards/Day1/Claim
press Canvas/DailyRewards/Congratulations/Double
wait 5s
expect pref Coins int 200
expect ads rewarded 1
)"},
    {"TheDoubledLookShowsOnceItsAdHasClosed", R"(
wait 1s
press Canvas/DailyRewards/Day1/Claim
press Canvas/DailyRewards/Congratulations/Double
# the rewarded ad holds the game, and with it the panel's two seconds
wait 3.2s
expect ads rewarded 1
expect shown "Reward doubled!"
expect not-shown "Reward collected"
wait 1.5s
expect shown "Reward doubled!"
wait 1s
expect inactive Canvas/DailyRewards/Congratulations
)"},
    {"WheelPaysAtOnceCountsUpAndOffersTheDoubling", R"(
wait 1s
press Canvas/DailyRewards/Close
press Canvas/Menu/SpinAndWin
wait 100ms
expect shown "Spin"
press Canvas/SpinAndWin/Spin
wait 100ms
expect shown "23:59:59"
expect pref Coins absent
wait 4s
expect log "ARoutine("
expect not-shown "Spin"
wait 1.7s
expect inactive Canvas/SpinAndWin/DoubleOffer
wait 400ms
expect active Canvas/SpinAndWin/DoubleOffer
expect inactive Canvas/SpinAndWin/Spin
press Canvas/SpinAndWin/DoubleOffer/NoThanks
expect active Canvas/SpinAndWin/Spin
press Canvas/SpinAndWin/Spin
expect active Canvas/SpinAndWin/WatchVideo
press Canvas/SpinAndWin/WatchVideo/Close
press Canvas/SpinAndWin/Close
expect active MenuCamera
expect inactive Canvas/SpinAndWin
)"},
    // At the top of the int range every payment stops there: the calendar, its doubling, the menu's
    // rewarded bonus and the wheel's prize (its own counter too), and the label shows the cap.
    {"AWalletAtTheCapStaysThere", R"(
set-pref Coins int 2147483600
set-pref COINS_COUNT int 2147483600
wait 1s
press Canvas/DailyRewards/Day1/Claim
expect pref Coins int 2147483647
press Canvas/DailyRewards/Congratulations/Double
wait 5s
expect pref Coins int 2147483647
press Canvas/DailyRewards/Close
press Canvas/Menu/DoubleReward
wait 5s
expect pref Coins int 2147483647
expect shown "2147483647"
press Canvas/Menu/SpinAndWin
wait 100ms
press Canvas/SpinAndWin/Spin
wait 7.5s
press Canvas/SpinAndWin/DoubleOffer/Watch
wait 5s
expect pref Coins int 2147483647
expect pref LevelPoints int 2147483647
press Canvas/SpinAndWin/Close
app pause
expect pref COINS_COUNT int 2147483647
)"},
    {"SpinTimeOlderThanTheDeadlineIsDeleted", R"(
wait 1s
press Canvas/DailyRewards/Close
press Canvas/Menu/SpinAndWin
press Canvas/SpinAndWin/Spin
wait 12s
clock advance 200h
wait 1.1s
expect shown "Spin"
clock advance 1h
wait 1.1s
expect pref SpinlastClaimTime absent
)"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, RewardsPlay, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace cd
