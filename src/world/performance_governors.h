// Scaling the gameplay scene to the device's total memory, once at scene start: traffic, per-layer
// draw distances, decorative scenery and the full-screen filter (the graded tiers), a simple
// low-memory switch, and the cameras' per-layer distances.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/operations.h"

namespace cd {

class ColourLevels;
class EnhanceFilter;
class TrafficSpawner;

// On a camera: the draw distances of the layers the scenery lives on; 0 leaves a layer at the
// camera's far plane.
class CullDistance : public Component {
  CD_COMPONENT(CullDistance)
 public:
  static constexpr int kHittingObjectLayer = 13;
  static constexpr int kDetachablePartsLayer = 20;
  static constexpr int kDumpsterTreeLayer = 21;
  static constexpr int kGroundRoadLayer = 25;
  static constexpr int kBuildingHouseLayer = 26;
  // How long after each enable the camera takes the distances, so that values written at scene
  // start are in place by then.
  static constexpr float kApplyDelay = 0.5f;

  float Torq_Vehicle_HittingObject = 0.f;
  float Torq_DeattacheableParts = 0.f;
  float Dumpstartree = 0.f;
  float groundRoad = 0.f;
  float BuildingHouse = 0.f;

  Routine SetCullDistanceLayerMask();

 protected:
  void enabled() override;
};

// The graded tiers, chosen once before the first frame by the device's total memory.
class DisableObjectsBasedOnMemory : public Component {
  CD_COMPONENT(DisableObjectsBasedOnMemory)
 public:
  static constexpr int kLowTierMaxMb = 3800;
  static constexpr int kMiddleTierMaxMb = 4200;

  Ref<SceneObject> trees, flowerPots, props;
  Ref<TrafficSpawner> _TrafficSpawner;
  Ref<CullDistance> cullDistance, cullDistance2, cullDistance3, cullDistance4;
  Ref<EnhanceFilter> imageEnhancement;
  Ref<ColourLevels> colourLevels;

 protected:
  void firstFrame() override;
};

// Hides three groups on devices of 3000 MB or less.
class MemoryBasedObjectManager : public Component {
  CD_COMPONENT(MemoryBasedObjectManager)
 public:
  static constexpr int kLowMemoryMb = 3000;

  Ref<SceneObject> environmentProps, civilianNPCs, trafficVehicles;

  void DisableObjectsForLowMemory();

  static void registerOperations(OperationRegistry& ops);

 protected:
  void firstFrame() override;
};

}  // namespace cd
