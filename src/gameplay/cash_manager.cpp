/*
 * Keeps the coin balance in the preference store and tells labels about changes made through
 * setCoins. The value is written before the subscribers run, so a callback that reads Coins gets
 * the new balance. A CashUpdate label subscribes while enabled and rewrites its text on each
 * notification. AnimateTextOnChange has no link to the wallet: it compares its label's text with
 * that of the frame before.
 */
#include "gameplay/cash_manager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "gameplay/keys.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

int addCoins(int balance, long long change) {
  // Bounding the change first keeps the 64-bit sum from overflowing. A balance of 2147483600 plus
  // 100 gives 2147483700, which the next line holds at 2147483647.
  const long long sum = static_cast<long long>(balance) + std::clamp<long long>(change, INT_MIN * 2LL, INT_MAX * 2LL);
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// --- CashManager

CashManager& CashManager::Instance(World& world) { return world.service<CashManager>(); }

int CashManager::Coins() const { return world_.prefs().getInt(std::string(keys::Coins), 0); }

void CashManager::setCoins(int v) {
  world_.prefs().setInt(std::string(keys::Coins), v);
  // Holding this pointer keeps the list alive when a callback replaces it. A subscriber removed
  // during the run is still called this once.
  std::shared_ptr<const List> snapshot = allCashUpdate_;
  for (const Entry& e : *snapshot) e.cb();
}

CashManager::CallbackId CashManager::subscribe(Callback cb) {
  auto next = std::make_shared<List>(*allCashUpdate_);
  CallbackId id = nextId_++;
  next->push_back({id, std::move(cb)});
  allCashUpdate_ = std::move(next);
  return id;
}

void CashManager::unsubscribe(CallbackId id) {
  auto next = std::make_shared<List>(*allCashUpdate_);
  std::erase_if(*next, [&](const Entry& e) { return e.id == id; });
  allCashUpdate_ = std::move(next);
}

// --- CashUpdate

void CashUpdate::created() { database = &CashManager::Instance(world()); }

void CashUpdate::enabled() {
  if (!Coins) return;
  Ref<CashUpdate> self(this);
  subscription_ = database->subscribe([self] {
    if (CashUpdate* c = self.get()) c->updateCash();
  });
}

void CashUpdate::disabled() {
  if (!Coins) return;
  database->unsubscribe(subscription_);
  subscription_ = 0;
}

void CashUpdate::firstFrame() { updateCash(); }

void CashUpdate::updateCash() {
  if (!Coins) return;
  if (Text* label = CoinsText.get()) label->setText(std::to_string(database->Coins()));
}

// --- AnimateTextOnChange

namespace {

// A decimal number, or 0 for a text that is not one.
double parseNumber(const std::string& s) {
  if (s.empty()) return 0;
  const char* begin = s.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // Trailing blanks are accepted but other trailing text is not: "250 " reads as 250, "250 m" as
  // 0.
  return (end == begin || *end != '\0') ? 0 : v;
}

}  // namespace

void AnimateTextOnChange::created() {
  text = component<Text>();
  anim = component<Animation>();
  if (Text* t = text.get()) {
    defColor = t->color();
    oldText = t->text();
  }
}

void AnimateTextOnChange::frame() {
  Text* label = text.get();
  if (!label) return;
  // During the first game second the label's text and colour are taken as the baseline, so filling
  // in the starting balance causes no pulse.
  if (world().time().gameTime < 1.0) {
    defColor = label->color();
    oldText = label->text();
    return;
  }
  const std::string current = label->text();
  Animation* a = anim.get();
  bool playing = a && a->isPlaying();
  if (current != oldText) {
    if (a && !playing) a->play();
    if (changeColorToRedOnLowerValue) {
      if (parseNumber(current) < parseNumber(oldText)) label->setColor(Color(1, 0, 0, 1));
    } else if (changeColorOnChange) {
      label->setColor(color);
    }
  } else if (!playing && !permanent) {
    // Covers a share of the remaining way: a 0.02 s frame moves 20 %, and one of 0.1 s or longer
    // lands on defColor at once.
    float t = clamp01(world().time().frameTime * 10.f);
    label->setColor(Color::lerp(label->color(), defColor, t));
  }
  oldText = current;
}

}  // namespace cd
