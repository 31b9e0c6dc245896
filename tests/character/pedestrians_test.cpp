// Pedestrians, the boost zone and the movers on the gameplay scene's west side.
#include "character/pedestrians.h"

#include <gtest/gtest.h>

#include "character/gameplay_run.h"
#include "character/movers.h"
#include "platform/packages/character.h"
#include "platform/packages/character_ai.h"
#include "platform/packages/vehicle.h"
#include "platform/presentation.h"
#include "scenes/story_layout.h"

namespace cd {
namespace {

namespace S = story_layout;

// Exercises pedestrian spawning, removal and car impacts, along with the boost zone, a
// back-and-forth mover and a watchman, all on the running gameplay scene. Pedestrian tests first
// place the player in the district through intoTheDistrict, which also fetches the spawner, and
// then wait for the count to fill. From there they compare the spawner's own count with the
// objects found in the world, since the two can differ within a frame. The remaining tests move
// the car or wait for an object's own motion.
class PedestriansTest : public testing::GameplayRun {
 protected:
  void SetUp() override { start(); }
  void intoTheDistrict() {
    place(character(), S::kDistrictCentre + Vector3{0, 0.1f, 0});
    seconds(1);
    // The spawner pointer is null until this runs, so tests that read it must call this helper
    // first.
    spawner = CreateAI::Instance(*world);
    ASSERT_NE(spawner, nullptr);
  }
  std::vector<DestroySceneObject*> alive() { return world->findAll<DestroySceneObject>(); }
  // Drives the player's car through `pedestrian` at `kmh`.
  void driveThrough(DestroySceneObject& pedestrian, float kmh) {
    SceneObject& car = *gm->playerCar;
    Vector3 p = pedestrian.transform().position();
    // The car starts 8 units short of the pedestrian on z with identity rotation, so velocity
    // along z carries it straight at them.
    Torq_Transport(*car.component<Torq_CarController>(), p + Vector3{0, 1.2f, -8}, Quaternion::identity());
    seconds(0.05);
    car.component<Body>()->setVelocity({0, 0, kmh / 3.6f});
    // Stopping the agent keeps the pedestrian from walking out of the car's path.
    pedestrian.agent->isStopped = true;
    for (int i = 0; i < 60; ++i) {
      // Speed is set again before each frame so that contact or drag can't pull it below the
      // tested value. At 25.5 km/h this is about 7.08 units per second.
      car.component<Body>()->setVelocity({0, 0, kmh / 3.6f});
      world->frames(1);
    }
  }

  CreateAI* spawner = nullptr;
};

TEST_F(PedestriansTest, EightAtMostLiveAroundThePlayerOnTheNavigationMesh) {
  // Must be checked before entering the district, as the spawner fills up once the player is
  // there.
  EXPECT_TRUE(alive().empty());  // nobody is made while the player is elsewhere
  intoTheDistrict();
  seconds(2);
  EXPECT_EQ(static_cast<int>(alive().size()), 8);
  EXPECT_EQ(spawner->currentHumans, 8);
  for (DestroySceneObject* p : alive()) {
    Vector3 d = p->transform().position() - S::kDistrictCentre;
    EXPECT_LE(std::fabs(d.x), S::kDistrictSize.x / 2 + 0.01f);
    EXPECT_LE(std::fabs(d.z), S::kDistrictSize.z / 2 + 0.01f);
    EXPECT_EQ(&p->sceneObject().parent()->transform(), &spawner->aiParent->transform());
  }
}

TEST_F(PedestriansTest, AFullCountMakesNoAttemptAndARemovalAllowsOneSpawnOnTheNextFrame) {
  intoTheDistrict();
  seconds(2);
  ASSERT_EQ(spawner->currentHumans, 8);
  DestroySceneObject* one = alive().front();
  one->DestroyMe();
  // The count falls at the call itself, while the object stays until the end of the frame.
  EXPECT_EQ(spawner->currentHumans, 7);
  world->frames(1);  // the removal takes effect at the frame's end; the next frame spawns
  world->frames(1);
  EXPECT_EQ(spawner->currentHumans, 8);
  EXPECT_EQ(static_cast<int>(alive().size()), 8);
}

TEST_F(PedestriansTest, ACarAt25KillsOnceAndLeavesABodyAt24ItDoesNot) {
  intoTheDistrict();
  seconds(2);
  gm->playerCar->component<Body>()->setKinematic(false);
  struct Case {
    float kmh;
    // The harmless speed goes first. A body left by the faster hit would still be found by name in
    // the next case and make it fail.
    bool killed;
  } cases[] = {{24.f, false}, {25.5f, true}};
  for (const Case& c : cases) {
    DestroySceneObject* target = alive().front();
    // The reference turns false once the pedestrian is destroyed, whereas the raw pointer must not
    // be used after the hit.
    Ref<SceneObject> victim(&target->sceneObject());
    Vector3 where = victim->transform().position();
    spawner->maxHumans = 0;  // no newcomer in the way of the count
    int before = spawner->currentHumans;
    driveThrough(*target, c.kmh);
    EXPECT_EQ(!victim, c.killed) << c.kmh;
    EXPECT_EQ(spawner->currentHumans, before - (c.killed ? 1 : 0)) << c.kmh;
    SceneObject* body = world->find("KnockedDown");
    EXPECT_EQ(body != nullptr, c.killed) << c.kmh;
    if (body) {
      EXPECT_LT(Vector3::distance(body->transform().position(), where), 3.f);
    }
  }
}

TEST_F(PedestriansTest, AFarPedestrianStaysWhileSeenAndGoesOnceOutOfSight) {
  intoTheDistrict();
  seconds(2);
  spawner->maxHumans = spawner->currentHumans;
  DestroySceneObject* one = alive().front();
  Ref<SceneObject> pedestrian(&one->sceneObject());
  // The camera and the far player are placed relative to this position, so the pedestrian has to
  // stay put.
  one->agent->isStopped = true;
  Vector3 p = pedestrian->transform().position();
  // The player 151 units away; the character's camera looks at the pedestrian.
  Vector3 away = p + Vector3{151, 0, 0};
  // A new object takes the player's place for the spawner, so distance can change without moving
  // the real character.
  spawner->player = &world->createObject("FarPlayer");
  spawner->player->transform().setPosition(away);
  auto* camera = gm->striderCamera->component<Camera>();
  gm->striderCamera->component<ThirdPersonCamera>()->setEnabled(false);  // held still by the test
  gm->striderCamera->transform().setPosition(p + Vector3{10, 1, 0});
  gm->striderCamera->transform().lookAt(p + Vector3{0, 1, 0});
  ASSERT_TRUE(one->myBody->isVisibleFrom(*camera));
  seconds(0.5);
  EXPECT_TRUE(pedestrian);
  // The camera stands 10 units along x from the pedestrian, so aiming at 20 turns it to face
  // directly away.
  gm->striderCamera->transform().lookAt(p + Vector3{20, 1, 0});  // looking away
  seconds(0.1);
  EXPECT_FALSE(pedestrian);
}

TEST_F(PedestriansTest, TheBoostZoneFiresForThePlayersCarOnlyAndGoesWhenTheCarLeaves) {
  SceneObject& zone = at("City/BoostZone");
  auto* nitro = at("HUD/CarCanvas/Nitro").component<Torq_UIController>();
  // A walker passing through leaves it alone.
  place(character(), S::kBoostZone - Vector3{0, 1.4f, 0});
  seconds(0.3);
  EXPECT_FALSE(nitro->isPressing);
  EXPECT_TRUE(zone.active());
  stepAwayFromTheCar();

  // Hands control to the car without going through the door button.
  gm->inControllCar = gm->playerCar;
  gm->characterControllerDeactivated();
  seconds(0.2);
  auto& car = *gm->playerCar->component<Torq_CarController>();
  Torq_Transport(car, S::kBoostZone + Vector3{0, -0.3f, 0}, Quaternion::identity());
  seconds(0.1);
  EXPECT_TRUE(nitro->isPressing);
  EXPECT_EQ(Torq_Settings::of(*world).activePlayerCamera()->TPSMaximumFOV, 90.f);
  EXPECT_NE(world->find("BoostEffect"), nullptr);
  // The car leaves in a single jump of 30 units, so the exit must be noticed without it driving
  // across the edge.
  Torq_Transport(car, S::kBoostZone + Vector3{30, -0.3f, 0}, Quaternion::identity());
  seconds(0.1);
  EXPECT_FALSE(nitro->isPressing);
  EXPECT_EQ(Torq_Settings::of(*world).activePlayerCamera()->TPSMaximumFOV, 50.f);
  // One use by the car switches the zone off, whereas the walker's visit above left it active.
  EXPECT_FALSE(zone.active());
}

TEST_F(PedestriansTest, TheMoverGoesBackAndForthAndTheWatchmanFacesTheFarCar) {
  SceneObject& cart = at("City/DeliveryCart");
  auto* mover = cart.component<MovePlayer>();
  EXPECT_EQ(mover->targetPoint, mover->pointB);
  seconds(12.6);  // 25 units at 2 per second
  EXPECT_EQ(mover->targetPoint, mover->pointA);
  // The 25 units take 12.5 s, so by 12.6 s the cart has turned and gone back only about 0.2 units
  // from the far point.
  EXPECT_GT(cart.transform().position().z, S::kCartB.z - 0.5f);

  auto* watchman = at("City/Watchman").component<playerLook>();
  gm->inControllCar = gm->playerCar;
  seconds(0.1);
  EXPECT_EQ(watchman->playerObject, gm->playerCar);
  EXPECT_FALSE(watchman->distance);
  Vector3 toCar = gm->playerCar->transform().position() - watchman->transform().position();
  // Height is dropped so that just the heading is compared. A product above 0.99 allows roughly 8
  // degrees of error.
  toCar.y = 0;
  EXPECT_GT(Vector3::dot(watchman->transform().forward(), toCar.normalized()), 0.99f);
}

TEST_F(PedestriansTest, AMoverWithBothPointsTogetherKeepsSwitchingWithoutMoving) {
  SceneObject& spot = world->createObject("Spot");
  spot.transform().setPosition({5, 0, 5});
  SceneObject& other = world->createObject("Other");
  other.transform().setPosition({5, 0, 5});
  SceneObject& thing = world->createObject("Thing");
  thing.transform().setPosition({5, 0, 5});
  auto& mover = thing.attach<MovePlayer>();
  mover.pointA = &spot;
  mover.pointB = &other;
  seconds(0.1);
  Ref<SceneObject> seen = mover.targetPoint;
  // Exactly one frame: the target changes on each, so an even number would bring back the same one
  // and hide the switch.
  world->frames(1);
  EXPECT_FALSE(mover.targetPoint == seen);
  // With no distance to cover, the direction has zero length. An exact comparison also catches a
  // position that became not-a-number.
  EXPECT_EQ(thing.transform().position(), Vector3(5, 0, 5));
}

}  // namespace
}  // namespace cd
