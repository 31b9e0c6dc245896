/*
 * Assembles the playable city and wires it to one gameManager: the ground and buildings, a rig
 * with camera and canvas for walking, car, motorbike and helicopter, the minimap and the traffic.
 * Vehicles that appear during play are stored as templates, closures that build the object when
 * run, while the character and the flying helicopter are built at once. References between objects
 * are kept in Refs that are tested before use, so a callback can outlive its target. Steps that
 * copy a field of the manager must come after the step that fills it, and the builders of the
 * other zones run last because they read what was wired here.
 */
#include "scenes/gameplay_scene.h"
#include "scenes/world_builder.h"

#include "character/car_detector.h"
#include "gameplay/game_manager.h"
#include "platform/packages/character.h"
#include "platform/packages/engine_sound.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/minimap.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/navigation.h"
#include "platform/packages/navigation_markers.h"
#include "platform/packages/traffic.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "vehicles/nitro.h"
#include "world/map_utilities.h"
#include "world/performance_governors.h"
#include "world/scene_utilities.h"
#include "world/vehicle_utilities.h"

namespace cd {

namespace L = gameplay_layout;
using world_builder::block;

// Built on the first call and kept for the life of the program, so references to its entries stay
// valid. The position in the list identifies a model: carTemplate looks it up by index and
// gm.allCars is filled in the same order, so inserting or moving a row changes which car an index
// means.
const std::vector<CarModel>& playerCarModels() {
  static const std::vector<CarModel> models = {
      {"Coupe", 1250, 320, 230},
      {"Pickup", 1700, 420, 190},
      {"Sport", 1150, 380, 260},
      {"Muscle", 1550, 520, 245},
      {"Rally", 1300, 400, 225},
      {"Supercar", 1350, 600, 310},
      {"Monster", 2600, 800, 170},
  };
  return models;
}

namespace {

// The centre is relative to the parent, so the volume travels with whatever it hangs on, such as a
// car's door. The object is returned for the caller to give it a tag or a layer.
SceneObject& trigger(World& w, SceneObject& parent, const std::string& name, Vector3 localCentre, Vector3 size) {
  SceneObject& o = w.createObject(name, &parent);
  o.transform().setLocalPosition(localCentre);
  auto& box = o.attach<BoxCollider>();
  box.size = size;
  box.isTrigger = true;
  return o;
}

// A button bound to an operation of the controller, inactive unless told otherwise.
SceneObject& button(World& w, SceneObject& canvas, const std::string& name, Component& target, const char* op,
                   bool active = false) {
  // The operation is bound by its name as text, so renaming a method of the target means changing
  // the string here too; the compiler cannot catch a mismatch.
  SceneObject& o = w.createObject(name, &canvas);
  o.attach<Button>().onClick().bind(&target, op);
  o.setActive(active);
  return o;
}

SceneObject& canvas(World& w, SceneObject& hud, const std::string& name, bool active) {
  SceneObject& c = w.createObject(name, &hud);
  c.attach<Canvas>();
  c.setActive(active);
  return c;
}

// An on-screen stick named "Joystick" on `canvas`; reads as the direction it is pushed, nothing
// when gone.
std::function<Vector2()> joystickOn(World& w, SceneObject& canvas) {
  // The returned function holds a Ref to the stick and tests it at each call, so controls that
  // outlast the canvas read a zero direction instead of a destroyed object.
  SceneObject& stick = w.createObject("Joystick", &canvas);
  stick.attach<UiRect>().setSizeDelta({200, 200});
  auto& joystick = stick.attach<JoystickController>();
  joystick.joystickBackground = &stick.attach<Image>();
  Ref<JoystickController> stickRef(&joystick);
  return [stickRef] { return stickRef ? stickRef->GetJoystickDirection() : Vector2(); };
}

// Where the player stands after getting out: a point to the vehicle's left.
void exitPoint(World& w, SceneObject& vehicle, float side) {
  // A child of the vehicle, so it turns and moves with it. The side is given as a positive
  // distance and negated here: 2.2 for a car becomes x -2.2.
  SceneObject& p = w.createObject("ExitPoint", &vehicle);
  p.transform().setLocalPosition({-side, 0, 0});
  vehicle.attach<driftdetactor>().characterSpawnPoint = &p;
}

// The city: ground, a ring road, blocks of buildings, a ramp and a lake.
void buildCity(World& w, SceneObject& city) {
  // Centred half a metre down and one metre thick, which puts the walkable top at y 0.
  block(w, city, "Ground", {0, -0.5f, 0}, {2 * L::kGroundHalfSize, 1, 2 * L::kGroundHalfSize}, layers::Ground);
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) {
      // Skips the nine cells where both indices lie in -1 to 1, leaving a frame of 16 buildings
      // out of 25.
      if (std::abs(i) < 2 && std::abs(j) < 2) continue;  // the middle stays open: roads and the plaza
      // Gives a varied height that is the same on each load. The 20 keeps the sum from going
      // negative, its lowest being -14 - 6 + 20 = 0, so the remainder stays in 0 to 3 and heights
      // are 12, 18, 24 or 30. For i 2 and j -1 the sum is 31, the remainder 3 and the height 30.
      float h = 12.f + 6.f * static_cast<float>((i * 7 + j * 3 + 20) % 4);
      // Half the height as the centre stands the base on y 0. The grid is centred on z 300, so its
      // rows run from z 200 to z 400.
      block(w, city, "Building", {i * 50.f, h / 2, j * 50.f + 300}, {24, h, 24}, CullDistance::kBuildingHouseLayer);
    }
  }
  // A ramp up to a jump, pitched up 15 degrees.
  SceneObject& ramp = block(w, city, "Ramp", L::kRamp + Vector3{0, 1.7f, 6}, {8, 0.6f, 14}, layers::Ground,
                           Quaternion::euler(-15, 0, 0));
  ramp.setTag("Ramp");
  // The lake: its surface is a trigger on the water layer, over a sunken floor.
  SceneObject& lake = w.createObject("Lake", &city);
  lake.transform().setPosition(L::kWater);
  // Three metres high around a centre half a metre down, the trigger reaches from 2 m below the
  // lake's position to 1 m above it.
  SceneObject& surface = trigger(w, lake, "WaterSurface", {0, -0.5f, 0}, {60, 3, 60});
  surface.setLayer(layers::Water);
  surface.setTag("Water");
}

// Declared ahead because the two car templates refer to each other. That does not recurse without
// end: building a car only creates the closure for its parked form, and the next car is built when
// that closure is run.
Template parkedCarTemplate(int index, Ref<AudioListener> listener);

// The index must be a valid position in playerCarModels(), as it is used unchecked when the
// template runs. The listener is captured as a Ref and resolved at that moment, not when the
// template is made.
Template carTemplate(int index, Ref<AudioListener> listener) {
  return [index, listener](World& w) -> SceneObject& {
    const CarModel& m = playerCarModels()[static_cast<std::size_t>(index)];
    CarBlueprint bp;
    bp.name = m.name;
    bp.mass = m.mass;
    bp.maxTorque = m.maxTorque;
    bp.maxspeed = m.maxSpeed;
    bp.layer = layers::PlayerCar;
    SceneObject& car = buildCar(w, bp);
    auto& marker = car.attach<waterEffect>();
    marker._CarController = car.component<Torq_CarController>();
    // The listener on the car camera is handed over only if the sound has none of its own, so one
    // set by buildCar is kept.
    if (EngineSound* sound = car.componentInChildren<EngineSound>(true)) {
      marker.torq_Audio = sound;
      if (!sound->hasOwnListener()) sound->setListener(listener.get());
    }
    exitPoint(w, car, 2.2f);
    equipPlayerVehicle(car, m.name);
    // The parked form is made from the same index and listener, so a car that is left behind stays
    // the same model.
    car.attach<checkActive>().myObjPrefab = parkedCarTemplate(index, listener);
    // Lies on the same side as the exit point and spans x -2.3 to -0.9, so a driver put down at x
    // -2.2 stands inside the zone.
    SceneObject& door = trigger(w, car, "DoorZone", {-1.6f, 0, 0}, {1.4f, 1.6f, 3.2f});
    door.setTag("CharacterDetection");
    return car;
  };
}

// The car as a player leaves it: engine off, no control, at rest. The vehicle package does not take
// it for the player's car (its inputs, its ground contact) until the player gets in.
Template parkedCarTemplate(int index, Ref<AudioListener> listener) {
  // Starts from the complete drivable car and switches it off afterwards, so anything added to
  // carTemplate reaches the parked form as well.
  return [index, listener](World& w) -> SceneObject& {
    SceneObject& car = carTemplate(index, listener)(w);
    if (auto* cc = car.component<Torq_CarController>()) {
      cc->canControl = false;
      cc->engineRunning = false;
    }
    // A kinematic body ignores gravity and collision forces, so the empty car stays where it was
    // left.
    if (auto* rb = car.component<Body>()) rb->setKinematic(true);
    return car;
  };
}

// The button is taken by value as a Ref, so it must exist before this is called; an empty Ref
// copied here would not follow a later assignment to the manager.
Template bikeTemplate(Ref<SceneObject> getOffButton) {
  return [getOffButton](World& w) -> SceneObject& {
    MotorbikeBlueprint bp;
    bp.name = "RiddenBike";
    bp.layer = layers::PlayerBike;
    SceneObject& bike = buildMotorbike(w, bp);
    bike.attach<waterEffect>();
    exitPoint(w, bike, 1.5f);
    equipPlayerVehicle(bike, "Motorbike");
    if (auto* mc = bike.component<MotorbikeController>()) mc->getOffButton = getOffButton;
    return bike;
  };
}

}  // namespace

void buildGamePlay(World& w) {
  NavMesh::of(w).clear();  // each load lays its walkable ground down afresh
  // The controller first: everything below is wired into it.
  SceneObject& managerObject = w.createObject("GameManager");
  gameManager& gm = managerObject.attach<gameManager>();
  gm._color = {Color::white(), Color(0.2f, 0.9f, 0.2f, 1), Color(1, 0.8f, 0.1f, 1)};

  SceneObject& city = w.createObject("City");
  buildCity(w, city);
  SceneObject& openWorld = w.createObject("OpenWorld");
  SceneObject& megaRamp = w.createObject("MegaRampCourse");
  gm.openWorldMode = &openWorld;
  gm.MegaRamp = &megaRamp;

  SceneObject& hud = w.createObject("HUD");
  // The on-foot canvas alone starts shown, matching the character; the cameras of the car and the
  // bike and the whole flying helicopter are switched off further down.
  GameplaySceneParts parts{w,
                           gm,
                           city,
                           hud,
                           canvas(w, hud, "CharacterCanvas", true),
                           canvas(w, hud, "CarCanvas", false),
                           canvas(w, hud, "BikeCanvas", false),
                           canvas(w, hud, "HelicopterCanvas", false)};

  // --- the on-foot rig
  CharacterBlueprint walker;
  walker.name = "Character";
  walker.position = L::kSpawnPoint + Vector3{-4, -1.2f, 0};
  SceneObject& character = buildCharacter(w, walker);
  // A child of the character, so the 2 m reach follows the walker and goes inactive with it.
  SceneObject& detector = w.createObject("VehicleDetector", &character);
  detector.transform().setLocalPosition({0, 0.9f, 0});
  auto& reach = detector.attach<SphereCollider>();
  reach.radius = 2.f;
  reach.isTrigger = true;
  detector.attach<carDetector>();
  // The on-foot HUD (get-in buttons, map, pause) is there only while the character is.
  character.attach<ShowWhileActive>().target = &parts.characterCanvas;
  // The walking stick on that HUD: the character goes where it is pushed, relative to the camera.
  auto& walking = parts.characterCanvas.attach<ThirdPersonControls>();
  walking.joystick = joystickOn(w, parts.characterCanvas);
  walking.character = character.component<ThirdPersonController>();
  gm.striderObject = &character;
  // The camera rig is found by name, so this has to follow buildCharacter. If it is not found,
  // both camera fields stay empty, and the character's minimap camera and the picture filters of
  // buildPopulation are left out.
  if (SceneObject* rig = w.findPath(walker.cameraName)) {
    gm.striderCamera = rig;
    gm._characterCamera = rig->component<Camera>();
  }
  SceneObject& dog = w.createObject("Dog");
  dog.transform().setPosition(walker.position + Vector3{-1.5f, 0, -1});
  gm.dogPlayer = &dog;

  // --- the car rig
  SceneObject& torqCamera = w.createObject("TorqCamera");
  torqCamera.attach<Torq_NosCamera>();
  gm._carCamera = &torqCamera.attach<Camera>();
  // Must be set before the car templates further down, which copy this Ref when they are created.
  gm.torqAudioListener = &torqCamera.attach<AudioListener>();
  torqCamera.setActive(false);
  gm.torq_Camera = &torqCamera;
  gm.torq_Canvas = &parts.carCanvas;
  // The driving controls: hold buttons, and the steering wheel or the device's tilt by the stored
  // control type.
  auto& mobile = parts.carCanvas.attach<Torq_MobileInputs>();
  // Registers each hold button twice: in the manager's torq_UIs and, through the returned pointer,
  // in the slot the mobile inputs read. Creating a button without this helper would leave it out
  // of the manager's list.
  auto control = [&](const char* name) {
    SceneObject& b = w.createObject(name, &parts.carCanvas);
    b.attach<Button>();
    Torq_UIController& ui = b.attach<Torq_UIController>();
    gm.torq_UIs.emplace_back(&ui);
    return &ui;
  };
  mobile.gas = control("Gas");
  mobile.brake = control("Brake");
  mobile.left = control("Left");
  mobile.right = control("Right");
  mobile.handbrake = control("Handbrake");
  mobile.nos = control("Nitro");
  SceneObject& wheel = w.createObject("SteeringWheel", &parts.carCanvas);
  wheel.attach<UiRect>().setSizeDelta({220, 220});
  mobile.steeringWheel = &wheel.attach<Torq_SteeringWheel>();

  // --- the motorbike rig
  SceneObject& bikeCamera = w.createObject("BikeCamera");
  bikeCamera.attach<MotorbikeCamera>();
  gm._bikeCamera = &bikeCamera.attach<Camera>();
  bikeCamera.setActive(false);
  gm.bikeCameraObject = &bikeCamera;
  gm.bikeCanvasObject = &parts.bikeCanvas;
  // Serves both the bike and the helicopter canvas, so the manager's otherButton list ends up
  // holding the buttons of both.
  auto hold = [&](SceneObject& canvasObject, const char* name) {
    SceneObject& b = w.createObject(name, &canvasObject);
    b.attach<Button>();
    newButton& nb = b.attach<newButton>();
    gm.otherButton.emplace_back(&nb);
    return Ref<newButton>(&nb);
  };
  // Turns a button into a function the controls can poll. The Ref is copied into it, and a button
  // that no longer exists counts as not pressed.
  auto pressing = [](Ref<newButton> b) { return [b] { return b && b->isPressing; }; };
  auto& bikeControls = parts.bikeCanvas.attach<MotorbikeControls>();
  bikeControls.accelerate = pressing(hold(parts.bikeCanvas, "Accelerate"));
  bikeControls.brake = pressing(hold(parts.bikeCanvas, "Brake"));
  bikeControls.left = pressing(hold(parts.bikeCanvas, "Left"));
  bikeControls.right = pressing(hold(parts.bikeCanvas, "Right"));

  // --- the helicopter: parked, and the flying one with its rig
  HelicopterBlueprint flyer;
  flyer.name = "FlyingHelicopter";
  // Both helicopters share one position, and the "Helicopter" tag belongs to the parked block
  // below; leaving this one untagged keeps a lookup by that tag from picking it.
  flyer.tag = "Untagged";
  flyer.position = L::kParkedHelicopter;
  SceneObject& flying = buildHelicopter(w, flyer);
  exitPoint(w, flying, 3.f);
  equipPlayerVehicle(flying, "Helicopter");
  Ref<gameManager> gmRef(&gm);
  if (auto* hc = flying.component<HelicopterController>()) {
    hc->HeliObjectsfalse = [gmRef] {
      if (gameManager* g = gmRef.get()) g->HeliObjectsfalse();
    };
  }
  // Unlike the car and bike cameras, this one is a child of its vehicle, so switching the flying
  // helicopter off below takes the camera with it.
  SceneObject& heliCamera = w.createObject("HelicopterCamera", &flying);
  auto& follow = heliCamera.attach<HelicopterCamera>();
  gm._helicopterCamera = &heliCamera.attach<Camera>();
  gm.helicopterCameraFollowTarget = &follow;
  gm.helicopterController = &flying;
  flying.setActive(false);

  SceneObject& parkedHeli = block(w, city, "ParkedHelicopter", L::kParkedHelicopter, {3, 2.6f, 9});
  parkedHeli.setTag("Helicopter");
  auto& heliSwap = parkedHeli.attach<controllerObject>();
  heliSwap.mainObject = &parkedHeli;
  // Points at the helicopter already built above, whereas the parked car and bike carry a template
  // that is run to make a new vehicle.
  heliSwap.templateObject = &flying;
  gm.helicopterStatic = &parkedHeli;
  auto& heliControls = parts.helicopterCanvas.attach<HelicopterControls>();
  heliControls.joystick = joystickOn(w, parts.helicopterCanvas);
  heliControls.up = pressing(hold(parts.helicopterCanvas, "Up"));
  heliControls.down = pressing(hold(parts.helicopterCanvas, "Down"));
  gm.helicopterCanvas = &parts.helicopterCanvas;

  // --- buttons of the switches
  gm.carDoorBtn = &button(w, parts.characterCanvas, "carDoorBtn", gm, "characterControllerDeactivated");
  gm.statitcCarDoorBtn = &button(w, parts.characterCanvas, "statitcCarDoorBtn", gm, "staticCarControllerActivated");
  gm.helicopterDoorBtn = &button(w, parts.characterCanvas, "helicopterDoorBtn", gm, "HelicopterControllerActivated");
  gm.bikeDoorBtn = &button(w, parts.characterCanvas, "bikeDoorBtn", gm, "staticBikeControllerActivated");
  // Can start active because its canvas is hidden, so it appears together with the driving HUD.
  gm.carDoorBtn2 = &button(w, parts.carCanvas, "carDoorBtn2", gm, "characterControllerActive", true);
  // Starts inactive even within its canvas, and is later passed to the bike template as the
  // get-off button, so it must be created before that template.
  gm.statitcCarDoorBtn2 = &button(w, parts.bikeCanvas, "statitcCarDoorBtn2", gm, "characterControllerActiveFromBike");
  button(w, parts.helicopterCanvas, "ExitBtn", gm, "helicopterDeactivateCharacterActive", true);

  // --- the player's cars, the parked car and the parked motorbike
  SceneObject& spawnPoint = w.createObject("MainSpawnPoint");
  spawnPoint.transform().setPosition(L::kSpawnPoint);
  gm._ui_Elements.mainSpawnPoint = &spawnPoint;
  for (std::size_t i = 0; i < playerCarModels().size(); ++i)
    gm.allCars.push_back(carTemplate(static_cast<int>(i), gm.torqAudioListener));

  SceneObject& parkedCar = block(w, city, "ParkedCar", L::kParkedCar, {1.8f, 1.4f, 4.2f});
  parkedCar.setTag("StatitcCars");
  auto& carSwap = parkedCar.attach<controllerObject>();
  carSwap.mainObject = &parkedCar;
  // Index 1 is the Pickup. The plain carTemplate is used, not the parked one, because this car is
  // meant to be driven as soon as it is built.
  carSwap.template_ = carTemplate(1, gm.torqAudioListener);

  SceneObject& parkedBike = block(w, city, "ParkedBike", L::kParkedBike, {0.6f, 1.1f, 2.1f});
  parkedBike.setTag("HeavyBike");
  auto& bikeSwap = parkedBike.attach<controllerObject>();
  bikeSwap.mainObject = &parkedBike;
  bikeSwap.template_ = bikeTemplate(gm.statitcCarDoorBtn2);
  bikeSwap.bikeMat = "bike_red";

  // --- minimap, route and navigation markers
  SceneObject& minimapObject = w.createObject("MiniMap", &hud);
  gm.miniMapObject = &minimapObject;
  gm.minimap = &minimapObject.attach<MinimapRenderer>();
  // Hangs the minimap camera under the rig it serves, so it moves with that rig and is inactive
  // while the rig is.
  auto minimapCamera = [&](SceneObject& rig) {
    SceneObject& c = w.createObject("MinimapCamera", &rig);
    return Ref<MinimapCamera>(&c.attach<MinimapCamera>());
  };
  gm.torqCamera = minimapCamera(torqCamera);
  gm.bikeCamera = minimapCamera(bikeCamera);
  gm.helicopterCamera = minimapCamera(heliCamera);
  if (SceneObject* rig = gm.striderCamera.get()) gm.characterCamera = minimapCamera(*rig);
  gm.setStartingPoint = &minimapObject.attach<MinimapRoute>();
  // The full-screen map, opened from the on-foot HUD.
  SceneObject& mapPanel = canvas(w, hud, "FullScreenMap", false);
  SceneObject& mapCamera = w.createObject("MapCamera", &mapPanel);
  SceneObject& mapCursor = w.createObject("MapCursor", &mapPanel);
  // Sits on the minimap object and not on the panel it opens, which starts inactive; the camera
  // and cursor, being children of the panel, are switched with it.
  auto& map = minimapObject.attach<fullScreenMapController>();
  map.fullScreenMapObj = &mapPanel;
  map.playerMinimapCamera = &mapCamera.attach<MinimapCamera>();
  map.cursor = &mapCursor.attach<MinimapItem>();
  button(w, parts.characterCanvas, "MapBtn", map, "open", true);
  button(w, mapPanel, "CloseBtn", map, "close", true);
  gm.navigateObject = &w.createObject("NavigationMarkers", &hud).attach<NavigationMarkerSystem>();

  // --- traffic on the ring road
  SceneObject& trafficObject = w.createObject("Traffic");
  auto& traffic = trafficObject.attach<TrafficSpawner>();
  traffic.maxActiveVehicles = 8;
  traffic.spawnRadius = 250;
  // Two loops 150 m square, listed in opposite directions. The sides of the second at x -75 and 75
  // pass between the building columns at 50 and 100, which are 24 m wide, leaving 13 m on either
  // side; moving a route or the grid has to keep that gap.
  traffic.routes = {{{-75, 0, -75}, {75, 0, -75}, {75, 0, 75}, {-75, 0, 75}},
                    {{-75, 0, 125}, {-75, 0, 275}, {75, 0, 275}, {75, 0, 125}}};
  // Must be assigned before buildPopulation, which wraps this callback and calls it first.
  // Assigned afterwards, it would replace the wrapper and the low-memory switch would never
  // receive the traffic container.
  traffic.onContainerCreated = [gmRef](SceneObject& container) {
    if (gameManager* g = gmRef.get()) g->trafficContainer = &container;
  };
  gm.trafficSpawner = &traffic;

  // These come after all the wiring because they read it: the hunting zone takes the car camera
  // from the manager, and the population takes the character, the four cameras, the minimap and
  // the traffic spawner. A field still empty at that point is mostly skipped without an error, so
  // a wrong order shows up as a missing feature.
  buildPausePanels(parts);
  buildChallenges(parts);
  buildVehicleSystems(parts);
  buildHuntingZone(parts);
  buildPopulation(parts);
  buildCharacterAbilities(parts);
}

}  // namespace cd
