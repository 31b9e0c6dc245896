/*
 * Turns the device's total memory into scene settings at scene start. DisableObjectsBasedOnMemory
 * picks one of three tiers and writes it into the traffic spawner, up to four CullDistance
 * components, the filters and the scenery, while MemoryBasedObjectManager separately hides three
 * groups below a lower limit. CullDistance hands its numbers to the camera only after a delay, so
 * a tier has to be written before that delay ends.
 */
#include "world/performance_governors.h"

#include <array>

#include "platform/packages/camera_effects.h"
#include "platform/packages/traffic.h"
#include "platform/presentation.h"
#include "platform/sdk/device.h"
#include "platform/world.h"

namespace cd {

namespace {

int systemMemoryMb(World& w) { return w.service<sdk::SystemInfo>().systemMemorySize; }

// The rows below are filled by position, so reordering or inserting fields here changes what their
// numbers mean.
struct Tier {
  int maxActiveVehicles;
  float spawnRadius;
  float hittingObject, dumpsterTree, detachableParts, buildingHouse, groundRoad;
  bool colourLevels, imageEnhancement, scenery;
};

constexpr Tier kLow{3, 250, 15, 70, 30, 80, 80, false, false, false};
// Colour levels are on in this tier alone and image enhancement in the high one alone; scenery is
// on in both.
constexpr Tier kMiddle{6, 250, 30, 75, 50, 100, 100, true, false, true};
constexpr Tier kHigh{10, 300, 60, 150, 100, 200, 150, false, true, true};

}  // namespace

// --- CullDistance

void CullDistance::enabled() { startRoutine(SetCullDistanceLayerMask()); }

Routine CullDistance::SetCullDistanceLayerMask() {
  // The fields are read after this wait, not when the routine starts. A value changed after the
  // wait reaches the camera only when the routine runs again, for example at the next enable.
  co_await WaitSeconds{kApplyDelay};
  Camera* camera = component<Camera>();
  if (!camera) co_return;
  // The braces zero the whole array, so layers not assigned below stay at 0.
  std::array<float, Camera::kLayers> distances{};
  distances[kHittingObjectLayer] = Torq_Vehicle_HittingObject;
  distances[kDetachablePartsLayer] = Torq_DeattacheableParts;
  distances[kDumpsterTreeLayer] = Dumpstartree;
  distances[kGroundRoadLayer] = groundRoad;
  distances[kBuildingHouseLayer] = BuildingHouse;
  camera->setLayerCullDistances(distances);
}

// --- DisableObjectsBasedOnMemory

void DisableObjectsBasedOnMemory::firstFrame() {
  int memory = systemMemoryMb(world());
  // The limits are inclusive: 3800 MB is still low, 3801 to 4200 is middle, and 4201 upward is
  // high.
  const Tier& tier = memory <= kLowTierMaxMb ? kLow : memory <= kMiddleTierMaxMb ? kMiddle : kHigh;

  if (TrafficSpawner* traffic = _TrafficSpawner.get()) {
    traffic->maxActiveVehicles = tier.maxActiveVehicles;
    traffic->spawnRadius = tier.spawnRadius;
  }
  for (const Ref<CullDistance>& r : {cullDistance, cullDistance2, cullDistance3, cullDistance4}) {
    CullDistance* c = r.get();
    // Any of the four slots may be left empty.
    if (!c) continue;
    c->Torq_Vehicle_HittingObject = tier.hittingObject;
    c->Dumpstartree = tier.dumpsterTree;
    c->Torq_DeattacheableParts = tier.detachableParts;
    c->BuildingHouse = tier.buildingHouse;
    c->groundRoad = tier.groundRoad;
  }
  if (ColourLevels* levels = colourLevels.get()) levels->setEnabled(tier.colourLevels);
  if (EnhanceFilter* enhance = imageEnhancement.get()) enhance->setEnabled(tier.imageEnhancement);
  setActive(trees, tier.scenery);
  setActive(flowerPots, tier.scenery);
  setActive(props, tier.scenery);
}

// --- MemoryBasedObjectManager

void MemoryBasedObjectManager::registerOperations(OperationRegistry& ops) {
  ops.add<MemoryBasedObjectManager>("DisableObjectsForLowMemory", &MemoryBasedObjectManager::DisableObjectsForLowMemory);
}

void MemoryBasedObjectManager::firstFrame() {
  // This limit lies inside the low tier, so a scene that holds both components gets both effects
  // at 3000 MB or less.
  if (systemMemoryMb(world()) <= kLowMemoryMb) DisableObjectsForLowMemory();
}

// Makes no memory check of its own, so running it by name hides the groups on any device.
void MemoryBasedObjectManager::DisableObjectsForLowMemory() {
  setActive(environmentProps, false);
  setActive(civilianNPCs, false);
  setActive(trafficVehicles, false);
  world().log().info("Objects disabled due to low memory constraints.");
}

}  // namespace cd
