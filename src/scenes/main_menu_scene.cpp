// "MainMenu": play, the fortune wheel, the rewarded coin bonus, links, settings and quit.
#include "frontend/menus.h"
#include "gameplay/cash_manager.h"
#include "platform/presentation.h"
#include "scenes/frontend_scenes.h"
#include "scenes/ui_builder.h"

namespace cd {

using namespace ui_builder;

// The lambda fills the settings once, on the first call; later calls return the same object, so
// the reference stays valid for the rest of the run.
const FrontEndSettings& frontEndSettings() {
  static const FrontEndSettings settings = [] {
    FrontEndSettings s;
    s.rateUsLink = "https://play.google.com/store/apps/details?id=com.citydrive.game";
    s.moreGamesLink = "https://play.google.com/store/apps/dev?id=citydrive.studio";
    s.newGameLink = "https://play.google.com/store/apps/details?id=com.citydrive.megaramp";
    s.privacyLink = "https://citydrive.studio/privacy";
    return s;
  }();
  return settings;
}

// One mainMenu on the canvas receives most of the clicks. Operations are named by strings, and
// panels by their path from Canvas, so renaming a panel means changing its paths too. The
// settings, exit, wheel and daily reward panels start hidden.
void buildMainMenu(World& w, const FrontEndSettings& s) {
  SceneObject& camera = mainCamera(w, "MenuCamera");
  camera.attach<AudioListener>();
  w.createObject("Showroom", &camera);

  SceneObject& canvas = rootCanvas(w);
  auto& menu = canvas.attach<mainMenu>();
  menu.Camera = &camera;

  // The menu itself.
  SceneObject& ui = panel(w, &canvas, "Menu");
  menu.ui = &ui;
  SceneObject& coins = panel(w, &ui, "Coins");
  auto& coinLabel = coins.attach<Text>();
  auto& cash = coins.attach<CashUpdate>();
  cash.CoinsText = &coinLabel;
  cash.Coins = true;
  SceneObject& play = button(w, ui, "Play", menu, "goToNextScene", {}, "Play");
  alsoOnClick(play, menu, "playBtnSound");
  SceneObject& spin = button(w, ui, "SpinAndWin", menu, "SpinAndWinEnable", {}, "Spin & Win");
  alsoOnClick(spin, menu, "spinnerOpen");
  alsoOnClick(spin, menu, "spinbtnsound");
  SceneObject& bonus = button(w, ui, "DoubleReward", menu, "doubleRewardBtn", {}, "Free 100 coins");
  alsoOnClick(bonus, menu, "buttonsound");
  // The path names a panel that buildDailyRewards creates further down; until a click it is just
  // an argument stored with the binding.
  SceneObject& daily = button(w, ui, "DailyReward", menu, "panelOn", {"Canvas/DailyRewards"}, "Daily Reward");
  alsoOnClick(daily, menu, "buttonsound");
  SceneObject& settings = button(w, ui, "Settings", menu, "panelOn", {"Canvas/Settings"}, "Settings");
  alsoOnClick(settings, menu, "buttonsound");
  SceneObject& rate = button(w, ui, "RateUs", menu, "openLink", {s.rateUsLink}, "Rate Us");
  alsoOnClick(rate, menu, "rateUs");
  button(w, ui, "MoreGames", menu, "openLine", {s.moreGamesLink}, "More Games");
  button(w, ui, "Privacy", menu, "openLink", {s.privacyLink}, "Privacy");
  SceneObject& exit = button(w, ui, "Exit", menu, "panelOn", {"Canvas/ExitConfirm"}, "Exit");
  alsoOnClick(exit, menu, "Exitbtnsound");

  // The settings panel.
  SceneObject& settingsPanel = buildSettingsPanel(w, canvas, "Settings", false);
  SceneObject& closeSettings = button(w, settingsPanel, "Close", menu, "panelOff", {"Canvas/Settings"}, "Close");
  alsoOnClick(closeSettings, menu, "buttonsound");

  // The exit confirmation.
  SceneObject& confirm = panel(w, &canvas, "ExitConfirm", false);
  label(w, confirm, "Question", "Do you want to quit?");
  // Bound in this order so that the sound is requested before quitGame runs.
  SceneObject& yes = button(w, confirm, "Yes", menu, "Exitbtnsound", {}, "Yes");
  alsoOnClick(yes, menu, "quitGame");
  SceneObject& no = button(w, confirm, "No", menu, "panelOff", {"Canvas/ExitConfirm"}, "No");
  alsoOnClick(no, menu, "Exitbtnsound");

  // The fortune wheel and the daily rewards.
  SceneObject& wheel = panel(w, &canvas, "SpinAndWin", false);
  label(w, wheel, "Title", "Spin & Win");
  // Has to exist before buildFortuneWheel runs, which looks it up as Canvas/SpinAndWin/Close for
  // the double offer.
  SceneObject& closeWheel = button(w, wheel, "Close", menu, "SpinAndWinDisable", {}, "Close");
  alsoOnClick(closeWheel, menu, "spinnerClose");
  menu.Spin_AndWin = &wheel;
  buildFortuneWheel(w, wheel, menu);
  // Called after the wheel is built, so the calendar comes later among the canvas's children.
  buildDailyRewards(w, canvas);
}

}  // namespace cd
