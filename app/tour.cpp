#include "tour.h"

namespace cd {

std::string_view tourScript() {
  return R"(# The built-in tour of citydrive.
say "citydrive starts at build index 0 and hands over through the start-up scenes to the main menu"
wait-until scene MainMenu 30s
expect scene MainMenu
say "The main menu shows the coin balance from the wallet"
wait 1s
dump Canvas
say "Earning coins through the wallet updates every coin label at once"
press Canvas/AddCoins
press Canvas/AddCoins
dump Canvas/Coins
wait 2s
say "Spending goes through the same wallet; the label pulses and turns red on a lower value"
press Canvas/SpendCoins
wait 100ms
dump Canvas/Coins
say "Ads go through the one ad facade: an interstitial comes one real second after the loading panel"
press Canvas/ShowInterstitial
wait-until log "Interstitial ad full screen content closed." 10s
expect ads interstitial 1
expect pref loadInterstitialAD int 5
say "Rewarded requests alternate the rewarded and the rewarded-interstitial formats"
press Canvas/ShowRewarded
wait 4s
press Canvas/ShowRewarded
wait 4s
expect ads rewarded 1
expect ads rewarded-interstitial 1
say "Everything the game remembers lives in the preference store, committed at the end of each frame"
say "The application is paused and resumed, as when the player leaves and comes back"
app pause
app resume
say "Back in the foreground, the app-open ad shows"
wait 4s
expect ads app-open 1
say "That is the tour so far"
)";
}

}  // namespace cd
