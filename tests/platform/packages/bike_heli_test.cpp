/*
 * Rides a motorbike and flies a helicopter over a flat ground with real physics, and checks speed,
 * height and heading after set times. Input normally travels from a button or stick function
 * through a controls component into the controller's inputs, which the controller turns into
 * motion; some tests write the inputs directly instead. A vehicle first gets time to settle on the
 * ground, as the later checks compare with that rest state. Bounds are loose where physics decides
 * the exact value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/packages/helicopter.h"
#include "platform/packages/motorbike.h"
#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {
namespace {

class RideTest : public ::testing::Test {
 protected:
  // The box is 1 thick and centred at -0.5, so its upper face lies at height 0. It is 600 wide so
  // that a vehicle at speed doesn't run off the edge.
  RideTest() {
    SceneObject& g = world.createObject("ground");
    g.setLayer(layers::Ground);
    g.transform().setPosition({0, -0.5f, 0});
    g.attach<BoxCollider>().size = {600, 1, 600};
  }
  void seconds(float s) { world.frames(uint64_t(s * float(world.fps()))); }
  World world{WorldConfig{60, 1, nullptr}};
};

TEST_F(RideTest, MotorbikeRidesUprightFromItsHoldButtons) {
  SceneObject& bike = buildMotorbike(world, {});
  auto& ctl = *bike.component<MotorbikeController>();
  EXPECT_EQ(ctl.bikeRenderer->material, "bike_default");
  // The controls ask these functions for the button state, and the lambdas hold references, so
  // changing a variable is the same as pressing or releasing a button.
  bool gas = false, right = false;
  auto& controls = world.createObject("bikeCanvas").attach<MotorbikeControls>();
  controls.accelerate = [&] { return gas; };
  controls.right = [&] { return right; };
  seconds(1.5f);
  EXPECT_TRUE(ctl.isGrounded());
  EXPECT_LT(ctl.speed(), 1.f);
  gas = true;
  seconds(3);
  EXPECT_GT(ctl.speed(), 25.f);
  EXPECT_GT(bike.transform().up().y, 0.95f);  // the stabiliser holds it up
  float heading = bike.transform().eulerAngles().y;
  right = true;
  seconds(1);
  EXPECT_GT(ctl.speed(), 15.f);
  EXPECT_GT(bike.transform().up().y, 0.9f);
  // Adding 360 before the remainder keeps the turn positive across north: from 350 to 20 gives 30.
  // A turn to the left would come out near 360, which the upper limit of 180 rules out.
  float turned = std::fmod(bike.transform().eulerAngles().y - heading + 360.f, 360.f);
  EXPECT_GT(turned, 10.f);
  EXPECT_LT(turned, 180.f);  // to the right
  gas = right = false;
  ctl.inputs = {};
  // The controls are switched off before the brake is set by hand, because while enabled they feed
  // the same inputs from the buttons.
  controls.setEnabled(false);
  ctl.inputs.brake = 1;
  seconds(3);
  EXPECT_LT(ctl.speed(), 10.f);  // stopped, then walked backwards at a walking pace
  EXPECT_GT(bike.transform().up().y, 0.9f);
}

TEST_F(RideTest, MotorbikeShowsItsGetOffButtonExactlyWhileGrounded) {
  SceneObject& bike = buildMotorbike(world, MotorbikeBlueprint{"bike", {0, 1, 0}, {}});
  auto& ctl = *bike.component<MotorbikeController>();
  SceneObject& button = world.createObject("statitcCarDoorBtn2");
  button.setActive(false);
  ctl.getOffButton = &button;
  seconds(1);
  EXPECT_TRUE(button.active());
  // Lifted well clear of the ground, so three frames of falling can't bring it back. The button
  // must go while it is in the air and return after landing.
  bike.transform().setPosition({0, 8, 0});
  world.frames(3);
  EXPECT_FALSE(ctl.isGrounded());
  EXPECT_FALSE(button.active());
  seconds(2);
  EXPECT_TRUE(ctl.isGrounded());
  EXPECT_TRUE(button.active());
  ctl.setEnabled(false);  // a parked bike leaves the button alone
  bike.transform().setPosition({0, 8, 0});
  world.frames(3);
  EXPECT_TRUE(button.active());
}

TEST_F(RideTest, HelicopterLiftsHoldsAndFliesFromTheStickAndButtons) {
  SceneObject& heli = buildHelicopter(world, HelicopterBlueprint{"heli", {0, 1.3f, 0}, {}});
  auto& ctl = *heli.component<HelicopterController>();
  Vector2 stick;
  bool up = false, down = false;
  auto& controls = world.createObject("heliCanvas").attach<HelicopterControls>();
  controls.joystick = [&] { return stick; };
  controls.up = [&] { return up; };
  controls.down = [&] { return down; };
  seconds(1);
  EXPECT_TRUE(ctl.isGrounded());
  float rest = heli.transform().position().y;
  up = true;
  seconds(3);
  EXPECT_FALSE(ctl.isGrounded());
  EXPECT_GT(heli.transform().position().y, rest + 8.f);
  // With the button released, one second is allowed for the climb to die down. The height is then
  // held within 1 unit for two more.
  up = false;
  seconds(1);
  float held = heli.transform().position().y;
  seconds(2);
  EXPECT_NEAR(heli.transform().position().y, held, 1.f);
  stick = {0, 1};
  seconds(3);
  EXPECT_GT(heli.transform().position().z, 20.f);
  // The stick's y flies forward and its x turns. A full push to the side for one second turns the
  // helicopter by about 70 degrees.
  stick = {1, 0};
  float heading = heli.transform().eulerAngles().y;
  seconds(1);
  EXPECT_NEAR(std::fmod(heli.transform().eulerAngles().y - heading + 360.f, 360.f), 70.f, 8.f);
  stick = {};
  down = true;
  seconds(5);
  EXPECT_TRUE(ctl.isGrounded());
}

TEST_F(RideTest, HelicopterLeftInTheAirSinksAndParksOnlyOnceOnTheGround) {
  SceneObject& heli = buildHelicopter(world, HelicopterBlueprint{"heli", {0, 30, 0}, {}});
  auto& ctl = *heli.component<HelicopterController>();
  int parked = 0;
  ctl.HeliObjectsfalse = [&] { ++parked; };
  seconds(1);
  ASSERT_FALSE(ctl.isGrounded());
  // Full lift is left in the inputs on purpose: with wasOnGround set the helicopter must sink in
  // spite of it, and the parking callback must wait for the ground.
  ctl.inputs.lift = 1;  // nobody flies it any more
  ctl.IsPlayerJump = true;
  ctl.wasOnGround = true;
  seconds(1);
  EXPECT_EQ(parked, 0);
  EXPECT_LT(heli.transform().position().y, 30.f);
  seconds(10);
  EXPECT_TRUE(ctl.isGrounded());
  EXPECT_GT(parked, 1);  // on every update while grounded
  int before = parked;
  // Clearing the flag ends the parking calls and resets IsPlayerJump. The lift that was in the
  // inputs all along takes effect again.
  ctl.wasOnGround = false;  // the player got back in
  world.frames(5);
  EXPECT_EQ(parked, before);
  EXPECT_FALSE(ctl.IsPlayerJump);
  seconds(1);
  EXPECT_GT(heli.transform().position().y, 3.f);  // the held lift climbs again
}

TEST_F(RideTest, HelicopterCameraAndBikeCameraFollowTheirTargets) {
  SceneObject& heli = buildHelicopter(world, HelicopterBlueprint{"heli", {10, 1.3f, 10}, {}});
  SceneObject& bike = buildMotorbike(world, MotorbikeBlueprint{"bike", {-10, 1, 0}, {}});
  auto& hc = world.createObject("heliCam").attach<HelicopterCamera>();
  auto& bc = world.createObject("bikeCam").attach<MotorbikeCamera>();
  hc.target = &heli;
  bc.target = &bike;
  world.frame();
  // The camera sits distance away along the ground and height above, so the straight line between
  // the two is the hypotenuse.
  EXPECT_NEAR(Vector3::distance(hc.transform().position(), heli.transform().position()),
              std::sqrt(hc.distance * hc.distance + hc.height * hc.height), 0.1f);
  EXPECT_LT(bc.transform().position().z, bike.transform().position().z);
  world.destroy(bike);
  world.frames(2);  // a target that is gone leaves the camera where it was
  // The target is a reference that turns empty when its object is destroyed, which lets the camera
  // skip a bike that is gone.
  EXPECT_FALSE(bc.target);
}

}  // namespace
}  // namespace cd
