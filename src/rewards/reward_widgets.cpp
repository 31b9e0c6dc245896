/*
 * Pays coins for a watched ad, runs a countdown that ends by switching its own object off, and
 * swaps a list of objects out while another one is enabled. The three components share no state.
 */
#include "rewards/reward_widgets.h"

#include <cmath>
#include <cstdio>

#include "ads/ads_package_handler.h"
#include "gameplay/cash_manager.h"
#include "platform/operations.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

// --- GetReward

void GetReward::GetRew() {
  AdsPackageHandler* ads = AdsPackageHandler::find(world());
  if (!ads) return;
  // The ad answers later, when this button may already be gone, so the callback holds a Ref and
  // pays only if it still resolves.
  Ref<GetReward> self(this);
  ads->ShowRewardedVideo([self] {
    if (GetReward* g = self.get()) g->GiveRew();
  });
}

void GetReward::GiveRew() {
  CashManager& wallet = CashManager::Instance(world());
  wallet.setCoins(addCoins(wallet.Coins(), Reward));
}

// --- doubleGold

void doubleGold::enabled() { timer = kSeconds; }

void doubleGold::frame() {
  if (!(timer > 0)) {
    sceneObject().setActive(false);
    return;
  }
  if (Text* t = timerText.get()) {
    char buf[32];
    // Both parts round down: 4.9 s left reads 00:04, and the whole last second reads 00:00.
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(std::floor(timer / 60)),
                  static_cast<int>(std::floor(std::fmod(timer, 60.f))));
    t->setText(buf);
  }
  timer -= world().time().frameTime;
}

// --- doubleCoinReward

void doubleCoinReward::enabled() {
  for (const Ref<SceneObject>& o : allObjects)
    if (SceneObject* g = o.get()) g->setActive(false);
}

void doubleCoinReward::disabled() {
  for (const Ref<SceneObject>& o : allObjects)
    if (SceneObject* g = o.get()) g->setActive(true);
}

void registerRewardWidgetOperations(OperationRegistry& ops) {
  ops.add<GetReward>("GetRew", &GetReward::GetRew);
  ops.add<GetReward>("GiveRew", &GetReward::GiveRew);
}

}  // namespace cd
