// Vectors, quaternions and colours in the engine's conventions: left-handed, y up, z forward,
// angles in degrees where a caller sees them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace cd {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.f;
inline constexpr float kRad2Deg = 180.f / kPi;

inline float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
// Not clamped: t = 1.5 goes past b. The Vector3 and Color versions clamp t to 0..1.
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vector2&) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }

  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  constexpr bool operator==(const Vector3&) const = default;

  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vector3 normalized() const {
    float m = magnitude();
    // Vectors of length 1e-5 or less give zero instead of a division by almost nothing, so callers
    // can test the result against zero as lookRotation does.
    return m > 1e-5f ? *this / m : zero();
  }

  static constexpr float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static constexpr Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static Vector3 lerp(Vector3 a, Vector3 b, float t) {
    t = clamp01(t);
    return a + (b - a) * t;
  }
  static constexpr Vector3 scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 moveTowards(Vector3 from, Vector3 to, float maxStep) {
    Vector3 d = to - from;
    float m = d.magnitude();
    // Lands on the target without overshooting: from 0 to 10 with a step of 3 gives 3, 6, 9, 10.
    // The zero-length test avoids dividing by 0 when maxStep is negative.
    return (m <= maxStep || m == 0.f) ? to : from + d / m * maxStep;
  }
  // Unsigned angle in degrees.
  static float angle(Vector3 a, Vector3 b) {
    float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
    // A zero-length vector has no direction, so the angle is reported as 0.
    if (denom < 1e-15f) return 0.f;
    // Rounding can push the cosine slightly outside -1..1, where acos returns NaN.
    return std::acos(std::clamp(dot(a, b) / denom, -1.f, 1.f)) * kRad2Deg;
  }
};

inline constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

// A rotation with vector part (x, y, z) and scalar w, identity by default. inverse and the product
// with a vector are correct for unit length only, so values built by hand need normalized() first.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {}; }

  // Rotation by z, then x, then y (degrees), the engine's Euler order.
  static Quaternion euler(float pitch, float yaw, float roll) {
    float cx = std::cos(pitch * kDeg2Rad * 0.5f), sx = std::sin(pitch * kDeg2Rad * 0.5f);
    float cy = std::cos(yaw * kDeg2Rad * 0.5f), sy = std::sin(yaw * kDeg2Rad * 0.5f);
    float cz = std::cos(roll * kDeg2Rad * 0.5f), sz = std::sin(roll * kDeg2Rad * 0.5f);
    Quaternion qx{sx, 0, 0, cx}, qy{0, sy, 0, cy}, qz{0, 0, sz, cz};
    // The rightmost factor acts first, so roll, then pitch, then yaw; eulerAngles is derived for
    // this order and must change with it.
    return qy * qx * qz;
  }
  static Quaternion euler(Vector3 e) { return euler(e.x, e.y, e.z); }
  // Heading-only rotation about the up axis.
  static Quaternion yaw(float degrees) { return euler(0, degrees, 0); }

  static Quaternion angleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    float h = degrees * kDeg2Rad * 0.5f, s = std::sin(h);
    // Half the angle goes in: 90 degrees about up gives (0, 0.707, 0, 0.707).
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
  }

  // Rotation whose forward is `forward` and whose up is as close to `up` as it can be.
  static Quaternion lookRotation(Vector3 forward, Vector3 up = Vector3::up()) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.f) return identity();
    Vector3 r = Vector3::cross(up, f);
    // Forward parallel to up makes the cross product vanish. For f = (0, 1, 0) with the default
    // up, world z steps in and gives r = (-1, 0, 0).
    if (r.sqrMagnitude() < 1e-12f) r = Vector3::cross(Vector3::forward(), f);  // looking straight up or down
    r = r.normalized();
    Vector3 u = Vector3::cross(f, r);
    // Rows of the rotation matrix whose columns are r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    Quaternion q;
    float trace = m00 + m11 + m22;
    // Each branch solves for a component known not to be small and divides by it to get the
    // others. With no rotation the trace is 3, s = 4 and w = 1; a 180 degree yaw has trace -1 and
    // m11 = 1, so the third branch gives y = 1.
    if (trace > 0) {
      float s = std::sqrt(trace + 1.f) * 2.f;
      q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
      float s = std::sqrt(1.f + m00 - m11 - m22) * 2.f;
      q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
      float s = std::sqrt(1.f + m11 - m00 - m22) * 2.f;
      q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
      float s = std::sqrt(1.f + m22 - m00 - m11) * 2.f;
      q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
  }

  static constexpr float dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

  Quaternion normalized() const {
    float m = std::sqrt(dot(*this, *this));
    return m > 1e-12f ? Quaternion{x / m, y / m, z / m, w / m} : identity();
  }
  constexpr Quaternion inverse() const { return {-x, -y, -z, w}; }

  static Quaternion slerp(Quaternion a, Quaternion b, float t) {
    t = clamp01(t);
    float d = dot(a, b);
    // q and -q are the same rotation; flipping one sign makes the blend take the shorter way
    // round.
    if (d < 0) {
      b = {-b.x, -b.y, -b.z, -b.w};
      d = -d;
    }
    // For nearly equal rotations sin(th) approaches 0 and the division below would lose precision,
    // so a plain blend brought back to unit length serves instead.
    if (d > 0.9995f) {
      return Quaternion{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), lerp(a.w, b.w, t)}.normalized();
    }
    float th = std::acos(d), s = std::sin(th);
    // The weights are 1 and 0 at t = 0, and for th = 60 degrees at t = 0.5 both are 0.5 / 0.866 =
    // 0.577.
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  }

  // Angle in degrees between two rotations.
  static float angle(Quaternion a, Quaternion b) {
    // The absolute value treats q and -q as equal, and the limit of 1 keeps acos in range.
    float d = std::min(std::fabs(dot(a, b)), 1.f);
    // Differences below about 0.16 degrees read as 0.
    return d > 0.999999f ? 0.f : std::acos(d) * 2.f * kRad2Deg;
  }

  // a * b applies b first and then a.
  constexpr Quaternion operator*(Quaternion o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  // Rotates without building a matrix: with u the vector part, this is v + 2w(u x v) + 2u x (u x
  // v).
  constexpr Vector3 operator*(Vector3 v) const {
    Vector3 u{x, y, z};
    Vector3 t = Vector3::cross(u, v) * 2.f;
    return v + t * w + Vector3::cross(u, t);
  }
  // Compares components exactly, so q and -q differ here although angle gives 0 for them.
  constexpr bool operator==(const Quaternion&) const = default;

  // Euler angles in degrees, each in [0, 360), the inverse of euler().
  Vector3 eulerAngles() const {
    // From the matrix of qy * qx * qz.
    float sinPitch = 2.f * (w * x - y * z);
    float pitch, yawv, roll;
    if (std::fabs(sinPitch) > 0.9999f) {  // gimbal lock: put everything in yaw
      pitch = std::copysign(kPi / 2, sinPitch);
      // Only yaw and roll combined can be recovered here: euler(90, 30, 10) comes back as (90, 20,
      // 0), which is the same rotation.
      yawv = std::atan2(-2.f * (x * z - w * y), 1.f - 2.f * (y * y + z * z));
      roll = 0;
    } else {
      // The test above keeps the argument within asin's range.
      pitch = std::asin(sinPitch);
      yawv = std::atan2(2.f * (x * z + w * y), 1.f - 2.f * (x * x + y * y));
      roll = std::atan2(2.f * (x * y + w * z), 1.f - 2.f * (x * x + z * z));
    }
    auto wrap = [](float rad) {
      float d = std::fmod(rad * kRad2Deg, 360.f);
      if (d < 0) d += 360.f;
      // A tiny negative angle plus 360 can round to 360 itself, which has to read as 0.
      return d >= 360.f ? 0.f : d;
    };
    return {wrap(pitch), wrap(yawv), wrap(roll)};
  }

  Vector3 forward() const { return *this * Vector3::forward(); }
  Vector3 right() const { return *this * Vector3::right(); }
  Vector3 up() const { return *this * Vector3::up(); }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static Color lerp(Color a, Color b, float t) {
    t = clamp01(t);
    // The cd:: is needed, because inside Color the name lerp finds this member first.
    return {cd::lerp(a.r, b.r, t), cd::lerp(a.g, b.g, t), cd::lerp(a.b, b.b, t), cd::lerp(a.a, b.a, t)};
  }
  constexpr bool operator==(const Color&) const = default;
};

// "(1.50, 0.00, -2.25)": a point as log lines write it, two decimals per axis.
inline std::string toString(Vector3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return buf;
}

}  // namespace cd
