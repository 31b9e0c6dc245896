// The challenges of the gameplay scene's east side: two drift courses, two stunt courses, two
// mega-ramp courses, speed traps for the car and the motorbike, gold pieces, water that fails a
// course; the challenge offer, loading panel, countdown, timer and outcome panels; the jump and
// drift labels; and the story missions with their phone calls.
#include "gameplay/drift_scoring.h"
#include "gameplay/game_manager.h"
#include "missions/challenges.h"
#include "missions/mega_ramp.h"
#include "missions/mission_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "rewards/reward_widgets.h"
#include "scenes/gameplay_scene.h"
#include "scenes/ui_builder.h"
#include "scenes/world_builder.h"
#include "world/scene_utilities.h"

namespace cd {

using namespace ui_builder;
namespace C = challenge_layout;
using world_builder::block;
using world_builder::point;

namespace {

// Makes an invisible trigger box: it reports what enters but stops nothing, so vehicles drive
// straight through. The position is the centre, so a box 4 m high centred at y = 2 reaches down to
// the ground.
SceneObject& volume(World& w, SceneObject& parent, const std::string& name, Vector3 centre, Vector3 size) {
  SceneObject& o = w.createObject(name, &parent);
  o.transform().setPosition(centre);
  auto& box = o.attach<BoxCollider>();
  box.size = size;
  box.isTrigger = true;
  return o;
}

// A panel that hides itself some seconds after each showing.
SceneObject& notice(World& w, SceneObject& parent, const std::string& name, float seconds) {
  SceneObject& o = panel(w, &parent, name, false);
  o.attach<DisableAfterTime>().time = seconds;
  return o;
}

// A click listener of the scene's own that closes a panel once its button has done its work.
void closesOnClick(SceneObject& buttonObject, SceneObject& panelObject) {
  // The listener holds a handle and looks the panel up on each click, so it does nothing once the
  // panel is gone.
  Ref<SceneObject> p(&panelObject);
  if (Button* b = buttonObject.component<Button>()) b->onClick().addListener([p] {
    if (SceneObject* o = p.get()) o->setActive(false);
  });
}

// The car's drift tuning, from its normal values: a livelier engine, quicker shifts, a shorter
// final drive, more steering lock and a stiffer rear.
Template withDriftTuning(Template car) {
  // The returned template owns its copy of the original, so it keeps working after the list entry
  // it came from is overwritten. Each car built gets its own tuning, read from that car's parts;
  // where a part is missing, the matching values stay at their defaults.
  return [car](World& w) -> SceneObject& {
    SceneObject& o = car(w);
    auto& tuning = o.attach<DriftModeValues>();
    // The parts as built: the controller finds them only once the copy's hooks run.
    if (auto* e = o.componentInChildren<Torq_Engine>(true)) {
      // Derived from the car's own figures, so different cars keep their differences: a limit of
      // 7000 rpm becomes 7500, and 400 Nm of torque becomes 520.
      tuning.EngineValues.MinimumRPM = e->minEngineRPM + 400;
      tuning.EngineValues.MaximumRPM = e->maxEngineRPM + 500;
      tuning.EngineValues.MaximumTorqueAtRPM = e->maximumTorqueAtRPM + 500;
      tuning.EngineValues.Inertia = e->engineInertia * 0.6f;
      tuning.EngineValues.Friction = e->engineFriction * 0.5f;
      tuning.EngineValues.MaximumTorqueAsNM = e->maximumTorqueAsNM * 1.3f;
    }
    if (auto* c = o.componentInChildren<Torq_Clutch>(true)) tuning.ClutchValues.Inertia = c->clutchInertia * 0.6f;
    if (auto* g = o.componentInChildren<Torq_Gearbox>(true)) {
      // Both shift points rise, the lower one by more, so the gap between them narrows by 500 rpm:
      // 6500 and 3500 become 7000 and 4500.
      tuning.gearBoxValues.ShiftUpRPM = g->shiftUpRPM + 500;
      tuning.gearBoxValues.ShiftDownRPM = g->shiftDownRPM + 1000;
    }
    if (auto* d = o.componentInChildren<Torq_Differential>(true))
      tuning.DifferentialValues.FinalDriveRatio = d->finalDriveRatio * 1.15f;
    // Each axle gets one change only: a front axle steers 10 degrees further, 40 becoming 50, and
    // a rear axle gains anti-roll force.
    for (Torq_Axle* a : o.componentsInChildren<Torq_Axle>(true)) {
      if (a->isFront) tuning.FrontAxle.MaximumSteerAngle = a->maximumSteerAngle + 10;
      else tuning.RearAxle.AntiRollForce = a->antiRollForce + 2000;
    }
    return o;
  };
}

// --- HUD

void buildCarLabels(World& w, gameManager& gm, SceneObject& carCanvas) {
  // A reference, not a copy: the assignments below must land in the manager's own set of labels.
  UI_Elements& ui = gm._ui_Elements;
  SceneObject& air = panel(w, &carCanvas, "Air", false);
  ui.airObj = &air;
  ui.AirName = &label(w, air, "Name", "Jump");
  ui.AirText = &label(w, air, "Text", "0 m");
  ui.AirCoins = &label(w, air, "Coins", "+0");

  SceneObject& drift = panel(w, &carCanvas, "DriftLabel", false);
  ui.driftTextObj = &drift;
  ui.driftName = &label(w, drift, "Name", "Drift");
  ui.driftText = &label(w, drift, "Text", "0 m");
  ui.driftCoins = &label(w, drift, "Coins", "+0");

  // Drift handling: the toggle, its off hint, and the drift button that shows an interstitial.
  SceneObject& toggle = button(w, carCanvas, "DriftToggle", gm, "DriftMode", {}, "Drift");
  gm.driftImage.emplace_back(toggle.component<Image>());
  gm.textObj = &label(w, carCanvas, "DriftOff", "Drift off").sceneObject();
  // This button, Skip and the nitro refill are built hidden and handed to the manager, which holds
  // the handles needed to bring them up.
  SceneObject& driftAd = button(w, carCanvas, "DriftAd", gm, "driftBtnAD", {}, "Drift AD");
  driftAd.setActive(false);
  ui.driftBtn = &driftAd;

  SceneObject& skip = button(w, carCanvas, "Skip", gm, "watchVideoToSkip", {}, "Skip");
  skip.setActive(false);
  gm.skipBtn = &skip;

  // Nitro refills: the count left, or the rewarded refill once it is used up.
  gm._carNosEffect.nosCounter = &label(w, carCanvas, "NosCounter", "0").sceneObject();
  SceneObject& refill = button(w, carCanvas, "NosReward", gm, "rewardVideoOnNos", {}, "Refill");
  refill.setActive(false);
  gm._carNosEffect.nosReward = &refill;
}

// One call panel serves the drift, stunt and mega-ramp entrances, and the mission manager uses its
// phone component too. That is why the name starts empty and both icons are present: what the call
// is about is not known when the panel is built.
SceneObject& buildChallengeCall(World& w, SceneObject& canvas) {
  SceneObject& call = panel(w, &canvas, "ChallengeCall", false);
  auto& phone = call.attach<phoneCallManager>();
  phone.challengeName = &label(w, call, "Name", "");
  phone.timerText = &label(w, call, "Timer", "6 seconds");
  phone.driftMode = &picture(w, call, "DriftIcon", "icon_drift").sceneObject();
  phone.stuntMode = &picture(w, call, "StuntIcon", "icon_stunt").sceneObject();
  button(w, call, "Decline", phone, "missionCancel", {}, "Decline");
  return call;
}

// Must run after the courses, the lake's failing volume and the speed traps exist, because it
// finds the traps and water by searching the world and links them to panels made here. One created
// later would be left without its panel or text.
void buildChallengePanels(World& w, gameManager& gm, SceneObject& canvas, SceneObject& call, SceneObject& carCanvas) {
  UI_Elements& ui = gm._ui_Elements;
  gm.phoneCall = call.component<phoneCallManager>();

  SceneObject& loading = panel(w, &canvas, "MissionLoading", false);
  auto& loader = loading.attach<missionLoadingPanel>();
  label(w, loading, "Title", "Loading challenge");
  loader.fillBar = &picture(w, loading, "Bar", "bar_fill", 0);
  loader.map = gm.miniMapObject;
  ui.missionLoading = &loading;

  SceneObject& countdown = panel(w, &canvas, "Countdown");
  auto& intro = countdown.attach<StartView>();
  // Pushed in counting order, so the first entry of countText is 3 and the last is Go. Each starts
  // hidden, to be shown one at a time.
  for (const char* n : {"3", "2", "1", "Go"}) {
    Text& t = label(w, countdown, std::string("Count") + n, n);
    t.sceneObject().setActive(false);
    intro.countText.emplace_back(&t.sceneObject());
  }
  intro.playerCam = gm.torq_Camera;
  intro.canvas = &carCanvas;

  SceneObject& timer = panel(w, &canvas, "Timer", false);
  ui.timerObj = &timer;
  ui.timerText = &label(w, timer, "Text", "05:00");
  ui.timerRed = &picture(w, timer, "Red", "timer_red").sceneObject();
  ui.timerRed->setActive(false);
  SceneObject& timeOver = notice(w, canvas, "TimeOver", 3);
  label(w, timeOver, "Title", "Time Over");
  ui.timeOverObj = &timeOver;

  SceneObject& complete = panel(w, &canvas, "LevelComplete", false);
  ui.levelCompletePanel = &complete;
  label(w, complete, "Title", "Challenge Complete");
  // Stunt and drift results share the one outcome panel, each in a hidden half of its own. Showing
  // a result means activating the right half as well as the panel.
  SceneObject& stunt = panel(w, &complete, "Stunt", false);
  ui.stuntChallenge = &stunt;
  ui.Stuntcoins = &label(w, stunt, "Coins", "0");
  ui.Stuntpoints = &label(w, stunt, "Points", "0");
  SceneObject& drift = panel(w, &complete, "Drift", false);
  ui.driftChallenge = &drift;
  ui.coins = &label(w, drift, "Coins", "0");
  ui.points = &label(w, drift, "Points", "0");
  // The hint to the next challenge, unlocked by a rewarded ad.
  SceneObject& hint = panel(w, &complete, "Hint");
  // The locked picture starts shown and the hint text hidden; the manager holds both, and the
  // video button, so it can swap them.
  ui.arrow_Failed = &picture(w, hint, "Locked", "arrow_locked").sceneObject();
  Text& arrow = label(w, hint, "Text", "Next challenge: east of the plaza");
  arrow.sceneObject().setActive(false);
  ui.arrow_Text = &arrow;
  ui.watchVideoBtn = button(w, hint, "WatchVideo", gm, "watchVideo", {}, "Unlock hint").component<Button>();
  SceneObject& done = button(w, complete, "Continue", gm, "doneComplete", {}, "Continue");
  // A second listener beside doneComplete, so the panel closes on the click itself.
  closesOnClick(done, complete);

  SceneObject& achieved = panel(w, &canvas, "SpeedAchieved", false);
  gm.SpeedAchievedPanel = &achieved;
  Text& achievedText = label(w, achieved, "Text", "");
  button(w, achieved, "Close", gm, "CloseSpeedAchievedPanel", {}, "Close");
  SceneObject& tooSlow = notice(w, canvas, "SpeedCheck", 3);
  ui.speedCheckObject = &tooSlow;
  ui.speedCheckText = &label(w, tooSlow, "Text", "");
  SceneObject& tooSlowBike = notice(w, canvas, "SpeedCheckBike", 3);
  ui.speedCheckObject2 = &tooSlowBike;
  ui.speedCheckText2 = &label(w, tooSlowBike, "Text", "");
  // The traps write to one shared text, so a new result replaces the one before.
  for (cameraDetector* trap : w.findAll<cameraDetector>(true)) trap->SpeedAchievedText = &achievedText;

  SceneObject& notCar = notice(w, canvas, "NotCar", 2);
  label(w, notCar, "Text", "This challenge needs a car");
  gm.notCar = &notCar;

  SceneObject& failed = panel(w, &canvas, "Failed", false);
  label(w, failed, "Title", "Challenge Failed");
  button(w, failed, "Restart", gm, "restart", {}, "Restart");
  button(w, failed, "MainMenu", gm, "mainMenu", {}, "Main Menu");
  // The search has to include inactive objects, hence the true: the pond lies under a stunt course
  // that is already switched off by now.
  for (failedLevel* water : w.findAll<failedLevel>(true)) water->failedPanel = &failed;

  // Gold finds: the count, the effects, and the rewarded doubling.
  SceneObject& goldPanel = panel(w, &canvas, "Gold");
  goldCollection& gold = gm.gold;
  gold.goldText = &label(w, goldPanel, "Text", "");
  gold.goldParticles = &notice(w, goldPanel, "Particles", 2);
  gold.goldParticles2 = &notice(w, goldPanel, "Particles2", 2);
  // A time-limited offer: it counts five seconds down and goes.
  SceneObject& doubleIt = button(w, goldPanel, "Double", gm, "getDoubleGold", {}, "Double it");
  // The countdown sits on the button itself, so when its five seconds are up it hides just the
  // offer. It restarts on each enable, so the manager only needs to activate the button to make a
  // fresh offer.
  doubleIt.attach<doubleGold>().timerText = &label(w, doubleIt, "Timer", "5");
  doubleIt.setActive(false);
  gold.doubleReward = &doubleIt;
  gold.doubledParticle = &notice(w, goldPanel, "Doubled", 2);
}

// --- courses

struct DriftCourse {
  std::string name;
  Vector3 start;
  Vector3 spawn;
  // In degrees about the vertical: 0 faces +z, as on the first course, which runs from z = -40 to
  // 50, and 90 faces +x, as on the second, from x = 150 to 235.
  float yaw;
  // The long side of the end box must lie across the driving direction: 30 m in x for a course
  // along z, and in z for one along x.
  Vector3 end, endSize;
};

// Builds two siblings: the start volume, which stays active in the open world, and the course,
// switched off until it is played. The start must not be a child of the course, or it would be
// hidden along with it and could not be driven into.
void buildDriftCourse(World& w, gameManager& gm, SceneObject& root, SceneObject& call, const DriftCourse& c) {
  SceneObject& start = volume(w, root, c.name + "Start", c.start, {8, 4, 8});
  SceneObject& course = w.createObject(c.name, &root);
  SceneObject& spawn = point(w, course, "Spawn", c.spawn, c.yaw);
  SceneObject& end = volume(w, course, "End", c.end, c.endSize);
  end.attach<levelEndTrigger>();
  // Cones along the course's sides, for the eye: they have no colliders.
  Vector3 along = c.end - c.spawn;
  // Seven cones divide the line from spawn to end into eighths. On the first course that is 90 m
  // along z, so they stand every 11.25 m from z = -28.75 to 38.75, shifted 6 m in x. The -1.2
  // takes off the spawn's height above the ground.
  for (int i = 1; i < 8; ++i) {
    Vector3 at = c.spawn + along * (static_cast<float>(i) / 8.f);
    point(w, course, "Cone", at + Vector3{6, -1.2f, 0}, 0);
  }
  course.setActive(false);
  auto& drift = start.attach<driftLevels>();
  drift.levelObject = &course;
  drift.spawnPoint = &spawn;
  drift.LevelIndicator = &start;
  drift.phoneCall = &call;
  // Only the first course is told apart by name; a third one would also be called Warehouse Drift
  // unless this choice is extended.
  drift.challengeName = c.name == "DriftCourse1" ? "Harbour Drift" : "Warehouse Drift";
  // This list is shared with the mega-ramp entrances, so its order follows the build calls: the
  // two drift starts, then the two ramp entrances. The next list holds drift courses only.
  gm.allLevelIndication.emplace_back(&start);
  gm._driftLevels.allLevels.emplace_back(&course);
}

struct StuntCourse {
  std::string name, title;
  Vector3 start;
  float x;       // the course runs along +z at this x
  float z0, z1;  // spawn and finish bar
  // Positions along z, in metres, all at the course's own x. Either list may have any length, as
  // the builder makes one object for each entry.
  std::vector<float> ramps, coins;
  bool pond;
};

// Lays out a straight course from lists of z positions. One component class, triggerBar, plays
// three parts here, chosen by a flag: starting on the entrance, coinGet on the coin bars and stunt
// on the finish bar.
void buildStuntCourse(World& w, gameManager& gm, SceneObject& root, SceneObject& call, SceneObject& hud,
                      const StuntCourse& c) {
  SceneObject& start = volume(w, root, c.name + "Start", c.start, {8, 4, 8});
  SceneObject& course = w.createObject(c.name, &root);
  SceneObject& spawn = point(w, course, "Spawn", {c.x, 1.2f, c.z0}, 0);
  // Lies 15 m beyond the finish bar: with the bar at z = 80 it is at z = 95.
  SceneObject& finish = point(w, course, "FinishPoint", {c.x, 1.2f, c.z1 + 15}, 0);
  // The negative pitch makes the block climb along +z. Its centre is set 6 m past the listed z, so
  // the low edge comes out near that z at ground level and the high edge about 12.8 m further on,
  // some 3.5 m up.
  for (std::size_t i = 0; i < c.ramps.size(); ++i)
    block(w, course, "Ramp" + std::to_string(i + 1), {c.x, 1.7f, c.ramps[i] + 6}, {8, 0.6f, 14}, layers::Ground,
          Quaternion::euler(-15, 0, 0));
  // The coin bar's effect: a flash stretched over the HUD.
  Ref<SceneObject> hudRef(&hud);
  // Captures nothing and builds a new object on each call, so the coin bars can share this one
  // template. Each flash switches itself off after a second.
  Template flash = [](World& world) -> SceneObject& {
    SceneObject& fx = world.createObject("CoinFlash");
    fx.attach<UiRect>();
    fx.attach<Image>().setSprite("coin_flash");
    fx.attach<DisableAfterTime>().time = 1;
    return fx;
  };
  for (std::size_t i = 0; i < c.coins.size(); ++i) {
    // Centred at y = 4 and 10 m high, the bar reaches from below the ground to y = 9, so a car in
    // mid-jump still passes through it.
    SceneObject& bar = volume(w, course, "Coin" + std::to_string(i + 1), {c.x, 4, c.coins[i]}, {12, 10, 1});
    auto& coin = bar.attach<triggerBar>();
    coin.coinGet = true;
    coin.particle = flash;
    coin.parentObject = hudRef;
  }
  SceneObject& finishBar = volume(w, course, "FinishBar", {c.x, 4, c.z1}, {14, 10, 1});
  auto& end = finishBar.attach<triggerBar>();
  end.stunt = true;
  end.LevelIndicator = &start;
  end.myObj = &course;
  // On the second course this puts the pond at x = 267, z = -10, halfway between spawn and finish.
  // It spans x from 262 to 272, clear of the ramps, which end at x = 259. Its failure panel is
  // linked later, by buildChallengePanels.
  if (c.pond) {
    // A pond beside the landing: driving into it fails the course.
    SceneObject& pond = volume(w, course, "Pond", {c.x + 12, 0.5f, (c.z0 + c.z1) / 2}, {10, 2, 16});
    pond.setLayer(layers::Water);
    pond.attach<failedLevel>();
  }
  // Off only once the parts are in place; the entrance set up below is outside the course and
  // stays on.
  course.setActive(false);

  auto& bar = start.attach<triggerBar>();
  bar.starting = true;
  bar.phoneCall = &call;
  bar.challengeName = c.title;
  bar.spawnPoint = &spawn;
  bar.LevelIndicator = &start;
  bar.myObj = &course;
  bar.finishPoint = &finish;
  // Takes the entrances, unlike the drift list, which takes the courses.
  gm._stuntLevels.allStunts.emplace_back(&start);
}

// A mega-ramp course along +z at `x`: a start platform 30 m up, a slope, a run, a kicker over a
// gap, and a landing with the end. Under it all, the fall-off volume.
struct MegaCourse {
  std::string name;
  Vector3 entrance;
  float x;
  // Where the vehicle is put back in the open world, facing +x.
  Vector3 returnPoint;
  bool reload;       // the fall-off reloads the scene
  bool resultPanel;  // ends in the result panel instead of the end volume
};

// Builds one descent whose blocks share the same heights and z positions, with only x and the
// ending varying. The pieces have to meet: moving or tilting one means working out its neighbours
// again. If the result panel was not found, a course that asks for it is built without its result
// volume.
void buildMegaCourse(World& w, gameManager& gm, megaStuntManager& mega, SceneObject& root, SceneObject* result,
                     const MegaCourse& c, int id) {
  SceneObject& entrance = volume(w, root, c.name + "Entrance", c.entrance, {8, 4, 8});
  SceneObject& course = w.createObject(c.name, &root);
  const float x = c.x;
  // The car starts on the slope itself, so there is no crest to tip it over.
  constexpr float kSlopePitch = 14.38f;
  // The positive pitch descends along +z. Half the length is 41 m, so the centre line falls from
  // about y = 29.7 at z = -288.7 to 9.3 at z = -209.3, close to the run's 9.5.
  block(w, course, "Slope", {x, 19.52f, -249}, {12, 1, 82}, layers::Ground, Quaternion::euler(kSlopePitch, 0, 0));
  block(w, course, "Run", {x, 9.5f, -205}, {12, 1, 14}, layers::Ground);
  // Rises from about y = 9.5 at z = -197.8, level with the run, to a lip near 12.1 at z = -188.2.
  // The landing starts at z = -180 with its top at 9, so the gap is about 8 m long with a drop of
  // some 3 m.
  block(w, course, "Kicker", {x, 10.8f, -193}, {12, 0.6f, 10}, layers::Ground, Quaternion::euler(-15, 0, 0));
  block(w, course, "Landing", {x, 8.5f, -164}, {14, 1, 32}, layers::Ground);
  SceneObject& spawn = w.createObject("Start", &course);
  // At z = -282 the slope's surface is near y = 28.5, so the car is placed about a metre above it,
  // already tilted to match.
  spawn.transform().setPositionAndRotation({x, 29.6f, -282}, Quaternion::euler(kSlopePitch, 0, 0));
  // Hangs under the root, not the course, because the course is switched off when it is not being
  // played.
  SceneObject& back = point(w, root, c.name + "Return", c.returnPoint, 90);
  // With a result panel, the end volume moves to z = -120, past the landing's edge at -148, so a
  // car crosses the result volume at -157 first. Without one, it stands on the landing itself at
  // -155.
  SceneObject& endObject = volume(w, course, "End", {x, 11.5f, c.resultPanel ? -120.f : -155.f}, {14, 6, 4});
  auto& end = endObject.attach<levelEndTrigger>();
  end.megaRamp = true;
  if (c.resultPanel && result) {
    SceneObject& stop = volume(w, course, "Result", {x, 11.5f, -157}, {14, 6, 4});
    auto& r = stop.attach<megaRampENd>();
    r.points = 150;
    r.coins = 100;
    // Looks the labels up by name under the result panel; buildChallenges has to add them before
    // this runs, or the handles stay empty.
    auto labelOf = [result](const char* name) -> Text* {
      Transform* t = result->transform().find(name);
      return t ? t->sceneObject().component<Text>() : nullptr;
    };
    r.totalPoints = labelOf("Points");
    r.totalCoins = labelOf("Coins");
    r.levelComplete = result;
  }
  // Fills the space from the ground to y = 3 under the whole descent, 30 m to either side, well
  // below the lowest block's underside at y = 8. The flag decides whether falling in reloads the
  // scene.
  volume(w, course, "FallOff", {x, 1.5f, -215}, {60, 3, 140}).attach<megaRampFailed>().mega = c.reload;
  course.setActive(false);

  auto& detector = entrance.attach<megaRampDetector>();
  detector.ID = id;
  detector.endTrigger = &end;
  // The id is stored here and on the entrance's detector and must be the same in both. The calls
  // below pass 0 and 1, which are also the positions in this list.
  mega.allLevels.push_back({&course, &spawn, &back, id});
  gm.allLevelIndication.emplace_back(&entrance);
}

// --- story missions

void buildMissions(World& w, GameplaySceneParts& parts, SceneObject& challengeCall) {
  SceneObject& canvas = panel(w, &parts.hud, "MissionsCanvas", false);
  canvas.attach<Canvas>();
  SceneObject& managerObject = w.createObject("MissionManager");
  auto& mm = managerObject.attach<MissionManager>();
  mm.MissionsCanvas = &canvas;
  // Takes the phone component from the challenge call panel, so missions and challenges share a
  // single one.
  mm.phoneCallManager = challengeCall.component<phoneCallManager>();
  // The two on-foot and driving canvases, listed so that cutscenes can clear them from the screen.
  mm.ThingsToOffDuringCutscene = {&parts.characterCanvas, &parts.carCanvas};

  SceneObject& objective = panel(w, &canvas, "Objective", false);
  mm.CurrentObjective = &objective;
  mm.CurrentObjectiveText = &label(w, objective, "Text", "");
  // The pop-up announcing a new objective brings the objective panel back and goes.
  SceneObject& updated = panel(w, &canvas, "ObjectiveUpdated", false);
  label(w, updated, "Title", "New Objective");
  auto& bringBack = updated.attach<ActivateMe>();
  bringBack.myPanl = &objective;
  // Has to be shorter than the pop-up's own two seconds: the activator sits on the pop-up, so it
  // must bring the objective back before the pop-up switches itself off.
  bringBack.timeToActivate = 1;
  updated.attach<DisableAfterTime>().time = 2;
  mm.ObjectiveUpdated = &updated;

  SceneObject& ring = panel(w, &canvas, "Call", false);
  ring.attach<MissionCallManager>();
  label(w, ring, "Caption", "Incoming call");
  button(w, ring, "Accept", mm, "AcceptCall", {}, "Accept");
  button(w, ring, "Decline", mm, "DeclineCall", {}, "Decline");
  mm.MissionCall = &ring;
  SceneObject& complete = panel(w, &canvas, "Complete", false);
  label(w, complete, "Title", "Mission Complete");
  button(w, complete, "Next", mm, "LevelCompleteNext", {}, "Next");
  mm.MissionCompletePanel = &complete;
  mm.MobilePhone = &panel(w, &canvas, "Phone", false);

  // Comes last because the story levels are given the manager and canvas with the panels above
  // already set.
  buildStoryLevels(parts, mm, canvas);
}

}  // namespace

// Adds the challenges to a scene whose manager, cameras, HUD and city are already built, and reads
// them from there. The order inside matters too: the call panel comes before the courses that hold
// it, and the outcome panels come after the volumes they search for.
void buildChallenges(GameplaySceneParts& parts) {
  World& w = parts.world;
  gameManager& gm = parts.manager;

  // Drift scoring lives in the skid-mark manager.
  auto& skids = w.createObject("Skidmarks").attach<driftSkidmarksManager>();
  skids._color = gm._color;
  // Replaces each entry with a wrapped version of itself. This must happen before a car is made
  // from the list, as one made earlier would have no drift values, and only once, as a second pass
  // would attach a second set.
  for (Template& car : gm.allCars) car = withDriftTuning(std::move(car));

  // Water filters of the four cameras, off until a vehicle falls in.
  inWaterEffect& water = gm._inWaterEffect;
  // Adds both filters to a camera, switched off, and stores them in the manager's handles. A
  // camera that is missing is skipped and leaves its two handles empty.
  auto filters = [](SceneObject* rig, Ref<WaterFilter>& f, Ref<ColourClamp>& c) {
    if (!rig) return;
    WaterFilter& wf = rig->attach<WaterFilter>();
    wf.setEnabled(false);
    ColourClamp& cc = rig->attach<ColourClamp>();
    cc.setEnabled(false);
    f = &wf;
    c = &cc;
  };
  filters(gm.torq_Camera.get(), water.torq_Camera_WaterEffect, water.torq_Camera_WaterColor);
  filters(gm.striderCamera.get(), water.strider_Camera_WaterEffect, water.strider_Camera_WaterColor);
  filters(gm.bikeCameraObject.get(), water.bike_Camera_WaterEffect, water.bike_Camera_WaterColor);
  // The helicopter's view is held as a camera component instead of an object, so its owner is
  // passed on.
  if (Camera* heli = gm._helicopterCamera.get())
    filters(&heli->sceneObject(), water.helicopter_Camera_WaterEffect, water.helicopter_Camera_WaterColor);

  SceneObject& canvas = panel(w, &parts.hud, "ChallengeCanvas");
  canvas.attach<Canvas>().setSortingOrder(5);
  SceneObject& call = buildChallengeCall(w, canvas);

  // The lake fails a course too.
  if (SceneObject* lake = w.findPath("City/Lake/WaterSurface")) lake->attach<failedLevel>();

  SceneObject& root = w.createObject("Challenges");
  buildDriftCourse(w, gm, root, call, {"DriftCourse1", C::kDriftStart1, {140, 1.2f, -40}, 0, {140, 2, 50}, {30, 4, 4}});
  buildDriftCourse(w, gm, root, call,
                   {"DriftCourse2", C::kDriftStart2, {150, 1.2f, -110}, 90, {235, 2, -110}, {4, 4, 30}});
  buildStuntCourse(w, gm, root, call, parts.hud,
                   {"StuntCourse1", "Rooftop Stunts", C::kStuntStart1, 180, -30, 80, {5}, {0, 35, 55}, false});
  buildStuntCourse(w, gm, root, call, parts.hud,
                   {"StuntCourse2", "Canal Jumps", C::kStuntStart2, 255, -80, 60, {-50, 0}, {-60, -25, 25, 45}, true});

  SceneObject& ramps = w.createObject("MegaRamps");
  auto& mega = ramps.attach<megaStuntManager>();
  mega.callPanel = &call;
  mega.challengeName = "Mega Ramp";
  // The panel belongs to the pause canvas, which must exist by now. The two labels are added
  // before the courses are built because the second course looks them up by name.
  SceneObject* result = w.findPath("HUD/PauseCanvas/MegaRampResult");
  if (result) {
    label(w, *result, "Points", "0");
    label(w, *result, "Coins", "0");
  }
  // The first ramp finishes at its end volume and does not reload on a fall; the second ends in
  // the result panel and reloads the scene on a fall.
  buildMegaCourse(w, gm, mega, ramps, result, {"MegaRamp1", C::kMegaEntrance1, 210, {125, 1.2f, 100}, false, false}, 0);
  buildMegaCourse(w, gm, mega, ramps, result, {"MegaRamp2", C::kMegaEntrance2, 265, {125, 1.2f, 140}, true, true}, 1);

  // A kicker in the open, lined up with the car's speed trap: jumps pay coins anywhere.
  block(w, root, "JumpRamp", C::kJumpRamp + Vector3{0, 1.7f, 6}, {8, 0.6f, 14}, layers::Ground,
        Quaternion::euler(-15, 0, 0));

  // Speed traps on open ground, one for cars and one for the motorbike.
  SceneObject& traps = w.createObject("SpeedTraps");
  // Each trap is a gate 16 m wide, 4 m high and 2 m deep, carrying the speed it asks for in km/h.
  auto trap = [&](const char* name, Vector3 at, int kmh) {
    auto& d = volume(w, traps, name, at, {16, 4, 2}).attach<cameraDetector>();
    d.speed = kmh;
    d.colors = {Color(1, 0.3f, 0.2f, 1)};
  };
  trap("Car", C::kCarTrap, C::kCarTrapSpeed);
  trap("Bike", C::kBikeTrap, C::kBikeTrapSpeed);

  // Gold pieces, and the sound they make.
  SceneObject& goldRoot = w.createObject("Gold");
  SceneObject& chime = w.createObject("CoinSound", &goldRoot);
  // One source shared by the pieces and kept on an object of its own, so the sound does not depend
  // on the piece that was picked up staying active.
  auto& coinSound = chime.attach<AudioSource>();
  coinSound.setClip("coin_pickup", 0.5f);
  for (std::size_t i = 0; i < C::kGoldPieces.size(); ++i) {
    SceneObject& piece = volume(w, goldRoot, "Piece" + std::to_string(i + 1), C::kGoldPieces[i], {3, 3, 3});
    piece.attach<getGold>().coinSound = &coinSound;
    auto& blink = piece.attach<starsOnOff>();
    blink.obj1 = &point(w, piece, "Star1", C::kGoldPieces[i] + Vector3{0, 1.5f, 0}, 0);
    blink.obj2 = &point(w, piece, "Star2", C::kGoldPieces[i] + Vector3{0, 1.5f, 0}, 45);
    // The two stars share one spot, the second turned by 45 degrees. Starting with only one on
    // means that swapping them looks like a twinkle.
    blink.obj2->setActive(false);
  }
  // Taken from the layout, so adding or removing a piece there keeps the total right.
  gm.gold.totalGold = static_cast<int>(C::kGoldPieces.size());

  // While a mega-ramp course runs, the world's clutter goes.
  mega.disableObjects = {gm.openWorldMode, &traps, &goldRoot};

  // Late in the function on purpose: by now the traps, pond and lake are in the world for its
  // searches to find.
  buildChallengePanels(w, gm, canvas, call, parts.carCanvas);
  buildCarLabels(w, gm, parts.carCanvas);
  button(w, parts.characterCanvas, "ShowAD", gm, "showAD", {}, "AD");
  buildMissions(w, parts, call);
}

}  // namespace cd
