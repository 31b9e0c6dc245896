#include "character/car_detector.h"

#include <array>
#include <string_view>

#include "character/weapons.h"
#include "gameplay/game_manager.h"
#include "platform/physics_components.h"

namespace cd {

namespace {

// The door zones by tag: the button each shows, and the controller field set to the vehicle.
struct Zone {
  std::string_view tag;
  Ref<SceneObject> gameManager::*button;
  Ref<SceneObject> gameManager::*target;
};
constexpr std::array kZones = {
    Zone{"CharacterDetection", &gameManager::carDoorBtn, &gameManager::inControllCar},
    Zone{"StatitcCars", &gameManager::statitcCarDoorBtn, &gameManager::staticCarObject},
    Zone{"Helicopter", &gameManager::helicopterDoorBtn, &gameManager::helicopterTrigger},
    Zone{"HeavyBike", &gameManager::bikeDoorBtn, &gameManager::bikeTrigger},
};

const Zone* zoneOf(const SceneObject& o) {
  for (const Zone& z : kZones)
    if (o.tag() == z.tag) return &z;
  return nullptr;
}

}  // namespace

bool carDetector::holdsVehicle() const {
  const SceneObject* o = detectedObject.get();
  return o && zoneOf(*o);
}

void carDetector::triggerEntered(Collider& other) {
  SceneObject& touched = other.sceneObject();
  detectedObject = &touched;
  const Zone* zone = zoneOf(touched);
  if (!zone) return;
  if (gameManager* gm = gameManager::instance(world())) {
    if (SceneObject* button = (gm->*zone->button).get()) button->setActive(true);
    // A drivable car's door zone sits on the car: the car is the zone's parent.
    SceneObject* vehicle =
        zone->target == &gameManager::inControllCar && touched.parent() ? touched.parent() : &touched;
    gm->*zone->target = vehicle;
  }
  // The get-in button takes the ability buttons' place, unless a gun has hidden them already.
  if (shootingItemManager* weapons = sceneObject().componentInParent<shootingItemManager>(); weapons && !weapons->isWeapon)
    weapons->DeactivateObjects1();
}

void carDetector::triggerExited(Collider& other) {
  SceneObject& touched = other.sceneObject();
  if (const Zone* zone = zoneOf(touched)) {
    if (gameManager* gm = gameManager::instance(world()))
      if (SceneObject* button = (gm->*zone->button).get()) button->setActive(false);
  }
  if (shootingItemManager* weapons = sceneObject().componentInParent<shootingItemManager>(); weapons && !weapons->isWeapon)
    weapons->ActivateObjects1();
  detectedObject.reset();
}

void carDetector::disabled() {
  if (gameManager* gm = gameManager::instance(world()))
    for (const Zone& z : kZones)
      if (SceneObject* button = (gm->*z.button).get()) button->setActive(false);
  detectedObject.reset();
}

}  // namespace cd
