/*
 * Drives the interface components directly: the tests call the click, press and drag methods
 * themselves and advance a world running at 60 frames a second. Effects are gathered as strings in
 * a shared journal, written by listeners in code and by a recording component that scene bindings
 * reach by operation name. Log records are kept apart, so a test can also state how many errors or
 * warnings a case must cause. The animation tests build on the same fixture and turn clip lengths
 * into exact frame counts.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/world.h"

namespace cd {
namespace {

// A scene-side target for button bindings: notes each call in a shared journal.
class Recorder : public Component {
  CD_COMPONENT(Recorder)
 public:
  // The journal is not owned and must outlive the component.
  explicit Recorder(std::vector<std::string>* journal) : journal_(journal) {}
  void note(std::string what) { journal_->push_back(what); }
  void ping() { journal_->push_back("ping"); }

 private:
  std::vector<std::string>* journal_;
};

// Member order matters here. The world is built from makeConfig, which fills the registry and
// hands out a pointer to it, so the registry must already exist. The journal and the logs also
// come before the world, and so are destroyed after it.
class UiTest : public ::testing::Test {
 protected:
  UiTest() : world(makeConfig()) {
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Log) logs.push_back(r);
    });
  }
  WorldConfig makeConfig() {
    registry.add<Recorder>("note", &Recorder::note);
    registry.add<Recorder>("ping", &Recorder::ping);
    registerUiOperations(registry);
    return WorldConfig{60, 1, &registry};
  }
  int countLogs(LogLevel level) const {
    int n = 0;
    for (const OutputRecord& r : logs) n += r.level == level;
    return n;
  }

  std::vector<std::string> journal;
  std::vector<OutputRecord> logs;
  OperationRegistry registry;
  World world;
};

// --- Button

TEST_F(UiTest, ClickRunsListenersAndBindingsInTheOrderAdded) {
  Button& button = world.createObject("button").attach<Button>();
  Recorder& target = world.createObject("target").attach<Recorder>(&journal);
  button.onClick().addListener([&] { journal.push_back("first"); });
  // Listeners and bindings alternate to show that both kinds share one order, rather than one kind
  // running before the other.
  button.onClick().bind(target, "note", {std::string("second")});
  button.onClick().addListener([&] { journal.push_back("third"); });
  button.onClick().bind(target, "ping");

  EXPECT_TRUE(button.click());
  EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "third", "ping"}));
  EXPECT_EQ(countLogs(LogLevel::Error), 0);
}

// A press is refused under the same conditions as a click, and lifting the condition is enough to
// make the button work again. The parent is passed along because one case switches off the panel
// above the button instead of the button itself.
TEST_F(UiTest, ClickDoesNothingUnlessActiveEnabledAndInteractable) {
  struct Case {
    const char* name;
    std::function<void(SceneObject& parent, Button&)> block, unblock;
  };
  const Case cases[] = {
      {"object inactive", [](SceneObject&, Button& b) { b.sceneObject().setActive(false); },
       [](SceneObject&, Button& b) { b.sceneObject().setActive(true); }},
      {"parent inactive", [](SceneObject& p, Button&) { p.setActive(false); },
       [](SceneObject& p, Button&) { p.setActive(true); }},
      {"component disabled", [](SceneObject&, Button& b) { b.setEnabled(false); },
       [](SceneObject&, Button& b) { b.setEnabled(true); }},
      {"not interactable", [](SceneObject&, Button& b) { b.setInteractable(false); },
       [](SceneObject&, Button& b) { b.setInteractable(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own panel and button, so no state or listener carries over from the one
    // before.
    SceneObject& parent = world.createObject("panel");
    Button& button = world.createObject("button", &parent).attach<Button>();
    int clicks = 0;
    button.onClick().addListener([&] { ++clicks; });
    c.block(parent, button);
    EXPECT_FALSE(button.click());
    EXPECT_FALSE(button.pointerDown());
    EXPECT_EQ(clicks, 0);
    c.unblock(parent, button);
    EXPECT_TRUE(button.click());
    EXPECT_EQ(clicks, 1);
  }
}

// A binding whose target is gone is passed over without an error, unlike one that names an unknown
// operation. Destruction is deferred, so a frame has to run before the click.
TEST_F(UiTest, BindingToADestroyedTargetIsSkippedAndTheRestStillRun) {
  Button& button = world.createObject("button").attach<Button>();
  Recorder& gone = world.createObject("gone").attach<Recorder>(&journal);
  Recorder& kept = world.createObject("kept").attach<Recorder>(&journal);
  button.onClick().bind(gone, "note", {std::string("gone")});
  button.onClick().bind(kept, "note", {std::string("kept")});
  world.destroy(gone.sceneObject());
  world.frame();

  EXPECT_TRUE(button.click());
  EXPECT_EQ(journal, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(countLogs(LogLevel::Error), 0);
}

// Each bad binding logs one error when clicked, two in all: one for the unknown name, one for an
// int given where a string is wanted. The valid binding after them still runs.
TEST_F(UiTest, BindingToAnUnknownOperationReportsAndDoesNotStopTheOthers) {
  Button& button = world.createObject("button").attach<Button>();
  Recorder& target = world.createObject("target").attach<Recorder>(&journal);
  button.onClick().bind(target, "noSuchOperation");
  button.onClick().bind(target, "note", {42});  // wrong argument type
  button.onClick().bind(target, "ping");
  button.click();
  EXPECT_EQ(journal, (std::vector<std::string>{"ping"}));
  EXPECT_EQ(countLogs(LogLevel::Error), 2);
}

// The listener removes itself and adds another while the click is still running. That click works
// through the list as it stood at its start, so "added" first shows in the second click. The scene
// binding is not a listener in this sense and survives the removal.
TEST_F(UiTest, RemoveAllListenersKeepsSceneBindingsAndChangesDuringAClickWaitForTheNext) {
  Button& button = world.createObject("button").attach<Button>();
  Recorder& target = world.createObject("target").attach<Recorder>(&journal);
  button.onClick().bind(target, "ping");
  button.onClick().addListener([&] {
    journal.push_back("code");
    button.onClick().removeAllListeners();
    button.onClick().addListener([&] { journal.push_back("added"); });
  });
  button.click();
  EXPECT_EQ(journal, (std::vector<std::string>{"ping", "code"}));
  journal.clear();
  button.click();
  EXPECT_EQ(journal, (std::vector<std::string>{"ping", "added"}));
}

// A press is a state of its own: pointerUp succeeds only after a pointerDown, and the pair never
// counts as a click.
TEST_F(UiTest, PointerDownAndUpPressWithoutClicking) {
  Button& button = world.createObject("button").attach<Button>();
  int clicks = 0;
  button.onClick().addListener([&] { ++clicks; });
  button.onPointerDown().addListener([&] { journal.push_back("down"); });
  button.onPointerUp().addListener([&] { journal.push_back("up"); });

  EXPECT_FALSE(button.pointerUp());  // not pressed
  EXPECT_TRUE(button.pointerDown());
  EXPECT_TRUE(button.isPressed());
  EXPECT_TRUE(button.pointerUp());
  EXPECT_FALSE(button.isPressed());
  EXPECT_EQ(journal, (std::vector<std::string>{"down", "up"}));
  EXPECT_EQ(clicks, 0);

  // A press is released even when the button stopped being interactable meanwhile.
  button.pointerDown();
  button.setInteractable(false);
  EXPECT_TRUE(button.pointerUp());

  // Deactivation drops the press silently.
  button.setInteractable(true);
  button.pointerDown();
  journal.clear();
  // The object is active again before the checks, so they show that the press was really dropped
  // and does not come back with activation. The empty journal shows that no "up" was sent.
  button.sceneObject().setActive(false);
  button.sceneObject().setActive(true);
  EXPECT_FALSE(button.isPressed());
  EXPECT_FALSE(button.pointerUp());
  EXPECT_TRUE(journal.empty());
}

// --- Drag

// An on-screen stick: follows the drag in its hooks.
class Stick : public UIBehaviour {
  CD_COMPONENT(Stick)
 public:
  std::vector<std::string> seen;
  Vector2 offset;

 protected:
  // The start takes the whole way from the press point, and each later move adds its delta. A
  // press at (100, 100) first dragged to (110, 100) gives (10, 0); a delta of (10, 30) then makes
  // it (20, 30).
  void handleBeginDrag(const PointerEventData& d) override {
    seen.push_back("begin");
    offset = d.position - d.pressPosition;
  }
  void handleDrag(const PointerEventData& d) override {
    seen.push_back("drag");
    offset = offset + d.delta;
  }
  void handleEndDrag(const PointerEventData&) override {
    seen.push_back("end");
    offset = {};
  }
};

TEST_F(UiTest, DragDataReachesHooksThenListenersAndOnlyAfterBeginDrag) {
  Stick& stick = world.createObject("stick").attach<Stick>();
  std::vector<Vector2> positions;
  // The listener writes into the stick's own list, so its place relative to the hooks can be
  // checked.
  stick.onDrag().addListener([&](const PointerEventData& d) {
    stick.seen.push_back("listener");
    positions.push_back(d.position);
  });

  EXPECT_FALSE(stick.drag({{5, 5}, {5, 5}, {0, 0}}));  // no drag has begun
  EXPECT_FALSE(stick.endDrag({}));
  EXPECT_TRUE(stick.seen.empty());

  EXPECT_TRUE(stick.beginDrag({{110, 100}, {10, 0}, {100, 100}}));
  EXPECT_TRUE(stick.isDragging());
  EXPECT_EQ(stick.offset, (Vector2{10, 0}));
  EXPECT_TRUE(stick.drag({{120, 130}, {10, 30}, {100, 100}}));
  EXPECT_EQ(stick.offset, (Vector2{20, 30}));
  EXPECT_EQ(positions, (std::vector<Vector2>{{120, 130}}));
  EXPECT_TRUE(stick.endDrag({{120, 130}, {}, {100, 100}}));
  EXPECT_FALSE(stick.isDragging());
  EXPECT_EQ(stick.seen, (std::vector<std::string>{"begin", "drag", "listener", "end"}));

  // Disabled mid-drag: the drag is dropped and later moves do not arrive.
  stick.beginDrag({});
  stick.setEnabled(false);
  stick.setEnabled(true);
  EXPECT_FALSE(stick.isDragging());
  EXPECT_FALSE(stick.drag({{1, 1}, {1, 1}, {}}));
}

// --- Image, UiRect

TEST_F(UiTest, FillAmountIsClampedToZeroOne) {
  Image& image = world.createObject("bar").attach<Image>();
  EXPECT_EQ(image.fillAmount(), 1.f);
  // NaN fails every ordered comparison, so a plain clamp could let it through; here it must become
  // 0. Infinity counts as too large and becomes 1.
  const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {-0.5f, 0.f}, {1.5f, 1.f}, {0.f, 0.f}, {1.f, 1.f},
                                           {std::nanf(""), 0.f}, {INFINITY, 1.f}};
  for (auto [in, want] : cases) {
    image.setFillAmount(in);
    EXPECT_EQ(image.fillAmount(), want) << "set " << in;
  }
}

// A size is the parent's size times the anchor span, plus the size delta; the origin is minus the
// pivot's share of that size. On a 1920 by 1080 screen the panel is 1920 - 40 = 1880 wide and 1080
// - 40 = 1040 high, and its centred pivot puts the origin at (-940, -520). The anchored position
// does not enter into the rect.
TEST_F(UiTest, RectSizeComesFromSizeDeltaAndStretchedAnchors) {
  SceneObject& panel = world.createObject("panel");
  UiRect& panelRect = panel.attach<UiRect>();
  panelRect.setAnchors({0, 0}, {1, 1});  // stretched over the screen, 20 px in on each side
  panelRect.setSizeDelta({-40, -40});
  SceneObject& knob = world.createObject("knob", &world.createObject("plain", &panel));
  UiRect& knobRect = knob.attach<UiRect>();
  knobRect.setSizeDelta({80, 60});
  knobRect.setAnchoredPosition({5, -5});

  EXPECT_EQ(panelRect.rect(), (Rect{-940, -520, 1880, 1040}));
  EXPECT_EQ(knobRect.rect(), (Rect{-40, -30, 80, 60}));
  EXPECT_EQ(knobRect.anchoredPosition(), (Vector2{5, -5}));

  // The object between knob and panel has no UiRect, so the panel's 1880 counts: half of it is
  // 940, plus the delta of 80 makes 1020. The vertical anchors coincide, so the height is the
  // delta alone, 60.
  knobRect.setAnchors({0, 0.5f}, {0.5f, 0.5f});  // half the panel wide, through an object without a box
  knobRect.setPivot({0, 0});
  EXPECT_EQ(knobRect.rect(), (Rect{0, 0, 1020, 60}));

  // The rect follows the screen without being set again: 1280 - 40 = 1240.
  world.service<Screen>() = Screen{1280, 720};
  EXPECT_EQ(panelRect.rect().width, 1240);
  World other;
  EXPECT_EQ(other.service<Screen>().width, 1920);  // each world has its own screen
}

// --- Animation

class AnimationTest : public UiTest {
 protected:
  // Builds the object through buildCopy so that the clips and the automatic-play flag are in place
  // when the component is enabled; the flag acts at that moment. "open" comes first and so is the
  // default clip, 1 s long; "idle" lasts 0.5 s and loops.
  Animation& make(bool playAutomatically = false) {
    SceneObject& o = world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& g = w.createObject("door");
      Animation& a = g.attach<Animation>();
      a.addClip("open", 1.f);
      a.addClip("idle", 0.5f, true);
      a.setPlayAutomatically(playAutomatically);
      return g;
    });
    return *o.component<Animation>();
  }
};

TEST_F(AnimationTest, ClipPlaysForItsLengthOfGameTime) {
  Animation& anim = make();
  EXPECT_FALSE(anim.isPlaying());
  anim.play();  // the first clip is the default one
  EXPECT_TRUE(anim.isPlaying("open"));
  EXPECT_EQ(anim.currentClip(), "open");
  world.frames(59);
  EXPECT_TRUE(anim.isPlaying());
  world.frame();  // 60 frames at 60 fps: one second
  EXPECT_FALSE(anim.isPlaying());
  EXPECT_EQ(anim.currentClip(), "open");

  // Game time: frozen at scale 0, half as fast at 0.5, twice as fast at speed 2.
  anim.play("open");
  world.pace().open({"paused", 0.f});
  world.frames(600);
  EXPECT_TRUE(anim.isPlaying());
  EXPECT_EQ(anim.clipTime(), 0.f);
  // The slowest open hold sets the pace, so the pause must be closed before the half speed can
  // show.
  world.pace().closeAll();
  world.pace().open({"half speed", 0.5f});
  // At half speed, 119 frames are 0.99 s of game time and the 120th completes the second.
  world.frames(119);
  EXPECT_TRUE(anim.isPlaying());
  world.frame();
  EXPECT_FALSE(anim.isPlaying());
  world.pace().closeAll();
  anim.setSpeed(2);
  anim.play("open");
  world.frames(30);
  EXPECT_FALSE(anim.isPlaying());
}

// The click runs inside the frame, yet that frame adds nothing to the clip: its time is still 0
// afterwards. The full 60 frames therefore follow, 59 still playing and the last one ending it.
TEST_F(AnimationTest, PlayStartedDuringAFrameCountsFromTheNextOne) {
  Animation& anim = make();
  Button& trigger = world.createObject("trigger").attach<Button>();
  trigger.onClick().bind(anim, "playClip", {std::string("open")});
  // Pressed during a frame, before the animation's own update in it.
  world.post([&] { trigger.click(); });
  world.frame();
  EXPECT_TRUE(anim.isPlaying());
  EXPECT_EQ(anim.clipTime(), 0.f);
  world.frames(59);
  EXPECT_TRUE(anim.isPlaying());
  world.frame();
  EXPECT_FALSE(anim.isPlaying());
}

// The 600 frames are 10 s, or 20 rounds of the half-second clip, and the clip time wraps round
// instead of growing. Deactivating the object stops the clip, and a play while inactive is ignored
// without a warning.
TEST_F(AnimationTest, LoopingClipPlaysUntilStoppedAndDisableStops) {
  Animation& anim = make();
  anim.play("idle");
  world.frames(600);
  EXPECT_TRUE(anim.isPlaying("idle"));
  EXPECT_LT(anim.clipTime(), 0.5f);
  anim.stop();
  EXPECT_FALSE(anim.isPlaying());

  anim.play("idle");
  anim.sceneObject().setActive(false);
  EXPECT_FALSE(anim.isPlaying());
  anim.play("idle");  // inactive: nothing plays, quietly
  EXPECT_FALSE(anim.isPlaying());
  EXPECT_EQ(countLogs(LogLevel::Warning), 0);
}

// The name is checked before anything is stopped, so a wrong one leaves the running clip alone. A
// component with no clips has no default either, so a bare play warns too.
TEST_F(AnimationTest, UnknownClipWarnsAndLeavesWhatPlays) {
  Animation& anim = make();
  anim.play("idle");
  anim.play("slam");
  EXPECT_TRUE(anim.isPlaying("idle"));
  ASSERT_EQ(countLogs(LogLevel::Warning), 1);
  EXPECT_NE(logs.back().text.find("slam"), std::string::npos);

  Animation& empty = world.createObject("empty").attach<Animation>();
  empty.play();
  EXPECT_FALSE(empty.isPlaying());
  EXPECT_EQ(countLogs(LogLevel::Warning), 2);
}

// The clip has run to its end before the component is switched off and on, so only the new enable
// can have started it again.
TEST_F(AnimationTest, PlayAutomaticallyPlaysTheDefaultClipOnEachEnable) {
  Animation& anim = make(true);
  EXPECT_TRUE(anim.isPlaying("open"));
  world.frames(60);
  EXPECT_FALSE(anim.isPlaying());
  anim.setEnabled(false);
  anim.setEnabled(true);
  EXPECT_TRUE(anim.isPlaying("open"));
}

TEST_F(AnimationTest, ParametersReadBackWhatWasSetAndZeroWhenUnknown) {
  Animation& anim = make();
  EXPECT_FALSE(anim.getBool("open"));
  EXPECT_EQ(anim.getInt("gear"), 0);
  EXPECT_EQ(anim.getFloat("speed"), 0.f);
  EXPECT_FALSE(anim.getTrigger("hit"));

  anim.setBool("open", true);
  anim.setInt("gear", 3);
  anim.setFloat("speed", 12.5f);
  anim.setTrigger("hit");
  EXPECT_TRUE(anim.getBool("open"));
  EXPECT_EQ(anim.getInt("gear"), 3);
  EXPECT_EQ(anim.getFloat("speed"), 12.5f);
  EXPECT_TRUE(anim.getTrigger("hit"));
  // "gear" was set to 3 as an int; asked for as a bool, the same name is still unknown and reads
  // false.
  EXPECT_FALSE(anim.getBool("gear"));  // kinds are separate
  world.frames(10);
  EXPECT_TRUE(anim.getTrigger("hit"));  // stays set until reset
  anim.resetTrigger("hit");
  EXPECT_FALSE(anim.getTrigger("hit"));
}

// The bindings go through the registry that registerUiOperations filled and end in the same
// setters as direct calls: the fill of 3 is clamped to 1.
TEST_F(AnimationTest, SceneBindingsReachUiOperationsByName) {
  Animation& anim = make();
  Text& label = world.createObject("label").attach<Text>();
  Image& bar = world.createObject("bar").attach<Image>();
  Button& button = world.createObject("button").attach<Button>();
  button.onClick().bind(anim, "setTrigger", {std::string("open")});
  button.onClick().bind(anim, "setFloat", {std::string("speed"), 2});  // an int is taken for a float
  button.onClick().bind(label, "setText", {std::string("Go!")});
  button.onClick().bind(bar, "setFillAmount", {3.f});
  button.click();
  EXPECT_TRUE(anim.getTrigger("open"));
  EXPECT_EQ(anim.getFloat("speed"), 2.f);
  EXPECT_EQ(label.text(), "Go!");
  EXPECT_EQ(bar.fillAmount(), 1.f);
  EXPECT_EQ(countLogs(LogLevel::Error), 0);
}

// A trigger tied to a clip is used up as it starts the clip, so it reads false straight away. One
// without a clip waits for resetTrigger.
TEST_F(AnimationTest, ATriggerWithAClipPlaysItAndIsTakenOthersStaySet) {
  Animation& anim = make();
  anim.playOnTrigger("Open", "open");
  anim.setTrigger("Open");
  EXPECT_TRUE(anim.isPlaying("open"));
  EXPECT_FALSE(anim.getTrigger("Open"));
  anim.setTrigger("Wave");
  EXPECT_TRUE(anim.getTrigger("Wave"));
}

// Event times become frame counts at 60 a second: 0 falls in the first frame, 0.5 s in frame 30
// and 1 s in frame 60, where the clip also ends. A finished clip sends nothing more.
TEST_F(AnimationTest, ClipEventsRunWhenThePlayingClipReachesThemAndNotWhenItIsCutShort) {
  Animation& anim = make();
  Recorder& rec = world.createObject("rec").attach<Recorder>(&journal);
  anim.addEvent("open", 0.f, &rec, "ping");
  anim.addEvent("open", 0.5f, &rec, "ping");
  anim.addEvent("open", 1.f, &rec, "ping");
  anim.addEvent("idle", 0.25f, &rec, "ping");
  anim.play("open");
  world.frame();
  EXPECT_EQ(journal.size(), 1u);  // the event at 0, on the first frame played
  world.frames(29);
  EXPECT_EQ(journal.size(), 2u);  // half a second in
  world.frames(30);
  EXPECT_EQ(journal.size(), 3u);  // the end
  world.frames(30);
  EXPECT_EQ(journal.size(), 3u);

  journal.clear();
  anim.play("open");
  world.frames(10);
  // After 10 frames "open" is at 0.17 s, with only its event at 0 sent. The 60 frames of "idle"
  // are two rounds, each passing 0.25 s once.
  anim.play("idle");  // the rest of "open" never comes
  world.frames(60);
  EXPECT_EQ(journal.size(), 1u + 2u);  // open's event at 0, then idle's once per half-second loop
}

}  // namespace
}  // namespace cd
