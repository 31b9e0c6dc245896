// The two requests most of the game makes through the ad facade. Each first looks for the facade
// and does nothing without one.
#pragma once

#include <functional>

namespace cd {

class World;

// An interstitial with no follow-up and unscaled waiting, then 5 stored under "loadInterstitialAD".
// Returns whether a facade took the request.
bool requestInterstitial(World& w);

// A rewarded advertisement; `onReward` runs only when the reward is earned.
bool requestRewarded(World& w, std::function<void()> onReward);

}  // namespace cd
