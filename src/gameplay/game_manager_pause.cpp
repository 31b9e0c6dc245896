/*
 * Pauses and resumes play, leaves the gameplay scene for a fresh run or the menu, and swaps the
 * sky. A pause opens an entry in the world's pace and resume closes that same entry, while restart
 * and mainMenu close all entries before handing their target to the loading scene. The course
 * number kept in the preferences carries the mega ramp's progress from one load to the next. The
 * operations registered at the end make these methods callable by name.
 */
#include "gameplay/game_manager_pause.h"
#include "gameplay/paces.h"

#include "frontend/scene_flow.h"
#include "frontend/sound.h"
#include "gameplay/game_manager.h"
#include "gameplay/keys.h"
#include "platform/operations.h"
#include "platform/preferences.h"
#include "platform/presentation.h"

namespace cd {

void gameManager::startGameplayMusic() {
  if (soundManager* s = soundManager::instance(world())) s->playGamePlaySound();
}

// Every pause shows its panel, clicks and freezes game time over whatever else is open; only the
// real-time waits go on.
static void pauseWith(gameManager& gm, const Ref<SceneObject>& panel) {
  World& w = gm.world();
  setActive(panel, true);
  soundManager::click(w);
  w.pace().open(paces::pausePanel);
  w.analytics().logEvent("GamePaused");
}

// The four pauses differ only in the panel they show. They share one pace entry, so a single
// resume lets time run again after any of them.
void gameManager::pause() { pauseWith(*this, _ui_Elements.torq_Canvas_Pause); }
void gameManager::pause2() { pauseWith(*this, pausePanel); }
void gameManager::pause3() { pauseWith(*this, pausePanelHelicopter); }
void gameManager::pause4() { pauseWith(*this, _ui_Elements.Bike_Pause); }

// `pausePanel` and `pausePanelHelicopter` are closed by their own buttons.
void gameManager::resume() {
  // Nothing records which pause ran, so all four panels are hidden here, whichever was open.
  setActive(_ui_Elements.torq_Canvas_Pause, false);
  setActive(_ui_Elements.strider_Pause, false);
  setActive(_ui_Elements.helicopter_Pause, false);
  setActive(_ui_Elements.Bike_Pause, false);
  soundManager::click(world());
  world().pace().close(paces::pausePanel);  // back to the pace of what is still open
  world().analytics().logEvent("GameResume_FromPause");
}

// Leaving closes everything open, so time runs again before the hand-off: the loading bar fills on
// game time.
void gameManager::restart() {
  World& w = world();
  w.pace().closeAll();
  soundManager::click(w);
  loadThroughLoadingScene(w, "GamePlay");
  w.analytics().logEvent("GameRestart");
}

void gameManager::mainMenu() {
  World& w = world();
  // The order matters as in restart: if time stayed frozen, the loading bar would never fill and
  // the stored target would never load.
  w.pace().closeAll();
  soundManager::click(w);
  if (soundManager* s = soundManager::instance(w)) s->playMainMenuSound();
  loadThroughLoadingScene(w, "MainMenu");
  w.analytics().logEvent("GoingToMainMenu");
}

void gameManager::MegaRampnext() {
  World& w = world();
  const std::string key(keys::MegaRamp);
  int course = w.prefs().getInt(key, 0);
  // Courses run from 0 to 4 and then start over: a stored 3 becomes 4, and 4 becomes 0. With
  // nothing stored the course reads as 0, so the next is 1. The number is saved before the scene
  // change is requested.
  w.prefs().setInt(key, course < 4 ? course + 1 : 0);
  loadThroughLoadingScene(w, "GamePlay");
}

void gameManager::MegaRamphome() { loadThroughLoadingScene(world(), "MainMenu"); }
// Unlike MegaRampnext, this leaves the stored course number alone, so the reload keeps the same
// course.
void gameManager::MegaRamprestart() { loadThroughLoadingScene(world(), "GamePlay"); }

// --- changeSkyBox

void changeSkyBox::created() { world().instance<changeSkyBox>() = this; }

void changeSkyBox::use(std::size_t sky) {
  // An index past the end of the list leaves the current sky in place; with a single skybox
  // listed, megaRampSkyBox changes nothing.
  if (sky < skyboxes.size()) SceneLook::of(world()).skybox = skyboxes[sky];
}

void changeSkyBox::openWorldSkyBox() { use(0); }
void changeSkyBox::megaRampSkyBox() { use(1); }

void registerPauseOperations(OperationRegistry& ops) {
  // The operation name is a string separate from the C++ name, so renaming a method does not
  // rename its operation.
  ops.add<gameManager>("pause", &gameManager::pause);
  ops.add<gameManager>("pause2", &gameManager::pause2);
  ops.add<gameManager>("pause3", &gameManager::pause3);
  ops.add<gameManager>("pause4", &gameManager::pause4);
  ops.add<gameManager>("resume", &gameManager::resume);
  ops.add<gameManager>("restart", &gameManager::restart);
  ops.add<gameManager>("mainMenu", &gameManager::mainMenu);
  ops.add<gameManager>("MegaRampnext", &gameManager::MegaRampnext);
  ops.add<gameManager>("MegaRamphome", &gameManager::MegaRamphome);
  ops.add<gameManager>("MegaRamprestart", &gameManager::MegaRamprestart);
  ops.add<changeSkyBox>("openWorldSkyBox", &changeSkyBox::openWorldSkyBox);
  ops.add<changeSkyBox>("megaRampSkyBox", &changeSkyBox::megaRampSkyBox);
}

}  // namespace cd
