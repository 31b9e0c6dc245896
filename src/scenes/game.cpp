#include "scenes/game.h"

#include "scenes/startup_placeholder.h"
#include "platform/packages/packages.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "world/scene_utilities.h"

namespace cd {

const OperationRegistry& gameOperations() {
  static const OperationRegistry registry = [] {
    OperationRegistry ops;
    placeholderMenu::registerOperations(ops);
    registerUiOperations(ops);
    registerPresentationOperations(ops);
    registerPackageOperations(ops);
    registerSceneUtilityOperations(ops);
    return ops;
  }();
  return registry;
}

void installGame(World& world, const GameSettings& /*settings*/) {
  SceneManager& scenes = world.scenes();
  const char* startUpNames[] = {"StartUp", "Splash", "SplashLogo"};
  for (int i = 0; i < 3; ++i) scenes.add(startUpNames[i], [i](World& w) { buildStartupPlaceholder(w, i); });
  scenes.add("MainMenu", buildMainMenuPlaceholder);
  scenes.setHandOver([](World&) {});  // nothing of the stand-in chain outlives it
}

}  // namespace cd
