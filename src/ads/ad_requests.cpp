/*
 * Two free functions that look up the world's ad facade, hand it the request and report whether
 * there was one to take it.
 */
#include "ads/ad_requests.h"

#include <string>

#include "ads/ads_package_handler.h"
#include "gameplay/keys.h"
#include "platform/preferences.h"
#include "platform/world.h"

namespace cd {

bool requestInterstitial(World& w) {
  AdsPackageHandler* ads = AdsPackageHandler::find(w);
  if (!ads) return false;
  ads->ShowInt({}, false);
  // Stored only after the facade took the request, so without one the preference stays untouched.
  w.prefs().setInt(std::string(keys::loadInterstitialAD), keys::kFlagSet);
  return true;
}

bool requestRewarded(World& w, std::function<void()> onReward) {
  AdsPackageHandler* ads = AdsPackageHandler::find(w);
  if (!ads) return false;
  ads->ShowRewardedVideo(std::move(onReward));
  return true;
}

}  // namespace cd
