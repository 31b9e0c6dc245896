#include "gameplay/drift_scoring.h"

#include <cmath>
#include <string>

#include "gameplay/cash_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/keys.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

void payCoinsDirectly(World& w, int coins) {
  // Adding nothing leaves the stored value as it is; skipping the write keeps the store quiet
  // while every wheel off the skid reports each frame.
  if (coins == 0) return;
  const std::string key(keys::Coins);
  w.prefs().setInt(key, addCoins(w.prefs().getInt(key, 0), coins));
}

std::string noDecimals(float v) { return std::to_string(std::lround(v)); }

ScoreRating jumpRating(float airScore) {
  if (airScore > 10 && airScore < 20) return {"Good Jump", 1};
  if (airScore > 20) return {"Awesome Jump", 2};
  return {"Jump", 0};
}

ScoreRating driftRating(float driftScore) {
  if (driftScore > 15 && driftScore < 27) return {"Good Drift", 1};
  if (driftScore > 27) return {"Awesome Drift", 2};
  return {"Drift", 0};
}

void driftSkidmarksManager::beforeMark(Vector3, Vector3, float intensity, float, int, int) {
  World& w = world();
  // 2. The first car found becomes the scored car; its drag is left alone on that call.
  bool found = false;
  if (!carPlayer) {
    carPlayer = w.findFirst<Torq_CarController>();
    found = true;
  }
  // 3. Drift assist.
  if (!found) {
    if (Torq_CarController* car = carPlayer.get())
      if (Body* rb = car->rigid()) rb->setDrag(intensity > 0.3f ? intensity + 0.3f : 0.01f);
  }
  // 4. A jump label suppresses drift scoring.
  gameManager* gm = gameManager::instance(w);
  if (!gm || intensity <= 0.2f || gm->isJump) return;
  gm->checkAllScores();
  count = 0;
  UI_Elements& ui = gm->_ui_Elements;
  if (SceneObject* label = ui.driftTextObj.get()) label->setActive(true);
  float dt = w.time().frameTime;
  driftScore += dt * 5;
  points += dt * 3;
  ScoreRating rating = driftRating(driftScore);
  if (Text* t = ui.driftName.get()) {
    t->setText(rating.name);
    if (rating.colour < _color.size()) t->setColor(_color[rating.colour]);
  }
  if (Text* t = ui.driftText.get()) t->setText(noDecimals(driftScore) + " m");
  if (Text* t = ui.driftCoins.get()) t->setText("+" + noDecimals(points));
}

void driftSkidmarksManager::driftOff() {
  World& w = world();
  // 1. Counted once per wheel off the skid per update.
  count += w.time().frameTime;
  if (count < kDriftAfter) return;
  gameManager* gm = gameManager::instance(w);
  // 2.
  if (gm)
    if (SceneObject* label = gm->_ui_Elements.driftTextObj.get()) label->setActive(false);
  // 3.
  payCoinsDirectly(w, static_cast<int>(std::trunc(points)));
  // 4.
  if (gm && gm->driftLevel) {
    gm->pointsGet += static_cast<int>(std::trunc(driftScore));
    gm->coinsGet += static_cast<int>(std::trunc(points));
  }
  // 5.
  driftScore = 0;
  points = 0;
  if (gm)
    if (Text* t = gm->_ui_Elements.driftText.get()) t->setText(noDecimals(driftScore) + " M");
}

}  // namespace cd
