#include "ads/ads_package_handler.h"

#include "platform/world.h"

namespace cd {

void AdsPackageHandler::ShowRewardedVideo(AfterAd rewardAfterAd) {
  // The alternation advances whether or not an ad can be shown.
  if (a == 1) {
    Show_IrAd(std::move(rewardAfterAd));
    a = 0;
  } else if (a == 0) {
    Show_RAD(std::move(rewardAfterAd));
    a = 1;
  }
}

void AdsPackageHandler::ShowRrewardedVideo() {
  Ref<AdsPackageHandler> self(this);
  ShowRewardedVideo([self] {
    if (AdsPackageHandler* h = self.get()) h->GiveRreward();
  });
}

void AdsPackageHandler::ShowInt(AfterLoading afterLoading, bool /*IsTimeScaled*/) {
  // The panel always waits in real seconds, so the flag changes nothing.
  LoadingAds::Notify(world()) = std::move(afterLoading);
  if (SceneObject* panel = Loading.get()) panel->setActive(true);
}

void LoadingAds::enabled() { startRoutine(closeAfterOneRealSecond()); }

Routine LoadingAds::closeAfterOneRealSecond() {
  co_await WaitRealSeconds{1.f};
  sceneObject().setActive(false);
}

void LoadingAds::disabled() {
  if (AdsPackageHandler* h = handler.get()) h->Show_iAd();
  // Not cleared: a later disable runs it again unless a new request has replaced it.
  AdsPackageHandler::AfterLoading notify = Notify(world());
  if (notify) notify();
}

}  // namespace cd
