/*
 * Builds the script of the built-in tour, a text of commands that say, press, wait and expect,
 * leading from the first scene through the menus into the city and back. Four sections are written
 * out here and the others come from functions; tourScript joins them into one text. The script
 * runs as one continuous game: coins, settings, unlocked cars and the current scene carry over
 * from section to section. A change to what one section leaves behind can therefore break
 * expectations much further down.
 */
#include "tour.h"

#include <array>
#include <string>

namespace cd {

namespace {

// From build index 0 to the first arrival in the main menu.
constexpr std::string_view kStartUp = R"tour(# The built-in tour of citydrive: the front end, from the first scene into gameplay and back.
say "citydrive starts at build index 0: the version check, consent, the connectivity watcher, the ad manager and the music player"
wait-until scene Splash 30s
say "Build index 1 fills its splash bar in five seconds, then hands over to build index 2"
wait-until scene SplashLogo 10s
say "Build index 2 shows the animated logo over a percentage bar; half way it reads 50%"
wait-until shown "50%" 5s
dump Canvas
wait-until scene MainMenu 10s
expect scene MainMenu
say "The main menu: the menu music plays, and the coin label follows the wallet"
wait 100ms
expect active MainData/SoundManager/MainMenuMusic
expect shown "0"
)tour";

// From the main menu through car selection and mode selection into gameplay.
constexpr std::string_view kIntoGameplay = R"tour(say "The rewarded bonus pays 100 coins once the ad has been watched to the end"
press Canvas/Menu/DoubleReward
wait-until shown "600" 10s
expect pref Coins int 600
say "Settings: a fresh install shows music on, sound on, high graphics and arrow controls"
press Canvas/Menu/Settings
expect active Canvas/Settings/Music/OnIcon
expect inactive Canvas/Settings/Music/OffIcon
say "Music off stops the menu track; then low graphics and steering-wheel controls"
press Canvas/Settings/Music/Off
expect inactive MainData/SoundManager/MainMenuMusic
press Canvas/Settings/Tabs/Graphics
press Canvas/Settings/Graphics/Low
press Canvas/Settings/Tabs/Controls
press Canvas/Settings/Controls/Steering
expect pref myMusic int 1
expect pref myGraphics int 2
expect pref myController int 1
dump Canvas/Settings/Controls
say "Music on again; every choice stays in the preference store"
press Canvas/Settings/Tabs/Music
press Canvas/Settings/Music/On
expect active MainData/SoundManager/MainMenuMusic
press Canvas/Settings/Close
expect inactive Canvas/Settings
say "Play: from here on every scene change goes through the loading scene"
press Canvas/Menu/Play
wait-until scene FakeLoading 1s
wait-until scene carSelection 10s
wait 100ms
say "Car selection shows the gameplay scene's cars in order: car 0 is always playable"
expect shown "Coupe"
expect active Canvas/Play
expect inactive Canvas/Locked
say "Car 1 is locked until a rewarded ad unlocks it for good"
press Canvas/Next
expect shown "Pickup"
expect active Canvas/Locked
expect inactive Canvas/Play
press Canvas/Locked/Unlock
wait 5s
expect pref unlockCar1 int 5
expect active Canvas/Play
say "Car 2 is locked too; another rewarded ad gives it one test drive without unlocking it"
press Canvas/Next
expect active Canvas/Locked
press Canvas/Locked/TestDrive
wait 5s
expect active Canvas/Play
expect pref unlockCar2 absent
press Canvas/Play
expect pref selectedCar int 2
say "Leaving car selection owes an interstitial: the loading scene asks for it at 85 % and marks the request used"
wait-until scene FakeLoading 1s
wait 100ms
expect pref adShowMore int 5
expect active Canvas/AdIsLoading
mark
wait-until scene ModeSelection 10s
expect pref adShowMore int 1
wait 5s
expect ads interstitial 1
say "Mode selection: the open world (the mega ramp leads into the same gameplay scene)"
press Canvas/OpenWorld
expect pref mode int 1
wait-until scene GamePlay 10s
wait 1s
say "Gameplay starts on foot beside the test-driven car, with the gameplay music"
expect event Gameplay_Start
expect active MainData/SoundManager/GamePlayMusic
expect inactive MainData/SoundManager/MainMenuMusic
)tour";

// The ways of moving in the city: the car off the ramp, the motorbike and the helicopter.
constexpr std::string_view kCity = R"tour(say "Standing at the car's door shows the get-in button; inside, the car HUD replaces the on-foot one"
expect active HUD/CharacterCanvas/carDoorBtn
press HUD/CharacterCanvas/carDoorBtn
expect active HUD/CarCanvas
expect inactive Character
say "Full throttle up the ramp, from past the ring road's crossing traffic: in the air the get-out button hides, back on the ground it returns"
teleport 0 1.2 78 0
speed 90
drive throttle 1
wait-until inactive HUD/CarCanvas/carDoorBtn2 3s
wait-until active HUD/CarCanvas/carDoorBtn2 10s
say "Getting out above 10 km/h takes a second; the car brakes hard meanwhile"
press HUD/CarCanvas/carDoorBtn2
expect event CharacterController_Activated
wait-until active Character 2s
say "Beside the parked motorbike: get on, ride, and get off where the ride ends"
enter tag:HeavyBike
wait-until active HUD/CharacterCanvas/bikeDoorBtn 1s
press HUD/CharacterCanvas/bikeDoorBtn
expect event New_Bike_Controller_Activated
drive throttle 1
wait 2s
drive throttle 0 brake 1
wait 3s
press HUD/BikeCanvas/statitcCarDoorBtn2
wait-until active Character 2s
say "The helicopter: up, then out in the air; it settles and parks where it lands"
enter tag:Helicopter
wait-until active HUD/CharacterCanvas/helicopterDoorBtn 1s
press HUD/CharacterCanvas/helicopterDoorBtn
expect event Helicopter_Controller_Activated
drive nitro 1
wait 2s
press HUD/HelicopterCanvas/ExitBtn
wait-until active City/ParkedHelicopter 15s
)tour";

// Pause, back to the main menu, and car selection once more.
constexpr std::string_view kLeaving = R"tour(say "Pause freezes game time; resume lets it run again"
mark
press HUD/CharacterCanvas/Pause
expect timescale 0
expect event GamePaused 1
expect active HUD/PauseCanvas/FootPause
wait 2s
press HUD/PauseCanvas/FootPause/Resume
expect timescale 1
expect event GameResume_FromPause 1
expect inactive HUD/PauseCanvas/FootPause
say "From the pause panel back to the main menu, through the loading scene, with the menu music"
wait 2s
press HUD/CharacterCanvas/Pause
press HUD/PauseCanvas/FootPause/MainMenu
expect timescale 1
expect event GoingToMainMenu 1
wait-until scene MainMenu 10s
expect active MainData/SoundManager/MainMenuMusic
say "In car selection again: the test-driven car is shown, and locked again; the unlocked car stays playable"
press Canvas/Menu/Play
wait-until scene carSelection 10s
wait 100ms
expect shown "Sport"
expect active Canvas/Locked
press Canvas/Back
expect active Canvas/Play
press Canvas/Home
wait-until scene MainMenu 10s
say "That is the front end; later tours go on into the city"
)tour";

}  // namespace

// Joins the sections on the first call and returns a view of the same text on every later one. The
// string is a function-local static, so the view stays valid after the call returns, and the
// language runs its initialiser once even if several threads call together. Callers need not copy
// the text to keep it.
std::string_view tourScript() {
  // Sections that play in the main menu come after the start-up; sections that play in the city
  // come after the ways of moving. Each leaves the player where the next one expects.
  static const std::string script = [] {
    // The order carries values as well as scenes. kStartUp ends with the coin label at 0, while
    // kIntoGameplay adds a bonus of 100 and expects 600, so the section between them has to leave
    // 500. kIntoGameplay test-drives car 2 without unlocking it, and kLeaving expects it locked
    // again, so nothing in between may unlock it. kLeaving also expects the menu music, so the
    // music setting must still be on, and it presses the pause button of the on-foot screen, so
    // the section before it must end on foot.
    const std::array sections = {
        kStartUp,
        tourDailyRewards(),
        kIntoGameplay,
        tourHunting(),
        tourChallengesSection(),
        kCity,
        tourStory(),
        kLeaving,
        tourFortuneWheel(),
    };
    // Nothing is put between the parts, so each section must end with a line break, as the four
    // written here do; otherwise its last command and the first of the next would run together
    // into one line. Their raw strings also begin right after the opening bracket, which avoids an
    // empty first line.
    std::string s;
    // std::array takes its element type from the list, and all entries must agree on it, so a new
    // section has to be a std::string_view as well. The views are read only inside this
    // initialiser; after it, the script holds its own copy of every part.
    for (std::string_view part : sections) s += part;
    return s;
  }();
  // Converts to a view without copying. The string is const and never rebuilt, so views handed out
  // earlier keep pointing at the same characters.
  return script;
}

}  // namespace cd
