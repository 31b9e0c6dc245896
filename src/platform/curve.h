// A curve of keys over time, evaluated by cubic Hermite segments between them; before the first key
// and after the last it holds their values. Used for easing set up in a scene.
#pragma once

#include <vector>

namespace cd {

struct CurveKey {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at the key
  float outTangent = 0;  // slope leaving it
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys in increasing time.
  explicit AnimationCurve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {}
  // From (0, 0) to (1, 1), level at both ends.
  static AnimationCurve easeInOut() { return AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}}); }

  const std::vector<CurveKey>& keys() const { return keys_; }

  float evaluate(float t) const {
    if (keys_.empty()) return 0;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    std::size_t i = 1;
    while (keys_[i].time < t) ++i;
    const CurveKey& a = keys_[i - 1];
    const CurveKey& b = keys_[i];
    const float span = b.time - a.time;
    if (!(span > 0)) return b.value;
    const float u = (t - a.time) / span, u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * span * a.outTangent + (-2 * u3 + 3 * u2) * b.value +
           (u3 - u2) * span * b.inTangent;
  }

 private:
  std::vector<CurveKey> keys_;
};

}  // namespace cd
