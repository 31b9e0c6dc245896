/*
 * Runs the rigid-body world on top of Bullet: colliders, bodies, layers, contact events, forces,
 * ray casts and sphere overlaps. A solid collider on a body lives as a child of that body's
 * compound shape, while a static collider or a trigger has a collision object of its own; much of
 * the code keeps those two forms in agreement. Setters change the stored fields first, then push
 * them to Bullet through applyBodyProps, rebuildBody or refreshCollider. A step settles stale
 * bounds, wakes bodies whose push changed, simulates, moves the attached triggers and then
 * compares touching pairs with the previous step's to make enter and exit events. Queries settle
 * stale bounds before they look into the broadphase, because setPose merely marks them.
 */
#include "platform/physics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/physics_internal.h"

namespace cd {

namespace {

// Contacts closer than this count as touching; absorbs the jitter of resting contacts.
constexpr btScalar kTouchSlop = 0.01f;

// Bullet stores filter groups and masks as int. The bit cast keeps all 32 bits, so layer 31 lands
// in the sign bit and comes back intact when the filter casts to uint32_t.
int filterBits(uint32_t bits) { return std::bit_cast<int>(bits); }
// The layer has to be within 0-31, as a wider shift is undefined; the public setters run
// checkLayer first. Layer 5 gives 32.
uint32_t layerBit(int layer) { return 1u << unsigned(layer); }

// Poses within a micrometre and a microradian: what a read-back and a write of the same pose differ by.
bool nearlySame(const btTransform& a, const btTransform& b) {
  // Squared lengths are compared, which spares a square root.
  constexpr btScalar kClose = 1e-6f;
  if ((a.getOrigin() - b.getOrigin()).length2() > kClose * kClose) return false;
  // The rotation that leads from a to b. A quaternion and its negative are the same rotation, so
  // an angle close to a full turn counts as no turn, just like one close to zero.
  btQuaternion d = a.getRotation().inverse() * b.getRotation();
  return d.getAngle() <= kClose || d.getAngle() >= SIMD_2_PI - kClose;
}

// Forces within a thousandth of their size (a millinewton at least) of each other. Most bodies are
// pushed by nothing step after step, and two equal finite forces are the same whatever their size;
// the larger length is the root of the larger square (the root keeps the order), one root for two.
bool nearlySame(const btVector3& a, const btVector3& b) {
  // The finite check matters for equal infinities: they fall through to the subtraction, which
  // yields NaN, and the comparison below then says they differ.
  if (a.x() == b.x() && a.y() == b.y() && a.z() == b.z() && std::isfinite(a.x()) && std::isfinite(a.y()) &&
      std::isfinite(a.z()))
    return true;
  // A 10,000 N force may differ by 10 N; for 0.5 N the floor of 0.001 N applies.
  btScalar tolerance = std::max(btScalar(1e-3), btScalar(1e-3) * btSqrt(std::max(a.length2(), b.length2())));
  return (a - b).length2() <= tolerance * tolerance;
}

// Guards the layer numbers that later index layerMask and shift layerBit. Callers run it before
// they change anything, so a throw leaves the world as it was.
void checkLayer(int layer) {
  if (layer < 0 || layer >= kLayerCount)
    physicsError("layer " + std::to_string(layer) + " out of range 0-31");
}

// Bullet calls this before it simulates a step, with the Impl that the constructor registered as
// the world's user info. It records the velocities bodies arrive with and then applies drag.
void preTick(btDynamicsWorld* world, btScalar dt) {
  auto* impl = static_cast<PhysicsWorld::Impl*>(world->getWorldUserInfo());
  for (const auto& b : impl->bodies) {
    if (!b->inWorld) continue;
    auto& rb = *b->rb;
    // Taken before drag and before the solver, because a collision changes the velocities and the
    // event must tell how fast the two sides met. Kinematic and sleeping bodies are recorded as
    // well, since velocityAt reads these fields for them too.
    b->preLinear = rb.getLinearVelocity();
    b->preAngular = rb.getAngularVelocity();
    if (b->kinematic || rb.getActivationState() == ISLAND_SLEEPING) continue;
    // Drag in the engine's sense, v *= 1 - drag*dt. Bullet's own damping, v *= (1 - d)^dt, cannot hold
    // the factors strong drag needs in single precision (drag 15 wants 1 - d = 1.8e-8).
    if (b->drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() * std::max(btScalar(0), 1 - b->drag * dt));
    // The factor stops at zero so that strong drag halts a body instead of reversing it: drag 60
    // with a step of 0.02 would give 1 - 1.2 = -0.2. Linear drag above is held the same way.
    if (b->angularDrag > 0)
      rb.setAngularVelocity(rb.getAngularVelocity() * std::max(btScalar(0), 1 - b->angularDrag * dt));
  }
}

// The tag is tested first, since the user pointer is a PhysCollider for that tag alone. A body's
// object is never a trigger: rebuildBody leaves triggers out of the compound.
bool isTriggerObject(const btCollisionObject* o) {
  return o->getUserIndex() == kTagCollider && static_cast<const PhysCollider*>(o->getUserPointer())->trigger;
}

// Do two boxes, margins included, overlap? The separating-axis test over their fifteen axes.
bool boxesOverlap(const btBoxShape& a, const btTransform& ta, const btBoxShape& b, const btTransform& tb) {
  // Half extents with the margin are the full size of a Bullet box.
  const btVector3 ha = a.getHalfExtentsWithMargin(), hb = b.getHalfExtentsWithMargin();
  const btVector3 d = tb.getOrigin() - ta.getOrigin();
  // Each box fits in a ball round its centre with its half diagonal as radius; balls that do not
  // meet settle the question without the axis tests.
  btScalar reach = ha.length() + hb.length();
  if (d.length2() > reach * reach) return false;  // farther apart than their corners reach
  // The columns of the basis are the box's own axes in world space.
  const btVector3 ua[3] = {ta.getBasis().getColumn(0), ta.getBasis().getColumn(1), ta.getBasis().getColumn(2)};
  const btVector3 ub[3] = {tb.getBasis().getColumn(0), tb.getBasis().getColumn(1), tb.getBasis().getColumn(2)};
  // Projects both boxes on the axis and compares the gap between centres with the sum of their
  // half widths. The axis need not be of unit length, as both sides of the comparison scale with
  // it.
  auto apart = [&](const btVector3& axis) {
    if (axis.length2() < btScalar(1e-10)) return false;  // parallel edges: the face axes decide
    btScalar ra = 0, rb = 0;
    for (int i = 0; i < 3; ++i) {
      ra += ha[i] * btFabs(ua[i].dot(axis));
      rb += hb[i] * btFabs(ub[i].dot(axis));
    }
    // Strictly greater, so boxes that just touch count as overlapping.
    return btFabs(d.dot(axis)) > ra + rb;
  };
  // The three face directions of each box come first; one separating axis is enough to end the
  // test.
  for (int i = 0; i < 3; ++i)
    if (apart(ua[i]) || apart(ub[i])) return false;
  // The nine cross products catch boxes that pass each other edge to edge, which no face axis
  // separates.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (apart(ua[i].cross(ub[j]))) return false;
  return true;
}

// Visits the shape with a callback that does nothing, for the result alone. When it is false,
// CreateCollisionAlgorithm leaves the pair to Bullet's usual algorithm.
bool madeOfBoxes(const btCollisionObjectWrapper* w) {
  return forEachBox(w->getCollisionShape(), w->getWorldTransform(), [](const btBoxShape&, const btTransform&, int) {});
}

// Replaces Bullet's contact search for a trigger and boxes, where just the fact of an overlap is
// wanted. It owns one manifold for as long as the pair lives and refills it each time it runs,
// with a contact for an overlapping pair of parts. The contact's depth and position are nominal
// and not meant for a solver.
class TriggerOverlap : public btCollisionAlgorithm {
 public:
  TriggerOverlap(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                 const btCollisionObjectWrapper* body1)
      : btCollisionAlgorithm(info),
        manifold_(m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject())) {}
  // Given back through the dispatcher, so that CountingDispatcher lowers the counts it raised when
  // the manifold was made.
  ~TriggerOverlap() override { m_dispatcher->releaseManifold(manifold_); }

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo&, btManifoldResult* out) override {
    out->setPersistentManifold(manifold_);
    // Contacts of the previous run must go first. If they stayed, a pair that has parted would
    // still look overlapped and its exit event would never come.
    manifold_->clearManifold();
    auto meet = [&](const btBoxShape& a, const btTransform& ta, int partA) {
      forEachBox(body1->getCollisionShape(), body1->getWorldTransform(),
                 [&](const btBoxShape& b, const btTransform& tb, int partB) {
                   if (!boxesOverlap(a, ta, b, tb)) return;
                   // The part numbers end up in the contact's m_index0 and m_index1, from which
                   // resolveCollider finds the collider within a compound.
                   out->setShapeIdentifiersA(-1, partA);
                   out->setShapeIdentifiersB(-1, partB);
                   // Points from b's centre to a's. Coinciding centres give no direction to
                   // normalise, so straight up is used.
                   btVector3 normal = ta.getOrigin() - tb.getOrigin();
                   normal = normal.length2() > btScalar(1e-12) ? normal.normalized() : btVector3(0, 1, 0);
                   // A slightly negative distance marks the parts as overlapping, since
                   // collectEvents drops trigger contacts whose distance is above zero.
                   out->addContactPoint(normal, tb.getOrigin(), btScalar(-0.001));
                 });
    };
    forEachBox(body0->getCollisionShape(), body0->getWorldTransform(), meet);
  }
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    // A full step's fraction: a trigger never shortens a motion.
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override { manifolds.push_back(manifold_); }

 private:
  btPersistentManifold* manifold_;
};

// Velocity of the body's material at world point p: linear part plus spin crossed with the arm
// from the centre of mass. It uses the velocities preTick saved. A null body stands for static
// scenery and gives zero.
btVector3 velocityAt(const PhysBody* b, const btVector3& p) {
  if (!b) return {0, 0, 0};
  return b->preLinear + b->preAngular.cross(p - b->rb->getCenterOfMassPosition());
}

}  // namespace

// Picks the algorithm for a new pair of objects. The overlap test needs a trigger on one side and
// nothing but boxes on both; anything else goes to the function Bullet's configuration provides.
btCollisionAlgorithm* TriggerOverlapCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                                         const btCollisionObjectWrapper* body0,
                                                                         const btCollisionObjectWrapper* body1) {
  if ((isTriggerObject(body0->getCollisionObject()) || isTriggerObject(body1->getCollisionObject())) &&
      madeOfBoxes(body0) && madeOfBoxes(body1)) {
    // The memory has to come from the dispatcher, because Bullet destroys the algorithm and hands
    // the memory back to that same dispatcher.
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriggerOverlap));
    return new (memory) TriggerOverlap(info, body0, body1);
  }
  return usual->CreateCollisionAlgorithm(info, body0, body1);
}

// Throws, so code after a call to it does not run; the checks in this file rely on that and have
// no return of their own.
void physicsError(const std::string& what) { throw std::invalid_argument("physics: " + what); }

// Turns what Bullet reports, an object and a child index, into a collider. An object tagged as a
// collider answers at once. For a body the index selects from `children`, which rebuildBody fills
// in step with the compound. With no usable index a body with a single child still has an answer;
// with several the result is null, and callers have to expect that.
PhysCollider* resolveCollider(const btCollisionObject* obj, int childIndex) {
  if (obj->getUserIndex() == kTagCollider) return static_cast<PhysCollider*>(obj->getUserPointer());
  if (obj->getUserIndex() != kTagBody) return nullptr;
  auto* b = static_cast<PhysBody*>(obj->getUserPointer());
  if (childIndex >= 0 && size_t(childIndex) < b->children.size()) return b->children[size_t(childIndex)];
  return b->children.size() == 1 ? b->children[0] : nullptr;
}

namespace {

constexpr int kBottomUpLeaves = 128;  // optimizeTopDown()'s default: at most this many are paired bottom-up

// Bullet's measure of a volume: its edges' product plus their sum.
btScalar volumeSize(const btDbvtVolume& v) {
  // A volume of 2 x 3 x 4 measures 24 + 9 = 33. The added sum still tells flat volumes apart,
  // whose product is zero.
  const btVector3 e = v.Lengths();
  return e.x() * e.y() * e.z() + e.x() + e.y() + e.z();
}

btScalar mergedSize(const btDbvtNode* a, const btDbvtNode* b) {
  btDbvtVolume m;
  Merge(a->volume, b->volume, m);
  return volumeSize(m);
}

// Gathers the leaves below a node and frees the inner nodes on the way up. The leaves themselves
// survive, as broadphase proxies point at them. Afterwards their parent links and the tree's root
// are stale, so the caller has to link them up again before the tree is used.
void collectLeaves(btDbvt& tree, btDbvtNode* node, std::vector<btDbvtNode*>& leaves) {
  if (node->isleaf()) {
    leaves.push_back(node);
    return;
  }
  collectLeaves(tree, node->childs[0], leaves);
  collectLeaves(tree, node->childs[1], leaves);
  // The node may go only now, after both children have been read from it.
  btAlignedFree(tree.m_free);  // the tree keeps the last node freed for the next it makes
  tree.m_free = node;
}

// Takes the tree's spare node if there is one. A fresh one comes from Bullet's aligned allocator,
// since the tree later releases its nodes with btAlignedFree.
btDbvtNode* newNode(btDbvt& tree) {
  if (btDbvtNode* n = tree.m_free) {
    tree.m_free = nullptr;
    return n;
  }
  return new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
}

}  // namespace

// Builds the tree anew from its leaves, leaving the leaves' own volumes unchanged. Up to 128
// leaves are paired bottom-up here, with the pairing rule described below; a larger tree goes to
// Bullet's top-down build. An empty tree is left alone.
void rebuildTree(btDbvt& tree) {
  if (!tree.m_root) return;
  if (tree.m_leaves > kBottomUpLeaves) {
    tree.optimizeTopDown(kBottomUpLeaves);
    return;
  }
  std::vector<btDbvtNode*> leaves;
  leaves.reserve(std::size_t(tree.m_leaves));
  collectLeaves(tree, tree.m_root, leaves);
  // Bullet merges, again and again, the pair (i < j) whose merged volume is smallest, the first such
  // pair in (i, j) order on a tie; the merge takes i's place and the last leaf takes j's. Here each
  // i keeps its best j, and only the rows a merge touched are searched again.
  const int n = int(leaves.size());
  // Row i covers the pairs (i, j) with j > i. The last row therefore has no pair and keeps partner
  // -1 with an infinite size.
  std::vector<btScalar> bestSize(static_cast<std::size_t>(n));
  std::vector<int> bestPartner(std::size_t(n), -1);
  // Finds row i's best partner from scratch among the first `count` entries. The strict comparison
  // keeps the lowest j on a tie.
  auto searchRow = [&](int i, int count) {
    btScalar best = SIMD_INFINITY;
    int partner = -1;
    for (int j = i + 1; j < count; ++j) {
      btScalar sz = mergedSize(leaves[std::size_t(i)], leaves[std::size_t(j)]);
      if (sz < best) {
        best = sz;
        partner = j;
      }
    }
    bestSize[std::size_t(i)] = best;
    bestPartner[std::size_t(i)] = partner;
  };
  // A new entry (i, j) of a row whose other entries stand: it leads when it is smaller, or as small
  // and earlier.
  auto offer = [&](int i, int j) {
    // Measures just the one new pair, which is what makes this cheaper than searching the row
    // again.
    btScalar sz = mergedSize(leaves[std::size_t(i)], leaves[std::size_t(j)]);
    int& partner = bestPartner[std::size_t(i)];
    if (sz < bestSize[std::size_t(i)] || (partner >= 0 && sz == bestSize[std::size_t(i)] && j < partner)) {
      bestSize[std::size_t(i)] = sz;
      partner = j;
    }
  };
  // From here on the rows are kept up to date merge by merge.
  for (int i = 0; i < n; ++i) searchRow(i, n);
  // Each pass turns two entries into one, so n leaves take n - 1 merges.
  for (int count = n; count > 1; --count) {
    int a = -1;
    btScalar least = SIMD_INFINITY;
    // Strictly less again, so equal sizes go to the lowest row, as the tie rule asks.
    for (int i = 0; i + 1 < count; ++i)
      if (bestPartner[std::size_t(i)] >= 0 && bestSize[std::size_t(i)] < least) {
        least = bestSize[std::size_t(i)];
        a = i;
      }
    // b is greater than a, because a row looks at later entries alone. Writing the parent to a and
    // moving the last entry to b therefore never hits the same slot.
    const int b = bestPartner[std::size_t(a)], last = count - 1;
    btDbvtNode* first = leaves[std::size_t(a)];
    btDbvtNode* second = leaves[std::size_t(b)];
    btDbvtNode* parent = newNode(tree);
    parent->parent = nullptr;
    Merge(first->volume, second->volume, parent->volume);
    parent->childs[0] = first;
    parent->childs[1] = second;
    first->parent = parent;
    second->parent = parent;
    // When b is itself the last entry the swap changes nothing. Either way the slot at `last`
    // falls out of the range used from the next pass on.
    leaves[std::size_t(a)] = parent;
    std::swap(leaves[std::size_t(b)], leaves[std::size_t(last)]);
    // Row a is new throughout; row b now holds what was last; other rows lost `last` and have new
    // entries at a (rows before a) and at b (rows before b).
    for (int i = 0; i < last; ++i) {
      // Rows a and b are searched in full after this loop.
      if (i == a || i == b) continue;
      int partner = bestPartner[std::size_t(i)];
      // The row's best entry has gone or changed, and its second best was never kept, so it has to
      // be searched again.
      if (partner == a || partner == b || partner == last) {
        searchRow(i, last);
        continue;
      }
      // For five entries with a = 1 and b = 3, entry 4 moves to slot 3. Row 0 is then offered both
      // 1 and 3, row 2 only 3.
      if (i < a) offer(i, a);
      if (i < b && b < last) offer(i, b);
    }
    searchRow(a, last);
    if (b < last) searchRow(b, last);
  }
  // With a single leaf no merge took place and the leaf itself is the root again.
  tree.m_root = leaves[0];
}

// ---------------------------------------------------------------------------------------------
// Impl

PhysicsWorld::Impl::Impl() {
  // The Bullet world keeps pointers to these members, so an Impl must stay at its address.
  // PhysicsWorld holds it by pointer, and moving a PhysicsWorld moves that pointer alone.
  world = std::make_unique<DynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
  // Compound against compound is not needed: triggers have a shape of their own that is a box,
  // sphere, capsule or mesh, never a compound.
  const std::array<std::pair<int, int>, 3> boxPairs = {{{BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                                                        {BOX_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE},
                                                        {COMPOUND_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE}}};
  for (std::size_t i = 0; i < boxPairs.size(); ++i) {
    auto [a, b] = boxPairs[i];
    // Bullet's own function is kept for the pairs the overlap test does not take. The dispatcher
    // stores a pointer to the entry, which therefore has to stay in place.
    triggerOverlaps[i].usual = config.getCollisionAlgorithmCreateFunc(a, b);
    dispatcher.registerCollisionCreateFunc(a, b, &triggerOverlaps[i]);
  }
  world->setGravity(btVector3(0, -9.81f, 0));
  filter.impl = this;
  // Moving bounds are stretched ahead by their size, so a traffic car driving its lane re-sorts the
  // broadphase about once a second instead of every step (kinematic and static pairs are filtered
  // out, so the longer bounds cost little).
  broadphase.m_prediction = 2.0f;
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  // `true` asks for the call before the simulation of a step rather than after it. `this` comes
  // back to preTick as the world's user info.
  world->setInternalTickCallback(preTick, this, true);
  // Until setLayerCollision says otherwise, each layer meets all the others and itself.
  layerMask.fill(kAllLayers);
}

// Takes down actions, bodies and collider objects while all of them are still alive.
PhysicsWorld::Impl::~Impl() {
  // Everything leaves the world before it is freed: the world's destructor walks its objects.
  for (auto& [id, v] : vehicles)
    if (v->inWorld) world->removeAction(v->vehicle.get());
  for (const auto& b : bodies)
    if (b->inWorld) removeSolidBody(*world, b->rb.get());
  for (auto& [id, c] : colliders)
    if (c->inWorld) world->removeCollisionObject(c->object.get());
  // Vehicles go before the bodies they drive, and bodies before the colliders whose shapes their
  // compounds point to. The Bullet world is freed last here, yet ahead of the dispatcher,
  // broadphase and solver members it refers to.
  vehicles.clear();
  bodies.clear();
  colliders.clear();
  world.reset();
}

// Decides whether two broadphase proxies may become a pair at all. Layers come first, then
// ownership by a body, then whether the contact could have any effect.
bool PhysicsWorld::Impl::Filter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  auto g0 = uint32_t(p0->m_collisionFilterGroup), m0 = uint32_t(p0->m_collisionFilterMask);
  auto g1 = uint32_t(p1->m_collisionFilterGroup), m1 = uint32_t(p1->m_collisionFilterMask);
  // Each side's mask has to admit the other side's group. For a body both are unions over its
  // solid colliders, so the answer holds for the body as a whole.
  if (!(g0 & m1) || !(g1 & m0)) return false;
  struct Side {
    bool trigger = false;
    PhysBody* body = nullptr;
  };
  // An attached trigger has its own object but still names its body, so it can be told apart from
  // scenery and matched with the other parts of that body.
  auto side = [](btBroadphaseProxy* p) {
    auto* obj = static_cast<btCollisionObject*>(p->m_clientObject);
    Side s;
    if (obj->getUserIndex() == kTagCollider) {
      auto* c = static_cast<PhysCollider*>(obj->getUserPointer());
      s.trigger = c->trigger;
      s.body = c->body;
    } else if (obj->getUserIndex() == kTagBody) {
      s.body = static_cast<PhysBody*>(obj->getUserPointer());
    }
    return s;
  };
  Side s0 = side(p0), s1 = side(p1);
  if (s0.body && s0.body == s1.body) return false;  // parts of one body never meet
  // A trigger meets anything, another trigger included, as long as one side has a body.
  if (s0.trigger || s1.trigger) return s0.body || s1.body;
  // Solid pairs need someone the solver can move.
  return (s0.body && !s0.body->kinematic) || (s1.body && !s1.body->kinematic);
}

void PhysicsWorld::Impl::unknown(const char* what, uint32_t id) {
  physicsError(std::string("unknown ") + what + " id " + std::to_string(id));
}

// An attached collider's pose is relative to its body, a static one's is already in world space.
// The shape's own offset is not included; callers that place an object multiply it in.
btTransform PhysicsWorld::Impl::colliderWorld(const PhysCollider& c) const {
  if (c.body) return c.body->rb->getWorldTransform() * toBt(c.pose);
  return toBt(c.pose);
}

// Needs c.object to exist and to be out of the world. Layer group and mask are handed over at this
// moment, so a later layer change takes effect by removing and adding the object again.
void PhysicsWorld::Impl::addColliderObject(PhysCollider& c) {
  c.object->setWorldTransform(colliderWorld(c) * c.shapeOffset());
  // With both transforms equal the object does not seem to have moved since the last step.
  c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
  world->addCollisionObject(c.object.get(), filterBits(layerBit(c.layer)), filterBits(layerMask[size_t(c.layer)]));
  treeChanged();
  // Solid scenery that has never moved counts as asleep, so bodies asleep on it cost nothing a step
  // (Bullet only looks at pairs with one side awake). One that moves is awake from then on.
  if (!c.body && !c.trigger && !c.moved) c.object->forceActivationState(ISLAND_SLEEPING);
  c.inWorld = true;
}

// Keeps a count of live manifolds per object, so that wakeBodiesTouching can tell without a walk
// that nothing touches an object.
btPersistentManifold* CountingDispatcher::getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) {
  btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
  // The two objects are remembered under the manifold, so the release lowers the very counts that
  // were raised here.
  pairOf.emplace(m, std::pair{b0, b1});
  count(b0, 1);
  count(b1, 1);
  return m;
}

// The bookkeeping comes before Bullet's release, as the manifold's address may be handed out again
// afterwards.
void CountingDispatcher::releaseManifold(btPersistentManifold* manifold) {
  if (auto it = pairOf.find(manifold); it != pairOf.end()) {
    count(it->second.first, -1);
    count(it->second.second, -1);
    pairOf.erase(it);
  }
  btCollisionDispatcher::releaseManifold(manifold);
}

// A first count starts from zero. Entries that fall back to zero are erased, so the map holds just
// the objects that are in some manifold.
void CountingDispatcher::count(const btCollisionObject* o, int by) {
  int& n = manifoldCount[o];
  n += by;
  if (n == 0) manifoldCount.erase(o);
}

// Wakes the bodies that share a manifold with the object. A sleeping body does not notice by
// itself that its support has moved or gone. Colliders on the other side are passed over, since
// only bodies can fall.
void PhysicsWorld::Impl::wakeBodiesTouching(const btCollisionObject* object) {
  if (!dispatcher.inAnyManifold(object)) return;
  btDispatcher& d = *world->getDispatcher();
  auto wake = [](const btCollisionObject* o) {
    if (o->getUserIndex() == kTagBody) const_cast<btCollisionObject*>(o)->activate(true);
  };
  for (int i = 0; i < d.getNumManifolds(); ++i) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    if (m->getBody0() == object) wake(m->getBody1());
    if (m->getBody1() == object) wake(m->getBody0());
  }
}

// Does nothing for a collider that is out of the world. The waking has to precede the removal,
// because removing the object also drops the manifolds that tell who touched it.
void PhysicsWorld::Impl::removeColliderObject(PhysCollider& c) {
  if (!c.inWorld) return;
  wakeBodiesTouching(c.object.get());  // what rested on it falls
  world->removeCollisionObject(c.object.get());
  treeChanged();
  c.inWorld = false;
}

// Brings a collider's own object in or out of the world to match its flags and its body's; calling
// it again changes nothing. A solid collider on a body has no object and is handled by rebuildBody
// instead.
void PhysicsWorld::Impl::refreshCollider(PhysCollider& c) {
  if (!c.object) return;
  bool want = c.enabled && (!c.body || c.body->enabled);
  if (want && !c.inWorld) addColliderObject(c);
  if (!want && c.inWorld) removeColliderObject(c);
}

void PhysicsWorld::Impl::settleTree() {
  // Objects come into the broadphase one by one, and its trees grow lopsided as a scene is built
  // (every query then walks more of them). Once many have come or gone and the world has been quiet
  // for a few steps, the trees are built again from scratch.
  constexpr int kChangesWorthARebuild = 16, kQuietSteps = 3;
  // The second test runs only once 16 changes have gathered, so steps are counted from then on;
  // the rebuild comes when the count passes 3.
  if (treeChanges >= kChangesWorthARebuild && ++stepsSinceTreeChange > kQuietSteps) {
    for (btDbvt& set : broadphase.m_sets) rebuildTree(set);  // as broadphase.optimize()
    treeChanges = 0;
  }
}

// Compares the pushes gathered since the last step with those of the step before. The step uses it
// to decide whether a sleeping body has to wake.
bool PhysicsWorld::Impl::pushChanged(const PhysBody& b) const {
  return !nearlySame(b.pushForce, b.lastPushForce) || !nearlySame(b.pushTorque, b.lastPushTorque);
}

// Attached triggers are separate objects, so Bullet does not carry them along with the body. The
// body's transform must be set before this call, as colliderWorld reads it. Solid colliders are
// skipped because they are never in the world on their own.
void PhysicsWorld::Impl::syncTriggers(PhysBody& b) {
  for (PhysCollider* c : b.colliders) {
    if (!c->inWorld) continue;
    c->object->setWorldTransform(colliderWorld(*c) * c->shapeOffset());
    world->updateSingleAabb(c->object.get());
  }
}

// Writes all the stored properties of a body to Bullet again, which lets a setter change one field
// and call this. It also resets the activation state, so a sleeping dynamic body is awake
// afterwards.
void PhysicsWorld::Impl::applyBodyProps(PhysBody& b) {
  auto& rb = *b.rb;
  int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (b.kinematic) {
    rb.setMassProps(0, btVector3(0, 0, 0));
    rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);  // setMassProps(0) marked it static
    // A kinematic body is never put to sleep.
    rb.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    btVector3 inertia(0, 0, 0);
    if (b.shape->getNumChildShapes() > 0)
      b.shape->calculateLocalInertia(b.mass, inertia);
    else
      inertia = btVector3(1, 1, 1) * (0.1f * b.mass);  // a half-metre ball stands in for missing shapes
    rb.setMassProps(b.mass, inertia);
    rb.setCollisionFlags(flags);
    // A vehicle's chassis is kept from sleeping; other bodies start awake with their sleep timer
    // at zero.
    rb.forceActivationState(b.vehicle ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    rb.setDeactivationTime(0);
  }
  if (b.useGravity) {
    rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(b.kinematic ? btVector3(0, 0, 0) : world->getGravity());
  } else {
    // Without this flag Bullet would give the body the world's gravity again whenever it is added
    // to the world or the world's gravity is set.
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(btVector3(0, 0, 0));
  }
  const Freeze& f = b.freeze;
  // A factor of 0 removes motion along or about that world axis, and 1 leaves it free.
  rb.setLinearFactor(btVector3(f.positionX ? 0 : 1, f.positionY ? 0 : 1, f.positionZ ? 0 : 1));
  rb.setAngularFactor(btVector3(f.rotationX ? 0 : 1, f.rotationY ? 0 : 1, f.rotationZ ? 0 : 1));
  rb.setDamping(0, 0);  // drag is applied before each step, see preTick
  // Bullet keeps the inverse inertia in world axes too, and it has to follow the new local
  // inertia.
  rb.updateInertiaTensor();
}

// Builds the compound again from the enabled solid colliders and puts the body back with fresh
// filter bits. The body leaves the world first, so Bullet drops pairs made for the old children
// and filters new ones by the new group and mask. Use it whenever a solid collider is added,
// removed, moved, enabled or changes layer.
void PhysicsWorld::Impl::rebuildBody(PhysBody& b) {
  if (b.inWorld) {
    removeSolidBody(*world, b.rb.get());
    b.inWorld = false;
  }
  while (b.shape->getNumChildShapes() > 0) b.shape->removeChildShapeByIndex(b.shape->getNumChildShapes() - 1);
  b.children.clear();
  b.group = b.mask = 0;
  for (PhysCollider* c : b.colliders) {
    // Triggers keep their own objects. A disabled collider stays in b.colliders and returns here
    // once it is enabled.
    if (c->trigger || !c->enabled) continue;
    b.shape->addChildShape(toBt(c->pose) * c->shapeOffset(), c->shape.get());
    // Appended together with the child shape, so that child k of the compound is children[k].
    // resolveCollider depends on the two running in parallel.
    b.children.push_back(c);
    // Colliders on layers 3 and 5 give a group of 8 + 32 = 40, and the masks are joined the same
    // way.
    b.group |= layerBit(c->layer);
    b.mask |= layerMask[size_t(c->layer)];
  }
  b.rb->setCollisionShape(b.shape.get());
  // Comes after the children are in place, because the inertia is computed from them.
  applyBodyProps(b);
  if (b.enabled) {
    // A body without solid colliders has group and mask 0. The filter then refuses its pairs, but
    // it still moves under forces and gravity.
    addSolidBody(*world, b.rb.get(), filterBits(b.group), filterBits(b.mask));
    treeChanged();
    b.inWorld = true;
  }
  // Triggers follow the body's enabled flag here; solid colliders have no object and pass through
  // untouched.
  for (PhysCollider* c : b.colliders) refreshCollider(*c);
}

// Puts a body on the list of stale bounds, once however often it is moved. The work is left to
// settleBounds, so several moves between steps cost a single update.
void PhysicsWorld::Impl::boundsMoved(PhysBody& b) {
  if (b.boundsStale) return;
  b.boundsStale = true;
  staleBounds.push_back(&b);
}

// A query passes true, as it needs the bounds of all moved bodies. The step passes false and
// handles just the inactive ones. The marks are cleared for the whole list in both cases.
void PhysicsWorld::Impl::settleBounds(bool activeOnesToo) {
  for (PhysBody* b : staleBounds) {
    b->boundsStale = false;
    if (b->inWorld && (activeOnesToo || !b->rb->isActive())) world->updateSingleAabb(b->rb.get());
  }
  staleBounds.clear();
}

// Drops the pairs a collider was part of without reporting an exit for them. Erasing keeps the
// remaining pairs sorted, which collectEvents needs for its searches and differences.
void PhysicsWorld::Impl::forgetPairs(uint32_t id) {
  auto involves = [id](const PairKey& k) { return k.a == id || k.b == id; };
  std::erase_if(triggerPairs, involves);
  std::erase_if(collisionPairs, involves);
}

// Bullet filters a pair when two proxies first overlap and then keeps the result, so after a
// change of layers everything is taken out and put back. The pair lists stay, so a pair that no
// longer collides gets its exit event in the next step.
void PhysicsWorld::Impl::refilterAll() {
  for (auto& [id, c] : colliders) {
    if (!c->inWorld) continue;
    removeColliderObject(*c);
    addColliderObject(*c);
  }
  for (const auto& b : bodies) rebuildBody(*b);
}

// Turns this step's manifolds into two sorted lists of touching pairs, triggers and solid
// contacts, and reports the differences from the previous step's lists. A pair that goes on
// touching produces no event.
void PhysicsWorld::Impl::collectEvents() {
  // Scratch lists kept between steps, so a step allocates nothing once they have grown.
  std::vector<PairKey>& triggers = scratchTriggers;
  std::vector<Touch>& touches = scratchTouches;
  triggers.clear();
  touches.clear();

  // A solid contact as the pair it stands for: ids in ascending order, normal from b towards a.
  auto touchOf = [](const PhysCollider* c0, const PhysCollider* c1, const btManifoldPoint& pt) {
    // Colliders 7 and 3 become the key {3, 7}. The normal is then negated and the bodies
    // exchanged, so that they match the new order.
    bool swap = c0->id > c1->id;
    PairKey key = swap ? PairKey{c1->id, c0->id} : PairKey{c0->id, c1->id};
    btVector3 point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5);
    // Bullet's normal points from body1 towards body0.
    btVector3 normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
    return Touch{key, pt.getDistance(), point, normal, swap ? c1->body : c0->body, swap ? c0->body : c1->body};
  };
  // A step has a few pairs touching, so a walk of those found so far is the cheapest search.
  auto touchFor = [&](const PairKey& key) {
    return std::find_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.key == key; });
  };

  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (m->getNumContacts() > 0 && !o0->isActive() && !o1->isActive()) {
      // Two objects at rest: the step left their contacts as they were, and a solid pair touching
      // the step before still does (all the points of such a manifold are of one pair of parts).
      const btManifoldPoint& pt = m->getContactPoint(0);
      PhysCollider* c0 = resolveCollider(o0, pt.m_index0);
      PhysCollider* c1 = resolveCollider(o1, pt.m_index1);
      if (c0 && c1 && c0 != c1 && !c0->trigger && !c1->trigger) {
        Touch t = touchOf(c0, c1, pt);
        // A known pair is kept without measuring its distance again. One that is not in last
        // step's list falls through to the full test below. The search needs collisionPairs
        // sorted, as this function left it.
        if (std::binary_search(collisionPairs.begin(), collisionPairs.end(), t.key)) {
          if (touchFor(t.key) == touches.end()) touches.push_back(t);
          continue;
        }
      }
    }
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      PhysCollider* c0 = resolveCollider(o0, pt.m_index0);
      PhysCollider* c1 = resolveCollider(o1, pt.m_index1);
      // Null when a contact on a compound names no child that can be told.
      if (!c0 || !c1 || c0 == c1) continue;
      if (c0->trigger || c1->trigger) {
        // Triggers need a real overlap; the touch slop for solid contacts does not apply to them.
        // At least one side must belong to a body, as in the filter.
        if ((!c0->body && !c1->body) || pt.getDistance() > 0) continue;
        if (c0->trigger && c1->trigger) {  // one event for the pair, whichever way the manifold lies
          triggers.push_back(c0->id < c1->id ? PairKey{c0->id, c1->id} : PairKey{c1->id, c0->id});
        } else {
          // The trigger comes first whatever the ids are: trigger 9 and solid collider 4 give {9,
          // 4}, so a listener finds the trigger as `a`.
          triggers.push_back(c0->trigger ? PairKey{c0->id, c1->id} : PairKey{c1->id, c0->id});
        }
        continue;
      }
      // Same rule as in the filter, asked again for the two colliders that were resolved.
      bool dynamic = (c0->body && !c0->body->kinematic) || (c1->body && !c1->body->kinematic);
      if (!dynamic || pt.getDistance() > kTouchSlop) continue;
      // The deepest contact of each pair stands for it; of equally deep ones, the first found.
      Touch t = touchOf(c0, c1, pt);
      auto it = touchFor(t.key);
      if (it == touches.end()) touches.push_back(t);
      else if (t.distance < it->distance) *it = t;
    }
  }
  // Several contacts may name the same pair. Sorting and removing repeats gives the ordered,
  // unique lists that set_difference works on.
  std::sort(triggers.begin(), triggers.end());
  triggers.erase(std::unique(triggers.begin(), triggers.end()), triggers.end());
  // Touches hold each pair once already, so sorting is enough, and the keys copied from them are
  // sorted too.
  std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });
  std::vector<PairKey>& collisions = scratchCollisions;
  collisions.clear();
  for (const Touch& t : touches) collisions.push_back(t.key);

  auto emit = [&](ContactEventType type, const PairKey& k) {
    ContactEvent e;
    e.type = type;
    e.a = ColliderId{k.a};
    e.b = ColliderId{k.b};
    // The lookup succeeds because forgetPairs has removed the pairs of any collider that was
    // destroyed since the last step.
    e.userDataA = colliders.at(k.a)->userData;
    e.userDataB = colliders.at(k.b)->userData;
    // Only a solid enter carries contact data. Its key comes from this step's list, so the search
    // finds it; an exit has no touch left to read.
    if (type == ContactEventType::CollisionEnter) {
      const Touch& t = *std::lower_bound(touches.begin(), touches.end(), k,
                                         [](const Touch& x, const PairKey& key) { return x.key < key; });
      e.point = fromBt(t.point);
      e.normal = fromBt(t.normal);
      // How a moves as seen from b at the contact, before the collision was solved. A body a
      // arriving at 10 m/s along x against static scenery gives (10, 0, 0).
      e.relativeVelocity = fromBt(velocityAt(t.bodyA, t.point) - velocityAt(t.bodyB, t.point));
    }
    events.push_back(e);
  };
  // With {(1,2), (1,3)} before and {(1,3), (2,4)} now, (2,4) enters and (1,2) exits. The enters of
  // a kind are queued ahead of its exits.
  auto diff = [&](const std::vector<PairKey>& now, const std::vector<PairKey>& before, ContactEventType enter,
                  ContactEventType exit) {
    std::vector<PairKey>& out = scratchDiff;
    out.clear();
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(out));
    for (auto& k : out) emit(enter, k);
    out.clear();
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(out));
    for (auto& k : out) emit(exit, k);
  };
  diff(triggers, triggerPairs, ContactEventType::TriggerEnter, ContactEventType::TriggerExit);
  diff(collisions, collisionPairs, ContactEventType::CollisionEnter, ContactEventType::CollisionExit);
  // This step's pairs are the next one's before; the old lists become the next step's scratch.
  triggerPairs.swap(triggers);
  collisionPairs.swap(collisions);
}

// ---------------------------------------------------------------------------------------------
// World

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, because the pointer has to be able to delete it. A
// world that was moved from has no Impl and may only be destroyed or assigned to.
PhysicsWorld::~PhysicsWorld() = default;
PhysicsWorld::PhysicsWorld(PhysicsWorld&&) noexcept = default;
PhysicsWorld& PhysicsWorld::operator=(PhysicsWorld&&) noexcept = default;

// Advances the world by one step of exactly dt. Pushes gathered since the last step take effect
// here and are cleared at the end.
void PhysicsWorld::step(float dt) {
  // Written as a negation so that NaN is refused along with zero and negative lengths.
  if (!(dt > 0)) physicsError("step length must be positive, got " + std::to_string(dt));
  Impl& w = *impl_;
  // Kept for addTorque, which turns an angular acceleration into a change of spin over one step.
  w.lastDt = dt;
  ++w.steps;
  w.settleBounds(false);  // the step sets the bounds of the active ones
  for (const auto& b : w.bodies) {
    if (!b->inWorld) continue;
    // Must happen before the simulation, since Bullet does not apply forces to a sleeping body. A
    // constant push equal to last step's leaves it asleep.
    if (b->rb->getActivationState() == ISLAND_SLEEPING && w.pushChanged(*b)) b->rb->activate(true);
    // Remembered because a body may fall asleep during this very step and yet have moved in it.
    b->awakeAtStepStart = b->rb->isActive();
  }
  w.settleTree();
  // Zero substeps means Bullet takes a single step of length dt, without splitting it or carrying
  // a remainder over to the next call.
  w.world->stepSimulation(dt, 0, dt);
  w.movedByStep.clear();
  for (const auto& b : w.bodies) {
    // A body asleep through the step stayed where it was, and so did its triggers.
    if (b->inWorld && !b->kinematic && (b->awakeAtStepStart || b->rb->isActive())) {
      w.syncTriggers(*b);
      w.movedByStep.push_back(BodyId{b->id});
    }
    // This step's pushes become the ones to compare with next time, and the sums start again from
    // zero.
    b->lastPushForce = std::exchange(b->pushForce, btVector3(0, 0, 0));
    b->lastPushTorque = std::exchange(b->pushTorque, btVector3(0, 0, 0));
  }
  w.collectEvents();
}

// The reference stays valid, but its contents change with the next step, and entries go when a
// body is destroyed or disabled.
const std::vector<BodyId>& PhysicsWorld::bodiesMovedByLastStep() const { return impl_->movedByStep; }

// Hands over the events gathered since the last call and leaves the queue empty. Events of several
// steps pile up in order until they are taken.
std::vector<ContactEvent> PhysicsWorld::takeEvents() { return std::exchange(impl_->events, {}); }

// The world's value is set first, because applyBodyProps reads it back for each body. Bodies are
// woken, as something that lay still may slide or fall under the new gravity.
void PhysicsWorld::setGravity(Vector3 g) {
  impl_->world->setGravity(toBt(g));
  for (const auto& b : impl_->bodies) {
    impl_->applyBodyProps(*b);
    if (b->inWorld) b->rb->activate(true);
  }
}

Vector3 PhysicsWorld::gravity() const { return fromBt(impl_->world->getGravity()); }

// Keeps the table symmetric. Turning off 3 against 5 clears bit 5 in row 3 and bit 3 in row 5; a
// layer against itself works as well.
void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
  checkLayer(a);
  checkLayer(b);
  auto set = [&](int row, int col) {
    uint32_t& m = impl_->layerMask[size_t(row)];
    m = collide ? (m | layerBit(col)) : (m & ~layerBit(col));
  };
  set(a, b);
  set(b, a);
  impl_->refilterAll();
}

// One row is enough, since setLayerCollision writes both.
bool PhysicsWorld::layerCollision(int a, int b) const {
  checkLayer(a);
  checkLayer(b);
  return (impl_->layerMask[size_t(a)] & layerBit(b)) != 0;
}

// ---------------------------------------------------------------------------------------------
// Colliders

namespace {

// Builds the Bullet shape for a description, checking just the sizes the chosen shape uses. It
// throws before anything has been added to the world.
std::unique_ptr<btCollisionShape> makeShape(const ColliderDesc& d) {
  // The negated test refuses NaN as well, and the second one infinity.
  auto positive = [](float v, const char* what) {
    if (!(v > 0) || !std::isfinite(v)) physicsError(std::string(what) + " must be positive, got " + std::to_string(v));
  };
  switch (d.shape) {
    case ColliderShape::Box: {
      positive(d.halfExtents.x, "box half extent x");
      positive(d.halfExtents.y, "box half extent y");
      positive(d.halfExtents.z, "box half extent z");
      auto box = std::make_unique<btBoxShape>(toBt(d.halfExtents));
      // Thin boxes (road triggers) need a margin inside their extents.
      float smallest = std::min({d.halfExtents.x, d.halfExtents.y, d.halfExtents.z});
      // Half extents of 0.5 keep the margin at 0.04; a thinnest half extent of 0.02 lowers it to
      // 0.01. The box's outer size stays the same.
      box->setMargin(std::min(btScalar(0.04), btScalar(smallest * 0.5f)));
      return box;
    }
    case ColliderShape::Sphere:
      positive(d.radius, "sphere radius");
      return std::make_unique<btSphereShape>(d.radius);
    case ColliderShape::Capsule:
      positive(d.radius, "capsule radius");
      positive(d.height, "capsule height");
      // The description's height includes the round ends, while Bullet wants the straight part
      // alone. Height 2 with radius 0.5 leaves 1; height 0.6 with the same radius leaves 0, a
      // ball.
      return std::make_unique<btCapsuleShape>(d.radius, std::max(0.f, d.height - 2 * d.radius));
  }
  physicsError("unknown collider shape");
}

// Gives a collider its own collision object, as static scenery and triggers need. The object
// points at both the collider and its shape, so those have to outlive it and stay in place. A
// trigger is flagged so that the solver does not push against it.
void makeObject(PhysCollider& c) {
  c.object = std::make_unique<btCollisionObject>();
  c.object->setCollisionShape(c.shape.get());
  c.object->setUserPointer(&c);
  c.object->setUserIndex(kTagCollider);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  c.object->setCollisionFlags(flags);
}

// Ordering by id makes the order of a compound's children independent of the order in which
// colliders were attached.
void insertSorted(std::vector<PhysCollider*>& v, PhysCollider* c) {
  v.insert(std::lower_bound(v.begin(), v.end(), c, [](auto* x, auto* y) { return x->id < y->id; }), c);
}

}  // namespace

// An empty body id makes a static collider. With a body, desc.pose is relative to that body, and a
// solid collider causes the body to be rebuilt.
ColliderId PhysicsWorld::createCollider(const ColliderDesc& desc, BodyId bodyId) {
  Impl& w = *impl_;
  checkLayer(desc.layer);
  PhysBody* b = bodyId ? &w.body(bodyId) : nullptr;
  auto c = std::make_unique<PhysCollider>();
  c->shape = makeShape(desc);
  // Colliders and bodies draw from the same counter, so their ids never coincide.
  c->id = w.nextId++;
  c->userData = desc.userData;
  c->kind = desc.shape;
  c->layer = desc.layer;
  c->trigger = desc.trigger;
  c->center = desc.center;
  c->pose = desc.pose;
  c->body = b;
  // A solid collider on a body gets no object: the compound speaks for it.
  if (!b || c->trigger) makeObject(*c);
  // Taken before the pointer is moved into the map; the collider itself stays where it is.
  PhysCollider& ref = *c;
  w.colliderIndex.emplace(ref.id, &ref);
  w.joinLayer(ref);
  w.colliders.emplace(ref.id, std::move(c));
  if (b) {
    insertSorted(b->colliders, &ref);
    if (ref.trigger)
      w.refreshCollider(ref);
    else
      w.rebuildBody(*b);
  } else {
    w.refreshCollider(ref);
  }
  return ColliderId{ref.id};
}

// Makes a collider from a triangle mesh. It has no body, and attachCollider refuses to give it
// one.
ColliderId PhysicsWorld::createMeshCollider(const MeshColliderDesc& desc) {
  Impl& w = *impl_;
  checkLayer(desc.layer);
  if (desc.indices.empty() || desc.indices.size() % 3 != 0)
    physicsError("mesh needs a positive multiple of 3 indices, got " + std::to_string(desc.indices.size()));
  // Bullet would read past the vertices on a bad index, so all of them are checked up front.
  for (uint32_t i : desc.indices)
    if (i >= desc.vertices.size())
      physicsError("mesh index " + std::to_string(i) + " beyond " + std::to_string(desc.vertices.size()) + " vertices");
  auto c = std::make_unique<PhysCollider>();
  c->id = w.nextId++;
  c->userData = desc.userData;
  c->mesh = true;
  c->layer = desc.layer;
  c->trigger = desc.trigger;
  c->pose = desc.pose;
  // Bullet's mesh array refers to these buffers instead of copying them. They live in the collider
  // for that reason and must not be resized once the array has been made.
  c->meshVertices.reserve(desc.vertices.size() * 3);
  for (const Vector3& v : desc.vertices) c->meshVertices.insert(c->meshVertices.end(), {v.x, v.y, v.z});
  c->meshIndices.assign(desc.indices.begin(), desc.indices.end());
  // Twelve indices make 4 triangles. The strides are the bytes from one triangle's indices, or one
  // vertex, to the next.
  c->meshArray = std::make_unique<btTriangleIndexVertexArray>(
      int(c->meshIndices.size() / 3), c->meshIndices.data(), int(3 * sizeof(int)), int(desc.vertices.size()),
      c->meshVertices.data(), int(3 * sizeof(btScalar)));
  // The shape builds its tree over the triangles at once, so the buffers have to be filled by now.
  c->shape = std::make_unique<btBvhTriangleMeshShape>(c->meshArray.get(), true);
  makeObject(*c);
  PhysCollider& ref = *c;
  w.colliderIndex.emplace(ref.id, &ref);
  w.joinLayer(ref);
  w.colliders.emplace(ref.id, std::move(c));
  w.refreshCollider(ref);
  return ColliderId{ref.id};
}

// Undoes the links in order: pairs, own object, body's list, compound, indexes, and last the
// collider with its shape. No exit events are sent for the pairs it was in.
void PhysicsWorld::destroyCollider(ColliderId id) {
  Impl& w = *impl_;
  PhysCollider& c = w.collider(id);
  w.forgetPairs(c.id);
  w.removeColliderObject(c);
  PhysBody* b = c.body;
  if (b) std::erase(b->colliders, &c);
  bool solid = b && !c.trigger;
  if (solid && b->inWorld) {
    // Take the body out before its compound loses the child shape.
    removeSolidBody(*w.world, b->rb.get());
    b->inWorld = false;
  }
  if (solid) {
    // The compound is emptied because it holds plain pointers to the child shapes, one of which is
    // about to be freed. rebuildBody fills it again from the colliders that remain.
    std::erase(b->children, &c);
    while (b->shape->getNumChildShapes() > 0) b->shape->removeChildShapeByIndex(b->shape->getNumChildShapes() - 1);
  }
  // The index and the layer list go first, while the collider they refer to still exists.
  w.colliderIndex.erase(c.id);
  w.leaveLayer(c);
  w.colliders.erase(c.id);
  if (solid) w.rebuildBody(*b);
}

bool PhysicsWorld::contains(ColliderId id) const { return impl_->colliderIndex.count(id.value) != 0; }

// Disabling drops the collider's pairs silently, so no exit events follow. A solid collider on a
// body means a rebuild; the others just enter or leave the world.
void PhysicsWorld::setColliderEnabled(ColliderId id, bool enabled) {
  Impl& w = *impl_;
  PhysCollider& c = w.collider(id);
  if (c.enabled == enabled) return;
  c.enabled = enabled;
  if (!enabled) w.forgetPairs(c.id);
  if (c.solidChild())
    w.rebuildBody(*c.body);
  else
    w.refreshCollider(c);
}

bool PhysicsWorld::colliderEnabled(ColliderId id) const { return impl_->collider(id).enabled; }

void PhysicsWorld::setColliderLayer(ColliderId id, int layer) {
  checkLayer(layer);
  Impl& w = *impl_;
  PhysCollider& c = w.collider(id);
  if (c.layer == layer) return;
  // Taken off the old layer's list before the field changes and put on the new one after it, since
  // castRay finds colliders through these lists.
  w.leaveLayer(c);
  c.layer = layer;
  w.joinLayer(c);
  if (c.solidChild()) {
    w.rebuildBody(*c.body);
  } else if (c.inWorld) {
    // Out and in again, because Bullet takes the filter bits when an object is added. A collider
    // outside the world picks up its new layer when it next enters.
    w.removeColliderObject(c);
    w.addColliderObject(c);
  }
}

int PhysicsWorld::colliderLayer(ColliderId id) const { return impl_->collider(id).layer; }
bool PhysicsWorld::isTrigger(ColliderId id) const { return impl_->collider(id).trigger; }
uint64_t PhysicsWorld::userData(ColliderId id) const { return impl_->collider(id).userData; }

// A static collider answers with an empty id.
BodyId PhysicsWorld::colliderBody(ColliderId id) const {
  PhysCollider& c = impl_->collider(id);
  return c.body ? BodyId{c.body->id} : BodyId{};
}

// The pose is relative to the body for an attached collider and in world space for a static one.
void PhysicsWorld::setColliderPose(ColliderId id, Pose pose) {
  Impl& w = *impl_;
  PhysCollider& c = w.collider(id);
  bool same = c.pose.position == pose.position && c.pose.rotation == pose.rotation;
  c.pose = pose;
  // Setting a static collider where it already stands costs nothing and wakes nobody.
  if (same && !c.body) return;
  if (c.solidChild()) {
    w.rebuildBody(*c.body);
  } else if (c.inWorld) {
    // The first move ends the sleep that addColliderObject put on unmoved scenery, so that bodies
    // touching it are looked at again.
    if (!c.body && !c.trigger && !c.moved) c.object->forceActivationState(ACTIVE_TAG);
    w.wakeBodiesTouching(c.object.get());
    c.object->setWorldTransform(w.colliderWorld(c) * c.shapeOffset());
    w.world->updateSingleAabb(c.object.get());
  }
  // Set after the test above, which has to see the old value. It is set outside the world as well,
  // so the collider later enters awake.
  if (!c.body) c.moved = true;
}

Pose PhysicsWorld::colliderWorldPose(ColliderId id) const {
  const PhysCollider& c = impl_->collider(id);
  return fromBt(impl_->colliderWorld(c));
}

// Moves a collider to another body, or makes it static when bodyId is empty. The pose is read in
// the new frame: relative to the new body, or in world space. Its current pairs are dropped
// without exit events.
void PhysicsWorld::attachCollider(ColliderId id, BodyId bodyId, Pose pose) {
  Impl& w = *impl_;
  PhysCollider& c = w.collider(id);
  PhysBody* to = bodyId ? &w.body(bodyId) : nullptr;
  // Refused before anything has been changed.
  if (to && c.mesh) physicsError("mesh collider " + std::to_string(c.id) + " can only be static");
  w.forgetPairs(c.id);
  w.removeColliderObject(c);
  if (PhysBody* from = c.body) {
    std::erase(from->colliders, &c);
    c.body = nullptr;
    // By now the collider is off the old body's list, so the rebuild leaves it out.
    if (!c.trigger) w.rebuildBody(*from);
  }
  c.pose = pose;
  c.body = to;
  if (to) {
    // A solid collider exists either as its own object or as part of a compound, never as both.
    // The branch below makes the object again for one that becomes static.
    if (!c.trigger) c.object.reset();
    insertSorted(to->colliders, &c);
    if (!c.trigger) w.rebuildBody(*to);
  } else if (!c.object) {
    makeObject(c);
  }
  // Brings in a trigger or a static collider; a solid one on a body was already placed by the
  // rebuild.
  w.refreshCollider(c);
}

// A collider's shape never changes (new settings make a new collider), so a static one's bounds
// are those found last while it stands where it stood then, to the bit.
Bounds PhysicsWorld::bounds(ColliderId id) const {
  const PhysCollider& c = impl_->collider(id);
  // Comparing bits is stricter than comparing numbers: 0 and -0 differ here, which costs a new
  // computation but never gives stale bounds.
  auto sameBits = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  if (!c.body && c.knownBounds && sameBits(c.knownBounds->pose.position, c.pose.position) &&
      sameBits(c.knownBounds->pose.rotation, c.pose.rotation) && sameBits(c.knownBounds->center, c.center))
    return c.knownBounds->bounds;
  btVector3 lo, hi;
  c.shape->getAabb(impl_->colliderWorld(c) * c.shapeOffset(), lo, hi);
  Bounds found{fromBt(lo), fromBt(hi)};
  // An attached collider is not remembered, because its body can move without its own pose
  // changing.
  if (!c.body) c.knownBounds = PhysCollider::KnownBounds{c.pose, c.center, found};
  return found;
}

// ---------------------------------------------------------------------------------------------
// Bodies

BodyId PhysicsWorld::createBody(const BodyDesc& desc) {
  Impl& w = *impl_;
  if (!(desc.mass > 0) || !std::isfinite(desc.mass)) physicsError("body mass must be positive, got " + std::to_string(desc.mass));
  if (desc.drag < 0 || desc.angularDrag < 0) physicsError("drag must not be negative");
  auto b = std::make_unique<PhysBody>();
  b->id = w.nextId++;
  b->userData = desc.userData;
  b->mass = desc.mass;
  b->drag = desc.drag;
  b->angularDrag = desc.angularDrag;
  b->kinematic = desc.kinematic;
  b->useGravity = desc.useGravity;
  b->freeze = desc.freeze;
  // `false` leaves out Bullet's tree over the children, so they are walked one by one.
  b->shape = std::make_unique<btCompoundShape>(false);
  // No motion state is used; poses are read from and written to the body directly.
  SolidBodyInfo info(desc.mass, nullptr, b->shape.get());
  info.m_startWorldTransform = toBt(desc.pose);
  b->rb = std::make_unique<SolidBody>(info);
  // Leads from a Bullet object back to its PhysBody. The body is held by pointer, so its address
  // stays the same while w.bodies grows.
  b->rb->setUserPointer(b.get());
  b->rb->setUserIndex(kTagBody);
  PhysBody& ref = *b;
  w.bodyIndex.emplace(ref.id, &ref);
  w.bodies.push_back(std::move(b));
  // The body enters the world without colliders; each solid one that arrives later rebuilds it.
  w.rebuildBody(ref);
  return BodyId{ref.id};
}

void PhysicsWorld::destroyBody(BodyId id) {
  Impl& w = *impl_;
  PhysBody& b = w.body(id);
  // The vehicle drives this body, so it has to go while the body still exists.
  if (b.vehicle) w.destroyVehicle(*b.vehicle);
  std::vector<PhysCollider*> orphans = b.colliders;
  for (PhysCollider* c : orphans) {
    w.forgetPairs(c->id);
    w.removeColliderObject(*c);
  }
  if (b.inWorld) removeSolidBody(*w.world, b.rb.get());
  b.inWorld = false;
  // Both lists would otherwise keep naming a body that is gone, one of them by pointer.
  std::erase(w.staleBounds, &b);
  std::erase(w.movedByStep, id);
  // Its colliders stay where they were, as static ones.
  for (PhysCollider* c : orphans) {
    // The world pose must be found while the collider still has its body, as it depends on the
    // body's transform. Only then is the link cut. Solid colliders had no object until now and get
    // one.
    c->pose = fromBt(w.colliderWorld(*c));
    c->body = nullptr;
    if (!c->object) makeObject(*c);
  }
  w.bodyIndex.erase(id.value);
  std::erase_if(w.bodies, [&](const std::unique_ptr<PhysBody>& p) { return p.get() == &b; });
  // Entered once the body has gone, so they join the world as plain static colliders.
  for (PhysCollider* c : orphans) w.refreshCollider(*c);
}

bool PhysicsWorld::contains(BodyId id) const { return impl_->bodyIndex.count(id.value) != 0; }

// Takes a body out of the simulation or returns it, with its triggers and its vehicle. The
// settings stay stored meanwhile. Disabling sends no exit events.
void PhysicsWorld::setBodyEnabled(BodyId id, bool enabled) {
  Impl& w = *impl_;
  PhysBody& b = w.body(id);
  if (b.enabled == enabled) return;
  b.enabled = enabled;
  if (!enabled) {
    for (PhysCollider* c : b.colliders) w.forgetPairs(c->id);
    std::erase(w.movedByStep, id);
  }
  // The vehicle's action leaves before its chassis does, and below it returns after the chassis is
  // back.
  if (b.vehicle && !enabled && b.vehicle->inWorld) {
    w.world->removeAction(b.vehicle->vehicle.get());
    b.vehicle->inWorld = false;
  }
  w.rebuildBody(b);
  if (b.vehicle && enabled && !b.vehicle->inWorld) {
    w.world->addAction(b.vehicle->vehicle.get());
    b.vehicle->inWorld = true;
  }
  if (enabled) b.rb->activate(true);
}

bool PhysicsWorld::bodyEnabled(BodyId id) const { return impl_->body(id).enabled; }
uint64_t PhysicsWorld::userData(BodyId id) const { return impl_->body(id).userData; }

// In id order, with disabled colliders included.
std::vector<ColliderId> PhysicsWorld::colliders(BodyId id) const {
  std::vector<ColliderId> out;
  for (PhysCollider* c : impl_->body(id).colliders) out.push_back(ColliderId{c->id});
  return out;
}

// The box round all enabled colliders, triggers included. A body without any gives a box of no
// size at its position.
Bounds PhysicsWorld::bounds(BodyId id) const {
  const PhysBody& b = impl_->body(id);
  std::optional<Bounds> total;
  for (PhysCollider* c : b.colliders) {
    if (!c->enabled) continue;
    Bounds cb = bounds(ColliderId{c->id});
    // The first collider starts the box. Starting from an empty box at the origin would stretch
    // the result towards it.
    if (!total) {
      total = cb;
    } else {
      total->min = {std::min(total->min.x, cb.min.x), std::min(total->min.y, cb.min.y), std::min(total->min.z, cb.min.z)};
      total->max = {std::max(total->max.x, cb.max.x), std::max(total->max.y, cb.max.y), std::max(total->max.z, cb.max.z)};
    }
  }
  if (total) return *total;
  Vector3 p = fromBt(b.rb->getWorldTransform().getOrigin());
  return {p, p};
}

// Moves a body as part of its ordinary motion. Bounds are left stale until the next step or query,
// while attached triggers follow at once.
void PhysicsWorld::setPose(BodyId id, Pose pose) {
  Impl& w = *impl_;
  PhysBody& b = w.body(id);
  btTransform t = toBt(pose);
  // Has to be worked out before the transform is overwritten.
  bool still = b.rb->getActivationState() == ISLAND_SLEEPING && nearlySame(b.rb->getWorldTransform(), t);
  b.rb->setWorldTransform(t);
  // A kinematic body keeps its previous transform so the step derives a pushing velocity from the move.
  if (!b.kinematic) b.rb->setInterpolationWorldTransform(t);
  if (b.inWorld) {
    w.boundsMoved(b);
    if (!still) b.rb->activate(true);  // put back where it sleeps, it sleeps on
  }
  w.syncTriggers(b);
}

// Puts a body elsewhere without motion in between. Setting the interpolation transform too keeps a
// kinematic body from gaining a velocity out of the jump, and the bounds are updated right away.
void PhysicsWorld::teleport(BodyId id, Pose pose) {
  Impl& w = *impl_;
  PhysBody& b = w.body(id);
  btTransform t = toBt(pose);
  b.rb->setWorldTransform(t);
  b.rb->setInterpolationWorldTransform(t);
  if (b.inWorld) {
    w.world->updateSingleAabb(b.rb.get());
    b.rb->activate(true);
  }
  w.syncTriggers(b);
}

Pose PhysicsWorld::pose(BodyId id) const { return fromBt(impl_->body(id).rb->getWorldTransform()); }

// The inertia is scaled with the mass through applyBodyProps, which also leaves a dynamic body
// awake.
void PhysicsWorld::setMass(BodyId id, float mass) {
  if (!(mass > 0) || !std::isfinite(mass)) physicsError("body mass must be positive, got " + std::to_string(mass));
  PhysBody& b = impl_->body(id);
  b.mass = mass;
  impl_->applyBodyProps(b);
}
float PhysicsWorld::mass(BodyId id) const { return impl_->body(id).mass; }

// Storing the value is enough, as preTick reads it at the next step.
void PhysicsWorld::setDrag(BodyId id, float drag) {
  if (drag < 0) physicsError("drag must not be negative");
  PhysBody& b = impl_->body(id);
  b.drag = drag;
}
float PhysicsWorld::drag(BodyId id) const { return impl_->body(id).drag; }

void PhysicsWorld::setAngularDrag(BodyId id, float angularDrag) {
  if (angularDrag < 0) physicsError("angular drag must not be negative");
  PhysBody& b = impl_->body(id);
  b.angularDrag = angularDrag;
}
float PhysicsWorld::angularDrag(BodyId id) const { return impl_->body(id).angularDrag; }

void PhysicsWorld::setKinematic(BodyId id, bool kinematic) {
  PhysBody& b = impl_->body(id);
  if (b.kinematic == kinematic) return;
  b.kinematic = kinematic;
  if (kinematic) {
    // Becoming kinematic discards the motion the body had; from then on its velocity comes from
    // being moved.
    b.rb->setLinearVelocity(btVector3(0, 0, 0));
    b.rb->setAngularVelocity(btVector3(0, 0, 0));
  }
  // With both transforms equal, the next step does not derive a velocity from an old position.
  b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
  impl_->rebuildBody(b);  // static/kinematic/dynamic lists and pair filtering change
}
bool PhysicsWorld::isKinematic(BodyId id) const { return impl_->body(id).kinematic; }

void PhysicsWorld::setUseGravity(BodyId id, bool useGravity) {
  PhysBody& b = impl_->body(id);
  b.useGravity = useGravity;
  impl_->applyBodyProps(b);
  if (b.inWorld) b.rb->activate(true);
}
bool PhysicsWorld::useGravity(BodyId id) const { return impl_->body(id).useGravity; }

void PhysicsWorld::setFreeze(BodyId id, Freeze freeze) {
  PhysBody& b = impl_->body(id);
  b.freeze = freeze;
  impl_->applyBodyProps(b);
  // The factors are fresh from applyBodyProps and cut the motion already under way: (3, 2, 1) with
  // y frozen becomes (3, 0, 1).
  b.rb->setLinearVelocity(b.rb->getLinearVelocity() * b.rb->getLinearFactor());
  b.rb->setAngularVelocity(b.rb->getAngularVelocity() * b.rb->getAngularFactor());
}
Freeze PhysicsWorld::freeze(BodyId id) const { return impl_->body(id).freeze; }

void PhysicsWorld::setVelocity(BodyId id, Vector3 v) {
  PhysBody& b = impl_->body(id);
  if (b.kinematic) return;  // a kinematic body's velocity comes from its moves
  // Frozen axes stay at rest whatever velocity is asked for.
  b.rb->setLinearVelocity(toBt(v) * b.rb->getLinearFactor());
  b.rb->activate(true);
}
Vector3 PhysicsWorld::velocity(BodyId id) const { return fromBt(impl_->body(id).rb->getLinearVelocity()); }

void PhysicsWorld::setAngularVelocity(BodyId id, Vector3 w) {
  PhysBody& b = impl_->body(id);
  if (b.kinematic) return;
  b.rb->setAngularVelocity(toBt(w) * b.rb->getAngularFactor());
  b.rb->activate(true);
}
Vector3 PhysicsWorld::angularVelocity(BodyId id) const { return fromBt(impl_->body(id).rb->getAngularVelocity()); }

Vector3 PhysicsWorld::pointVelocity(BodyId id, Vector3 p) const {
  const SolidBody& rb = *impl_->body(id).rb;
  // Bullet wants the point as an offset from the centre of mass, in world axes.
  return fromBt(rb.getVelocityInLocalPoint(toBt(p) - rb.getCenterOfMassPosition()));
}

// Pushes through the centre of mass, so the arm is zero and no spin arises.
void PhysicsWorld::addForce(BodyId id, Vector3 force, ForceMode mode) {
  PhysBody& b = impl_->body(id);
  addForceAtPosition(id, force, fromBt(b.rb->getCenterOfMassPosition()), mode);
}

// Kinematic bodies ignore forces. Acceleration and VelocityChange are scaled by the mass so that
// heavy and light bodies respond alike: 3 m/s² on 1200 kg is applied as 3600 N, and a change of 2
// m/s on 5 kg as an impulse of 10.
void PhysicsWorld::addForceAtPosition(BodyId id, Vector3 force, Vector3 worldPoint, ForceMode mode) {
  PhysBody& b = impl_->body(id);
  if (b.kinematic) return;
  SolidBody& rb = *b.rb;
  btVector3 f = toBt(force);
  btVector3 rel = toBt(worldPoint) - rb.getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration: {
      // A continuous force wakes a sleeping body only if it differs from the one it fell asleep
      // under (checked by the step), and does not keep an awake one from falling asleep.
      btVector3 applied = mode == ForceMode::Force ? f : f * b.mass;
      rb.applyForce(applied, rel);
      // Also added to the body's own sum, with the torque it causes about the centre of mass,
      // because pushChanged compares these sums between steps.
      b.push(applied, rel.cross(applied));
      return;
    }
    case ForceMode::Impulse: rb.applyImpulse(f, rel); break;
    case ForceMode::VelocityChange: rb.applyImpulse(f * b.mass, rel); break;
  }
  // Reached by the two impulse modes. They act at once, so the body has to be awake.
  rb.activate(true);
}

void PhysicsWorld::addTorque(BodyId id, Vector3 torque, ForceMode mode) {
  PhysBody& b = impl_->body(id);
  if (b.kinematic) return;
  SolidBody& rb = *b.rb;
  btVector3 t = toBt(torque);
  switch (mode) {
    case ForceMode::Force:
      rb.applyTorque(t);
      // Recorded like a force, with no linear part, and it leaves a sleeping body for the step to
      // judge.
      b.push(btVector3(0, 0, 0), t);
      return;
    case ForceMode::Impulse: rb.applyTorqueImpulse(t); break;
    // Mass-free modes change the spin directly; an acceleration acts over one step.
    case ForceMode::Acceleration:
      // An acceleration of 4 rad/s² with a last step of 0.02 s adds 0.08 rad/s.
      rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor() * impl_->lastDt);
      break;
    case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor()); break;
  }
  rb.activate(true);
}

// Pushes a body away from a centre, at the point of its bounding box nearest to that centre, so an
// off-centre blast also makes it spin.
void PhysicsWorld::addExplosionForce(BodyId id, float force, Vector3 centre, float radius, float upwardsModifier,
                                     ForceMode mode) {
  PhysBody& b = impl_->body(id);
  if (b.kinematic) return;
  Bounds box = bounds(id);
  // Clamping gives the nearest point of the box. A centre inside the box is its own nearest point,
  // with distance 0 and full force.
  Vector3 nearest{std::clamp(centre.x, box.min.x, box.max.x), std::clamp(centre.y, box.min.y, box.max.y),
                  std::clamp(centre.z, box.min.z, box.max.z)};
  float distance = Vector3::distance(nearest, centre);
  if (radius > 0 && distance > radius) return;
  // Falls off in a straight line: at 4 m of a 10 m radius, 0.6 of the force is left. A radius of
  // zero or less means unlimited reach and no falloff.
  float scale = radius > 0 ? 1 - distance / radius : 1;
  // Lowering the centre tilts the push upwards. It affects the direction alone; the distance above
  // is measured from the true centre.
  Vector3 from = centre - Vector3{0, upwardsModifier, 0};
  Vector3 dir = (nearest - from).normalized();
  // With the nearest point at the blast itself there is no direction to take, so the body's centre
  // of mass gives one, and failing that the push goes straight up.
  if (dir == Vector3::zero()) dir = (fromBt(b.rb->getCenterOfMassPosition()) - from).normalized();
  if (dir == Vector3::zero()) dir = Vector3::up();
  addForceAtPosition(id, dir * (force * scale), nearest, mode);
}

bool PhysicsWorld::isSleeping(BodyId id) const { return impl_->body(id).rb->getActivationState() == ISLAND_SLEEPING; }
void PhysicsWorld::wakeUp(BodyId id) { impl_->body(id).rb->activate(true); }

// ---------------------------------------------------------------------------------------------
// Queries

namespace {

// The final test for a single collider. It accepts null, which resolveCollider may return, and
// answers false.
bool passes(const PhysCollider* c, uint32_t mask, TriggerQuery triggers) {
  return c && (layerBit(c->layer) & mask) && (!c->trigger || triggers == TriggerQuery::Collide);
}

// Collects a ray's hits in one of two ways: the nearest hit of each collider, or the single
// nearest hit. Objects are sorted out coarsely first, and each reported part is then tested
// exactly.
struct RayQuery : btCollisionWorld::RayResultCallback {
  uint32_t mask;
  TriggerQuery triggers;
  bool all;
  btVector3 from, to;
  std::map<uint32_t, RaycastHit> hits;  // by collider, for all hits
  std::optional<RaycastHit> nearest;     // otherwise
  btScalar length;

  RayQuery(uint32_t m, TriggerQuery t, bool a, btVector3 f, btVector3 e, btScalar len)
      : mask(m), triggers(t), all(a), from(f), to(e), length(len) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (obj->getUserIndex() == kTagCollider) return passes(static_cast<PhysCollider*>(obj->getUserPointer()), mask, triggers);
    // A body is let through when some solid collider of it is on a wanted layer. Which part was
    // really hit is known only in addSingleResult.
    if (obj->getUserIndex() == kTagBody) return (static_cast<PhysBody*>(obj->getUserPointer())->group & mask) != 0;
    return false;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // For a compound, Bullet reports the child's number in this field; without shape information
    // -1 stands for none.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    PhysCollider* c = resolveCollider(r.m_collisionObject, child);
    // Returning the fraction unchanged means a rejected part does not shorten the ray and cannot
    // hide what lies behind it.
    if (!passes(c, mask, triggers)) return m_closestHitFraction;
    RaycastHit hit;
    hit.collider = ColliderId{c->id};
    hit.body = c->body ? BodyId{c->body->id} : BodyId{};
    hit.userData = c->userData;
    hit.point = fromBt(from.lerp(to, r.m_hitFraction));
    // Some shapes report the normal in the object's own axes, which then has to be turned into
    // world space.
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hit.normal = fromBt(n.normalized());
    hit.distance = float(r.m_hitFraction * length);
    m_collisionObject = r.m_collisionObject;
    if (all) {
      auto it = hits.find(c->id);
      if (it == hits.end() || it->second.distance > hit.distance) hits[c->id] = hit;
      // The fraction is not reduced in this mode, so shapes behind this one are still reported.
      return m_closestHitFraction;
    }
    // On equal distances the lower id wins, so the answer does not depend on the order of the
    // walk. With a ray of 100 and a hit at 25, the fraction below becomes about 0.2500026, just
    // past the hit.
    if (!nearest || hit.distance < nearest->distance ||
        (hit.distance == nearest->distance && hit.collider < nearest->collider))
      nearest = hit;
    // Farther shapes are skipped from here on; one just as near is still looked at, for the tie.
    m_closestHitFraction = std::min(btScalar(1), nearest->distance / length * btScalar(1 + 1e-5) + btScalar(1e-7));
    return m_closestHitFraction;
  }
};

}  // namespace

namespace {

constexpr btScalar kShortRay = 40;  // metres
constexpr std::size_t kFewColliders = 4;

// Runs a ray query from origin along direction (normalised) for maxDistance, endless when infinite.
template <class Done>
auto castRay(PhysicsWorld::Impl& impl, Vector3 origin, Vector3 dir, float maxDistance, uint32_t layerMask,
             TriggerQuery triggers, bool all, Done&& done) {
  // Bodies placed by setPose may still have old bounds in the broadphase, and the ray would miss
  // them there.
  impl.settleBounds(true);
  btScalar length = maxDistance;
  if (!std::isfinite(maxDistance)) {
    // An endless ray stops past the farthest corner of everything in the world.
    btVector3 lo, hi;
    impl.broadphase.getBroadphaseAabb(lo, hi);
    btVector3 o = toBt(origin), far;
    // Per axis the greater distance to either side of the world's box. From the origin, with
    // bounds of ±300 in x and z and 0 to 40 in y, the far corner is about 426.1 away and the ray
    // is 427.1 long.
    for (int i = 0; i < 3; ++i) far[i] = std::max(std::fabs(o[i] - lo[i]), std::fabs(hi[i] - o[i]));
    length = far.length() + 1;
  }
  btVector3 from = toBt(origin), to = from + toBt(dir) * length;
  RayQuery q(layerMask, triggers, all, from, to, length);
  BoxRayWalk walk(q, from, to);
  // Layers nobody is on need no look.
  const uint32_t layers = layerMask & impl.occupiedLayers;
  std::size_t inLayers = 0;
  // m &= m - 1 clears the lowest set bit, so a mask of 101000 in binary visits layers 3 and 5.
  // Counting stops as soon as there are too many colliders.
  for (uint32_t m = layers; m && inLayers <= kFewColliders; m &= m - 1)
    inLayers += impl.byLayer[size_t(std::countr_zero(m))].size();
  if (inLayers <= kFewColliders) {
    // Layers with a handful of colliders (a magnetic pad) are tested one by one, whatever the
    // length of the ray: each in the broadphase gets the exact test a walk would have given it.
    for (uint32_t m = layers; m; m &= m - 1) {
      for (const PhysCollider* c : impl.byLayer[size_t(std::countr_zero(m))]) {
        // A static collider or trigger stands for itself, a solid one for its body, and one
        // outside the world for nothing. A body with two such colliders is tested twice, which
        // does no harm: RayQuery keeps one hit per collider.
        const btCollisionObject* obj = c->object && c->inWorld                        ? c->object.get()
                                       : c->solidChild() && c->body->inWorld && c->enabled ? c->body->rb.get()
                                                                                         : nullptr;
        // A false result from the walk ends the search.
        if (obj && !walk.process(obj->getBroadphaseHandle())) return done(q);
      }
    }
  } else if (length <= kShortRay) {
    // What the box round a short ray meets is found with fewer node tests than a walk along the ray
    // (a tree whose root holds the 600 m ground), and each candidate gets the same exact test.
    btVector3 lo = from, hi = from;
    // The corners of the box round the segment from start to end, whatever its direction.
    lo.setMin(to);
    hi.setMax(to);
    impl.rayCandidates.clear();
    proxiesMeeting(impl.broadphase, btDbvtVolume::FromMM(lo, hi), impl.rayStack, impl.rayCandidates);
    for (const btBroadphaseProxy* proxy : impl.rayCandidates)
      if (!walk.process(proxy)) break;
  } else {
    walk.aimAlongRay();
    impl.broadphase.rayTest(from, to, walk);
  }
  return done(q);
}

}  // namespace

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                 uint32_t layerMask, TriggerQuery triggers) const {
  Vector3 dir = direction.normalized();
  // A zero direction, or a distance that is zero, negative or NaN, hits nothing.
  if (dir == Vector3::zero() || !(maxDistance > 0)) return {};
  return castRay(*impl_, origin, dir, maxDistance, layerMask, triggers, true, [](RayQuery& q) {
    std::vector<RaycastHit> out;
    // The map yields hits in id order and the stable sort keeps that order among equal distances,
    // so the lower id comes first.
    for (auto& [id, h] : q.hits) out.push_back(h);
    std::stable_sort(out.begin(), out.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
  });
}

std::optional<RaycastHit> PhysicsWorld::raycast(Vector3 origin, Vector3 direction, float maxDistance,
                                                uint32_t layerMask, TriggerQuery triggers) const {
  // The nearest hit; equal distances go to the lower id, as in raycastAll's order.
  Vector3 dir = direction.normalized();
  if (dir == Vector3::zero() || !(maxDistance > 0)) return std::nullopt;
  return castRay(*impl_, origin, dir, maxDistance, layerMask, triggers, false,
                 [](RayQuery& q) { return q.nearest; });
}

void PhysicsWorld::settleBoundsForQuery() const { impl_->settleBounds(true); }

std::vector<ColliderId> PhysicsWorld::overlapSphere(Vector3 centre, float radius, uint32_t layerMask,
                                                    TriggerQuery triggers) const {
  // Refuses a NaN radius as well.
  if (!(radius > 0)) return {};
  impl_->settleBounds(true);
  // The sphere and its object live on the stack and never join the world, so the query leaves no
  // trace in it.
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(centre)));
  // The receiver for Bullet's own contact test. It shares its filter and its list with the exact
  // box test further down.
  struct Query : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    uint32_t mask;
    TriggerQuery triggers;
    std::vector<uint32_t> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (obj->getUserIndex() == kTagCollider) return passes(static_cast<PhysCollider*>(obj->getUserPointer()), mask, triggers);
      if (obj->getUserIndex() == kTagBody) return (static_cast<PhysBody*>(obj->getUserPointer())->group & mask) != 0;
      return false;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
      // Bullet also reports points that are close but still apart; those do not count.
      if (cp.getDistance() > 0) return 0;
      // The probe may come as either object, so the collider is looked up on the other side.
      bool first = w0->getCollisionObject() != probe;
      PhysCollider* c = first ? resolveCollider(w0->getCollisionObject(), index0)
                              : resolveCollider(w1->getCollisionObject(), index1);
      if (passes(c, mask, triggers)) found.push_back(c->id);
      return 0;
    }
  } q;
  q.probe = &probe;
  q.mask = layerMask;
  q.triggers = triggers;
  // Bullet's contactTest, candidate by candidate: what the sphere's bounds meet in the broadphase. A
  // box (a static box, each part of a body made of boxes) gets an exact test of its own in place of
  // Bullet's general convex search, which costs a great deal more: the sphere meets it when its
  // centre is within its radius of the box's core (the box less its margin) grown by the margin, as
  // Bullet rounds a box by its margin. A body's part is tested only where its bounds meet the
  // sphere's, as Bullet's compound test does. Every other shape goes through Bullet's own test.
  const btVector3 c = toBt(centre), extent(radius, radius, radius);
  const btVector3 lo = c - extent, hi = c + extent;
  Impl& w = *impl_;
  w.overlapCandidates.clear();
  proxiesMeeting(w.broadphase, btDbvtVolume::FromMM(lo, hi), w.rayStack, w.overlapCandidates);
  for (const btBroadphaseProxy* proxy : w.overlapCandidates) {
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    // The cheap filter by layer and trigger comes before any geometry.
    if (!q.needsCollision(obj->getBroadphaseHandle())) continue;
    const btCollisionShape* shape = obj->getCollisionShape();
    const bool compound = shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE;
    auto meet = [&](const btBoxShape& box, const btTransform& placed, int part) {
      if (compound) {
        btVector3 boxLo, boxHi;
        box.getAabb(placed, boxLo, boxHi);
        if (!TestAabbAgainstAabb2(boxLo, boxHi, lo, hi)) return;
      }
      // The sphere's centre in the box's own frame, where clamping to the core gives the nearest
      // core point. For half extents of 1 with margin 0.04 the core reaches 0.96. A sphere of
      // radius 0.5 centred 1.5 along x is 0.54 from it, equal to the reach of 0.54, and so just
      // meets it.
      const btVector3 local = placed.invXform(c), core = box.getHalfExtentsWithoutMargin();
      btVector3 nearest = local;
      nearest.setMax(-core);
      nearest.setMin(core);
      const btScalar reach = radius + box.getMargin();
      if ((local - nearest).length2() > reach * reach) return;
      PhysCollider* hit = resolveCollider(obj, part);
      if (passes(hit, q.mask, q.triggers)) q.found.push_back(hit->id);
    };
    // Shapes that forEachBox reports as not made of boxes are left to Bullet, which adds to the
    // same list through addSingleResult.
    if (!forEachBox(shape, obj->getWorldTransform(), meet)) w.world->contactPairTest(&probe, obj, q);
  }
  // One collider may be found through several contacts; the result names it once, in ascending
  // order of id.
  std::sort(q.found.begin(), q.found.end());
  q.found.erase(std::unique(q.found.begin(), q.found.end()), q.found.end());
  std::vector<ColliderId> out;
  for (uint32_t id : q.found) out.push_back(ColliderId{id});
  return out;
}

}  // namespace cd
