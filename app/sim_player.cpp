#include "sim_player.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

#include "gameplay/cash_manager.h"
#include "gameplay/game_manager.h"
#include "missions/challenges.h"
#include "missions/hunting_mode_manager.h"
#include "missions/mission_manager.h"
#include "platform/packages/character_ai.h"
#include "platform/packages/vehicle.h"
#include "platform/output.h"
#include "platform/physics_components.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "runner.h"
#include "script.h"
#include "touch.h"

namespace cd::sim {

namespace {

// Three decimals, as a stream in the classic locale writes them with std::fixed.
std::string number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", v);
  return b;
}

// Raised when the session must stop: the frame budget is spent or the game is gone.
struct SessionOver {
  std::string why;  // empty: the planned time is up
};

// Stays on the main thread of its world; decides from what a player sees, acts by the controls.
class Agent {
 public:
  Agent(const SimConfig& config, const SessionPlan& plan, PlayRunner& runner, SessionRecord& record)
      : config_(config), plan_(plan), runner_(runner), record_(record), rng_(plan.seed ^ 0x5eed5eedULL) {}

  void listen() {
    World& w = runner_.world();
    coins_ = w.prefs().getInt("Coins", 0);
    record_.coinsStart = coins_;
    w.output().addListener([this](const OutputRecord& r) { observe(r); });
    config_.tuning.apply(w);
    w.scenes().addLoadedListener([this](int) { config_.tuning.apply(runner_.world()); });
  }

  void play() {
    frameBudget_ = static_cast<uint64_t>(plan_.minutes * 60.0 * config_.play.fps * 2.0);
    playUntil_ = plan_.minutes * 60.0;
    try {
      reachMenu();
      menuActivities();
      intoCity();
      while (realTime() < playUntil_) cityActivity();
    } catch (const SessionOver& over) {
      if (!over.why.empty()) record_.outcome = "failed: " + over.why;
    }
    record_.minutesPlayed = realTime() / 60.0;
    closeFunnel();
  }

 private:
  // --- what the player sees

  double realTime() const { return runner_.world().time().realTime; }
  double gameTime() const { return runner_.world().time().gameTime; }
  World& world() { return runner_.world(); }

  // What a player sees and can press, by the play command's own rules.
  bool visible(const std::string& path) {
    SceneObject* o = world().findPath(path);
    return o && hiddenReason(world(), *o).empty();
  }
  bool pressable(const std::string& path) {
    Button* b = nullptr;
    return pressableReason(world(), path, b).empty();
  }
  bool chance(double p) { return rng_.value() < p; }

  // --- acting: every action is a play-script command, as a person's finger would do it

  void command(const std::string& line) {
    script::ParsedScript s = script::parseScript(line, "session");
    if (!s.ok() || s.commands.empty()) throw SessionOver{"bad command '" + line + "'"};
    const std::string doing = activityNow();
    const double before = realTime();
    runner_.perform(s.commands.front());
    record_.seconds[doing] += realTime() - before;
    if (doing == "challenges" && doing_ != "challenges") stage(course_, "started");
    doing_ = doing;
    if (!runner_.ended()) noteDistance();
    if (config_.afterCommand && !runner_.ended()) config_.afterCommand(world(), line);
    if (runner_.ended()) throw SessionOver{"the application quit"};
    if (world().time().frameCount > frameBudget_) throw SessionOver{"ran past twice its planned frames"};
  }
  void wait(double seconds) { command("wait " + number(seconds) + "s"); }
  bool press(const std::string& path) {
    if (!pressable(path)) return false;
    command("press " + path);
    return true;
  }
  // A player waits for a button to come up (an ad over it to close) before pressing it.
  bool pressWhenReady(const std::string& path, double timeout) {
    waitFor(timeout, [&] { return pressable(path); });
    return press(path);
  }
  // Waits up to `timeout` real seconds, a quarter second at a time, for `done`.
  template <class F>
  bool waitFor(double timeout, F&& done) {
    for (double t = 0; t < timeout; t += 0.25) {
      if (done()) return true;
      wait(0.25);
    }
    return done();
  }
  bool waitScene(const std::string& name, double timeout) {
    return waitFor(timeout, [&] { return world().scenes().activeName() == name; });
  }
  void requireScene(const std::string& name, double timeout) {
    if (!waitScene(name, timeout)) throw SessionOver{"never reached " + name};
  }
  // A full-screen ad about to open: the viewer watches it through or closes it early.
  void viewer() { command(chance(config_.model.closeAdEarly) ? "ads viewer close" : "ads viewer complete"); }

  void tried(const std::string& activity) { ++record_.activities[activity].first; }
  void won(const std::string& activity) { ++record_.activities[activity].second; }

  // The funnel of story missions and challenges, by name: offered, started, completed, failed,
  // skipped.
  void stage(const std::string& thing, const char* step) { ++record_.funnel[thing][step]; }
  // A story mission by its number and its first objective, from the game's own list.
  std::string storyName(int index) {
    std::string name = "story " + std::to_string(index + 1);
    if (MissionManager* mm = MissionManager::instance(world()); mm && index >= 0 &&
                                                                index < static_cast<int>(mm->Missions.size()))
      if (const auto& lines = mm->Missions[static_cast<std::size_t>(index)].Objectives; !lines.empty())
        name += ": " + lines.front();
    return name;
  }
  // A challenge by the name its offer shows.
  std::string courseName() {
    SceneObject* o = world().findPath("HUD/ChallengeCanvas/ChallengeCall/Name");
    Text* t = o ? o->component<Text>() : nullptr;
    return "challenge: " + (t && !t->text().empty() ? t->text() : std::string("unnamed"));
  }
  void storyEvent(const std::string& event) {
    static const std::pair<const char*, const char*> steps[] = {
        {"Level_Started", "started"}, {"Level_Declined", "skipped"}, {"Level_Completed", "completed"},
        {"Level_Skipped", "skipped"}};
    for (const auto& [prefix, step] : steps) {
      const std::string p(prefix);
      if (event.size() <= p.size() || event.compare(0, p.size(), p) != 0) continue;
      const std::string digits = event.substr(p.size());
      if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 3) return;
      const std::string name = storyName(std::stoi(digits));
      if (p == "Level_Started" || p == "Level_Declined") stage(name, "offered");
      stage(name, step);
      if (p == "Level_Started") storyOpen_ = name;
      if (p != "Level_Started" && p != "Level_Declined" && name == storyOpen_) storyOpen_.clear();
      return;
    }
  }
  // Called once the session is over: a story mission still open there did not finish.
  void closeFunnel() {
    if (!storyOpen_.empty()) stage(storyOpen_, "failed");
    storyOpen_.clear();
  }

  // What the player is doing as the game's own state shows it: hunting mode on, a course's clock
  // running, a story mission's level running, else free driving; "menus" outside the city.
  std::string activityNow() {
    World& w = world();
    if (w.scenes().activeName() != "GamePlay") return "menus";
    if (HuntingModeManager::huntingModeOn(w)) return "hunting";
    if (gameManager* gm = gameManager::instance(w); gm && gm->timerStart) return "challenges";
    if (MissionManager* mm = MissionManager::instance(w))
      for (const RovuduzeMissions& m : mm->Missions)
        if (m.MissionObject && m.MissionObject->activeInScene()) return "storyMissions";
    return "freeDriving";
  }

  // Kilometres of the driven car since the last look. A move farther than the car's speed at the
  // last look can take it in the game time between the looks is the game placing it (a course's start, a respawn, a
  // car swapped in) and is not driven; nor is a change of car or time on foot.
  void noteDistance() {
    CarView v;
    SceneObject* car = nullptr;
    if (gameManager* gm = gameManager::instance(world())) car = gm->inControllCar.get();
    if (!carView(v) || car != lastCar_.get()) {
      last_.reset();
      lastCar_ = car;
      if (!carView(v)) return;
    }
    const double now = world().time().gameTime;
    if (last_) {
      const double step = Vector3::distance(last_->position, v.position);
      // From the speed at the last look, gaining at most 10 m/s each second between the looks.
      const double dt = now - lastAt_;
      const double reach = (std::min<double>(last_->kmh, 400) / 3.6 + 10 * dt) * dt * 1.25 + 0.5;
      if (step <= reach) record_.kmDriven += step / 1000.0;
    }
    last_ = v;
    lastAt_ = now;
  }

  // --- what the game reports

  void observe(const OutputRecord& r) {
    if (r.kind == OutputKind::Pref && r.name == "Coins") {
      const Field* v = r.field("value");
      if (!v || !std::holds_alternative<int64_t>(v->value)) return;
      int now = static_cast<int>(std::get<int64_t>(v->value));
      long long delta = static_cast<long long>(now) - coins_;
      coins_ = now;
      // Counted as the wallet holds coins: at most an int, however much tuning pays.
      if (delta > 0) {
        int& earned = record_.earned[sourceNow()];
        earned = addCoins(earned, delta);
      }
      if (delta < 0) {
        int& spent = record_.spent[sink_];
        spent = addCoins(spent, -delta);
      }
    } else if (r.kind == OutputKind::Event) {
      storyEvent(r.name);
    } else if (r.kind == OutputKind::Ad && r.name == "opened") {
      const Field* f = r.field("format");
      const Field* n = r.field("network");
      if (f && n && std::holds_alternative<std::string>(f->value) && std::holds_alternative<std::string>(n->value))
        ++record_.ads[std::get<std::string>(f->value)][std::get<std::string>(n->value)];
    }
  }

  // What pays coins this moment: the panel of what just ended says, else what the player does.
  std::string sourceNow() {
    if (inHunt_ || visible("HUD/HuntingCanvas/Complete")) return "hunting";
    if (visible("HUD/ChallengeCanvas/LevelComplete") || visible("HUD/ChallengeCanvas/Timer")) return "challenges";
    if (visible("HUD/MissionsCanvas/Complete")) return "storyMissions";
    return source_;
  }

  // --- the session

  void reachMenu() { requireScene("MainMenu", 90); }

  void menuActivities() {
    wait(0.5);
    if (chance(config_.model.dailyReward)) dailyReward();
    // The calendar opens by itself on a day with something to claim: a player closes it either way.
    press("Canvas/DailyRewards/Close");
    // The rewarded bonus of the main menu: an offer, taken or not.
    if (visible("Canvas/Menu/DoubleReward")) offer("rewardedBonus", "Canvas/Menu/DoubleReward", 6);
    if (chance(config_.model.wheel)) wheel();
    source_ = "other";
  }

  // A rewarded-ad offer on screen at `path`: taken or not; what it pays counts for `source`.
  bool offer(const std::string& source, const std::string& path, double seconds) {
    if (!pressable(path)) return false;
    ++record_.offersShown;
    if (!chance(config_.model.takeRewardedOffer)) return false;
    ++record_.offersTaken;
    std::string before = source_;
    source_ = source;
    viewer();
    press(path);
    wait(seconds);
    command("ads viewer complete");
    source_ = before;
    return true;
  }

  void dailyReward() {
    tried("dailyReward");
    if (!visible("Canvas/DailyRewards")) press("Canvas/Menu/DailyReward");
    wait(0.2);
    for (int day = 1; day <= 7; ++day) {
      std::string claim = "Canvas/DailyRewards/Day" + std::to_string(day) + "/Claim";
      if (!pressable(claim)) continue;
      source_ = "dailyReward";
      press(claim);
      won("dailyReward");
      wait(0.3);
      if (!offer("dailyRewardDouble", "Canvas/DailyRewards/Congratulations/Double", 5))
        press("Canvas/DailyRewards/Congratulations/NoThanks");
      break;
    }
    wait(0.3);
    press("Canvas/DailyRewards/Close");
    source_ = "other";
  }

  void wheel() {
    if (!press("Canvas/Menu/SpinAndWin")) return;
    wait(0.2);
    tried("wheel");
    source_ = "wheel";
    press("Canvas/SpinAndWin/Spin");
    wait(0.2);
    if (visible("Canvas/SpinAndWin/WatchVideo")) {
      // No free spin: another spin for a rewarded ad.
      if (!offer("wheel", "Canvas/SpinAndWin/WatchVideo/Watch", 5)) press("Canvas/SpinAndWin/WatchVideo/Close");
    }
    if (waitFor(8, [&] { return visible("Canvas/SpinAndWin/DoubleOffer"); })) {
      won("wheel");
      offer("wheelDouble", "Canvas/SpinAndWin/DoubleOffer/Watch", 5);
    }
    waitFor(8, [&] { return pressable("Canvas/SpinAndWin/Close"); });
    press("Canvas/SpinAndWin/Close");
    wait(0.5);
    source_ = "other";
  }

  void intoCity() {
    if (!pressWhenReady("Canvas/Menu/Play", 20)) throw SessionOver{"no Play button in the main menu"};
    requireScene("carSelection", 30);
    wait(0.5);
    if (chance(config_.model.carSelection)) carSelection();
    if (!pressable("Canvas/Play")) {
      // Back to a playable car: the first one always is.
      for (int i = 0; i < 12 && !pressable("Canvas/Play"); ++i) press("Canvas/Back");
    }
    if (!pressWhenReady("Canvas/Play", 20)) throw SessionOver{"no playable car in car selection"};
    requireScene("ModeSelection", 60);
    wait(0.5);
    if (!pressWhenReady("Canvas/OpenWorld", 20)) throw SessionOver{"no open-world button in mode selection"};
    requireScene("GamePlay", 60);
    wait(1);
    config_.tuning.apply(world());  // again: the scene's start spawned the player's car with its HUD
    source_ = "stunts";
  }

  void carSelection() {
    tried("carSelection");
    // Browse to the first locked car and offer to unlock it with a rewarded ad.
    for (int i = 0; i < 10 && !visible("Canvas/Locked"); ++i) {
      if (!press("Canvas/Next")) break;
      wait(0.2);
    }
    if (!offer("other", "Canvas/Locked/Unlock", 0.5)) return;
    waitFor(8, [&] { return pressable("Canvas/Play"); });
    if (pressable("Canvas/Play")) won("carSelection");
  }

  // The city: the weights are shares of the time played there, as the game's state counts it. The
  // next activity is the one whose time is furthest below its weight's share; the first of a
  // session is drawn by the weights. The story has no share to give once every mission is won.
  std::string nextActivity() {
    double total = 0, played = 0;
    for (const auto& [a, w] : config_.model.city) {
      if (w <= 0 || !available(a)) continue;
      total += w;
      played += record_.seconds[a];
    }
    if (total <= 0) return "freeDriving";
    if (played < 1) {
      double pick = rng_.value() * total;
      for (const auto& [a, w] : config_.model.city) {
        if (w <= 0 || !available(a)) continue;
        if (pick < w) return a;
        pick -= w;
      }
    }
    std::string best = "freeDriving";
    double lowest = 1e18;
    for (const auto& [a, w] : config_.model.city) {
      if (w <= 0 || !available(a)) continue;
      double ratio = record_.seconds[a] / w;
      if (ratio < lowest) {
        lowest = ratio;
        best = a;
      }
    }
    return best;
  }
  bool available(const std::string& activity) {
    if (auto rest = restUntil_.find(activity); rest != restUntil_.end() && realTime() < rest->second) return false;
    if (activity != "storyMissions") return true;
    MissionManager* mm = MissionManager::instance(world());
    return !mm || MissionCallManager::CurrentMission(world()) < static_cast<int>(mm->Missions.size());
  }
  // Whether `activity` has had less than its weight's share of the time in the city so far.
  bool behind(const std::string& activity) {
    auto it = config_.model.city.find(activity);
    if (it == config_.model.city.end() || it->second <= 0) return false;
    double total = 0, played = 0;
    for (const auto& [a, w] : config_.model.city) {
      total += w;
      played += record_.seconds[a];
    }
    return record_.seconds[activity] <= it->second / total * played;
  }

  void cityActivity() {
    const std::string activity = nextActivity();
    const double had = record_.seconds[activity];
    if (activity == "challenges") {
      challenge();
    } else if (activity == "hunting") {
      hunting();
    } else if (activity == "storyMissions" && storyRunning()) {
      storyMission();
    } else {
      // Story calls ring on their own timer: a player who wants the story drives around meanwhile
      // and answers the call when it comes.
      wantCalls_ = activity == "storyMissions";
      freeDriving(std::min(activity == "storyMissions" ? 30.0 : 90.0, playUntil_ - realTime()));
      wantCalls_ = false;
      if (inStory_) storyMission();
    }
    // A try that gave no time in the activity (no offer came, the game would not start it) is
    // not made again for two minutes: a player does something else meanwhile.
    if (activity != "freeDriving" && record_.seconds[activity] <= had) restUntil_[activity] = realTime() + 120;
  }

  // A look at the screen (handlePanels), and a quarter of a second while the player is busy with a
  // panel; false then.
  bool panelsClear() {
    if (handlePanels()) return true;
    wait(0.25);
    return false;
  }

  // Every look at the screen: answers calls and closes what a player closes; false when the
  // player is busy with a panel and should not drive this moment.
  bool handlePanels() {
    // A full-screen ad covers everything: nothing to read or touch until it closes.
    if (SceneObject* hud = world().findPath("HUD"); hud && hud->activeInScene() && !hiddenReason(world(), *hud).empty())
      return false;
    if (visible("HUD/MissionsCanvas/Call")) {
      // A player who gives the story no time declines; one waiting for the call takes it.
      // A call that rings while the player does something else is answered only while the story
      // has had less than its share of the time.
      bool answer = wantCalls_ ? chance(std::max(config_.model.answerCall, 0.9))
                               : behind("storyMissions") && chance(config_.model.answerCall);
      if (answer) {
        tried("storyMissions");
        inStory_ = true;
      }
      pressWhenReady(answer ? "HUD/MissionsCanvas/Call/Accept" : "HUD/MissionsCanvas/Call/Decline", 2);
      return false;
    }
    if (visible("HUD/HuntingCanvas/Invitation")) { 
      bool answer = wantHunt_ && chance(std::max(config_.model.answerCall, 0.9));
      if (answer) {
        tried("hunting");
        inHunt_ = true;
      }
      letGo();
      pressWhenReady(answer ? "HUD/HuntingCanvas/Invitation/Yes" : "HUD/HuntingCanvas/Invitation/No", 3);
      return false;
    }
    if (visible("HUD/HuntingCanvas/Complete")) {
      if (inHunt_) won("hunting");
      inHunt_ = false;
      pressWhenReady("HUD/HuntingCanvas/Complete/Continue", 3);
      return false;
    }
    if (inHunt_ && !visible("HUD/HuntingCanvas/Run") && !visible("HUD/HuntingCanvas/Invitation")) inHunt_ = false;
    if (visible("HUD/MissionsCanvas/Complete")) {
      if (inStory_) won("storyMissions");
      inStory_ = false;
      pressWhenReady("HUD/MissionsCanvas/Complete/Next", 3);
      return false;
    }
    if (visible("HUD/ChallengeCanvas/ChallengeCall")) {
      // A challenge offer counts down and starts by itself; a player who does not want it declines.
      if (!inChallenge_) {
        course_ = courseName();
        stage(course_, "offered");
      }
      if (!inChallenge_ && !(seekingCourse_ || (behind("challenges") && chance(config_.model.answerCall)))) {
        press("HUD/ChallengeCanvas/ChallengeCall/Decline");
        stage(course_, "skipped");
      }
      if (visible("HUD/ChallengeCanvas/ChallengeCall") && !inChallenge_) {
        inChallenge_ = true;
        tried("challenges");
      }
      return false;
    }
    if (visible("HUD/ChallengeCanvas/LevelComplete")) {
      if (inChallenge_) {
        won("challenges");
        stage(course_, "completed");
      }
      inChallenge_ = false;
      pressWhenReady("HUD/ChallengeCanvas/LevelComplete/Continue", 3);
      return false;
    }
    if (visible("HUD/ChallengeCanvas/Failed")) {
      if (inChallenge_) stage(course_, "failed");
      inChallenge_ = false;
      pressWhenReady("HUD/ChallengeCanvas/Failed/Restart", 3);
      wait(1);
      return false;
    }
    if (visible("HUD/ChallengeCanvas/TimeOver")) {
      if (inChallenge_) stage(course_, "failed");
      inChallenge_ = false;
    }
    if (visible("HUD/ChallengeCanvas/SpeedAchieved")) {
      pressWhenReady("HUD/ChallengeCanvas/SpeedAchieved/Close", 3);
      return false;
    }
    // A wrecked car or a dry tank: coins by the model's chance when the wallet allows, else the ad.
    for (const char* panel : {"HUD/DamageCanvas/WreckedPanel", "HUD/CarCanvas/OutOfFuelPanel"}) {
      if (!visible(panel)) continue;
      const std::string p(panel);
      sink_ = p.find("Wrecked") != std::string::npos ? "repairs" : "refuels";
      if (chance(config_.model.repairOrRefuel) && press(p + "/Coins") && !visible(panel)) {
        ++record_.fixes[sink_ + ".coins"];
      } else if (visible(panel) && pressWhenReady(p + "/Ad", 2)) {
        ++record_.fixes[sink_ + ".ad"];
      }
      return false;
    }
    if (visible("HUD/ChallengeCanvas/Gold/Double")) offer("goldDouble", "HUD/ChallengeCanvas/Gold/Double", 5);
    source_ = inChallenge_ ? "challenges" : "stunts";
    return true;
  }

  // Where the driven car is, its heading (degrees about y) and speed (km/h); false on foot.
  struct CarView {
    Vector3 position;
    float yaw = 0;
    float kmh = 0;
  };
  bool carView(CarView& v) {
    gameManager* gm = gameManager::instance(world());
    if (!gm) return false;
    SceneObject* car = gm->inControllCar.get();
    SceneObject* walker = gm->striderObject.get();
    if (!car || !car->activeInScene() || (walker && walker->activeInScene())) return false;
    v.position = car->transform().position();
    Vector3 f = car->transform().forward();
    v.yaw = std::atan2(f.x, f.z) * 57.29578f;
    Body* body = car->component<Body>();
    v.kmh = body ? body->velocity().magnitude() * 3.6f : 0.f;
    return true;
  }

  // Where the walking character stands, how fast it goes (m/s), and the heading the camera looks
  // along (degrees about y), which the walking stick is relative to; false in a vehicle.
  struct FootView {
    Vector3 position;
    float cameraYaw = 0;
    float speed = 0;
  };
  bool footView(FootView& v) {
    gameManager* gm = gameManager::instance(world());
    SceneObject* walker = gm ? gm->striderObject.get() : nullptr;
    if (!walker || !walker->activeInScene()) return false;
    v.position = walker->transform().position();
    if (SceneObject* rig = gm->striderCamera.get()) {
      Vector3 f = rig->transform().forward();
      v.cameraYaw = std::atan2(f.x, f.z) * 57.29578f;
    }
    Body* body = walker->component<Body>();
    Vector3 velocity = body ? body->velocity() : Vector3{};
    v.speed = std::hypot(velocity.x, velocity.z);
    return true;
  }

  // Lets go of what the fingers hold: the walking stick on foot, else the pedals (braking).
  void letGo() {
    if (walking_) {
      walking_ = false;
      if (visible("HUD/CharacterCanvas/Joystick")) command("drive throttle 0 steer 0");
    }
    CarView v;
    if (carView(v)) command("drive throttle 0 steer 0 brake 1");
  }

  // One look and one push of the walking stick toward `target`; sidesteps when something stops
  // the character. False in a vehicle. `arrived` is set within `radius` metres.
  bool walkStep(Vector3 target, float radius, bool& arrived) {
    arrived = false;
    if (!panelsClear()) return true;
    FootView v;
    if (!footView(v)) return false;
    Vector3 to = target - v.position;
    to.y = 0;
    if (to.magnitude() < radius || !visible("HUD/CharacterCanvas/Joystick")) {
      arrived = to.magnitude() < radius;
      letGo();
      wait(0.25);
      return true;
    }
    float want = std::atan2(to.x, to.z) * 57.29578f;
    if (walking_ && v.speed < 0.5f) {
      if (stuckSince_ < 0) stuckSince_ = gameTime();
    } else {
      stuckSince_ = -1;
    }
    if (stuckSince_ >= 0 && gameTime() - stuckSince_ > 1) {
      // Against a wall: a few steps to one side, the other side the next time.
      sidestep_ = -sidestep_;
      want += 80.f * sidestep_;
      stuckSince_ = -1;
      push(want - v.cameraYaw);
      wait(1.5);
      return true;
    }
    push(want - v.cameraYaw);
    wait(0.25);
    return true;
  }
  // The walking stick pushed `degrees` to the right of where the camera looks.
  void push(float degrees) {
    float a = degrees / 57.29578f;
    command("drive throttle " + number(std::cos(a)) + " steer " + number(std::sin(a)));
    walking_ = true;
  }

  // The player's own car, as the map shows it: the one last driven, else any of the player's.
  SceneObject* ownCar() {
    gameManager* gm = gameManager::instance(world());
    SceneObject* last = gm ? gm->inControllCar.get() : nullptr;
    if (last && last->activeInScene() && last->component<Torq_CarController>()) return last;
    for (Component* c : world().componentsOfClass("Torq_CarController"))
      if (c->sceneObject().activeInScene() && c->sceneObject().layer() == layers::PlayerCar) return &c->sceneObject();
    return nullptr;
  }

  // In the car: at its door at once, else walked to where it was left (the map shows it).
  bool getIntoCar() {
    CarView v;
    if (carView(v)) return true;
    // A handle, not the car's address: the walk runs frames, and the world may replace the car.
    Ref<SceneObject> target = ownCar();
    FootView f;
    for (double until = realTime() + 60; !pressable("HUD/CharacterCanvas/carDoorBtn");) {
      bool arrived = false;
      SceneObject* car = target.get();
      if (!car || !car->activeInScene() || realTime() > until || !footView(f)) break;
      // Its door is on its left.
      const Transform& t = car->transform();
      if (!walkStep(t.position() - t.right() * 2.3f, 0.7f, arrived) || arrived) break;
    }
    letGo();
    if (pressWhenReady("HUD/CharacterCanvas/carDoorBtn", 2)) {
      wait(0.5);
      return carView(v);
    }
    return false;
  }

  // Degrees the car must turn to head for `target`: right above 0.
  static float headingError(const CarView& v, Vector3 target) {
    float want = std::atan2(target.x - v.position.x, target.z - v.position.z) * 57.29578f;
    return std::remainder(want - v.yaw, 360.f);
  }
  static float steerFor(float error) { return std::fabs(error) < 8 ? 0.f : std::clamp(error / 35.f, -1.f, 1.f); }

  // One look and one touch of the controls toward `target`, steering by the heading error; backs
  // off when stuck. False on foot. `arrived` is set within `radius` metres.
  bool driveStep(Vector3 target, float radius, bool& arrived) {
    arrived = false;
    if (!panelsClear()) return true;
    CarView v;
    if (!carView(v)) return false;
    Vector3 to = target - v.position;
    to.y = 0;
    if (to.magnitude() < radius) {
      arrived = true;
      wait(0.05);  // every look takes a moment, so no loop of looks can stall the game
      return true;
    }
    const float error = headingError(v, target);
    const float steer = steerFor(error);
    // Stuck is counted in game seconds: the game stands still under a full-screen ad, and a car
    // held there has not met a wall.
    // A car that turns its wheels without coming nearer (against a wall, on a kerb) is stuck as
    // well: four game seconds without a metre gained.
    if (Vector3::distance(target, progressTarget_) > 0.5f) {
      progressTarget_ = target;
      progressBest_ = 1e9f;
    }
    if (to.magnitude() < progressBest_ - 1) {
      progressBest_ = to.magnitude();
      progressAt_ = gameTime();
    }
    if (v.kmh < 3) {
      if (stuckSince_ < 0) stuckSince_ = gameTime();
    } else {
      stuckSince_ = -1;
    }
    if ((stuckSince_ >= 0 && gameTime() - stuckSince_ > 2) || gameTime() - progressAt_ > 4) {
      progressAt_ = gameTime();
      // Stuck against something: back off with the wheel the other way.
      command("drive throttle -1 steer " + number(-steer));
      wait(1.5);
      stuckSince_ = -1;
      return true;
    }
    // A tight turn is taken rolling at a walking pace (a car standing still does not turn), and
    // the speed is kept sane on the open ground.
    float throttle = std::fabs(error) > 70 ? (v.kmh > 20 ? 0.f : 0.5f) : v.kmh > 110 ? 0.f : 1.f;
    command("drive throttle " + number(throttle) + " steer " + number(steer) + " brake 0");
    wait(0.2);
    return true;
  }

  void stopCar() {
    letGo();
    wait(0.5);
  }

  // Laps of the middle of the city and over the ramp, clear of the challenge courses.
  void freeDriving(double seconds) {
    tried("freeDriving");
    if (!getIntoCar()) return;
    static const Vector3 route[] = {{0, 0, 40},    {0, 0, 140},  {50, 0, 170},  {80, 0, 60}, {70, 0, -60},
                                    {20, 0, -100}, {-40, 0, -90}, {-50, 0, 0},  {-30, 0, 40}};
    double until = realTime() + seconds;
    while (realTime() < until && realTime() < playUntil_ && !inStory_ && !inChallenge_) {
      bool arrived = false;
      if (!driveStep(route[waypoint_ % std::size(route)], 10, arrived)) break;
      if (arrived) ++waypoint_;
    }
    // A challenge offer taken on the way is played there and then.
    runCourse(std::min(playUntil_, realTime() + 150));
    stopCar();
  }

  // The story stage that waits for the player: the first one whose marker shows (a stage already
  // reached stays in the scene with its marker put away).
  SceneObject* storyStage() {
    static const char* stages[] = {"Level1", "Level1_Part2", "Level2", "Level3", "Level3_LastPart", "Level4"};
    for (const char* name : stages)
      for (Component* c : world().componentsOfClass(name)) {
        Transform* marker = c->sceneObject().transform().find("Marker");
        if (marker && marker->sceneObject().activeInScene()) return &c->sceneObject();
      }
    return nullptr;
  }
  bool storyRunning() { return visible("HUD/MissionsCanvas/Objective") || inStory_; }

  // A living gang member within reach of the player.
  bool enemyNear(Vector3 at) {
    for (SceneObject* e : world().findAllWithTag("Enemy")) {
      if (!e->activeInScene()) continue;
      if (auto* h = e->component<HealthController>(); h && h->isDead()) continue;
      if (Vector3::distance(e->transform().position(), at) < 45) return true;
    }
    return false;
  }

  // Where the player is: the car driven, else the character.
  std::optional<Vector3> playerAt() {
    CarView v;
    if (carView(v)) return v.position;
    gameManager* gm = gameManager::instance(world());
    if (gm && gm->striderObject && gm->striderObject->activeInScene()) return gm->striderObject->transform().position();
    return std::nullopt;
  }

  // An accepted story mission: drive to each stage the markers show, skip its cut-scene, and
  // fight what waits there with the gun panel's pistol, until the mission ends.
  void storyMission() {
    if (!inStory_) tried("storyMissions");  // one the objective shows, taken up again
    inStory_ = true;
    double until = std::min(playUntil_, realTime() + 240);
    bool fighting = false;
    while (storyRunning() && realTime() < until) {
      if (!panelsClear()) continue;
      for (const char* skip : {"HUD/MissionsCanvas/Cutscene1/Skip", "HUD/MissionsCanvas/Cutscene2/Skip",
                               "HUD/MissionsCanvas/Cutscene3/Skip", "HUD/MissionsCanvas/Cutscene4/Skip",
                               "HUD/MissionsCanvas/CallBossBtn", "HUD/MissionsCanvas/CallRoccoBtn"})
        press(skip);
      std::optional<Vector3> at = playerAt();
      if (!at) {
        wait(0.5);
        continue;
      }
      if (enemyNear(*at)) {
        letGo();
        CarView v;
        if (carView(v)) {
          stopCar();
          pressWhenReady("HUD/CarCanvas/carDoorBtn2", 3);
          wait(1.2);
        }
        if (!fighting) {
          press("HUD/CharacterCanvas/GunBtn");
          wait(0.2);
          press("HUD/CharacterCanvas/GunPanel/Gun0");
          wait(1);
        }
        fighting = pressable("HUD/CharacterCanvas/ShootingControls/FireBtn");
        if (fighting) {
          command("hold HUD/CharacterCanvas/ShootingControls/FireBtn");
          wait(2);
          if (pressable("HUD/CharacterCanvas/ShootingControls/FireBtn"))
            command("release HUD/CharacterCanvas/ShootingControls/FireBtn");
        } else {
          wait(0.5);
        }
        continue;
      }
      if (fighting) {
        press("HUD/CharacterCanvas/ShootingControls/PutAwayBtn");
        fighting = false;
        wait(1);
      }
      SceneObject* stage = storyStage();
      if (!stage) {
        wait(0.5);
        continue;
      }
      // By car to near the marker, then in on foot: most stages take only the walking character.
      const Vector3 goal = stage->transform().position();
      const float away = std::hypot(goal.x - at->x, goal.z - at->z);
      bool arrived = false;
      CarView v;
      if (carView(v)) {
        if (away > 15) {
          driveStep(goal, 15, arrived);
        } else {
          stopCar();
          pressWhenReady("HUD/CarCanvas/carDoorBtn2", 3);
          wait(1.2);
        }
      } else if (away > 80 && pressable("HUD/CharacterCanvas/carDoorBtn")) {
        getIntoCar();
      } else {
        walkStep(goal, 1, arrived);
      }
    }
    if (fighting) press("HUD/CharacterCanvas/ShootingControls/PutAwayBtn");
    inStory_ = false;
    stopCar();
  }

  // Hunting runs one after another while hunting is what the player wants next; then away from
  // the zone, so it does not invite again.
  void hunting() {
    if (!getIntoCar()) return;
    wantHunt_ = true;
    for (;;) {
      const double had = record_.seconds["hunting"];
      if (!huntingRun() || record_.seconds["hunting"] <= had || realTime() >= playUntil_ ||
          nextActivity() != "hunting")
        break;
    }
    wantHunt_ = false;
    for (bool arrived = false; !arrived && realTime() < playUntil_;)
      if (!driveStep({-5, 0, -100}, 6, arrived)) break;
    stopCar();
  }

  // Drives into the hunting zone, takes its invitation, and runs the two lanes of pinatas; false
  // when the player is out of the car.
  bool huntingRun() {
    double until = std::min(playUntil_, realTime() + 150);
    bool arrived = false;
    inHunt_ = false;
    // Up the road and into the zone's box (16 m by 12 m about -5, -140): it invites on entry.
    CarView v;
    if (!carView(v)) return false;
    if (v.position.z > -95)
      for (arrived = false; !arrived && !inHunt_ && realTime() < until;)
        if (!driveStep({-5, 0, -95}, 5, arrived)) return false;
    for (arrived = false; !arrived && !inHunt_ && realTime() < until;)
      if (!driveStep({-5, 0, -140}, 3, arrived)) return false;
    if (!inHunt_) {
      letGo();
      waitFor(3, [&] {
        handlePanels();
        return inHunt_;
      });
    }
    // Down one lane and back up the other, until the run ends.
    static const Vector3 lanes[] = {{-30, 0, -128}, {-30, 0, -150}, {-30, 0, -262}, {-12, 0, -292},
                                    {20, 0, -275}, {20, 0, -150}, {20, 0, -120}};
    for (std::size_t i = 0; inHunt_ && realTime() < until;) {
      if (!driveStep(lanes[i % std::size(lanes)], 6, arrived)) return false;
      if (arrived) ++i;
    }
    // The complete panel, if it came, is closed at the next look.
    for (int i = 0; i < 8 && !handlePanels(); ++i) wait(0.25);
    return true;
  }

  // The nearest of the running course's bars and end volumes ahead of the car (within a half turn
  // either side), as a player reads the course in front of them.
  std::optional<Vector3> nextGate(const CarView& v) {
    std::optional<Vector3> best;
    float nearest = 1e9f;
    auto consider = [&](const SceneObject& o) {
      Vector3 at = o.transform().position();
      float d = std::hypot(at.x - v.position.x, at.z - v.position.z);
      if (d < 3 || d >= nearest || std::fabs(headingError(v, at)) > 90) return;
      nearest = d;
      best = at;
    };
    for (triggerBar* bar : world().findAll<triggerBar>())
      if (!bar->starting) consider(bar->sceneObject());
    for (levelEndTrigger* end : world().findAll<levelEndTrigger>()) consider(end->sceneObject());
    return best;
  }

  // Drives into a challenge's start volume, lets its offer start it, and drives the course.
  void challenge() {
    seekingCourse_ = true;
    driveToCourse();
    seekingCourse_ = false;
  }
  void driveToCourse() {
    static const Vector3 starts[] = {{110, 0, -20}, {110, 0, -60}, {110, 0, 20}, {110, 0, 60}};
    if (!getIntoCar()) return;
    Vector3 start = starts[static_cast<std::size_t>(rng_.range(0, static_cast<int>(std::size(starts))))];
    Vector3 approach = start - Vector3{25, 0, 0};
    double until = std::min(playUntil_, realTime() + 150);
    bool arrived = false;
    // An offer taken on the way (the road passes other starts) is played instead.
    while (!arrived && !inChallenge_ && realTime() < until)
      if (!driveStep(approach, 6, arrived)) return;
    // In at a walking pace from the west, as a player lines up with the gate.
    for (double t = realTime(); realTime() < until && realTime() - t < 20 && !inChallenge_;) {
      if (!driveStep(start + Vector3{5, 0, 0}, 2, arrived)) return;
      if (arrived) break;
    }
    runCourse(until);
    stopCar();
  }

  // A challenge taken: the offer counts down, the course loads and counts in; then on against the
  // clock until its end panel. An offer that never gets going is given up.
  void runCourse(double until) {
    for (double lastSeen = realTime(); inChallenge_ && realTime() < until;) {
      if (!panelsClear()) {
        lastSeen = realTime();
        continue;
      }
      if (visible("HUD/ChallengeCanvas/Timer")) {
        // Flat out at the course's next bar or end volume in sight, else straight on.
        lastSeen = realTime();
        CarView v;
        std::optional<Vector3> gate;
        if (carView(v)) gate = nextGate(v);
        command("drive throttle 1 steer " + number(gate ? steerFor(headingError(v, *gate)) : 0.f) + " brake 0");
      } else {
        if (realTime() - lastSeen > 25) inChallenge_ = false;
        command("drive throttle 0 steer 0");
      }
      wait(0.25);
    }
  }

  const SimConfig& config_;
  const SessionPlan& plan_;
  PlayRunner& runner_;
  SessionRecord& record_;
  Random rng_;
  uint64_t frameBudget_ = 0;
  double playUntil_ = 0;
  int coins_ = 0;
  std::string source_ = "other";
  std::string sink_ = "other";
  std::size_t waypoint_ = 0;
  std::optional<CarView> last_;  // the driven car at the last look
  Ref<SceneObject> lastCar_;     // and which car it was
  double lastAt_ = 0;            // the game time of that look
  double stuckSince_ = -1;
  float sidestep_ = 1;         // the side the next sidestep goes: 1 right, -1 left
  bool walking_ = false;       // the walking stick is pushed
  bool wantCalls_ = false;     // the player is waiting for a story call
  bool inChallenge_ = false;   // a challenge was offered and not declined, and has not ended
  bool inStory_ = false;       // a story call was accepted and its mission has not ended
  bool wantHunt_ = false;      // the player drives to the hunting zone to hunt
  bool seekingCourse_ = false; // the player drives to a course to take its offer
  std::map<std::string, double> restUntil_;
  std::string doing_;          // the activity the game's state showed at the last command
  std::string course_;         // the challenge last offered, by name
  std::string storyOpen_;      // the story mission started and not yet ended  // activities not tried again before these real times
  Vector3 progressTarget_;     // where the car was last driven to
  float progressBest_ = 1e9f;  // its nearest distance to there so far
  double progressAt_ = 0;      // and the game time it last came a metre nearer
  bool inHunt_ = false;        // a hunting run was accepted and has not ended
};

}  // namespace

SessionRecord playSession(const SimConfig& config, const SessionPlan& plan, PlayerState& state,
                          std::ostream* playOutput) {
  SessionRecord record;
  record.plan = plan;
  PlayOptions options = config.play;
  options.seed = plan.seed;
  options.clockText = plan.clock;
  options.clock = parseIso8601(plan.clock);
  options.quiet = playOutput == nullptr;
  std::ostringstream sink;
  std::ostream& out = playOutput ? *playOutput : static_cast<std::ostream&>(sink);
  try {
    PlayRunner runner(options, out, out);
    if (!runner.begin(state.store)) {
      record.outcome = "failed: the session could not start";
      return record;
    }
    Agent agent(config, plan, runner, record);
    agent.listen();
    agent.play();
    // The phone sends the game to the background: the pause hooks run, the store keeps what they wrote.
    if (!runner.ended()) runner.perform(script::parseScript("app pause", "session").commands.front());
    World& w = runner.world();
    record.coinsEnd = w.prefs().getInt("Coins", 0);
    for (int car = 1; car < 32; ++car)
      if (w.prefs().getInt("unlockCar" + std::to_string(car), 0) == 5) record.carsUnlocked.push_back(car);
    state.store = w.prefs().snapshot();
    // As written to sessions.jsonl, so figures read back from a file equal those of the run.
    record.minutesPlayed = std::round(record.minutesPlayed * 1000) / 1000;
    record.kmDriven = std::round(record.kmDriven * 1000) / 1000;
    for (auto& [a, t] : record.seconds) t = std::round(t * 10) / 10;
  } catch (const std::exception& e) {
    record.outcome = std::string("failed: ") + e.what();
  }
  return record;
}

}  // namespace cd::sim
