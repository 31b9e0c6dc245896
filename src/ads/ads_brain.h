// The ad network manager: the one implementation of the ad facade, over the primary network (three
// banners, interstitial, rewarded, rewarded interstitial) and the second network as the fallback
// for the full-screen formats; and its companion for app-open ads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ads/ads_package_handler.h"
#include "platform/sdk/ads.h"
#include "platform/wall_clock.h"

namespace cd {

class VersionManager;

// One set of ad unit identifiers; every value is set up in the scene.
struct IDS {
  std::string _PRIME_APP_ID;
  std::string _PRIME_IAD_ID;
  std::string _PRIME_IRAD_ID;
  std::string _PRIME_RAD_ID;
  std::vector<std::string> _PRIME_SB_Left__ID;
  std::vector<std::string> _PRIME_SB_RIGHT_ID;
  std::vector<std::string> _PRIME_MB_ID;
  std::string _Kiln_ID;
  std::string _Kiln_IAD_ID;
  std::string _Kiln_RAD_ID;
};

class AdsBrain : public AdsPackageHandler {
  CD_COMPONENT(AdsBrain)
 public:
  bool _TestAds = false;
  IDS Andriod_PRIME_ID;
  IDS Test_PRIME_ID_AD;
  IDS Brain_PRIME_IDS;

  // Run-wide loaded flags and the shared reward slot (static in the original design).
  struct Statics {
    bool LeftSBLoaded = false;
    bool RightSBLoaded = false;
    bool isMBLoaded = false;
    AfterAd RewardPlayer;
  };
  static Statics& statics(World& w) { return w.service<Statics>(); }

  bool iInitialized = false;
  std::shared_ptr<sdk::BannerView> _Left_SB_View, _Right_SB_View, _MediumBanner;
  int Left_SB_Idex = 0, Right_SB_Index = 0, MedianBanner = 0;
  std::shared_ptr<sdk::FullScreenAd> _iAd_Ad, _R_IaD_Ad, _RaD_Ad;
  Ref<VersionManager> version;

  bool SB_LeftReady() override;
  void SB_Load_LeftAd() override;
  void Show_SB_LeftAd() override;
  void SB_Hide_Left() override;
  bool SB_Right_Ready() override;
  void SB_LoadRight_Ad() override;
  void Show_SB_RightAd() override;
  void SB_Hide_Right() override;
  bool MB_Ready() override;
  void Load_MB_Ad() override;
  void Show_MB_Ad() override;
  void Hide_MB() override;
  void Show_iAd() override;
  void Show_IrAd(AfterAd _RewardafterAd) override;
  void Show_RAD(AfterAd rewardAfterAd) override;

  void InitializeAds();
  void _iAd_Load_Ad();
  void Destory_IaD_Ad();
  void _Load_RAD_Ad();
  void DEStory_RAD_Ad();
  void Load_iRaD();
  void Destroy_iRaD();

  // Second network notifications (this component is its listener).
  void OnInitializationComplete();
  void OnInitializationFailed(const std::string& error, const std::string& message);
  void OnKilnAdsAdLoaded(const std::string& placement);
  void OnKilnAdsFailedToLoad(const std::string& placement, const std::string& error, const std::string& message);
  void OnKilnAdsShowFailure(const std::string& placement, const std::string& error, const std::string& message);
  void OnKilnAdsShowStart(const std::string& placement);
  void OnKilnAdsShowClick(const std::string& placement);
  void OnKilnAdsShowComplete(const std::string& placement, sdk::ShowCompletionState state);

 protected:
  void created() override;
  void firstFrame() override;
  void frame() override;

 private:
  enum class Banner { Left, Right, Medium };
  struct BannerSlot;
  BannerSlot slot(Banner b);
  void bannerLoad(Banner b);
  void bannerCreate(Banner b);
  void bannerShow(Banner b);
  void bannerHide(Banner b);
  void bannerLoaded(Banner b, const std::shared_ptr<sdk::BannerView>& view);
  void bannerFailed(Banner b, const std::shared_ptr<sdk::BannerView>& view, const sdk::AdError& e);

  enum class Kind { Interstitial, Rewarded, RewardedInterstitial };
  void fullScreenLoad(Kind k);
  void fullScreenDestroy(Kind k);
  void subscribe(Kind k, const std::shared_ptr<sdk::FullScreenAd>& ad);
  std::shared_ptr<sdk::FullScreenAd>& held(Kind k);
  void suppressAppOpen();
  void loadSecond(const std::string& placement);
  sdk::SecondLoadListener loadListener();
  sdk::SecondShowListener showListener();
};

class AppOpenAdController : public Component {
  CD_COMPONENT(AppOpenAdController)
 public:
  std::string _adUnitId = "sample/app-open";  // a sample unit; the scene sets the real one
  std::shared_ptr<sdk::FullScreenAd> appOpenAd;
  DateTime _expireTime;
  Ref<AdsBrain> handler;
  bool AdShowing = false;

  static Ref<AppOpenAdController>& Instance(World& w) { return w.instance<AppOpenAdController>(); }

  bool IsAdAvailable() const;
  void LoadAppOpenAd();
  void ShowAppOpenAd();

 protected:
  void created() override;
  void appPaused(bool paused) override;

 private:
  void subscribe(const std::shared_ptr<sdk::FullScreenAd>& ad);
};

}  // namespace cd
