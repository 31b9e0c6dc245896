// The walking character's abilities and their buttons, the gun panel and the shooting controls,
// the dog, the pedestrians of the west side, the boost zone on the west road, and the movers.
#include <iterator>

#include "character/abilities.h"
#include "character/dog_controller.h"
#include "character/movers.h"
#include "character/pedestrians.h"
#include "character/weapons.h"
#include "gameplay/game_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/character.h"
#include "platform/packages/character_ai.h"
#include "platform/packages/navigation.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "scenes/gameplay_scene.h"
#include "scenes/story_layout.h"
#include "scenes/ui_builder.h"
#include "world/scene_utilities.h"

namespace cd {

using namespace ui_builder;
namespace S = story_layout;

namespace {

// A hint over a button, hidden until its component shows it.
SceneObject& hint(World& w, SceneObject& parent, const std::string& name, const std::string& text) {
  SceneObject& o = w.createObject(name, &parent);
  o.attach<Text>().setText(text);
  o.setActive(false);
  return o;
}

// Makes a bare, inactive child with no picture or renderer of its own. The component that receives
// it gets an object to switch on and off, which is how the glowing hand, the wind, the trails and
// the held guns all start out hidden.
SceneObject& effectObject(World& w, SceneObject& parent, const std::string& name) {
  SceneObject& o = w.createObject(name, &parent);
  o.setActive(false);
  return o;
}

// A button that shows or hides an object by code (a panel's open and close).
SceneObject& toggleButton(World& w, SceneObject& parent, const std::string& name, Ref<SceneObject> target,
                          bool show, const std::string& caption) {
  SceneObject& o = w.createObject(name, &parent);
  // The listener outlives this call, so it captures a Ref and not a pointer.
  o.attach<Button>().onClick().addListener([target, show] { setActive(target, show); });
  o.attach<Image>();
  label(w, o, "Label", caption);
  return o;
}

struct Gun {
  const char* name;
  int damage;
  float range;
  float fireInterval;
};
// A gun's row number is its identity throughout buildWeapons: the inventory id, the number given
// to setGunID, the place of its picture and the item number of its lock. Row 0 is also the one
// offered without an ad, so reordering the rows changes which gun is free.
constexpr Gun kGuns[] = {
    {"Pistol", 25, 60, 0.4f},
    {"Rifle", 34, 120, 0.15f},
    {"Shotgun", 60, 30, 0.9f},
    {"Sniper", 100, 250, 1.5f},
};

// A template is a function that builds a fresh object in the world it is handed, so nothing exists
// until a component calls it. The impact removes itself after its set time.
Template impactTemplate() {
  return [](World& w) -> SceneObject& {
    SceneObject& o = w.createObject("PunchImpact");
    o.attach<Renderer>().size = {0.6f, 0.6f, 0.6f};
    o.attach<DestroyAfterTime>().time = 1.f;
    return o;
  };
}

// The drawn size, 0.24, is twice the collider's radius of 0.12, so the ball looks as big as it
// collides; change the two together. Unlike the other effect templates it carries no
// DestroyAfterTime.
Template ballTemplate() {
  return [](World& w) -> SceneObject& {
    SceneObject& o = w.createObject("Ball");
    auto& rb = o.attach<Body>();
    rb.mass = 1.f;
    rb.drag = 0.4f;
    o.attach<SphereCollider>().radius = 0.12f;
    o.attach<Renderer>().size = {0.24f, 0.24f, 0.24f};
    return o;
  };
}

Template knockedDownTemplate() {
  return [](World& w) -> SceneObject& {
    SceneObject& o = w.createObject("KnockedDown");
    o.attach<Renderer>().size = {0.6f, 0.3f, 1.8f};
    o.attach<DestroyAfterTime>().time = 30.f;
    return o;
  };
}

// A pedestrian: a peaceful melee character walking its area, with a body to be seen and a volume
// that vehicles run into.
Template pedestrianTemplate(int variant) {
  // The variant is captured by value because the template runs long after this function has
  // returned.
  return [variant](World& w) -> SceneObject& {
    SceneObject& root = w.createObject("Pedestrian");
    root.setTag("Pedestrian");
    root.setLayer(layers::Enemy);
    auto& agent = root.attach<NavMeshAgent>();
    agent.speed = 1.3f;
    auto& ai = root.attach<MeleeAI>();
    ai.targetTag = "";  // pedestrians go for nobody
    // Variant 0 patrols at 1.1 and variant 1 at 1.3, which is the speed set on the agent above.
    ai.patrolSpeed = 1.1f + 0.2f * static_cast<float>(variant);
    ai.maxHealth = 50;
    // As a trigger the volume reports a vehicle without stopping it. Its centre is at half its
    // height, so it stands on the root's origin, and at 0.9 across it is wider than the visible
    // body's 0.5.
    auto& volume = root.attach<BoxCollider>();
    volume.isTrigger = true;
    volume.size = {0.9f, 1.8f, 0.9f};
    volume.center = {0, 0.9f, 0};
    root.attach<SpawnOnDemand>().spawnTemplate = knockedDownTemplate();
    SceneObject& body = w.createObject("Body", &root);
    body.setLayer(layers::Enemy);
    auto& look = body.attach<Renderer>();
    look.size = {0.5f, 1.8f, 0.4f};
    look.center = {0, 0.9f, 0};
    look.material = variant == 0 ? "pedestrian_blue" : "pedestrian_green";
    auto& self = root.attach<DestroySceneObject>();
    self.myRoot = &root;
    self.myBody = &look;
    return root;
  };
}

// Sets up the punch and the sprint on one shared Animation and adds their buttons to the character
// canvas. Later steps depend on what is left here: buildWeapons finds PunchBtn and SprintBtn by
// name, and buildDog looks up the animation that has the BallThrow clip. Renaming any of these
// means changing those lookups as well.
void buildAbilities(GameplaySceneParts& parts, SceneObject& character, ThirdPersonCamera* camera) {
  World& w = parts.world;
  auto& animator = character.attach<Animation>();
  animator.addClip("Idle", 1.f, true);
  animator.addClip("SuperPunch", 1.2f);
  animator.addClip("BallThrow", 0.7f);
  animator.playOnTrigger("SuperPunch", "SuperPunch");
  animator.playOnTrigger("BallThrow", "BallThrow");

  // The punch: its impact frame comes 0.5 s into the clip.
  // The character carries the backflip's animation too: each ability is given the one it drives.
  auto& punch = character.attach<SuperPunch>();
  punch.playerAnimator = &animator;
  punch.impactEffect = impactTemplate();
  punch.handObject = &effectObject(w, character, "GlowingHand");
  // The field takes a layer mask, not a layer number, hence the conversion.
  punch.trafficLayer = layers::mask(layers::TorqVehicle);
  SceneObject& punchBtn = button(w, parts.characterCanvas, "PunchBtn", punch, "PerformSuperPunch", {}, "Punch");
  punch.punchButton = punchBtn.component<Button>();
  punch.AdText = &hint(w, punchBtn, "AdText", "AD");
  // The impact is tied to the clip's time and not to the button press. At 0.5 s of a 1.2 s clip,
  // 0.7 s of the swing is still to come; if the clip is retimed, this moment has to move with it.
  animator.addEvent("SuperPunch", 0.5f, &punch, "SpawnEffect");

  // The sprint: held down it runs, let go it stops.
  auto& sprint = character.attach<FastRun>();
  sprint.playerAnim = &animator;
  sprint.RunningSpeed = 12;
  sprint.windEffect = &effectObject(w, character, "Wind");
  sprint.Trail1 = &effectObject(w, character, "Trail1");
  sprint.Trail2 = &effectObject(w, character, "Trail2");
  // The camera may be null, in which case no blur is built and sprint.blurEffect stays unset. The
  // filter starts disabled so that the picture is clear until something turns it on.
  if (camera) {
    auto& blur = camera->sceneObject().attach<BlurFilter>();
    blur.setEnabled(false);
    sprint.blurEffect = &blur;
  }
  SceneObject& sprintBtn = w.createObject("SprintBtn", &parts.characterCanvas);
  // Bound to press and release separately, because a click arrives only as one event and could not
  // tell the sprint when the finger lifts.
  auto& sprintButton = sprintBtn.attach<Button>();
  sprintButton.onPointerDown().bind(&sprint, "Run", {true});
  sprintButton.onPointerUp().bind(&sprint, "Run", {false});
  sprintBtn.attach<Image>();
  label(w, sprintBtn, "Label", "Sprint");
  sprint.staminaBar = &picture(w, sprintBtn, "Stamina", "stamina_bar");
  sprint.ADText = &hint(w, sprintBtn, "ADText", "AD");
}

// Fills the gun inventory, then builds the shooting controls and the gun panel around it. It must
// run after buildAbilities, whose buttons it looks up. The character must already carry a
// ShooterManager, since the aim button is bound to it directly; without an ItemManager the
// controls are simply not hooked to equipping.
void buildWeapons(GameplaySceneParts& parts, SceneObject& character) {
  World& w = parts.world;
  auto& weapons = character.attach<shootingItemManager>();
  auto* items = character.component<ItemManager>();
  auto* shooter = character.component<ShooterManager>();
  weapons.inventoryManager = items;
  SceneObject& held = w.createObject("Guns", &character);
  for (int i = 0; i < static_cast<int>(std::size(kGuns)); ++i) {
    InventoryItem gun;
    gun.id = i;
    gun.name = kGuns[i].name;
    gun.damage = kGuns[i].damage;
    gun.range = kGuns[i].range;
    gun.fireInterval = kGuns[i].fireInterval;
    // Each gun's object hangs under "Guns" and starts inactive, so the character begins with no
    // gun showing.
    gun.heldObject = &effectObject(w, held, kGuns[i].name);
    weapons.itemListData.push_back(gun);
  }

  SceneObject& canvas = parts.characterCanvas;
  // Both lookups go by path on the character canvas, so they rely on the object names given in
  // buildAbilities.
  weapons.fastRun = w.findPath(canvas.path() + "/SprintBtn");
  weapons.SuperPunch = w.findPath(canvas.path() + "/PunchBtn");

  // The shooting controls, up while a gun is in hand.
  SceneObject& controls = panel(w, &canvas, "ShootingControls", false);
  SceneObject& fireBtn = w.createObject("FireBtn", &controls);
  fireBtn.attach<Button>();
  fireBtn.attach<Image>();
  fireBtn.attach<newButton>();
  auto& fire = fireBtn.attach<FireButton>();
  fire.shooter = shooter;
  fireBtn.component<Button>()->onClick().bind(&fire, "fire");
  label(w, fireBtn, "Label", "Fire");
  auto& aim = controls.attach<AimController>();
  aim.shooterManager = shooter;
  SceneObject& aimBtn = button(w, controls, "AimBtn", *shooter, "setAlwaysAiming", {true}, "Aim");
  // A second action on the same click: the button both turns aiming on and calls showAD.
  alsoOnClick(aimBtn, aim, "showAD");
  button(w, controls, "AimOffBtn", aim, "AimFalse", {}, "Hip");
  button(w, controls, "PutAwayBtn", weapons, "unEquip", {}, "Put away");
  // The handlers below are stored in the item manager and run long after this function, so they
  // share a Ref to the controls.
  Ref<SceneObject> controlsRef(&controls);
  if (items) {
    items->onEquipItem = [controlsRef](int area, const InventoryItem&) {
      // Only area 0 counts here; equipping or unequipping in another area leaves the controls as
      // they are.
      if (area == 0) setActive(controlsRef, true);
    };
    items->onUnequipItem = [controlsRef](int area, const InventoryItem&) {
      if (area == 0) setActive(controlsRef, false);
    };
  }

  // The gun panel: a slot per gun, the pistol free and the others behind a rewarded ad each; the
  // chosen gun's picture shows on the gun button once the panel closes.
  SceneObject& gunBtn = w.createObject("GunBtn", &canvas);
  gunBtn.attach<Button>();
  gunBtn.attach<Image>();
  label(w, gunBtn, "Label", "Guns");
  SceneObject& gunPanel = panel(w, &canvas, "GunPanel", false);
  Ref<SceneObject> panelRef(&gunPanel);
  gunBtn.component<Button>()->onClick().addListener([panelRef] { setActive(panelRef, true); });
  auto& chosen = gunPanel.attach<gunID>();
  for (int i = 0; i < static_cast<int>(std::size(kGuns)); ++i) {
    Image& pic = picture(w, gunBtn, std::string("GunPicture") + std::to_string(i), std::string("gun_") + kGuns[i].name);
    pic.sceneObject().setActive(false);
    // Filled in the order of kGuns, so the index of a picture equals the number that setGunID is
    // given.
    chosen.allImages.emplace_back(&pic.sceneObject());

    SceneObject& slot = w.createObject(std::string("Gun") + std::to_string(i), &gunPanel);
    auto& slotButton = slot.attach<Button>();
    slot.attach<Image>().setSprite(std::string("gun_") + kGuns[i].name);
    label(w, slot, "Label", kGuns[i].name);
    // Choosing a gun means the same three things whether it is free or locked: equip it, record
    // its number and close the panel. Only the event that sets them off differs. The reference
    // captures are fine because choose is called within this same pass of the loop; the listener
    // it adds outlives the pass and therefore copies panelRef.
    auto choose = [&](UiEvent<>& event) {
      event.bind(&weapons, "equipGun", {i});
      event.bind(&chosen, "setGunID", {i});
      event.addListener([panelRef] { setActive(panelRef, false); });
    };
    // The pistol's own click makes the choice, and the continue skips the lock, the overlay and
    // the ad below.
    if (i == 0) {
      choose(slotButton.onClick());
      continue;
    }
    auto& lock = slot.attach<rewardVideo>();
    lock.itemNum = i;
    SceneObject& overlay = w.createObject("Lock", &slot);
    overlay.attach<Image>().setSprite("lock");
    label(w, overlay, "Label", "Watch an ad to unlock");
    lock.locked = &overlay;
    // For a locked gun the choice hangs on the lock's rewardFunction, while the slot's click only
    // calls watchVideo. Binding the choice to the click as well would equip the gun without the
    // ad.
    choose(lock.rewardFunction);
    slotButton.onClick().bind(&lock, "watchVideo");
  }
  toggleButton(w, gunPanel, "Close", panelRef, false, "Close");
}

// Gives the game manager's dog a look, a bark and its controller, then adds the throw button. With
// no dog object it builds none of this. It must come after buildAbilities, which supplies the
// BallThrow clip, and after buildWeapons, which attaches the component that is handed the button.
void buildDog(GameplaySceneParts& parts, SceneObject& character) {
  World& w = parts.world;
  gameManager& gm = parts.manager;
  SceneObject* dogObject = gm.dogPlayer.get();
  if (!dogObject) return;
  auto& look = dogObject->attach<Renderer>();
  look.size = {0.4f, 0.6f, 0.9f};
  look.material = "dog";
  auto& dogAnimator = dogObject->attach<Animation>();
  dogAnimator.addClip("Idle", 1.f, true);
  auto& bark = dogObject->attach<AudioSource>();
  bark.setClip("bark", 0.4f);
  auto& dog = dogObject->attach<dogController>();
  dog.player = &character;
  // Looked up by clip because the character carries more than one animation; this picks the one
  // that knows the throw.
  dog.playerAnim = animationWithClip(character, "BallThrow");
  dog.dogAnimator = &dogAnimator;
  dog.dogSound = &bark;
  dog.ballTemplate = ballTemplate();
  gm._dogController = &dog;

  SceneObject& throwBtn = button(w, parts.characterCanvas, "BallThrowBtn", dog, "ballThrowing", {}, "Ball");
  if (auto* weapons = character.component<shootingItemManager>()) weapons->DogBallThrow = &throwBtn;
}

void buildPedestrians(GameplaySceneParts& parts, SceneObject& character) {
  World& w = parts.world;
  // The west side's pavements and squares are walkable.
  NavMesh::of(w).addRectangle(S::kDistrictCentre, {S::kDistrictSize.x, S::kDistrictSize.z});

  // The district stays active and watches for the player, while the spawner is a child that can be
  // switched off. Putting PlayerInsideArea on the spawner itself would switch off the watcher
  // together with its target.
  SceneObject& district = w.createObject("PedestrianDistrict");
  district.transform().setPosition(S::kDistrictCentre);
  SceneObject& spawnerObject = w.createObject("PedestrianSpawner", &district);
  SceneObject& walk = w.createObject("PedestrianWalk", &district);
  auto& area = walk.attach<WaypointArea>();
  area.randomOrder = true;
  // Eight points form a square ring 80 out from the middle, and the ninth is the middle itself, so
  // random order also sends walkers across the square.
  for (Vector3 p : {Vector3{-80, 0, -80}, Vector3{0, 0, -80}, Vector3{80, 0, -80}, Vector3{80, 0, 0},
                    Vector3{80, 0, 80}, Vector3{0, 0, 80}, Vector3{-80, 0, 80}, Vector3{-80, 0, 0}, Vector3{0, 0, 0}})
    area.waypoints.push_back({p, 2.f});
  // A root of its own, outside the district, so that switching the spawner off does not switch off
  // the people gathered here.
  SceneObject& people = w.createObject("Pedestrians");
  auto& spawner = spawnerObject.attach<CreateAI>();
  spawner.pedestrianTemplates = {pedestrianTemplate(0), pedestrianTemplate(1)};
  spawner.player = &character;
  spawner.WaypointArea = &area;
  spawner.aiParent = &people;
  auto& inside = district.attach<PlayerInsideArea>();
  inside.target = &spawnerObject;
  inside.size = S::kDistrictSize;
  spawnerObject.setActive(false);  // until the player comes by
}

void buildMovers(GameplaySceneParts& parts) {
  World& w = parts.world;
  // The boost zone across the west road: inside it the car's nitro is held down.
  SceneObject& zone = w.createObject("BoostZone", &parts.city);
  zone.transform().setPosition(S::kBoostZone);
  auto& volume = zone.attach<BoxCollider>();
  volume.isTrigger = true;
  volume.size = {10, 4, 4};
  auto& boost = zone.attach<NoseTriggerZone>();
  // Relies on the car canvas already having a child named "Nitro"; without one the zone is still
  // built, but its controller stays unset.
  if (SceneObject* nitro = w.findPath(parts.carCanvas.path() + "/Nitro"))
    boost.torq_UIController = nitro->component<Torq_UIController>();
  boost.particleParent = &parts.carCanvas;
  // The effect is a screen picture, so its parent is the car canvas and not the zone. It lasts two
  // seconds and then destroys itself.
  boost.effect = [](World& world) -> SceneObject& {
    SceneObject& e = world.createObject("BoostEffect");
    e.attach<UiRect>();
    e.attach<Image>().setSprite("speed_lines");
    e.attach<DestroyAfterTime>().time = 2.f;
    return e;
  };

  // A delivery cart going up and down the pavement, and a watchman who turns to the player's car.
  SceneObject& a = w.createObject("CartStop A", &parts.city);
  a.transform().setPosition(S::kCartA);
  SceneObject& b = w.createObject("CartStop B", &parts.city);
  b.transform().setPosition(S::kCartB);
  SceneObject& cart = w.createObject("DeliveryCart", &parts.city);
  // Starts exactly on stop A, one end of the path the mover is given.
  cart.transform().setPosition(S::kCartA);
  cart.attach<Renderer>().size = {1.2f, 1.2f, 2.f};
  auto& mover = cart.attach<MovePlayer>();
  mover.pointA = &a;
  mover.pointB = &b;
  SceneObject& watchman = w.createObject("Watchman", &parts.city);
  watchman.transform().setPosition(S::kWatchman);
  watchman.attach<Renderer>().size = {0.5f, 1.8f, 0.4f};
  watchman.attach<playerLook>();
}

}  // namespace

// Runs the builders in the order they need: abilities first, then weapons, which look up the
// ability buttons, then the dog, which uses both. Without a character nothing is built, not even
// the pedestrians and the movers. A missing controller is tolerated and costs only the sprint's
// blur.
void buildCharacterAbilities(GameplaySceneParts& parts) {
  SceneObject* character = parts.manager.striderObject.get();
  if (!character) return;
  auto* controller = character->component<ThirdPersonController>();
  ThirdPersonCamera* camera = controller ? controller->camera.get() : nullptr;
  buildAbilities(parts, *character, camera);
  buildWeapons(parts, *character);
  buildDog(parts, *character);
  buildPedestrians(parts, *character);
  buildMovers(parts);
}

}  // namespace cd
