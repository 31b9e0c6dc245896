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

  void triggerEntered(Collider& other) override;
  void triggerExited(Collider& other) override;
};

}  // namespace cd
