/*
 * Answers the buttons of the main menu and the mode screen, mostly with one short call each into
 * ads, sound, preferences or scene loading. State is handed on through preferences: the chosen
 * mode is stored before the gameplay scene loads, and the interstitial flag is cleared when the
 * menu starts and set when the wheel closes. The wheel's open and close methods are a pair, each
 * undoing the other's changes to the menu, the camera and the wheel. The buttons reach these
 * methods by the names registered at the end.
 */
#include "frontend/menus.h"

#include "ads/ads_package_handler.h"
#include "frontend/scene_flow.h"
#include "frontend/sound.h"
#include "gameplay/cash_manager.h"
#include "gameplay/keys.h"
#include "platform/operations.h"
#include "platform/preferences.h"
#include "platform/sdk/device.h"
#include "platform/world.h"

namespace cd {

// --- mainMenu

void mainMenu::firstFrame() {
  // Without an ads handler the whole block is skipped, and the stored flag keeps its earlier
  // value.
  if (AdsPackageHandler* ads = AdsPackageHandler::find(world())) {
    ads->Show_SB_LeftAd();
    ads->Show_SB_RightAd();
    world().prefs().setInt(std::string(keys::loadInterstitialAD), 0);
  }
}

void mainMenu::goToNextScene() { loadThroughLoadingScene(world(), "carSelection"); }

void mainMenu::setPanel(const std::string& panel, bool active) {
  // The panel comes from scene data as a path, so a misspelt one is logged and otherwise ignored.
  if (SceneObject* p = world().findPath(panel)) {
    p->setActive(active);
  } else {
    world().log().warning("mainMenu: no panel '" + panel + "' in the scene");
  }
}

void mainMenu::panelOn(std::string panel) { setPanel(panel, true); }
void mainMenu::panelOff(std::string panel) { setPanel(panel, false); }

void mainMenu::openLink(std::string link) { world().service<sdk::UrlOpener>().open(link); }
void mainMenu::openLine(std::string link) { world().service<sdk::UrlOpener>().open(link); }

void mainMenu::quitGame() { world().requestQuit(); }
void mainMenu::exitGame() { world().requestQuit(); }

// Objects the scene did not set are passed over one by one, so the wheel still opens without a
// menu or camera.
void mainMenu::SpinAndWinEnable() {
  if (SceneObject* wheel = Spin_AndWin.get()) wheel->setActive(true);
  // The menu disappears without being deactivated.
  if (SceneObject* menu = ui.get()) menu->transform().setLocalScale({0, 0, 0});
  if (SceneObject* cam = Camera.get()) cam->setActive(false);
}

void mainMenu::SpinAndWinDisable() {
  // Scale is what hid the menu, so scale brings it back. It is set to exactly 1, not to a
  // remembered value, so a menu designed at another scale would change size here.
  if (SceneObject* menu = ui.get()) menu->transform().setLocalScale({1, 1, 1});
  if (SceneObject* cam = Camera.get()) cam->setActive(true);
  if (SceneObject* wheel = Spin_AndWin.get()) wheel->setActive(false);
  if (AdsPackageHandler* ads = AdsPackageHandler::find(world())) {
    // Comes after the menu and camera are restored, so the menu is already in place behind the ad.
    ads->ShowInt({}, false);
    world().prefs().setInt(std::string(keys::loadInterstitialAD), keys::kFlagSet);
  }
}

void mainMenu::doubleRewardBtn() {
  AdsPackageHandler* ads = AdsPackageHandler::find(world());
  // With no handler the button does nothing, and no coins are given.
  if (!ads) return;
  Ref<mainMenu> self(this);
  // Coins are added only from this callback, not on the press. The Ref covers a menu that was
  // destroyed while the video played.
  ads->ShowRewardedVideo([self] {
    if (mainMenu* m = self.get()) m->doubleTheReward();
  });
}

void mainMenu::doubleTheReward() {
  CashManager& wallet = CashManager::Instance(world());
  // Adds the fixed kDoubleReward to the wallet; neither the balance nor an earlier prize is
  // multiplied.
  wallet.setCoins(addCoins(wallet.Coins(), kDoubleReward));
}

// The four sound methods do the same thing but are registered under separate names, so each must
// stay while a button calls it.
void mainMenu::playBtnSound() { soundManager::click(world()); }
void mainMenu::Exitbtnsound() { soundManager::click(world()); }
void mainMenu::spinbtnsound() { soundManager::click(world()); }
void mainMenu::buttonsound() { soundManager::click(world()); }

void mainMenu::spinnerOpen() {
  // Unlike the clicks, the spinner sound needs the manager itself, and stays silent when the world
  // has none.
  if (soundManager* s = soundManager::instance(world())) s->playSpinnerSound();
}

void mainMenu::spinnerClose() {
  if (soundManager* s = soundManager::instance(world())) s->stopSpinnerSound();
}

// --- modeSelection

namespace {

void toGameplay(World& w, int mode) {
  // Written before the load is requested, so the mode is in place by the time the next scene can
  // read it.
  w.prefs().setInt(std::string(keys::mode), mode);
  loadThroughLoadingScene(w, "GamePlay");
  soundManager::click(w);
}

}  // namespace

// The two entries load the same scene and differ only in the number stored, 1 or 5.
void modeSelection::nextScene() { toGameplay(world(), 1); }
void modeSelection::megaRamp() { toGameplay(world(), 5); }

void modeSelection::backScene() {
  loadThroughLoadingScene(world(), "carSelection");
  soundManager::click(world());
}

void modeSelection::btnSound() { soundManager::click(world()); }

void modeSelection::newGameLink() { world().service<sdk::UrlOpener>().open(newGameAddress); }

// Must run before any button calls a menu method by name. A new button method needs a line here as
// well as its declaration.
void registerMenuOperations(OperationRegistry& ops) {
  ops.add<mainMenu>("goToNextScene", &mainMenu::goToNextScene);
  ops.add<mainMenu>("panelOn", &mainMenu::panelOn);
  ops.add<mainMenu>("panelOff", &mainMenu::panelOff);
  ops.add<mainMenu>("openLink", &mainMenu::openLink);
  ops.add<mainMenu>("openLine", &mainMenu::openLine);
  ops.add<mainMenu>("quitGame", &mainMenu::quitGame);
  ops.add<mainMenu>("exitGame", &mainMenu::exitGame);
  ops.add<mainMenu>("rateUs", &mainMenu::rateUs);
  ops.add<mainMenu>("SpinAndWinEnable", &mainMenu::SpinAndWinEnable);
  ops.add<mainMenu>("SpinAndWinDisable", &mainMenu::SpinAndWinDisable);
  ops.add<mainMenu>("doubleRewardBtn", &mainMenu::doubleRewardBtn);
  ops.add<mainMenu>("doubleTheReward", &mainMenu::doubleTheReward);
  ops.add<mainMenu>("playBtnSound", &mainMenu::playBtnSound);
  ops.add<mainMenu>("Exitbtnsound", &mainMenu::Exitbtnsound);
  ops.add<mainMenu>("spinbtnsound", &mainMenu::spinbtnsound);
  ops.add<mainMenu>("buttonsound", &mainMenu::buttonsound);
  ops.add<mainMenu>("spinnerOpen", &mainMenu::spinnerOpen);
  ops.add<mainMenu>("spinnerClose", &mainMenu::spinnerClose);

  ops.add<modeSelection>("nextScene", &modeSelection::nextScene);
  ops.add<modeSelection>("megaRamp", &modeSelection::megaRamp);
  ops.add<modeSelection>("backScene", &modeSelection::backScene);
  ops.add<modeSelection>("btnSound", &modeSelection::btnSound);
  ops.add<modeSelection>("newGameLink", &modeSelection::newGameLink);
}

}  // namespace cd
