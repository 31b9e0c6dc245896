// Every operation the game runs by name is one the registry knows, so that a button, a binding of
// one component to another or a delayed call never ends in "has no operation", and `call` reaches
// the same operations: the bindings are read off every scene as it is built, the delayed and
// by-name calls off the sources, each checked on the scene's components of its class.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "character/weapons.h"
#include "missions/story_levels.h"
#include "platform/packages/character_ai.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "scenes/game.h"

namespace cd {
namespace {

// What is wrong with running `op` with `args` on `target` by name; empty when it would run.
std::string problem(const Component& target, const std::string& op, const std::vector<OpArg>& args) {
  const OperationRegistry& ops = gameOperations();
  const Operation* o = ops.findFor(target, op);
  if (!o) return std::string(target.className()) + " has no operation '" + op + "'";
  std::string why = OperationRegistry::check(*o, args);
  return why.empty() ? why : std::string(target.className()) + "." + why;
}

// Each scene of the build list as it stands once built (and its first frames run), one at a time.
class EveryScene {
 public:
  template <class Visit>
  static void visit(Visit&& visit) {
    GameSettings settings;
    World probe(WorldConfig{60, 1, &gameOperations()});
    installGame(probe, settings);
    for (int i = 0; i < static_cast<int>(probe.scenes().count()); ++i) {
      World w(WorldConfig{60, 1, &gameOperations()});
      installGame(w, settings);
      if (i > 0) w.withHooksHeld([&] { w.scenes().handOver()(w); });
      w.startScene(i);
      w.frames(2);
      visit(w, probe.scenes().nameAt(i));
    }
  }
};

template <class Event>
void checkBindings(const Event& event, const std::string& where, std::vector<std::string>& faults, int& seen) {
  event.forEachBinding([&](const Ref<Component>& target, const std::string& op, const std::vector<OpArg>& args) {
    ++seen;
    if (const Component* t = target.get()) {
      if (std::string why = problem(*t, op, args); !why.empty()) faults.push_back(where + ": " + why);
    }
  });
}

TEST(NamedCalls, EveryBindingOfEverySceneRunsARegisteredOperation) {
  std::vector<std::string> faults;
  int seen = 0;
  EveryScene::visit([&](World& w, const std::string& scene) {
    for (UIBehaviour* ui : w.findAll<UIBehaviour>(true)) {
      const std::string where = scene + " " + ui->sceneObject().path();
      checkBindings(ui->onPointerDown(), where + " pointer down", faults, seen);
      checkBindings(ui->onPointerUp(), where + " pointer up", faults, seen);
      checkBindings(ui->onBeginDrag(), where + " begin drag", faults, seen);
      checkBindings(ui->onDrag(), where + " drag", faults, seen);
      checkBindings(ui->onEndDrag(), where + " end drag", faults, seen);
      if (auto* b = dynamic_cast<Button*>(ui)) checkBindings(b->onClick(), where + " click", faults, seen);
    }
    for (HealthController* h : w.findAll<HealthController>(true))
      checkBindings(h->onDead, scene + " " + h->sceneObject().path() + " death", faults, seen);
    for (rewardVideo* r : w.findAll<rewardVideo>(true))
      checkBindings(r->rewardFunction, scene + " " + r->sceneObject().path() + " reward", faults, seen);
  });
  EXPECT_GT(seen, 100) << "the walk found too few bindings to have read the scenes";
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

// A call by name in the sources: the class whose operation it runs, the operation, where it is.
struct NamedCall {
  std::string className;
  std::string op;
  std::string where;
};

// The delayed calls (`callLater`, `callRepeating`) and the direct ones (`callOperation`) whose
// operation is a literal. A delayed call on the component itself runs an operation of the class
// whose member function it is in; one on another component (`ref->callLater`) of the class of the
// `Ref<T>` it goes through; `callOperation` of the class its target was looked up by
// (`componentsOfClass("T")`). A call whose class cannot be told so is a fault of its own, so that
// no named call goes unchecked.
std::vector<NamedCall> namedCallsInSources(std::vector<std::string>& faults) {
  const std::filesystem::path root = std::filesystem::path(CITYDRIVE_SOURCE_DIR) / "src";
  const std::regex delayed(R"re((?:(\w+)(?:->|\.))?\b(?:callLater|callRepeating)\("(\w+)")re");
  const std::regex direct(R"re(callOperation\([^,]*,\s*"(\w+)")re");
  const std::regex member(R"re(^[A-Za-z][\w:<>,&*\s]*\b(\w+)::~?\w+\()re");
  const std::regex lookedUp(R"re(componentsOfClass\("(\w+)"\))re");
  std::vector<NamedCall> calls;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    // The engine's own definitions of these calls take the name as a parameter.
    if (entry.path().parent_path().filename() == "platform") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    std::string owner, lookup;  // the class of the member function read last, the last class looked up
    std::istringstream lines(source);
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
      ++n;
      const std::string where = std::filesystem::relative(entry.path(), root).string() + ":" + std::to_string(n);
      std::smatch m;
      if (std::regex_search(line, m, member)) owner = m[1];
      if (!line.empty() && line[0] == '}') owner.clear();  // a function at file scope ended
      if (std::regex_search(line, m, lookedUp)) lookup = m[1];
      if (std::regex_search(line, m, delayed)) {
        std::string cls = owner;
        if (m[1].matched && m[1] != "this") {
          std::smatch r;
          const std::regex ref("Ref<(\\w+)>\\s+" + m[1].str() + "\\b");
          cls = std::regex_search(source, r, ref) ? r[1].str() : std::string();
        }
        if (cls.empty()) faults.push_back(where + ": cannot tell the class of the delayed call '" + m[2].str() + "'");
        else calls.push_back({cls, m[2], where});
      }
      if (std::regex_search(line, m, direct)) {
        if (lookup.empty()) faults.push_back(where + ": cannot tell the class of the call '" + m[1].str() + "'");
        else calls.push_back({lookup, m[1], where});
      }
    }
  }
  return calls;
}

// Base classes whose own member functions make delayed calls, with no operations of their own:
// such a call runs an operation of the subclass the component is.
bool derivesFrom(const std::string& base, const Component& c) {
  if (base == "StoryStage") return dynamic_cast<const StoryStage*>(&c) != nullptr;
  return false;
}

TEST(NamedCalls, EveryDelayedAndDirectCallByNameRunsARegisteredOperation) {
  std::vector<std::string> faults;
  std::vector<NamedCall> calls = namedCallsInSources(faults);
  ASSERT_GT(calls.size(), 20u) << "the sources gave too few named calls to have been read";
  const OperationRegistry& ops = gameOperations();
  // Checked on the components of the call's class (or of a class derived from it) that the scenes
  // hold, so an operation registered on a base class counts. A call of a base class with no
  // operations of its own runs on some of its subclasses only: one of them must have it.
  std::vector<int> components(calls.size(), 0), running(calls.size(), 0);
  EveryScene::visit([&](World& w, const std::string& scene) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const NamedCall& c = calls[i];
      if (ops.hasClass(c.className)) {
        for (Component* target : w.componentsOfClass(c.className)) {
          ++components[i];
          if (std::string why = problem(*target, c.op, {}); !why.empty())
            faults.push_back(c.where + ": in " + scene + " " + target->sceneObject().path() + ", " + why);
        }
      } else {
        for (Component* target : w.findAll<Component>(true)) {
          if (!derivesFrom(c.className, *target)) continue;
          ++components[i];
          if (problem(*target, c.op, {}).empty()) ++running[i];
        }
      }
    }
  });
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const NamedCall& c = calls[i];
    if (ops.hasClass(c.className)) {
      // A class no scene holds: its own registration is what a component of it would run.
      if (components[i] == 0 && !ops.find(c.className, c.op))
        faults.push_back(c.where + ": " + c.className + " has no operation '" + c.op + "'");
    } else if (components[i] == 0) {
      faults.push_back(c.where + ": " + c.className + " has no operations and no scene holds a class derived from it");
    } else if (running[i] == 0) {
      faults.push_back(c.where + ": no class derived from " + c.className + " has an operation '" + c.op + "'");
    }
  }
  std::set<std::string> unique(faults.begin(), faults.end());
  for (const std::string& f : unique) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace cd
