// What a page of `citydrive serve` sends: a player's touches, keys and tilt, one JSON object per
// WebSocket message. The parser is strict: a message that is not one of these, exactly, is refused
// with a reason, and the server closes that page's connection with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace cd::serve {

// The largest message a page sends; a longer one is refused before it is parsed.
inline constexpr std::size_t kMaxInputBytes = 512;

// A finger on the UI element `id` (an id from the layout): down, up, or a tap (down and up again
// on the element).
enum class Touch { Down, Up, Click };
struct TouchInput {
  Touch touch;
  uint64_t id;
};

// A finger dragging the element `id` (the steering wheel, a stick): it went down at the start,
// stands (x, y) screen pixels from there, and lets go at the end.
enum class DragPhase { Start, Move, End };
struct DragInput {
  DragPhase phase;
  uint64_t id;
  float x = 0, y = 0;
};

// A key of the desktop keyboard, by what it does.
enum class Key { Up, Down, Left, Right, Handbrake, Nitro, Door, Pause };
struct KeyInput {
  Key key;
  bool down;
};

// The phone's tilt, -1 (left) to 1 (right).
struct TiltInput {
  float value;
};

// The person closes the open full-screen ad `id` (an id from the frame's ads).
struct CloseAdInput {
  uint64_t id;
};

using PageInput = std::variant<TouchInput, DragInput, KeyInput, TiltInput, CloseAdInput>;

// One message's input, or nothing with `error` set to why it is refused ("not JSON", "unknown type
// 'x'", ...). Never throws.
std::optional<PageInput> parseInput(std::string_view message, std::string& error);

std::string_view toString(Key k);  // "up", "handbrake", ...

}  // namespace cd::serve
