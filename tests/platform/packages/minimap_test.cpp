/*
 * Checks the minimap from world position to blip, plus the route line and the map's open and
 * closed state. A camera turns world points into map points with the rim at length 1, a renderer
 * applies the camera it currently shows to its registered items, and a route follows its two end
 * objects as frames pass. The fixture collects log texts so that a test can see why a route was
 * refused.
 */
#include "platform/packages/minimap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/world.h"

namespace cd {
namespace {

class MinimapTest : public ::testing::Test {
 protected:
  // The world takes the registry's address here and the operations are added afterwards, so the
  // registry has to be declared ahead of the world. The listener keeps log records and drops the
  // other kinds of output.
  MinimapTest() : world(WorldConfig{60, 1, &registry}) {
    registerMinimapOperations(registry);
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Log) logs.push_back(r.text);
    });
  }

  MinimapItem& item(const char* name, Vector3 at) {
    SceneObject& o = world.createObject(name);
    o.transform().setPosition(at);
    return o.attach<MinimapItem>();
  }

  OperationRegistry registry;
  World world;
  std::vector<std::string> logs;
};

// An offset is turned by the heading and divided by the view radius of 50. At heading 90 the point
// {125, 0, 100} is 25 units straight ahead, so it maps to {0, 0.5}; at 180 a point 50 units along
// +z is behind and maps to {0, -1}.
TEST_F(MinimapTest, CameraMapsTheWorldAroundItsObjectWithHeadingUp) {
  SceneObject& car = world.createObject("car");
  car.transform().setPosition({100, 0, 100});
  auto& cam = car.attach<MinimapCamera>();
  cam.viewRadius = 50.f;

  struct Case {
    float heading;
    Vector3 world;
    Vector2 map;
  };
  const Case cases[] = {
      {0, {100, 5, 125}, {0, 0.5f}},    // ahead is up; height does not count
      {0, {125, 0, 100}, {0.5f, 0}},    // right is right
      {90, {125, 0, 100}, {0, 0.5f}},   // facing +x, +x is ahead
      {90, {100, 0, 75}, {0.5f, 0}},    // and -z is to the right
      {180, {100, 0, 150}, {0, -1.f}},  // behind, on the rim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    car.transform().setEulerAngles({0, c.heading, 0});
    Vector2 m = cam.worldToMap(c.world);
    EXPECT_NEAR(m.x, c.map.x, 1e-4f);
    EXPECT_NEAR(m.y, c.map.y, 1e-4f);
  }
  // The car still faces 180 from the last case, so a result of +0.5 instead of -0.5 shows that the
  // heading is being ignored.
  cam.rotateWithHeading = false;
  Vector2 north = cam.worldToMap({100, 0, 125});
  EXPECT_NEAR(north.x, 0.f, 1e-4f);
  EXPECT_NEAR(north.y, 0.5f, 1e-4f);
  // The rim belongs to the view: a distance of exactly 50 is in, 51 is out.
  EXPECT_TRUE(cam.inView({100, 0, 150}));
  EXPECT_FALSE(cam.inView({100, 0, 151}));
}

TEST_F(MinimapTest, RendererKeepsItsHighlightedItemsOnceEachAndDropsDestroyedOnes) {
  auto& renderer = world.createObject("minimap").attach<MinimapRenderer>();
  MinimapItem& a = item("a", {});
  MinimapItem& b = item("b", {});
  EXPECT_TRUE(renderer.addItem(&a));
  EXPECT_FALSE(renderer.addItem(&a));
  EXPECT_FALSE(renderer.addItem(nullptr)) << "a pooled object without a marker adds nothing";
  EXPECT_TRUE(renderer.addItem(&b));
  EXPECT_EQ(renderer.items(), (std::vector<MinimapItem*>{&a, &b}));
  EXPECT_TRUE(renderer.removeItem(&a));
  EXPECT_FALSE(renderer.removeItem(&a));
  EXPECT_FALSE(renderer.hasItem(&a));
  world.destroy(b.sceneObject());
  world.frame();
  EXPECT_TRUE(renderer.items().empty());
}

TEST_F(MinimapTest, BlipsAreTheItemsInTheShownCamerasView) {
  auto& renderer = world.createObject("minimap").attach<MinimapRenderer>();
  SceneObject& onFoot = world.createObject("characterCamera");
  auto& footCam = onFoot.attach<MinimapCamera>();
  SceneObject& inCar = world.createObject("torqCamera");
  inCar.transform().setPosition({1000, 0, 0});
  auto& carCam = inCar.attach<MinimapCamera>();

  MinimapItem& near = item("near", {0, 0, 30});
  MinimapItem& far = item("far", {0, 0, 120});
  MinimapItem& pinned = item("pinned", {0, 0, -120});
  pinned.clampToBorder = true;
  MinimapItem& hidden = item("hidden", {10, 0, 0});
  // Near sits 30 away and lands at 0.5, so the radius in use is 60. Far, at 120, falls outside and
  // is dropped, pinned is pulled back to the rim, and hidden is in range but inactive. Blips keep
  // the order in which items were added.
  for (MinimapItem* i : {&near, &far, &pinned, &hidden}) renderer.addItem(i);
  hidden.sceneObject().setActive(false);

  EXPECT_TRUE(renderer.blips().empty()) << "no camera shown";
  renderer.setCamera(&footCam);
  EXPECT_EQ(renderer.camera(), &footCam);
  auto blips = renderer.blips();
  ASSERT_EQ(blips.size(), 2u);
  EXPECT_EQ(blips[0].item, &near);
  EXPECT_NEAR(blips[0].mapPosition.y, 0.5f, 1e-4f);
  EXPECT_EQ(blips[1].item, &pinned);
  EXPECT_TRUE(blips[1].onBorder);
  EXPECT_NEAR(blips[1].mapPosition.y, -1.f, 1e-4f);

  renderer.setCamera(&carCam);
  blips = renderer.blips();
  ASSERT_EQ(blips.size(), 1u);
  EXPECT_EQ(blips[0].item, &pinned);
}

TEST_F(MinimapTest, RouteIsComputedBetweenItsEndsAndFollowsThem) {
  auto& route = world.createObject("route").attach<MinimapRoute>();
  SceneObject& player = world.createObject("player");
  SceneObject& goal = world.createObject("goal");
  goal.transform().setPosition({30, 0, 40});

  route.computeAndShow();
  EXPECT_FALSE(route.shown());
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs.back().find("no starting point"), std::string::npos);

  route.setStartingPoint(&player);
  route.setDestination(&goal);
  route.computeAndShow();
  EXPECT_TRUE(route.shown());
  EXPECT_EQ(route.points(), (std::vector<Vector3>{{0, 0, 0}, {30, 0, 40}}));
  EXPECT_FLOAT_EQ(route.length(), 50.f);

  // The player moves and then switches vehicle: the route follows the new starting point.
  player.transform().setPosition({30, 0, 0});
  world.frame();
  EXPECT_FLOAT_EQ(route.length(), 40.f);
  SceneObject& car = world.createObject("car");
  car.transform().setPosition({30, 0, 10});
  route.setStartingPoint(&car);
  world.frame();
  EXPECT_FLOAT_EQ(route.length(), 30.f);

  world.destroy(goal);
  world.frame();
  // The goal is gone at the end of the first frame, so the second is the one in which the route
  // finds its end missing and clears itself.
  world.frame();
  EXPECT_FALSE(route.shown());
  EXPECT_TRUE(route.points().empty());
}

TEST_F(MinimapTest, SwappingTheDestinationAndBackByOperation) {
  auto& route = world.createObject("route").attach<MinimapRoute>();
  SceneObject& player = world.createObject("player");
  SceneObject& home = world.createObject("home");
  home.transform().setPosition({0, 0, 10});
  SceneObject& mission = world.createObject("mission");
  mission.transform().setPosition({0, 0, 20});
  route.setStartingPoint(&player);
  route.setDestination(&home);

  SceneObject* remembered = route.destination();
  route.setDestination(&mission);
  ASSERT_TRUE(world.callOperation(route, "computeAndShow"));
  EXPECT_FLOAT_EQ(route.length(), 20.f);
  route.setDestination(remembered);
  route.computeAndShow();
  EXPECT_FLOAT_EQ(route.length(), 10.f);
  EXPECT_EQ(route.computeCount(), 2);
  ASSERT_TRUE(world.callOperation(route, "hide"));
  EXPECT_FALSE(route.shown());
}

// How a game extends the map controller.
class FullScreenMap : public MapController {
  CD_COMPONENT(FullScreenMap)
 public:
  int opens = 0, closes = 0;

 protected:
  // Slows the game through an entry that closed() hands back with the same name and scale,
  // bringing the time scale from 0.1 to 1 again.
  void opened() override {
    ++opens;
    world().pace().open({"full-screen map", 0.1f});
  }
  void closed() override {
    ++closes;
    world().pace().close({"full-screen map", 0.1f});
  }
};

// Calls that leave the state as it is run no hook: the first close() and the second open() are
// ignored, so one open and one close are counted.
TEST_F(MinimapTest, MapControllerRunsItsHooksOnlyOnAChange) {
  auto& map = world.createObject("map").attach<FullScreenMap>();
  EXPECT_FALSE(map.isOpen());
  map.close();
  EXPECT_EQ(map.closes, 0);
  map.open();
  map.open();
  EXPECT_TRUE(map.isOpen());
  EXPECT_EQ(map.opens, 1);
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.1f);
  map.toggle();
  EXPECT_FALSE(map.isOpen());
  EXPECT_EQ(map.closes, 1);
  EXPECT_FLOAT_EQ(world.time().timeScale, 1.f);

  auto& plain = world.createObject("plain").attach<MapController>();
  ASSERT_TRUE(world.callOperation(plain, "toggle"));
  EXPECT_TRUE(plain.isOpen());
}

}  // namespace
}  // namespace cd
