/*
 * Checks camera selection, renderer visibility and audio playback by driving a real world frame by
 * frame and reading the components' state back. Each test gets a fresh fixture with its own
 * operation registry, world and list of captured log records. Game time moves only when a test
 * runs frames, at 60 per second, so clip lengths translate into exact frame counts. Sources come
 * from a helper that configures them before the world brings them to life.
 */
#include "platform/presentation.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/world.h"

namespace cd {
namespace {

class PresentationTest : public ::testing::Test {
 protected:
  PresentationTest() : world(makeConfig()) {
    // Keeps only log records, so tests can count warnings without other kinds of output getting in
    // the way.
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Log) logs.push_back(r);
    });
  }
  WorldConfig makeConfig() {
    // Operations must be registered before a button can bind one by name, as the one-shot test
    // does with "playOneShot".
    registerPresentationOperations(registry);
    return WorldConfig{60, 1, &registry};
  }
  // A source built the way a scene builds it: set up before its hooks run.
  AudioSource& source(const std::string& clip, float length, bool loop = false, bool playOnAwake = false) {
    SceneObject& o = world.buildCopy([&](World& w) -> SceneObject& {
      // The settings are made inside the builder because play-on-awake is acted on when the object
      // comes alive; setting it on the returned source would miss the first enable.
      SceneObject& g = w.createObject("speaker");
      AudioSource& s = g.attach<AudioSource>();
      s.setClip(clip, length);
      s.setLoop(loop);
      s.setPlayOnAwake(playOnAwake);
      return g;
    });
    return *o.component<AudioSource>();
  }

  std::vector<OutputRecord> logs;
  // Must stay declared above world: members are built in declaration order, and makeConfig fills
  // this registry and passes its address while world is being constructed. Destruction runs in
  // reverse, so the registry and the logs outlive the world that refers to them.
  OperationRegistry registry;
  World world;
};

// --- Camera

TEST_F(PresentationTest, MainCameraIsTheFirstActiveEnabledOneTaggedMainCamera) {
  EXPECT_EQ(Camera::main(world), nullptr);
  world.createObject("untagged").attach<Camera>();
  EXPECT_EQ(Camera::main(world), nullptr);

  auto tagged = [&](const char* name) -> Camera& {
    SceneObject& o = world.createObject(name);
    o.setTag("MainCamera");
    return o.attach<Camera>();
  };
  Camera& first = tagged("first");
  Camera& second = tagged("second");
  EXPECT_EQ(Camera::main(world), &first);
  first.setEnabled(false);
  EXPECT_EQ(Camera::main(world), &second);
  first.setEnabled(true);
  first.sceneObject().setActive(false);
  EXPECT_EQ(Camera::main(world), &second);
  // The first camera is still inactive here, so once the second is gone no candidate remains and
  // the lookup gives null.
  world.destroy(second.sceneObject());
  world.frame();
  EXPECT_EQ(Camera::main(world), nullptr);
}

TEST_F(PresentationTest, LayerCullDistanceFallsBackToTheFarPlane) {
  Camera& cam = world.createObject("cam").attach<Camera>();
  EXPECT_EQ(cam.fieldOfView(), 60.f);
  EXPECT_EQ(cam.farClipPlane(), 1000.f);
  std::array<float, Camera::kLayers> d{};
  // Entries left at zero mean the layer has no distance of its own. The far plane is changed after
  // the array is set, and layer 0 then reports 800, so the fallback follows the current far plane.
  // Layer numbers outside the array get it too.
  d[8] = 150.f;
  cam.setLayerCullDistances(d);
  cam.setFarClipPlane(800.f);
  EXPECT_EQ(cam.cullDistance(8), 150.f);
  EXPECT_EQ(cam.cullDistance(0), 800.f);
  EXPECT_EQ(cam.cullDistance(31), 800.f);
  EXPECT_EQ(cam.cullDistance(32), 800.f);
  EXPECT_EQ(cam.cullDistance(-1), 800.f);
}

// --- AudioSource

TEST_F(PresentationTest, ARendererIsVisibleInsideAnActiveCamerasViewWithinItsLayersDrawDistance) {
  SceneObject& eye = world.createObject("Eye");
  Camera& cam = eye.attach<Camera>();
  cam.setFieldOfView(60);
  SceneObject& thing = world.createObject("Thing");
  Renderer& r = thing.attach<Renderer>();
  struct Case {
    Vector3 at;
    // With a 60 degree vertical view, the half-width at depth 10 is 10 * tan(30) * 16/9, about
    // 10.3. A centre at 11 is slightly outside that yet still counts as visible, so the test
    // allows for some extent around the position; 13 is too far out.
    bool visible;
  } cases[] = {{{0, 0, 10}, true},        {{0, 0, -10}, false},  // ahead, behind
               {{13, 0, 10}, false},      {{11, 0, 10}, true},   // past the side, at the side (16:9 wide)
               {{0, 0, 999}, true},       {{0, 0, 1002}, false}};  // the far plane
  for (const Case& c : cases) {
    thing.transform().setPosition(c.at);
    EXPECT_EQ(r.isVisible(), c.visible) << c.at.x << " " << c.at.z;
  }
  thing.transform().setPosition({0, 0, 50});
  std::array<float, Camera::kLayers> d{};
  d[thing.layer()] = 40;
  cam.setLayerCullDistances(d);
  EXPECT_FALSE(r.isVisible());
  // Each cause of hiding is undone before the next is tried, so every false result has a single
  // reason: first the 40 unit limit against a distance of 50, then the mask without bit 0, then
  // the inactive camera.
  d[thing.layer()] = 0;
  cam.setLayerCullDistances(d);
  cam.setCullingMask(~1u);
  EXPECT_FALSE(r.isVisible());
  cam.setCullingMask(~0u);
  eye.setActive(false);
  EXPECT_FALSE(r.isVisible());  // no active camera
}

TEST_F(PresentationTest, SourcePlaysForTheClipLengthOfGameTime) {
  AudioSource& s = source("horn", 0.5f);
  s.play();
  EXPECT_TRUE(s.isPlaying());
  // Half a second at 60 frames per second is 30 frames: still playing after 29, finished on the
  // 30th.
  world.frames(29);
  EXPECT_TRUE(s.isPlaying());
  world.frame();
  EXPECT_FALSE(s.isPlaying());

  s.play();
  // A pace of zero stops game time, so 300 frames use up none of the clip and it still needs its
  // full 30 afterwards.
  world.pace().open({"paused", 0.f});
  world.frames(300);
  EXPECT_TRUE(s.isPlaying());
  world.pace().closeAll();
  world.frames(30);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.playCount(), 2);
}

TEST_F(PresentationTest, ZeroLengthClipEndsInTheNextFrameAndLoopingPlaysOn) {
  AudioSource& blip = source("blip", 0.f);
  blip.play();
  EXPECT_TRUE(blip.isPlaying());
  world.frame();
  EXPECT_FALSE(blip.isPlaying());

  AudioSource& engine = source("engine", 0.5f, true);
  engine.play();
  // 600 frames are ten seconds, or twenty laps of the clip, so the time must wrap to stay below
  // 0.5.
  world.frames(600);
  EXPECT_TRUE(engine.isPlaying());
  EXPECT_LT(engine.time(), 0.5f);
  engine.stop();
  EXPECT_FALSE(engine.isPlaying());
  EXPECT_EQ(engine.playCount(), 1);  // a loop is one play
}

TEST_F(PresentationTest, PauseHoldsThePlaceAndListenerPauseFreezesAllButExemptSources) {
  AudioSource& s = source("music", 1.f);
  s.play();
  world.frames(30);
  s.pause();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_TRUE(s.isPaused());
  // Frames spent paused don't count: 30 before and 30 after add up to the one second clip.
  world.frames(120);
  s.unPause();
  EXPECT_TRUE(s.isPlaying());
  EXPECT_FLOAT_EQ(s.time(), 0.5f);
  world.frames(30);
  EXPECT_FALSE(s.isPlaying());

  AudioSource& menu = source("menu", 1.f);
  menu.setIgnoreListenerPause(true);
  s.play();
  menu.play();
  AudioListener::setPause(world, true);
  world.frames(60);
  // Unlike pause(), a listener pause leaves isPlaying true while the position stands still. The
  // exempt source runs through its 60 frames and ends meanwhile.
  EXPECT_TRUE(s.isPlaying());
  EXPECT_FALSE(menu.isPlaying());
  AudioListener::setPause(world, false);
  world.frames(60);
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(PresentationTest, PlayOnAwakePlaysOnEachEnableAndDisableStops) {
  AudioSource& s = source("wind", 2.f, false, true);
  EXPECT_TRUE(s.isPlaying());
  s.sceneObject().setActive(false);
  EXPECT_FALSE(s.isPlaying());
  s.sceneObject().setActive(true);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_EQ(s.playCount("wind"), 2);

  AudioSource& quiet = source("wind", 2.f);
  EXPECT_FALSE(quiet.isPlaying());
}

TEST_F(PresentationTest, DisabledSourceWarnsAndPlaysNothing) {
  AudioSource& s = source("horn", 1.f);
  s.setEnabled(false);
  s.play();
  s.playOneShot("click");
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.playCount(), 0);
  // One warning for each refused call. The assert stops the test here if the count differs, since
  // the lines below index into the list.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].level, LogLevel::Warning);
  EXPECT_NE(logs[0].text.find("speaker"), std::string::npos);

  AudioSource& noClip = source("", 1.f);
  noClip.play();
  EXPECT_FALSE(noClip.isPlaying());
  EXPECT_EQ(noClip.playCount(), 0);
}

TEST_F(PresentationTest, OneShotsAreCountedPerClipWithoutMakingTheSourcePlay) {
  AudioSource& s = source("music", 10.f);
  Button& button = world.createObject("button").attach<Button>();
  button.onClick().bind(s, "playOneShot", {std::string("click")});
  button.click();
  button.click();
  EXPECT_FALSE(s.isPlaying());
  // The total includes one-shots, but isPlaying and the count for "music" follow only the source's
  // own clip.
  EXPECT_EQ(s.playCount(), 2);
  EXPECT_EQ(s.playCount("click"), 2);
  EXPECT_EQ(s.playCount("music"), 0);
  EXPECT_EQ(s.lastPlayed(), "click");
  s.play();
  EXPECT_EQ(s.playCount(), 3);
  EXPECT_EQ(s.lastPlayed(), "music");
}

TEST_F(PresentationTest, ClipByNameTakesItsLengthFromTheWorldsTable) {
  world.service<AudioClips>().add("crash", 0.25f);
  AudioSource& s = source("", 0.f);
  s.setClip("crash");
  EXPECT_EQ(s.clipLength(), 0.25f);
  s.play();
  // 0.25 seconds are 15 frames, so the clip lasts through the 14th and ends on the next.
  world.frames(14);
  EXPECT_TRUE(s.isPlaying());
  world.frame();
  EXPECT_FALSE(s.isPlaying());

  s.setClip("unlisted");  // no length known: ends at once rather than playing forever
  s.play();
  world.frame();
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(PresentationTest, VolumesAreClampedAndTheListenerVolumeIsPerWorld) {
  AudioSource& s = source("music", 10.f);
  s.setVolume(1.5f);
  EXPECT_EQ(s.volume(), 1.f);
  s.setVolume(-1.f);
  EXPECT_EQ(s.volume(), 0.f);
  s.setVolume(0.8f);
  EXPECT_EQ(s.audibleVolume(), 0.f);  // not playing
  s.play();
  AudioListener::setVolume(world, 0.5f);
  // The audible volume is the source's times the listener's, 0.8 * 0.5 = 0.4, and drops to zero
  // when the source is muted or not playing.
  EXPECT_FLOAT_EQ(s.audibleVolume(), 0.4f);
  s.setMute(true);
  EXPECT_EQ(s.audibleVolume(), 0.f);

  AudioListener::setVolume(world, 7.f);
  EXPECT_EQ(AudioListener::volume(world), 1.f);
  AudioListener::setPause(world, true);
  World other;
  EXPECT_EQ(AudioListener::volume(other), 1.f);
  EXPECT_FALSE(AudioListener::pause(other));
}

}  // namespace
}  // namespace cd
