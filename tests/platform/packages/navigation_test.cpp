/*
 * Checks a navigation mesh built from flat convex polygons, first through direct queries and then
 * through agents that walk on it. Queries snap a point to the mesh, test a straight segment or
 * return a path as a list of corners, where an empty list means there is no way. Agents use the
 * same mesh: they get onto it during a frame, plan when given a destination, and advance along the
 * path as frames run. The world steps at 50 frames per second, so one frame is 0.02 s.
 */
#include "platform/packages/navigation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/world.h"

namespace cd {
namespace {

// An L of two rectangles, and an island in area 3 that nothing connects to.
class NavMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NavMesh& nav = NavMesh::of(world);
    nav.addRectangle({0, 0, 0}, {20, 4}, 0);    // x -10..10, z -2..2
    // The two rectangles share only the edge at z 2 from x 6 to 10, so every route between them
    // passes through it and the inner corner is (6, 2).
    nav.addRectangle({8, 0, 12}, {4, 20}, 0);   // x 6..10, z 2..22: the leg of the L
    nav.addRectangle({50, 1, 50}, {4, 4}, 3);   // an island, one unit up
  }
  World world{WorldConfig{50, 1, nullptr}};
};

TEST_F(NavMeshTest, SamplePositionSnapsOntoTheNearestWalkablePoint) {
  NavMesh& nav = NavMesh::of(world);
  struct Case {
    Vector3 source;
    float maxDistance;
    int mask;
    bool found;
    Vector3 expect;
  } cases[] = {
      {{1, 0, 1}, 1, NavMesh::kAllAreas, true, {1, 0, 1}},     // on it
      {{1, 3, 1}, 5, NavMesh::kAllAreas, true, {1, 0, 1}},     // above it
      {{0, 0, 5}, 5, NavMesh::kAllAreas, true, {0, 0, 2}},     // beside it: the edge
      {{0, 0, 5}, 2.9f, NavMesh::kAllAreas, false, {}},        // too far
      {{-14, 0, 5}, 10, NavMesh::kAllAreas, true, {-10, 0, 2}},  // off a corner
      {{50, 5, 50}, 5, NavMesh::kAllAreas, true, {50, 1, 50}},
      {{50, 5, 50}, 5, 1 << 0, false, {}},                     // island's area left out of the mask
      {{50, 5, 50}, 5, 1 << 3, true, {50, 1, 50}},
  };
  // The point (0, 0, 5) is 3 from the edge at z 2, so a reach of 5 finds it and 2.9 does not. From
  // (-14, 0, 5) the corner is 4 and 3 away, a distance of 5. The mask has one bit per area, so
  // area 3 needs 1 << 3.
  for (const Case& c : cases) {
    auto hit = nav.samplePosition(c.source, c.maxDistance, c.mask);
    ASSERT_EQ(hit.has_value(), c.found) << c.source.x << "," << c.source.z;
    if (!hit) continue;
    EXPECT_NEAR(hit->position.x, c.expect.x, 1e-4f);
    EXPECT_NEAR(hit->position.y, c.expect.y, 1e-4f);
    EXPECT_NEAR(hit->position.z, c.expect.z, 1e-4f);
    EXPECT_NEAR(hit->distance, Vector3::distance(c.source, c.expect), 1e-4f);
  }
  EXPECT_EQ(nav.samplePosition({50, 5, 50}, 5)->area, 3);
}

TEST_F(NavMeshTest, PathsGoRoundTheCornerAndStraightWhereTheyCan) {
  NavMesh& nav = NavMesh::of(world);
  EXPECT_TRUE(nav.segmentWalkable({-9, 0, 0}, {9, 0, 0}));
  // This line passes z 2 at x -6.4, far from the leg that starts at x 6.
  EXPECT_FALSE(nav.segmentWalkable({-8, 0, 0}, {8, 0, 20}));  // cuts across off the mesh
  EXPECT_TRUE(nav.segmentWalkable({8, 0, 0}, {8, 0, 20}));    // crosses from one rectangle into the other

  auto straight = nav.calculatePath({-9, 0, 0}, {9, 0, 1});
  ASSERT_EQ(straight.size(), 2u);

  auto corner = nav.calculatePath({-8, 0, 0}, {8, 0, 20});
  // Only a minimum is asked for: the two ends and at least one bend. The loop below then checks
  // that each leg stays on the mesh.
  ASSERT_GE(corner.size(), 3u);
  EXPECT_NEAR(corner.front().x, -8, 1e-4f);
  EXPECT_NEAR(corner.back().z, 20, 1e-4f);
  for (std::size_t i = 1; i < corner.size(); ++i)
    EXPECT_TRUE(nav.segmentWalkable(corner[i - 1], corner[i])) << "leg " << i;

  EXPECT_TRUE(nav.calculatePath({0, 0, 0}, {50, 1, 50}).empty());  // the island is not connected
  EXPECT_TRUE(nav.calculatePath({0, 0, 0}, {0, 0, 40}).empty());   // nowhere near the mesh
}

TEST_F(NavMeshTest, BadPolygonsAreRefusedWithAClearReason) {
  NavMesh& nav = NavMesh::of(world);
  // Refused in turn are too few corners, three corners on one line with no area, and a dent at (1,
  // 1).
  EXPECT_THROW(nav.addPolygon({{0, 0}, {1, 0}}, 0), std::invalid_argument);
  EXPECT_THROW(nav.addPolygon({{0, 0}, {1, 0}, {2, 0}}, 0), std::invalid_argument);
  EXPECT_THROW(nav.addPolygon({{0, 0}, {4, 0}, {1, 1}, {0, 4}}, 0), std::invalid_argument);  // dented
  // Areas are bits of an int mask, so 31 is the highest that fits.
  EXPECT_THROW(nav.addRectangle({0, 0, 0}, {1, 1}, 32), std::invalid_argument);
  // Repeated with a catch because EXPECT_THROW checks the type but not the message.
  try {
    nav.addPolygon({{0, 0}, {4, 0}, {1, 1}, {0, 4}}, 0);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "navigation polygon is not convex");
  }
  // Clockwise corners are fine.
  EXPECT_NO_THROW(nav.addPolygon({{100, 100}, {100, 104}, {104, 104}, {104, 100}}, 0));
  EXPECT_TRUE(nav.isWalkable({102, 0, 102}));
}

class AgentTest : public NavMeshTest {
 protected:
  // The agent is only attached here. The tests run a frame before they ask whether it is on the
  // mesh or give it a destination.
  NavMeshAgent& agentAt(Vector3 p) {
    SceneObject& o = world.createObject("walker");
    o.transform().setPosition(p);
    return o.attach<NavMeshAgent>();
  }
};

TEST_F(AgentTest, AgentWalksRoundTheCornerToItsDestinationAtItsSpeed) {
  NavMeshAgent& a = agentAt({-8, 0.3f, 0});
  world.frame();
  ASSERT_TRUE(a.isOnNavMesh());
  EXPECT_NEAR(a.transform().position().y, 0.f, 1e-4f);  // snapped onto the mesh
  ASSERT_TRUE(a.setDestination({8, 0, 20}));
  // The remaining distance is measured along the path. The straight cut is about 25.6, while the
  // shortest way round (6, 2) is about 32.3.
  float length = a.remainingDistance();
  EXPECT_GT(length, Vector3::distance({-8, 0, 0}, {8, 0, 20}));  // longer than the straight cut
  a.speed = 5;

  world.frames(50);  // one second
  EXPECT_NEAR(a.remainingDistance(), length - 5.f, 0.05f);
  EXPECT_NEAR(a.velocity().magnitude(), 5.f, 0.05f);
  EXPECT_TRUE(NavMesh::of(world).isWalkable(a.transform().position()));
  float before = a.remainingDistance();
  a.isStopped = true;
  world.frames(25);
  // Stopping holds the agent in place but keeps its path, so clearing the flag resumes the walk
  // without a new destination.
  EXPECT_NEAR(a.remainingDistance(), before, 1e-4f);
  EXPECT_TRUE(a.hasPath());
  a.isStopped = false;

  bool alwaysOnMesh = true;
  // The cap ends the loop if the agent never arrives. 400 frames at speed 5 cover 40 units, more
  // than is left.
  for (int i = 0; i < 400 && a.hasPath(); ++i) {
    world.frame();
    alwaysOnMesh = alwaysOnMesh && NavMesh::of(world).isWalkable(a.transform().position());
  }
  EXPECT_TRUE(alwaysOnMesh);
  EXPECT_FALSE(a.hasPath());
  EXPECT_EQ(a.remainingDistance(), 0.f);
  EXPECT_NEAR(Vector3::distance(a.transform().position(), {8, 0, 20}), 0.f, 1e-3f);
  EXPECT_GT(Vector3::dot(a.transform().forward(), Vector3::forward()), 0.99f);  // faces its last leg
}

TEST_F(AgentTest, StoppingDistanceAndOffMeshDestinations) {
  NavMeshAgent& a = agentAt({-8, 0, 0});
  a.stoppingDistance = 2;
  world.frame();
  ASSERT_TRUE(a.setDestination({8, 0, 0}));
  world.frames(400);
  // It halts 2 short of x 8.
  EXPECT_NEAR(a.transform().position().x, 6.f, 0.01f);
  EXPECT_LE(a.remainingDistance(), 2.f + 1e-3f);

  // A destination beside the mesh goes to the nearest point; one far off is refused.
  ASSERT_TRUE(a.setDestination({0, 0, 3}));
  EXPECT_NEAR(a.destination().z, 2.f, 1e-4f);
  EXPECT_FALSE(a.setDestination({0, 0, 40}));
  // A refused destination also drops the path that the accepted one before it had set.
  EXPECT_FALSE(a.hasPath());
}

TEST_F(AgentTest, WithoutPositionUpdatesOnlyTheSimulatedPositionMoves) {
  NavMeshAgent& a = agentAt({-8, 0, 0});
  a.updatePosition = false;
  a.updateRotation = false;
  world.frame();
  Vector3 start = a.transform().position();
  Quaternion rot = a.transform().rotation();
  ASSERT_TRUE(a.setDestination({8, 0, 0}));
  world.frames(50);
  EXPECT_EQ(a.transform().position(), start);
  EXPECT_EQ(a.transform().rotation(), rot);
  // The simulated position has gone one second at the agent's speed, although the transform has
  // not moved at all.
  EXPECT_NEAR(a.nextPosition().x, -8 + a.speed, 0.05f);
}

TEST_F(AgentTest, AgentOffTheMeshCannotPlan) {
  NavMeshAgent& a = agentAt({0, 0, 40});
  world.frame();
  EXPECT_FALSE(a.isOnNavMesh());
  EXPECT_FALSE(a.setDestination({0, 0, 0}));
  // Warping puts the agent on the mesh at once, so it can plan on the next line without a frame in
  // between.
  EXPECT_TRUE(a.warp({0, 0, 1}));
  EXPECT_TRUE(a.setDestination({5, 0, 0}));
}

TEST_F(AgentTest, MovedByOthersItGoesOnFromThereToTheSameEnd) {
  NavMeshAgent& a = agentAt({-8, 0, 0});
  world.frame();
  ASSERT_TRUE(a.setDestination({8, 0, 20}));
  world.frames(10);
  a.transform().setPosition({8, 0, 10});  // placed on the leg of the L
  world.frame();
  // From z 10 to z 20 is 10 units, less the one step of 0.02 s taken in this frame. The old route
  // round the corner no longer counts.
  EXPECT_NEAR(a.remainingDistance(), 10.f - a.speed * 0.02f, 0.01f);
  EXPECT_NEAR(a.destination().z, 20.f, 1e-4f);
}

TEST(AgentWithoutMesh, GetsOnTheMeshOnceThereIsOne) {
  World world{WorldConfig{50, 1, nullptr}};
  SceneObject& o = world.createObject("walker");
  o.transform().setPosition({1, 0, 1});
  NavMeshAgent& a = o.attach<NavMeshAgent>();
  world.frame();
  EXPECT_FALSE(a.isOnNavMesh());
  NavMesh::of(world).addRectangle({0, 0, 0}, {10, 10});
  // The agent found no mesh in its first frame and gets on in this one, so a mesh may be added
  // after the agents.
  world.frame();
  EXPECT_TRUE(a.isOnNavMesh());
  EXPECT_TRUE(a.setDestination({4, 0, 4}));
}

}  // namespace
}  // namespace cd
