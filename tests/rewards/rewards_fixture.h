// The main menu on a wall clock of the test's choosing, for the calendar and the wheel.
#pragma once

#include <memory>
#include <string>

#include "frontend/frontend_fixture.h"
#include "gameplay/cash_manager.h"
#include "platform/ui.h"
#include "platform/wall_clock.h"

namespace cd::testing {

class MenuRewards : public FrontEnd {
 protected:
  // Starts the main menu past the start-up scenes with the device's clock at `iso`.
  void openMenuAt(const std::string& iso = "2026-12-23T18:00:00+01:00") {
    makeWorld();
    std::optional<WallClock> clock = WallClock::fromIso(iso, 0);
    ASSERT_TRUE(clock.has_value()) << iso;
    world->setClock(std::make_unique<WallClock>(*clock));
    world->withHooksHeld([&] { world->scenes().handOver()(*world); });
    world->startScene(world->scenes().indexOf("MainMenu"));
    play(1);  // the ads are loaded
  }
  // The menu built afresh on the same store and clock, as on the next visit or run.
  void reopenMenu() { goTo("MainMenu"); }
  void advance(double seconds) { world->clock().advance(seconds); }
  int coins() const { return CashManager::Instance(*world).Coins(); }
  std::string text(const std::string& path) const {
    SceneObject* o = world->findPath(path);
    Text* t = o ? o->component<Text>() : nullptr;
    return t ? t->text() : "<no label at " + path + ">";
  }
  bool textShown(const std::string& path) const {
    SceneObject* o = world->findPath(path);
    Text* t = o ? o->component<Text>() : nullptr;
    return t && t->activeAndEnabled();
  }
};

}  // namespace cd::testing
