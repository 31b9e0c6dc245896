/*
 * Finds walking paths over flat convex polygons and moves agents along them. Polygons that touch
 * or overlap in plan are linked through a portal point, and the links are rebuilt on the first
 * search after the mesh changes. A path search snaps both ends onto the mesh, searches from
 * polygon to polygon, then straightens the result. An agent keeps its own position on the mesh and
 * the corners still ahead, and spends a distance budget on them each frame; if its transform was
 * moved from outside, it snaps to the mesh again and plans anew.
 */
#include "platform/packages/navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <stdexcept>
#include <string>

#include "platform/world.h"

namespace cd {

namespace {

constexpr float kEps = 1e-4f;
// How far a path's ends and an agent's start may lie off the mesh and still be snapped onto it.
constexpr float kSnapDistance = 2.f;

Vector2 xz(Vector3 v) { return {v.x, v.z}; }
float cross2(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }
float dot2(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

// Shoelace formula in the xz plane: positive for counter-clockwise corners, negative for
// clockwise. The square (0,0), (1,0), (1,1), (0,1) gives 1.
float signedArea(const std::vector<Vector2>& c) {
  float a = 0;
  for (std::size_t i = 0; i < c.size(); ++i) a += cross2(c[i], c[(i + 1) % c.size()]);
  return a * 0.5f;
}

// Inside or on the border of a counter-clockwise convex polygon.
bool contains(const std::vector<Vector2>& c, Vector2 p, float eps = kEps) {
  for (std::size_t i = 0; i < c.size(); ++i) {
    Vector2 a = c[i], b = c[(i + 1) % c.size()];
    Vector2 e = b - a;
    // The cross product is the edge length times the distance to the left of the edge, so scaling
    // eps by that length makes it a plain distance tolerance.
    if (cross2(e, p - a) < -eps * e.magnitude()) return false;
  }
  return true;
}

Vector2 closestOnSegment(Vector2 a, Vector2 b, Vector2 p) {
  Vector2 e = b - a;
  float len2 = dot2(e, e);
  // A segment of zero length would divide by zero; its start is used instead.
  float t = len2 > 0 ? std::clamp(dot2(p - a, e) / len2, 0.f, 1.f) : 0.f;
  return a + e * t;
}

Vector2 closestOnPolygon(const std::vector<Vector2>& c, Vector2 p) {
  // No tolerance here, so a point just outside is moved onto the border and not returned as it
  // stands.
  if (contains(c, p, 0)) return p;
  Vector2 best = c[0];
  float bestD = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < c.size(); ++i) {
    Vector2 q = closestOnSegment(c[i], c[(i + 1) % c.size()], p);
    float d = (q - p).magnitude();
    if (d < bestD) {
      bestD = d;
      best = q;
    }
  }
  return best;
}

// Where segment a-b meets segment c-d, if it does.
std::optional<Vector2> segmentsMeet(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
  Vector2 r = b - a, s = d - c;
  float denom = cross2(r, s);
  if (std::fabs(denom) < 1e-9f) return std::nullopt;  // parallel: shared corners cover touching edges
  // t and u are the positions along a-b and c-d; the lines may cross anywhere, but the segments
  // meet only if both lie within 0..1.
  float t = cross2(c - a, s) / denom, u = cross2(c - a, r) / denom;
  if (t < -kEps || t > 1 + kEps || u < -kEps || u > 1 + kEps) return std::nullopt;
  return a + r * t;
}

// The part [t0, t1] of segment a-b (parameter 0..1) inside a convex polygon; empty when it misses.
std::optional<std::pair<float, float>> clipSegment(const std::vector<Vector2>& c, Vector2 a, Vector2 b) {
  float t0 = 0, t1 = 1;
  Vector2 d = b - a;
  for (std::size_t i = 0; i < c.size(); ++i) {
    Vector2 p = c[i], q = c[(i + 1) % c.size()];
    Vector2 e = q - p;
    float len = e.magnitude();
    // Inside means cross(e, x - p) >= -eps*len, a linear function of t: f0 + t * fd.
    float f0 = cross2(e, a - p) + kEps * len, fd = cross2(e, d);
    // The segment runs parallel to this edge, so it is wholly on one side: outside ends the
    // search, inside sets no limit.
    if (std::fabs(fd) < 1e-12f) {
      if (f0 < 0) return std::nullopt;
      continue;
    }
    float t = -f0 / fd;
    // Heading inwards across an edge raises the start of the piece, heading outwards lowers its
    // end. A segment from x = -1 to x = 3 against a square spanning 0 to 2 keeps about 0.25 to
    // 0.75.
    if (fd > 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return std::nullopt;
  }
  return std::make_pair(t0, t1);
}

}  // namespace

NavMesh& NavMesh::of(World& world) { return world.service<NavMesh>(); }

// Returns the polygon's index, which links and sample hits use to refer to it. Bad input throws
// before the mesh is touched.
int NavMesh::addPolygon(const std::vector<Vector2>& cornersXZ, float height, int area) {
  if (cornersXZ.size() < 3) throw std::invalid_argument("navigation polygon needs at least 3 corners");
  if (area < 0 || area >= kAreaCount)
    throw std::invalid_argument("navigation area " + std::to_string(area) + " is outside 0..31");
  std::vector<Vector2> c = cornersXZ;
  float a = signedArea(c);
  if (std::fabs(a) < 1e-6f) throw std::invalid_argument("navigation polygon has no area");
  // contains() and clipSegment() take the inside to be on the left of each edge, so clockwise
  // input is turned round.
  if (a < 0) std::reverse(c.begin(), c.end());
  for (std::size_t i = 0; i < c.size(); ++i) {
    Vector2 p = c[i], q = c[(i + 1) % c.size()], r = c[(i + 2) % c.size()];
    // With the corners counter-clockwise, each turn must go left. The small allowance lets corners
    // on a straight line through.
    if (cross2(q - p, r - q) < -1e-6f) throw std::invalid_argument("navigation polygon is not convex");
  }
  polygons_.push_back({std::move(c), height, area});
  linksDirty_ = true;
  return static_cast<int>(polygons_.size()) - 1;
}

// sizeXZ.y is the extent along z. Signs are dropped, so the corners come out counter-clockwise for
// negative sizes too; a zero size is refused by addPolygon().
int NavMesh::addRectangle(Vector3 centre, Vector2 sizeXZ, int area) {
  float hx = std::fabs(sizeXZ.x) * 0.5f, hz = std::fabs(sizeXZ.y) * 0.5f;
  return addPolygon({{centre.x - hx, centre.z - hz},
                     {centre.x + hx, centre.z - hz},
                     {centre.x + hx, centre.z + hz},
                     {centre.x - hx, centre.z + hz}},
                    centre.y, area);
}

void NavMesh::clear() {
  polygons_.clear();
  linksDirty_ = true;
}

// Compares each pair of polygons, so the cost grows with the square of their number and is paid
// once per change. Heights are not compared: meeting in plan, even at one corner, is enough for a
// link.
const std::vector<std::vector<NavMesh::Link>>& NavMesh::links() const {
  if (!linksDirty_) return links_;
  links_.assign(polygons_.size(), {});
  for (std::size_t i = 0; i < polygons_.size(); ++i) {
    for (std::size_t j = i + 1; j < polygons_.size(); ++j) {
      const auto& a = polygons_[i].corners;
      const auto& b = polygons_[j].corners;
      // The points the two share: corners of one inside the other and crossings of their edges.
      // For convex polygons these are the corners of their overlap, so their mean lies in both.
      std::vector<Vector2> shared;
      for (Vector2 p : a)
        if (contains(b, p)) shared.push_back(p);
      for (Vector2 p : b)
        if (contains(a, p)) shared.push_back(p);
      for (std::size_t ea = 0; ea < a.size(); ++ea)
        for (std::size_t eb = 0; eb < b.size(); ++eb)
          if (auto m = segmentsMeet(a[ea], a[(ea + 1) % a.size()], b[eb], b[(eb + 1) % b.size()]))
            shared.push_back(*m);
      if (shared.empty()) continue;
      // The same point can be listed several times. That may shift the mean but not move it out of
      // the overlap. Squares sharing the edge (2,0) to (2,2) get the portal (2,1).
      Vector2 mean;
      for (Vector2 p : shared) mean = mean + p;
      mean = mean * (1.f / static_cast<float>(shared.size()));
      links_[i].push_back({static_cast<int>(j), mean});
      links_[j].push_back({static_cast<int>(i), mean});
    }
  }
  linksDirty_ = false;
  return links_;
}

std::optional<NavMeshHit> NavMesh::samplePosition(Vector3 source, float maxDistance, int areaMask) const {
  std::optional<NavMeshHit> best;
  for (std::size_t i = 0; i < polygons_.size(); ++i) {
    const Polygon& poly = polygons_[i];
    if (!inMask(poly.area, areaMask)) continue;
    Vector2 q = closestOnPolygon(poly.corners, xz(source));
    Vector3 point{q.x, poly.height, q.y};
    // Measured in 3D, so height above or below the polygon counts against maxDistance. On a tie
    // the polygon added first is kept.
    float d = Vector3::distance(point, source);
    if (d > maxDistance || (best && d >= best->distance)) continue;
    best = NavMeshHit{point, d, poly.area, static_cast<int>(i)};
  }
  return best;
}

// Tests the plan position only; the height of the point is ignored.
bool NavMesh::isWalkable(Vector3 point, int areaMask) const {
  for (const Polygon& poly : polygons_)
    if (inMask(poly.area, areaMask) && contains(poly.corners, xz(point))) return true;
  return false;
}

bool NavMesh::segmentWalkable(Vector3 a, Vector3 b, int areaMask) const {
  // The segment is on the mesh when the pieces of it inside the polygons cover it end to end.
  std::vector<std::pair<float, float>> pieces;
  for (const Polygon& poly : polygons_) {
    if (!inMask(poly.area, areaMask)) continue;
    if (auto piece = clipSegment(poly.corners, xz(a), xz(b))) pieces.push_back(*piece);
  }
  // Sorted by where they start, the pieces can be checked in one sweep: 0 to 0.4 and 0.4 to 1
  // cover the segment, while 0 to 0.4 and 0.5 to 1 leave a hole and fail.
  std::sort(pieces.begin(), pieces.end());
  float covered = 0;
  float length = std::max((xz(b) - xz(a)).magnitude(), 1e-6f);
  float gap = kEps / length;  // tolerance in parameter units
  for (const auto& [t0, t1] : pieces) {
    if (t0 > covered + gap) return false;
    covered = std::max(covered, t1);
    if (covered >= 1 - gap) return true;
  }
  return covered >= 1 - gap;
}

// Returns the corners from the snapped start to the snapped goal, or nothing when either end is
// too far from the mesh or no chain of allowed polygons joins them.
std::vector<Vector3> NavMesh::calculatePath(Vector3 from, Vector3 to, int areaMask) const {
  auto start = samplePosition(from, kSnapDistance, areaMask);
  auto goal = samplePosition(to, kSnapDistance, areaMask);
  if (!start || !goal) return {};
  int s = start->polygon, g = goal->polygon;

  // Polygon-to-polygon search, each polygon entered at the point it shares with the previous one.
  const auto& graph = links();
  // The largest float marks a polygon not reached yet. Each polygon remembers just its cheapest
  // entry point so far, so the result is a good route through portals, not a proven shortest one.
  std::vector<float> cost(polygons_.size(), std::numeric_limits<float>::max());
  std::vector<int> previous(polygons_.size(), -1);
  std::vector<Vector3> entry(polygons_.size());
  struct Item {
    float estimate, cost;
    int node;
    bool operator>(const Item& o) const { return estimate > o.estimate; }
  };
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  cost[s] = 0;
  entry[s] = start->position;
  open.push({Vector3::distance(start->position, goal->position), 0.f, s});
  while (!open.empty()) {
    Item top = open.top();
    open.pop();
    int node = top.node;
    // The goal is checked when it leaves the queue, not when it is found, because its estimate
    // then includes the last leg and no queued entry has a lower one.
    if (node == g) break;
    if (top.cost > cost[node]) continue;  // a cheaper way in was found after this was queued
    for (const Link& link : graph[node]) {
      const Polygon& next = polygons_[link.to];
      if (!inMask(next.area, areaMask)) continue;
      Vector3 at{link.portal.x, next.height, link.portal.y};
      float c = cost[node] + Vector3::distance(entry[node], at);
      if (c >= cost[link.to]) continue;
      cost[link.to] = c;
      previous[link.to] = node;
      entry[link.to] = at;
      // The straight line to the goal never exceeds the distance left to walk, so it is a sound
      // estimate to order the queue by.
      open.push({c + Vector3::distance(at, goal->position), c, link.to});
    }
  }
  if (s != g && previous[g] < 0) return {};

  std::vector<Vector3> raw{goal->position};
  // Walks back from the goal, so the list is reversed below. When both ends share a polygon the
  // loop adds nothing and the path is the direct line.
  for (int n = g; n != s; n = previous[n]) raw.push_back(entry[n]);
  raw.push_back(start->position);
  std::reverse(raw.begin(), raw.end());

  // Pull the path straight: from each corner go to the farthest later one in plain sight.
  std::vector<Vector3> corners{raw.front()};
  std::size_t i = 0;
  while (i + 1 < raw.size()) {
    // The next point is accepted without a test: neighbours in raw lie in a common convex polygon.
    // This also means i advances on each pass and the loop ends.
    std::size_t j = raw.size() - 1;
    while (j > i + 1 && !segmentWalkable(raw[i], raw[j], areaMask)) --j;
    corners.push_back(raw[j]);
    i = j;
  }
  return corners;
}

// --- NavMeshAgent

void NavMeshAgent::enabled() {
  velocity_ = Vector3::zero();
  // If there is no mesh in reach yet, the agent stays off the mesh and frame() keeps trying.
  warp(transform().position());
}

// Drops the current path and snaps to the mesh. When nothing is in reach the given position is
// kept, the transform is not moved and the result is false.
bool NavMeshAgent::warp(Vector3 position) {
  corners_.clear();
  auto hit = NavMesh::of(world()).samplePosition(position, kSnapDistance, areaMask);
  onMesh_ = hit.has_value();
  if (!onMesh_) {
    position_ = position;
    return false;
  }
  position_ = hit->position;
  if (updatePosition) transform().setPosition(position_);
  return true;
}

// On failure the agent is left without a path, even if it had one before.
bool NavMeshAgent::setDestination(Vector3 target) {
  if (!onMesh_ || (updatePosition && Vector3::distance(transform().position(), position_) > kEps)) {
    // Moved by someone else since the last frame, or the mesh came after the agent: start from
    // where it stands now.
    warp(updatePosition ? transform().position() : position_);
  }
  if (!onMesh_) {
    corners_.clear();
    return false;
  }
  destination_ = target;
  std::vector<Vector3> path = NavMesh::of(world()).calculatePath(position_, target, areaMask);
  if (path.empty()) {
    corners_.clear();
    return false;
  }
  // The target as snapped to the mesh replaces the one asked for.
  destination_ = path.back();
  path.erase(path.begin());  // the start is where the agent stands
  corners_ = std::move(path);
  if (corners_.empty()) corners_.push_back(destination_);
  return true;
}

float NavMeshAgent::remainingDistance() const {
  if (corners_.empty()) return 0.f;
  float d = Vector3::distance(position_, corners_.front());
  for (std::size_t i = 1; i < corners_.size(); ++i) d += Vector3::distance(corners_[i - 1], corners_[i]);
  return d;
}

void NavMeshAgent::resetPath() {
  corners_.clear();
  velocity_ = Vector3::zero();
}

void NavMeshAgent::frame() {
  float dt = world().time().frameTime;
  velocity_ = Vector3::zero();
  if (!onMesh_ || (updatePosition && Vector3::distance(transform().position(), position_) > kEps)) {
    // Placed by someone else (or the mesh came after the agent): go on from there to the same end.
    bool hadPath = hasPath();
    // warp() empties corners_, so whether there was a path has to be read before it. destination_
    // survives the warp and is used to plan again.
    if (warp(updatePosition ? transform().position() : position_) && hadPath) setDestination(destination_);
  }
  if (!onMesh_ || corners_.empty() || isStopped || dt <= 0.f) return;

  float budget = speed * dt;
  float left = remainingDistance() - stoppingDistance;
  if (left <= 0.f) {
    // With a stopping distance the corners are kept, so the path still exists while the agent
    // waits short of its end.
    if (stoppingDistance <= 0.f) corners_.clear();  // arrived
    return;
  }
  // Limits the step so the agent halts at the stopping distance: with 2 left to walk, a stopping
  // distance of 0.5 and a budget of 2, it moves 1.5.
  budget = std::min(budget, left);
  Vector3 start = position_;
  while (budget > 0.f && !corners_.empty()) {
    Vector3 next = corners_.front();
    float d = Vector3::distance(position_, next);
    // Budget left over at a corner carries on to the next one, so corners do not slow the agent:
    // with a budget of 1 and a corner 0.4 away, 0.6 goes into the next stretch.
    if (d <= budget) {
      position_ = next;
      budget -= d;
      corners_.erase(corners_.begin());
    } else {
      position_ = Vector3::moveTowards(position_, next, budget);
      budget = 0.f;
    }
  }
  // Taken from the distance really covered, so it drops below speed on a shortened last step.
  velocity_ = (position_ - start) / dt;

  // Without updatePosition the agent still advances position_, and the transform is left to other
  // code.
  if (updatePosition) transform().setPosition(position_);
  Vector3 flat{velocity_.x, 0, velocity_.z};
  // The climb is left out so the agent stays level, and a near-zero move is skipped because it
  // gives no direction to face.
  if (updateRotation && flat.sqrMagnitude() > 1e-8f) {
    Quaternion want = Quaternion::lookRotation(flat);
    Quaternion now = transform().rotation();
    float angle = Quaternion::angle(now, want);
    float step = angularSpeed * dt;
    // Turns at most step degrees: 90 to go with a step of 30 covers a third. An angle of zero
    // takes the first branch, so it is never divided by.
    transform().setRotation(angle <= step ? want : Quaternion::slerp(now, want, step / angle));
  }
}

}  // namespace cd
