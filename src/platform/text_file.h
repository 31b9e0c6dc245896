// Reading a whole file the run was given (a script, a settings file).
#pragma once

#include <optional>
#include <string>

namespace cd {

// The file's bytes, or nothing with `reason` set to why it could not be read.
std::optional<std::string> readTextFile(const std::string& path, std::string& reason);

}  // namespace cd
