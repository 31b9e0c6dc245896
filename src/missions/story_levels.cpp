/*
 * Runs the story missions as chains of delayed steps. A stage's trigger accepts one visit, puts
 * the player out of any vehicle and schedules the next step by name; that step starts a cut-scene,
 * a fight or a new objective. Deaths reported to OnEnemyDead are counted until the stage can move
 * on to a phone button, the next stage's object or the mission's completion. The shared StoryStage
 * steps look the two managers up on each use and skip what they cannot find. Names given to
 * callLater have to match the ones registered at the end.
 */
#include "missions/story_levels.h"

#include "character/abilities.h"
#include "character/weapons.h"
#include "frontend/sound.h"
#include "gameplay/game_manager.h"
#include "missions/mission_manager.h"
#include "platform/packages/character.h"
#include "platform/packages/helicopter.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "world/scene_utilities.h"

namespace cd {

// --- StoryStage

bool StoryStage::accepts(const Collider& c, bool cars) {
  const SceneObject& o = c.sceneObject();
  return o.compareTag("CharacterDetection") || o.compareTag("Player") || o.layer() == layers::PlayerBike ||
         (cars && o.layer() == layers::PlayerCar);
}

// Only a BoxCollider is switched off here. On a stage with another kind of collider the `once`
// flag alone keeps later entries out, so each triggerEntered tests it first.
void StoryStage::spend() {
  once = true;
  if (auto* box = component<BoxCollider>()) box->setEnabled(false);
}

SceneObject* StoryStage::vehicleRoot(SceneObject& touched) {
  SceneObject& root = rootOf(touched);
  // The function is static, so the manager comes from the touched object's world and not from a
  // stage. Without a manager only the tag can identify the walking character.
  gameManager* gm = gameManager::instance(touched.world());
  // The walking character keeps its own drag and stays dynamic: it walks on after the scene.
  if (root.compareTag("Player") || (gm && gm->striderObject == &root)) return nullptr;
  return &root;
}

void StoryStage::brake(SceneObject& touched) {
  if (SceneObject* vehicle = vehicleRoot(touched))
    if (Body* rb = vehicle->component<Body>()) rb->setDrag(15);
}

MissionManager* StoryStage::missions() const { return MissionManager::instance(world()); }

gameManager* StoryStage::controller() const { return gameManager::instance(world()); }

// Null when there is no mission manager or the current mission's number is outside the list, so
// callers test the result. With four missions listed, 0 to 3 pass, while -1 and 4 give null.
SceneObject* StoryStage::startingCallText() const {
  MissionManager* mm = missions();
  if (!mm) return nullptr;
  int n = MissionCallManager::CurrentMission(world());
  if (n < 0 || n >= static_cast<int>(mm->Missions.size())) return nullptr;
  return mm->Missions[static_cast<std::size_t>(n)].StartingCallText.get();
}

void StoryStage::updateObjective() {
  if (MissionManager* mm = missions()) mm->UpdateObjective();
}

// Switching off is left whole to the mission manager. Switching on walks the same list here,
// because each entry must first be checked against the rig in use, and it also brings the music
// back to its normal level.
void StoryStage::playerThings(bool on) {
  MissionManager* mm = missions();
  if (!mm) return;
  if (!on) {
    mm->OnOffPlayerThings(false);
    return;
  }
  // Back from a cut-scene or a call the player sees the HUD of what they are in, and only that:
  // the list holds the HUD of every rig, and showing the car's over the on-foot one would leave
  // pedals on screen and a get-out button that carries the character back to the parked car.
  for (const Ref<SceneObject>& o : mm->ThingsToOffDuringCutscene)
    if (SceneObject* thing = o.get()) thing->setActive(!rigHudOutOfUse(*thing));
  setMusic(MissionManager::kMusicNormal);
}

// Compares `hud` with each rig's HUD in turn and judges the rig by whether its camera, or on foot
// the character itself, is active in the scene. A missing camera counts as not in use. A HUD that
// belongs to no rig gives false, so playerThings shows it.
bool StoryStage::rigHudOutOfUse(const SceneObject& hud) const {
  gameManager* gm = controller();
  if (!gm) return false;
  auto inUse = [](const SceneObject* rigPart) { return rigPart && rigPart->activeInScene(); };
  if (&hud == gm->torq_Canvas.get()) return !inUse(gm->torq_Camera.get());
  if (&hud == gm->bikeCanvasObject.get()) return !inUse(gm->bikeCameraObject.get());
  if (&hud == gm->helicopterCanvas.get()) {
    HelicopterCamera* follow = gm->helicopterCameraFollowTarget.get();
    return !inUse(follow ? &follow->sceneObject() : nullptr);
  }
  // The on-foot HUD is the one the walking character keeps shown while it is out.
  SceneObject* character = gm->striderObject.get();
  ShowWhileActive* onFoot = character ? character->component<ShowWhileActive>() : nullptr;
  if (onFoot && &hud == onFoot->target.get()) return !inUse(character);
  return false;
}

void StoryStage::hideObjective() {
  if (MissionManager* mm = missions()) setActive(mm->CurrentObjective, false);
}

void StoryStage::setMusic(float volume) {
  if (soundManager* s = soundManager::instance(world()))
    if (AudioSource* music = s->gamePlay.get()) music->setVolume(volume);
}

void StoryStage::openingLine() {
  setMusic(MissionManager::kMusicNormal);
  if (SceneObject* caption = startingCallText()) caption->setActive(false);
  updateObjective();
}

// A null `where` leaves the character in place but still runs the sprint pair. A stage that asks
// for the pair needs a RunFalse operation, because the release is scheduled by that name.
void StoryStage::placeCharacter(SceneObject* where, bool sprintPair) {
  gameManager* gm = controller();
  SceneObject* character = gm ? gm->striderObject.get() : nullptr;
  if (!character) return;
  if (where) {
    character->transform().setPositionAndRotation(where->transform().position(), where->transform().rotation());
    // The move is a jump, so speed left over from before it is cleared; otherwise the character
    // would drift off the spot.
    if (Body* rb = character->component<Body>()) rb->setVelocity({});
  }
  if (!sprintPair) return;
  if (FastRun* sprint = character->component<FastRun>()) sprint->Run(true);
  callLater("RunFalse", 0.0001f);
}

void StoryStage::stopSprint() {
  gameManager* gm = controller();
  if (SceneObject* character = gm ? gm->striderObject.get() : nullptr)
    if (FastRun* sprint = character->component<FastRun>()) sprint->StopRunning();
}

// Falls back to emptying the equip area through the item manager when the character has no weapon
// switcher.
void StoryStage::putAwayGun() {
  gameManager* gm = controller();
  SceneObject* character = gm ? gm->striderObject.get() : nullptr;
  if (!character) return;
  // Through the weapon switcher: the hand is empty, so the character is no longer armed and the
  // empty-handed buttons are back (the door zones hide them again as they do).
  if (auto* weapons = character->component<shootingItemManager>()) weapons->putAwayGun();
  else if (auto* items = character->component<ItemManager>()) items->unequipItemOfEquipArea(0, true);
}

// The pose and the phone object are switched separately, so a missing character or animator does
// not stop the phone from being shown or hidden.
void StoryStage::phoneAtEar(bool on) {
  gameManager* gm = controller();
  if (SceneObject* character = gm ? gm->striderObject.get() : nullptr)
    if (auto* animator = character->component<Animation>()) animator->setBool("PickCall", on);
  if (MissionManager* mm = missions()) setActive(mm->MobilePhone, on);
}

// --- Level1

void Level1::created() {
  // Both start hidden whatever the scene was saved with: the cut-scene waits for the trigger, and
  // the second part waits for OffCutscene.
  setActive(Cutscene, false);
  setActive(SecondPart, false);
  callLater("Delay", StartDelay);
}

void Level1::Delay() { openingLine(); }

void Level1::triggerEntered(Collider& other) {
  if (once || !accepts(other, true)) return;
  // Kept as a weak handle because StartCutscene needs the vehicle a second later. If the object
  // has gone by then, the handle reads empty and the freeze is skipped.
  my = &other.sceneObject();
  // Braking starts before the player is put out, so the vehicle loses speed during the second
  // before StartCutscene makes it kinematic.
  brake(*my);
  once = true;
  if (SceneObject* caption = startingCallText()) caption->setActive(false);
  hideObjective();
  setActive(FirstPart, false);
  spend();
  if (gameManager* gm = controller()) gm->ForcedGetOutAllVehicles();
  callLater("StartCutscene", 1);
}

void Level1::StartCutscene() {
  playerThings(false);
  // The car the player came in stays where it stopped.
  if (SceneObject* touched = my.get())
    if (SceneObject* vehicle = vehicleRoot(*touched))
      if (Body* rb = vehicle->component<Body>()) rb->setKinematic(true);
  setActive(Cutscene, true);
  setActive(torqCamera, false);
  setActive(torqCanvas, false);
  callLater("OffCutscene", CutsceneDelay);
}

void Level1::OffCutscene() {
  // Both the skip button and the timer end up here. With the default delay of 8, a skip after 3
  // seconds does the work and the timer's call 5 seconds later returns at once, so the objective
  // does not advance twice.
  if (alreadySkipped) return;
  alreadySkipped = true;
  setActive(Cutscene, false);
  updateObjective();
  playerThings(true);
  setActive(SecondPart, true);
  placeCharacter(Playerpos.get(), true);
}

void Level1::RunFalse() { stopSprint(); }

// --- Level1_Part2

void Level1_Part2::triggerEntered(Collider& other) {
  // Cars are not accepted by layer here, unlike in Level1, but a collider tagged as a door zone
  // still counts, so arriving by car can fire this trigger.
  if (once || !accepts(other, false)) return;
  once = true;
  brake(other.sceneObject());
  setActive(Particle, false);
  spend();
  if (gameManager* gm = controller()) gm->ForcedGetOutAllVehicles();
  callLater("ATMCutscene", 1);
}

void Level1_Part2::ATMCutscene() {
  // The on-foot camera is switched off for the scene and must be switched on again in OffCutscene,
  // the step that ends it.
  if (gameManager* gm = controller()) setActive(gm->striderCamera, false);
  hideObjective();
  playerThings(false);
  setActive(ATMScene, true);
  setActive(torqCamera, false);
  setActive(torqCanvas, false);
  callLater("OffCutscene", kATMSceneSeconds);
}

// Runs when the scene's time is up. The fight and its guidance become active only here, so no
// enemy in FightPart acts during the cut-scene.
void Level1_Part2::OffCutscene() {
  setActive(ATMScene, false);
  updateObjective();
  if (gameManager* gm = controller()) setActive(gm->striderCamera, true);
  playerThings(true);
  setActive(FightPart, true);
  setActive(GunGuidance, true);
  placeCharacter(Playerpos.get(), true);
}

void Level1_Part2::RunFalse() { stopSprint(); }

// Expects one call per death. With TotalDead at 3, the first two calls only count and the third
// releases the character's free movement and schedules completion 2 seconds later.
void Level1_Part2::OnEnemyDead() {
  ++deadCount;
  if (deadCount < TotalDead) return;
  gameManager* gm = controller();
  if (SceneObject* character = gm ? gm->striderObject.get() : nullptr)
    if (auto* walker = character->component<ThirdPersonController>()) walker->freeMovement = false;
  callLater("LevelComplete", 2);
}

void Level1_Part2::LevelComplete() {
  if (MissionManager* mm = missions()) mm->LevelCompleteFunction();
}

// --- Level2

void Level2::triggerEntered(Collider& other) {
  if (once || !accepts(other, false)) return;
  once = true;
  setActive(Particle, false);
  spend();
  if (gameManager* gm = controller()) gm->ForcedGetOutAllVehicles();
  callLater("OffCutscene", 0.5f);
}

// No cut-scene plays in this stage; the step just reveals the objective and starts the fight half
// a second after the trigger.
void Level2::OffCutscene() {
  updateObjective();
  setActive(FightPart, true);
  setActive(GunGuidance, true);
}

// The last death does not complete the mission. It offers the phone button, and completion comes
// at the end of the call that the button starts.
void Level2::OnEnemyDead() {
  ++deadCount;
  if (deadCount < TotalDead) return;
  hideObjective();
  setActive(PhoneCallBtn, true);
  setActive(GunGuidance, false);
}

void Level2::Call() {
  // The button goes first, so that a second press cannot start another closing call over the
  // running one.
  setActive(PhoneCallBtn, false);
  startRoutine(closingCall());
}

// Plays the call as timed steps, with one caption up at a time. Completion comes 4 + 7.5 + 6 + 1 =
// 18.5 seconds after the button; a changed line length means changing its wait.
Routine Level2::closingCall() {
  // 1.
  putAwayGun();  // the three buttons come back with the empty hand
  phoneAtEar(true);
  setMusic(MissionManager::kMusicQuiet);
  co_await WaitSeconds{4.f};
  // 2.
  setActive(FinalCallText1, true);
  co_await WaitSeconds{7.5f};
  // 3.
  setActive(FinalCallText1, false);
  setActive(FinalCallText2, true);
  co_await WaitSeconds{6.f};
  // 4.
  setActive(FinalCallText2, false);
  phoneAtEar(false);
  co_await WaitSeconds{1.f};
  // 5.
  if (MissionManager* mm = missions()) mm->LevelCompleteFunction();
}

void Level2::RunFalse() { stopSprint(); }

// --- Level3

void Level3::created() {
  // Only the first fight plays the mission's opening. The second begins in mid-mission, where
  // openingLine would advance the objective once too often.
  if (!SecondPart) callLater("Delay", 8);
}

void Level3::Delay() { openingLine(); }

void Level3::triggerEntered(Collider& other) {
  if (once || !accepts(other, false)) return;
  once = true;
  hideObjective();
  if (gameManager* gm = controller()) gm->ForcedGetOutAllVehicles();
  setActive(Particle, false);
  spend();
  callLater("StartFight", 1);
}

void Level3::StartFight() { updateObjective(); }

// After the final death the first fight activates the next part directly, while the second shows
// the call button and leaves NextPart to closingCall.
void Level3::OnEnemyDead() {
  ++deadCount;
  if (deadCount < TotalDead) return;
  updateObjective();
  if (SecondPart) setActive(CallBtn, true);
  else setActive(NextPart, true);
}

void Level3::Call() {
  setActive(CallBtn, false);
  hideObjective();
  startRoutine(closingCall());
}

// Unlike the call in Level2, this one leads on to another stage: after 4 + 11 = 15 seconds it
// returns the HUD and normal music, reveals the next objective and activates NextPart.
Routine Level3::closingCall() {
  // 1.
  putAwayGun();
  phoneAtEar(true);
  setMusic(MissionManager::kMusicQuiet);
  co_await WaitSeconds{4.f};
  // 2.
  setActive(RoccoCallText, true);
  co_await WaitSeconds{11.f};
  // 3.
  setActive(RoccoCallText, false);
  gameManager* gm = controller();
  if (SceneObject* character = gm ? gm->striderObject.get() : nullptr)
    if (auto* animator = character->component<Animation>()) animator->setBool("PickCall", false);
  playerThings(true);
  // Hidden after playerThings(true), so the phone ends up off even if it is among the things that
  // call shows.
  if (MissionManager* mm = missions()) setActive(mm->MobilePhone, false);
  updateObjective();
  setActive(NextPart, true);
}

// --- Level3_LastPart

void Level3_LastPart::triggerEntered(Collider& other) {
  if (once || !accepts(other, false)) return;
  once = true;
  hideObjective();
  if (gameManager* gm = controller()) gm->ForcedGetOutAllVehicles();
  setActive(Particle, false);
  spend();
  callLater("StartScene", 1);
}

void Level3_LastPart::StartScene() { startRoutine(closingScene()); }

Routine Level3_LastPart::closingScene() {
  setActive(Cutscene, true);
  playerThings(false);
  gameManager* gm = controller();
  if (gm) setActive(gm->striderCamera, false);
  co_await WaitSeconds{13.f};
  // Passes false for the sprint pair, as this stage has no RunFalse operation to release the
  // sprint.
  placeCharacter(pos.get(), false);
  setActive(Cutscene, false);
  playerThings(true);
  if (gm) setActive(gm->striderCamera, true);
  if (MissionManager* mm = missions()) mm->LevelCompleteFunction();
}

// --- Level4

void Level4::created() { callLater("delay", 7); }

void Level4::delay() { openingLine(); }

void Level4::triggerEntered(Collider& other) {
  if (once || !accepts(other, false)) return;
  once = true;
  if (gameManager* gm = controller()) gm->ForcedGetOutAllVehicles();
  if (SceneObject* caption = startingCallText()) caption->setActive(false);
  hideObjective();
  setActive(Particle, false);
  spend();
  callLater("DestroyCar", 1);
}

// Nothing is destroyed here. The step reveals the objective and shows the target's HUD and the gun
// guidance.
void Level4::DestroyCar() {
  updateObjective();
  setActive(CarHud, true);
  setActive(Gunguidance, true);
}

// Swaps in the wreck and throws it with a blast placed at this stage's own position, so moving the
// stage changes the throw. The mission itself is completed later, by the wreck routine.
void Level4::LevelComplete() {
  hideObjective();
  if (Body* wreck = DestroyedCar.get()) {
    wreck->sceneObject().setActive(true);
    wreck->addExplosionForce(8, transform().position(), 5, 1);
  }
  startRoutine(wreck());
}

// Fire follows 1.5 seconds after the blast and completion 4 seconds after that, 5.5 seconds in
// all.
Routine Level4::wreck() {
  setActive(Gunguidance, false);
  co_await WaitSeconds{1.5f};
  setActive(Fire, true);
  co_await WaitSeconds{4.f};
  if (MissionManager* mm = missions()) mm->LevelCompleteFunction();
}

void Level4::OnEnemyDead() {
  ++deadCount;
  // The first two deaths only count; the third schedules complete2.
  if (deadCount <= 2) return;
  setActive(Gunguidance, false);
  callLater("complete2", 3);
}

void Level4::complete2() {
  // A fourth death schedules complete2 again, and this flag turns that later call away.
  if (onceCompleted) return;
  if (MissionManager* mm = missions()) mm->LevelCompleteFunction();
  onceCompleted = true;
}

// --- operations

void registerStoryOperations(OperationRegistry& ops) {
  // The strings are matched to those in callLater, so case matters: Level4 uses "delay" where
  // Level1 and Level3 use "Delay". Renaming an operation means changing both places.
  ops.add<Level1>("Delay", &Level1::Delay);
  ops.add<Level1>("StartCutscene", &Level1::StartCutscene);
  ops.add<Level1>("OffCutscene", &Level1::OffCutscene);
  ops.add<Level1>("RunFalse", &Level1::RunFalse);
  ops.add<Level1_Part2>("ATMCutscene", &Level1_Part2::ATMCutscene);
  ops.add<Level1_Part2>("OffCutscene", &Level1_Part2::OffCutscene);
  ops.add<Level1_Part2>("RunFalse", &Level1_Part2::RunFalse);
  ops.add<Level1_Part2>("OnEnemyDead", &Level1_Part2::OnEnemyDead);
  ops.add<Level1_Part2>("LevelComplete", &Level1_Part2::LevelComplete);
  ops.add<Level2>("OffCutscene", &Level2::OffCutscene);
  ops.add<Level2>("OnEnemyDead", &Level2::OnEnemyDead);
  ops.add<Level2>("Call", &Level2::Call);
  ops.add<Level2>("RunFalse", &Level2::RunFalse);
  ops.add<Level3>("Delay", &Level3::Delay);
  ops.add<Level3>("StartFight", &Level3::StartFight);
  ops.add<Level3>("OnEnemyDead", &Level3::OnEnemyDead);
  ops.add<Level3>("Call", &Level3::Call);
  ops.add<Level3_LastPart>("StartScene", &Level3_LastPart::StartScene);
  ops.add<Level4>("delay", &Level4::delay);
  ops.add<Level4>("DestroyCar", &Level4::DestroyCar);
  ops.add<Level4>("LevelComplete", &Level4::LevelComplete);
  ops.add<Level4>("OnEnemyDead", &Level4::OnEnemyDead);
  ops.add<Level4>("complete2", &Level4::complete2);
}

}  // namespace cd
