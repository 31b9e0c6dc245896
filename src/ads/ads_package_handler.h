// The ad facade every other component requests ads through, and its loading panel. The facade's
// "static" state (the banner states, the loading panel's follow-up) lives per simulation.
#pragma once

#include <functional>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class OperationRegistry;

enum class LoadingStatus : int { NotLoaded = 0, Loading = 1, Loaded = 2, NoInventory = 3 };

class AdsPackageHandler : public Component {
  CD_COMPONENT(AdsPackageHandler)
 public:
  using AfterAd = std::function<void()>;
  using AfterLoading = std::function<void()>;

  // The run-wide banner states (static in the original design; one set per world here).
  struct Statics {
    LoadingStatus smallBannerleftStatus = LoadingStatus::NotLoaded;
    LoadingStatus smallBanneRightstatus = LoadingStatus::NotLoaded;
    LoadingStatus Mediumstatus = LoadingStatus::NotLoaded;
  };
  static Statics& statics(World& w) { return w.service<Statics>(); }
  static LoadingStatus& smallBannerleftStatus(World& w) { return statics(w).smallBannerleftStatus; }
  static LoadingStatus& smallBanneRightstatus(World& w) { return statics(w).smallBanneRightstatus; }
  static LoadingStatus& Mediumstatus(World& w) { return statics(w).Mediumstatus; }

  int a = 0;  // 0: the next rewarded request uses the rewarded format; 1: the rewarded interstitial
  Ref<SceneObject> Loading;

  virtual bool SB_LeftReady() = 0;
  virtual void SB_Load_LeftAd() = 0;
  virtual void Show_SB_LeftAd() = 0;
  virtual void SB_Hide_Left() = 0;
  virtual bool SB_Right_Ready() = 0;
  virtual void SB_LoadRight_Ad() = 0;
  virtual void Show_SB_RightAd() = 0;
  virtual void SB_Hide_Right() = 0;
  virtual bool MB_Ready() = 0;
  virtual void Load_MB_Ad() = 0;
  virtual void Show_MB_Ad() = 0;
  virtual void Hide_MB() = 0;
  virtual void Show_iAd() = 0;
  virtual void Show_IrAd(AfterAd _rewardAfterAd) = 0;
  virtual void Show_RAD(AfterAd rewardAfterAd) = 0;

  // Alternates the two rewarded formats; `rewardAfterAd` runs only when the reward is earned.
  void ShowRewardedVideo(AfterAd rewardAfterAd);
  void ShowRrewardedVideo();
  // Shows the loading panel; the interstitial follows one real second later.
  void ShowInt(AfterLoading afterLoading, bool IsTimeScaled);
  void GiveRreward() {}

  // The facade's single instance in the scene, or null.
  static AdsPackageHandler* find(World& w) { return w.findFirst<AdsPackageHandler>(); }
};

// The loading panel shown for one real second ahead of an interstitial.
class LoadingAds : public Component {
  CD_COMPONENT(LoadingAds)
 public:
  Ref<AdsPackageHandler> handler;

  // The follow-up of the latest ShowInt request; replaced by each request, never cleared.
  struct Statics {
    AdsPackageHandler::AfterLoading Notify;
  };
  static AdsPackageHandler::AfterLoading& Notify(World& w) { return w.service<Statics>().Notify; }

 protected:
  void enabled() override;
  void disabled() override;

 private:
  Routine closeAfterOneRealSecond();
};

}  // namespace cd
