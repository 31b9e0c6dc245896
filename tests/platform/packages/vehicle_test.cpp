/*
 * Drives simulated cars through short runs at 60 frames a second and checks what comes out: speed,
 * direction, ground contact, skid marks, aids, sound and camera. Most tests share a fixture
 * holding a world with a flat ground. They build a car, let it settle on its wheels, write its
 * inputs or its body's velocity, step the world and then read the controller or its parts. The
 * ground-material test instead runs whole slides in separate worlds and compares the recordings
 * bit for bit. Inputs stay as written until a test changes them, so the order of writes and frames
 * matters.
 */
#include "platform/packages/vehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/sdk/device.h"
#include "platform/world.h"

namespace cd {
namespace {

// Counts what the wheels hand the skid-mark manager, the way the game's drift scorer sees it.
class CountingSkidmarks : public Torq_SkidmarksManager {
  CD_COMPONENT(CountingSkidmarks)
 public:
  int scored = 0, offs = 0;
  float lastIntensity = 0;
  void driftOff() override { ++offs; }

 protected:
  // Runs for marks on their way to the manager, so a test can compare this count with marksLaid().
  // Only the latest intensity is kept.
  void beforeMark(Vector3, Vector3, float intensity, float, int, int) override {
    ++scored;
    lastIntensity = intensity;
  }
};

// Holds one world per test, with a ground already in place. The world is a member, so it is
// constructed before the constructor body adds the ground to it.
class CarTest : public ::testing::Test {
 protected:
  CarTest() {
    SceneObject& g = world.createObject("ground");
    g.setLayer(layers::Ground);
    // The box is 1 m thick and centred at y = -0.5, which puts its top face at y = 0. Heights in
    // the tests are therefore heights above the ground.
    g.transform().setPosition({0, -0.5f, 0});
    g.attach<BoxCollider>().size = {600, 1, 600};
  }
  SceneObject& car(Vector3 at = {0, 1.2f, 0}, Quaternion rot = {}) {
    CarBlueprint bp;
    bp.position = at;
    bp.rotation = rot;
    return buildCar(world, bp);
  }
  Torq_CarController& ctl(SceneObject& c) { return *c.component<Torq_CarController>(); }
  // Converts simulated time to whole frames, dropping a fraction: 1.5 s at 60 fps is 90 frames. No
  // real time passes.
  void seconds(float s) { world.frames(uint64_t(s * float(world.fps()))); }
  // Settles the car on its wheels at rest.
  Torq_CarController& settled(Vector3 at = {0, 1.2f, 0}) {
    Torq_CarController& c = ctl(car(at));
    // The car is built above the ground, so it needs this time to drop and come to rest. Without
    // it a test would start with the wheels in the air.
    seconds(1.5f);
    return c;
  }
  // 60 is the frame rate that seconds() reads back through fps(). No operation registry is given
  // here; the test that calls operations by name builds its own world.
  World world{WorldConfig{60, 1, nullptr}};
};

TEST_F(CarTest, ThrottleAcceleratesOnFlatGroundThroughTheGears) {
  Torq_CarController& c = settled();
  EXPECT_TRUE(c.isGrounded());
  EXPECT_LT(c.speed(), 1.f);
  c.inputs.throttleInput = 1;
  seconds(2);
  // speed() is in km/h, while the body's velocity is in m/s. The later check is relative to this
  // value, so it proves the car still gains speed after the first two seconds.
  float after2 = c.speed();
  EXPECT_GT(after2, 20.f);
  seconds(6);
  EXPECT_GT(c.speed(), after2 + 30.f);
  EXPECT_GT(c.gearbox()->currentGear, 0);
  EXPECT_GT(c.engine()->engineRPM, c.engine()->minEngineRPM);
  EXPECT_EQ(c.direction, 1);
  EXPECT_GT(c.transform().position().z, 30.f);  // drives along its forward axis
  EXPECT_NEAR(c.transform().position().x, 0.f, 2.f);
}

TEST_F(CarTest, BrakingSlowsAndCannotControlIgnoresThrottleAndBrakes) {
  Torq_CarController& c = settled();
  c.rigid()->setVelocity(c.transform().forward() * 20.f);  // 72 km/h
  world.frame();
  c.inputs.brakeInput = 1;
  seconds(1);
  EXPECT_LT(c.speed(), 45.f);
  float slowest = c.speed();
  // Keeps the minimum over 90 frames, because the car passes through standstill and then gains
  // speed backwards. Its speed at the end of the loop could be well above the limit.
  for (int i = 0; i < 90; ++i) {
    world.frame();
    slowest = std::min(slowest, c.speed());
  }
  EXPECT_LT(slowest, 3.f);  // held on, the brake then reverses it
  EXPECT_EQ(c.direction, -1);

  // The held brake is cleared first, so that the throttle is the only input the uncontrolled car
  // could react to.
  c.inputs = {};
  c.canControl = false;
  c.inputs.throttleInput = 1;
  seconds(2);
  EXPECT_LT(c.speed(), 1.f);
  // 15 m/s is 54 km/h, and the throttle is still held at 1. The drop below 3 km/h shows that the
  // lost control outweighs the input.
  c.rigid()->setVelocity(c.transform().forward() * 15.f);
  seconds(2);
  EXPECT_LT(c.speed(), 3.f);  // it brakes on its own
}

TEST_F(CarTest, DisabledControllerDoesNothingWithItsInputs) {
  Torq_CarController& c = settled();
  c.setEnabled(false);
  c.inputs.throttleInput = 1;
  seconds(2);
  EXPECT_LT(c.speed(), 1.f);
  // The throttle is not written again: the value set while the controller was off is still there
  // and takes effect once it is back on.
  c.setEnabled(true);
  seconds(2);
  EXPECT_GT(c.speed(), 15.f);
}

TEST_F(CarTest, ReversesWhenBrakeIsHeldAtRest) {
  Torq_CarController& c = settled();
  c.inputs.brakeInput = 1;
  seconds(3);
  EXPECT_EQ(c.direction, -1);
  // forwardSpeed() is signed along the car's forward axis, so reversing reads as negative.
  EXPECT_LT(c.forwardSpeed(), -5.f);
  // Releases the brake before the throttle goes on, since the two would otherwise be held
  // together.
  c.inputs = {};
  c.inputs.throttleInput = 1;
  seconds(3);
  EXPECT_EQ(c.direction, 1);
  EXPECT_GT(c.forwardSpeed(), 5.f);
}

TEST_F(CarTest, RampLaunchesAndLandingGroundsIt) {
  // A 15-degree ramp ahead of the car, its top edge 2.6 m up.
  SceneObject& ramp = world.createObject("ramp");
  // Half the 10 m length times sin 15° is about 1.3 m, so a centre at 1.3 m brings the low end
  // down to the ground. Along z the ramp runs from about 20 to 30.
  ramp.transform().setPosition({0, 1.3f, 25});
  ramp.transform().setRotation(Quaternion::euler(-15, 0, 0));
  ramp.attach<BoxCollider>().size = {6, 0.2f, 10};
  Torq_CarController& c = settled();
  std::vector<bool> groundContact;
  int worldReports = 0;
  // Both hooks are set after the car has settled and with no frame between them, so they count the
  // same reports. This is the only car in the world, which keeps the world's count comparable.
  c.onWheelGroundContact = [&](bool g) { groundContact.push_back(g); };
  Torq_Settings::of(world).onWheelGroundContact = [&](bool) { ++worldReports; };
  c.rigid()->setVelocity(c.transform().forward() * 22.f);
  c.inputs.throttleInput = 1;
  bool airborne = false;
  float peak = 0;
  for (int i = 0; i < 240 && !airborne; ++i) {
    world.frame();
    // The ramp ends just short of z = 30, so the position test rules out a brief hop on the way
    // up.
    airborne = !c.isGrounded() && c.transform().position().z > 30;
  }
  // Stops here if the car never took off, because the landing checks below would mean nothing.
  ASSERT_TRUE(airborne);
  EXPECT_FALSE(groundContact.back());
  bool landed = false;
  for (int i = 0; i < 300 && !landed; ++i) {
    world.frame();
    peak = std::max(peak, c.transform().position().y);
    landed = c.isGrounded();
  }
  EXPECT_TRUE(landed);
  EXPECT_GT(peak, 2.5f);
  seconds(1);
  ASSERT_GE(groundContact.size(), 4u);
  // The last four entries are the four wheels' reports from the final frame, so this asks that the
  // whole car is down, not just one wheel.
  for (std::size_t i = groundContact.size() - 4; i < groundContact.size(); ++i) EXPECT_TRUE(groundContact[i]);
  EXPECT_EQ(std::size_t(worldReports), groundContact.size());  // every wheel, every frame, both hooks
}

TEST_F(CarTest, HardSteeringAtSpeedSkidsAndLaysMarks) {
  auto& skids = world.createObject("skids").attach<CountingSkidmarks>();
  Torq_CarController& c = settled();
  seconds(0.5f);
  // Taken before the car is thrown into the turn, so the counter shows drift-offs from a settled
  // car alone.
  int offsAtRest = skids.offs;
  EXPECT_GT(offsAtRest, 0);  // rolling wheels end any drift on every update
  EXPECT_EQ(skids.marksLaid(), 0u);
  c.rigid()->setVelocity(c.transform().forward() * 25.f);  // 90 km/h
  c.inputs.steerInput = 1;
  c.inputs.throttleInput = 1;
  seconds(1.5f);
  EXPECT_GT(skids.marksLaid(), 10u);
  EXPECT_GT(skids.scored, 10);
  EXPECT_GT(skids.lastIntensity, 0.f);
  const auto& marks = skids.marks();
  int chained = 0;
  // A lastIndex of 0 or more points at the mark this one continues, and -1 starts a new trail. The
  // comparison adds 1 for each continued mark.
  for (const auto& m : marks) chained += m.lastIndex >= 0;
  EXPECT_GT(chained, 0);  // a sliding wheel draws a continuous trail
  for (const auto& m : marks) EXPECT_LE(m.intensity, 1.f);
}

// A car thrown into a slide on the ground layer, with the skid-mark manager's ground materials as
// given: each wheel's ground per frame, the marks laid, the drift-offs and where the car ends.
struct SlideRecord {
  // Filled wheel by wheel within a frame, so equal vectors mean the same ground for the same wheel
  // in the same frame.
  std::vector<int> grounds;
  std::vector<float> marks;  // position, normal, intensity and continued mark of each
  int offs = 0;
  Vector3 position;
  Quaternion rotation;
};

// Builds a fresh world for each run, so nothing carries over and two runs differ only in their
// materials. The steps and inputs are otherwise identical, which is what makes an exact comparison
// fair.
SlideRecord slide(std::vector<Torq_GroundMaterial> materials) {
  World world{WorldConfig{60, 1, nullptr}};
  SceneObject& g = world.createObject("ground");
  g.setLayer(layers::Ground);
  g.transform().setPosition({0, -0.5f, 0});
  g.attach<BoxCollider>().size = {600, 1, 600};
  // A crate tumbling near the car: a body whose bounds move between the car's updates.
  SceneObject& crate = world.createObject("crate");
  crate.transform().setPosition({3, 4, 2});
  crate.attach<BoxCollider>().size = {1, 1, 1};
  crate.attach<Body>();
  auto& skids = world.createObject("skids").attach<CountingSkidmarks>();
  // Set before the first frame, so the wheels work with these materials from the start, settling
  // included.
  skids.groundMaterials = std::move(materials);
  CarBlueprint bp;
  bp.position = {0, 1.2f, 0};
  Torq_CarController& c = *buildCar(world, bp).component<Torq_CarController>();
  // 90 frames are 1.5 s, the same settling time the fixture gives its cars.
  world.frames(90);
  c.rigid()->setVelocity(c.transform().forward() * 25.f);
  c.inputs.steerInput = 1;
  c.inputs.throttleInput = 1;
  SlideRecord r;
  for (int f = 0; f < 90; ++f) {
    world.frame();
    for (const Ref<Torq_Wheel>& w : c.wheels()) r.grounds.push_back(w->groundIndex());
  }
  // Flattens each mark into nine floats so that two runs can be compared as plain memory.
  for (const auto& m : skids.marks())
    r.marks.insert(r.marks.end(), {m.position.x, m.position.y, m.position.z, m.normal.x, m.normal.y, m.normal.z,
                                   m.intensity, m.width, float(m.lastIndex)});
  r.offs = skids.offs;
  r.position = c.transform().position();
  r.rotation = c.transform().rotation();
  return r;
}

TEST(SkidGroundTest, OneMaterialSkipsTheGroundRayAndLaysTheSameMarks) {
  // With one material the wheels skip the ray to the ground; a second material on a layer no
  // ground uses changes nothing, but makes them cast it.
  SlideRecord one = slide({{"Default", kAllLayers, 0.25f, true}});
  SlideRecord cast = slide({{"Default", kAllLayers, 0.25f, true}, {"Unused", layers::mask(layers::Water), 0.5f, true}});
  // Nine floats per mark make this more than ten marks. It guards against two empty runs passing
  // as equal.
  ASSERT_GT(one.marks.size(), 90u);
  EXPECT_EQ(one.grounds, cast.grounds);
  // Compares bytes rather than values within a tolerance: skipping the ray must leave the motion
  // exactly as it was, down to the last bit.
  EXPECT_EQ(std::memcmp(&one.position, &cast.position, sizeof one.position), 0);
  EXPECT_EQ(std::memcmp(&one.rotation, &cast.rotation, sizeof one.rotation), 0);
  EXPECT_EQ(one.offs, cast.offs);
  // Must stop the test on a mismatch, because the memcmp below reads the first vector's length
  // from both.
  ASSERT_EQ(one.marks.size(), cast.marks.size());
  EXPECT_EQ(std::memcmp(one.marks.data(), cast.marks.data(), one.marks.size() * sizeof(float)), 0);
  // The ray still decides when a ground's layer has a material of its own.
  SlideRecord ground = slide({{"Default", layers::mask(layers::Default), 0.25f, true}, {"Road", layers::mask(layers::Ground), 0.25f, true}});
  // The ground object is on the Ground layer, which only the second entry covers, so some wheels
  // must report index 1. With a single material that index never appears.
  EXPECT_NE(std::count(ground.grounds.begin(), ground.grounds.end(), 1), 0);
  EXPECT_EQ(std::count(one.grounds.begin(), one.grounds.end(), 1), 0);
}

TEST_F(CarTest, SkidMarkOnNewGroundOnlyTakesNote) {
  auto& skids = world.createObject("skids").attach<Torq_SkidmarksManager>();
  // The last two arguments are the mark to continue, -1 for none, and the ground index. The return
  // value is the index of the new mark, here 0.
  EXPECT_EQ(skids.AddSkidMark({}, Vector3::up(), 0.5f, 0.2f, -1, 0), 0);
  // The ground changes from 0 to 1, so this call lays nothing and returns -1. The identical call
  // after it finds the ground already noted and lays mark 1.
  EXPECT_EQ(skids.AddSkidMark({}, Vector3::up(), 2.f, 0.2f, 0, 1), -1);
  EXPECT_EQ(skids.AddSkidMark({}, Vector3::up(), 2.f, 0.2f, 0, 1), 1);
  EXPECT_FLOAT_EQ(skids.marks()[1].intensity, 1.f);  // clamped
  EXPECT_EQ(skids.marks()[1].lastIndex, 0);
  // Two marks exist already, so the limit is reached and the next one wraps round to index 0.
  skids.maxMarks = 2;
  EXPECT_EQ(skids.AddSkidMark({}, Vector3::up(), 0.5f, 0.2f, 1, 1), 0);  // the oldest is reused
}

TEST_F(CarTest, DriftPresetAndFlagLoosenTheRearAndAreRebuiltLive) {
  std::vector<std::string> errors;
  // Collects error logs only, so the check below can demand exactly one message and its exact
  // text.
  world.output().addListener([&](const OutputRecord& r) {
    if (r.kind == OutputKind::Log && r.level == LogLevel::Error) errors.push_back(r.text);
  });
  Torq_Settings& s = Torq_Settings::of(world);
  // Valid presets are 0 and 1. A rejected index returns false and leaves the current selection
  // alone.
  EXPECT_FALSE(s.selectBehaviorPreset(2));
  EXPECT_EQ(s.behaviorSelectedIndex(), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Torq_Settings: no behaviour preset 2 (there are 2)"});

  // Same launch into a hard turn; the drift preset slides the tail further out.
  auto yawAfterTurn = [&](int preset, bool drifting) {
    s.selectBehaviorPreset(preset);
    SceneObject& g = car({preset * 40.f, 1.2f, 0});
    Torq_CarController& c = ctl(g);
    seconds(0.5f);
    c.drifting = drifting;  // set on a car already on its wheels
    seconds(1.5f);
    c.rigid()->setVelocity(c.transform().forward() * 20.f);
    c.inputs.steerInput = 0.6f;
    c.inputs.throttleInput = 1;
    seconds(1);
    float rearSlip = 0;
    for (const auto& w : c.wheels())
      if (!w->isFront()) rearSlip += std::fabs(w->sidewaysSlip());
    // The first two runs both start at x = 0, so the old car has to be gone before the next is
    // built. The frame lets the world step once without it.
    world.destroy(g);
    world.frame();
    return rearSlip;
  };
  float normal = yawAfterTurn(0, false);
  float flagged = yawAfterTurn(0, true);
  float drift = yawAfterTurn(1, false);
  // Asks for at least 20 percent more slip than the normal run, so a tiny numerical difference
  // cannot pass as a drift.
  EXPECT_GT(flagged, normal * 1.2f);
  EXPECT_GT(drift, normal * 1.2f);
  EXPECT_EQ(Torq_Settings::of(world).behaviorSelectedIndex(), 1);
}

TEST_F(CarTest, TorqueMultiplierAppliesOnceAndReturnsToOne) {
  Torq_CarController& c = settled();
  Torq_Engine& e = *c.engine();
  e.engineRPM = 3000;
  float plain = e.produce(1.f, 3000, 0.02f);
  // The multiplier lasts for one call: produce() applies 1.5 and sets it back to 1, so the third
  // call gives the plain torque again.
  e.torqueMultiplier = 1.5f;
  float boosted = e.produce(1.f, 3000, 0.02f);
  EXPECT_NEAR(boosted, plain * 1.5f, 1.f);
  EXPECT_FLOAT_EQ(e.torqueMultiplier, 1.f);
  EXPECT_NEAR(e.produce(1.f, 3000, 0.02f), plain, 1.f);
  // The running flag belongs to the controller. The engine reports the same state and produces
  // nothing while it is false.
  c.engineRunning = false;
  EXPECT_FALSE(e.engineRunning());
  EXPECT_FLOAT_EQ(e.produce(1.f, 3000, 0.02f), 0.f);
}

class Reloaded : public Torq_VehicleComponent {
  CD_COMPONENT(Reloaded)
 public:
  int n = 0;
  void Reload() override { ++n; }
};

TEST_F(CarTest, TransportStopsTheCarAtThePoseAndReloadsItsParts) {
  SceneObject& g = car();
  auto& probe = g.attach<Reloaded>();
  Torq_CarController& c = ctl(g);
  c.inputs.throttleInput = 1;
  seconds(3);
  ASSERT_GT(c.speed(), 20.f);
  // The throttle is still held here, so the inputs are cleared before the next frame; otherwise
  // the car could pull away from the pose being checked.
  Torq_Transport(c, {50, 1.2f, 50}, Quaternion::yaw(90));
  EXPECT_EQ(probe.n, 1);
  EXPECT_EQ(probe.carController(), &c);
  EXPECT_EQ(c.gearbox()->currentGear, 0);
  c.inputs = {};
  world.frame();
  EXPECT_LT(c.speed(), 3.f);
  EXPECT_NEAR(c.transform().position().x, 50.f, 0.5f);
  EXPECT_NEAR(c.transform().position().z, 50.f, 0.5f);
  EXPECT_NEAR(c.transform().eulerAngles().y, 90.f, 1.f);
}

TEST_F(CarTest, ParkedKinematicCarHoldsAndDrivesWhenReleased) {
  Torq_CarController& c = settled();
  Vector3 at = c.transform().position();
  c.rigid()->setKinematic(true);
  c.inputs.throttleInput = 1;
  seconds(1);
  // Exact equality is intended: a kinematic car must not creep at all, even under full throttle.
  EXPECT_EQ(c.transform().position(), at);
  c.rigid()->setKinematic(false);
  seconds(2);
  EXPECT_GT(c.speed(), 15.f);
  // Checks that holding the throttle against a fixed body has not left an infinite or NaN value
  // that breaks the motion on release.
  EXPECT_TRUE(std::isfinite(c.transform().position().z));
}

TEST_F(CarTest, StabilityAidsEngageAndLampsAndRecorderModes) {
  Torq_CarController& c = settled();
  c.rigid()->setVelocity(c.transform().forward() * 30.f);
  c.inputs.brakeInput = 1;
  c.inputs.steerInput = 1;
  bool abs = false, esp = false;
  for (int i = 0; i < 60; ++i) {
    world.frame();
    // Latches the flags over the second, since an aid may be engaged in some frames only.
    abs |= c.stability()->ABSEngaged;
    esp |= c.stability()->ESPEngaged;
  }
  EXPECT_TRUE(abs);
  EXPECT_TRUE(esp);

  Torq_Lights& l = *c.lights();
  l.ToggleLeftIndicator();
  EXPECT_TRUE(l.leftIndicatorOn());
  EXPECT_FALSE(l.rightIndicatorOn());
  // The left indicator is already on, so this shows the hazards light both sides rather than
  // flipping each one.
  l.ToggleHazardLights();
  EXPECT_TRUE(l.leftIndicatorOn() && l.rightIndicatorOn());
  l.ToggleLowBeam();
  EXPECT_TRUE(l.lowBeamHeadlightsOn);

  Torq_Recorder& r = *c.recorder();
  EXPECT_EQ(r.modeIndex(), 0);
  r.Play();  // nothing recorded yet
  EXPECT_EQ(r.modeIndex(), 0);
  // Record() toggles. The mode index is 0 when idle, 1 while playing and 2 while recording.
  r.Record();
  EXPECT_EQ(r.modeIndex(), 2);
  c.inputs = {};
  c.inputs.throttleInput = 1;
  seconds(1);
  Vector3 recordedEnd = c.transform().position();
  r.Record();
  EXPECT_EQ(r.modeIndex(), 0);
  // Moves the car far from the recorded path, so ending near recordedEnd can only come from the
  // playback.
  Torq_Transport(c, {0, 1.2f, -40}, {});
  r.Play();
  EXPECT_EQ(r.modeIndex(), 1);
  // Slightly longer than the 1 s recording, so playback runs out and returns to mode 0 by itself.
  seconds(1.2f);
  EXPECT_EQ(r.modeIndex(), 0);
  EXPECT_LT(Vector3::distance(c.transform().position(), recordedEnd), 1.5f);
}

TEST_F(CarTest, ActivePlayerVehicleFollowsCanControlAndTheCameraFollowsItsTarget) {
  Torq_Settings& s = Torq_Settings::of(world);
  SceneObject& a = car({-10, 1.2f, 0});
  SceneObject& b = car({10, 1.2f, 0});
  ctl(a).canControl = false;
  ctl(b).canControl = false;
  world.frames(2);
  EXPECT_EQ(s.activePlayerVehicle(), nullptr);
  ctl(b).canControl = true;
  world.frames(2);
  EXPECT_EQ(s.activePlayerVehicle(), &ctl(b));
  // No frame runs before the check: deactivating the car must clear the active vehicle at once.
  b.setActive(false);
  EXPECT_EQ(s.activePlayerVehicle(), nullptr);

  SceneObject& rig = world.createObject("torq_Camera");
  rig.attach<Camera>();
  auto& cam = rig.attach<Torq_Camera>();
  EXPECT_EQ(s.activePlayerCamera(), &cam);
  cam.SetTarget(&ctl(a));
  world.frame();
  Vector3 toCar = a.transform().position() - rig.transform().position();
  // Drops the height, because TPSDistance is compared with the horizontal distance only.
  toCar.y = 0;
  EXPECT_NEAR(toCar.magnitude(), cam.TPSDistance, 0.3f);
  EXPECT_GT(rig.transform().position().y, a.transform().position().y);
  cam.setFieldOfView(40);
  EXPECT_LT(cam.targetFieldOfView, 42.f);  // at rest
  ctl(a).canControl = true;
  // 40 m/s is 144 km/h along +z, the way this unrotated car faces. The target field of view must
  // widen with that speed.
  ctl(a).rigid()->setVelocity({0, 0, 40});
  ctl(a).inputs.throttleInput = 1;
  seconds(1);
  EXPECT_GT(cam.targetFieldOfView, 50.f);
  EXPECT_GT(cam.fieldOfView(), 42.f);
  EXPECT_FLOAT_EQ(rig.component<Camera>()->fieldOfView(), cam.fieldOfView());
}

TEST_F(CarTest, OnScreenButtonsDriveThePlayerCarByControlType) {
  Torq_Settings& s = Torq_Settings::of(world);
  Torq_CarController& c = settled();
  SceneObject& canvas = buildCarControls(world);
  auto& mobile = *canvas.component<Torq_MobileInputs>();
  Torq_UIController& gas = *mobile.gas;
  Torq_UIController& right = *mobile.right;
  Torq_UIController& left = *mobile.left;
  Torq_SteeringWheel& wheel = *mobile.steeringWheel;
  // The conditional keeps a missing child from being dereferenced; the comparison then fails with
  // a null pointer instead of crashing.
  EXPECT_EQ(&gas.sceneObject(), canvas.transform().find("Gas") ? &canvas.transform().find("Gas")->sceneObject() : nullptr);

  // The touch screen shows the arrows, not the wheel.
  world.frame();
  EXPECT_TRUE(right.sceneObject().active());
  EXPECT_FALSE(wheel.sceneObject().active());
  gas.sceneObject().component<Button>()->pointerDown();
  right.sceneObject().component<Button>()->pointerDown();
  EXPECT_TRUE(gas.isPressing);
  seconds(0.5f);
  EXPECT_FLOAT_EQ(c.inputs.throttleInput, 1.f);
  EXPECT_FLOAT_EQ(c.inputs.steerInput, 1.f);

  // The wheel replaces the arrows, which let go as they hide.
  s.mobileControllerType = Torq_MobileControllerType::SteeringWheel;
  world.frame();
  EXPECT_FALSE(right.sceneObject().active());
  EXPECT_FALSE(right.isPressing);
  EXPECT_TRUE(wheel.beginDrag({}));
  // A drag of 180 to the left turns into half lock, -0.5, at the next frame.
  wheel.drag({{}, {-180, 0}, {}});
  world.frame();
  EXPECT_FLOAT_EQ(c.inputs.steerInput, -0.5f);
  wheel.endDrag({});
  seconds(1);
  EXPECT_FLOAT_EQ(c.inputs.steerInput, 0.f);

  // Tilt shows neither and steers by the device.
  s.mobileControllerType = Torq_MobileControllerType::Gyro;
  // A tilt of 0.2 has to come out as 0.4, so the device value is doubled on its way to the
  // steering.
  world.service<sdk::DeviceTilt>().value = 0.2f;
  world.frame();
  EXPECT_FALSE(wheel.sceneObject().active());
  EXPECT_FALSE(left.sceneObject().active());
  EXPECT_FLOAT_EQ(c.inputs.steerInput, 0.4f);

  gas.sceneObject().component<Button>()->pointerUp();
  EXPECT_FALSE(gas.isPressing);
  // Written directly, as the pointer has already been released, so that only hiding the button can
  // clear it.
  gas.isPressing = true;
  gas.sceneObject().setActive(false);
  EXPECT_FALSE(gas.isPressing);  // hidden buttons let go

  s.mobileControllerEnabled = false;  // the inputs are the caller's own
  c.inputs.throttleInput = 0.25f;
  world.frame();
  EXPECT_FLOAT_EQ(c.inputs.throttleInput, 0.25f);
}

TEST_F(CarTest, PackageOperationsRunByNameAndTheEngineSoundFollowsTheEngine) {
  OperationRegistry ops;
  registerVehiclePackageOperations(ops);
  // The registry is declared before the world, so it is destroyed after it and outlives the
  // pointer the world was given.
  World w{WorldConfig{60, 1, &ops}};
  CarBlueprint bp;
  SceneObject& g = buildCar(w, bp);
  auto& c = *g.component<Torq_CarController>();
  EXPECT_TRUE(w.callOperation(*c.lights(), "ToggleLowBeam"));
  EXPECT_TRUE(c.lights()->lowBeamHeadlightsOn);
  EXPECT_TRUE(w.callOperation(*c.recorder(), "Record"));
  EXPECT_EQ(c.recorder()->modeIndex(), 2);
  EXPECT_TRUE(w.callOperation(c, "KillEngine"));
  EXPECT_FALSE(c.engineRunning);

  AudioSource& sound = *g.transform().find("EngineSound")->sceneObject().component<AudioSource>();
  w.frames(5);
  EXPECT_FALSE(sound.isPlaying());
  EXPECT_TRUE(w.callOperation(c, "StartEngine"));
  w.frame();
  EXPECT_TRUE(sound.isPlaying());
  float idle = sound.pitch();
  // Raises the revs by hand, so the pitch rise in one frame comes from the engine speed and not
  // from driving.
  c.engine()->engineRPM = 6000;
  w.frame();
  EXPECT_GT(sound.pitch(), idle);
}

}  // namespace
}  // namespace cd
