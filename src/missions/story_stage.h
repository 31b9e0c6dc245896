// The stage a story mission holds until its level is built: the opening caption stays up for a
// few seconds, then the first objective is revealed, and reaching the stage's volume completes
// the mission.
#pragma once

#include "platform/object.h"

namespace cd {

class Collider;

class storyStage : public Component {
  CD_COMPONENT(storyStage)
 public:
  float captionSeconds = 3;

  void triggerEntered(Collider& other) override;

 protected:
  void enabled() override;

 private:
  Routine opening();
  bool done_ = false;
};

}  // namespace cd
