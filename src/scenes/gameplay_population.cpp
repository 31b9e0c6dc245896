// What fills and scales the open world: pooled props dropped around the walking player, the
// scenery the memory tiers show or hide, the per-layer draw distances of the four cameras and the
// two picture filters, and the checkpoint marker over the hunting zone.
#include <string>

#include "gameplay/game_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/minimap.h"
#include "platform/packages/traffic.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "scenes/gameplay_scene.h"
#include "world/checkpoint_scaler.h"
#include "world/object_pooler.h"
#include "world/performance_governors.h"
#include "world/spawn_around_me.h"

namespace cd {

namespace L = gameplay_layout;

namespace {

// A loose prop that drops where the spawner puts it: a small body on the layer of things vehicles hit.
Template prop(const std::string& name, Vector3 size, float mass, const char* minimapIcon) {
  return [=](World& w) -> SceneObject& {
    SceneObject& o = w.createObject(name);
    o.setLayer(CullDistance::kHittingObjectLayer);
    auto& rb = o.attach<Body>();
    rb.mass = mass;
    rb.drag = 0.2f;
    o.attach<BoxCollider>().size = size;
    if (minimapIcon) w.createObject("MinimapMarker", &o).attach<MinimapItem>().icon = minimapIcon;
    return o;
  };
}

// A group of colliderless scenery on one layer, in a row from `from` every `step`.
SceneObject& scenery(World& w, SceneObject& parent, const std::string& group, const std::string& item, int layer,
                     Vector3 from, Vector3 step, int count) {
  SceneObject& g = w.createObject(group, &parent);
  for (int i = 0; i < count; ++i) {
    SceneObject& o = w.createObject(item, &g);
    o.setLayer(layer);
    o.transform().setPosition(from + step * static_cast<float>(i));
  }
  return g;
}

}  // namespace

void buildPopulation(GameplaySceneParts& parts) {
  World& w = parts.world;
  gameManager& gm = parts.manager;

  // --- pooled props around the player on foot
  SceneObject& population = w.createObject("Population");
  SceneObject& pooled = w.createObject("PooledProps");
  auto& pooler = population.attach<ObjectPooler>();
  pooler.pools = {
      {"cone", prop("TrafficCone", {0.4f, 0.7f, 0.4f}, 3.f, nullptr), 6, 3, &pooled},
      {"crate", prop("Crate", {1, 1, 1}, 12.f, "crate"), 4, 1, &pooled},
  };
  pooler.addToList = gm.minimap;
  // On the character itself, so it places nothing while the player drives (the character is
  // switched off then) and picks again as soon as they are back on foot.
  SceneObject* character = gm.striderObject.get();
  auto& spawner = (character ? *character : population).attach<SpawnAroundMe>();
  spawner.objectPooler = &pooler;
  spawner.myPlayer = gm.striderObject;
  spawner.spawnTags = {"cone", "crate"};
  spawner.spawnMode = SpawnMode::AllAround;
  spawner.spawnDistance = 20.f;
  spawner.spawnInterval = 3.f;
  spawner.groundLayer = layers::mask(layers::Ground);

  // --- scenery on the layers the cameras draw to their own distances
  SceneObject& decor = w.createObject("Scenery");
  SceneObject& trees =
      scenery(w, decor, "Trees", "Tree", CullDistance::kDumpsterTreeLayer, {-55, 0, -140}, {0, 0, -15}, 10);
  SceneObject& pots =
      scenery(w, decor, "FlowerPots", "FlowerPot", CullDistance::kHittingObjectLayer, {45, 0, -140}, {0, 0, -15}, 10);
  SceneObject& props = scenery(w, decor, "Props", "Scrap", CullDistance::kDetachablePartsLayer, {-50, 0, -285},
                               {10, 0, 0}, 10);
  scenery(w, decor, "Dumpsters", "Dumpster", CullDistance::kDumpsterTreeLayer, {-45, 0, -135}, {30, 0, 0}, 4);
  scenery(w, decor, "Road", "RoadStrip", CullDistance::kGroundRoadLayer, {-5, 0, -130}, {0, 0, -20}, 8);
  SceneObject& environment =
      scenery(w, decor, "EnvironmentProps", "Bin", CullDistance::kHittingObjectLayer, {-40, 0, -150}, {20, 0, 0}, 5);

  // --- the governors
  SceneObject& governors = w.createObject("PerformanceGovernors");
  auto& tiers = governors.attach<DisableObjectsBasedOnMemory>();
  tiers.trees = &trees;
  tiers.flowerPots = &pots;
  tiers.props = &props;
  tiers._TrafficSpawner = gm.trafficSpawner;
  Ref<CullDistance>* slots[] = {&tiers.cullDistance, &tiers.cullDistance2, &tiers.cullDistance3, &tiers.cullDistance4};
  Camera* cameras[] = {gm._characterCamera.get(), gm._carCamera.get(), gm._bikeCamera.get(), gm._helicopterCamera.get()};
  for (std::size_t i = 0; i < 4; ++i)
    if (cameras[i]) *slots[i] = &cameras[i]->sceneObject().attach<CullDistance>();
  if (Camera* main = gm._characterCamera.get()) {
    auto& levels = main->sceneObject().attach<ColourLevels>();
    levels.inputBlack = 0.05f;
    levels.gamma = 1.1f;
    levels.setEnabled(false);
    auto& enhance = main->sceneObject().attach<EnhanceFilter>();
    enhance.setEnabled(false);
    tiers.colourLevels = &levels;
    tiers.imageEnhancement = &enhance;
  }
  auto& lowMemory = governors.attach<MemoryBasedObjectManager>();
  lowMemory.environmentProps = &environment;
  // The traffic cars live in the container the spawner makes at its start, before this switch acts.
  if (TrafficSpawner* traffic = gm.trafficSpawner.get()) {
    Ref<MemoryBasedObjectManager> low(&lowMemory);
    traffic->onContainerCreated = [previous = traffic->onContainerCreated, low](SceneObject& container) {
      if (previous) previous(container);
      if (MemoryBasedObjectManager* m = low.get()) m->trafficVehicles = &container;
    };
  }

  // --- the checkpoint marker over the hunting zone; the controller points it at the player
  SceneObject& marker = w.createObject("CheckpointMarker");
  marker.transform().setPosition(L::kHuntingZone);
  marker.attach<CheckpointScaler>();
}

}  // namespace cd
