/*
 * Turns one JSON message from a page into a typed PageInput, or into nothing with a reason in
 * `error`. parseInput checks length, syntax and shape, then reads `type` and branches to the
 * fields that type needs. Fields checks the kind and range of a value as it reads it, keeps the
 * first reason for refusal and counts what it accepted. done() ends each successful branch by
 * comparing that count with the object's size, so extra fields refuse a message that is otherwise
 * good.
 */
#include "serve_input.h"

#include <array>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

namespace cd::serve {

namespace {

using Json = nlohmann::json;

// Serves both parseInput and toString. A Key added to the enum needs a row here and a larger array
// size; without it toString gives an empty text and the page's word for it is refused.
constexpr std::array<std::pair<Key, std::string_view>, 8> kKeys{{{Key::Up, "up"},
                                                                  {Key::Down, "down"},
                                                                  {Key::Left, "left"},
                                                                  {Key::Right, "right"},
                                                                  {Key::Handbrake, "handbrake"},
                                                                  {Key::Nitro, "nitro"},
                                                                  {Key::Door, "door"},
                                                                  {Key::Pause, "pause"}}};

// Reads the fields of one message, each once, and refuses any other field.
class Fields {
 public:
  // Keeps references to the message and the error text, so both must outlive it.
  Fields(const Json& j, std::string& error) : j_(j), error_(error) {}

  bool has(const char* name) const { return j_.contains(name); }

  std::optional<uint64_t> id(const char* name) {
    const Json* v = field(name);
    if (!v) return std::nullopt;
    // Whole numbers from 0 up pass; -1, 7.0 and "7" are refused, so an id is not rounded or
    // wrapped.
    if (!v->is_number_unsigned()) return refuse(std::string(name) + ": not an id");
    ++read_;
    return v->get<uint64_t>();
  }
  std::optional<float> number(const char* name, float lo, float hi) {
    const Json* v = field(name);
    if (!v) return std::nullopt;
    if (!v->is_number()) return refuse(std::string(name) + ": not a number");
    double d = v->get<double>();
    // Both bounds are allowed. The test is made on the double, before narrowing: a tilt of
    // 1.00000001 is refused here, where as a float it would have become exactly 1 and passed.
    if (!std::isfinite(d) || d < lo || d > hi)
      return refuse(std::string(name) + ": out of range");
    ++read_;
    return static_cast<float>(d);
  }
  std::optional<bool> flag(const char* name) {
    const Json* v = field(name);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) return refuse(std::string(name) + ": not true or false");
    ++read_;
    return v->get<bool>();
  }
  std::optional<std::string> word(const char* name) {
    const Json* v = field(name);
    if (!v) return std::nullopt;
    if (!v->is_string()) return refuse(std::string(name) + ": not a string");
    ++read_;
    return v->get<std::string>();
  }
  // Every field was read: "type" and the type's own.
  bool complete() {
    // Counting is enough because a branch reads each name once. For
    // {"type":"tilt","value":0.5,"x":1} two fields were read and the object holds three, so it is
    // refused.
    if (read_ == j_.size()) return true;
    error_ = "unexpected fields";
    return false;
  }

 private:
  const Json* field(const char* name) {
    auto it = j_.find(name);
    if (it == j_.end()) {
      // An earlier reason stands: a drag reads four fields before testing them, and `error` names
      // the first that failed.
      if (error_.empty()) error_ = std::string("missing ") + name;
      return nullptr;
    }
    return &*it;
  }
  std::nullopt_t refuse(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return std::nullopt;
  }
  const Json& j_;
  std::string& error_;
  std::size_t read_ = 0;
};

template <class T>
std::optional<PageInput> done(Fields& f, T input) {
  if (!f.complete()) return std::nullopt;
  return PageInput(input);
}

// A screen is 1920 pixels wide: a drag stays well within a few screens of its start.
constexpr float kMaxDrag = 10000;

}  // namespace

std::string_view toString(Key k) {
  for (const auto& [key, name] : kKeys)
    if (key == k) return name;
  return "";
}

std::optional<PageInput> parseInput(std::string_view message, std::string& error) {
  error.clear();
  if (message.size() > kMaxInputBytes) {
    error = "message too long";
    return std::nullopt;
  }
  // With exceptions turned off, bad syntax gives a discarded value, tested next, instead of a
  // throw.
  Json j = Json::parse(message, nullptr, false);
  if (j.is_discarded()) {
    error = "not JSON";
    return std::nullopt;
  }
  if (!j.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  Fields f(j, error);
  std::optional<std::string> type = f.word("type");
  if (!type) return std::nullopt;
  if (*type == "down" || *type == "up" || *type == "click") {
    std::optional<uint64_t> id = f.id("id");
    if (!id) return std::nullopt;
    Touch t = *type == "down" ? Touch::Down : *type == "up" ? Touch::Up : Touch::Click;
    return done(f, TouchInput{t, *id});
  }
  if (*type == "drag") {
    std::optional<std::string> phase = f.word("phase");
    std::optional<uint64_t> id = f.id("id");
    std::optional<float> x = f.number("x", -kMaxDrag, kMaxDrag);
    std::optional<float> y = f.number("y", -kMaxDrag, kMaxDrag);
    if (!phase || !id || !x || !y) return std::nullopt;
    DragPhase p;
    if (*phase == "start") {
      p = DragPhase::Start;
    } else if (*phase == "move") {
      p = DragPhase::Move;
    } else if (*phase == "end") {
      p = DragPhase::End;
    } else {
      // The four fields were read without a refusal, so `error` is still empty and is set
      // directly.
      error = "phase: not start, move or end";
      return std::nullopt;
    }
    return done(f, DragInput{p, *id, *x, *y});
  }
  if (*type == "key") {
    std::optional<std::string> name = f.word("key");
    std::optional<bool> down = f.flag("down");
    if (!name || !down) return std::nullopt;
    for (const auto& [key, keyName] : kKeys)
      if (keyName == *name) return done(f, KeyInput{key, *down});
    error = "key: unknown key";
    return std::nullopt;
  }
  if (*type == "tilt") {
    std::optional<float> v = f.number("value", -1, 1);
    if (!v) return std::nullopt;
    return done(f, TiltInput{*v});
  }
  if (*type == "close-ad") {
    std::optional<uint64_t> id = f.id("id");
    if (!id) return std::nullopt;
    return done(f, CloseAdInput{*id});
  }
  error = "unknown type";
  return std::nullopt;
}

}  // namespace cd::serve
