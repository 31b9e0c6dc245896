// Stand-in splash scenes and main menu: build index 1 hands over to 2, 2 to "MainMenu" (the first
// scene, index 0, is real: scenes/first_scene.h).
// Shows the frame loop, scene loads and the wallet working until the real scenes replace it.
#pragma once

#include <string>

#include "platform/object.h"

namespace cd {

class OperationRegistry;
class World;

// Loads the next scene of the chain after a few real seconds.
class placeholderLoader : public Component {
  CD_COMPONENT(placeholderLoader)
 public:
  int nextIndex = -1;     // by build index when set,
  std::string nextScene;  // else by name
  float seconds = 1.f;

 protected:
  void start() override;

 private:
  Routine handOver();
};

// The stand-in main menu: a coin label and a button that pays coins through the wallet.
class placeholderMenu : public Component {
  CD_COMPONENT(placeholderMenu)
 public:
  int reward = 100;
  void addCoins();
  void spendCoins();

  static void registerOperations(OperationRegistry& ops);
};

void buildStartupPlaceholder(World& w, int index);
void buildMainMenuPlaceholder(World& w);

}  // namespace cd
