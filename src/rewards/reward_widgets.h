// Small reward components that scenes put on panels and buttons: a button that pays coins for a
// rewarded ad, a five-second countdown on a time-limited offer, and a panel that hides other
// objects while it is shown.
#pragma once

#include <vector>

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

class OperationRegistry;
class Text;

// Pays `Reward` coins each time a rewarded ad it asked for earns its reward.
class GetReward : public Component {
  CD_COMPONENT(GetReward)
 public:
  int Reward = 5000;

  void GetRew();
  void GiveRew();
};

// Counts five seconds down on `timerText` each time it is enabled, then deactivates its own
// object (the offer it sits on).
class doubleGold : public Component {
  CD_COMPONENT(doubleGold)
 public:
  static constexpr float kSeconds = 5.f;

  float timer = kSeconds;
  Ref<Text> timerText;

 protected:
  void enabled() override;
  void frame() override;
};

// Hides `allObjects` while enabled and brings every one of them back when disabled.
class doubleCoinReward : public Component {
  CD_COMPONENT(doubleCoinReward)
 public:
  std::vector<Ref<SceneObject>> allObjects;

 protected:
  void enabled() override;
  void disabled() override;
};

void registerRewardWidgetOperations(OperationRegistry& ops);

}  // namespace cd
