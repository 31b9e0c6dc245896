// Pause, resume, restart, the main menu and the mega-ramp result buttons of the gameplay scene,
// and the sky switch.
#include <gtest/gtest.h>

#include "frontend/frontend_fixture.h"
#include "gameplay/game_manager.h"
#include "gameplay/game_manager_pause.h"
#include "gameplay/keys.h"
#include "platform/presentation.h"

namespace cd {
namespace {

using testing::FrontEnd;

// Drives the gameplay scene's pause panels, mega-ramp results and sky switch, and judges them by
// what they leave behind: output records, preferences, active panels and the time scale. Setup
// lets the scene run half a second and then clears the records, so each test sees only the output
// of its own actions. Tests act either through a HUD button or directly on gameManager. Hand-offs
// to another scene are read from the fakeScene preference or followed by waiting for the scenes
// themselves.
class Pause : public FrontEnd {
 protected:
  void SetUp() override {
    openScene("GamePlay");
    play(0.5);
    records.clear();
  }
  gameManager& gm() { return *gameManager::instance(*world); }
  // Events and time-scale changes, in order.
  std::vector<std::string> trail() const {
    // Other record kinds are dropped, so tests can compare the whole list. std::to_string prints a
    // double with six decimals, which is why a stopped clock reads "scale 0.000000".
    std::vector<std::string> out;
    for (const OutputRecord& r : records) {
      if (r.kind == OutputKind::Event) out.push_back(r.name);
      if (r.kind == OutputKind::TimeScale) out.push_back("scale " + std::to_string(std::get<double>(r.fields[0].value)));
    }
    return out;
  }
  // The count keeps growing over the whole run, so compare it with a value taken earlier.
  int clicks() {
    return world->findPath("MainData/SoundManager/ButtonSound")->component<AudioSource>()->playCount("click");
  }
};

struct PauseCase {
  const char* button;  // the HUD's pause button
  const char* panel;
};

TEST_F(Pause, EveryHudPausesWithItsPanelAndResumeRunsTimeAgain) {
  const PauseCase cases[] = {
      {"HUD/CarCanvas/Pause", "HUD/PauseCanvas/CarPause"},
      {"HUD/BikeCanvas/Pause", "HUD/PauseCanvas/BikePause"},
      {"HUD/HelicopterCanvas/Pause", "HUD/PauseCanvas/HelicopterPause"},
      {"HUD/CharacterCanvas/Pause", "HUD/PauseCanvas/FootPause"},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.button);
    records.clear();
    int before = clicks();
    world->findPath(c.button)->component<Button>()->onClick().invoke();  // its canvas may be hidden
    EXPECT_TRUE(active(c.panel));
    EXPECT_EQ(world->time().timeScale, 0.f);
    double gameTime = world->time().gameTime;
    // Playing on must leave the game time exactly as it was, so the comparison allows no
    // tolerance.
    play(2);
    EXPECT_EQ(world->time().gameTime, gameTime) << "game time stands still";
    press(std::string(c.panel) + "/Resume");
    EXPECT_FALSE(active(c.panel));
    // The order matters here: the time scale changes before the matching event is logged, both on
    // pausing and on resuming.
    EXPECT_EQ(trail(), (std::vector<std::string>{"scale 0.000000", "GamePaused", "scale 1.000000",
                                                 "GameResume_FromPause"}));
    // One click sound for pausing and one for resuming.
    EXPECT_EQ(clicks(), before + 2);
  }
}

TEST_F(Pause, RestartRunsTimeBeforeTheHandOffSoTheLoadingBarFills) {
  gm().pause();
  press("HUD/PauseCanvas/CarPause/Restart");
  EXPECT_EQ(trail(), (std::vector<std::string>{"scale 0.000000", "GamePaused", "scale 1.000000", "GameRestart"}));
  EXPECT_EQ(world->prefs().getString(std::string(keys::fakeScene)), "GamePlay");
  ASSERT_TRUE(reach("FakeLoading", 0.1));
  ASSERT_TRUE(reach("GamePlay", 6));
  play(0.1);
  // Setup cleared the records after the first start, so this one event can only come from the
  // scene loading again.
  EXPECT_EQ(events("Gameplay_Start"), 1) << "the scene starts afresh";
}

TEST_F(Pause, MainMenuSwitchesToTheMenuMusicAndHandsOff) {
  AudioSource* menuMusic = world->findPath("MainData/SoundManager/MainMenuMusic")->component<AudioSource>();
  EXPECT_FALSE(menuMusic->sceneObject().active());
  gm().pause2();
  // pause2() opens the on-foot panel, while pause() in the restart test opens the car's.
  press("HUD/PauseCanvas/FootPause/MainMenu");
  EXPECT_EQ(world->time().timeScale, 1.f);
  EXPECT_EQ(events("GoingToMainMenu"), 1);
  EXPECT_TRUE(menuMusic->sceneObject().active());
  EXPECT_FALSE(active("MainData/SoundManager/GamePlayMusic"));
  ASSERT_TRUE(reach("MainMenu", 6));
}

TEST_F(Pause, ResumeLeavesTheExtraPanelsToTheirOwnButtons) {
  SceneObject& extra = world->createObject("ExtraPause");
  extra.setActive(false);
  gm().pausePanel = &extra;
  gm().pause2();
  EXPECT_TRUE(extra.active());
  // The extra panel opened through pausePanel stays up after resuming, although time runs again.
  gm().resume();
  EXPECT_TRUE(extra.active());
  EXPECT_EQ(world->time().timeScale, 1.f);
}

TEST_F(Pause, MegaRampNextCountsToFourAndStartsOver) {
  // An unset preference reads as 0 here; six presses then give 1, 2, 3, 4, back to 0 on the fifth,
  // and 1.
  std::vector<int> seen{pref(keys::MegaRamp, 0)};
  for (int i = 0; i < 6; ++i) {
    gm().MegaRampnext();
    seen.push_back(pref(keys::MegaRamp));
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
  EXPECT_EQ(world->prefs().getString(std::string(keys::fakeScene)), "GamePlay");
  EXPECT_TRUE(trail().empty()) << "the result buttons log nothing";
}

TEST_F(Pause, MegaRampHomeAndRestartHandOff) {
  press("HUD/CharacterCanvas/Pause");  // time stops; the result buttons do not restart it
  world->findPath("HUD/PauseCanvas/MegaRampResult")->setActive(true);
  press("HUD/PauseCanvas/MegaRampResult/Home");
  EXPECT_EQ(world->prefs().getString(std::string(keys::fakeScene)), "MainMenu");
  press("HUD/PauseCanvas/MegaRampResult/Restart");
  EXPECT_EQ(world->prefs().getString(std::string(keys::fakeScene)), "GamePlay");
  // Neither button touches the mega-ramp counter, so its key is still absent.
  EXPECT_FALSE(world->prefs().hasKey(std::string(keys::MegaRamp)));
  EXPECT_EQ(world->time().timeScale, 0.f);
}

TEST_F(Pause, SkyBoxSwitchesBetweenTheTwoSkies) {
  changeSkyBox* sky = changeSkyBox::instance(*world);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(SceneLook::of(*world).skybox, "sky_city_day");
  sky->megaRampSkyBox();
  EXPECT_EQ(SceneLook::of(*world).skybox, "sky_mega_ramp");
  sky->openWorldSkyBox();
  EXPECT_EQ(SceneLook::of(*world).skybox, "sky_city_day");
}

}  // namespace
}  // namespace cd
