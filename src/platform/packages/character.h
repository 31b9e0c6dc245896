// The third-person character package, headless: a walking character on a rigid body, its
// follow camera with named states, its inventory and equip areas, and its shooter manager.
//
// The character's position is at its feet; its capsule stands on it. Movement is worked out in the
// physics-step work from the inputs and the ground under the feet, by setting the body's velocity,
// so walls, slopes and other bodies are Bullet's business.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"
#include "platform/physics.h"
#include "platform/routine.h"

namespace cd {

class Camera;
class HealthController;
class ItemManager;
class Body;
class ThirdPersonCamera;
struct RaycastInfo;
class World;

struct MoveSpeed {
  float walkSpeed = 2.f;       // units per second, with walkByDefault or a light push of the stick
  float runningSpeed = 4.f;    // full stick
  float sprintSpeed = 6.f;     // full stick with the sprint input held
  float rotationSpeed = 720.f; // degrees per second the character turns toward where it goes
  bool walkByDefault = false;
};

class ThirdPersonController : public Component {
  CD_COMPONENT(ThirdPersonController)
 public:
  // --- inputs
  // Move axes, each -1..1: x to the right, y forward, taken relative to the camera's heading (to the
  // world's axes without a camera). Longer than 1 counts as 1.
  Vector2 input;
  bool sprintInput = false;
  // Asks for a jump: taken at the next physics step if the character is grounded, else dropped.
  void jump();
  // Goes along a world direction instead of the axes (its length, up to 1, sets the pace);
  // the zero vector gives the axes back.
  void setMoveDirection(Vector3 worldDirection);

  // --- settings
  MoveSpeed moveSpeed;
  // The character turns with the camera (faces the camera's heading) instead of toward where it goes.
  bool freeMovement = false;
  // No movement, turning or jumping from the inputs (cut-scenes); the body still falls.
  bool lockMovement = false;
  float jumpHeight = 1.2f;           // units the feet rise at the top of a jump
  float acceleration = 30.f;         // units per second² toward the wanted ground speed
  float airAcceleration = 5.f;       // the same in the air, while there is input
  float groundCheckDistance = 0.2f;  // how far below the feet ground still counts
  uint32_t groundLayers = kDefaultRaycastLayers;
  Ref<ThirdPersonCamera> camera;     // heading reference and the camera the scene switches

  // --- what it reports
  bool isGrounded() const { return grounded_; }
  bool isJumping() const { return jumping_; }
  bool isSprinting() const { return sprinting_; }
  // Distance from the feet down to the ground; the check distance when there is none in reach.
  float groundDistance() const { return groundDistance_; }
  Vector3 velocity() const;
  float horizontalSpeed() const;
  Vector3 forward() const { return transform().forward(); }
  // The world direction the character was last told to go (flat, length up to 1).
  Vector3 moveDirection() const { return moveDirection_; }
  Body* body() const;

 protected:
  void created() override;
  void disabled() override;
  void physicsStep() override;

 private:
  void checkGround();
  Vector3 wantedDirection() const;

  Ref<Body> body_;
  Vector3 moveDirection_;
  std::optional<Vector3> directionOverride_;
  bool jumpRequested_ = false;
  bool grounded_ = false;
  bool jumping_ = false;
  bool sprinting_ = false;
  float jumpLock_ = 0.f;  // seconds after take-off in which the ground under the feet is ignored
  float groundDistance_ = 0.f;
};

// Reads the on-foot HUD's stick into the character's move axes every frame (x to the right, y
// forward, as the stick points); put away, it leaves the character standing.
class ThirdPersonControls : public Component {
  CD_COMPONENT(ThirdPersonControls)
 public:
  std::function<Vector2()> joystick;
  Ref<ThirdPersonController> character;

 protected:
  void frame() override;
  void disabled() override;
};

// A named set of camera values; the camera eases toward the state it is switched to.
struct CameraState {
  std::string name;
  float distance = 3.f;        // behind the pivot
  float height = 1.6f;         // pivot above the target's position
  float rightOffset = 0.3f;    // shoulder offset
  float fieldOfView = 60.f;
  float minPitch = -40.f, maxPitch = 70.f;
  float smooth = 10.f;         // per second: how fast the values ease to this state's
};

// The states a character camera is given when the scene names none: "Default", "FastRun"
// (pulled back and wider for the sprint), "SuperPunch" (low and close for the punch), "Aiming".
std::vector<CameraState> defaultCameraStates();

class ThirdPersonCamera : public Component {
  CD_COMPONENT(ThirdPersonCamera)
 public:
  Ref<SceneObject> target;
  std::vector<CameraState> states = defaultCameraStates();
  float xSpeed = 1.f, ySpeed = 1.f;  // degrees per unit of look input
  uint32_t cullingLayers = kDefaultRaycastLayers;  // what pulls the camera in front of a wall
  float clipOffset = 0.2f;

  // Switches to the state of that name. An unknown name writes a warning and keeps the current
  // state; switching to the current state changes nothing.
  bool changeState(const std::string& name);
  void changeStateOp(std::string name) { changeState(name); }
  // Back to the first state (the camera set-up's default).
  void resetState();
  const CameraState& currentState() const;
  const std::string& currentStateName() const { return currentState().name; }
  bool hasState(const std::string& name) const;

  // Look input: x turns the heading, y the pitch (clamped by the state).
  void rotateCamera(float x, float y);
  float yaw() const { return yaw_; }
  float pitch() const { return pitch_; }
  void setYaw(float degrees) { yaw_ = degrees; }
  void setPitch(float degrees);
  // Heading only, the rotation a character turning with the camera takes.
  Quaternion heading() const { return Quaternion::yaw(yaw_); }
  // The values the camera is at now, on their way to the current state's.
  float distance() const { return distance_; }
  float height() const { return height_; }
  float fieldOfView() const { return fov_; }
  // Jumps to the current state's values and place at once (after a teleport).
  void snap();

 protected:
  void created() override;
  void afterFrame() override;

 private:
  void place(float dt, bool instant);

  int current_ = 0;
  CameraState fallback_{"Default"};  // stands in while the scene has emptied the state list
  float yaw_ = 0, pitch_ = 10.f;
  float distance_ = 3.f, height_ = 1.6f, right_ = 0.3f, fov_ = 60.f;
  bool placed_ = false;
};

// --- inventory

enum class ItemType { Shooter, Melee, Consumable, Other };

struct InventoryItem {
  int id = 0;
  std::string name;
  ItemType type = ItemType::Shooter;
  float equipTime = 0.5f;    // seconds the equip and unequip animations take
  int damage = 25;           // per shot or per hit
  float range = 100.f;       // shot reach
  float fireInterval = 0.2f; // seconds between shots
  // The item in the character's hand: shown while it is held, hidden otherwise. Optional.
  Ref<SceneObject> heldObject;
};

struct EquipArea {
  std::string name;
  std::vector<std::optional<InventoryItem>> slots;
  std::optional<InventoryItem> current;  // the item held from this area
  bool equipping = false;                // its equip animation is playing
  bool unequipping = false;              // its unequip animation is playing
};

class ItemManager : public Component {
  CD_COMPONENT(ItemManager)
 public:
  // What the character carries.
  std::vector<InventoryItem> items;
  // Equip areas (area 0 is the hands' weapon area); made on created when the scene sets none.
  std::vector<EquipArea> equipAreas;
  int slotsPerArea = 4;

  // Puts `item` into `slot` of `area` (adding it to `items` if it is not carried yet) and draws it.
  // With `autoEquip` (an item picked up on the way) it is only drawn when the area holds nothing.
  // With `immediate` it is in hand at once, else after its equip animation. Bad area or slot: a
  // warning and nothing else.
  void equipItemToEquipArea(int area, int slot, const InventoryItem& item, bool autoEquip = false,
                            bool immediate = false);
  // Puts away what `area` holds; with `immediate` at once, else after its animation.
  void unequipItemOfEquipArea(int area, bool immediate = false);
  // Button forms: the carried item at `index` into area 0 slot 0 with its animation, and putting
  // area 0 away at once.
  void equipInventoryItem(int index);
  void unequipArea0() { unequipItemOfEquipArea(0, true); }

  // The item held from `area` (also while it is being drawn); null when none or no such area.
  const InventoryItem* equippedItem(int area) const;
  // Held and done drawing: ready to use.
  bool isReady(int area) const;
  bool isEquipping(int area) const;
  const InventoryItem* slotItem(int area, int slot) const;

  std::function<void(int area, const InventoryItem&)> onEquipItem;    // in hand
  std::function<void(int area, const InventoryItem&)> onUnequipItem;  // put away

 protected:
  void created() override;

 private:
  EquipArea* areaAt(int area);
  const EquipArea* areaAt(int area) const;
  void finishEquip(int area);
  void finishUnequip(int area);
  Routine afterAnimation(int area, float seconds, bool equip);
  std::vector<RoutineHandle> pending_;  // per area
};

// Aiming and shooting with the shooter item held in area 0.
class ShooterManager : public Component {
  CD_COMPONENT(ShooterManager)
 public:
  bool alwaysAiming = false;
  bool aimInput = false;
  uint32_t damageLayers = kDefaultRaycastLayers;
  float aimHeight = 1.5f;  // shots leave from this far above the feet
  Ref<ItemManager> itemManager;  // the one on the same object when unset

  bool isAiming() const { return alwaysAiming || aimInput; }
  void setAlwaysAiming(bool on) { alwaysAiming = on; }
  // A shooter item is in hand and ready.
  bool canShoot() const;
  // Fires one shot if a shooter item is ready and its interval has passed: from `aimHeight` above
  // the feet toward what the middle of the character camera's view points at (along the
  // character's forward without a camera). If the first collider in the way has a health controller
  // on its object or a parent, that takes the item's damage. True when a shot left; lastHit tells
  // what it damaged, if anything.
  bool fire();
  void fireOp() { fire(); }
  // The same shot aimed at a world point instead of the view (an aim assist's choice).
  bool fireAt(Vector3 aimPoint);
  // Where shots leave from: `aimHeight` above the feet.
  Vector3 muzzle() const;
  Ref<SceneObject> lastHit() const { return lastHit_; }
  int shotsFired() const { return shots_; }

 protected:
  void created() override;

 private:
  bool takeShot();
  bool ownHit(const RaycastInfo& h) const;
  void shoot(Vector3 direction);

  double lastShot_ = -1e9;
  int shots_ = 0;
  Ref<SceneObject> lastHit_;
};

// --- building a character in one call

struct CharacterBlueprint {
  std::string name = "Character";
  Vector3 position;
  float yaw = 0;
  SceneObject* parent = nullptr;
  int layer = 0;
  float mass = 70.f;
  float capsuleRadius = 0.3f;
  float capsuleHeight = 1.8f;
  MoveSpeed moveSpeed;
  int maxHealth = 100;
  std::vector<InventoryItem> items;
  // The camera rig, a root object of its own (it is switched on and off apart from the character).
  bool withCamera = true;
  std::string cameraName = "CharacterCamera";
  std::string cameraTag = "MainCamera";
  std::vector<CameraState> cameraStates = defaultCameraStates();
};

// Builds the character tagged "Player": rigid body (rotation frozen on x and z), capsule standing on
// the position, ThirdPersonController, HealthController, ItemManager and ShooterManager; and, when
// asked, its camera rig (ThirdPersonCamera and Camera) following it, set as the controller's camera.
SceneObject& buildCharacter(World& world, const CharacterBlueprint& blueprint);

// Operations buttons and scripts may call: ThirdPersonController.jump; ThirdPersonCamera.changeState
// (text); ItemManager.equipInventoryItem (int), unequipArea0, unequipItemOfEquipArea (int, bool);
// ShooterManager.fire, setAlwaysAiming (bool); and those of the AI side (character_ai.h).
void registerCharacterPackageOperations(OperationRegistry& registry);

}  // namespace cd
