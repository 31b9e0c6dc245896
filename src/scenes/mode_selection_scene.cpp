// "ModeSelection": the open world or the mega ramp, both into the same gameplay scene.
#include "frontend/menus.h"
#include "platform/presentation.h"
#include "scenes/frontend_scenes.h"
#include "scenes/ui_builder.h"

namespace cd {

using namespace ui_builder;

// The buttons all bind to one modeSelection on the canvas by operation name, so these strings have
// to match the names registered for it.
void buildModeSelection(World& w, const FrontEndSettings& s) {
  SceneObject& camera = mainCamera(w, "ModeCamera");
  camera.attach<AudioListener>();
  SceneObject& canvas = rootCanvas(w);
  auto& modes = canvas.attach<modeSelection>();
  // Handed over as a field, because the newGameLink operation is bound below without arguments,
  // unlike the main menu's openLink.
  modes.newGameAddress = s.newGameLink;
  label(w, canvas, "Title", "Select Mode");
  button(w, canvas, "OpenWorld", modes, "nextScene", {}, "Open World");
  button(w, canvas, "MegaRamp", modes, "megaRamp", {}, "Mega Ramp");
  button(w, canvas, "Back", modes, "backScene", {}, "Back");
  SceneObject& more = button(w, canvas, "NewGame", modes, "newGameLink", {}, "New Game");
  alsoOnClick(more, modes, "btnSound");
}

}  // namespace cd
