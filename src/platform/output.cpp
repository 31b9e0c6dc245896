/*
 * Gives output kinds and log levels their fixed lowercase names; neither switch has a default, and
 * a value outside the enumerators falls through to a question mark.
 */
#include "platform/output.h"

namespace cd {

const char* toString(OutputKind k) {
  switch (k) {
    case OutputKind::Event: return "event";
    case OutputKind::Log: return "log";
    case OutputKind::Scene: return "scene";
    case OutputKind::TimeScale: return "timescale";
    case OutputKind::Ad: return "ad";
    case OutputKind::Pref: return "pref";
  }
  return "?";
}

const char* toString(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

}  // namespace cd
