// Build index 2: the animated logo over a percentage bar that hands over to the main menu.
#include "frontend/scene_flow.h"
#include "platform/presentation.h"
#include "scenes/frontend_scenes.h"
#include "scenes/ui_builder.h"

namespace cd {

using namespace ui_builder;

void buildSplashLogo(World& w) {
  mainCamera(w, "LogoCamera");
  SceneObject& canvas = rootCanvas(w);

  SceneObject& logo = panel(w, &canvas, "Logo");
  auto& logoAnim = logo.attach<logoManager>();
  logoAnim.BG = &picture(w, logo, "BG", kLogoSprites[0]);
  logoAnim.allSprites.assign(std::begin(kLogoSprites), std::end(kLogoSprites));
  logoAnim.fillBar = &picture(w, logo, "LogoBar", "logo_bar", 0);

  auto& splash = canvas.attach<splashScreen>();
  splash.fillBar = &picture(w, canvas, "Bar", "bar_fill", 0);
  splash.fillBarPercentage = &label(w, canvas, "Percentage", "0%");
}

}  // namespace cd
