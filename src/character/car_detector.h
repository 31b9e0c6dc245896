// Notices vehicle door zones around the walking character: shows the matching get-in button and
// tells the gameplay controller which vehicle is at hand.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

class carDetector : public Component {
  CD_COMPONENT(carDetector)
 public:
  Ref<SceneObject> detectedObject;

  // Whether the object last touched is a vehicle of one of the four door-zone tags.
  bool holdsVehicle() const;

  void triggerEntered(Collider& other) override;
  void triggerExited(Collider& other) override;

 protected:
  // The character leaves every door zone as it disappears into a vehicle.
  void disabled() override;
};

}  // namespace cd
