// The tour's rewards sections, played in the main menu: the daily calendar on a first run, and a
// spin of the fortune wheel.
#include "tour.h"

namespace cd {

// The coin checks need a fresh store, as they are exact totals: 100 for day 1, plus 200 for day 2
// makes 300, and the doubling adds the same 200 again for 500. The clock moves in two steps, 23 h
// and then 1 h, to show both sides of the 24-hour limit. The Congratulations panel goes by itself
// within about two seconds, so Double is pressed straight after the claim. lastClaimedDay counts
// from zero: 1 means day 2.
std::string_view tourDailyRewards() {
  return R"tour(say "A first run opens the daily reward calendar by itself and offers day 1"
wait 100ms
expect active Canvas/DailyRewards
expect active Canvas/DailyRewards/Day1/Claim
expect active Canvas/DailyRewards/Day1/Ready
expect inactive Canvas/DailyRewards/Day2/Claim
press Canvas/DailyRewards/Day1/Claim
say "Day 1 pays 100 coins, and the countdown to day 2 starts from 24 hours"
expect pref Coins int 100
expect active Canvas/DailyRewards/Day1/Claimed
expect active Canvas/DailyRewards/Congratulations
wait 100ms
expect shown "23:59:59"
wait 2s
expect inactive Canvas/DailyRewards/Congratulations
say "23 hours later nothing is offered yet; at 24 hours day 2 opens"
clock advance 23h
wait 100ms
expect inactive Canvas/DailyRewards/Day2/Claim
clock advance 1h
wait 100ms
expect active Canvas/DailyRewards/Day2/Claim
say "Day 2 pays 200; a rewarded ad doubles it"
press Canvas/DailyRewards/Day2/Claim
expect pref Coins int 300
press Canvas/DailyRewards/Congratulations/Double
wait 5s
expect pref Coins int 500
expect pref lastClaimedDay int 1
press Canvas/DailyRewards/Close
expect inactive Canvas/DailyRewards
)tour";
}

// The opening wait lets the owed interstitial close before the menu is used. After the spin, the
// waits follow the wheel's timing: four seconds of turning, then two until the doubling offer. The
// prize differs with the segment, so the coins are dumped for reading, not compared with a fixed
// figure. The second press of Spin opens the rewarded offer, which is closed unwatched and adds no
// prize.
std::string_view tourFortuneWheel() {
  return R"tour(say "Back in the menu, once the interstitial owed on the way has closed: Spin & Win"
wait 4s
say "The menu camera goes off and the wheel's own listener takes over; a first spin is free"
press Canvas/Menu/SpinAndWin
wait 100ms
expect inactive MenuCamera
expect active Canvas/SpinAndWin/Listener
expect shown "Spin"
press Canvas/SpinAndWin/Spin
wait 100ms
expect shown "23:59:59"
say "The wheel turns for four seconds; the segment the pointer entered last is the prize, paid to the wallet at once"
wait 4s
expect log "ARoutine("
say "The wheel's counter counts up; the doubling offer follows at two seconds"
wait 2s
expect active Canvas/SpinAndWin/DoubleOffer
wait 1s
dump Canvas/SpinAndWin/Coins
say "Doubling pays the same prize once more"
press Canvas/SpinAndWin/DoubleOffer/Watch
wait 5s
expect inactive Canvas/SpinAndWin/DoubleOffer
dump Canvas/SpinAndWin/Coins
say "The free spin is used: another press offers a rewarded ad instead"
press Canvas/SpinAndWin/Spin
expect active Canvas/SpinAndWin/WatchVideo
press Canvas/SpinAndWin/WatchVideo/Close
say "Closing the wheel brings the menu back with the coins won, after an interstitial"
press Canvas/SpinAndWin/Close
expect active MenuCamera
dump Canvas/Menu/Coins
wait 5s
)tour";
}

}  // namespace cd
