// The front end's scenes: the two start-up splashes, the main menu, car selection, mode selection
// and the loading scene; and the music player that the first scene brings up for the whole run.
#pragma once

#include <string>

namespace cd {

class SceneObject;
class World;

// What the front-end scenes are set up with: the store pages the buttons open.
struct FrontEndSettings {
  std::string rateUsLink;     // this game's store page, for a rating
  std::string moreGamesLink;  // the publisher's page
  std::string newGameLink;    // another game's store page (mode selection)
  std::string privacyLink;
};
const FrontEndSettings& frontEndSettings();

// The pictures of the animated logo, in the order it shows them.
inline constexpr const char* kLogoSprites[] = {"logo_0", "logo_1", "logo_2", "logo_3"};

// "MainData": the music player, under a root kept across loads. Built inactive for the first
// scene's start-up switch to bring up, or active for a run that starts past the start-up scenes.
SceneObject& buildMainData(World& w, bool active);

void buildSplash(World& w);        // build index 1
void buildSplashLogo(World& w);    // build index 2
void buildMainMenu(World& w, const FrontEndSettings& s);
void buildCarSelection(World& w);
void buildModeSelection(World& w, const FrontEndSettings& s);
void buildFakeLoading(World& w);

}  // namespace cd

namespace cd {

// The settings panel (music, sound, graphics and controls tabs) under `parent`: in the main menu,
// and in the gameplay pause panel.
SceneObject& buildSettingsPanel(World& w, SceneObject& parent, const std::string& name, bool active);

class mainMenu;

// The main menu's reward panels: the daily calendar ("Canvas/DailyRewards") and the content of the
// fortune wheel's panel.
void buildDailyRewards(World& w, SceneObject& canvas);
void buildFortuneWheel(World& w, SceneObject& wheelPanel, mainMenu& menu);

}  // namespace cd
