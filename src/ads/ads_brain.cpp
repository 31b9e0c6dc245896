/*
 * Serves advertisements from two networks through one component: banners and full-screen ads from
 * the primary one, with the second stepping in when no primary ad can be shown. Start-up
 * initializes both, and each begins its first loads from its own completion callback. After that
 * callbacks drive the work: a failed banner moves on to its next unit id, and a closed full-screen
 * ad fetches its replacement. Rewards travel through a single slot in the world's statics. A
 * separate controller shows app-open ads on return to the foreground, unless another full-screen
 * ad has just raised its flag.
 */
#include "ads/ads_brain.h"

#include <cmath>
#include <cstdio>

#include "platform/sdk/device.h"
#include "platform/world.h"
#include "services/version_manager.h"

namespace cd {

namespace {

// A reward amount as the SDK's text form writes a number: "1", "2.5".
std::string amountText(double v) {
  // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3. The longest
  // result, with sign, point and exponent, is under 25 characters and fits the buffer.
  char b[32];
  std::snprintf(b, sizeof b, "%.15g", v);
  return b;
}

// The amount is printed in micros, unconverted: 5000 micros in USD read "paid 5000 USD."
std::string paidText(const char* what, const sdk::AdValue& v) {
  return std::string(what) + " paid " + std::to_string(v.valueMicros) + " " + v.currencyCode + ".";
}

}  // namespace

// --- banners

struct AdsBrain::BannerSlot {
  // The reference members point at the component's fields and the world's statics, so a change
  // made through a temporary slot reaches the real state. A slot should live no longer than the
  // call that made it.
  std::shared_ptr<sdk::BannerView>& view;
  int& index;
  const std::vector<std::string>& units;
  sdk::AdSize size;
  sdk::AdPosition position;
  // A null text in this and the next three fields means that the step logs nothing. The loaded and
  // failed texts are used without a check and must be set.
  const char* logCreate;
  const char* logLoad;
  const char* logShow;
  const char* logHide;
  const char* logLoaded;
  const char* logFailed;
  LogLevel failedLevel;
  LoadingStatus& status;
  bool& loaded;
};

// Gathers everything that differs between the three banners, so the functions below need no cases
// of their own. The initializers are positional: swapping two neighbouring log texts would still
// compile, so keep them in the order of the struct's fields.
AdsBrain::BannerSlot AdsBrain::slot(Banner b) {
  Statics& s = statics(world());
  switch (b) {
    case Banner::Left:
      return {_Left_SB_View, Left_SB_Idex, Brain_PRIME_IDS._PRIME_SB_Left__ID, sdk::AdSize::Banner,
              sdk::AdPosition::TopLeft, nullptr, "Load Left banner.", nullptr, "Hide Left banner.",
              "Left Banner view loaded an ad with response : ", "Left Banner view failed to load an ad with error : ",
              LogLevel::Info, smallBannerleftStatus(world()), s.LeftSBLoaded};
    case Banner::Right:
      return {_Right_SB_View, Right_SB_Index, Brain_PRIME_IDS._PRIME_SB_RIGHT_ID, sdk::AdSize::Banner,
              sdk::AdPosition::TopRight, "Create  Load banner view.", "Load  Right banner view.",
              "Showing  Right banner view.", "Hide  Right banner view.",
              "Rigt Banner view loaded an ad with response : ",
              "Right Banner view failed to load an ad with error : ", LogLevel::Error,
              smallBanneRightstatus(world()), s.RightSBLoaded};
    case Banner::Medium:
    default:
      return {_MediumBanner, MedianBanner, Brain_PRIME_IDS._PRIME_MB_ID, sdk::AdSize::MediumRectangle,
              sdk::AdPosition::BottomLeft, nullptr, nullptr, "Showing banner view.", nullptr,
              "Banner view loaded an ad with response : ", "Banner view failed to load an ad with error : ",
              LogLevel::Error, Mediumstatus(world()), s.isMBLoaded};
  }
}

void AdsBrain::bannerCreate(Banner b) {
  BannerSlot s = slot(b);
  if (s.logCreate) world().log().info(s.logCreate);
  // The old view is destroyed before its replacement is made, so a slot never holds two banners on
  // screen.
  if (s.view) {
    world().log().info("Destroying banner ad.");
    s.view->destroy();
    s.view.reset();
  }
  // An empty list ends here too, since index 0 is not below size 0. The view is then null, which
  // bannerLoad checks before going on.
  if (s.index < 0 || s.index >= static_cast<int>(s.units.size())) return;  // no unit id set up for it
  s.view = world().service<sdk::PrimaryAds>().createBanner(s.units[static_cast<std::size_t>(s.index)], s.size,
                                                             s.position);
  Ref<AdsBrain> self(this);
  // The view owns these callbacks. A shared pointer inside them would make the view keep itself
  // alive, so they hold a weak one.
  std::weak_ptr<sdk::BannerView> weak = s.view;
  s.view->onBannerAdLoaded = [self, b, weak] {
    if (AdsBrain* brain = self.get()) brain->bannerLoaded(b, weak.lock());
  };
  s.view->onBannerAdLoadFailed = [self, b, weak](const sdk::AdError& e) {
    if (AdsBrain* brain = self.get()) brain->bannerFailed(b, weak.lock(), e);
  };
}

void AdsBrain::bannerLoad(Banner b) {
  BannerSlot s = slot(b);
  // A banner that has loaded is not fetched again, as only a failure lowers the flag here.
  if (s.loaded || s.status == LoadingStatus::Loading) return;
  // Returns before any state changes, so a later request made online starts normally.
  if (!world().service<sdk::Reachability>().online()) return;
  bannerCreate(b);
  // Left before the status is marked; otherwise a slot without a unit id would count as loading
  // for good and refuse later requests.
  if (!s.view) return;
  // Marked while it runs, so a second request does not replace a load in progress.
  s.status = LoadingStatus::Loading;
  s.view->loadAd();
  // Keeps the banner out of sight while it loads and afterwards, until bannerShow is called.
  s.view->hide();
  if (s.logLoad) world().log().info(s.logLoad);
}

void AdsBrain::bannerLoaded(Banner b, const std::shared_ptr<sdk::BannerView>& view) {
  BannerSlot s = slot(b);
  // The view may have been replaced or dropped by now, in which case the weak pointer gave null
  // and the response text is left empty.
  world().log().info(std::string(s.logLoaded) + (view ? view->responseInfo() : std::string()));
  s.status = LoadingStatus::Loaded;
  s.loaded = true;
}

void AdsBrain::bannerFailed(Banner b, const std::shared_ptr<sdk::BannerView>& /*view*/, const sdk::AdError& e) {
  BannerSlot s = slot(b);
  world().log().write(s.failedLevel, std::string(s.logFailed) + e.toString());
  // Must change before the retry below, because bannerLoad turns away a slot whose status is still
  // Loading.
  s.status = LoadingStatus::NoInventory;
  s.loaded = false;
  // Walks the unit ids in order. With three ids, failures at index 0 and 1 move on to 1 and 2 and
  // load again; a failure at 2 goes back to 0 and stops. The size is cast before subtracting, as
  // an unsigned 0 - 1 would wrap round to a huge number.
  if (s.index < static_cast<int>(s.units.size()) - 1) {
    ++s.index;
    bannerLoad(b);
  } else {
    s.index = 0;  // rests until some component asks again
  }
}

void AdsBrain::bannerShow(Banner b) {
  BannerSlot s = slot(b);
  // Needs a view and a finished start-up of the primary network, but not a loaded ad: a banner
  // still loading may be shown too.
  if (!iInitialized || !s.view) return;
  if (s.logShow) world().log().info(s.logShow);
  s.view->hide();
  s.view->show();
  s.view->setPosition(s.position);
}

void AdsBrain::bannerHide(Banner b) {
  BannerSlot s = slot(b);
  if (!s.view) return;
  s.view->hide();
  if (s.logHide) world().log().info(s.logHide);
}

// The ready flags live in the world's statics, so they are shared by whatever runs in the same
// world and do not belong to this component.
bool AdsBrain::SB_LeftReady() { return statics(world()).LeftSBLoaded; }
void AdsBrain::SB_Load_LeftAd() { bannerLoad(Banner::Left); }
void AdsBrain::Show_SB_LeftAd() { bannerShow(Banner::Left); }
void AdsBrain::SB_Hide_Left() { bannerHide(Banner::Left); }
bool AdsBrain::SB_Right_Ready() { return statics(world()).RightSBLoaded; }
void AdsBrain::SB_LoadRight_Ad() { bannerLoad(Banner::Right); }
void AdsBrain::Show_SB_RightAd() { bannerShow(Banner::Right); }
void AdsBrain::SB_Hide_Right() { bannerHide(Banner::Right); }
bool AdsBrain::MB_Ready() { return statics(world()).isMBLoaded; }
void AdsBrain::Load_MB_Ad() { bannerLoad(Banner::Medium); }
void AdsBrain::Show_MB_Ad() { bannerShow(Banner::Medium); }
void AdsBrain::Hide_MB() { bannerHide(Banner::Medium); }

// --- lifecycle

void AdsBrain::created() {
  // The SDK callbacks and the loaded ads belong to this component, so its object has to survive
  // scene changes.
  world().keepAcrossLoads(sceneObject());
  // Settles the id set before firstFrame starts the networks, since each load and show reads its
  // ids from here.
  Brain_PRIME_IDS = _TestAds ? Test_PRIME_ID_AD : Andriod_PRIME_ID;
}

void AdsBrain::firstFrame() {
  sdk::PrimaryAds& primary = world().service<sdk::PrimaryAds>();
  // Set before initialize so that it already holds for the first events. The handlers touch the
  // log, the statics and the component without locks, and so count on running on the main thread.
  primary.setRaiseAdEventsOnMainThread(true);
  Ref<AdsBrain> self(this);
  primary.initialize([self] {
    AdsBrain* b = self.get();
    if (!b) return;
    // Until this is true bannerShow does nothing, so requests made during start-up are dropped,
    // not queued.
    b->iInitialized = true;
    b->SB_LoadRight_Ad();
    b->Load_MB_Ad();
    b->SB_Load_LeftAd();
    b->_iAd_Load_Ad();
    b->_Load_RAD_Ad();
    b->Load_iRaD();
    // The app-open controller is optional; without one only its load is skipped.
    if (AppOpenAdController* app = AppOpenAdController::Instance(b->world()).get()) app->LoadAppOpenAd();
  });
  // Started without waiting for the primary network, so either one can be ready first.
  InitializeAds();
}

void AdsBrain::frame() {
  // Tried each frame until a VersionManager turns up, as it may arrive with a later scene.
  // suppressAppOpen copes with its absence meanwhile.
  if (!version) version = world().findFirst<VersionManager>();
}

// --- full-screen formats of the primary network

namespace {

struct KindText {
  sdk::AdFormat format;
  const char* load;
  const char* destroy;
  const char* loaded;
  const char* loadError;
  const char* nullLoad;
  const char* name;  // "Interstitial ad", for the paid line
  const char* impression;
  const char* clicked;
  const char* opened;
  const char* closed;
  const char* failedToOpen;
};

// The argument is a Kind cast to int and is not range-checked, so the rows must follow the order
// of Kind's values. The table is static because subscribe's callbacks keep a reference to their
// row for as long as the ad lives.
const KindText& text(int k) {
  static const KindText texts[3] = {
      {sdk::AdFormat::Interstitial, "Loading interstitial ad.", "Destroying interstitial ad.",
       "Interstitial ad loaded with response : ", "Interstitial ad failed to load an ad with error : ",
       "Unexpected error: Interstitial load event fired with null ad and null error.", "Interstitial ad",
       "Interstitial ad recorded an impression.", "Interstitial ad was clicked.",
       "Interstitial ad full screen content opened.", "Interstitial ad full screen content closed.",
       "Interstitial ad failed to open full screen content with error : "},
      {sdk::AdFormat::Rewarded, "Loading rewarded ad.", "Destroying rewarded ad.",
       "Rewarded ad loaded with response : ", "Rewarded ad failed to load an ad with error : ",
       "Unexpected error: Rewarded load event fired with null ad and null error.", "Rewarded ad",
       "Rewarded ad recorded an impression.", "Rewarded ad was clicked.", "Rewarded ad full screen content opened.",
       "Rewarded ad full screen content closed.", "Rewarded ad failed to open full screen content with error : "},
      {sdk::AdFormat::RewardedInterstitial, "Loading rewarded interstitial ad.",
       "Destroying rewarded interstitial ad.", "Rewarded interstitial ad loaded with response : ",
       "Rewarded interstitial ad failed to load an ad with error : ",
       "Unexpected error: Rewarded interstitial load event fired with null ad and null error.",
       "Rewarded interstitial ad", "Rewarded interstitial ad recorded an impression.",
       "Rewarded interstitial ad was clicked.", "Rewarded interstitial ad full screen content opened.",
       "Rewarded interstitial ad full screen content closed.",
       "Rewarded interstitial ad failed to open full screen content with error : "},
  };
  return texts[k];
}

}  // namespace

// Returns the owning pointer by reference, so callers can fill or clear the member itself.
std::shared_ptr<sdk::FullScreenAd>& AdsBrain::held(Kind k) {
  switch (k) {
    case Kind::Interstitial: return _iAd_Ad;
    case Kind::Rewarded: return _RaD_Ad;
    case Kind::RewardedInterstitial:
    default: return _R_IaD_Ad;
  }
}

void AdsBrain::fullScreenDestroy(Kind k) {
  std::shared_ptr<sdk::FullScreenAd>& ad = held(k);
  if (!ad) return;
  world().log().info(text(static_cast<int>(k)).destroy);
  ad->destroy();
  ad.reset();
}

void AdsBrain::fullScreenLoad(Kind k) {
  const KindText& t = text(static_cast<int>(k));
  // Only interstitials check the connection first. Leaving before the destroy below keeps an ad
  // that is already held; the other two kinds drop theirs and learn of a missing connection from
  // the load's error.
  if (k == Kind::Interstitial && !world().service<sdk::Reachability>().online()) {
    world().log().error("No internet connection. Cannot load ad.");
    return;
  }
  // From here until the new ad arrives the slot is empty, and a show request in that time goes to
  // the second network.
  fullScreenDestroy(k);
  world().log().info(t.load);
  const std::string& unit = k == Kind::Interstitial ? Brain_PRIME_IDS._PRIME_IAD_ID
                            : k == Kind::Rewarded   ? Brain_PRIME_IDS._PRIME_RAD_ID
                                                    : Brain_PRIME_IDS._PRIME_IRAD_ID;
  Ref<AdsBrain> self(this);
  world().service<sdk::PrimaryAds>().load(
      t.format, unit, [self, k](std::shared_ptr<sdk::FullScreenAd> ad, std::optional<sdk::AdError> error) {
        // The answer may come after the component is gone, and is then discarded.
        AdsBrain* b = self.get();
        if (!b) return;
        const KindText& t = text(static_cast<int>(k));
        // A failure leaves the slot empty and is not retried here. The next attempt comes from
        // another call to the load, such as the one after a finished second-network interstitial.
        if (error) {
          b->world().log().error(std::string(t.loadError) + error->toString());
          return;
        }
        if (!ad) {
          b->world().log().error(t.nullLoad);
          return;
        }
        b->world().log().info(std::string(t.loaded) + ad->responseInfo());
        b->held(k) = ad;
        b->subscribe(k, ad);
      });
}

void AdsBrain::subscribe(Kind k, const std::shared_ptr<sdk::FullScreenAd>& ad) {
  Ref<AdsBrain> self(this);
  // Shared by the handlers that do nothing but log. It goes through the handle, so events that
  // arrive after the component is gone are ignored.
  auto log = [self](LogLevel level, std::string line) {
    if (AdsBrain* b = self.get()) b->world().log().write(level, std::move(line));
  };
  const KindText& t = text(static_cast<int>(k));
  ad->onAdPaid = [log, &t](const sdk::AdValue& v) { log(LogLevel::Info, paidText(t.name, v)); };
  ad->onAdImpressionRecorded = [log, &t] { log(LogLevel::Info, t.impression); };
  ad->onAdClicked = [log, &t] { log(LogLevel::Info, t.clicked); };
  ad->onAdFullScreenContentOpened = [log, &t] { log(LogLevel::Info, t.opened); };
  ad->onAdFullScreenContentFailed = [log, &t](const sdk::AdError& e) {
    log(LogLevel::Error, std::string(t.failedToOpen) + e.toString());
  };
  ad->onAdFullScreenContentClosed = [self, k, &t] {
    AdsBrain* b = self.get();
    if (!b) return;
    b->world().log().info(t.closed);
    b->fullScreenLoad(k);  // so a fresh ad is ready for the next request
  };
}

void AdsBrain::_iAd_Load_Ad() { fullScreenLoad(Kind::Interstitial); }
void AdsBrain::Destory_IaD_Ad() { fullScreenDestroy(Kind::Interstitial); }
void AdsBrain::_Load_RAD_Ad() { fullScreenLoad(Kind::Rewarded); }
void AdsBrain::DEStory_RAD_Ad() { fullScreenDestroy(Kind::Rewarded); }
void AdsBrain::Load_iRaD() { fullScreenLoad(Kind::RewardedInterstitial); }
void AdsBrain::Destroy_iRaD() { fullScreenDestroy(Kind::RewardedInterstitial); }

// Called before each full-screen show. Such an ad can send the game to the background, and coming
// back would otherwise bring up an app-open ad on top of it. The flag ends up false only when a
// VersionManager is known and its checkAppOpenPlay is true; with no manager it is true.
void AdsBrain::suppressAppOpen() {
  AppOpenAdController* app = AppOpenAdController::Instance(world()).get();
  if (!app) return;
  VersionManager* v = version.get();
  app->AdShowing = !(v && v->checkAppOpenPlay);
}

void AdsBrain::Show_iAd() {
  if (_iAd_Ad && _iAd_Ad->canShowAd()) {
    suppressAppOpen();
    world().log().info("Showing interstitial ad.");
    _iAd_Ad->show();
  } else {
    // No primary ad is ready, so the same request goes to the second network by its placement id.
    // Results come back through the listener.
    suppressAppOpen();
    world().service<sdk::SecondAds>().show(Brain_PRIME_IDS._Kiln_IAD_ID, showListener());
  }
}

void AdsBrain::Show_RAD(AfterAd rewardAfterAd) {
  // Replaces whatever an earlier request left, before it is known which network will show the ad,
  // because both networks pay from this slot. An empty callback clears it.
  statics(world()).RewardPlayer = std::move(rewardAfterAd);
  if (_RaD_Ad && _RaD_Ad->canShowAd()) {
    suppressAppOpen();
    world().log().info("Showing rewarded ad.");
    // Captures the world and not the component, so the reward is still paid if the component goes
    // while the ad is open.
    World* w = &world();
    _RaD_Ad->show([w](const sdk::Reward& r) {
      w->log().info("Rewarded ad granted a reward: " + amountText(r.amount) + " " + r.type);
      // The shared slot: whatever the latest request left there.
      AfterAd reward = statics(*w).RewardPlayer;
      // Runs a copy, so a reward that itself requests another rewarded ad can overwrite the slot
      // without destroying the function being run.
      if (reward) reward();
    });
  } else {
    suppressAppOpen();
    world().service<sdk::SecondAds>().show(Brain_PRIME_IDS._Kiln_RAD_ID, showListener());
  }
}

// Works as Show_RAD does, with the rewarded interstitial as first choice. The second network has
// no placement for that kind here, so the fallback is the ordinary rewarded one and its completion
// pays the same slot.
void AdsBrain::Show_IrAd(AfterAd _RewardafterAd) {
  statics(world()).RewardPlayer = std::move(_RewardafterAd);
  if (_R_IaD_Ad && _R_IaD_Ad->canShowAd()) {
    suppressAppOpen();
    World* w = &world();
    _R_IaD_Ad->show([w](const sdk::Reward& r) {
      w->log().info("Rewarded interstitial ad rewarded : " + amountText(r.amount));
      AfterAd reward = statics(*w).RewardPlayer;
      if (reward) reward();
    });
  } else {
    suppressAppOpen();
    world().service<sdk::SecondAds>().show(Brain_PRIME_IDS._Kiln_RAD_ID, showListener());
  }
}

// --- second network

void AdsBrain::InitializeAds() {
  // Each listener in this section holds a handle and passes the event to a member function, so a
  // late event finds null and does nothing.
  Ref<AdsBrain> self(this);
  sdk::SecondInitListener listener;
  listener.onInitializationComplete = [self] {
    if (AdsBrain* b = self.get()) b->OnInitializationComplete();
  };
  listener.onInitializationFailed = [self](const std::string& error, const std::string& message) {
    if (AdsBrain* b = self.get()) b->OnInitializationFailed(error, message);
  };
  world().service<sdk::SecondAds>().initialize(Brain_PRIME_IDS._Kiln_ID, _TestAds, std::move(listener));
}

// Both placements are requested now, because the fallback branches of the show functions only show
// and never load.
void AdsBrain::OnInitializationComplete() {
  loadSecond(Brain_PRIME_IDS._Kiln_RAD_ID);
  loadSecond(Brain_PRIME_IDS._Kiln_IAD_ID);
}

// With no retry here, the two placements are not loaded after a failed start.
void AdsBrain::OnInitializationFailed(const std::string& error, const std::string& message) {
  world().log().info("Kiln Ads Initialization Failed: " + error + " - " + message);
}

void AdsBrain::loadSecond(const std::string& placement) {
  world().service<sdk::SecondAds>().load(placement, loadListener());
}

sdk::SecondLoadListener AdsBrain::loadListener() {
  Ref<AdsBrain> self(this);
  sdk::SecondLoadListener l;
  l.onAdLoaded = [self](const std::string& p) {
    if (AdsBrain* b = self.get()) b->OnKilnAdsAdLoaded(p);
  };
  l.onAdFailedToLoad = [self](const std::string& p, const std::string& e, const std::string& m) {
    if (AdsBrain* b = self.get()) b->OnKilnAdsFailedToLoad(p, e, m);
  };
  return l;
}

sdk::SecondShowListener AdsBrain::showListener() {
  Ref<AdsBrain> self(this);
  sdk::SecondShowListener l;
  l.onShowFailure = [self](const std::string& p, const std::string& e, const std::string& m) {
    if (AdsBrain* b = self.get()) b->OnKilnAdsShowFailure(p, e, m);
  };
  l.onShowStart = [self](const std::string& p) {
    if (AdsBrain* b = self.get()) b->OnKilnAdsShowStart(p);
  };
  l.onShowClick = [self](const std::string& p) {
    if (AdsBrain* b = self.get()) b->OnKilnAdsShowClick(p);
  };
  l.onShowComplete = [self](const std::string& p, sdk::ShowCompletionState s) {
    if (AdsBrain* b = self.get()) b->OnKilnAdsShowComplete(p, s);
  };
  return l;
}

// Nothing is recorded: shows are requested by placement id without asking whether that placement
// has loaded.
void AdsBrain::OnKilnAdsAdLoaded(const std::string& /*placement*/) {}

void AdsBrain::OnKilnAdsFailedToLoad(const std::string& placement, const std::string& error,
                                      const std::string& message) {
  world().log().info("Error loading Ad Unit: " + placement + " - " + error + " - " + message);
}

// Only logged. The pending reward is not paid, as payment on this network belongs to
// OnKilnAdsShowComplete.
void AdsBrain::OnKilnAdsShowFailure(const std::string& placement, const std::string& error,
                                     const std::string& message) {
  world().log().info("Error showing Ad Unit " + placement + ": " + error + " - " + message);
}

void AdsBrain::OnKilnAdsShowStart(const std::string& /*placement*/) {}
void AdsBrain::OnKilnAdsShowClick(const std::string& /*placement*/) {}

// An interstitial is finished with in whatever state it ended. A rewarded ad counts only as
// Completed; ended any other way it matches neither branch, so it brings no reward and no reload.
void AdsBrain::OnKilnAdsShowComplete(const std::string& placement, sdk::ShowCompletionState state) {
  if (placement == Brain_PRIME_IDS._Kiln_IAD_ID) {
    loadSecond(Andriod_PRIME_ID._Kiln_IAD_ID);
    world().log().info("Ad_completed");
    // The second network was used because the primary had nothing to show, so the primary is asked
    // again for the next request.
    _iAd_Load_Ad();
  } else if (placement == Brain_PRIME_IDS._Kiln_RAD_ID && state == sdk::ShowCompletionState::Completed) {
    world().log().info("Kiln Ads Rewarded Ad Completed");
    if (placement == Andriod_PRIME_ID._Kiln_RAD_ID) {
      // The slot filled by Show_RAD or Show_IrAd, copied before the call for the same reason as
      // there.
      AfterAd reward = statics(world()).RewardPlayer;
      if (reward) reward();
      world().log().info("Ad_completed");
    }
    loadSecond(Andriod_PRIME_ID._Kiln_RAD_ID);
  }
}

// --- app-open ads

void AppOpenAdController::created() { Instance(world()) = this; }

bool AppOpenAdController::IsAdAvailable() const {
  // The null test comes first and guards the call after it. The expiry was set from the same local
  // clock, so the two times can be compared directly.
  return appOpenAd && appOpenAd->canShowAd() && world().clock().nowLocal() < _expireTime;
}

void AppOpenAdController::LoadAppOpenAd() {
  // The old ad goes before the new request, so IsAdAvailable answers false until the load
  // succeeds.
  if (appOpenAd) {
    appOpenAd->destroy();
    appOpenAd.reset();
  }
  world().log().info("Loading the app open ad.");
  Ref<AppOpenAdController> self(this);
  world().service<sdk::PrimaryAds>().load(
      sdk::AdFormat::AppOpen, _adUnitId,
      [self](std::shared_ptr<sdk::FullScreenAd> ad, std::optional<sdk::AdError> error) {
        AppOpenAdController* c = self.get();
        if (!c) return;
        if (ad && !error) {
          c->world().log().info("App open ad loaded with response : " + ad->responseInfo());
          // Four hours is 14,400 seconds. An ad loaded at 10:00 counts as available up to, but not
          // at, 14:00, because the comparison is strict.
          c->_expireTime = c->world().clock().nowLocal().addSeconds(4 * 3600);
          c->appOpenAd = ad;
          c->subscribe(ad);
        } else {
          // Also reached when neither an ad nor an error arrives; the line then ends without a
          // reason.
          c->world().log().error("app open ad failed to load an ad with error : " +
                                 (error ? error->toString() : std::string()));
        }
      });
}

void AppOpenAdController::subscribe(const std::shared_ptr<sdk::FullScreenAd>& ad) {
  Ref<AppOpenAdController> self(this);
  auto log = [self](LogLevel level, std::string line) {
    if (AppOpenAdController* c = self.get()) c->world().log().write(level, std::move(line));
  };
  ad->onAdPaid = [log](const sdk::AdValue& v) { log(LogLevel::Info, paidText("App open ad", v)); };
  ad->onAdImpressionRecorded = [log] { log(LogLevel::Info, "App open ad recorded an impression."); };
  ad->onAdClicked = [log] { log(LogLevel::Info, "App open ad was clicked."); };
  ad->onAdFullScreenContentOpened = [log] { log(LogLevel::Info, "App open ad full screen content opened."); };
  ad->onAdFullScreenContentClosed = [self] {
    AppOpenAdController* c = self.get();
    if (!c) return;
    // Requests the next ad at once, so one can be waiting at the next return to the foreground.
    c->LoadAppOpenAd();
    if (AdsBrain* h = c->handler.get()) {
      // Brings back the two small banners that ShowAppOpenAd hid. Each call does nothing if its
      // banner has no view.
      h->Show_SB_LeftAd();
      h->Show_SB_RightAd();
    }
    c->world().log().info("App open ad full screen content closed.");
  };
  ad->onAdFullScreenContentFailed = [self](const sdk::AdError& e) {
    AppOpenAdController* c = self.get();
    if (!c) return;
    c->world().log().error("App open ad failed to open full screen content with error : " + e.toString());
    c->LoadAppOpenAd();
  };
}

void AppOpenAdController::ShowAppOpenAd() {
  // Tests readiness but not the four-hour limit. appPaused checks that through IsAdAvailable
  // before coming here, so a direct caller who cares about expiry must do the same.
  if (appOpenAd && appOpenAd->canShowAd()) {
    if (AdsBrain* h = handler.get()) {
      // Clears the small banners away before the ad opens; the closed handler puts them back.
      h->SB_Hide_Left();
      h->SB_Hide_Right();
    }
    world().log().info("Showing app open ad.");
    appOpenAd->show();
  } else {
    world().log().error("App open ad is not ready yet.");
  }
}

void AppOpenAdController::appPaused(bool paused) {
  if (paused) return;  // only the return to the foreground
  // The flag is read and then cleared, so it holds back one return only. After an interstitial
  // raised it, the first return shows nothing, and the next one may show an app-open ad if one is
  // available.
  bool wasShowing = AdShowing;
  AdShowing = false;
  if (!wasShowing && IsAdAvailable()) ShowAppOpenAd();
}

}  // namespace cd
