// The seven-day reward calendar of the main menu: one slot a day, 100 coins more each day up to
// 700, in order, starting over after the seventh; a countdown to the next slot, and a
// congratulation panel with an offer to double the payout for a rewarded ad. All of it lives in
// the preference store, on the device's local clock.
#pragma once

#include <array>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/world.h"
#include "platform/wall_clock.h"

namespace cd {

class OperationRegistry;
class Text;

class RewardTimer : public Component {
  CD_COMPONENT(RewardTimer)
 public:
  static constexpr int kSlots = 7;
  static constexpr int kCoinsPerDay = 100;  // slot i pays 100 * (i + 1) unless the scene says otherwise
  static constexpr double kDaySeconds = 86400;

  // The calendar of the world, set when it is created.
  static RewardTimer* Instance(World& w) { return w.instance<RewardTimer>().get(); }
  // The class-wide extra payout: nothing sets it.
  static int& coinReward(World& w) { return w.service<Statics>().coinReward; }

  Ref<SceneObject> rewardPanel;
  Ref<SceneObject> congratesPanel;
  std::array<Ref<SceneObject>, kSlots> ClaimBtns;
  std::array<Ref<SceneObject>, kSlots> readyReward;
  std::array<Ref<SceneObject>, kSlots> Claimed;
  // What each slot pays.
  std::array<int, kSlots> slotCoins{100, 200, 300, 400, 500, 600, 700};
  float timeRemaining = 0;
  Ref<Text> timeText;
  // Never claimed: the earliest date-time the stored form holds, more than a day before any
  // local time a clock can show (year 1 on).
  DateTime oldDate{0, 1, 1};
  DateTime LastClaimed{0, 1, 1};
  DateTime currentDate{0, 1, 1};
  int currentReward = 0;
  int Day = 0;
  bool collected = false;

  void ClaimReward(int i);
  void DoubleReward();
  void DoubleTheReward();
  void NotWantDoubleReward();
  void come();
  void back();
  void ShowAd();
  void LoadAd() {}
  void claimBtnSound();
  void Exitbtnsound();

  // The countdown as the label shows it: hours (wrapping at 48), minutes and seconds.
  static std::string format(float seconds);

 protected:
  void created() override;
  void firstFrame() override;
  void physicsStep() override;

 private:
  struct Statics {
    int coinReward = 0;
  };
  void check();
  bool dayPassed() const;
  void offer(int slot);
  Routine hideCongratsAfter(float seconds);
  // The congratulation panel's plain (child 1) or doubled (child 2) look.
  void showLook(bool doubled);
  // Each slot's claimed marker as its flag key stands.
  void showClaimedMarks();

  RoutineHandle hideCongrats_;  // the pending hide of the congratulation panel
  int lastClaimedCoins_ = 0;  // what the latest claim paid, for its doubling; 0 once doubled
};

void registerRewardTimerOperations(OperationRegistry& ops);

}  // namespace cd
