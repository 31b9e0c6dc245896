/*
 * Checks three small components that connect scene objects to the minimap, its route and the
 * navigation markers. Each one holds a pointer to the system it serves and acts when its object is
 * switched on; the first two undo their work when it is switched off. The objects are therefore
 * assembled inside buildCopy, with the pointers filled in there, and the tests then toggle them
 * and read the result from the system. No frames are played, so the effects must be immediate.
 */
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
  MinimapRenderer& renderer = world.createObject("map").attach<MinimapRenderer>();
  SceneObject& pin = world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& p = w.createObject("pin");
    p.attach<MinimapItem>();
    p.attach<AddtoMap>().addToList = &renderer;
    return p;
  });
  EXPECT_TRUE(renderer.hasItem(pin.component<MinimapItem>()));
  pin.setActive(false);
  EXPECT_FALSE(renderer.hasItem(pin.component<MinimapItem>()));

  // No marker on the object: nothing to add, nothing breaks.
  world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& p = w.createObject("bare");
    p.attach<AddtoMap>().addToList = &renderer;
    return p;
  });
  // The pin was switched off above, so a count of zero shows that the bare object added no entry,
  // not even an empty one.
  EXPECT_EQ(renderer.items().size(), 0u);
}

TEST(MapUtilitiesTest, SetMapRouteTakesTheDestinationAndGivesItBack) {
  World world;
  SceneObject& home = world.createObject("home");
  MinimapRoute& route = world.createObject("route").attach<MinimapRoute>();
  route.setStartingPoint(&world.createObject("player"));
  route.setDestination(&home);
  SceneObject& goal = world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& g = w.createObject("goal");
    // Kept off while it is built, so the route still leads to `home` until the test switches the
    // goal on.
    g.setActive(false);
    g.attach<SetMapRoute>().setEndPoint = &route;
    return g;
  });
  goal.setActive(true);
  EXPECT_EQ(route.destination(), &goal);
  EXPECT_TRUE(route.shown());
  EXPECT_EQ(goal.component<SetMapRoute>()->originalDestinationPoint.get(), &home);
  // Taken after the goal has claimed the route, so the extra computation checked below can only
  // come from giving it back.
  int computed = route.computeCount();
  goal.setActive(false);
  EXPECT_EQ(route.destination(), &home);
  EXPECT_EQ(route.computeCount(), computed + 1);
}

TEST(MapUtilitiesTest, HudEnableDataRepointsTheMarkers) {
  World world;
  NavigationMarkerSystem& hud = world.createObject("hud").attach<NavigationMarkerSystem>();
  SceneObject& camObj = world.createObject("cam");
  Camera& cam = camObj.attach<Camera>();
  SceneObject& player = world.createObject("player");
  world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& g = w.createObject("wire");
    auto& h = g.attach<HudEnableData>();
    h.MyObjects = &hud;
    h.Camera = &cam;
    h.MyPlyer = &player.attach<MinimapItem>();
    return g;
  });
  EXPECT_EQ(hud.playerCamera(), &cam);
  // The component is handed the marker item, but the system must end up with the object that
  // carries it.
  EXPECT_EQ(hud.player(), &player);
}

}  // namespace
}  // namespace cd
