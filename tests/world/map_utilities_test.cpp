#include "world/map_utilities.h"

#include <gtest/gtest.h>

#include "platform/packages/minimap.h"
#include "platform/packages/navigation_markers.h"
#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {
namespace {

TEST(MapUtilitiesTest, AddtoMapHighlightsItsMarkerWhileEnabled) {
  World world;
  MinimapRenderer& renderer = world.createObject("map").addComponent<MinimapRenderer>();
  GameObject& pin = world.instantiate([&](World& w) -> GameObject& {
    GameObject& p = w.createObject("pin");
    p.addComponent<MinimapItem>();
    p.addComponent<AddtoMap>().addToList = &renderer;
    return p;
  });
  EXPECT_TRUE(renderer.hasItem(pin.getComponent<MinimapItem>()));
  pin.setActive(false);
  EXPECT_FALSE(renderer.hasItem(pin.getComponent<MinimapItem>()));

  // No marker on the object: nothing to add, nothing breaks.
  world.instantiate([&](World& w) -> GameObject& {
    GameObject& p = w.createObject("bare");
    p.addComponent<AddtoMap>().addToList = &renderer;
    return p;
  });
  EXPECT_EQ(renderer.items().size(), 0u);
}

TEST(MapUtilitiesTest, SetMapRouteTakesTheDestinationAndGivesItBack) {
  World world;
  GameObject& home = world.createObject("home");
  MinimapRoute& route = world.createObject("route").addComponent<MinimapRoute>();
  route.setStartingPoint(&world.createObject("player"));
  route.setDestination(&home);
  GameObject& goal = world.instantiate([&](World& w) -> GameObject& {
    GameObject& g = w.createObject("goal");
    g.setActive(false);
    g.addComponent<SetMapRoute>().setEndPoint = &route;
    return g;
  });
  goal.setActive(true);
  EXPECT_EQ(route.destination(), &goal);
  EXPECT_TRUE(route.shown());
  EXPECT_EQ(goal.getComponent<SetMapRoute>()->originalDestinationPoint.get(), &home);
  int computed = route.computeCount();
  goal.setActive(false);
  EXPECT_EQ(route.destination(), &home);
  EXPECT_EQ(route.computeCount(), computed + 1);
}

TEST(MapUtilitiesTest, HudEnableDataRepointsTheMarkers) {
  World world;
  NavigationMarkerSystem& hud = world.createObject("hud").addComponent<NavigationMarkerSystem>();
  GameObject& camObj = world.createObject("cam");
  Camera& cam = camObj.addComponent<Camera>();
  GameObject& player = world.createObject("player");
  world.instantiate([&](World& w) -> GameObject& {
    GameObject& g = w.createObject("wire");
    auto& h = g.addComponent<HudEnableData>();
    h.MyObjects = &hud;
    h.Camera = &cam;
    h.MyPlyer = &player.addComponent<MinimapItem>();
    return g;
  });
  EXPECT_EQ(hud.playerCamera(), &cam);
  EXPECT_EQ(hud.player(), &player);
}

}  // namespace
}  // namespace cd
