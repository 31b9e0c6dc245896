// How both physics worlds tell a contact to the objects involved.
#pragma once

#include <vector>

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

// Calls `fn` on every component of the collider's object and, when its body sits on another
// object, on that object's too. Handlers may change the scene, so this walks a snapshot of handles
// and skips what has gone or been deactivated meanwhile.
template <class ColliderT, class Fn>
void notifyContact(ColliderT& c, Fn&& fn) {
  Ref<SceneObject> own(&c.sceneObject());
  auto* rb = c.attachedBody();
  Ref<SceneObject> bodyObject(rb && &rb->sceneObject() != &c.sceneObject() ? &rb->sceneObject() : nullptr);
  for (const Ref<SceneObject>& target : {own, bodyObject}) {
    SceneObject* g = target.get();
    if (!g) continue;
    std::vector<Ref<Component>> comps;
    for (const auto& comp : g->components()) comps.emplace_back(comp.get());
    for (const Ref<Component>& comp : comps)
      if (Component* k = comp.get(); k && g->activeInScene()) fn(*k);
  }
}

}  // namespace cd
