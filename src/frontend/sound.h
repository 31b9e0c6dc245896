// The game's one music player and button-click player, and the settings panel whose choices live
// in the preference store.
#pragma once

#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class AudioSource;
class Image;
class OperationRegistry;

// Music sources play while their objects are active; switching music is (de)activating them.
class soundManager : public Component {
  CD_COMPONENT(soundManager)
 public:
  static soundManager* instance(World& w) { return w.instance<soundManager>().get(); }

  Ref<AudioSource> mainMenu;
  Ref<AudioSource> gamePlay;
  Ref<AudioSource> btnSound;
  std::string buttonClip;
  Ref<AudioSource> CarSelectionSound;
  std::string clip1, clip2, clip3;
  int count = 0;  // the car-selection clip that plays next

  void playMainMenuSound();
  void playGamePlaySound();
  void playSpinnerSound();
  void stopSpinnerSound();
  void playBtnSound();
  void playCarSelectionSound();

  // The click of every button-sound operation of the game: only when the music player exists.
  static void click(World& w);

 protected:
  void firstFrame() override;

 private:
  bool musicOn() const;
};

// The settings panel: music, sound, graphics and controls tabs.
class soundHandling : public Component {
  CD_COMPONENT(soundHandling)
 public:
  std::string selectedBar, UnselectedBar;
  std::string btnOffSprite, btnOnSprite;

  Ref<Image> musicSelectBar, soundSelectBar, graphicSelectBar, controllerSelectBar;
  Ref<SceneObject> musicPanel, soundPanel, graphicPanel, controllerPanel;

  Ref<SceneObject> musicOnIcon, musicOffIcon;
  Ref<Image> musicOffBtnImage, musicOnBtnImage;
  Ref<SceneObject> soundOnIcon, soundOffIcon;
  Ref<Image> soundOffBtnImage, soundOnBtnImage;
  Ref<SceneObject> graphicHighIcon, graphicMediumIcon, graphicLowIcon;
  Ref<Image> graphicHighBtnImage, graphicMediumBtnImage, graphicLowBtnImage;
  Ref<SceneObject> controllerSteerningIcon, controllerTiltIcon, controllerArrowIcon;
  Ref<Image> controllerSteeringBtnImage, controllerTiltBtnImage, controllerArrowBtnImage;

  void musicOnBtn();
  void musicOffBtn();
  void SoundOnBtn();
  void SoundOffBtn();
  void graphicHighSet();
  void graphicMediumSet();
  void graphicLowSet();
  void controllerArrowSet();
  void controllerSteeringSet();
  void controllerTiltSet();
  void clickonMusicBar();
  void clickonSoundBar();
  void clickonGraphicsBar();
  void clickonControllerBar();
  void playBtnSound();

 protected:
  void enabled() override;

 private:
  void lit(const Ref<Image>& button, bool on) const;
  void graphics(int choice);
  void controller(int choice);
  void tab(int which);
};

void registerSoundOperations(OperationRegistry& ops);

}  // namespace cd
