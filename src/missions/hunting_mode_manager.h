// The hunting mode's controller as the other missions see it: whether hunting mode is offered or
// running. Story calls and stunt-course offers wait while it is.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class HuntingModeManager : public Component {
  CD_COMPONENT(HuntingModeManager)
 public:
  static HuntingModeManager* Instance(World& w) { return w.instance<HuntingModeManager>().get(); }
  // Whether hunting mode is on, seen from anywhere; false without a hunting-mode controller.
  static bool huntingModeOn(World& w) {
    HuntingModeManager* h = Instance(w);
    return h && h->inHuntingMode;
  }

  bool inHuntingMode = false;

 protected:
  void created() override { world().instance<HuntingModeManager>() = this; }
};

}  // namespace cd
