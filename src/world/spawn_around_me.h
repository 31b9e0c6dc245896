// Keeps placing pooled objects near the player: on a ring around it or in a row ahead of it, each
// set down on the ground.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"

namespace cd {

class ObjectPooler;

enum class SpawnMode { AllAround = 0, InFront = 1 };

class SpawnAroundMe : public Component {
  CD_COMPONENT(SpawnAroundMe)
 public:
  Ref<ObjectPooler> objectPooler;
  Ref<SceneObject> myPlayer;
  float spawnDistance = 10.f;
  float spawnHeight = 1.f;
  float spawnInterval = 2.f;  // game seconds
  float nextSpawnTime = 0.f;  // game seconds since start
  std::vector<std::string> spawnTags;
  float spawnAreaWidth = 5.f;
  float spawnSpacing = 2.f;
  SpawnMode spawnMode = SpawnMode::InFront;
  bool enableDebug = false;
  uint32_t groundLayer = 0;  // layer mask

  // One pick: a random tag, its spawn amount, placed in the pattern of `spawnMode`.
  void SpawnObject();
  void SpawnAllAroundPlayer(const std::string& selectedTag, int spawnAmount);
  void SpawnInFrontOfPlayer(const std::string& selectedTag, int spawnAmount);
  Vector3 AdjustPositionToGround(Vector3 spawnPosition);
  // Log lines, written only with `enableDebug`.
  void Log(std::string_view message);
  void LogWarning(std::string_view message);

  static void registerOperations(OperationRegistry& ops);

 protected:
  void frame() override;

 private:
  void place(const std::string& tag, Vector3 position);
};

}  // namespace cd
