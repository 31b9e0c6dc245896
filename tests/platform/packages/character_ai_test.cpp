/*
 * Puts characters into a small simulated world, lets a set number of frames pass and checks what
 * they did. The fixture owns the world, the registry that turns operation names into calls, and
 * the walkable ground. Tests build their objects, advance time and then read state, position,
 * health or counters, so the outcomes hang on the frame counts and distances chosen. Death comes
 * first, then patrol, chase and attack, and last the limit on spawned copies.
 */
#include "platform/packages/character_ai.h"

#include <gtest/gtest.h>

#include "platform/packages/navigation.h"
#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {
namespace {

// Counts calls that a scene binds to an AI's death event.
class DeathCounter : public Component {
  CD_COMPONENT(DeathCounter)
 public:
  int deaths = 0;
  void OnEnemyDead() { ++deaths; }
};

// The registry is declared before the world because the world is given its address: it is built
// first and destroyed last. Tests ask for time in seconds, and the first world setting, 50, is the
// frame rate that turns it into frames.
class CharacterAITest : public ::testing::Test {
 protected:
  CharacterAITest() {
    ops.add<DeathCounter>("OnEnemyDead", &DeathCounter::OnEnemyDead);
    registerCharacterAIOperations(ops);
  }
  // Lays the ground before a test body runs, since the agents need a mesh to walk on; the points
  // they walk to below lie within it.
  void SetUp() override { NavMesh::of(world).addRectangle({0, 0, 0}, {60, 60}); }

  template <class AI>
  AI& pedestrian(Vector3 at) {
    SceneObject& root = world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& p = w.createObject("pedestrian");
      p.transform().setPosition(at);
      p.attach<AI>();
      p.attach<NavMeshAgent>();
      w.createObject("model", &p);
      return p;
    });
    return *root.component<AI>();
  }
  SceneObject& player(Vector3 at) {
    SceneObject& p = world.createObject("player");
    p.setTag("Player");
    p.transform().setPosition(at);
    p.attach<HealthController>();
    return p;
  }
  // Rounds to the nearest whole frame instead of cutting off, so float error can't lose one: 2.2 s
  // at 50 frames per second is 110 frames even if the product comes out slightly lower.
  void seconds(float s) { world.frames(static_cast<uint64_t>(s * static_cast<float>(world.fps()) + 0.5f)); }

  OperationRegistry ops;
  World world{WorldConfig{50, 7, &ops}};
};

// Health goes 100, 70, 0. The three calls made after death change nothing and report nothing, so
// both listeners count one death and the change list ends at two entries. resetHealth() brings the
// character back, after which changes count again.
TEST_F(CharacterAITest, HealthChangeToZeroKillsOnceAndFiresTheDeathEventOnce) {
  ShooterAI& ai = pedestrian<ShooterAI>({0, 0, 0});
  DeathCounter& stage = world.createObject("stage").attach<DeathCounter>();
  ai.onDead.bind(&stage, "OnEnemyDead");
  int codeDeaths = 0;
  std::vector<int> changes;
  ai.onDead.addListener([&] { ++codeDeaths; });
  ai.onChangeHealth = [&](int h) { changes.push_back(h); };
  world.frame();
  EXPECT_EQ(ai.currentHealth(), 100);

  ai.takeDamage(30);
  EXPECT_EQ(ai.currentHealth(), 70);
  EXPECT_FALSE(ai.isDead());
  // Called by name, as the pedestrian's kill does.
  EXPECT_TRUE(world.callOperation(ai, "changeHealth", std::vector<OpArg>{0}));
  EXPECT_TRUE(ai.isDead());
  EXPECT_EQ(ai.state(), AIState::Dead);
  ai.changeHealth(0);
  ai.takeDamage(10);
  ai.changeHealth(50);  // the dead stay dead
  EXPECT_EQ(ai.currentHealth(), 0);
  EXPECT_EQ(stage.deaths, 1);
  EXPECT_EQ(codeDeaths, 1);
  EXPECT_EQ(changes, (std::vector<int>{70, 0}));

  ai.resetHealth();
  EXPECT_FALSE(ai.isDead());
  ai.changeHealth(500);  // clamped to the maximum
  EXPECT_EQ(ai.currentHealth(), 100);
}

TEST_F(CharacterAITest, HealthChangeBeforeTheObjectWasActiveStillKills) {
  SceneObject& o = world.createObject("inactive");
  // Made inactive before the component is attached, and no frame is run, so the death can't rely
  // on a start-up step having happened first.
  o.setActive(false);
  auto& h = o.attach<HealthController>();
  int deaths = 0;
  h.onDead.addListener([&] { ++deaths; });
  h.changeHealth(0);
  EXPECT_TRUE(h.isDead());
  EXPECT_EQ(deaths, 1);
}

// The points are relative to the area, so {0, 0, 10} lies at {10, 0, 10} in the world. At speed 5
// the AI arrives at about 2.0 s, leaves at 2.5, arrives at 4.5 and leaves at 5.0. The checks fall
// at 2.24, 2.74, 4.54 and 5.54 s, so changing the speed, a wait or a distance means moving them
// too.
TEST_F(CharacterAITest, PatrolsItsWaypointAreaInOrderWaitingAtEachPoint) {
  SceneObject& areaObject = world.createObject("area");
  areaObject.transform().setPosition({10, 0, 0});
  auto& area = areaObject.attach<WaypointArea>();
  area.waypoints = {{{0, 0, 0}, 0.5f}, {{0, 0, 10}, 0.5f}};
  MeleeAI& ai = pedestrian<MeleeAI>({0, 0, 0});
  ai.patrolSpeed = 5;
  ai.setWaypointArea(&area);
  world.frames(2);
  EXPECT_EQ(ai.state(), AIState::Patrol);
  ASSERT_NE(ai.agent(), nullptr);
  EXPECT_NEAR(Vector3::distance(ai.agent()->destination(), {10, 0, 0}), 0.f, 1e-3f);
  seconds(2.2f);  // 10 units at 5 per second, then waiting
  EXPECT_NEAR(Vector3::distance(ai.transform().position(), {10, 0, 0}), 0.f, 1e-3f);
  seconds(0.5f);
  EXPECT_NEAR(Vector3::distance(ai.agent()->destination(), {10, 0, 10}), 0.f, 1e-3f);
  seconds(1.8f);  // there and waiting
  EXPECT_NEAR(Vector3::distance(ai.transform().position(), {10, 0, 10}), 0.f, 1e-3f);
  seconds(1);
  EXPECT_NEAR(Vector3::distance(ai.agent()->destination(), {10, 0, 0}), 0.f, 1e-3f);  // wraps round
}

TEST_F(CharacterAITest, AIWhoseAgentDoesNotTurnTurnsItselfToWhereItWalks) {
  SceneObject& areaObject = world.createObject("area");
  auto& area = areaObject.attach<WaypointArea>();
  area.waypoints = {{{-10, 0, 0}, 0}};
  MeleeAI& ai = pedestrian<MeleeAI>({0, 0, 0});
  ai.component<NavMeshAgent>()->updateRotation = false;  // as the pedestrians are set up
  ai.setWaypointArea(&area);
  seconds(1);
  EXPECT_GT(Vector3::dot(ai.transform().forward(), Vector3::left()), 0.99f);
  EXPECT_LT(ai.transform().position().x, -1.f);
}

TEST_F(CharacterAITest, AIThatTurnsItselfFacesEachNewLegOfItsWalk) {
  // Along a leg it keeps the heading it worked out; a new leg gives it a new one, and back again.
  SceneObject& areaObject = world.createObject("area");
  auto& area = areaObject.attach<WaypointArea>();
  area.waypoints = {{{-6, 0, 0}, 0}, {{-6, 0, 6}, 0}};
  MeleeAI& ai = pedestrian<MeleeAI>({0, 0, 0});
  ai.component<NavMeshAgent>()->updateRotation = false;
  ai.setWaypointArea(&area);
  std::vector<Vector3> facing;
  for (int i = 0; i < 14 * world.fps(); ++i) {
    world.frame();
    Vector3 v = ai.agent()->velocity();
    // Samples only frames at walking pace with the body lined up to the motion, which leaves out
    // headings passed through in mid-turn.
    if (v.sqrMagnitude() > 1.f && Vector3::dot(ai.transform().forward(), v.normalized()) > 0.999f) {
      Vector3 f = ai.transform().forward();
      // A heading is new when it is more than about 26 degrees from the last one, so one leg adds
      // one entry: left to the first point, forward to the second, then back.
      if (facing.empty() || Vector3::dot(facing.back(), f) < 0.9f) facing.push_back(f);
    }
  }
  ASSERT_GE(facing.size(), 3u);
  EXPECT_GT(Vector3::dot(facing[0], Vector3::left()), 0.99f);
  EXPECT_GT(Vector3::dot(facing[1], Vector3::forward()), 0.99f);
  EXPECT_GT(Vector3::dot(facing[2], Vector3::back()), 0.99f);
}

TEST_F(CharacterAITest, RandomWaypointsNeverRepeatThePointJustReached) {
  auto& area = world.createObject("area").attach<WaypointArea>();
  area.randomOrder = true;
  area.waypoints.resize(4);
  int current = area.nextIndex(-1);
  std::vector<int> seen(4, 0);
  for (int i = 0; i < 200; ++i) {
    int next = area.nextIndex(current);
    ASSERT_NE(next, current);
    ASSERT_GE(next, 0);
    ASSERT_LT(next, 4);
    ++seen[static_cast<std::size_t>(next)];
    current = next;
  }
  // An even choice gives each point about 50 of the 200 draws; 20 leaves room for chance yet
  // catches a point that is hardly picked.
  for (int n : seen) EXPECT_GT(n, 20);
  EXPECT_EQ(world.createObject("empty").attach<WaypointArea>().nextIndex(-1), -1);
}

TEST_F(CharacterAITest, MeleeChasesThePlayerInRangeAndHitsAtArmsLength) {
  SceneObject& p = player({8, 0, 0});
  MeleeAI& ai = pedestrian<MeleeAI>({0, 0, 0});
  ai.attackDamage = 10;
  ai.attackInterval = 1;
  world.frames(2);
  EXPECT_EQ(ai.state(), AIState::Chase);
  EXPECT_EQ(ai.currentTarget(), &p);
  seconds(3);
  EXPECT_EQ(ai.state(), AIState::Attack);
  EXPECT_LE(Vector3::distance(ai.transform().position(), p.transform().position()), ai.attackRange + 0.1f);
  auto& health = *p.component<HealthController>();
  int hitsSoFar = ai.attacksMade();
  EXPECT_GE(hitsSoFar, 1);
  seconds(2);
  EXPECT_EQ(ai.attacksMade(), hitsSoFar + 2);  // one a second
  EXPECT_EQ(health.currentHealth(), 100 - 10 * ai.attacksMade());

  // Out of range again: back to patrolling (idle without an area).
  p.transform().setPosition({-25, 0, 25});
  world.frames(2);
  EXPECT_EQ(ai.state(), AIState::Idle);
  EXPECT_EQ(ai.currentTarget(), nullptr);
}

TEST_F(CharacterAITest, ShooterNeedsALineOfSight) {
  SceneObject& p = world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& o = w.createObject("player");
    o.setTag("Player");
    o.transform().setPosition({0, 0, 12});
    o.attach<HealthController>();
    o.attach<CapsuleCollider>().center = {0, 1, 0};
    return o;
  });
  ShooterAI& ai = pedestrian<ShooterAI>({0, 0, 0});
  ai.detectionRange = 20;
  ai.attackRange = 15;
  SceneObject& wall = world.createObject("wall");
  wall.transform().setPosition({0, 1.5f, 6});
  wall.attach<BoxCollider>().size = {10, 4, 0.5f};
  world.frames(3);
  // Being 12 away and inside the attack range of 15 is enough to start attacking. Shots are
  // counted when made, not when they hit, so the counter rises while the health stays at 100.
  EXPECT_EQ(ai.state(), AIState::Attack);
  EXPECT_GE(ai.attacksMade(), 1);
  EXPECT_EQ(p.component<HealthController>()->currentHealth(), 100);  // the wall took it

  world.destroy(wall);
  seconds(1.1f);
  EXPECT_LT(p.component<HealthController>()->currentHealth(), 100);
}

TEST_F(CharacterAITest, DeadAIStopsWalking) {
  player({20, 0, 0});
  MeleeAI& ai = pedestrian<MeleeAI>({0, 0, 0});
  ai.detectionRange = 30;
  world.frames(10);
  ASSERT_EQ(ai.state(), AIState::Chase);
  ai.changeHealth(0);
  // Taken right after the death with no frame between, so even one further step of walking would
  // break the exact comparison.
  Vector3 at = ai.transform().position();
  seconds(1);
  EXPECT_EQ(ai.transform().position(), at);
  EXPECT_FALSE(ai.agent()->hasPath());
}

TEST_F(CharacterAITest, SpawnOnDemandMakesCopiesAtItsPlaceUpToItsCount) {
  SceneObject& holder = world.createObject("pedestrian");
  holder.transform().setPosition({3, 0, 4});
  holder.transform().setRotation(Quaternion::yaw(90));
  auto& spawner = holder.attach<SpawnOnDemand>();
  EXPECT_EQ(spawner.spawnObject(), nullptr);  // no template yet
  int built = 0;
  spawner.spawnTemplate = [&](World& w) -> SceneObject& {
    ++built;
    SceneObject& body = w.createObject("knockedDown");
    w.createObject("limb", &body);
    return body;
  };
  // The limit is on copies alive at once, not on copies ever made: two are built, one is
  // destroyed, and a third can follow, giving a total of 3.
  spawner.maxCount = 2;
  SceneObject* first = spawner.spawnObject();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->parent(), nullptr);
  EXPECT_NEAR(Vector3::distance(first->transform().position(), {3, 0, 4}), 0.f, 1e-5f);
  EXPECT_NEAR(first->transform().eulerAngles().y, 90.f, 1e-3f);
  EXPECT_EQ(first->children().size(), 1u);
  EXPECT_NE(spawner.spawnObject(), nullptr);
  EXPECT_EQ(spawner.spawnObject(), nullptr);  // at the limit
  // True says that the operation was called, not that a copy was made: the limit still holds and
  // built stays at 2.
  EXPECT_TRUE(world.callOperation(spawner, "spawn"));
  EXPECT_EQ(built, 2);
  EXPECT_EQ(spawner.aliveCount(), 2);

  world.destroy(*first);
  world.frame();
  EXPECT_EQ(spawner.aliveCount(), 1);
  EXPECT_NE(spawner.spawnObject(), nullptr);  // a freed place is used again
  EXPECT_EQ(spawner.spawnedTotal(), 3);

  // The copies outlive the object that spawned them.
  std::vector<SceneObject*> bodies;
  for (SceneObject* r : world.roots())
    if (r->name() == "knockedDown") bodies.push_back(r);
  ASSERT_EQ(bodies.size(), 2u);
  // Refs rather than plain pointers, because a plain pointer could not tell whether its object had
  // gone along with the holder.
  Ref<SceneObject> a(bodies[0]), b(bodies[1]);
  world.destroy(holder);
  world.frame();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

}  // namespace
}  // namespace cd
