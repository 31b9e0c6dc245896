/*
 * Builds the copies for all pools up front, inactive, then serves each spawn by moving members
 * from the front of their tag's queue to its back. poolDictionary holds the rotation while myObj
 * holds every copy made, so disabled() also reaches copies that are in no queue. Until created()
 * has run, a spawn finds no tag.
 */
#include "world/object_pooler.h"

#include "platform/packages/minimap.h"

namespace cd {

void ObjectPooler::registerOperations(OperationRegistry& ops) {
  ops.add<ObjectPooler>("SetCheckInterval", &ObjectPooler::SetCheckInterval);
}

void ObjectPooler::created() {
  World& w = world();
  // 1.
  poolDictionary.clear();
  // 2.
  for (const Pool& pool : pools) {
    std::deque<Ref<SceneObject>> objectPool;
    SceneObject* parent = pool.parentTransform.get();
    // A pool without a template makes no copies but still registers its tag, so spawning from it
    // returns an empty list without the unknown-tag warning.
    for (int i = 0; i < pool.size && pool.template_; ++i) {
      SceneObject& obj = w.buildCopy([&](World& ww) -> SceneObject& {
        SceneObject& o = pool.template_(ww);
        if (parent) o.transform().setParent(&parent->transform(), false);
        return o;
      });
      myObj.emplace_back(&obj);
      obj.setActive(false);
      objectPool.emplace_back(&obj);
      if (MinimapRenderer* minimap = addToList.get())
        minimap->addItem(obj.componentInChildren<MinimapItem>(true));
    }
    // A tag names one pool: a later pool with the same tag keeps its members but hands none out.
    if (poolDictionary.count(pool.tag)) {
      w.log().warning("Pool with tag " + pool.tag + " is defined more than once; only the first is handed out.");
      // The copies are already built and listed in myObj by now; skipping the insert only keeps
      // them out of the rotation.
      continue;
    }
    poolDictionary.emplace(pool.tag, std::move(objectPool));
  }
}

std::vector<SceneObject*> ObjectPooler::SpawnFromPool(std::string_view tag, Vector3 position, Quaternion rotation,
                                                      int amount) {
  // 1.
  std::vector<SceneObject*> spawnedObjects;
  // 2.
  auto it = poolDictionary.find(tag);
  if (it == poolDictionary.end()) {
    world().log().warning("Pool with tag " + std::string(tag) + " doesn't exist.");
    return spawnedObjects;
  }
  std::deque<Ref<SceneObject>>& queue = it->second;
  // 3.
  for (int i = 0; i < amount; ++i) {
    // Members destroyed by another component leave the rotation; an emptied pool places nothing.
    while (!queue.empty() && !queue.front()) queue.pop_front();
    if (queue.empty()) break;
    // 3.1
    Ref<SceneObject> member = queue.front();
    // Taken from the front here and put back below within the same pass, so an amount above the
    // pool's size wraps round: members A, B, C and amount 5 give A, B, C, A, B, and the next call
    // starts at C.
    queue.pop_front();
    SceneObject& obj = *member;
    // 3.2
    obj.setActive(true);
    obj.transform().setPositionAndRotation(position, rotation);
    // 3.3
    for (const Pool& pool : pools)
      if (pool.tag == tag)
        if (SceneObject* parent = pool.parentTransform.get()) obj.transform().setParent(&parent->transform(), true);
    // 3.4
    spawnedObjects.push_back(&obj);
    queue.push_back(member);
  }
  // 4.
  return spawnedObjects;
}

int ObjectPooler::GetSpawnAmount(std::string_view tag) const {
  for (const Pool& pool : pools)
    if (pool.tag == tag) return pool.spawnAmount;
  return 1;
}

void ObjectPooler::disabled() {
  // Members are reset only on a plain disable; when the pooler itself is going away they are left
  // as they are.
  if (sceneObject().beingDestroyed() || destroyRequested()) return;
  for (const Ref<SceneObject>& member : myObj) {
    SceneObject* obj = member.get();
    if (!obj) continue;
    obj->transform().setPositionAndRotation(Vector3::zero(), Quaternion::identity());
    // Queues are not touched, so the rotation resumes where it stopped. Enabling the pooler again
    // doesn't reactivate members here; a spawn does.
    obj->setActive(false);
  }
}

}  // namespace cd
