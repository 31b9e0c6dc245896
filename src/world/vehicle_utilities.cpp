#include "world/vehicle_utilities.h"

#include "character/car_detector.h"
#include "platform/packages/traffic.h"

namespace cd {

void checkActive::update() {
  if (!countStart) return;
  // The on-foot character's detector; found once, then followed by handle.
  if (!detector_) detector_ = world().findFirst<carDetector>(true);
  carDetector* detector = detector_.get();
  if (detector && detector->isActiveAndEnabled() && detector->detectedObject) return;
  count -= world().time().deltaTime;
  if (count > 0) return;
  Transform& t = transform();
  if (myObjPrefab) world().spawn(myObjPrefab, t.position(), t.rotation());
  world().destroy(gameObject());
}

void CreateChild::onEnable() {
  auto follow = [this](GameObject* o) {
    if (!o) return;
    o->transform().setParent(&transform(), false);
    o->transform().setLocalPosition({});
    o->transform().setLocalRotation({});
  };
  if (TrafficSpawner* spawner = cam.get()) follow(&spawner->gameObject());
  follow(refLectionProb.get());
}

}  // namespace cd
