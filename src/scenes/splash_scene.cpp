// Build index 1: the first splash, a bar that hands over to build index 2 when full.
#include "frontend/scene_flow.h"
#include "platform/presentation.h"
#include "scenes/frontend_scenes.h"
#include "scenes/ui_builder.h"

namespace cd {

using namespace ui_builder;

void buildSplash(World& w) {
  mainCamera(w, "SplashCamera");
  SceneObject& canvas = rootCanvas(w);
  picture(w, canvas, "Background", "splash_background");
  label(w, canvas, "Title", "City Drive");
  auto& splash = canvas.attach<splashScene>();
  splash.fillBar = &picture(w, canvas, "Bar", "bar_fill", 0);
}

}  // namespace cd
