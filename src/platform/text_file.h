// Reading a whole file the run was given (a script, a settings file).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cd {

// Largest input files read: a script, and a JSON settings file (--ads, --remote-config).
inline constexpr std::size_t kMaxScriptBytes = 4u << 20;    // 4 MiB
inline constexpr std::size_t kMaxSettingsBytes = 1u << 20;  // 1 MiB

// The bytes of a regular file of at most `maxBytes`, or nothing with `reason` set to why it could
// not be read. Anything else (a directory, a FIFO, a device such as /dev/zero) is refused without
// reading it, so no input can hang the run or fill its memory.
std::optional<std::string> readTextFile(const std::string& path, std::size_t maxBytes, std::string& reason);

// The offset of the first byte that does not belong to well-formed UTF-8 (overlong forms,
// surrogates and code points past U+10FFFF count as malformed), or npos when all of it is.
std::size_t firstInvalidUtf8(std::string_view text);

// `text` with every control character shown as an escape (\n, \r, \t, \xHH), so a message built
// from input stays on one line and cannot move the terminal's cursor.
std::string escapeControls(std::string_view text);

}  // namespace cd
