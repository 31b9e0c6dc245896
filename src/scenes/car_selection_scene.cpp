// "carSelection": the line-up of the player's cars, the same cars in the same order as the
// gameplay scene's car list.
#include <cstdio>

#include "platform/packages/camera_effects.h"
#include "platform/presentation.h"
#include "rewards/car_selection.h"
#include "scenes/frontend_scenes.h"
#include "scenes/gameplay_scene.h"
#include "scenes/ui_builder.h"

namespace cd {

using namespace ui_builder;

namespace {

// Each figure is rounded to a whole number, so 219.6 km/h reads 220. A text longer than 95
// characters would be cut, not run past the buffer.
std::string stats(const CarModel& m) {
  char b[96];
  std::snprintf(b, sizeof b, "Top speed %.0f km/h, torque %.0f Nm, %.0f kg", m.maxSpeed, m.maxTorque, m.mass);
  return b;
}

}  // namespace

void buildCarSelection(World& w) {
  SceneObject& camera = mainCamera(w, "GarageCamera");
  camera.attach<AudioListener>();
  auto& ram = camera.attach<carSelectionRam>();
  ram.enhance = &camera.attach<EnhanceFilter>();
  ram.levels = &camera.attach<ColourLevels>();
  ram.levels->gamma = 1.2f;

  SceneObject& canvas = rootCanvas(w);
  auto& selection = canvas.attach<carSelectionManager>();

  SceneObject& garage = w.createObject("Garage");
  // The loop index ties three things together: the object name (Car0, Car1 and so on), the model
  // whose name and figures are shown, and the position in allCars. Skipping or reordering an entry
  // here would break the match with the gameplay list.
  const std::vector<CarModel>& models = playerCarModels();
  for (std::size_t i = 0; i < models.size(); ++i) {
    SceneObject& car = w.createObject("Car" + std::to_string(i), &garage);
    car.attach<CarsData>();
    label(w, car, "Name", models[i].name);
    label(w, car, "Stats", stats(models[i]));
    selection.allCars.emplace_back(&car);
  }

  // Buttons name their operation as a string, so renaming a manager method means changing its
  // registration and the text here as well.
  button(w, canvas, "Next", selection, "nextBtn", {}, ">");
  button(w, canvas, "Back", selection, "backBtn", {}, "<");
  selection.nextSceneBtn = &button(w, canvas, "Play", selection, "nextScene", {}, "Select");
  button(w, canvas, "Home", selection, "backScene", {}, "Home");
  // Both ad buttons are children of this panel, so switching the one object the manager holds as
  // testDrive shows or hides them together.
  SceneObject& locked = panel(w, &canvas, "Locked");
  label(w, locked, "Title", "Locked");
  button(w, locked, "Unlock", selection, "watchVideoToUnlock", {}, "Unlock (watch ad)");
  button(w, locked, "TestDrive", selection, "TestDrive", {}, "Test drive (watch ad)");
  selection.testDrive = &locked;
}

}  // namespace cd
