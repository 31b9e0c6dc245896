// The main menu's rewards played through `citydrive play` scripts, as a player: the daily calendar
// on a moved clock and the fortune wheel with its cooldown.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "gameplay/cash_manager.h"
#include "options.h"
#include "platform/world.h"
#include "rewards/fortune_wheel.h"
#include "runner.h"
#include "script.h"
#include "temp_dir.h"

namespace cd {
namespace {

// A name for the test and a script in which every expectation must hold; unlike a script that
// tests a refusal, it needs no expected message.
struct ScriptCase {
  const char* name;
  const char* script;
};

class RewardsPlay : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(RewardsPlay, ScriptHolds) {
  // The fixed start time makes the countdowns exact, and the empty in-memory store makes each
  // script a first run, on which the daily calendar opens by itself.
  std::vector<std::string> args{"play", "--clock", "2026-12-23T18:00:00Z", "--quiet", "--scene", "MainMenu",
                                "--prefs", ":memory:"};
  ParseResult parsed = parseCommandLine(args);
  // Stops the test when the options are refused, since the runner below needs them.
  ASSERT_TRUE(parsed.options) << parsed.error;
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  // Status 0 means that no expectation failed. The output is printed otherwise, because it names
  // the script line that did.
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
# the new week starts without a mark
expect inactive Canvas/DailyRewards/Day1/Claimed
expect inactive Canvas/DailyRewards/Day4/Claimed
expect inactive Canvas/DailyRewards/Day7/Claimed
clock advance 1d
wait 1s
expect active Canvas/DailyRewards/Day1/Claim
expect active Canvas/DailyRewards/Day1/Ready
expect inactive Canvas/DailyRewards/Day1/Claimed
expect inactive Canvas/DailyRewards/Day6/Claimed
press Canvas/DailyRewards/Day1/Claim
expect active Canvas/DailyRewards/Day1/Claimed
expect inactive Canvas/DailyRewards/Day2/Claimed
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
    {"DoublingTheDailyRewardPaysItTwiceAndTheNextClaimOpensPlain", R"(
wait 1s
press Canvas/DailyRewards/Day1/Claim
press Canvas/DailyRewards/Congratulations/Double
wait 5s
expect pref Coins int 200
expect ads rewarded 1
wait 1s
clock advance 1d
wait 1s
press Canvas/DailyRewards/Day2/Claim
expect shown "Reward collected"
expect not-shown "Reward doubled!"
)"},
    // Asked for late in the claim's two seconds: the ad closes past them.
    {"TheDoubledLookIsSeenForItsOwnTimeOnceTheAdCloses", R"(
wait 1s
press Canvas/DailyRewards/Day1/Claim
wait 1.5s
press Canvas/DailyRewards/Congratulations/Double
wait 3.2s
expect ads rewarded 1
expect shown "Reward doubled!"
expect not-shown "Reward collected"
wait 2s
expect shown "Reward doubled!"
wait 600ms
expect inactive Canvas/DailyRewards/Congratulations
)"},
    // The player leaves for the home screen during the doubling's ad and comes back to it: the
    // application was paused under the ad already, so only the ad's closing returns to the game,
    // and that return shows no app-open ad over the doubled look.
    {"LeavingAndComingBackDuringTheAdShowsNoAppOpenAdAfterIt", R"(
wait 1s
press Canvas/DailyRewards/Day1/Claim
press Canvas/DailyRewards/Congratulations/Double
wait 1.5s
app pause
wait 200ms
app resume
wait 1.5s
expect ads rewarded 1
expect ads app-open 0
expect shown "Reward doubled!"
expect pref Coins int 200
)"},
    // The application paused on the menu while the clock moved past the day.
    {"ACountdownLeftPastTheDayReadsNoTimeLeft", R"(
wait 1s
press Canvas/DailyRewards/Day1/Claim
wait 3s
expect shown "23:59:56"
app pause
clock advance 25h
app resume
wait 100ms
expect active Canvas/DailyRewards/Day2/Claim
expect shown "00:00:00"
expect not-shown "23:59:56"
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
# the spin button is offered again once the prize is handed over, 2.5 s after the wheel stopped
wait 400ms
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
    // An offer of an extra spin left open while the free spin comes due is withdrawn by it.
    {"AFreeSpinWithdrawsTheOpenOfferOfAnExtraOne", R"(
wait 1s
press Canvas/DailyRewards/Close
press Canvas/Menu/SpinAndWin
wait 100ms
press Canvas/SpinAndWin/Spin
wait 12s
press Canvas/SpinAndWin/Spin
expect active Canvas/SpinAndWin/WatchVideo
clock advance 24h
wait 1.1s
expect shown "Spin"
press Canvas/SpinAndWin/Spin
expect inactive Canvas/SpinAndWin/WatchVideo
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

// Each script runs as its own test under its entry's name, with a new runner and store, so no
// claim or coin carries over and the order of the entries does not matter.
INSTANTIATE_TEST_SUITE_P(Scripts, RewardsPlay, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.name); });

// The wheel played where a player's press is refused or where the outcome is in the store and
// the wheel's counter: each run keeps its world for a look afterwards.
class WheelPlay : public TempDirTest {
 protected:
  // Plays `text` on the main menu; the exit status.
  int play(const char* text, const std::string& prefs = ":memory:") {
    std::vector<std::string> args{"play", "--clock", "2026-12-23T18:00:00Z", "--scene", "MainMenu", "--prefs", prefs};
    ParseResult parsed = parseCommandLine(args);
    EXPECT_TRUE(parsed.options) << parsed.error;
    out_ = std::make_unique<std::ostringstream>();
    err_ = std::make_unique<std::ostringstream>();
    runner_ = std::make_unique<PlayRunner>(*parsed.options, *out_, *err_);
    return runner_->run(script::parseScript(text, "test.play"));
  }
  std::string output() const { return out_->str() + err_->str(); }
  // The number of printed lines holding `text`.
  int lines(const std::string& text) const {
    std::istringstream in(output());
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  World& world() { return runner_->world(); }
  int wallet() { return CashManager::Instance(world()).Coins(); }
  int wheelCounter() { return Brindle::FortuneWheel::instance(world())->Coins(); }

  std::unique_ptr<std::ostringstream> out_, err_;
  std::unique_ptr<PlayRunner> runner_;
};

constexpr const char* kOpenTheWheel = R"(
wait 1s
press Canvas/DailyRewards/Close
press Canvas/Menu/SpinAndWin
wait 100ms
)";

// Close is not offered from the start of a spin until its prize is handed over, so a started spin
// always pays.
TEST_F(WheelPlay, CloseIsNotOfferedWhileTheWheelTurns) {
  const std::string script = std::string(kOpenTheWheel) + R"(
press Canvas/SpinAndWin/Spin
wait 1s
press Canvas/SpinAndWin/Close
wait 4s
press Canvas/SpinAndWin/Close
wait 1.2s
press Canvas/SpinAndWin/DoubleOffer/NoThanks
press Canvas/SpinAndWin/Close
wait 400ms
press Canvas/SpinAndWin/Close
expect inactive Canvas/SpinAndWin
)";
  EXPECT_EQ(play(script.c_str()), 1) << output();
  const std::string refused = "expected a button a player can press at Canvas/SpinAndWin/Close, found it not interactable";
  EXPECT_EQ(lines("test.play:9: " + refused), 1) << "while turning: " << output();
  EXPECT_EQ(lines("test.play:11: " + refused), 1) << "at rest, before the hand-over: " << output();
  EXPECT_EQ(lines("test.play:14: " + refused), 1) << "with the offer declined, before the hand-over: " << output();
  EXPECT_EQ(lines("test.play:"), 3) << output();
  EXPECT_GE(wallet(), 100) << "the spin paid its prize";
  EXPECT_EQ(wheelCounter(), wallet()) << "and the counter was handed it before the close";
}

// Neither a second press of the spin button nor its ad offer starts a spin over a turning one:
// each spin runs to its end and pays its own prize.
TEST_F(WheelPlay, AnExtraSpinIsNotOfferedUntilTheWheelStands) {
  const std::string script = std::string(kOpenTheWheel) + R"(
press Canvas/SpinAndWin/Spin
wait 1s
press Canvas/SpinAndWin/Spin
expect inactive Canvas/SpinAndWin/WatchVideo
wait 12s
press Canvas/SpinAndWin/Spin
expect active Canvas/SpinAndWin/WatchVideo
press Canvas/SpinAndWin/WatchVideo/Watch
wait 4.5s
press Canvas/SpinAndWin/Spin
wait 15s
)";
  EXPECT_EQ(play(script.c_str()), 1) << output();
  const std::string refused = "expected a button a player can press at Canvas/SpinAndWin/Spin, found it not interactable";
  EXPECT_EQ(lines("test.play:9: " + refused), 1) << "during the free spin: " << output();
  EXPECT_EQ(lines("test.play:16: " + refused), 1) << "during the extra spin: " << output();
  EXPECT_EQ(lines("test.play:"), 2) << output();
  EXPECT_EQ(lines("log info ARoutine("), 2) << "two spins that ended: " << output();
  EXPECT_EQ(wheelCounter(), wallet()) << "both prizes reached the wallet and the counter";
  EXPECT_GT(wallet(), 2 * 100 - 1);
}

// The game stands still under the ad, so a doubling asked for as soon as it is offered is paid
// before the spin's own hand-over, due half a second after the offer; the counter gets both.
TEST_F(WheelPlay, ADoublingAskedForAtOnceReachesTheCounter) {
  const std::string script = std::string(kOpenTheWheel) + R"(
press Canvas/SpinAndWin/Spin
wait-until active Canvas/SpinAndWin/DoubleOffer
press Canvas/SpinAndWin/DoubleOffer/Watch
wait 10s
expect ads rewarded 1
press Canvas/SpinAndWin/Close
)";
  EXPECT_EQ(play(script.c_str()), 0) << output();
  EXPECT_GE(wallet(), 2 * 100);
  EXPECT_EQ(wheelCounter(), wallet()) << "the prize and its double";
  EXPECT_EQ(world().prefs().getInt(Brindle::FortuneWheel::COINS_COUNT), wallet());
}

// The application's pause reaches only an open wheel; the counter of a closed one is in the store
// all the same, and the next run reads it.
TEST_F(WheelPlay, TheCounterOfAClosedWheelIsSavedOnPauseAndReadAfterARestart) {
  const std::string store = (dir_ / "preferences.db").string();
  const std::string first = std::string(kOpenTheWheel) + R"(
press Canvas/SpinAndWin/Spin
wait 12s
press Canvas/SpinAndWin/Close
wait 5s
app pause
app quit
)";
  ASSERT_EQ(play(first.c_str(), store), 0) << output();
  const int won = wallet();
  ASSERT_GE(won, 100);
  ASSERT_EQ(play(kOpenTheWheel, store), 0) << output();
  EXPECT_EQ(wallet(), won);
  EXPECT_EQ(wheelCounter(), won);
}

}  // namespace
}  // namespace cd
