// Pause, resume, restart and the hand-offs out of the gameplay scene (the gameManager operations
// are declared with the controller), and the sky switch between the open world and the mega-ramp
// courses.
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class OperationRegistry;

class changeSkyBox : public Component {
  CD_COMPONENT(changeSkyBox)
 public:
  static changeSkyBox* instance(World& w) { return w.instance<changeSkyBox>().get(); }

  std::vector<std::string> skyboxes;  // 0 the open world, 1 the mega-ramp courses

  void openWorldSkyBox();
  void megaRampSkyBox();

 protected:
  void created() override;

 private:
  void use(std::size_t sky);
};

void registerPauseOperations(OperationRegistry& ops);

}  // namespace cd
