// Summoning vehicles: a chosen car, the motorbike or the helicopter set down on the ground ahead
// of the player, and a random car near a spot after a rewarded advertisement.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Text;
class Torq_Camera;

class NewCarSpawnerManager : public Component {
  CD_COMPONENT(NewCarSpawnerManager)
 public:
  static constexpr const char* kNoSpot = "Couldn't find a suitable spawn point.";

  std::vector<Template> carPrefabs;
  Template helicopterPrefab, bikePrefab;
  Ref<SceneObject> player;
  Ref<Torq_Camera> cameraController;  // optional
  Ref<SceneObject> carSelectionPanel;
  uint32_t groundLayer = 0;
  float spawnDistance = 10;
  float checkDistance = 6;
  Ref<Text> warningText;
  float heightAboveGround = 10;

  void SpawnCarPrefab(int carIndex);
  void SpawnBike();
  void SpawnHelicopter();
  void adShowBike();
  void adShowHelicopter();
  void DisableCarPanel();
  void ShowWarning(std::string message);
  bool IsValidCarIndex(int index) const;
  bool IsObstacleInFront() const;
  // The ground ahead of the player, or the zero vector when there is none to stand on.
  Vector3 GetSpawnPositionInFrontOfPlayer() const;
  void SpawnObject(const Template& prefab);

 private:
  Routine fadeIn(Ref<Text> text);
  Routine fadeOut(Ref<Text> text);
};

class randomCarSpawn : public Component {
  CD_COMPONENT(randomCarSpawn)
 public:
  std::vector<Template> carPrefab;
  float spawnRadius = 5;
  uint32_t obstacleLayer = 0;
  Vector3 offSet;
  Ref<SceneObject> SpawnedCar;

  void watchVideo();
  void carSpawn();
  Vector3 GetRandomSpawnPosition();
  bool CheckForObstacles(Vector3 position) const;
  void SpawnCar(Vector3 position);
};

}  // namespace cd
