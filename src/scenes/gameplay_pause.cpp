// The gameplay scene's pause panels, the pause buttons of the four HUDs, the mega-ramp result
// panel and the sky switch.
#include "gameplay/game_manager.h"
#include "gameplay/game_manager_pause.h"
#include "platform/presentation.h"
#include "scenes/frontend_scenes.h"
#include "scenes/gameplay_scene.h"
#include "scenes/ui_builder.h"
#include "world/scene_utilities.h"

namespace cd {

using namespace ui_builder;

namespace {

// A pause panel with the three ways on (resume, restart and the main menu) and the settings.
SceneObject& pausePanel(World& w, SceneObject& parent, gameManager& gm, PanelSwitch& settings,
                        const std::string& name) {
  SceneObject& p = panel(w, &parent, name, false);
  label(w, p, "Title", "Paused");
  button(w, p, "Resume", gm, "resume", {}, "Resume");
  button(w, p, "Restart", gm, "restart", {}, "Restart");
  button(w, p, "MainMenu", gm, "mainMenu", {}, "Main Menu");
  button(w, p, "Settings", settings, "show", {}, "Settings");
  return p;
}

}  // namespace

void buildPausePanels(GameplaySceneParts& parts) {
  World& w = parts.world;
  gameManager& gm = parts.manager;
  SceneObject& canvas = panel(w, &parts.hud, "PauseCanvas");
  canvas.attach<Canvas>().setSortingOrder(10);

  // The settings open over a pause panel from its button, as in the main menu, so music and
  // controls can change mid-game without the pause itself touching them.
  auto& settings = canvas.attach<PanelSwitch>();
  SceneObject& car = pausePanel(w, canvas, gm, settings, "CarPause");
  gm._ui_Elements.torq_Canvas_Pause = &car;
  // On foot and in the helicopter, the panels that resume knows are the ones their pauses open.
  SceneObject& onFoot = pausePanel(w, canvas, gm, settings, "FootPause");
  gm._ui_Elements.strider_Pause = &onFoot;
  gm.pausePanel = &onFoot;
  SceneObject& helicopter = pausePanel(w, canvas, gm, settings, "HelicopterPause");
  gm._ui_Elements.helicopter_Pause = &helicopter;
  gm.pausePanelHelicopter = &helicopter;
  gm._ui_Elements.Bike_Pause = &pausePanel(w, canvas, gm, settings, "BikePause");
  SceneObject& settingsPanel = buildSettingsPanel(w, canvas, "Settings", false);
  button(w, settingsPanel, "Close", settings, "hide", {}, "Close");
  settings.panel = &settingsPanel;

  button(w, parts.carCanvas, "Pause", gm, "pause", {}, "II");
  button(w, parts.bikeCanvas, "Pause", gm, "pause4", {}, "II");
  button(w, parts.helicopterCanvas, "Pause", gm, "pause3", {}, "II");
  button(w, parts.characterCanvas, "Pause", gm, "pause2", {}, "II");

  // Shown by the mega-ramp courses when a run ends.
  SceneObject& result = panel(w, &canvas, "MegaRampResult", false);
  label(w, result, "Title", "Course complete");
  button(w, result, "Next", gm, "MegaRampnext", {}, "Next");
  button(w, result, "Home", gm, "MegaRamphome", {}, "Home");
  button(w, result, "Restart", gm, "MegaRamprestart", {}, "Restart");

  SceneObject& sky = w.createObject("Sky");
  auto& skies = sky.attach<changeSkyBox>();
  skies.skyboxes = {"sky_city_day", "sky_mega_ramp"};
  SceneLook::of(w).skybox = skies.skyboxes[0];
}

}  // namespace cd
