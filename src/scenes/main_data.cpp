// "MainData": the music player, brought up by the first scene and kept for the whole run.
#include "frontend/sound.h"
#include "platform/presentation.h"
#include "scenes/frontend_scenes.h"

namespace cd {

namespace {

AudioSource& music(World& w, GameObject& parent, const std::string& name, const std::string& clip, float length) {
  GameObject& o = w.createObject(name, &parent);
  auto& s = o.addComponent<AudioSource>();
  s.setClip(clip, length);
  s.setLoop(true);
  s.setPlayOnAwake(true);
  o.setActive(false);
  return s;
}

}  // namespace

GameObject& buildMainData(World& w, bool active) {
  GameObject& root = w.createObject("MainData");
  root.setActive(false);
  GameObject& player = w.createObject("SoundManager", &root);
  auto& sound = player.addComponent<soundManager>();
  sound.mainMenu = &music(w, player, "MainMenuMusic", "menu_theme", 96);
  sound.gamePlay = &music(w, player, "GamePlayMusic", "city_theme", 140);
  GameObject& clicks = w.createObject("ButtonSound", &player);
  sound.btnSound = &clicks.addComponent<AudioSource>();
  sound.buttonClip = "click";
  GameObject& cars = w.createObject("CarSelectionSound", &player);
  sound.CarSelectionSound = &cars.addComponent<AudioSource>();
  sound.clip1 = "engine_start";
  sound.clip2 = "engine_rev";
  sound.clip3 = "horn";
  w.dontDestroyOnLoad(root);
  root.setActive(active);
  return root;
}

}  // namespace cd
