// "MainData": the music player, brought up by the first scene and kept for the whole run.
#include "frontend/sound.h"
#include "platform/presentation.h"
#include "scenes/frontend_scenes.h"

namespace cd {

namespace {

// The active flag of the object works as the track's switch: the source plays on awake, so
// activating the object starts the loop without a play call.
AudioSource& music(World& w, SceneObject& parent, const std::string& name, const std::string& clip, float length) {
  SceneObject& o = w.createObject(name, &parent);
  auto& s = o.attach<AudioSource>();
  s.setClip(clip, length);
  s.setLoop(true);
  s.setPlayOnAwake(true);
  o.setActive(false);
  return s;
}

}  // namespace

SceneObject& buildMainData(World& w, bool active) {
  SceneObject& root = w.createObject("MainData");
  // Inactive before the children exist, so that nothing set to play on awake can start until the
  // fields of sound are filled in.
  root.setActive(false);
  SceneObject& player = w.createObject("SoundManager", &root);
  auto& sound = player.attach<soundManager>();
  sound.mainMenu = &music(w, player, "MainMenuMusic", "menu_theme", 96);
  sound.gamePlay = &music(w, player, "GamePlayMusic", "city_theme", 140);
  SceneObject& clicks = w.createObject("ButtonSound", &player);
  sound.btnSound = &clicks.attach<AudioSource>();
  sound.buttonClip = "click";
  SceneObject& cars = w.createObject("CarSelectionSound", &player);
  sound.CarSelectionSound = &cars.attach<AudioSource>();
  sound.clip1 = "engine_start";
  sound.clip2 = "engine_rev";
  sound.clip3 = "horn";
  w.keepAcrossLoads(root);
  // Comes last. With active false the caller gets a silent root and has to activate it itself.
  root.setActive(active);
  return root;
}

}  // namespace cd
