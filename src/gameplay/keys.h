// Every key the game keeps in the preference store, in one place. Keys built from a prefix and a
// number are plain concatenations with the number in decimal.
#pragma once

#include <string>
#include <string_view>

namespace cd::keys {

inline constexpr std::string_view Coins = "Coins";
inline constexpr std::string_view selectedCar = "selectedCar";
inline constexpr std::string_view unlockCarPrefix = "unlockCar";  // + car index, 1 and up
inline constexpr std::string_view mode = "mode";
inline constexpr std::string_view MegaRamp = "MegaRamp";
inline constexpr std::string_view driftMode = "driftMode";
inline constexpr std::string_view fakeScene = "fakeScene";
inline constexpr std::string_view adShowMore = "adShowMore";
inline constexpr std::string_view loadInterstitialAD = "loadInterstitialAD";
inline constexpr std::string_view myMusic = "myMusic";
inline constexpr std::string_view mySound = "mySound";
inline constexpr std::string_view myGraphics = "myGraphics";
inline constexpr std::string_view myController = "myController";
inline constexpr std::string_view mission = "mission";
inline constexpr std::string_view fuelSuffix = "_Fuel";      // carID + suffix
inline constexpr std::string_view healthSuffix = "_Health";  // carID + suffix
inline constexpr std::string_view unlockGunsPrefix = "unlockAllGuns";  // the initial ID prefix + item number
inline constexpr std::string_view LastClaimed = "LastClaimed";
inline constexpr std::string_view Timepassed = "Timepassed";
inline constexpr std::string_view dayPrefix = "Day";  // + 0..6
inline constexpr std::string_view clicked = "clicked";
inline constexpr std::string_view lastClaimedDay = "lastClaimedDay";
inline constexpr std::string_view COINS_COUNT = "COINS_COUNT";
inline constexpr std::string_view LevelPoints = "LevelPoints";
inline constexpr std::string_view lastClaimTimeSuffix = "lastClaimTime";  // TimerForWhat + suffix
inline constexpr std::string_view Hidebtn = "Hidebtn";
inline constexpr std::string_view RateUsStatus = "RateUsStatus";

// The value that marks a flag key's state; any other value, absence included, means its opposite.
inline constexpr int kFlagSet = 5;

inline std::string unlockCar(int n) { return std::string(unlockCarPrefix) + std::to_string(n); }
inline std::string fuel(std::string_view carID) { return std::string(carID) + std::string(fuelSuffix); }
inline std::string health(std::string_view carID) { return std::string(carID) + std::string(healthSuffix); }
inline std::string unlockItem(std::string_view id, int itemNum) { return std::string(id) + std::to_string(itemNum); }
inline std::string day(int n) { return std::string(dayPrefix) + std::to_string(n); }
inline std::string lastClaimTime(std::string_view timerForWhat) {
  return std::string(timerForWhat) + std::string(lastClaimTimeSuffix);
}

// Whether `key` is one of the table's keys (a fixed key, or a pattern with its number or id).
bool isGameKey(std::string_view key);

}  // namespace cd::keys
