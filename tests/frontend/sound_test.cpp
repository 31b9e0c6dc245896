// The music player and the settings panel.
#include <gtest/gtest.h>

#include "frontend/frontend_fixture.h"
#include "frontend/sound.h"
#include "gameplay/game_manager.h"
#include "gameplay/keys.h"
#include "platform/presentation.h"

namespace cd {
namespace {

using testing::FrontEnd;

// The sources are found by name under the music player's object, which lives on from scene to
// scene. The helpers therefore work in any scene, provided that the player exists.
class SoundTest : public FrontEnd {
 protected:
  // Dereferences the instance, so it is only for runs that have a music player.
  soundManager& music() { return *soundManager::instance(*world); }
  AudioSource& source(const char* name) {
    return *world->findPath(std::string("MainData/SoundManager/") + name)->component<AudioSource>();
  }
  // A track can be silenced by stopping its source or by deactivating its object, so both are
  // checked.
  bool playing(const char* name) {
    AudioSource& s = source(name);
    return s.sceneObject().activeInScene() && s.isPlaying();
  }
  std::string sprite(const std::string& path) { return world->findPath(path)->component<Image>()->sprite(); }
};

TEST_F(SoundTest, FreshInstallShowsMusicOnSoundOnHighGraphicsAndArrows) {
  openScene("MainMenu");
  EXPECT_TRUE(playing("MainMenuMusic"));
  press("Canvas/Menu/Settings");
  // active() reads the icon's own flag. An icon on a tab that is not showing can thus be checked
  // too, which activeInScene() would report as off.
  for (const char* on : {"Music/OnIcon", "Sound/OnIcon", "Graphics/HighIcon", "Controls/ArrowsIcon"})
    EXPECT_TRUE(world->findPath(std::string("Canvas/Settings/") + on)->active()) << on;
  for (const char* off : {"Music/OffIcon", "Sound/OffIcon", "Graphics/LowIcon", "Graphics/MediumIcon",
                          "Controls/SteeringIcon", "Controls/TiltIcon"})
    EXPECT_FALSE(world->findPath(std::string("Canvas/Settings/") + off)->active()) << off;
  EXPECT_EQ(sprite("Canvas/Settings/Music/On"), "button_lit");
  EXPECT_EQ(sprite("Canvas/Settings/Music/Off"), "button_plain");
  EXPECT_EQ(sprite("Canvas/Settings/Graphics/High"), "button_lit");
  EXPECT_EQ(sprite("Canvas/Settings/Controls/Arrows"), "button_lit");
}

TEST_F(SoundTest, OpeningThePanelShowsWhatIsStored) {
  openScene("MainMenu");
  // Written after the scene has started, so the panel can only show these values if it reads the
  // store when it opens. A 1 means off for music and sound and medium for graphics; a 2 means tilt
  // for the controls.
  setPref(keys::myMusic, 1);
  setPref(keys::mySound, 1);
  setPref(keys::myGraphics, 1);
  setPref(keys::myController, 2);
  press("Canvas/Menu/Settings");
  for (const char* on : {"Music/OffIcon", "Sound/OffIcon", "Graphics/MediumIcon", "Controls/TiltIcon"})
    EXPECT_TRUE(world->findPath(std::string("Canvas/Settings/") + on)->active()) << on;
  EXPECT_EQ(sprite("Canvas/Settings/Controls/Tilt"), "button_lit");
  EXPECT_EQ(sprite("Canvas/Settings/Controls/Arrows"), "button_plain");
  EXPECT_FALSE(playing("MainMenuMusic")) << "the panel's music step switches the stored choice on";
}

TEST_F(SoundTest, TabsShowOnePanelAndLightItsHeader) {
  openScene("MainMenu");
  press("Canvas/Menu/Settings");
  press("Canvas/Settings/Tabs/Graphics");
  EXPECT_TRUE(active("Canvas/Settings/Graphics"));
  // Here active() looks at the whole scene, so the other panels must really be hidden and their
  // headers must be back to the plain sprite.
  for (const char* other : {"Music", "Sound", "Controls"}) {
    EXPECT_FALSE(active(std::string("Canvas/Settings/") + other)) << other;
    EXPECT_EQ(sprite(std::string("Canvas/Settings/Tabs/") + other), "tab_plain") << other;
  }
  EXPECT_EQ(sprite("Canvas/Settings/Tabs/Graphics"), "tab_selected");
}

TEST_F(SoundTest, MusicOffStaysOffInGameplayAndTheSettingsPanelThereStartsTheMenuTrack) {
  openScene("MainMenu");
  press("Canvas/Menu/Settings");
  press("Canvas/Settings/Music/Off");
  EXPECT_FALSE(playing("MainMenuMusic"));
  // goTo keeps the store and the surviving music player, so the choice made in the menu is what
  // gameplay finds.
  goTo("GamePlay");
  play(1);
  EXPECT_FALSE(playing("GamePlayMusic"));
  EXPECT_FALSE(playing("MainMenuMusic"));

  // The settings open from the car's pause panel.
  world->findFirst<gameManager>()->pause();
  press("HUD/PauseCanvas/CarPause/Settings");
  press("HUD/PauseCanvas/Settings/Music/On");
  // Switching music on from this panel starts the menu track even though the scene is GamePlay,
  // and the gameplay track stays silent.
  EXPECT_TRUE(playing("MainMenuMusic"));
  EXPECT_FALSE(playing("GamePlayMusic"));
}

// Nothing is stored beforehand, so this is the default choice. Opposed to the test above, the
// gameplay track is the one the scene itself starts.
TEST_F(SoundTest, MusicOnSwitchesToTheGameplayTrackInGameplay) {
  openScene("GamePlay");
  play(0.5);
  EXPECT_TRUE(playing("GamePlayMusic"));
  EXPECT_FALSE(playing("MainMenuMusic"));
}

// With sound on, the two car steps account for two car clips and Play for the one click. With
// sound off, Next still adds a third car clip, while Home adds no click.
TEST_F(SoundTest, SoundOffSilencesClicksButNotTheCarClips) {
  openScene("carSelection");
  // Both references stay valid across goTo, because the sources belong to the surviving music
  // player and not to the scene. The play counts therefore run on.
  AudioSource& clicks = source("ButtonSound");
  AudioSource& cars = source("CarSelectionSound");
  press("Canvas/Next");
  press("Canvas/Back");  // car 0 again: the select button is on
  press("Canvas/Play");
  EXPECT_EQ(clicks.playCount("click"), 1);
  EXPECT_EQ(cars.playCount(), 2);
  setPref(keys::mySound, 1);
  goTo("carSelection");
  press("Canvas/Next");
  press("Canvas/Home");
  EXPECT_EQ(clicks.playCount("click"), 1) << "no click while sound is off";
  EXPECT_EQ(cars.playCount(), 3);
}

TEST_F(SoundTest, CarButtonCyclesThreeClips) {
  openScene("carSelection");
  AudioSource& cars = source("CarSelectionSound");
  std::vector<std::string> played;
  // Four presses over three clips show the wrap: the fourth plays the first clip again.
  for (int i = 0; i < 4; ++i) {
    press("Canvas/Next");
    played.push_back(cars.lastPlayed());
  }
  EXPECT_EQ(played, (std::vector<std::string>{"engine_start", "engine_rev", "horn", "engine_start"}));
  // After four presses count is 1 and not 4, so it wraps together with the clips.
  EXPECT_EQ(music().count, 1);
}

TEST_F(SoundTest, WithoutTheMusicPlayerButtonsStillWork) {
  makeWorld();  // nothing survived the start-up scenes
  world->startScene(world->scenes().indexOf("MainMenu"));
  play(0.1);
  ASSERT_EQ(soundManager::instance(*world), nullptr);
  press("Canvas/Menu/Settings");
  press("Canvas/Settings/Music/Off");
  // The choice is stored even with no player to act on it. The presses that follow fail the test
  // if a button cannot be clicked.
  EXPECT_EQ(pref(keys::myMusic), 1);
  press("Canvas/Menu/SpinAndWin");
  press("Canvas/Menu/Play");
  EXPECT_TRUE(reach("carSelection", 6));
}

}  // namespace
}  // namespace cd
