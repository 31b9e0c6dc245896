// When the fortune wheel may be spun for free: once per cooldown measured in UTC from the last
// free spin, stored in the preference store. During the cooldown the status labels count down and
// the claim button offers a rewarded ad for an extra spin. It starts every spin of the wheel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/world.h"
#include "platform/wall_clock.h"

namespace cd {
class Button;
class OperationRegistry;
class Text;
}  // namespace cd

namespace cd::Brindle {

class FortuneWheel;

class TimerForSpin : public Component {
  CD_COMPONENT(TimerForSpin)
 public:
  static TimerForSpin* _instance(World& w) { return w.instance<TimerForSpin>().get(); }

  Ref<FortuneWheel> spin;
  std::string TimerForWhat = "Spin";
  bool canClaimReward = false;
  float claimCooldown = 24;   // hours
  float claimDeadLine = 200;  // hours
  Ref<Button> ClaimBtn;
  std::vector<Ref<Text>> Status;
  bool isGiveReward = false;
  bool isClaimActive = false;
  Ref<SceneObject> watchVideoPanal;

  // The UTC time of the last free spin, if any; setting none deletes the key.
  std::optional<DateTime> lastClaimTime() const;
  void setLastClaimTime(std::optional<DateTime> t);

  void ClaimReward();
  void watch_video();
  void rewardDone();
  void SpinTemp();

 protected:
  void created() override;
  void enabled() override;
  void firstFrame() override;

 private:
  Routine updating();
  void updateState();
  void refreshLabels();
  std::string key() const;
};

void registerTimerForSpinOperations(OperationRegistry& ops);

}  // namespace cd::Brindle
