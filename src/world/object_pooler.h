// A fixed set of copies of each of several templates, made once and handed out by tag in rotation.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class MinimapRenderer;

struct Pool {
  std::string tag;
  Template template_;  // `template` is a keyword here
  int size = 0;
  int spawnAmount = 1;
  Ref<SceneObject> parentTransform;
};

// A pool never grows and never runs out: a member handed out goes straight to the back of its
// queue, so the oldest member of a tag is the next to move, even if it is still in view.
class ObjectPooler : public Component {
  CD_COMPONENT(ObjectPooler)
 public:
  std::vector<Pool> pools;
  std::map<std::string, std::deque<Ref<SceneObject>>, std::less<>> poolDictionary;
  std::vector<Ref<SceneObject>> myObj;  // every member, in the order of making
  float checkInterval = 5.f;
  Ref<MinimapRenderer> addToList;

  // Places `amount` members of the tag's pool at the pose and returns them in the order placed
  // (a member placed twice is listed twice). Allocates only the returned list.
  std::vector<SceneObject*> SpawnFromPool(std::string_view tag, Vector3 position, Quaternion rotation,
                                          int amount);
  // The spawn amount of the first pool with this tag; 1 when none has it.
  int GetSpawnAmount(std::string_view tag) const;
  void SetCheckInterval(float newInterval) { checkInterval = newInterval; }

  static void registerOperations(OperationRegistry& ops);

 protected:
  void created() override;
  void disabled() override;
};

}  // namespace cd
