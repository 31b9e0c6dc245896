// The physics library's moving body, what it is built from, and how one joins and leaves a
// dynamics world, named once here for the engine layer and the bare scene beside it.
#pragma once

#include <btBulletDynamicsCommon.h>

namespace cd {

using SolidBody = btRigidBody;
using SolidBodyInfo = btRigidBody::btRigidBodyConstructionInfo;

inline void addSolidBody(btDiscreteDynamicsWorld& world, SolidBody* body) { world.addRigidBody(body); }
inline void addSolidBody(btDiscreteDynamicsWorld& world, SolidBody* body, int group, int mask) {
  world.addRigidBody(body, group, mask);
}
inline void removeSolidBody(btDiscreteDynamicsWorld& world, SolidBody* body) { world.removeRigidBody(body); }

}  // namespace cd
