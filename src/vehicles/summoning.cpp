/*
 * Sets vehicles down in the world on request. A chosen vehicle goes through a shared spawn step
 * that looks for ground ahead of the player, asks for an interstitial only once a spot is found,
 * and drops the vehicle in from above; a refusal is shown as a fading on-screen message. A random
 * car instead follows a rewarded ad, lands at a random point around its spawner and takes the
 * place of both the last such car and the player's own.
 */
#include "vehicles/summoning.h"

#include "ads/ad_requests.h"
#include "ads/ads_package_handler.h"
#include "gameplay/game_manager.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "vehicles/vehicle_common.h"

namespace cd {

namespace {

// A message lasts about four seconds altogether: one fading in, two held and one fading out.
constexpr float kFadeSeconds = 1;
constexpr float kWarningHold = 2;

void setAlpha(Text& t, float a) {
  Color c = t.color();
  c.a = a;
  t.setColor(c);
}

}  // namespace

// --- NewCarSpawnerManager

void NewCarSpawnerManager::SpawnCarPrefab(int carIndex) {
  // 1.
  if (IsObstacleInFront()) {
    ShowWarning("Obstacle ahead! Can't place Car");
    return;
  }
  // 2.
  hideMediumBanner(world());
  // 3.
  if (!IsValidCarIndex(carIndex)) {
    world().log().error("Invalid car index!");
    return;
  }
  // 4.-6.
  SpawnObject(carPrefabs[static_cast<std::size_t>(carIndex)]);
  // The panel closes even when no spot was found, which leaves the warning in view.
  DisableCarPanel();
  world().analytics().logEvent("SpawnCar_Button_Pressed", {{"car_index", carIndex}});
}

void NewCarSpawnerManager::SpawnBike() {
  hideMediumBanner(world());
  SpawnObject(bikePrefab);
}

void NewCarSpawnerManager::SpawnHelicopter() {
  hideMediumBanner(world());
  SpawnObject(helicopterPrefab);
}

void NewCarSpawnerManager::adShowBike() { SpawnObject(bikePrefab); }
void NewCarSpawnerManager::adShowHelicopter() { SpawnObject(helicopterPrefab); }

void NewCarSpawnerManager::DisableCarPanel() {
  hideMediumBanner(world());
  if (SceneObject* panel = carSelectionPanel.get()) panel->setActive(false);
}

bool NewCarSpawnerManager::IsValidCarIndex(int index) const {
  // The size is cast to int so that a negative index is compared as a signed number.
  return index >= 0 && index < static_cast<int>(carPrefabs.size());
}

bool NewCarSpawnerManager::IsObstacleInFront() const {
  SceneObject* p = player.get();
  // Without a player nothing counts as blocked here; the spawn step then finds no spot and
  // refuses.
  if (!p) return false;
  const Transform& t = p->transform();
  return Physics::of(world()).raycast(t.position() + Vector3::up() * 0.5f, t.forward(), checkDistance).has_value();
}

Vector3 NewCarSpawnerManager::GetSpawnPositionInFrontOfPlayer() const {
  SceneObject* p = player.get();
  if (!p) return {};
  const Transform& t = p->transform();
  // The ray starts 10 units above the player's height and runs 100 down, so it finds ground from
  // 10 above to 90 below, on slopes as well as on the flat.
  Vector3 start = t.position() + t.forward() * spawnDistance + Vector3::up() * 10;
  // Water surfaces are trigger volumes: the ray must meet them to refuse them.
  auto hit = Physics::of(world()).raycast(start, Vector3::down(), 100, groundLayer, TriggerQuery::Collide);
  // The zero vector stands for "no spot", and the caller tests for it before it spawns anything.
  if (!hit || hit->sceneObject().layer() == layers::byName("Water")) return {};
  return hit->point;
}

void NewCarSpawnerManager::SpawnObject(const Template& prefab) {
  // 1.
  if (!prefab) {
    world().log().error("The vehicle template is not assigned.");
    return;
  }
  // 2. The spot comes before the interstitial: a summon that cannot be made is told on screen
  // and costs no ad, however often it is tried.
  Vector3 spot = GetSpawnPositionInFrontOfPlayer();
  if (spot.magnitude() <= 0.00001f) {
    world().log().warning(kNoSpot);
    ShowWarning(kNoSpot);
    return;
  }
  // 3.
  requestInterstitial(world());
  // 4.
  SceneObject& vehicle = world().spawn(prefab, spot + Vector3::up() * heightAboveGround, Quaternion::identity());
  // 5.
  if (Torq_Camera* cam = cameraController.get(); cam && vehicle.compareTag("Player"))
    cam->SetTarget(Torq_Settings::of(world()).activePlayerVehicle());
}

void NewCarSpawnerManager::ShowWarning(std::string message) {
  Text* t = warningText.get();
  if (!t) return;
  t->setText(std::move(message));
  t->sceneObject().setActive(true);
  setAlpha(*t, 0);
  startRoutine(fadeIn(t));
}

Routine NewCarSpawnerManager::fadeIn(Ref<Text> text) {
  // Opacity follows elapsed time, so a quarter of a second in it is 0.25 at whatever frame rate.
  // The handle is looked up again after each wait because the label may be destroyed in between.
  for (float elapsed = 0; elapsed < kFadeSeconds; elapsed += world().time().frameTime) {
    if (Text* t = text.get()) setAlpha(*t, elapsed / kFadeSeconds);
    co_await NextFrame{};
  }
  // The loop ends with its last value still short of 1, so full opacity is set by hand.
  if (Text* t = text.get()) setAlpha(*t, 1);
  co_await WaitSeconds{kWarningHold};
  co_await fadeOut(text);
}

Routine NewCarSpawnerManager::fadeOut(Ref<Text> text) {
  for (float elapsed = 0; elapsed < kFadeSeconds; elapsed += world().time().frameTime) {
    if (Text* t = text.get()) setAlpha(*t, 1 - elapsed / kFadeSeconds);
    co_await NextFrame{};
  }
  if (Text* t = text.get()) {
    setAlpha(*t, 0);
    // Switching the object off matters as well as the zero alpha: the next warning switches it on
    // again.
    t->sceneObject().setActive(false);
  }
}

// --- randomCarSpawn

void randomCarSpawn::watchVideo() {
  // The reward arrives later, so the callback checks that this component still exists before it
  // spawns.
  Ref<randomCarSpawn> self(this);
  requestRewarded(world(), [self] {
    if (self) self->carSpawn();
  });
}

void randomCarSpawn::carSpawn() {
  // 1.-2.
  Vector3 spot = GetRandomSpawnPosition();
  if (CheckForObstacles(spot)) {
    world().log().info("Cannot spawn car, obstacles nearby! Trying another position...");
    spot = GetRandomSpawnPosition();
  }
  // 3.-4.
  SpawnCar(spot);
}

Vector3 randomCarSpawn::GetRandomSpawnPosition() {
  Random& random = world().random();
  Vector3 inSphere = random.insideUnitSphere();
  // Dropping the height and normalizing leaves a level direction. A draw of (0.3, 0.8, 0.4)
  // becomes (0.6, 0, 0.8), and a distance of 2.5 then gives an offset of (1.5, 0, 2). A draw with
  // no level part yields the spawner's own position.
  Vector3 flat{inSphere.x, 0, inSphere.z};
  Vector3 direction = flat.magnitude() > 0.00001f ? flat.normalized() : Vector3{};
  return transform().position() + direction * random.range(0.f, spawnRadius);
}

bool randomCarSpawn::CheckForObstacles(Vector3 position) const {
  // Trigger volumes are ignored, since they do not block a car physically.
  return !Physics::of(world()).overlapSphere(position, 1, obstacleLayer, TriggerQuery::Ignore).empty();
}

void randomCarSpawn::SpawnCar(Vector3 position) {
  if (SceneObject* previous = SpawnedCar.get()) world().destroy(*previous);
  // Clearing the handle means that an empty template list leaves no reference to the destroyed
  // car.
  SpawnedCar.reset();
  if (!carPrefab.empty()) {
    const Template& pick = carPrefab[static_cast<std::size_t>(world().random().range(0, static_cast<int>(carPrefab.size())))];
    SpawnedCar = &world().spawn(pick, position + offSet, Quaternion::identity());
  }
  if (gameManager* gm = gameManager::instance(world()))
    if (SceneObject* own = gm->playerCar.get()) world().destroy(*own);
}

}  // namespace cd
