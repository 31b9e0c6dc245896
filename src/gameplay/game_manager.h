// The gameplay scene's controller: start-up, and switching the player between walking, driving a
// car, riding the motorbike and flying the helicopter.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class AudioListener;
class BlurFilter;
class Camera;
class ColourClamp;
class HelicopterCamera;
class HelicopterController;
class Image;
class MinimapCamera;
class MinimapRenderer;
class MinimapRoute;
class MotorbikeCamera;
class NavigationMarkerSystem;
class Text;
class Button;
class Torq_CarController;
class Torq_UIController;
class TrafficSpawner;
class WaterFilter;
class dogController;
class newButton;
class phoneCallManager;

struct UI_Elements {
  Ref<SceneObject> mainSpawnPoint, torq_Canvas_Pause, strider_Pause, helicopter_Pause, Bike_Pause, driftBtn,
      driftTextObj;
  Ref<Text> driftName, driftText, driftCoins;
  Ref<SceneObject> arrow_Failed;
  Ref<Text> arrow_Text;
  Ref<Button> watchVideoBtn;
  Ref<SceneObject> levelCompletePanel, stuntChallenge, driftChallenge;
  Ref<Text> coins, points, Stuntcoins, Stuntpoints;
  Ref<SceneObject> missionLoading, airObj;
  Ref<Text> AirName, AirText, AirCoins;
  Ref<SceneObject> speedCheckObject, speedCheckObject2;
  Ref<Text> speedCheckText, speedCheckText2;
  Ref<SceneObject> timerObj;
  Ref<Text> timerText;
  Ref<SceneObject> timerRed, timeOverObj;
};

// Nitro effects and the refill counter.
struct carNosEffect {
  Ref<BlurFilter> blurEffect;
  Ref<SceneObject> windEffect;
  Ref<Camera> mainCamera;
  bool nosOn = false;
  Ref<SceneObject> nosCounter;  // carries a text label
  Ref<SceneObject> nosReward;
  bool nosFinish = false;
  int count = 0;
  bool watchVideo = false;
};

struct goldCollection {
  int totalGold = 0;
  int goldGet = 0;
  Ref<Text> goldText;
  Ref<SceneObject> goldParticles, doubleReward, doubledParticle, goldParticles2, doubleReward2, doubledParticle2;
};

// Water filters and colour clamps of the four cameras.
struct inWaterEffect {
  Ref<WaterFilter> torq_Camera_WaterEffect, strider_Camera_WaterEffect, helicopter_Camera_WaterEffect,
      bike_Camera_WaterEffect;
  Ref<ColourClamp> torq_Camera_WaterColor, strider_Camera_WaterColor, helicopter_Camera_WaterColor,
      bike_Camera_WaterColor;
};

struct drifAllLevels {
  std::vector<Ref<SceneObject>> allLevels;
};

struct stuntLevels {
  std::vector<Ref<SceneObject>> allStunts;
};

class gameManager : public Component {
  CD_COMPONENT(gameManager)
 public:
  static gameManager* instance(World& w) { return w.instance<gameManager>().get(); }

  std::vector<Template> allCars;
  inWaterEffect _inWaterEffect;
  carNosEffect _carNosEffect;
  UI_Elements _ui_Elements;
  drifAllLevels _driftLevels;
  stuntLevels _stuntLevels;
  goldCollection gold;
  std::vector<Ref<SceneObject>> allLevelIndication;
  std::vector<Color> _color;
  std::vector<Ref<Image>> driftImage;
  std::vector<Ref<Torq_UIController>> torq_UIs;
  std::vector<Ref<newButton>> otherButton;
  Ref<SceneObject> openWorldMode, MegaRamp;
  Ref<SceneObject> striderObject;
  Ref<SceneObject> dogPlayer;
  Ref<dogController> _dogController;
  Ref<SceneObject> torq_Camera, torq_Canvas;
  Ref<SceneObject> carDoorBtn, carDoorBtn2;
  Ref<SceneObject> striderCamera;
  Ref<SceneObject> statitcCarDoorBtn, statitcCarDoorBtn2;
  Ref<TrafficSpawner> trafficSpawner;
  Ref<NavigationMarkerSystem> navigateObject;
  Ref<Camera> _bikeCamera, _carCamera, _helicopterCamera, _characterCamera;
  Ref<SceneObject> skipBtn;
  Ref<AudioListener> torqAudioListener;
  Ref<phoneCallManager> phoneCall;
  Ref<SceneObject> pausePanel, pausePanelHelicopter;
  Ref<SceneObject> helicopterDoorBtn, helicopterCanvas;
  Ref<SceneObject> helicopterStatic, helicopterController;
  Ref<HelicopterCamera> helicopterCameraFollowTarget;
  Ref<SceneObject> miniMapObject;
  Ref<MinimapRenderer> minimap;
  Ref<MinimapCamera> torqCamera, characterCamera, helicopterCamera, bikeCamera;
  Ref<SceneObject> bikeCameraObject, bikeCanvasObject;
  Ref<SceneObject> bikeDoorBtn;
  Ref<SceneObject> staticBikePlayerGet;
  Ref<SceneObject> notCar;
  Ref<MinimapRoute> setStartingPoint;
  float totalTime = 300;
  Ref<SceneObject> skipFunction;
  Ref<SceneObject> playerCar;
  bool driftLevel = false;
  int pointsGet = 0, coinsGet = 0;
  Ref<SceneObject> trafficContainer;
  int stuntLevelsCoins = 0, stuntLevelsPoints = 0;
  Ref<Torq_CarController> _CarController;
  bool isJump = false, oneTime = false, single = false;
  float jumpDistance = 0;
  Vector3 lastPosition;
  float airScore = 0, points = 0, count = 0;
  // An ability's own lift (the reset's, a spring jump's) is no jump that pays: the flight it
  // starts earns nothing until the next landing.
  void liftedByAbility();
  bool levelFailed = false;
  bool timerStart = false;
  float currentTime = 0;
  bool megaRamp = false;
  Ref<SceneObject> staticCarObject, helicopterTrigger, inControllCar, bikeTrigger;
  Ref<SceneObject> textObj;
  bool adShoew = false;
  Ref<SceneObject> SpeedAchievedPanel;

  // Switching (the operations buttons and other components call).
  void characterControllerActiveStart();
  void characterControllerDeactivated();
  void staticCarControllerActivated();
  void HelicopterControllerActivated();
  void HelicoptercharacterControllerDeactivated();
  void staticBikeControllerActivated();
  void characterControllerDeactivatedForBike();
  void characterControllerActive();
  void characterControllerActiveFromBike();
  void helicopterDeactivateCharacterActive();
  void helicopterDeactivateCharacterActive2();
  void HeliObjectsfalse();
  void ForcedGetOutAllVehicles();
  void stopControllerBtn();

  // Scoring, the challenge timer and outcomes (game_manager_scoring.cpp).
  void jumpOff();
  void checkAllScores();
  void startTimer();
  void UpdateTimerDisplay();
  void TimeOver(bool flag);
  void leveCompleted(bool stunt);
  void doneComplete();
  void watchVideoToSkip();
  void levelSkip();
  void getDoubleGold();
  void doubleGoldDone();
  void watchVideo();
  void rewardDone();
  void ifAnyLevelStart();
  void ifStuntLevelStart();
  void ifAnyLevelEnd();
  void DriftMode();
  void driftBtnAD();
  void checkNos();
  void rewardVideoOnNos();
  void getNosReward();
  void showAD();
  void CloseSpeedAchievedPanel();
  // A challenge starts: it is the one that Skip and a time-over act on (`skipFunction`), and its
  // totals start at 0.
  void challengeStarted(SceneObject& trigger);
  // The running challenge is over, however it ended: nothing is left to skip, its timer stops, and
  // story calls and other offers may come again.
  void challengeEnded();
  // Drift handling on or off: the stored "driftMode", the package's preset, the drift button, the
  // car's drifting flag and its drift tuning (shared by the toggle and the drift courses).
  void setDriftHandling(bool on);

  // Pause, resume, restart and leaving the scene (game_manager_pause.cpp).
  void pause();
  void pause2();
  void pause3();
  void pause4();
  void resume();
  void restart();
  void mainMenu();
  void MegaRampnext();
  void MegaRamphome();
  void MegaRamprestart();
  // Start-up's gameplay music, when the music player exists.
  void startGameplayMusic();

  static void registerOperations(OperationRegistry& ops);
  static void registerScoringOperations(OperationRegistry& ops);

 private:
  // A lift that leaves the car on the ground this long was too weak to start a flight.
  static constexpr float kLiftTakeOffSeconds = 0.5f;
  bool abilityLift_ = false, abilityLiftAirborne_ = false;
  float abilityLiftAge_ = 0;

 protected:
  void created() override;
  void firstFrame() override;
  void frame() override;
  void destroyed() override;

 private:
  void airJumpScoring();
  // Whether the flight under way began with an ability's lift; ends with the landing after it.
  bool abilityFlight(bool grounded);
  void timerStep();
  Routine carExit(float delay);
  Routine bikeExit(float delay);
  void setOnFootRig(bool active);
  void pointFollowCameras(Camera* c);
  void pointCheckpointAt(SceneObject* target);
  void parkPlayerCar();
  void armCountdown(bool arm);
  void showMinimapCamera(MinimapCamera* c);
  void routeStartsAt(SceneObject* o);
  // The car rig's follow camera follows the car being driven.
  void followWithCarCamera(SceneObject* car);
  void enteringVehicle();
  void placeCharacterAt(SceneObject* vehicle);
  void clearDogThrow();
  void pedestriansFollow(SceneObject* vehicle);
  void closeChallengeOffer();
  void endMegaRampDrag();
};

// On every parked car, motorbike and helicopter: swaps it for a drivable one.
class controllerObject : public Component {
  CD_COMPONENT(controllerObject)
 public:
  Ref<SceneObject> mainObject;
  Template template_;           // the drivable vehicle (`template` is a keyword here)
  Ref<SceneObject> templateObject;  // for the helicopter: the flying one, already in the scene
  Ref<SceneObject> spawnObject;
  std::string bikeMat;

  void controllerActivate();
  void helicopterControllerActivated();
  void bikeControllerActivate();

  static void registerOperations(OperationRegistry& ops);
};

// On every drivable vehicle: where the player stands after getting out.
class driftdetactor : public Component {
  CD_COMPONENT(driftdetactor)
 public:
  Ref<SceneObject> characterSpawnPoint;
};

}  // namespace cd
