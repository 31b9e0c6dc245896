// The hunting zone south of the plaza: the zone that offers the mode, twelve pinatas and six cacti
// in two lanes, the invitation panel, the run's HUD and the complete panel.
#include <array>
#include <string>

#include "gameplay/game_manager.h"
#include "missions/destructible_object.h"
#include "missions/hunting_mode_manager.h"
#include "missions/mission_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/tween.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "scenes/gameplay_scene.h"
#include "scenes/ui_builder.h"
#include "world/performance_governors.h"
#include "world/scene_utilities.h"

namespace cd {

using namespace ui_builder;
namespace L = gameplay_layout;

namespace {

struct Collectible {
  const char* tag;
  Vector3 at;
  RewardAction action;
  DestructionMode mode;
};

constexpr RewardAction kPinata = RewardAction::Add;
constexpr RewardAction kCactus = RewardAction::Subtract;
constexpr DestructionMode kHide = DestructionMode::Deactivate;
constexpr DestructionMode kBreak = DestructionMode::Destroy;

// Two lanes running south from the zone, x -30 and x 20, a pinata every 16 m; the cacti stand
// beside the lanes, where a careless driver cuts the corner.
constexpr std::array kCollectibles = {
    Collectible{"Pinata01", {-30, 0, -170}, kPinata, kHide},  Collectible{"Pinata02", {-30, 0, -186}, kPinata, kHide},
    Collectible{"Pinata03", {-30, 0, -202}, kPinata, kBreak}, Collectible{"Pinata04", {-30, 0, -218}, kPinata, kHide},
    Collectible{"Pinata05", {-30, 0, -234}, kPinata, kHide},  Collectible{"Pinata06", {-30, 0, -250}, kPinata, kBreak},
    Collectible{"Pinata07", {20, 0, -170}, kPinata, kHide},   Collectible{"Pinata08", {20, 0, -186}, kPinata, kBreak},
    Collectible{"Pinata09", {20, 0, -202}, kPinata, kHide},   Collectible{"Pinata10", {20, 0, -218}, kPinata, kHide},
    Collectible{"Pinata11", {20, 0, -234}, kPinata, kBreak},  Collectible{"Pinata12", {20, 0, -250}, kPinata, kHide},
    Collectible{"Cactus01", {-40, 0, -194}, kCactus, kHide},  Collectible{"Cactus02", {-20, 0, -226}, kCactus, kBreak},
    Collectible{"Cactus03", {-5, 0, -270}, kCactus, kHide},   Collectible{"Cactus04", {10, 0, -194}, kCactus, kHide},
    Collectible{"Cactus05", {30, 0, -226}, kCactus, kBreak},  Collectible{"Cactus06", {-5, 0, -180}, kCactus, kHide},
};

Template explosionTemplate() {
  return [](World& w) -> SceneObject& {
    SceneObject& fx = w.createObject("MetaExplosion");
    fx.attach<AudioSource>().setClip("explosion", 1.2f);
    fx.attach<ExplosionEffect>().lifetime = 2.f;
    return fx;
  };
}

// A loose piece of paper (a pinata's) or of spikes (a cactus's).
Template pieceTemplate(bool pinata) {
  return [pinata](World& w) -> SceneObject& {
    SceneObject& piece = w.createObject(pinata ? "PaperPiece" : "SpikePiece");
    piece.setLayer(CullDistance::kDetachablePartsLayer);
    piece.attach<BoxCollider>().size = {0.3f, 0.3f, 0.3f};
    return piece;
  };
}

// A collectible: a trigger over four loose pieces, each under a slot of its own so that it goes
// back to its place at the tidy-up (or, broken, is built anew there).
SceneObject& collectible(World& w, SceneObject& parent, const Collectible& c) {
  bool pinata = c.action == kPinata;
  SceneObject& root = w.createObject(c.tag, &parent);
  root.setTag(c.tag);
  root.transform().setPosition(c.at);
  auto& zone = root.attach<BoxCollider>();
  zone.isTrigger = true;
  zone.size = {4, 3, 4};
  zone.center = {0, 1.5f, 0};
  auto& d = root.attach<DestructibleObjectManager>();
  d.rewardAction = c.action;
  d.destructionMode = c.mode;
  d.metaExplosion = explosionTemplate();
  d.groundLayer = layers::mask(layers::Ground);
  const Vector3 slots[] = {{-0.3f, 0.4f, -0.3f}, {0.3f, 0.4f, 0.3f}, {0.3f, 1.0f, -0.3f}, {-0.3f, 1.6f, 0.3f}};
  for (std::size_t i = 0; i < std::size(slots); ++i) {
    SceneObject& slot = w.createObject("Slot" + std::to_string(i), &root);
    slot.transform().setLocalPosition(slots[i]);
    Template build = pieceTemplate(pinata);
    SceneObject& piece = w.spawn(build, slot.transform().position(), slot.transform().rotation(), &slot);
    d.destructibleObjects.push_back({&piece, true, {}, build});
  }
  return root;
}

TweenAnimation& punch(SceneObject& o, const std::string& id, float to) {
  auto& a = o.attach<TweenAnimation>();
  a.animationId = id;
  a.kind = TweenAnimation::Kind::Scale;
  a.endVector = {to, to, to};
  a.duration = 0.15f;
  a.loops = 2;
  a.loopType = LoopType::Yoyo;
  a.ease = Ease::OutQuad;
  return a;
}

Button& answerButton(World& w, SceneObject& parent, const std::string& name, const std::string& caption) {
  SceneObject& o = w.createObject(name, &parent);
  o.attach<Image>();
  label(w, o, "Label", caption);
  return o.attach<Button>();
}

}  // namespace

void buildHuntingZone(GameplaySceneParts& parts) {
  World& w = parts.world;
  gameManager& gm = parts.manager;

  // Loose pieces fly off the player's car rather than knocking it off its line.
  Physics::of(w).ignoreLayerCollision(CullDistance::kDetachablePartsLayer, layers::PlayerCar);

  SceneObject& controllerObject = w.createObject("HuntingModeManager");
  auto& hunting = controllerObject.attach<HuntingModeManager>();

  // --- the zone: its trigger belongs to its body, which a run hides
  SceneObject& zone = w.createObject("HuntingZone");
  zone.transform().setPosition(L::kHuntingZone + Vector3{0, 2, 0});
  auto& area = zone.attach<BoxCollider>();
  area.isTrigger = true;
  area.size = {16, 4, 12};
  auto& offer = zone.attach<ModeManager>();
  offer.body = &zone;
  if (auto* call = w.findFirst<phoneCallManager>(true)) offer.phoneCallManager = call;

  // --- the run's pinatas and cacti, and the scenery a run hides
  SceneObject& objects = w.createObject("HuntingModeObjects");
  for (const Collectible& c : kCollectibles) {
    SceneObject& o = collectible(w, objects, c);
    // A collectible that hid itself after its burst is back for the next run.
    objects.attach<EnableIt>().obj = &o;
  }
  objects.setActive(false);
  hunting.huntingModeObjects = &objects;
  SceneObject& picnic = w.createObject("HuntingPicnicArea");
  picnic.transform().setPosition({-5, 0, -210});
  for (int i = 0; i < 4; ++i) {
    SceneObject& bench = w.createObject("Bench", &picnic);
    bench.setLayer(CullDistance::kHittingObjectLayer);
    bench.transform().setLocalPosition({static_cast<float>(i) * 3.f - 4.5f, 0.4f, 0});
  }
  hunting.otherObjectsToDisable = &picnic;

  // --- panels
  SceneObject& canvas = panel(w, &parts.hud, "HuntingCanvas");
  canvas.attach<Canvas>().setSortingOrder(5);

  SceneObject& invitation = panel(w, &canvas, "Invitation", false);
  hunting.objectivePanel = &invitation;
  hunting.userText = &label(w, invitation, "Message", "");
  hunting.fillerImage = &picture(w, invitation, "AnswerTime", "bar_answer", 0.f);
  // The controller binds these two itself, at the first invitation.
  hunting.yesButton = &answerButton(w, invitation, "Yes", "YES");
  hunting.noButton = &answerButton(w, invitation, "No", "NO");

  // The run's HUD comes and goes with the countdown.
  SceneObject& hud = panel(w, &canvas, "Run", false);
  hunting.timerObject = &hud;
  hunting.timerText = &label(w, hud, "Timer", "");
  Text& pinatas = label(w, hud, "PinataCount", "0");
  Text& cacti = label(w, hud, "CactusCount", "0");
  hunting.pinataText = &pinatas;
  hunting.cactusText = &cacti;
  hunting.pinataTextTransform = &pinatas.sceneObject();
  hunting.cactusTextTransform = &cacti.sceneObject();
  hunting.pinataScoreText = &label(w, hud, "PinataScore", "0");
  hunting.cactusScoreText = &label(w, hud, "CactusScore", "0");
  hunting.pinataCactusFiller = &picture(w, hud, "Progress", "bar_progress", 0.f);
  hunting.pinataPng = &punch(picture(w, hud, "PinataIcon", "icon_pinata").sceneObject(), "Pinata", 1.3f);
  hunting.cactusPng = &punch(picture(w, hud, "CactusIcon", "icon_cactus").sceneObject(), "Cactus", 1.3f);
  hunting.ScaleUp = &punch(picture(w, hud, "Frame", "frame_hunting").sceneObject(), "ScaleUp", 1.1f);
  Text& feedback = label(w, hud, "Feedback", "");
  feedback.sceneObject().setActive(false);
  hunting.avoidTheCactusandGetThePinata = &feedback;
  Text& floating = label(w, hud, "ScoreChange", "");
  floating.setColor(Color(1, 1, 1, 0));
  floating.transform().setLocalPosition({0, 200, 0});
  hunting.incrementAndDecrementScoreDisplay = &floating;
  hunting.getPinatabyAd =
      button(w, hud, "ExtraPinata", hunting, "IncrementPinataCountByWatchAd", {}, "+1 PINATA (AD)").component<Button>();

  SceneObject& complete = panel(w, &canvas, "Complete", false);
  label(w, complete, "Title", "HUNTING COMPLETE!");
  button(w, complete, "Continue", hunting, "ExitHuntingMode", {}, "CONTINUE");
  hunting.missionCompletePanal = &complete;

  // The car camera shakes at each burst.
  if (SceneObject* carCamera = gm.torq_Camera.get()) hunting.StressReceiver = &carCamera->attach<CameraShake>();
}

}  // namespace cd
