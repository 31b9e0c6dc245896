/*
 * Carries the game from one scene to the next behind progress bars driven by game time. A caller
 * stores its target and loads the loading scene, whose component fills a bar, deals with any
 * interstitial owed on the way, and then loads the stored target. The start-up bars work the same
 * way but with fixed targets, while the logo only animates. The preference store is the link
 * between scenes, so the target has to be written before the loading scene finishes.
 */
#include "frontend/scene_flow.h"

#include <cmath>

#include "ads/ads_package_handler.h"
#include "gameplay/keys.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

namespace {

// Every bar fills at this rate per game second: five seconds from empty to full.
constexpr float kBarRate = 0.2f;
constexpr float kLogoBarRate = 0.15f;
constexpr float kInterstitialAt = 0.85f;

int prefInt(World& w, std::string_view key) { return w.prefs().getInt(std::string(key), 0); }

// A missing bar reads as empty, so a component whose bar is not set in the scene never reaches its
// scene load.
float fillOf(const Ref<Image>& bar) { return bar ? bar->fillAmount() : 0.f; }

void addFill(const Ref<Image>& bar, float amount) {
  if (Image* i = bar.get()) i->setFillAmount(i->fillAmount() + amount);
}

}  // namespace

// There is one slot for the target: a second call before the loading scene reads it replaces the
// first.
void loadThroughLoadingScene(World& w, const std::string& target) {
  w.prefs().setString(std::string(keys::fakeScene), target);
  w.scenes().load("FakeLoading");
}

// Compares the distance to the floor with one half: 2.5 stays at 2 because 2 is even, 3.5 goes up
// to 4, and -2.5 has floor -3, which is odd, so it becomes -2.
long roundHalfEven(double v) {
  double f = std::floor(v);
  double diff = v - f;
  long r = static_cast<long>(f);
  if (diff > 0.5 || (diff == 0.5 && r % 2 != 0)) ++r;
  return r;
}

// --- the loading scene

void fakeLoadingScreen::firstFrame() {
  World& w = world();
  if (Image* bar = fillBar.get()) bar->setFillAmount(0);
  if (AdsPackageHandler* ads = AdsPackageHandler::find(w)) {
    ads->Show_MB_Ad();
    ads->SB_Hide_Left();
  }
  if (SceneObject* notice = adIsLoading.get())
    notice->setActive(prefInt(w, keys::adShowMore) == keys::kFlagSet);
}

void fakeLoadingScreen::frame() {
  World& w = world();
  if (fillOf(fillBar) < 1) {
    addFill(fillBar, w.time().frameTime * kBarRate);
    // Tested after the fill and before the load below, so a long frame that jumps from 0.8 to the
    // end still handles the ad first. At 0.2 per second the mark is reached after about 4.25
    // seconds.
    if (fillOf(fillBar) >= kInterstitialAt && !oneTime) {
      if (AdsPackageHandler* ads = AdsPackageHandler::find(w)) {
        if (prefInt(w, keys::adShowMore) == keys::kFlagSet) {
          ads->ShowInt({}, false);
          w.prefs().setInt(std::string(keys::loadInterstitialAD), keys::kFlagSet);
          // The request is used up: the next loading shows none unless someone asks again.
          w.prefs().setInt(std::string(keys::adShowMore), 1);
        }
        ads->Hide_MB();
        ads->Show_SB_LeftAd();
        if (SceneObject* notice = adIsLoading.get()) notice->setActive(false);
      }
      // Set even without an ad handler, so the handler is looked up in one frame only.
      oneTime = true;
    }
  }
  if (fillOf(fillBar) >= 1 && !single) {
    w.scenes().load(w.prefs().getString(std::string(keys::fakeScene), ""));
    // The bar stays full afterwards; without this flag every later frame would request the load
    // again.
    single = true;
  }
}

// --- the start-up bars

void splashScene::firstFrame() {
  if (Image* bar = fillBar.get()) bar->setFillAmount(0);
  oneTime = false;
  single = false;
}

void splashScene::frame() {
  if (fillOf(fillBar) < 1) addFill(fillBar, world().time().frameTime * kBarRate);
  if (fillOf(fillBar) >= 1 && !single) {
    world().scenes().load(2);
    single = true;
  }
}

void splashScreen::firstFrame() {
  if (Image* bar = fillBar.get()) bar->setFillAmount(0);
}

void splashScreen::frame() {
  if (fillOf(fillBar) < 1) {
    addFill(fillBar, world().time().frameTime * kBarRate);
    if (Text* label = fillBarPercentage.get())
      label->setText(std::to_string(roundHalfEven(static_cast<double>(fillOf(fillBar)) * 100)) + "%");
  }
  if (fillOf(fillBar) >= 1 && !single) {
    world().scenes().load("MainMenu");
    single = true;
  }
}

// --- the logo

void logoManager::firstFrame() {
  show(0);
  if (Image* bar = fillBar.get()) bar->setFillAmount(0);
  startRoutine(animate());
}

void logoManager::frame() {
  if (fillOf(fillBar) < 1) addFill(fillBar, world().time().frameTime * kLogoBarRate);
}

// An index past the end of the list leaves the current picture in place.
void logoManager::show(std::size_t picture) {
  Image* bg = BG.get();
  if (bg && picture < allSprites.size()) bg->setSprite(allSprites[picture]);
}

// Each round has five waits, 1.5 seconds in all. Picture 0 is shown at the end of a round and kept
// through the first wait of the next, so from then on it stays for 0.6 seconds and the others for
// 0.3.
Routine logoManager::animate() {
  for (;;) {
    co_await WaitSeconds{kFrameSeconds};
    show(1);
    co_await WaitSeconds{kFrameSeconds};
    show(2);
    co_await WaitSeconds{kFrameSeconds};
    show(3);
    co_await WaitSeconds{kFrameSeconds};
    show(0);
    co_await WaitSeconds{kFrameSeconds};
  }
}

void startUp::firstFrame() {
  if (SceneObject* data = MainData.get()) data->setActive(true);
}

}  // namespace cd
