#include "scenes/gameplay_scene.h"

#include "character/car_detector.h"
#include "gameplay/game_manager.h"
#include "platform/packages/character.h"
#include "platform/packages/engine_sound.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/minimap.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/navigation_markers.h"
#include "platform/packages/traffic.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "world/map_utilities.h"
#include "world/scene_utilities.h"
#include "world/vehicle_utilities.h"

namespace cd {

namespace L = gameplay_layout;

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

GameObject& block(World& w, GameObject& parent, const std::string& name, Vector3 centre, Vector3 size,
                  int layer = layers::Default, Quaternion rotation = {}) {
  GameObject& o = w.createObject(name, &parent);
  o.setLayer(layer);
  o.transform().setPositionAndRotation(centre, rotation);
  o.addComponent<BoxCollider>().size = size;
  return o;
}

GameObject& trigger(World& w, GameObject& parent, const std::string& name, Vector3 localCentre, Vector3 size) {
  GameObject& o = w.createObject(name, &parent);
  o.transform().setLocalPosition(localCentre);
  auto& box = o.addComponent<BoxCollider>();
  box.size = size;
  box.isTrigger = true;
  return o;
}

// A button bound to an operation of the controller, inactive unless told otherwise.
GameObject& button(World& w, GameObject& canvas, const std::string& name, Component& target, const char* op,
                   bool active = false) {
  GameObject& o = w.createObject(name, &canvas);
  o.addComponent<Button>().onClick().bind(&target, op);
  o.setActive(active);
  return o;
}

GameObject& canvas(World& w, GameObject& hud, const std::string& name, bool active) {
  GameObject& c = w.createObject(name, &hud);
  c.addComponent<Canvas>();
  c.setActive(active);
  return c;
}

// Where the player stands after getting out: a point to the vehicle's left.
void exitPoint(World& w, GameObject& vehicle, float side) {
  GameObject& p = w.createObject("ExitPoint", &vehicle);
  p.transform().setLocalPosition({-side, 0, 0});
  vehicle.addComponent<driftdetactor>().characterSpawnPoint = &p;
}

// The city: ground, a ring road, blocks of buildings, a ramp and a lake.
void buildCity(World& w, GameObject& city) {
  block(w, city, "Ground", {0, -0.5f, 0}, {600, 1, 600}, layers::Ground);
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) {
      if (std::abs(i) < 2 && std::abs(j) < 2) continue;  // the middle stays open: roads and the plaza
      float h = 12.f + 6.f * static_cast<float>((i * 7 + j * 3 + 20) % 4);
      block(w, city, "Building", {i * 50.f, h / 2, j * 50.f + 300}, {24, h, 24});
    }
  }
  // A ramp up to a jump, pitched up 15 degrees.
  GameObject& ramp = block(w, city, "Ramp", L::kRamp + Vector3{0, 1.7f, 6}, {8, 0.6f, 14}, layers::Ground,
                           Quaternion::euler(-15, 0, 0));
  ramp.setTag("Ramp");
  // The lake: its surface is a trigger on the water layer, over a sunken floor.
  GameObject& lake = w.createObject("Lake", &city);
  lake.transform().setPosition(L::kWater);
  GameObject& surface = trigger(w, lake, "WaterSurface", {0, -0.5f, 0}, {60, 3, 60});
  surface.setLayer(layers::Water);
  surface.setTag("Water");
}

Template carTemplate(int index, Ref<AudioListener> listener) {
  return [index, listener](World& w) -> GameObject& {
    const CarModel& m = playerCarModels()[static_cast<std::size_t>(index)];
    CarBlueprint bp;
    bp.name = m.name;
    bp.mass = m.mass;
    bp.maxTorque = m.maxTorque;
    bp.maxspeed = m.maxSpeed;
    bp.layer = layers::PlayerCar;
    GameObject& car = buildCar(w, bp);
    auto& marker = car.addComponent<waterEffect>();
    marker._CarController = car.getComponent<Torq_CarController>();
    if (EngineSound* sound = car.getComponentInChildren<EngineSound>(true)) {
      marker.torq_Audio = sound;
      if (!sound->hasOwnListener()) sound->setListener(listener.get());
    }
    exitPoint(w, car, 2.2f);
    car.addComponent<checkActive>().myObjPrefab = carTemplate(index, listener);
    GameObject& door = trigger(w, car, "DoorZone", {-1.6f, 0, 0}, {1.4f, 1.6f, 3.2f});
    door.setTag("CharacterDetection");
    return car;
  };
}

Template bikeTemplate(Ref<GameObject> getOffButton) {
  return [getOffButton](World& w) -> GameObject& {
    MotorbikeBlueprint bp;
    bp.name = "RiddenBike";
    bp.layer = layers::PlayerBike;
    GameObject& bike = buildMotorbike(w, bp);
    bike.addComponent<waterEffect>();
    exitPoint(w, bike, 1.5f);
    if (auto* mc = bike.getComponent<MotorbikeController>()) mc->getOffButton = getOffButton;
    return bike;
  };
}

}  // namespace

void buildGamePlay(World& w) {
  // The controller first: everything below is wired into it.
  GameObject& managerObject = w.createObject("GameManager");
  gameManager& gm = managerObject.addComponent<gameManager>();
  gm._color = {Color::white(), Color(0.2f, 0.9f, 0.2f, 1), Color(1, 0.8f, 0.1f, 1)};

  GameObject& city = w.createObject("City");
  buildCity(w, city);
  GameObject& openWorld = w.createObject("OpenWorld");
  GameObject& megaRamp = w.createObject("MegaRampCourse");
  gm.openWorldMode = &openWorld;
  gm.MegaRamp = &megaRamp;

  GameObject& hud = w.createObject("HUD");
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
  GameObject& character = buildCharacter(w, walker);
  GameObject& detector = w.createObject("VehicleDetector", &character);
  detector.transform().setLocalPosition({0, 0.9f, 0});
  auto& reach = detector.addComponent<SphereCollider>();
  reach.radius = 2.f;
  reach.isTrigger = true;
  detector.addComponent<carDetector>();
  gm.striderObject = &character;
  if (GameObject* rig = w.findPath(walker.cameraName)) {
    gm.striderCamera = rig;
    gm._characterCamera = rig->getComponent<Camera>();
  }
  GameObject& dog = w.createObject("Dog");
  dog.transform().setPosition(walker.position + Vector3{-1.5f, 0, -1});
  gm.dogPlayer = &dog;

  // --- the car rig
  GameObject& torqCamera = w.createObject("TorqCamera");
  torqCamera.addComponent<Torq_Camera>();
  gm._carCamera = &torqCamera.addComponent<Camera>();
  gm.torqAudioListener = &torqCamera.addComponent<AudioListener>();
  torqCamera.setActive(false);
  gm.torq_Camera = &torqCamera;
  gm.torq_Canvas = &parts.carCanvas;
  auto& mobile = parts.carCanvas.addComponent<Torq_MobileInputs>();
  auto control = [&](const char* name) {
    GameObject& b = w.createObject(name, &parts.carCanvas);
    Torq_UIController& ui = b.addComponent<Torq_UIController>();
    gm.torq_UIs.emplace_back(&ui);
    return &ui;
  };
  mobile.gas = control("Gas");
  mobile.brake = control("Brake");
  mobile.left = control("Left");
  mobile.right = control("Right");
  mobile.handbrake = control("Handbrake");
  mobile.nos = control("Nitro");

  // --- the motorbike rig
  GameObject& bikeCamera = w.createObject("BikeCamera");
  bikeCamera.addComponent<MotorbikeCamera>();
  gm._bikeCamera = &bikeCamera.addComponent<Camera>();
  bikeCamera.setActive(false);
  gm.bikeCameraObject = &bikeCamera;
  gm.bikeCanvasObject = &parts.bikeCanvas;
  auto hold = [&](GameObject& canvasObject, const char* name) {
    GameObject& b = w.createObject(name, &canvasObject);
    b.addComponent<Button>();
    newButton& nb = b.addComponent<newButton>();
    gm.otherButton.emplace_back(&nb);
    return Ref<newButton>(&nb);
  };
  auto pressing = [](Ref<newButton> b) { return [b] { return b && b->isPressing; }; };
  auto& bikeControls = parts.bikeCanvas.addComponent<MotorbikeControls>();
  bikeControls.accelerate = pressing(hold(parts.bikeCanvas, "Accelerate"));
  bikeControls.brake = pressing(hold(parts.bikeCanvas, "Brake"));
  bikeControls.left = pressing(hold(parts.bikeCanvas, "Left"));
  bikeControls.right = pressing(hold(parts.bikeCanvas, "Right"));

  // --- the helicopter: parked, and the flying one with its rig
  HelicopterBlueprint flyer;
  flyer.name = "FlyingHelicopter";
  flyer.tag = "Untagged";
  flyer.position = L::kParkedHelicopter;
  GameObject& flying = buildHelicopter(w, flyer);
  exitPoint(w, flying, 3.f);
  Ref<gameManager> gmRef(&gm);
  if (auto* hc = flying.getComponent<HelicopterController>()) {
    hc->HeliObjectsfalse = [gmRef] {
      if (gameManager* g = gmRef.get()) g->HeliObjectsfalse();
    };
  }
  GameObject& heliCamera = w.createObject("HelicopterCamera", &flying);
  auto& follow = heliCamera.addComponent<HelicopterCamera>();
  gm._helicopterCamera = &heliCamera.addComponent<Camera>();
  gm.helicopterCameraFollowTarget = &follow;
  gm.helicopterController = &flying;
  flying.setActive(false);

  GameObject& parkedHeli = block(w, city, "ParkedHelicopter", L::kParkedHelicopter, {3, 2.6f, 9});
  parkedHeli.setTag("Helicopter");
  auto& heliSwap = parkedHeli.addComponent<controllerObject>();
  heliSwap.mainObject = &parkedHeli;
  heliSwap.templateObject = &flying;
  gm.helicopterStatic = &parkedHeli;
  auto& heliControls = parts.helicopterCanvas.addComponent<HelicopterControls>();
  GameObject& stick = w.createObject("Joystick", &parts.helicopterCanvas);
  stick.addComponent<RectTransform>().setSizeDelta({200, 200});
  auto& joystick = stick.addComponent<JoystickController>();
  joystick.joystickBackground = &stick.addComponent<Image>();
  Ref<JoystickController> stickRef(&joystick);
  heliControls.joystick = [stickRef] { return stickRef ? stickRef->GetJoystickDirection() : Vector2(); };
  heliControls.up = pressing(hold(parts.helicopterCanvas, "Up"));
  heliControls.down = pressing(hold(parts.helicopterCanvas, "Down"));
  gm.helicopterCanvas = &parts.helicopterCanvas;

  // --- buttons of the switches
  gm.carDoorBtn = &button(w, parts.characterCanvas, "carDoorBtn", gm, "characterControllerDeactivated");
  gm.statitcCarDoorBtn = &button(w, parts.characterCanvas, "statitcCarDoorBtn", gm, "staticCarControllerActivated");
  gm.helicopterDoorBtn = &button(w, parts.characterCanvas, "helicopterDoorBtn", gm, "HelicopterControllerActivated");
  gm.bikeDoorBtn = &button(w, parts.characterCanvas, "bikeDoorBtn", gm, "staticBikeControllerActivated");
  gm.carDoorBtn2 = &button(w, parts.carCanvas, "carDoorBtn2", gm, "characterControllerActive", true);
  gm.statitcCarDoorBtn2 = &button(w, parts.bikeCanvas, "statitcCarDoorBtn2", gm, "characterControllerActiveFromBike");
  button(w, parts.helicopterCanvas, "ExitBtn", gm, "helicopterDeactivateCharacterActive", true);

  // --- the player's cars, the parked car and the parked motorbike
  GameObject& spawnPoint = w.createObject("MainSpawnPoint");
  spawnPoint.transform().setPosition(L::kSpawnPoint);
  gm._ui_Elements.mainSpawnPoint = &spawnPoint;
  for (std::size_t i = 0; i < playerCarModels().size(); ++i)
    gm.allCars.push_back(carTemplate(static_cast<int>(i), gm.torqAudioListener));

  GameObject& parkedCar = block(w, city, "ParkedCar", L::kParkedCar, {1.8f, 1.4f, 4.2f});
  parkedCar.setTag("StatitcCars");
  auto& carSwap = parkedCar.addComponent<controllerObject>();
  carSwap.mainObject = &parkedCar;
  carSwap.template_ = carTemplate(1, gm.torqAudioListener);

  GameObject& parkedBike = block(w, city, "ParkedBike", L::kParkedBike, {0.6f, 1.1f, 2.1f});
  parkedBike.setTag("HeavyBike");
  auto& bikeSwap = parkedBike.addComponent<controllerObject>();
  bikeSwap.mainObject = &parkedBike;
  bikeSwap.template_ = bikeTemplate(gm.statitcCarDoorBtn2);
  bikeSwap.bikeMat = "bike_red";

  // --- minimap, route and navigation markers
  GameObject& minimapObject = w.createObject("MiniMap", &hud);
  gm.miniMapObject = &minimapObject;
  gm.minimap = &minimapObject.addComponent<MinimapRenderer>();
  auto minimapCamera = [&](GameObject& rig) {
    GameObject& c = w.createObject("MinimapCamera", &rig);
    return Ref<MinimapCamera>(&c.addComponent<MinimapCamera>());
  };
  gm.torqCamera = minimapCamera(torqCamera);
  gm.bikeCamera = minimapCamera(bikeCamera);
  gm.helicopterCamera = minimapCamera(heliCamera);
  if (GameObject* rig = gm.striderCamera.get()) gm.characterCamera = minimapCamera(*rig);
  gm.setStartingPoint = &minimapObject.addComponent<MinimapRoute>();
  // The full-screen map, opened from the on-foot HUD.
  GameObject& mapPanel = canvas(w, hud, "FullScreenMap", false);
  GameObject& mapCamera = w.createObject("MapCamera", &mapPanel);
  GameObject& mapCursor = w.createObject("MapCursor", &mapPanel);
  auto& map = minimapObject.addComponent<fullScreenMapController>();
  map.fullScreenMapObj = &mapPanel;
  map.playerMinimapCamera = &mapCamera.addComponent<MinimapCamera>();
  map.cursor = &mapCursor.addComponent<MinimapItem>();
  button(w, parts.characterCanvas, "MapBtn", map, "open", true);
  button(w, mapPanel, "CloseBtn", map, "close", true);
  gm.navigateObject = &w.createObject("NavigationMarkers", &hud).addComponent<NavigationMarkerSystem>();

  // --- traffic on the ring road
  GameObject& trafficObject = w.createObject("Traffic");
  auto& traffic = trafficObject.addComponent<TrafficSpawner>();
  traffic.maxActiveVehicles = 8;
  traffic.spawnRadius = 250;
  traffic.routes = {{{-75, 0, -75}, {75, 0, -75}, {75, 0, 75}, {-75, 0, 75}},
                    {{-75, 0, 125}, {-75, 0, 275}, {75, 0, 275}, {75, 0, 125}}};
  traffic.onContainerCreated = [gmRef](GameObject& container) {
    if (gameManager* g = gmRef.get()) g->trafficContainer = &container;
  };
  gm.trafficSpawner = &traffic;

  buildPausePanels(parts);
}

}  // namespace cd
