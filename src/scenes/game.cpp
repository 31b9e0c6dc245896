/*
 * Puts the game together from its modules: one table of operations that buttons call by name, and
 * one list of scenes with their builders. The table is built on first use and shared. The
 * installer first passes a run's settings to the simulated services, then registers the scenes, so
 * a builder finds its services already set up. It also registers what to build when a run skips
 * the start-up scenes.
 */
#include "scenes/game.h"

#include "ads/ad_widgets.h"
#include "platform/packages/packages.h"
#include "platform/presentation.h"
#include "platform/sdk/ads.h"
#include "platform/sdk/device.h"
#include "platform/sdk/services.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "character/character_operations.h"
#include "frontend/menus.h"
#include "missions/story_levels.h"
#include "frontend/sound.h"
#include "gameplay/game_manager.h"
#include "gameplay/game_manager_pause.h"
#include "missions/mission_manager.h"
#include "platform/packages/character.h"
#include "platform/packages/character_ai.h"
#include "platform/packages/vehicle.h"
#include "rewards/car_selection.h"
#include "rewards/fortune_wheel.h"
#include "rewards/reward_timer.h"
#include "rewards/reward_widgets.h"
#include "rewards/timer_for_spin.h"
#include "scenes/first_scene.h"
#include "scenes/frontend_scenes.h"
#include "scenes/gameplay_scene.h"
#include "world/checkpoint_scaler.h"
#include "world/map_utilities.h"
#include "world/object_pooler.h"
#include "world/performance_governors.h"
#include "world/scene_utilities.h"
#include "world/spawn_around_me.h"

namespace cd {

const OperationRegistry& gameOperations() {
  // A function-local static is initialised once, on the first call. A component class whose
  // registration is left out of this list has no operations for buttons to find, even if its
  // methods exist.
  static const OperationRegistry registry = [] {
    OperationRegistry ops;
    registerUiOperations(ops);
    registerPresentationOperations(ops);
    registerPackageOperations(ops);
    registerSceneUtilityOperations(ops);
    registerAdOperations(ops);
    registerVehiclePackageOperations(ops);
    registerCharacterPackageOperations(ops);
    registerCharacterAIOperations(ops);
    gameManager::registerOperations(ops);
    controllerObject::registerOperations(ops);
    registerMapUtilityOperations(ops);
    registerPauseOperations(ops);
    registerSoundOperations(ops);
    registerMenuOperations(ops);
    registerCarSelectionOperations(ops);
    registerCharacterOperations(ops);
    registerStoryOperations(ops);
    registerMissionOperations(ops);
    registerRewardWidgetOperations(ops);
    registerRewardTimerOperations(ops);
    Brindle::registerFortuneWheelOperations(ops);
    Brindle::registerTimerForSpinOperations(ops);
    ObjectPooler::registerOperations(ops);
    SpawnAroundMe::registerOperations(ops);
    MemoryBasedObjectManager::registerOperations(ops);
    CheckpointScaler::registerOperations(ops);
    return ops;
  }();
  return registry;
}

void installGame(World& world, const GameSettings& settings) {
  world.service<sdk::AdSimulation>().configure(settings.ads);
  world.service<sdk::RemoteConfig>().configure(settings.remote);
  // Offline maps to no network at all; otherwise the run counts as being on a local network, not
  // on a mobile one.
  world.service<sdk::Reachability>().set(settings.offline ? sdk::NetworkReachability::NotReachable
                                                          : sdk::NetworkReachability::ReachableViaLocalAreaNetwork);
  world.service<sdk::AppInfo>().version = settings.appVersion;
  world.service<sdk::SystemInfo>().systemMemorySize = settings.memoryMb;
  // Reads the same settings object that the first scene is built from, so the placement names
  // known to the second network match those the ad manager is given.
  definePlacements(world, firstSceneSettings());

  // The order of these calls is the build index: StartUp is 0, Splash 1, SplashLogo 2. The version
  // check moves on to index 1, so a scene inserted near the top changes where it leads. Builders
  // that need settings are wrapped in a lambda; the others already take just the world.
  SceneManager& scenes = world.scenes();
  scenes.add("StartUp", [](World& w) { buildFirstScene(w, firstSceneSettings()); });
  scenes.add("Splash", buildSplash);
  scenes.add("SplashLogo", buildSplashLogo);
  scenes.add("MainMenu", [](World& w) { buildMainMenu(w, frontEndSettings()); });
  scenes.add("carSelection", buildCarSelection);
  scenes.add("ModeSelection", [](World& w) { buildModeSelection(w, frontEndSettings()); });
  scenes.add("FakeLoading", buildFakeLoading);
  scenes.add("GamePlay", buildGamePlay);
  // Builds the kept objects in the state they have after the first scene, since a run that starts
  // later never builds that scene itself.
  scenes.setHandOver([](World& w) { buildFirstSceneSurvivors(w, firstSceneSettings()); });
}

}  // namespace cd
