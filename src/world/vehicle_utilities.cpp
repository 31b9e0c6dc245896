#include "world/vehicle_utilities.h"

#include "character/car_detector.h"
#include "platform/packages/traffic.h"

namespace cd {

void checkActive::update() {
  carDetector* detector = world().findFirst<carDetector>();
  if ((detector && detector->detectedObject) || !countStart) return;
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
