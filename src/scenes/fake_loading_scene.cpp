// "FakeLoading": the loading scene every change after the start-up scenes goes through.
#include "frontend/scene_flow.h"
#include "platform/presentation.h"
#include "scenes/frontend_scenes.h"
#include "scenes/ui_builder.h"

namespace cd {

using namespace ui_builder;

void buildFakeLoading(World& w) {
  mainCamera(w, "LoadingCamera");
  SceneObject& canvas = rootCanvas(w);
  picture(w, canvas, "Background", "loading_background");
  label(w, canvas, "Title", "Loading...");
  auto& loading = canvas.attach<fakeLoadingScreen>();
  loading.fillBar = &picture(w, canvas, "Bar", "bar_fill", 0);
  SceneObject& notice = panel(w, &canvas, "AdIsLoading", false);
  label(w, notice, "Label", "Ad is coming...");
  loading.adIsLoading = &notice;
}

}  // namespace cd
