#include "platform/packages/engine_sound.h"

#include <gtest/gtest.h>

#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {
namespace {

class EngineSoundTest : public ::testing::Test {
 protected:
  // A car as a scene builds it: engine sound and its loop on the body, maybe a listener below.
  EngineSound& car(bool ownListener, Vector3 at = {}) {
    SceneObject& o = world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& body = w.createObject("car");
      body.transform().setPosition(at);
      AudioSource& loop = body.attach<AudioSource>();
      loop.setClip("engine", 2.f);
      body.attach<EngineSound>();
      if (ownListener) w.createObject("ears", &body).attach<AudioListener>();
      return body;
    });
    return *o.component<EngineSound>();
  }

  World world;
};

TEST_F(EngineSoundTest, PitchAndVolumeFollowTheInputs) {
  EngineSound& sound = car(true);
  struct Case {
    float rpm, throttle, speed;
    float pitch, volume;
  };
  const Case cases[] = {
      {800, 0, 0, 0.6f, 0.35f},          // idle
      {0, 0, 0, 0.6f, 0.35f},            // below idle holds the idle pitch
      {3900, 0.5f, 0, 1.35f, 0.675f},    // half way
      {7000, 1, 200, 2.1f, 1.f},         // flat out (volume capped)
      {-7000, 2, -100, 2.1f, 1.f},       // reversing: magnitudes; throttle clamped
      {800, 0, 100, 0.6f, 0.425f},       // coasting adds road noise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rpm << " rpm, throttle " << c.throttle << ", " << c.speed << " km/h");
    sound.setInputs(c.rpm, c.throttle, c.speed);
    world.frame();
    EXPECT_NEAR(sound.pitch(), c.pitch, 1e-4f);
    EXPECT_NEAR(sound.volume(), c.volume, 1e-4f);
    // The engine loop on the car takes them.
    AudioSource& loop = *sound.component<AudioSource>();
    EXPECT_NEAR(loop.pitch(), c.pitch, 1e-4f);
    EXPECT_NEAR(loop.volume(), c.volume, 1e-4f);
    EXPECT_TRUE(loop.isPlaying());
    EXPECT_TRUE(loop.loop());
  }
}

TEST_F(EngineSoundTest, ACarWithoutAListenerOfItsOwnIsHeardThroughTheOneItIsGiven) {
  EngineSound& own = car(true);
  EngineSound& bare = car(false, {50, 0, 0});
  EXPECT_TRUE(own.hasOwnListener());
  EXPECT_NE(own.listener(), nullptr);
  EXPECT_FALSE(bare.hasOwnListener());
  EXPECT_EQ(bare.listener(), nullptr);

  bare.setInputs(800, 0, 0);
  world.frame();
  EXPECT_GT(bare.volume(), 0.f);
  EXPECT_EQ(bare.audibleVolume(), 0.f) << "no listener, nothing heard";

  // The car rig's listener, standing 50 m from the bare car.
  AudioListener& rig = world.createObject("torqAudioListener").attach<AudioListener>();
  if (!bare.listener()) bare.setListener(&rig);
  world.frame();
  float expected = 0.35f * (150.f - 50.f) / (150.f - 5.f);
  EXPECT_NEAR(bare.audibleVolume(), expected, 1e-4f);

  rig.sceneObject().setActive(false);  // the car rig is put away while on foot
  world.frame();
  EXPECT_EQ(bare.audibleVolume(), 0.f);
  rig.sceneObject().setActive(true);

  AudioListener::setVolume(world, 0.5f);
  world.frame();
  EXPECT_NEAR(bare.audibleVolume(), expected * 0.5f, 1e-4f);
  AudioListener::setPause(world, true);
  world.frame();
  EXPECT_EQ(bare.audibleVolume(), 0.f);
}

TEST_F(EngineSoundTest, DisablingStopsTheLoopAndDestroyedListenerIsForgotten) {
  EngineSound& sound = car(false);
  AudioListener& rig = world.createObject("rig").attach<AudioListener>();
  sound.setListener(&rig);
  world.frame();
  EXPECT_GT(sound.audibleVolume(), 0.f);

  sound.sceneObject().setActive(false);  // the water volume deactivates the car's audio
  EXPECT_FALSE(sound.component<AudioSource>()->isPlaying());
  EXPECT_EQ(sound.audibleVolume(), 0.f);
  sound.sceneObject().setActive(true);
  EXPECT_TRUE(sound.component<AudioSource>()->isPlaying());

  world.destroy(rig.sceneObject());
  world.frames(2);  // gone at the end of the first
  EXPECT_EQ(sound.listener(), nullptr);
  EXPECT_EQ(sound.audibleVolume(), 0.f);
}

}  // namespace
}  // namespace cd
