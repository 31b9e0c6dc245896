#include "world/vehicle_utilities.h"

#include "character/car_detector.h"
#include "platform/packages/traffic.h"

namespace cd {

void checkActive::frame() {
  if (!countStart) return;
  // The on-foot character's detector; found once, then followed by handle.
  if (!detector_) detector_ = world().findFirst<carDetector>(true);
  // Only a vehicle at hand holds the count: not the ground, a building or any other volume.
  carDetector* detector = detector_.get();
  if (detector && detector->activeAndEnabled() && detector->holdsVehicle()) return;
  count -= world().time().frameTime;
  if (count > 0) return;
  Transform& t = transform();
  if (myObjPrefab) world().spawn(myObjPrefab, t.position(), t.rotation());
  world().destroy(sceneObject());
}

void CreateChild::enabled() {
  auto follow = [this](SceneObject* o) {
    if (!o) return;
    o->transform().setParent(&transform(), false);
    o->transform().setLocalPosition({});
    o->transform().setLocalRotation({});
  };
  if (TrafficSpawner* spawner = cam.get()) follow(&spawner->sceneObject());
  follow(refLectionProb.get());
}

}  // namespace cd
