/*
 * Plays the music and button clicks, and runs the settings panel that controls them. The panel
 * writes each choice to the preference store, and soundManager reads the store whenever it has to
 * decide whether something may be heard, so neither keeps its own copy of the setting. One
 * soundManager registers itself with the world and survives scene loads; other code reaches it
 * through that registration. Graphics and controller choices are only stored and displayed here.
 */
#include "frontend/sound.h"

#include "gameplay/keys.h"
#include "platform/operations.h"
#include "platform/preferences.h"
#include "platform/presentation.h"
#include "platform/ui.h"

namespace cd {

namespace {

// Switches the whole scene object that carries the source, so anything else on that object goes on
// and off with it.
void sourceOn(const Ref<AudioSource>& s, bool on) {
  if (AudioSource* a = s.get()) a->sceneObject().setActive(on);
}

}  // namespace

// --- soundManager

void soundManager::firstFrame() {
  // Until this registration runs, instance() has nothing to return and clicks are silently
  // dropped.
  world().instance<soundManager>() = this;
  playMainMenuSound();
  world().keepAcrossLoads(sceneObject());
}

// The stored value is inverted: 0 means on and anything else off. A store that was never written
// falls back to 0, so music starts on.
bool soundManager::musicOn() const { return world().prefs().getInt(std::string(keys::myMusic), 0) == 0; }

// With music switched off both sources end up inactive, so callers need not check the setting
// first.
void soundManager::playMainMenuSound() {
  sourceOn(mainMenu, musicOn());
  sourceOn(gamePlay, false);
}

void soundManager::playGamePlaySound() {
  sourceOn(mainMenu, false);
  sourceOn(gamePlay, musicOn());
}

// Silences both tracks whatever the setting. Nothing remembers which one was playing, so
// stopSpinnerSound goes to the menu music in every case.
void soundManager::playSpinnerSound() {
  sourceOn(mainMenu, false);
  sourceOn(gamePlay, false);
}

void soundManager::stopSpinnerSound() { playMainMenuSound(); }

void soundManager::playBtnSound() {
  // Clicks follow "mySound" alone; switching the music off does not mute them.
  if (world().prefs().getInt(std::string(keys::mySound), 0) != 0) return;
  if (AudioSource* s = btnSound.get()) s->playOneShot(buttonClip);
}

void soundManager::playCarSelectionSound() {
  // The car clips play whatever "mySound" says.
  AudioSource* s = CarSelectionSound.get();
  const std::string* clip = nullptr;
  // Steps through the clips in a ring: with count at 2 it picks clip3 and returns to 0. The count
  // moves on even if the audio source is missing, and a value outside 0 to 2 plays nothing and
  // stays as it is.
  switch (count) {
    case 0: clip = &clip1; count = 1; break;
    case 1: clip = &clip2; count = 2; break;
    case 2: clip = &clip3; count = 0; break;
    default: break;
  }
  if (s && clip) s->playOneShot(*clip);
}

void soundManager::click(World& w) {
  if (soundManager* s = instance(w)) s->playBtnSound();
}

// --- soundHandling

void soundHandling::enabled() {
  // Brings the panel in line with the store by calling the same handlers as the buttons, so each
  // setting is written back as it is shown. A music value of 7, for example, counts as off and is
  // stored again as 1. A graphics or controller value outside 0 to 2 matches no case, so its
  // pictures and stored value are left alone.
  Preferences& p = world().prefs();
  if (p.getInt(std::string(keys::myMusic), 0) != 0) musicOffBtn();
  else musicOnBtn();
  if (p.getInt(std::string(keys::mySound), 0) != 0) SoundOffBtn();
  else SoundOnBtn();
  switch (p.getInt(std::string(keys::myGraphics), 0)) {
    case 0: graphicHighSet(); break;
    case 1: graphicMediumSet(); break;
    case 2: graphicLowSet(); break;
    default: break;
  }
  switch (p.getInt(std::string(keys::myController), 0)) {
    case 0: controllerArrowSet(); break;
    case 1: controllerSteeringSet(); break;
    case 2: controllerTiltSet(); break;
    default: break;
  }
}

void soundHandling::lit(const Ref<Image>& button, bool on) const {
  if (Image* i = button.get()) i->setSprite(on ? btnOnSprite : btnOffSprite);
}

void soundHandling::musicOnBtn() {
  // Has to come before the soundManager call at the end, because that call reads this key to
  // decide whether the music plays.
  world().prefs().setInt(std::string(keys::myMusic), 0);
  setActive(musicOnIcon, true);
  setActive(musicOffIcon, false);
  lit(musicOnBtnImage, true);
  lit(musicOffBtnImage, false);
  if (soundManager* s = soundManager::instance(world())) s->playMainMenuSound();
}

void soundHandling::musicOffBtn() {
  world().prefs().setInt(std::string(keys::myMusic), 1);
  setActive(musicOffIcon, true);
  setActive(musicOnIcon, false);
  lit(musicOffBtnImage, true);
  lit(musicOnBtnImage, false);
  if (soundManager* s = soundManager::instance(world())) s->playMainMenuSound();
}

// The sound buttons light their own picture only; the other keeps what it showed.
void soundHandling::SoundOnBtn() {
  world().prefs().setInt(std::string(keys::mySound), 0);
  setActive(soundOnIcon, true);
  setActive(soundOffIcon, false);
  lit(soundOnBtnImage, true);
}

void soundHandling::SoundOffBtn() {
  world().prefs().setInt(std::string(keys::mySound), 1);
  setActive(soundOffIcon, true);
  setActive(soundOnIcon, false);
  lit(soundOffBtnImage, true);
}

// Each picture is compared with the choice, so exactly one of the three is lit: choice 1 shows
// medium and clears high and low. Callers pass 0 to 2; another number would be stored and leave
// all three unlit.
void soundHandling::graphics(int choice) {
  world().prefs().setInt(std::string(keys::myGraphics), choice);
  setActive(graphicHighIcon, choice == 0);
  setActive(graphicMediumIcon, choice == 1);
  setActive(graphicLowIcon, choice == 2);
  lit(graphicHighBtnImage, choice == 0);
  lit(graphicMediumBtnImage, choice == 1);
  lit(graphicLowBtnImage, choice == 2);
}

void soundHandling::graphicHighSet() { graphics(0); }
void soundHandling::graphicMediumSet() { graphics(1); }
void soundHandling::graphicLowSet() { graphics(2); }

// Works like graphics(), with 0 for arrows, 1 for steering and 2 for tilt. These numbers have to
// match the switch in enabled(), which turns them back into a selection.
void soundHandling::controller(int choice) {
  world().prefs().setInt(std::string(keys::myController), choice);
  setActive(controllerArrowIcon, choice == 0);
  setActive(controllerSteerningIcon, choice == 1);
  setActive(controllerTiltIcon, choice == 2);
  lit(controllerArrowBtnImage, choice == 0);
  lit(controllerSteeringBtnImage, choice == 1);
  lit(controllerTiltBtnImage, choice == 2);
}

void soundHandling::controllerArrowSet() { controller(0); }
void soundHandling::controllerSteeringSet() { controller(1); }
void soundHandling::controllerTiltSet() { controller(2); }

void soundHandling::tab(int which) {
  // The two arrays run in parallel: a bar and its panel share an index, and the clickon handlers
  // pass that index. A new tab needs an entry in both, in the same position, and a higher loop
  // limit.
  const Ref<Image>* bars[] = {&musicSelectBar, &soundSelectBar, &graphicSelectBar, &controllerSelectBar};
  const Ref<SceneObject>* panels[] = {&musicPanel, &soundPanel, &graphicPanel, &controllerPanel};
  for (int i = 0; i < 4; ++i) {
    if (Image* bar = bars[i]->get()) bar->setSprite(i == which ? selectedBar : UnselectedBar);
    setActive(*panels[i], i == which);
  }
}

void soundHandling::clickonMusicBar() { tab(0); }
void soundHandling::clickonSoundBar() { tab(1); }
void soundHandling::clickonGraphicsBar() { tab(2); }
void soundHandling::clickonControllerBar() { tab(3); }

void soundHandling::playBtnSound() { soundManager::click(world()); }

// The click handler is registered for both classes under the same name; the component type tells
// the two apart.
void registerSoundOperations(OperationRegistry& ops) {
  ops.add<soundManager>("playMainMenuSound", &soundManager::playMainMenuSound);
  ops.add<soundManager>("playGamePlaySound", &soundManager::playGamePlaySound);
  ops.add<soundManager>("playSpinnerSound", &soundManager::playSpinnerSound);
  ops.add<soundManager>("stopSpinnerSound", &soundManager::stopSpinnerSound);
  ops.add<soundManager>("playBtnSound", &soundManager::playBtnSound);
  ops.add<soundManager>("playCarSelectionSound", &soundManager::playCarSelectionSound);

  ops.add<soundHandling>("musicOnBtn", &soundHandling::musicOnBtn);
  ops.add<soundHandling>("musicOffBtn", &soundHandling::musicOffBtn);
  ops.add<soundHandling>("SoundOnBtn", &soundHandling::SoundOnBtn);
  ops.add<soundHandling>("SoundOffBtn", &soundHandling::SoundOffBtn);
  ops.add<soundHandling>("graphicHighSet", &soundHandling::graphicHighSet);
  ops.add<soundHandling>("graphicMediumSet", &soundHandling::graphicMediumSet);
  ops.add<soundHandling>("graphicLowSet", &soundHandling::graphicLowSet);
  ops.add<soundHandling>("controllerArrowSet", &soundHandling::controllerArrowSet);
  ops.add<soundHandling>("controllerSteeringSet", &soundHandling::controllerSteeringSet);
  ops.add<soundHandling>("controllerTiltSet", &soundHandling::controllerTiltSet);
  ops.add<soundHandling>("clickonMusicBar", &soundHandling::clickonMusicBar);
  ops.add<soundHandling>("clickonSoundBar", &soundHandling::clickonSoundBar);
  ops.add<soundHandling>("clickonGraphicsBar", &soundHandling::clickonGraphicsBar);
  ops.add<soundHandling>("clickonControllerBar", &soundHandling::clickonControllerBar);
  ops.add<soundHandling>("playBtnSound", &soundHandling::playBtnSound);
}

}  // namespace cd
