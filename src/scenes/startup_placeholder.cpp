/*
 * Fills two kinds of scene with a minimum of objects. In a startup scene the builder picks the
 * target, and the loader's start launches a routine that waits and then loads it. In the menu
 * scene the buttons call operations by name: addCoins and spendCoins change the shared wallet,
 * while the ad buttons go to showAD. The two coin names must match those added in
 * registerOperations.
 */
#include "scenes/startup_placeholder.h"

#include "ads/ad_widgets.h"
#include "gameplay/cash_manager.h"
#include "platform/operations.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

void placeholderLoader::start() { startRoutine(handOver()); }

Routine placeholderLoader::handOver() {
  co_await WaitRealSeconds{seconds};
  // Build index 0 is valid, so -1 marks an unset index and the test is for zero or more.
  if (nextIndex >= 0) {
    world().scenes().load(nextIndex);
  } else {
    world().scenes().load(nextScene);
  }
}

void placeholderMenu::addCoins() {
  CashManager& wallet = CashManager::Instance(world());
  wallet.setCoins(wallet.Coins() + reward);
  world().analytics().logEvent("Coins_Added");
}

// Does nothing when the balance is short: with reward at 100, a balance of 250 drops to 150, then
// to 50, and the next click leaves it at 50.
void placeholderMenu::spendCoins() {
  CashManager& wallet = CashManager::Instance(world());
  if (wallet.Coins() >= reward) wallet.setCoins(wallet.Coins() - reward);
}

void placeholderMenu::registerOperations(OperationRegistry& ops) {
  ops.add<placeholderMenu>("addCoins", &placeholderMenu::addCoins);
  ops.add<placeholderMenu>("spendCoins", &placeholderMenu::spendCoins);
}

void buildStartupPlaceholder(World& w, int index) {
  GameObject& root = w.createObject("StartUp");
  auto& loader = root.addComponent<placeholderLoader>();
  // Index 1 sets nextIndex to 2; index 2 leaves it at -1, which makes handOver load by name.
  if (index < 2) {
    loader.nextIndex = index + 1;
  } else {
    loader.nextScene = "MainMenu";
  }
  GameObject& label = w.createObject("Label", &root);
  label.addComponent<Text>().setText("Loading");
}

void buildMainMenuPlaceholder(World& w) {
  GameObject& canvas = w.createObject("Canvas");
  canvas.addComponent<Canvas>();
  auto& menu = canvas.addComponent<placeholderMenu>();

  GameObject& coins = w.createObject("Coins", &canvas);
  auto& label = coins.addComponent<Text>();
  auto& anim = coins.addComponent<Animation>();
  anim.addClip("pulse", 0.5f);
  auto& cash = coins.addComponent<CashUpdate>();
  cash.CoinsText = &label;
  cash.Coins = true;
  auto& pulse = coins.addComponent<AnimateTextOnChange>();
  pulse.changeColorToRedOnLowerValue = true;

  GameObject& add = w.createObject("AddCoins", &canvas);
  add.addComponent<Button>().onClick().bind(&menu, "addCoins");
  GameObject& spend = w.createObject("SpendCoins", &canvas);
  spend.addComponent<Button>().onClick().bind(&menu, "spendCoins");

  // Ad buttons, so a run can ask for ads through the facade until the real menu brings its own.
  auto& ads = canvas.addComponent<showAD>();
  w.createObject("ShowInterstitial", &canvas).addComponent<Button>().onClick().bind(&ads, "showInt");
  w.createObject("ShowRewarded", &canvas).addComponent<Button>().onClick().bind(&ads, "showReward");
}

}  // namespace cd
