/*
 * Decides whether a string is one of the game's preference keys. Exact names are tried first, then
 * a prefix with a decimal number, then an id with a known suffix. A key added to the header must
 * be added here too, or it is not recognised.
 */
#include "gameplay/keys.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace cd::keys {

namespace {

// The parameter is unsigned because std::isdigit is undefined for negative character values.
bool isNumber(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The number is required but its range is not checked: "Day3" and "Day12" pass, "Day" and "Day3x"
// do not.
bool numbered(std::string_view key, std::string_view prefix) {
  return key.size() > prefix.size() && key.substr(0, prefix.size()) == prefix && isNumber(key.substr(prefix.size()));
}

bool suffixed(std::string_view key, std::string_view suffix) {
  return key.size() > suffix.size() && key.substr(key.size() - suffix.size()) == suffix;
}

}  // namespace

bool isGameKey(std::string_view key) {
  static constexpr std::array fixed = {Coins,      selectedCar, mode,          MegaRamp,       driftMode,
                                       fakeScene,  adShowMore,  loadInterstitialAD, myMusic,   mySound,
                                       myGraphics, myController, mission,      LastClaimed,    Timepassed,
                                       clicked,    lastClaimedDay, COINS_COUNT, LevelPoints,   Hidebtn,
                                       RateUsStatus};
  if (std::find(fixed.begin(), fixed.end(), key) != fixed.end()) return true;
  return numbered(key, unlockCarPrefix) || numbered(key, unlockGunsPrefix) || numbered(key, dayPrefix) ||
         suffixed(key, fuelSuffix) || suffixed(key, healthSuffix) || suffixed(key, lastClaimTimeSuffix);
}

}  // namespace cd::keys
