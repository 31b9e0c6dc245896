/*
 * Scene components that turn button presses and panel openings or closings into calls on the ad
 * facade, and the table that makes those calls available by name. Each component looks the facade
 * up at the moment it needs it, and skips the ad part when there is none. TimerScriptAD and
 * gameplayInter work as a pair: the first counts down and raises a flag at zero, the second spends
 * that flag on an interstitial when its panel closes and restarts the count.
 */
#include "ads/ad_widgets.h"

#include <cmath>

#include "ads/ads_brain.h"
#include "gameplay/keys.h"
#include "platform/operations.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "services/internet_check.h"
#include "services/version_manager.h"

namespace cd {

namespace {

// The components below call this right after ShowInt, whether or not an advertisement came up.
// gameplayInter is the exception: it asks for interstitials without leaving this mark.
void markInterstitialRequested(World& w) { w.prefs().setInt(std::string(keys::loadInterstitialAD), keys::kFlagSet); }

// Nearest whole number, an exact half to the even neighbour.
long roundHalfEven(float v) {
  // Works from the floor, so the remainder is never negative: 2.5 gives 2 and 0.5, and stays 2
  // because 2 is even, while 3.5 gives 3 and 0.5 and goes up to 4. The test for odd is `!= 0`
  // because -3 % 2 is -1 in C++.
  double f = std::floor(v);
  double diff = v - f;
  long r = static_cast<long>(f);
  if (diff > 0.5 || (diff == 0.5 && r % 2 != 0)) ++r;
  return r;
}

}  // namespace

// --- showAD, requestInt, ShowHideBigBanner

void showAD::hideBanner() {
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) {
    h->SB_Hide_Left();
    h->SB_Hide_Right();
  }
}

void showAD::showMediumBanner() {
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) h->Show_MB_Ad();
}

void showAD::hideMediumBanner() {
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) h->Hide_MB();
}

void showAD::showInt() {
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) {
    h->ShowInt({}, false);
    markInterstitialRequested(world());
  }
}

void showAD::showReward() {
  // The empty callback means this component attaches no reward of its own to the video.
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) h->ShowRewardedVideo({});
}

void requestInt::showInt() {
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) {
    h->ShowInt({}, false);
    markInterstitialRequested(world());
  }
}

void ShowHideBigBanner::enabled() {
  // Nothing here reacts to being disabled, so taking the banner down is left to HideBigBanner or
  // to another component.
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) h->Show_MB_Ad();
}

void ShowHideBigBanner::HideBigBanner() {
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) h->Hide_MB();
}

// --- showInterstitial

void showInterstitial::enabled() {
  // May be null. It is tested per advertisement below and not returned on, because the map part
  // must run without ads too.
  AdsPackageHandler* h = AdsPackageHandler::find(world());
  if (interstial && h) {
    h->ShowInt({}, false);
    markInterstitialRequested(world());
  }
  // The medium rectangle takes the place of the left small banner; the right one is left as it is.
  // hideBigb makes the reverse swap.
  if (showBigB && h) {
    h->Show_MB_Ad();
    h->SB_Hide_Left();
  }
  if (map) {
    // With a map object, it is switched off and the panel is shrunk. Without one, `mine` decides:
    // false still shrinks the panel, true leaves early.
    if (SceneObject* m = mapObj.get()) {
      m->setActive(false);
    } else if (mine) {
      return;  // the phone-call panel keeps its scale
    }
    // Scaling to zero makes the panel vanish while its object stays active.
    if (SceneObject* p = phoneCall.get()) p->transform().setLocalScale({0, 0, 0});
  }
}

// Undoes the map part of enabled, and only that: banners are not touched. The panel's scale is set
// to one and not to a remembered value, so the panel is expected to have unit scale when shown.
void showInterstitial::disabled() {
  if (!map) return;
  if (SceneObject* m = mapObj.get()) m->setActive(true);
  if (SceneObject* p = phoneCall.get()) p->transform().setLocalScale({1, 1, 1});
}

void showInterstitial::hideBigb() {
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) {
    h->Hide_MB();
    h->Show_SB_LeftAd();
  }
  // Done with or without a facade, and whatever `map` says, so the panel comes back even where no
  // ads run.
  if (SceneObject* p = phoneCall.get()) p->transform().setLocalScale({1, 1, 1});
}

void showInterstitial::ShowIntersial() {
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) {
    h->ShowInt({}, false);
    markInterstitialRequested(world());
  }
}

void showInterstitial::WatchVideo() {
  if (AdsPackageHandler* h = AdsPackageHandler::find(world())) {
    // The video can end after this component is gone. The callback therefore holds a handle, which
    // then gives null, and not a bare pointer.
    Ref<showInterstitial> self(this);
    h->ShowRewardedVideo([self] {
      if (showInterstitial* s = self.get()) s->EquipWeapon();
    });
  }
}

// --- the gameplay ad countdown

void TimerScriptAD::enabled() { myFloat = 50; }

// Counts only while the RateUsStatus preference is 0 and the flag is down. Once the flag is up the
// count rests at zero until gameplayInter lowers it.
void TimerScriptAD::frame() {
  if (world().prefs().getInt(std::string(keys::RateUsStatus), 0) != 0 || showAD) return;
  // Clamped at zero, so a long last frame cannot put a negative number on the label.
  myFloat = std::max(myFloat - world().time().frameTime, 0.f);
  // Because exact halves go to the even neighbour, 45.5 shows as 46 and 44.5 as 44.
  if (Text* t = timer.get()) t->setText(std::to_string(roundHalfEven(myFloat)));
  if (myFloat <= 0 && world().prefs().getInt(std::string(keys::RateUsStatus), 0) == 0) showAD = true;
}

// Closing the panel has three outcomes: a countdown that has run out asks for an interstitial, one
// still running asks for nothing, and a scene with no countdown asks at every close.
void gameplayInter::disabled() {
  AdsPackageHandler* h = AdsPackageHandler::find(world());
  if (TimerScriptAD* timer = world().findFirst<TimerScriptAD>()) {
    if (timer->showAD) {
      if (h) h->ShowInt({}, false);
      // A restart is shorter than the 50 set when the countdown is enabled. It happens even
      // without a facade, so the cycle goes on.
      timer->myFloat = 45;
      // Cleared here, or every later close would ask for another interstitial.
      timer->showAD = false;
    }
  } else if (h) {
    h->ShowInt({}, false);
  }
  // The gameplay controller releases held control buttons; reached by name, as it may not be in
  // this build or this scene.
  std::vector<Component*> controllers = world().componentsOfClass("gameManager");
  // Both must hold: an instance to call, and the operation registered for its class. Only the
  // first instance is called.
  if (!controllers.empty() && world().operations().find("gameManager", "stopControllerBtn"))
    world().callOperation(*controllers.front(), "stopControllerBtn");
}

// --- operations

void registerAdOperations(OperationRegistry& ops) {
  // The facade's operations, for whatever manager implements it.
  ops.add<AdsPackageHandler>("SB_Load_LeftAd", &AdsPackageHandler::SB_Load_LeftAd);
  ops.add<AdsPackageHandler>("Show_SB_LeftAd", &AdsPackageHandler::Show_SB_LeftAd);
  ops.add<AdsPackageHandler>("SB_Hide_Left", &AdsPackageHandler::SB_Hide_Left);
  ops.add<AdsPackageHandler>("SB_LoadRight_Ad", &AdsPackageHandler::SB_LoadRight_Ad);
  ops.add<AdsPackageHandler>("Show_SB_RightAd", &AdsPackageHandler::Show_SB_RightAd);
  ops.add<AdsPackageHandler>("SB_Hide_Right", &AdsPackageHandler::SB_Hide_Right);
  ops.add<AdsPackageHandler>("Load_MB_Ad", &AdsPackageHandler::Load_MB_Ad);
  ops.add<AdsPackageHandler>("Show_MB_Ad", &AdsPackageHandler::Show_MB_Ad);
  ops.add<AdsPackageHandler>("Hide_MB", &AdsPackageHandler::Hide_MB);
  ops.add<AdsPackageHandler>("Show_iAd", &AdsPackageHandler::Show_iAd);
  ops.add<AdsPackageHandler>("ShowRrewardedVideo", &AdsPackageHandler::ShowRrewardedVideo);
  ops.add<AdsPackageHandler>("GiveRreward", &AdsPackageHandler::GiveRreward);
  ops.add<AdsBrain>("SB_Load_LeftAd", &AdsBrain::SB_Load_LeftAd);
  ops.add<AdsBrain>("Show_SB_LeftAd", &AdsBrain::Show_SB_LeftAd);
  ops.add<AdsBrain>("SB_Hide_Left", &AdsBrain::SB_Hide_Left);
  ops.add<AdsBrain>("SB_LoadRight_Ad", &AdsBrain::SB_LoadRight_Ad);
  ops.add<AdsBrain>("Show_SB_RightAd", &AdsBrain::Show_SB_RightAd);
  ops.add<AdsBrain>("SB_Hide_Right", &AdsBrain::SB_Hide_Right);
  ops.add<AdsBrain>("Load_MB_Ad", &AdsBrain::Load_MB_Ad);
  ops.add<AdsBrain>("Show_MB_Ad", &AdsBrain::Show_MB_Ad);
  ops.add<AdsBrain>("Hide_MB", &AdsBrain::Hide_MB);
  ops.add<AdsBrain>("Show_iAd", &AdsBrain::Show_iAd);
  using BrainOp = void (AdsBrain::*)();
  // The cast names the overload without arguments, which is the form a call by name can use.
  ops.add<AdsBrain>("ShowRrewardedVideo", static_cast<BrainOp>(&AdsBrain::ShowRrewardedVideo));
  ops.add<AdsBrain>("GiveRreward", static_cast<BrainOp>(&AdsBrain::GiveRreward));
  ops.add<AdsBrain>("InitializeAds", &AdsBrain::InitializeAds);
  // From here on the operations are AdsBrain's own and have no counterpart in the facade's list
  // above.
  ops.add<AdsBrain>("_iAd_Load_Ad", &AdsBrain::_iAd_Load_Ad);
  ops.add<AdsBrain>("Destory_IaD_Ad", &AdsBrain::Destory_IaD_Ad);
  ops.add<AdsBrain>("_Load_RAD_Ad", &AdsBrain::_Load_RAD_Ad);
  ops.add<AdsBrain>("DEStory_RAD_Ad", &AdsBrain::DEStory_RAD_Ad);
  ops.add<AdsBrain>("Load_iRaD", &AdsBrain::Load_iRaD);
  ops.add<AdsBrain>("Destroy_iRaD", &AdsBrain::Destroy_iRaD);
  ops.add<AppOpenAdController>("LoadAppOpenAd", &AppOpenAdController::LoadAppOpenAd);
  ops.add<AppOpenAdController>("ShowAppOpenAd", &AppOpenAdController::ShowAppOpenAd);

  // showBanner1, like EquipWeapon further down, has an empty body; registering it lets a button
  // wired to that name still find its target.
  ops.add<showAD>("showBanner1", &showAD::showBanner1);
  ops.add<showAD>("hideBanner", &showAD::hideBanner);
  ops.add<showAD>("showMediumBanner", &showAD::showMediumBanner);
  ops.add<showAD>("hideMediumBanner", &showAD::hideMediumBanner);
  ops.add<showAD>("showInt", &showAD::showInt);
  ops.add<showAD>("showReward", &showAD::showReward);
  ops.add<requestInt>("showInt", &requestInt::showInt);
  ops.add<ShowHideBigBanner>("HideBigBanner", &ShowHideBigBanner::HideBigBanner);
  ops.add<showInterstitial>("hideBigb", &showInterstitial::hideBigb);
  ops.add<showInterstitial>("ShowIntersial", &showInterstitial::ShowIntersial);
  ops.add<showInterstitial>("WatchVideo", &showInterstitial::WatchVideo);
  ops.add<showInterstitial>("EquipWeapon", &showInterstitial::EquipWeapon);

  ops.add<internetCheck>("CheckInternetConnection", &internetCheck::CheckInternetConnection);
  ops.add<internetCheck>("ShowInternetPopup", &internetCheck::ShowInternetPopup);
  ops.add<internetCheck>("RetryInternetCheck", &internetCheck::RetryInternetCheck);
  ops.add<VersionManager>("applicationLink", &VersionManager::applicationLink);
}

}  // namespace cd
