// The navigation mesh and the agents that walk it, headless.
//
// The walkable surface is a set of flat convex polygons (seen from above, on the x/z plane, each at
// its own height and in one of 32 areas) that the scene lays down. Polygons that touch or overlap
// are connected; paths run from polygon to polygon through the points where they meet and are then
// pulled straight wherever the straight line stays on walkable ground.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace cd {

class World;

struct NavMeshHit {
  Vector3 position;    // the nearest walkable point
  float distance = 0;  // from the queried point
  int area = 0;        // area of the polygon it lies on
  int polygon = -1;    // index of that polygon
};

class NavMesh {
 public:
  static constexpr int kAllAreas = -1;
  static constexpr int kAreaCount = 32;

  explicit NavMesh(World&) {}
  // The world's navigation mesh, made empty on first use.
  static NavMesh& of(World& world);

  // A convex polygon given by its corners on the x/z plane (x, z), in either winding, at `height`.
  // Throws std::invalid_argument for fewer than three corners, a polygon that is not convex or has
  // no area, or an area outside 0..31. Returns its index.
  int addPolygon(const std::vector<Vector2>& cornersXZ, float height, int area = 0);
  // An axis-aligned rectangle centred at `centre` (its y is the height) of `sizeXZ` (x, z).
  int addRectangle(Vector3 centre, Vector2 sizeXZ, int area = 0);
  void clear();
  std::size_t polygonCount() const { return polygons_.size(); }

  // The nearest walkable point to `source` within `maxDistance` on polygons of the areas in
  // `areaMask` (bit per area; -1 = all); empty when there is none.
  std::optional<NavMeshHit> samplePosition(Vector3 source, float maxDistance, int areaMask = kAllAreas) const;
  // Whether the point, seen from above, lies on a polygon of the mask.
  bool isWalkable(Vector3 point, int areaMask = kAllAreas) const;
  // Whether the straight line from `a` to `b`, seen from above, stays on walkable polygons of the mask.
  bool segmentWalkable(Vector3 a, Vector3 b, int areaMask = kAllAreas) const;
  // Corners of a walkable path from `from` to `to` (both snapped onto the mesh within 2 units
  // first), starting at the snapped start and ending at the snapped end; empty when either is off the
  // mesh or no connected way exists.
  std::vector<Vector3> calculatePath(Vector3 from, Vector3 to, int areaMask = kAllAreas) const;

 private:
  struct Polygon {
    std::vector<Vector2> corners;  // counter-clockwise seen from above (x, z)
    float height = 0;
    int area = 0;
  };
  struct Link {
    int to;
    Vector2 portal;  // a point both polygons share
  };

  static bool inMask(int area, int mask) { return mask == kAllAreas || ((static_cast<uint32_t>(mask) >> area) & 1u); }
  const std::vector<std::vector<Link>>& links() const;

  std::vector<Polygon> polygons_;
  mutable std::vector<std::vector<Link>> links_;
  mutable bool linksDirty_ = true;
};

// Walks its object over the world's navigation mesh toward a destination, at `speed`, in the
// per-frame work. With `updatePosition` off the simulated position (`nextPosition`) moves but the
// transform does not; with `updateRotation` off the agent never turns its object.
class NavMeshAgent : public Component {
  CD_COMPONENT(NavMeshAgent)
 public:
  float speed = 3.5f;            // units per second
  float angularSpeed = 360.f;    // degrees per second
  float stoppingDistance = 0.f;  // stops this far from the end of its path
  bool updatePosition = true;
  bool updateRotation = true;
  bool isStopped = false;        // holds the agent where it is, keeping its path
  int areaMask = NavMesh::kAllAreas;

  // Plans a path to the walkable point nearest `target`. False (path cleared) when the agent is not
  // on the mesh or no walkable way leads there.
  bool setDestination(Vector3 target);
  Vector3 destination() const { return destination_; }
  bool hasPath() const { return !corners_.empty(); }
  bool pathPending() const { return false; }  // paths are planned at once
  // Length of what is left of the path; 0 without a path.
  float remainingDistance() const;
  const std::vector<Vector3>& pathCorners() const { return corners_; }
  void resetPath();
  // Places the agent at the walkable point nearest `position` (within 2 units); false when none.
  bool warp(Vector3 position);
  bool isOnNavMesh() const { return onMesh_; }
  Vector3 nextPosition() const { return position_; }
  // Movement of the last frame, units per second.
  Vector3 velocity() const { return velocity_; }

 protected:
  void enabled() override;
  void frame() override;

 private:
  Vector3 position_;
  Vector3 destination_;
  Vector3 velocity_;
  std::vector<Vector3> corners_;  // what is left of the path, the next corner first
  bool onMesh_ = false;
};

}  // namespace cd
