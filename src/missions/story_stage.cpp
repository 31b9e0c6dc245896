/*
 * Runs a caption routine each time the stage is enabled and, independently of it, completes the
 * mission on the first accepted touch, so the player can finish before the caption has gone.
 */
#include "missions/story_stage.h"

#include "missions/challenges.h"
#include "missions/mission_manager.h"
#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {

void storyStage::enabled() {
  // Re-arms the trigger, so switching the stage off and on lets it complete again.
  done_ = false;
  startRoutine(opening());
}

Routine storyStage::opening() {
  co_await WaitSeconds{captionSeconds};
  MissionManager* mm = MissionManager::instance(world());
  if (!mm) co_return;
  int n = MissionCallManager::CurrentMission(world());
  if (n >= 0 && n < static_cast<int>(mm->Missions.size()))
    if (SceneObject* caption = mm->Missions[static_cast<std::size_t>(n)].StartingCallText.get())
      caption->setActive(false);
  mm->UpdateObjective();
}

// The player on foot or in one of the player's vehicles.
void storyStage::triggerEntered(Collider& other) {
  SceneObject& o = other.sceneObject();
  if (done_ || !(o.compareTag("Player") || playerCarMarker(o) || playerBikeMarker(o))) return;
  done_ = true;
  if (MissionManager* mm = MissionManager::instance(world())) mm->LevelCompleteFunction();
}

}  // namespace cd
