// The coin wallet and the labels that show and animate it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"

namespace cd {

class World;
class Text;
class Animation;

// `balance` after `change`, held to the range of an int: the stored balance is always an int, and
// none wraps around to a negative one. At the cap a player sees 2147483647 coins, and whatever is
// won there adds nothing; spending takes coins off as usual. Every writer of coins goes through it.
int addCoins(int balance, long long change);

// The wallet over the stored "Coins". One per simulation, made the first time it is asked for.
class CashManager {
 public:
  using Callback = std::function<void()>;
  using CallbackId = uint64_t;

  explicit CashManager(World& world) : world_(world) {}
  static CashManager& Instance(World& world);

  int Coins() const;
  // Stores the balance, then calls every subscriber once, in subscription order. No clamping.
  void setCoins(int v);

  // allCashUpdate. A notification calls the list as it stood when it began, so callbacks may
  // subscribe and unsubscribe while it runs.
  CallbackId subscribe(Callback cb);
  void unsubscribe(CallbackId id);
  std::size_t subscriberCount() const { return allCashUpdate_->size(); }

 private:
  struct Entry {
    CallbackId id;
    Callback cb;
  };
  using List = std::vector<Entry>;
  World& world_;
  // Replaced, never edited, so a running notification keeps its snapshot.
  std::shared_ptr<const List> allCashUpdate_ = std::make_shared<const List>();
  CallbackId nextId_ = 1;
};

// A coin label: shows the balance and follows the wallet's notifications while enabled.
class CashUpdate : public Component {
  CD_COMPONENT(CashUpdate)
 public:
  Ref<Text> CoinsText;
  bool Coins = false;
  CashManager* database = nullptr;

  void updateCash();

 protected:
  void created() override;
  void enabled() override;
  void disabled() override;
  void firstFrame() override;

 private:
  CashManager::CallbackId subscription_ = 0;
};

// Pulses a label whenever its text changes, tinting it as the scene asks.
class AnimateTextOnChange : public Component {
  CD_COMPONENT(AnimateTextOnChange)
 public:
  Ref<Text> text;
  Ref<Animation> anim;
  bool changeColorOnChange = false;
  bool changeColorToRedOnLowerValue = false;
  bool permanent = false;
  Color color;
  Color defColor;
  std::string oldText;

 protected:
  void created() override;
  void frame() override;
};

}  // namespace cd
