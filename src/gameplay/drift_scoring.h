// The vehicle package's skid-mark manager with the game's drift scoring: while the wheels skid it
// counts drifting time, and when the drift ends it pays the coins straight into the stored "Coins".
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/packages/vehicle.h"

namespace cd {

class World;

// Adds `coins` to the stored "Coins" directly (not through the wallet); nothing is written for 0.
void payCoinsDirectly(World& w, int coins);

// Formats a score with no decimals, to the nearest whole number.
std::string noDecimals(float v);

// A rated label: its name and the index of its colour (0 plain, 1 good, 2 awesome).
struct ScoreRating {
  const char* name;
  std::size_t colour;
};
// "Good Jump" above 10 and below 20, "Awesome Jump" above 20, else "Jump" (so exactly 20 is plain).
ScoreRating jumpRating(float airScore);
// "Good Drift" above 15 and below 27, "Awesome Drift" above 27, else "Drift" (so exactly 27 is plain).
ScoreRating driftRating(float driftScore);

class driftSkidmarksManager : public Torq_SkidmarksManager {
  CD_COMPONENT(driftSkidmarksManager)
 public:
  static constexpr float kDriftAfter = 3;  // seconds of accumulated wheel time without a skid

  Ref<Torq_CarController> carPlayer;
  std::vector<Color> _color;  // 0 plain, 1 good, 2 awesome
  float driftScore = 0;
  float points = 0;
  float count = 0;

  void driftOff() override;

 protected:
  void beforeMark(Vector3 position, Vector3 normal, float intensity, float width, int lastIndex,
                  int groundIndex) override;
};

}  // namespace cd
