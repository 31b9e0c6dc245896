// The four story missions on the west side: the ATM job, the warehouse fight that ends with the
// boss's call, the docks and the yard with Rocco's call and the hideout's cut-scene, and the target
// car in the car park. Each mission's object holds its stages; every enemy's death is wired to its
// stage, and every stage's TotalDead is the number of enemies wired to it.
#include "gameplay/game_manager.h"
#include "missions/captions.h"
#include "missions/mission_manager.h"
#include "missions/story_levels.h"
#include "platform/packages/character_ai.h"
#include "platform/packages/navigation.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "scenes/gameplay_scene.h"
#include "scenes/story_layout.h"
#include "scenes/ui_builder.h"
#include "scenes/world_builder.h"
#include "world/scene_utilities.h"

namespace cd {

using namespace ui_builder;
namespace S = story_layout;
using world_builder::point;

namespace {

SceneObject& hidden(SceneObject& o) {
  o.setActive(false);
  return o;
}

// A stage's object: its trigger volume where the player is awaited, and a marker over it.
SceneObject& stageObject(World& w, SceneObject& parent, const std::string& name, Vector3 at, Ref<SceneObject>& marker) {
  SceneObject& o = w.createObject(name, &parent);
  o.transform().setPosition(at);
  auto& box = o.attach<BoxCollider>();
  box.size = {6, 4, 6};
  box.isTrigger = true;
  SceneObject& m = w.createObject("Marker", &o);
  m.transform().setLocalPosition({0, 3, 0});
  m.attach<Renderer>().size = {1, 1, 1};
  marker = &m;
  return o;
}

// A caption line of the mission canvas, hidden until a stage shows it.
SceneObject& caption(World& w, SceneObject& canvas, const std::string& name, const std::string& text) {
  return hidden(label(w, canvas, name, text).sceneObject());
}

// A gang member: shoots at the walking character once it comes near, and reports its death to
// `stage` ("OnEnemyDead"); its body is taken away when it falls.
void enemy(World& w, SceneObject& parent, const std::string& name, Vector3 at, Component& stage) {
  SceneObject& o = w.createObject(name, &parent);
  o.setTag("Enemy");
  o.setLayer(layers::Enemy);
  o.transform().setPosition(at);
  auto& agent = o.attach<NavMeshAgent>();
  agent.speed = 2.5f;
  agent.stoppingDistance = 6.f;
  auto& ai = o.attach<ShooterAI>();
  ai.maxHealth = 50;
  ai.detectionRange = 14.f;
  ai.attackRange = 12.f;
  ai.attackDamage = 2;
  ai.attackInterval = 1.5f;
  ai.chaseSpeed = 2.5f;
  auto& capsule = o.attach<CapsuleCollider>();
  capsule.radius = 0.35f;
  capsule.height = 1.8f;
  capsule.center = {0, 0.9f, 0};
  SceneObject& body = w.createObject("Body", &o);
  body.setLayer(layers::Enemy);
  body.attach<Renderer>().size = {0.5f, 1.8f, 0.4f};
  ai.onDead.bind(&stage, "OnEnemyDead");
  Ref<SceneObject> self(&o);
  ai.onDead.addListener([self] {
    if (SceneObject* g = self.get()) g->setActive(false);
  });
}

// A cut-scene: its camera and its caption typed out letter by letter, over the mission canvas.
SceneObject& cutscene(World& w, SceneObject& canvas, const std::string& name, Vector3 eye, Vector3 lookAt,
                      const std::string& line) {
  SceneObject& c = panel(w, &canvas, name, false);
  SceneObject& camera = w.createObject("Camera", &c);
  camera.transform().setPosition(eye);
  camera.transform().lookAt(lookAt);
  camera.attach<Camera>();
  Text& text = label(w, c, "Caption", line);
  text.sceneObject().attach<TypeWriterEffect>().textComponent = &text;
  return c;
}

struct Missions {
  World& w;
  GameplaySceneParts& parts;
  MissionManager& mm;
  SceneObject& canvas;
  SceneObject& root;

  SceneObject& missionObject(const std::string& name, const std::string& call, std::vector<std::string> lines,
                             float callSeconds = 0) {
    SceneObject& o = hidden(w.createObject(name, &root));
    SceneObject& callText = caption(w, canvas, name + "Call", call);
    // A mission whose first stage has no opening step of its own lets its caption go by itself.
    if (callSeconds > 0) callText.attach<DisableAfterTime>().time = callSeconds;
    mm.Missions.push_back({&o, &callText, std::move(lines)});
    return o;
  }

  // The ATM job: meet Rocco, watch the first cut-scene, hack the ATM and deal with the gang.
  void atm() {
    SceneObject& m = missionObject("Mission1", "Rocco: I have a job for you. Meet me at the corner of the west road.",
                                   {"Meet Rocco at the corner", "Walk to the ATM", "Deal with the gang"});
    gameManager& gm = parts.manager;
    Ref<SceneObject> approachMarker, atmMarker;
    SceneObject& approach = stageObject(w, m, "Corner", S::kMission1Corner, approachMarker);
    SceneObject& atmStage = hidden(stageObject(w, m, "ATM", S::kMission1ATM, atmMarker));
    auto& first = approach.attach<Level1>();
    first.FirstPart = approachMarker;
    first.SecondPart = &atmStage;
    first.torqCanvas = gm.torq_Canvas;
    first.torqCamera = gm.torq_Camera;
    first.StartDelay = 3;
    first.CutsceneDelay = 6;
    first.Playerpos = &point(w, m, "AfterCorner", S::kMission1Corner + Vector3{-4, -1, 4}, 315);
    SceneObject& scene = cutscene(w, canvas, "Cutscene1", S::kMission1Corner + Vector3{6, 3, -6}, S::kMission1Corner,
                                  "Rocco: The ATM by the lamp post is rigged. Hack it, take the cash, and watch your back.");
    button(w, scene, "Skip", first, "OffCutscene", {}, "Skip");
    first.Cutscene = &scene;

    auto& second = atmStage.attach<Level1_Part2>();
    second.Particle = atmMarker;
    second.torqCanvas = gm.torq_Canvas;
    second.torqCamera = gm.torq_Camera;
    SceneObject& hack = cutscene(w, canvas, "ATMCutscene", S::kMission1ATM + Vector3{3, 2, -3}, S::kMission1ATM,
                               "The ATM's screen flickers...");
    SceneObject& subtitles = panel(w, &hack, "Subtitles");
    auto& hacking = hack.attach<FakeSubtitles>();
    hacking.subtitleText = &label(w, subtitles, "Text", "");
    second.ATMScene = &hack;
    second.Playerpos = &point(w, m, "AfterATM", S::kMission1ATM + Vector3{2, -1, -2}, 0);
    // This stage never takes its hint down again: it goes by itself.
    SceneObject& hint = caption(w, canvas, "GunGuidance1", "Pick a gun from the gun panel and fire!");
    hint.attach<DisableAfterTime>().time = 8;
    second.GunGuidance = &hint;
    SceneObject& fight = hidden(w.createObject("ATMFight", &m));
    const Vector3 gang[] = {{-8, 0, 8}, {0, 0, 10}, {8, 0, 8}};
    for (int i = 0; i < 3; ++i)
      enemy(w, fight, "Thug" + std::to_string(i + 1), S::kMission1ATM + gang[i] - Vector3{0, 1, 0}, second);
    second.FightPart = &fight;
    second.TotalDead = 3;
  }

  // The warehouse: clear it, then take the boss's call.
  void warehouse() {
    SceneObject& m = missionObject("Mission2", "Boss: Someone took over our warehouse by the lake road. Clear them out.",
                                   {"Clear the warehouse"}, 10);
    Ref<SceneObject> marker;
    SceneObject& stage = stageObject(w, m, "Warehouse", S::kMission2Warehouse, marker);
    auto& level = stage.attach<Level2>();
    level.Particle = marker;
    level.Playerpos = &point(w, m, "InWarehouse", S::kMission2Warehouse - Vector3{0, 1, 0}, 180);
    level.GunGuidance = &caption(w, canvas, "GunGuidance2", "Take out everyone inside!");
    SceneObject& fight = hidden(w.createObject("WarehouseFight", &m));
    const Vector3 gang[] = {{-6, 0, -9}, {0, 0, -11}, {6, 0, -9}};
    for (int i = 0; i < 3; ++i)
      enemy(w, fight, "Guard" + std::to_string(i + 1), S::kMission2Warehouse + gang[i] - Vector3{0, 1, 0}, level);
    level.FightPart = &fight;
    level.TotalDead = 3;
    level.PhoneCallBtn = &hidden(button(w, canvas, "CallBossBtn", level, "Call", {}, "Call the boss"));
    level.FinalCallText1 = &caption(w, canvas, "FinalCallText1", "Boss: Good work. The warehouse is ours again.");
    level.FinalCallText2 = &caption(w, canvas, "FinalCallText2", "Boss: Lie low for a while. I will call you.");
  }

  // The docks and the yard: two fights, Rocco's call, and the hideout's cut-scene.
  void docks() {
    SceneObject& m = missionObject("Mission3", "Rocco: They are waiting for us at the docks. Bring a gun.",
                                   {"Go to the docks", "Take out the lookouts", "Head for the yard",
                                    "Win the fight in the yard", "Call Rocco", "Get to the hideout"});
    Ref<SceneObject> docksMarker, yardMarker, hideoutMarker;
    SceneObject& docksStage = stageObject(w, m, "Docks", S::kMission3Docks, docksMarker);
    SceneObject& yardStage = hidden(stageObject(w, m, "Yard", S::kMission3Yard, yardMarker));
    SceneObject& hideout = hidden(stageObject(w, m, "Hideout", S::kMission3Hideout, hideoutMarker));

    auto& lookouts = docksStage.attach<Level3>();
    lookouts.Particle = docksMarker;
    lookouts.NextPart = &yardStage;
    const Vector3 pair[] = {{-7, 0, 9}, {7, 0, 9}};
    for (int i = 0; i < 2; ++i)
      enemy(w, docksStage, "Lookout" + std::to_string(i + 1), S::kMission3Docks + pair[i] - Vector3{0, 1, 0}, lookouts);
    lookouts.TotalDead = 2;

    auto& yard = yardStage.attach<Level3>();
    yard.SecondPart = true;
    yard.Particle = yardMarker;
    yard.NextPart = &hideout;
    const Vector3 gang[] = {{-8, 0, 9}, {0, 0, 11}, {8, 0, 9}};
    for (int i = 0; i < 3; ++i)
      enemy(w, yardStage, "Dockhand" + std::to_string(i + 1), S::kMission3Yard + gang[i] - Vector3{0, 1, 0}, yard);
    yard.TotalDead = 3;
    yard.CallBtn = &hidden(button(w, canvas, "CallRoccoBtn", yard, "Call", {}, "Call Rocco"));
    yard.RoccoCallText = &caption(w, canvas, "RoccoCallText", "Rocco: You did it. Come to the hideout, we leave tonight.");

    auto& last = hideout.attach<Level3_LastPart>();
    last.Particle = hideoutMarker;
    last.pos = &point(w, m, "AfterHideout", S::kMission3Hideout + Vector3{0, -1, -5}, 180);
    last.Cutscene = &cutscene(w, canvas, "Cutscene3", S::kMission3Hideout + Vector3{5, 3, 5}, S::kMission3Hideout,
                              "Rocco: The boat is ready. Tomorrow this city forgets our names.");
  }

  // The car park: find the target car and destroy it.
  void carPark() {
    SceneObject& m = missionObject("Mission4", "Boss: The man who sold us out parks his car on the north side. End it.",
                                   {"Find the target car in the car park", "Destroy the target car"});
    Ref<SceneObject> marker;
    SceneObject& stage = stageObject(w, m, "CarPark", S::kMission4CarPark, marker);
    auto& level = stage.attach<Level4>();
    level.Particle = marker;
    level.Gunguidance = &caption(w, canvas, "GunGuidance4", "Shoot the target car until it blows up!");

    SceneObject& target = w.createObject("TargetCar", &m);
    target.setTag("Enemy");
    target.transform().setPosition(S::kMission4Target);
    target.attach<BoxCollider>().size = {1.8f, 1.4f, 4.2f};
    target.attach<Renderer>().size = {1.8f, 1.4f, 4.2f};
    auto& health = target.attach<HealthController>();
    health.maxHealth = 100;
    SceneObject& hud = hidden(w.createObject("TargetMarker", &target));
    hud.transform().setLocalPosition({0, 3, 0});
    hud.attach<Renderer>().size = {1, 1, 1};
    level.CarHud = &hud;

    SceneObject& wreck = hidden(w.createObject("Wreck", &m));
    wreck.transform().setPosition(S::kMission4Target);
    auto& rb = wreck.attach<Body>();
    rb.mass = 1200;
    wreck.attach<BoxCollider>().size = {1.8f, 1.0f, 4.2f};
    wreck.attach<Renderer>().material = "burnt";
    level.DestroyedCar = &rb;
    SceneObject& fire = hidden(w.createObject("Fire", &m));
    fire.transform().setPosition(S::kMission4Target + Vector3{0, 1, 0});
    fire.attach<Renderer>().material = "fire";
    level.Fire = &fire;

    // The car blows up: the wreck takes its place and the mission ends (the stage's only ending).
    Ref<SceneObject> targetRef(&target);
    health.onDead.addListener([targetRef] {
      if (SceneObject* t = targetRef.get()) t->setActive(false);
    });
    health.onDead.bind(&level, "LevelComplete");
  }
};

}  // namespace

void buildStoryLevels(GameplaySceneParts& parts, MissionManager& missions, SceneObject& missionsCanvas) {
  World& w = parts.world;
  Missions m{w, parts, missions, missionsCanvas, w.createObject("StoryMissions")};
  m.atm();
  m.warehouse();
  m.docks();
  m.carPark();
}

}  // namespace cd
