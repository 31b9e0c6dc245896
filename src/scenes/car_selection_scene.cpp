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

std::string stats(const CarModel& m) {
  char b[96];
  std::snprintf(b, sizeof b, "Top speed %.0f km/h, torque %.0f Nm, %.0f kg", m.maxSpeed, m.maxTorque, m.mass);
  return b;
}

}  // namespace

void buildCarSelection(World& w) {
  GameObject& camera = mainCamera(w, "GarageCamera");
  camera.addComponent<AudioListener>();
  auto& ram = camera.addComponent<carSelectionRam>();
  ram.enhance = &camera.addComponent<EnhanceFilter>();
  ram.levels = &camera.addComponent<ColourLevels>();
  ram.levels->gamma = 1.2f;

  GameObject& canvas = rootCanvas(w);
  auto& selection = canvas.addComponent<carSelectionManager>();

  GameObject& garage = w.createObject("Garage");
  const std::vector<CarModel>& models = playerCarModels();
  for (std::size_t i = 0; i < models.size(); ++i) {
    GameObject& car = w.createObject("Car" + std::to_string(i), &garage);
    car.addComponent<CarsData>();
    label(w, car, "Name", models[i].name);
    label(w, car, "Stats", stats(models[i]));
    selection.allCars.emplace_back(&car);
  }

  button(w, canvas, "Next", selection, "nextBtn", {}, ">");
  button(w, canvas, "Back", selection, "backBtn", {}, "<");
  selection.nextSceneBtn = &button(w, canvas, "Play", selection, "nextScene", {}, "Select");
  button(w, canvas, "Home", selection, "backScene", {}, "Home");
  GameObject& locked = panel(w, &canvas, "Locked");
  label(w, locked, "Title", "Locked");
  button(w, locked, "Unlock", selection, "watchVideoToUnlock", {}, "Unlock (watch ad)");
  button(w, locked, "TestDrive", selection, "TestDrive", {}, "Test drive (watch ad)");
  selection.testDrive = &locked;
}

}  // namespace cd
