// The vehicle physics package ("Torq"): a car controller over Bullet's raycast vehicle and the parts
// the game configures and reads (engine, clutch, gearbox, differential, axles, stability aids, lights,
// add-ons, replay recorder, skid marks, camera, on-screen controls, settings).
//
// A car is a tree: the root carries the Body, a BoxCollider, the controller and its parts; each
// wheel is a child with a Torq_Wheel. buildCar() makes one from a CarBlueprint.
//
// Each physics step the controller reads its inputs, runs the drivetrain (engine -> clutch -> gearbox
// -> differential -> powered wheels), the brakes, the steering and the stability aids, and hands the
// forces to Bullet. Each frame the wheels report ground contact and lay skid marks.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/physics_components.h"
#include "platform/operations.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace cd {

class Camera;
class Torq_CarController;
class Torq_Camera;
class World;

// Handling of a behaviour preset (index 0 normal, 1 drift).
struct Torq_BehaviorType {
  std::string name;
  float frontGrip = 1.f;        // multiplies each front wheel's friction
  float rearGrip = 1.f;         // multiplies each rear wheel's friction
  float steeringSensitivity = 6.f;  // how fast the wheels follow the steer input, per second
  float highSpeedSteerFactor = 0.4f;  // share of the steer angle left at 200 km/h
  bool ESP = true, ABS = true, TCS = true;
  float counterSteering = 0.f;  // 0..1, the front wheels turn into a slide by themselves
};

enum class Torq_MobileControllerType { TouchScreen = 0, SteeringWheel = 1, Gyro = 2 };

// The package's settings for one simulation (`Torq_Settings::of(world)`).
class Torq_Settings {
 public:
  static Torq_Settings& of(World& world);

  Torq_MobileControllerType mobileControllerType = Torq_MobileControllerType::TouchScreen;
  bool mobileControllerEnabled = true;
  bool disableUIWhenNoPlayerVehicle = true;
  bool useNewInputSystem = true;  // the input mode: which UI event receiver the HUD shows

  std::vector<Torq_BehaviorType> behaviorTypes{
      {"Normal", 1.f, 1.f, 6.f, 0.4f, true, true, true, 0.f},
      {"Drift", 1.1f, 0.55f, 9.f, 0.6f, false, true, false, 0.5f},
  };
  int behaviorSelectedIndex() const { return behaviorIndex_; }
  // Selects a preset for every car; a bad index writes an error line and changes nothing.
  bool selectBehaviorPreset(int index);
  const Torq_BehaviorType& selectedBehavior() const { return behaviorTypes.at(std::size_t(behaviorIndex_)); }

  // --- the scene's player
  // The car the player drives: the last car whose canControl was set, or one registered directly.
  Torq_CarController* activePlayerVehicle() const;
  void registerPlayerVehicle(Torq_CarController* car) { activePlayer_ = car; }
  void deregisterPlayerVehicle() { activePlayer_.reset(); }
  Torq_Camera* activePlayerCamera() const;
  void registerPlayerCamera(Torq_Camera* cam) { activeCamera_ = cam; }

  // Every wheel of the player's car (`activePlayerVehicle`) reports its ground contact here on each
  // update (after the car's own hook, if it has one). The game hides its get-out button while a
  // wheel is in the air.
  std::function<void(bool grounded)> onWheelGroundContact;

  // The HUD tells the package that its UI has appeared or gone.
  std::vector<std::function<void()>> onUIEnabled, onUIDisabled;
  void raiseUIEnabled() const;
  void raiseUIDisabled() const;

  explicit Torq_Settings(World& w) : world_(&w) {}

 private:
  World* world_;
  int behaviorIndex_ = 0;
  Ref<Torq_CarController> activePlayer_;
  Ref<Torq_Camera> activeCamera_;
};

// Base of every part of a car: it finds the car's controller.
class Torq_VehicleComponent : public Component {
  CD_COMPONENT(Torq_VehicleComponent)
 public:
  Torq_CarController* carController() const {
    if (Torq_CarController* car = car_.get()) [[likely]]
      return car;
    return findCarController();
  }
  // The package reloads a car's parts after a transport or a reset.
  virtual void Reload() {}

 private:
  Torq_CarController* findCarController() const;
  mutable Ref<Torq_CarController> car_;
};

class Torq_Engine : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Engine)
 public:
  float minEngineRPM = 800.f;
  float maxEngineRPM = 7000.f;
  float maximumTorqueAtRPM = 4500.f;
  float maximumTorqueAsNM = 300.f;
  float engineInertia = 0.3f;   // seconds for the RPM to follow the load
  float engineFriction = 0.2f;  // share of the peak torque lost as engine braking at maximum RPM
  float engineRPM = 800.f;
  // Applied to the torque the engine next produces; then it returns to 1 by itself.
  float torqueMultiplier = 1.f;

  bool engineRunning() const;
  void startEngine();
  void killEngine();
  // Torque at full throttle at an RPM, before the multiplier: a curve peaking at maximumTorqueAtRPM.
  float torqueAt(float rpm) const;
  // One step: the RPM follows `targetRPM`; returns the torque produced (N·m, negative when braking).
  float produce(float throttle, float targetRPM, float dt);
  void Reload() override { torqueMultiplier = 1.f; }
};

class Torq_Clutch : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Clutch)
 public:
  float clutchInertia = 0.25f;  // seconds to engage fully
  float clutchInput = 1.f;      // 0 disengaged .. 1 engaged
  float lockRatio = 1.f;        // how far the engine is held to the wheels (slips at walking pace)
  // Engages as the driven side reaches the engine's idle; disengaged while shifting.
  void step(float drivenRPM, float idleRPM, bool shifting, float dt);
};

class Torq_Gearbox : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Gearbox)
 public:
  std::vector<float> gearRatios{4.35f, 2.5f, 1.66f, 1.23f, 1.f, 0.85f};
  float reverseRatio = 3.6f;
  float shiftUpRPM = 6500.f;
  float shiftDownRPM = 3500.f;
  float shiftingTime = 0.2f;
  bool automatic = true;
  int currentGear = 0;  // 0-based forward gear
  bool shiftingNow = false;

  float ratio(int direction) const;
  void shiftUp();
  void shiftDown();
  // Automatic shifting by the engine's RPM.
  void step(float engineRPM, float throttle, float dt);
  void Reload() override;

 private:
  float shiftTimer_ = 0;
  int targetGear_ = 0;
};

class Torq_Differential : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Differential)
 public:
  float finalDriveRatio = 3.6f;
};

// One axle: its two wheels and what they do.
class Torq_Axle : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Axle)
 public:
  bool isFront = true;
  bool isSteer = true;
  bool isPower = false;
  bool isBrake = true;
  bool isHandbrake = false;
  float maximumSteerAngle = 40.f;
  float antiRollForce = 0.f;  // N of the anti-roll bar; the stand-in suspension keeps none
  float powerMultiplier = 1.f;
  float brakeMultiplier = 1.f;
  Ref<class Torq_Wheel> leftWheel, rightWheel;
};

class Torq_Stability : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Stability)
 public:
  bool ESP = true, ABS = true, TCS = true;
  float espThreshold = 2.5f;  // m/s of rear sideways slip
  float absThreshold = 0.6f;  // wheel grip factor under which a braked wheel counts as locking
  float tcsThreshold = 0.7f;  // grip factor under which a driven wheel counts as spinning
  bool ESPEngaged = false, ABSEngaged = false, TCSEngaged = false;
};

class Torq_Lights : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Lights)
 public:
  enum class Indicators { Off, Left, Right, All };
  bool lowBeamHeadlightsOn = false;
  bool highBeamHeadlightsOn = false;
  Indicators indicatorsOn = Indicators::Off;
  bool leftIndicatorOn() const { return indicatorsOn == Indicators::Left || indicatorsOn == Indicators::All; }
  bool rightIndicatorOn() const { return indicatorsOn == Indicators::Right || indicatorsOn == Indicators::All; }
  void ToggleLowBeam() { lowBeamHeadlightsOn = !lowBeamHeadlightsOn; }
  void ToggleHighBeam() { highBeamHeadlightsOn = !highBeamHeadlightsOn; }
  void ToggleLeftIndicator();
  void ToggleRightIndicator();
  void ToggleHazardLights();
};

// The car's add-on slots. The nitro is the game's own part.
class Torq_AddOns : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_AddOns)
 public:
  Ref<Torq_VehicleComponent> nos;
};

// Records the car's motion and plays it back. Mode 0 neutral, 1 play, 2 record.
class Torq_Recorder : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Recorder)
 public:
  enum class RecorderMode { Neutral = 0, Play = 1, Record = 2 };
  struct Frame {
    Vector3 position;
    Quaternion rotation;
    Vector3 velocity, angularVelocity;
  };
  RecorderMode mode = RecorderMode::Neutral;
  std::size_t maxFrames = 50 * 120;  // two minutes of steps

  int modeIndex() const { return int(mode); }
  void Record();  // starts recording (drops the last recording); while recording, stops
  void Play();    // plays the last recording from its start; while playing, stops
  void Stop();
  const std::vector<Frame>& recording() const { return frames_; }
  std::size_t playhead() const { return playhead_; }

 protected:
  void physicsStep() override;

 private:
  std::vector<Frame> frames_;
  std::size_t playhead_ = 0;
};

class Torq_SkidmarksManager;

// A wheel: a child object of the car at its suspension top.
class Torq_Wheel : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Wheel)
 public:
  float radius = 0.35f;
  float width = 0.25f;
  float suspensionDistance = 0.3f;
  float suspensionStiffness = 30.f;
  float friction = 2.f;  // grip before the behaviour preset's multiplier
  bool drawSkid = true;  // lays skid marks
  bool isFront() const { return front_; }

  // State from the last physics step.
  bool isGrounded() const { return state_.grounded; }
  float wheelRPM() const { return state_.rpm; }
  float grip() const { return state_.skid; }
  float sidewaysSlip() const { return state_.sidewaysSpeed; }
  // How much the wheel slides: lateral slip and lost grip together (about 0 rolling, 1 and above sliding).
  float slip() const;
  int groundIndex() const { return groundIndex_; }
  int lastSkidmark() const { return lastSkid_; }
  const WheelState& state() const { return state_; }

 protected:
  void frame() override;

 private:
  friend class Torq_CarController;
  int index_ = -1;
  bool front_ = false;
  WheelState state_;
  int groundIndex_ = 0;
  int lastSkid_ = -1;
};

// A ground material as the wheels see it: which layers, and how much slide it takes to lay a mark.
struct Torq_GroundMaterial {
  std::string name;
  uint32_t layers = kAllLayers;
  float slip = 0.25f;
  bool skidmarks = true;
};

// Lays the skid marks of every car in the scene; the wheels find it as the world's instance, which
// it registers in created() (a subclass that overrides created() calls this one). The game extends it
// with its drift scoring through beforeMark() and driftOff().
class Torq_SkidmarksManager : public Component {
  CD_COMPONENT(Torq_SkidmarksManager)
 public:
  struct Mark {
    Vector3 position, normal;
    float intensity = 0, width = 0;
    int lastIndex = -1;  // the mark this one continues, or -1
  };
  std::size_t maxMarks = 1024;
  // First match by layer; a ground on no listed layer is material 0.
  std::vector<Torq_GroundMaterial> groundMaterials{{"Default", kAllLayers, 0.25f, true}};

  // Lays a mark continuing `lastIndex` and returns its index, or -1: a wheel's first call on a new
  // ground only takes note of the ground.
  int AddSkidMark(Vector3 position, Vector3 normal, float intensity, float width, int lastIndex, int groundIndex);
  // Called by each wheel, on each of its updates, that lays no mark.
  virtual void driftOff() {}

  const std::vector<Mark>& marks() const { return marks_; }
  std::size_t marksLaid() const { return laid_; }
  int groundIndexOf(int layer) const;

 protected:
  // Runs once the ground check has passed, before the mark is laid.
  virtual void beforeMark(Vector3 /*position*/, Vector3 /*normal*/, float /*intensity*/, float /*width*/,
                          int /*lastIndex*/, int /*groundIndex*/) {}
  void created() override;
  void destroyed() override;

 private:
  std::vector<Mark> marks_;
  std::size_t next_ = 0, laid_ = 0;
  int lastGround_ = 0;
};

// What the driver asks for, each 0..1 (steer -1..1, positive right).
struct Torq_Inputs {
  float throttleInput = 0, brakeInput = 0, steerInput = 0, handbrakeInput = 0, nosInput = 0;
};

class Torq_CarController : public Component {
  CD_COMPONENT(Torq_CarController)
 public:
  Torq_Inputs inputs;
  bool canControl = true;
  bool engineRunning = true;
  // Drift handling for this car on top of its behaviour preset (looser rear, quicker steering).
  bool drifting = false;
  float maxspeed = 220.f;       // km/h
  float maxBrakeTorque = 3000.f;  // N·m per wheel at full brake
  float handbrakeTorque = 6000.f;

  // Per-car ground-contact hook, called by each wheel before the world's one.
  std::function<void(bool grounded)> onWheelGroundContact;

  float speed() const;            // km/h, the body's speed
  float forwardSpeed() const;     // km/h along the chassis, negative backwards
  bool isGrounded() const;        // a wheel touches the ground
  int direction = 1;              // 1 forward, -1 reverse
  // A car set down somewhere starts in a forward gear, and a brake still held (or still easing
  // off) from before does not reverse it: only a fresh press does.
  void placeInForwardGear();
  float steerAngle() const { return steerAngle_; }
  bool isOnGroundAll() const;

  // Parts, found when the car starts (children included).
  Torq_Engine* engine() const { return engine_.get(); }
  Torq_Clutch* clutch() const { return clutch_.get(); }
  Torq_Gearbox* gearbox() const { return gearbox_.get(); }
  Torq_Differential* differential() const { return differential_.get(); }
  Torq_Axle* frontAxle() const { return front_.get(); }
  Torq_Axle* rearAxle() const { return rear_.get(); }
  Torq_Stability* stability() const { return stability_.get(); }
  Torq_Lights* lights() const { return lights_.get(); }
  Torq_AddOns* addOns() const { return addOns_.get(); }
  Torq_Recorder* recorder() const { return recorder_.get(); }
  const std::vector<Ref<Torq_Wheel>>& wheels() const { return wheels_; }
  Body* rigid() const { return rb_.get(); }
  VehicleId vehicleId() const { return vehicle_; }

  void StartEngine();
  void KillEngine();
  // Calls Reload() on every part.
  void ReloadComponents();

 protected:
  void created() override;
  void enabled() override;
  void disabled() override;
  void physicsStep() override;
  void destroyed() override;

 private:
  friend class Torq_Recorder;
  void findParts();
  void buildVehicle();
  void releaseVehicle();
  float wheelGripMultiplier(bool front) const;
  void drive(float dt);

  bool brakeHeldSincePlacement_ = false;
  Ref<Body> rb_;
  Ref<Torq_Engine> engine_;
  Ref<Torq_Clutch> clutch_;
  Ref<Torq_Gearbox> gearbox_;
  Ref<Torq_Differential> differential_;
  Ref<Torq_Axle> front_, rear_;
  Ref<Torq_Stability> stability_;
  Ref<Torq_Lights> lights_;
  Ref<Torq_AddOns> addOns_;
  Ref<Torq_Recorder> recorder_;
  std::vector<Ref<Torq_Wheel>> wheels_;
  std::vector<Torq_Wheel*> liveWheels_;  // scratch of drive(): the wheels in play this step
  VehicleId vehicle_;
  int builtBehavior_ = -1;
  bool builtDrifting_ = false;
  float steerAngle_ = 0;
  bool couldControl_ = false;
};

// Teleports a car to a pose and stops it: no velocity, the engine at idle, parts reloaded.
void Torq_Transport(Torq_CarController& car, Vector3 position, Quaternion rotation);

// --- UI and camera

// An on-screen driving button, next to a Button (or any UIBehaviour) on the same object:
// `isPressing` follows the pointer on it; `input` eases toward it. Hiding the button lets go.
class Torq_UIController : public Component {
  CD_COMPONENT(Torq_UIController)
 public:
  bool isPressing = false;
  float input = 0;
  float sensitivity = 5.f;  // per second
  float gravity = 5.f;      // per second, back to 0

 protected:
  void created() override;
  void disabled() override;
  void frame() override;
};

// A steering wheel control: dragging turns it, letting go returns it to the centre.
class Torq_SteeringWheel : public UIBehaviour {
  CD_COMPONENT(Torq_SteeringWheel)
 public:
  float maximumSteeringAngle = 270.f;
  float resetBackSpeed = 400.f;  // degrees per second
  float degreesPerPixel = 0.75f;  // how far a drag turns it
  float angle() const { return angle_; }
  float input() const { return angle_ / maximumSteeringAngle; }

 protected:
  void handleDrag(const PointerEventData& d) override;
  void frame() override;

 private:
  float angle_ = 0;
};

// Feeds the active player vehicle from the on-screen controls, by the settings' mobile control type,
// and shows the steering controls of that type: the left and right buttons for the touch screen,
// the steering wheel for the wheel, neither for tilt.
class Torq_MobileInputs : public Component {
  CD_COMPONENT(Torq_MobileInputs)
 public:
  Ref<Torq_UIController> gas, brake, left, right, handbrake, nos;
  Ref<Torq_SteeringWheel> steeringWheel;
  float gyroTilt = 0;  // device tilt, -1..1, read from the device each frame
  float gyroSensitivity = 2.f;
  Torq_Inputs current() const;

 protected:
  void enabled() override;
  void frame() override;

 private:
  void showSteeringControls();
};

// The vehicle camera: follows its target from behind, its field of view widening with speed.
class Torq_Camera : public Component {
  CD_COMPONENT(Torq_Camera)
 public:
  Ref<Torq_CarController> cameraTarget;
  float TPSDistance = 5.8f;
  float TPSHeight = 1.4f;
  float TPSMinimumFOV = 40.f;
  float TPSMaximumFOV = 60.f;
  float targetFieldOfView = 50.f;
  float fieldOfView() const;
  void setFieldOfView(float f);
  void SetTarget(Torq_CarController* car) { cameraTarget = car; }

 protected:
  void enabled() override;
  void afterFrame() override;
  // Each frame: the target field of view from the speed, then the camera eases toward it. The game
  // replaces this to hold the view during a boost.
  virtual void updateFieldOfView(float speedKmh);
  Camera* cam() const;

 private:
  float fov_ = 50.f;
};

// Engine sound of a car: a looping source whose pitch follows the RPM.
class Torq_Audio : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Audio)
 public:
  float minPitch = 0.8f, maxPitch = 2.f;
  Ref<SceneObject> engineSoundObject;  // carries the AudioSource; deactivating it silences the car

 protected:
  void frame() override;
};

// --- building cars

struct CarBlueprint {
  std::string name = "Car";
  Vector3 position{0, 1.2f, 0};
  Quaternion rotation;
  int layer = 13;          // the player's cars; traffic uses its own kinematic cars
  std::string tag = "Untagged";
  float mass = 1350.f;
  Vector3 bodySize{1.8f, 0.9f, 4.2f};
  float wheelbase = 2.6f, track = 1.6f;
  float wheelRadius = 0.35f;
  float wheelHeight = -0.3f;  // suspension tops, relative to the body centre
  float suspension = 0.3f;
  float friction = 2.f;
  bool frontWheelDrive = false;
  float maxTorque = 300.f;
  float maxspeed = 220.f;
  bool recorder = true;
  bool audio = true;
  SceneObject* parent = nullptr;
};

// Builds a drivable car; its hooks run once the whole tree exists.
SceneObject& buildCar(World& world, const CarBlueprint& bp);

// The driving HUD's on-screen controls: a canvas holding the buttons "Gas", "Brake", "Left", "Right",
// "Handbrake" and "NOS" (each a Button with a Torq_UIController), a "SteeringWheel", and the
// Torq_MobileInputs that feed the active player vehicle from them.
SceneObject& buildCarControls(World& world, SceneObject* parent = nullptr);

// Buttons and scripts: Torq_CarController.StartEngine / KillEngine / ReloadComponents,
// Torq_Lights.ToggleLowBeam / ToggleHighBeam / ToggleLeftIndicator / ToggleRightIndicator /
// ToggleHazardLights, Torq_Recorder.Record / Play / Stop, Torq_Gearbox.shiftUp / shiftDown,
// and the motorbike, helicopter and traffic operations.
void registerVehiclePackageOperations(OperationRegistry& registry);

}  // namespace cd
