// The main menu and the mode selection scene's components.
#pragma once

#include <string>

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

class OperationRegistry;

class mainMenu : public Component {
  CD_COMPONENT(mainMenu)
 public:
  static constexpr int kDoubleReward = 100;

  Ref<SceneObject> ui;
  Ref<SceneObject> Camera;
  Ref<SceneObject> Spin_AndWin;

  void goToNextScene();
  // A panel is named by its path in the scene ("Canvas/Settings").
  void panelOn(std::string panel);
  void panelOff(std::string panel);
  void openLink(std::string link);
  void openLine(std::string link);
  void quitGame();
  void exitGame();
  void rateUs() {}
  void SpinAndWinEnable();
  void SpinAndWinDisable();
  void doubleRewardBtn();
  void doubleTheReward();
  void playBtnSound();
  void Exitbtnsound();
  void spinbtnsound();
  void buttonsound();
  void spinnerOpen();
  void spinnerClose();

 protected:
  void firstFrame() override;

 private:
  void setPanel(const std::string& panel, bool active);
};

class modeSelection : public Component {
  CD_COMPONENT(modeSelection)
 public:
  // The other game's store page, set in the scene.
  std::string newGameAddress;

  void nextScene();
  void megaRamp();
  void backScene();
  void btnSound();
  void newGameLink();
};

void registerMenuOperations(OperationRegistry& ops);

}  // namespace cd
