// The gameplay scene's vehicle systems: what each player vehicle carries, the driving HUD on the
// car canvas, the motorbike's reset, the summon panel on foot, the teleporter and the magnet.
#include "ads/ad_widgets.h"
#include "gameplay/game_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/character.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/traffic.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "scenes/gameplay_scene.h"
#include "scenes/ui_builder.h"
#include "vehicles/damage.h"
#include "vehicles/fuel.h"
#include "vehicles/launch_abilities.h"
#include "vehicles/nitro.h"
#include "vehicles/summoning.h"
#include "vehicles/vehicle_hud.h"
#include "vehicles/world_edge.h"

namespace cd {

using namespace ui_builder;
namespace L = gameplay_layout;

namespace {

constexpr int kMagneticLayer = 14;
constexpr int kRefuelPrice = 500;

// A button that components bind themselves when they start, with its caption and, if asked, a
// counter label.
SceneObject& hudButton(World& w, SceneObject& parent, const std::string& name, const std::string& caption) {
  SceneObject& o = w.createObject(name, &parent);
  o.attach<Button>();
  o.attach<Image>();
  label(w, o, "Label", caption);
  return o;
}

Text& counterOf(World& w, SceneObject& button) { return label(w, button, "Count", ""); }

// A panel of a slowed game: a title, a coin offer with its price, an ad offer, and the
// not-enough-coins line.
struct OfferPanel {
  SceneObject* panel;
  Button* coins;
  Button* ad;
  Text* notEnough;
};
OfferPanel offerPanel(World& w, SceneObject& parent, const std::string& name, const std::string& title,
                      int price) {
  SceneObject& p = panel(w, &parent, name, false);
  label(w, p, "Title", title);
  SceneObject& coins = hudButton(w, p, "Coins", std::to_string(price) + " coins");
  SceneObject& ad = hudButton(w, p, "Ad", "Watch an ad");
  Text& notEnough = label(w, p, "NotEnoughCoins", "Not enough coins!");
  return {&p, coins.component<Button>(), ad.component<Button>(), &notEnough};
}

// A summoned car stands parked: not the package's player car until the player gets in.
Template parked(Template drivable) {
  return [drivable](World& w) -> SceneObject& {
    SceneObject& car = drivable(w);
    if (auto* cc = car.component<Torq_CarController>()) {
      cc->canControl = false;
      cc->engineRunning = false;
    }
    return car;
  };
}

// A parked vehicle of a tag that falls where it is set down, boarded through its controllerObject.
Template parkedBody(std::string name, std::string tag, Vector3 size, float mass,
                    std::function<void(SceneObject&, controllerObject&)> wire) {
  return [=](World& w) -> SceneObject& {
    return w.buildCopy([&](World& ww) -> SceneObject& {
      SceneObject& o = ww.createObject(name);
      o.setTag(tag);
      o.attach<BoxCollider>().size = size;
      o.attach<Body>().mass = mass;
      auto& swap = o.attach<controllerObject>();
      swap.mainObject = &o;
      wire(o, swap);
      return o;
    });
  };
}

void buildDrivingHud(GameplaySceneParts& parts) {
  World& w = parts.world;
  gameManager& gm = parts.manager;
  SceneObject& canvas = parts.carCanvas;
  SceneObject& systems = w.createObject("VehicleSystems", &canvas);

  // The dashboard: dial, texts, lamps, nitro gauge and replay state.
  SceneObject& dash = panel(w, &canvas, "Dashboard");
  auto& hud = systems.attach<Torq_UIManager>();
  hud.dashboard = &dash;
  SceneObject& dial = panel(w, &dash, "Speedometer");
  hud.speedometer.needle = &w.createObject("Needle", &dial);
  hud.speedometer.fillBar = &picture(w, dial, "RpmBar", "rpm_bar", 0);
  hud.speedText = &label(w, dash, "Speed", "0");
  hud.RPMText = &label(w, dash, "RPM", "0");
  hud.gearText = &label(w, dash, "Gear", "1");
  hud.ESP = &picture(w, dash, "ESP", "lamp_esp");
  hud.ABS = &picture(w, dash, "ABS", "lamp_abs");
  hud.TCS = &picture(w, dash, "TCS", "lamp_tcs");
  hud.headlights = &picture(w, dash, "Headlights", "lamp_headlights");
  hud.left = &picture(w, dash, "LeftIndicator", "lamp_left");
  hud.right = &picture(w, dash, "RightIndicator", "lamp_right");
  hud.NOS = &picture(w, dash, "NosBar", "nos_bar");
  hud.recording = &panel(w, &dash, "Recording", false);
  hud.replaying = &panel(w, &dash, "Replaying", false);

  SceneObject& reset = hudButton(w, canvas, "ResetBtn", "Reset");
  hud.resetButton = reset.component<Button>();
  hud.resetCounterText = &counterOf(w, reset);

  // Damage: the gauge on the dashboard; the wrecked panel on a canvas of its own, over whichever
  // vehicle the player is in (the car, the motorbike or the helicopter each have their HUD).
  SceneObject& damageCanvas = panel(w, &parts.hud, "DamageCanvas");
  damageCanvas.attach<Canvas>().setSortingOrder(5);
  auto& damage = damageCanvas.attach<DamageSystem>();
  damage.damageGauge = &picture(w, dash, "DamageGauge", "damage_bar", 0);
  OfferPanel wrecked =
      offerPanel(w, damageCanvas, "WreckedPanel", "Your vehicle is wrecked!", damage.repaireAmount);
  damage.damagePanel = wrecked.panel;
  damage.repairWithCoinsButton = wrecked.coins;
  damage.repairWithAdButton = wrecked.ad;
  damage.notEnoughCoinsText = wrecked.notEnough;

  // Fuel: the gauge and the out-of-fuel panel.
  auto& fuel = systems.attach<FuelSystem>();
  fuel.reCash = kRefuelPrice;
  fuel.fuelGauge = &picture(w, dash, "FuelGauge", "fuel_bar");
  OfferPanel dry = offerPanel(w, canvas, "OutOfFuelPanel", "Out of fuel!", kRefuelPrice);
  fuel.fuelPanel = dry.panel;
  fuel.refillWithCoinsButton = dry.coins;
  fuel.refillWithAdButton = dry.ad;
  fuel.notEnoughCoinsText = dry.notEnough;
  hud.fuelTank = &fuel;

  // The ramp: one launch slope, moved and shown in front of the car.
  auto& ramp = systems.attach<JumpPlatformManager>();
  SceneObject& platform = w.createObject("JumpRamp");
  SceneObject& slope = w.createObject("Slope", &platform);
  slope.setLayer(layers::Ground);
  slope.transform().setLocalPosition({0, -0.45f, 3});
  slope.transform().setLocalRotation(Quaternion::euler(-15, 0, 0));
  slope.attach<BoxCollider>().size = {4, 0.4f, 6};
  ramp.jumpPlatformPrefab = &platform;
  ramp.triggerParticalls = &panel(w, &platform, "LaunchSparks", false);
  SceneObject& rampButton = hudButton(w, canvas, "RampBtn", "Ramp");
  ramp.jumpButton = rampButton.component<Button>();
  ramp.jumpCounterText = &counterOf(w, rampButton);
  ramp.warningText = &label(w, canvas, "RampWarning", "");
  hud.myPlayer = &ramp;

  // The spring jump: strong enough to lift the heaviest car off its wheels.
  auto& spring = systems.attach<SpringJumper>();
  spring.jumpForce = 9000;
  spring.jumpSound = "spring";
  SceneObject& springButton = hudButton(w, canvas, "SpringJumpBtn", "Jump");
  spring.springJumpButton = springButton.component<Button>();
  spring.jumpCounterText = &counterOf(w, springButton);
  hud.springJumper = &spring;

  // Nitro effects: wind and blur on the car camera, whose view a boost widens.
  if (SceneObject* cam = gm.torq_Camera.get()) {
    SceneObject& wind = w.createObject("WindEffect", cam);
    wind.setActive(false);
    gm._carNosEffect.windEffect = &wind;
    auto& blur = cam->attach<BlurFilter>();
    blur.setEnabled(false);
    gm._carNosEffect.blurEffect = &blur;
  }
  gm._carNosEffect.mainCamera = gm._carCamera;
  gm._carNosEffect.count = 2;  // refills before the rewarded one is offered
}

void buildBikeReset(GameplaySceneParts& parts) {
  World& w = parts.world;
  SceneObject* rig = parts.manager.bikeCameraObject.get();
  if (!rig) return;
  auto& reset = rig->attach<MotorbikeReset>();
  SceneObject& b = hudButton(w, parts.bikeCanvas, "ResetBtn", "Reset");
  reset.resetButton = b.component<Button>();
  reset.resetCounterText = &counterOf(w, b);
}

void buildSummoning(GameplaySceneParts& parts) {
  World& w = parts.world;
  gameManager& gm = parts.manager;
  SceneObject& canvas = parts.characterCanvas;
  SceneObject& spawnerObject = w.createObject("VehicleSpawner", &canvas);
  auto& spawner = spawnerObject.attach<NewCarSpawnerManager>();
  spawner.player = gm.striderObject;
  spawner.groundLayer = layers::mask(layers::Ground) | layers::mask(layers::Default) | layers::mask(layers::Water);
  if (SceneObject* cam = gm.torq_Camera.get()) spawner.cameraController = cam->component<Torq_Camera>();
  for (const Template& car : gm.allCars) spawner.carPrefabs.push_back(parked(car));

  SceneObject* parkedBike = w.findPath("City/ParkedBike");
  controllerObject* bikeSwap = parkedBike ? parkedBike->component<controllerObject>() : nullptr;
  if (bikeSwap) {
    Template ridden = bikeSwap->template_;
    std::string material = bikeSwap->bikeMat;
    spawner.bikePrefab = parkedBody("SummonedBike", "HeavyBike", {0.6f, 1.1f, 2.1f}, 220,
                                    [ridden, material](SceneObject&, controllerObject& swap) {
                                      swap.template_ = ridden;
                                      swap.bikeMat = material;
                                    });
  }
  Ref<SceneObject> flying = gm.helicopterController;
  spawner.helicopterPrefab = parkedBody("SummonedHelicopter", "Helicopter", {3, 2.6f, 9}, 1500,
                                        [flying](SceneObject&, controllerObject& swap) { swap.templateObject = flying; });

  // The panel, opened from the on-foot HUD.
  SceneObject& panelObject = panel(w, &canvas, "SummonPanel", false);
  auto& opener = panelObject.attach<DestrOnNoHealth>();
  spawner.carSelectionPanel = &panelObject;
  button(w, canvas, "SummonBtn", opener, "ActivateMe", {}, "Summon");
  for (std::size_t i = 0; i < playerCarModels().size(); ++i)
    button(w, panelObject, "Car" + std::to_string(i), spawner, "SpawnCarPrefab", {static_cast<int>(i)},
           playerCarModels()[i].name);
  button(w, panelObject, "Bike", spawner, "SpawnBike", {}, "Motorbike");
  alsoOnClick(*panelObject.children().back(), spawner, "DisableCarPanel");
  button(w, panelObject, "Helicopter", spawner, "SpawnHelicopter", {}, "Helicopter");
  alsoOnClick(*panelObject.children().back(), spawner, "DisableCarPanel");
  button(w, panelObject, "Close", spawner, "DisableCarPanel", {}, "Close");
  Text& warning = label(w, canvas, "SummonWarning", "");
  warning.sceneObject().setActive(false);
  spawner.warningText = &warning;

  // A random car beside the player, for a rewarded ad; it takes the place of the player's own car.
  if (SceneObject* character = gm.striderObject.get()) {
    auto& random = character->attach<randomCarSpawn>();
    for (const Template& car : gm.allCars) random.carPrefab.push_back(parked(car));
    random.spawnRadius = 8;
    random.obstacleLayer = layers::mask(layers::Default) | layers::mask(layers::PlayerCar) |
                           layers::mask(layers::TorqVehicle);
    random.offSet = {0, 1.5f, 0};
    button(w, canvas, "RandomCarBtn", random, "watchVideo", {}, "Free car");
  }
}

// The teleporter volume with its respawn point, and its panel on the HUD.
void buildTeleporter(GameplaySceneParts& parts) {
  World& w = parts.world;
  SceneObject& volume = w.createObject("Teleporter", &parts.city);
  volume.transform().setPosition(L::kTeleporter);
  auto& box = volume.attach<BoxCollider>();
  box.size = {12, 3, 12};
  box.isTrigger = true;
  auto& teleporter = volume.attach<Torq_Teleporter>();
  SceneObject& point = w.createObject("RespawnPoint", &parts.city);
  point.transform().setPosition(L::kRespawnPoint);
  teleporter.spawnPoint = &point;

  SceneObject& ui = panel(w, &parts.hud, "RespawnCanvas");
  ui.attach<Canvas>().setSortingOrder(5);
  auto& manager = ui.attach<TeleporterUIManager>();
  SceneObject& p = panel(w, &ui, "RespawnPanel", false);
  label(w, p, "Title", "Respawning...");
  manager.respawnPanel = &p;
  manager.fillerImage = &picture(w, p, "Filler", "respawn_bar", 0);
  manager.respawnButton = hudButton(w, p, "RespawnBtn", "Respawn now").component<Button>();
  manager.showHideBigBanner = &p.attach<ShowHideBigBanner>();
}

// A magnetic pad sunk into the ground, and a crate that it holds down and upright.
void buildMagnet(GameplaySceneParts& parts) {
  World& w = parts.world;
  SceneObject& pad = w.createObject("MagneticPad", &parts.city);
  pad.setLayer(kMagneticLayer);
  pad.transform().setPosition(L::kMagneticPad + Vector3{0, -0.05f, 0});
  pad.attach<BoxCollider>().size = {14, 0.2f, 14};
  SceneObject& crate = w.createObject("MagnetCrate", &parts.city);
  crate.transform().setPosition(L::kMagneticPad + Vector3{0, 3, 0});
  crate.attach<BoxCollider>().size = {1, 1, 1};
  crate.attach<Body>().mass = 20;
  crate.attach<MagneticPlayer>().magneticLayer = layers::mask(kMagneticLayer);
}

// The on-foot backflip: the button starts it, and the flip's length later ends it.
void buildBackflip(GameplaySceneParts& parts) {
  constexpr float kFlipSeconds = 1.2f;
  World& w = parts.world;
  gameManager& gm = parts.manager;
  SceneObject* character = gm.striderObject.get();
  if (!character) return;
  auto& anim = character->attach<Animation>();
  anim.addClip("BackFlip", kFlipSeconds);
  auto& flip = character->attach<BackFlip>();
  if (SceneObject* rig = gm.striderCamera.get()) flip.striderCamera = rig->component<ThirdPersonCamera>();
  SceneObject& b = button(w, parts.characterCanvas, "BackflipBtn", flip, "StartBackflip", {}, "Backflip");
  alsoOnClick(b, anim, "playClip", {std::string("BackFlip")});
  Ref<BackFlip> flipRef(&flip);
  b.component<Button>()->onClick().addListener([flipRef] {
    if (flipRef) flipRef->callLater("EndBackflip", kFlipSeconds);
  });
}

// The ground's edge: whoever leaves the world is set back on the ring roads.
void buildWorldEdge(GameplaySceneParts& parts) {
  auto& edge = parts.city.attach<WorldEdge>();
  edge.halfSize = L::kGroundHalfSize;
  if (TrafficSpawner* traffic = parts.manager.trafficSpawner.get()) edge.roads = traffic->routes;
}

}  // namespace

void equipPlayerVehicle(SceneObject& vehicle, const std::string& carID) {
  vehicle.attach<DamgerOnMyCar>().carID = carID;
  vehicle.attach<FuelTank>().carID = carID;
  if (auto* addOns = vehicle.component<Torq_AddOns>()) addOns->nos = &vehicle.attach<Torq_Nos>();
}

void buildVehicleSystems(GameplaySceneParts& parts) {
  buildDrivingHud(parts);
  buildBikeReset(parts);
  buildSummoning(parts);
  buildTeleporter(parts);
  buildMagnet(parts);
  buildBackflip(parts);
  buildWorldEdge(parts);
}

}  // namespace cd
