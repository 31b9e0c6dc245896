/*
 * Runs the dog as three states stepped by physics: following, fetching and, when neither flag is
 * set, returning. A throw request starts a routine that waits, spawns the ball and switches to
 * fetching; reaching the ball destroys it and leaves both flags clear. Arriving in front of the
 * player restores following and clears adShow, which turns further requests away until then.
 */
#include "character/dog_controller.h"

#include "ads/ad_requests.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/ui.h"

namespace cd {

void dogController::registerOperations(OperationRegistry& ops) {
  ops.add<dogController>("ballThrowing", &dogController::ballThrowing);
}

void dogController::enabled() {
  isFollowingPlayer = true;
  isFetchingBall = false;
  nextBall = false;
  // A ball left from an earlier fetch goes too, since the dog starts again in the following state.
  if (SceneObject* leftover = ball.get()) world().destroy(*leftover);
  ball.reset();
}

void dogController::physicsStep() {
  if (!player) return;
  float dt = Time::physicsStepSeconds;
  if (isFollowingPlayer) followStep(dt);
  else if (isFetchingBall) fetchStep(dt);
  else returnStep(dt);
}

void dogController::setPose(bool running, bool walking) {
  if (Animation* a = dogAnimator.get()) {
    a->setBool("IsRunning", running);
    a->setBool("IsWalking", walking);
  }
}

void dogController::followStep(float dt) {
  Transform& p = player->transform();
  Vector3 target = p.position() + p.forward() * forwardDistance + p.right() * distanceFromPlayer +
                   p.up() * upwardDistance;
  Vector3 here = transform().position();
  // Closes a share of the remaining gap each step, so the dog eases in: followSpeed 5 with a 0.02
  // s step covers a tenth of it. The clamp keeps a long step from overshooting.
  transform().setPositionAndRotation(here + (target - here) * clamp01(followSpeed * dt), p.rotation());

  Body* body = player->component<Body>();
  float speed = body ? body->velocity().magnitude() : 0.f;
  if (speed >= 0.1f && speed < walkSpeedThreshold) setPose(false, true);
  else setPose(speed > walkSpeedThreshold, false);
}

void dogController::fetchStep(float dt) {
  SceneObject* b = ball.get();
  if (!b) return;  // taken by something else: the dog waits here
  Vector3 target = b->transform().position() + Vector3::up() * upwardDistance;
  Vector3 next = Vector3::moveTowards(transform().position(), target, fetchSpeed * dt);
  transform().setPosition(next);
  setPose(true, false);
  if (Vector3::distance(next, target) < 0.5f) {
    isFetchingBall = false;
    world().destroy(*b);
    ball.reset();
  }
}

void dogController::returnStep(float dt) {
  Transform& p = player->transform();
  Vector3 target = p.position() + p.forward() * forwardDistance + Vector3::up() * upwardDistance;
  Vector3 next = Vector3::moveTowards(transform().position(), target, returnSpeed * dt);
  transform().setPosition(next);
  // At the player's own position there is no direction to look in, so the turn is skipped.
  if (Vector3::distance(next, p.position()) > 1e-4f) transform().lookAt(p.position());
  setPose(true, false);
  if (Vector3::distance(next, target) < 0.1f) {
    nextBall = false;
    isFollowingPlayer = true;
    isFetchingBall = false;
    adShow = false;
    world().analytics().logEvent("Dog_Collect_Ball");
  }
}

void dogController::ballThrowing() {
  if (adShow) return;
  bool free = !nextBall && !ball;
  // Requests one and two throw at once. The third brings count to 3: its throw waits a second, the
  // interstitial is requested and counting restarts from 0.
  if (++count > 2) {
    if (free) startRoutine(throwBall(1.f));
    requestInterstitial(world());
    count = 0;
  } else if (free) {
    startRoutine(throwBall(0.f));
  }
  adShow = true;
}

Routine dogController::throwBall(float lead) {
  if (lead > 0) co_await WaitSeconds{lead};
  if (Animation* a = playerAnim.get()) a->setTrigger("BallThrow");
  nextBall = true;
  co_await WaitSeconds{0.5f};
  if (AudioSource* bark = dogSound.get()) bark->play();
  co_await WaitSeconds{0.15f};
  // The player is read after the waits because it may have gone during them.
  SceneObject* p = player.get();
  if (!p || !ballTemplate) co_return;
  Vector3 forward = p->transform().forward();
  SceneObject& thrown =
      world().spawn(ballTemplate, p->transform().position() + forward * 2.f + Vector3::up(), Quaternion::identity());
  ball = &thrown;
  if (Body* rb = thrown.component<Body>()) rb->addForce(forward * 10.f, ForceMode::Impulse);
  // The state changes only once the ball exists, so the dog keeps following through the wind-up.
  isFollowingPlayer = false;
  isFetchingBall = true;
}

}  // namespace cd
