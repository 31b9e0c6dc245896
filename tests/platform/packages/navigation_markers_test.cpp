/*
 * Places markers in a small world and checks the distance, visibility and screen position they
 * report for one player and one camera. The fixture points a single system at both, and a helper
 * adds markers at given points. The readings follow a frame or a direct refresh, so the tests move
 * something, step, and then read. Switching the system off is the exception and shows at once.
 */
#include "platform/packages/navigation_markers.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/world.h"

namespace cd {
namespace {

class NavigationMarkersTest : public ::testing::Test {
 protected:
  NavigationMarkersTest() : world(WorldConfig{60, 1, &registry}) {
    registerNavigationMarkerOperations(registry);
    SceneObject& hud = world.createObject("NavigationHud");
    system = &hud.attach<NavigationMarkerSystem>();
    player = &world.createObject("player");
    SceneObject& camObject = world.createObject("camera");
    camera = &camObject.attach<Camera>();
    system->setPlayer(player);
    system->setPlayerCamera(camera);
  }

  NavigationMarker& marker(const char* name, Vector3 at) {
    SceneObject& o = world.createObject(name);
    o.transform().setPosition(at);
    return o.attach<NavigationMarker>();
  }

  // Declared before the world, which is handed its address, so the registry is built first and
  // outlives it.
  OperationRegistry registry;
  World world;
  NavigationMarkerSystem* system = nullptr;
  SceneObject* player = nullptr;
  Camera* camera = nullptr;
};

TEST_F(NavigationMarkersTest, MarkersMeasureFromThePlayerTheSystemIsPointedAt) {
  EXPECT_EQ(NavigationMarkerSystem::of(world), system);
  NavigationMarker& shop = marker("shop", {30, 0, 40});
  Text& label = world.createObject("label").attach<Text>();
  shop.distanceLabel = &label;
  world.frame();
  // With the player at the origin, 30 across and 40 ahead make a distance of 50.
  EXPECT_FLOAT_EQ(shop.distance(), 50.f);
  EXPECT_TRUE(shop.visible());
  EXPECT_EQ(label.text(), "50 m");

  // The player gets into a car parked elsewhere: the game re-points the system.
  SceneObject& car = world.createObject("car");
  car.transform().setPosition({30, 0, 30});
  system->setPlayer(&car);
  world.frame();
  EXPECT_FLOAT_EQ(shop.distance(), 10.f);
  EXPECT_EQ(system->markers(), (std::vector<NavigationMarker*>{&shop}));
}

TEST_F(NavigationMarkersTest, MarkersHideWithinAndBeyondTheirDistances) {
  NavigationMarker& goal = marker("goal", {0, 0, 100});
  goal.hideWithin = 5.f;
  goal.hideBeyond = 200.f;
  struct Case {
    float playerZ;
    bool visible;
  };
  // The goal is at z 100. From 95 the distance is 5 and it hides, so hideWithin includes its
  // limit. From -100 the distance is 200 and it still shows, so hideBeyond does not.
  for (Case c : {Case{0, true}, Case{95, false}, Case{94, true}, Case{-100, true}, Case{-101, false}}) {
    SCOPED_TRACE(c.playerZ);
    player->transform().setPosition({0, 0, c.playerZ});
    system->refresh();
    EXPECT_EQ(goal.visible(), c.visible);
  }
}

TEST_F(NavigationMarkersTest, ScreenPositionFromThePlayerCamera) {
  NavigationMarker& ahead = marker("ahead", {0, 0, 50});
  NavigationMarker& right = marker("right", {500, 0, 10});
  NavigationMarker& behind = marker("behind", {0, 0, -50});
  world.frame();
  EXPECT_TRUE(ahead.onScreen());
  // A target straight ahead lands in the middle of a 1920 by 1080 screen.
  EXPECT_NEAR(ahead.screenPosition().x, 960.f, 1e-2f);
  EXPECT_NEAR(ahead.screenPosition().y, 540.f, 1e-2f);

  EXPECT_FALSE(right.onScreen());
  EXPECT_NEAR(right.screenPosition().x, 1920.f - system->edgeMargin, 1e-2f) << "on the right edge";
  EXPECT_FALSE(behind.onScreen());
  EXPECT_TRUE(behind.visible()) << "off screen is still shown, on the edge";

  // Turn the camera to the right: the marker on the right comes into view.
  camera->transform().setEulerAngles({0, 88.9f, 0});
  world.frame();
  // The point (500, 10) lies about 88.9 degrees to the right, so the camera now looks almost
  // straight at it.
  EXPECT_TRUE(right.onScreen());
  EXPECT_FALSE(ahead.onScreen());
  EXPECT_LT(ahead.screenPosition().x, 960.f) << "the old target is now to the left";
}

TEST_F(NavigationMarkersTest, SwitchedOffOrWithoutAPlayerNothingShows) {
  NavigationMarker& goal = marker("goal", {0, 0, 10});
  world.frame();
  ASSERT_TRUE(goal.visible());
  system->setEnabled(false);
  EXPECT_FALSE(goal.visible());
  // A distance of -1 means nothing is being measured, and it applies without waiting for a frame.
  EXPECT_EQ(goal.distance(), -1.f);
  system->setEnabled(true);
  world.frame();
  EXPECT_TRUE(goal.visible());

  world.destroy(*player);
  world.frame();
  world.frame();
  EXPECT_FALSE(goal.visible());

  goal.setEnabled(false);
  EXPECT_TRUE(system->markers().empty());
}

}  // namespace
}  // namespace cd
