/*
 * Places batches of objects around or ahead of a player object on a timer. Once a pick is due, it
 * draws a random tag, takes the batch size from the pooler and hands both to one of two pattern
 * methods. These work out a point per object, drop it to the ground with a ray and pass it on to
 * the pooler. The pick and both patterns are also registered as named operations, so they can run
 * apart from the timer.
 */
#include "world/spawn_around_me.h"

#include <cmath>

#include "platform/physics_components.h"
#include "platform/random.h"
#include "platform/world.h"
#include "world/object_pooler.h"

namespace cd {

void SpawnAroundMe::registerOperations(OperationRegistry& ops) {
  ops.add<SpawnAroundMe>("SpawnObject", &SpawnAroundMe::SpawnObject);
  ops.add<SpawnAroundMe>("SpawnAllAroundPlayer", &SpawnAroundMe::SpawnAllAroundPlayer);
  ops.add<SpawnAroundMe>("SpawnInFrontOfPlayer", &SpawnAroundMe::SpawnInFrontOfPlayer);
}

void SpawnAroundMe::frame() {
  // 1.
  if (!myPlayer) return;
  // 2. The due time is set at each pick, so a changed interval counts from the next one.
  float now = static_cast<float>(world().time().gameTime);
  // Missed picks are not made up: with an interval of 2, a frame at 5.1 that finds several due
  // times past makes one pick and sets the next to 7.1.
  if (now >= nextSpawnTime) {
    SpawnObject();
    nextSpawnTime = now + spawnInterval;
  }
}

void SpawnAroundMe::SpawnObject() {
  // 1.
  if (spawnTags.empty()) {
    LogWarning("No spawn tags assigned. Please assign at least one spawn tag.");
    // Stops before an index is drawn for an empty list. frame() still moves the due time on, so
    // the next try comes a full interval later.
    return;
  }
  // 2.
  const std::string selectedTag =
      spawnTags[static_cast<std::size_t>(world().random().range(0, static_cast<int>(spawnTags.size())))];
  // 3.
  Log("Selected tag for spawning: " + selectedTag);
  // 4.
  ObjectPooler* pooler = objectPooler.get();
  // Without a pooler the amount is 1: the pattern still computes and logs one position, but
  // place() then does nothing with it.
  int spawnAmount = pooler ? pooler->GetSpawnAmount(selectedTag) : 1;
  // 5.
  Log("Number of objects to spawn: " + std::to_string(spawnAmount));
  // 6.
  if (spawnMode == SpawnMode::InFront) SpawnInFrontOfPlayer(selectedTag, spawnAmount);
  else SpawnAllAroundPlayer(selectedTag, spawnAmount);
}

void SpawnAroundMe::SpawnAllAroundPlayer(const std::string& selectedTag, int spawnAmount) {
  SceneObject* player = myPlayer.get();
  // Repeats the check in frame() because a call by operation name or from SpawnObject() does not
  // pass through it.
  if (!player) return;
  Random& random = world().random();
  for (int i = 0; i < spawnAmount; ++i) {
    // 1.
    float angle = random.range(0.f, 360.f) * kDeg2Rad;
    // The defaults of 10 and 5 give a ring from 7.5 to 12.5. The distance is drawn evenly, so
    // objects lie denser towards the inner edge.
    float distance = random.range(spawnDistance - spawnAreaWidth / 2, spawnDistance + spawnAreaWidth / 2);
    // 2.
    Vector3 spawnPosition =
        player->transform().position() + Vector3{std::cos(angle) * distance, spawnHeight, std::sin(angle) * distance};
    // 3.
    spawnPosition = AdjustPositionToGround(spawnPosition);
    // 4.
    Log("Spawning " + selectedTag + " all around the player at position: " + toString(spawnPosition));
    // 5.
    place(selectedTag, spawnPosition);
  }
}

void SpawnAroundMe::SpawnInFrontOfPlayer(const std::string& selectedTag, int spawnAmount) {
  SceneObject* player = myPlayer.get();
  if (!player) return;
  // 1.
  Vector3 playerPosition = player->transform().position();
  // The facing is flattened without being stretched back to full length, so a forward pitched by
  // 60 degrees puts the base at half of spawnDistance.
  Vector3 playerForward = player->transform().forward();
  if (spawnAmount <= 0) return;
  // 2. Only the base point follows the facing; the row runs along the world's axes.
  Vector3 basePosition =
      Vector3{playerPosition.x, 0, playerPosition.z} + Vector3{playerForward.x, 0, playerForward.z} * spawnDistance;
  // 3.
  Random& random = world().random();
  for (int i = 0; i < spawnAmount; ++i) {
    float offset = random.range(-spawnAreaWidth / 2, spawnAreaWidth / 2);
    // The height counts from world zero, not from the player as in the ring. By default objects 0,
    // 1 and 2 get z offsets of 0, 2 and 4, each with its own x offset of up to 2.5 either way.
    Vector3 spawnPosition{basePosition.x + offset, spawnHeight, basePosition.z + spawnSpacing * static_cast<float>(i)};
    spawnPosition = AdjustPositionToGround(spawnPosition);
    Log("Spawning " + selectedTag + " in front of the player at position: " + toString(spawnPosition));
    place(selectedTag, spawnPosition);
  }
}

// The ray starts 10 above the given point, so ground somewhat higher than that point is still
// found. On a miss the point comes back unchanged and is used as it is.
Vector3 SpawnAroundMe::AdjustPositionToGround(Vector3 spawnPosition) {
  // 1.
  auto hit = Physics::of(world()).raycast(spawnPosition + Vector3::up() * 10.f, Vector3::down(), kInfinity, groundLayer);
  // 2.
  if (hit) {
    // The ray is vertical, so only the height changes: ground at 0.5 gives 3.5. After a hit,
    // spawnHeight no longer shows in the result.
    Vector3 grounded = hit->point + Vector3::up() * 3.f;
    Log("Adjusted spawn position to ground at " + toString(grounded));
    return grounded;
  }
  // 3.
  LogWarning("No ground detected at " + toString(spawnPosition) + ". Object may not spawn correctly.");
  return spawnPosition;
}

void SpawnAroundMe::place(const std::string& tag, Vector3 position) {
  if (ObjectPooler* pooler = objectPooler.get()) pooler->SpawnFromPool(tag, position, Quaternion::identity(), 1);
}

void SpawnAroundMe::Log(std::string_view message) {
  if (enableDebug) world().log().info(std::string(message));
}

void SpawnAroundMe::LogWarning(std::string_view message) {
  if (enableDebug) world().log().warning(std::string(message));
}

}  // namespace cd
