// What a run reports, in order: analytics events, log lines, scene loads, time-scale changes, ad
// lifecycle, preference writes. The play command prints these; tests read them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace cd {

enum class OutputKind { Event, Log, Scene, TimeScale, Ad, Pref };
enum class LogLevel { Info, Warning, Error };

const char* toString(OutputKind k);
const char* toString(LogLevel l);

using FieldValue = std::variant<int64_t, double, bool, std::string>;
struct Field {
  std::string key;
  FieldValue value;
};

struct OutputRecord {
  explicit OutputRecord(OutputKind k) : kind(k) {}
  OutputKind kind;
  double t = 0;            // the run's real time, seconds
  std::string name;        // event name, scene name, pref key, ad action
  std::string text;        // log text
  LogLevel level = LogLevel::Info;
  std::vector<Field> fields;  // event parameters and other details, in order

  const Field* field(std::string_view key) const {
    for (const Field& f : fields)
      if (f.key == key) return &f;
    return nullptr;
  }
};

class Output {
 public:
  using Listener = std::function<void(const OutputRecord&)>;
  explicit Output(std::function<double()> now) : now_(std::move(now)) {}

  void addListener(Listener l) { listeners_.push_back(std::move(l)); }
  void emit(OutputRecord r) {
    r.t = now_();
    for (const Listener& l : listeners_) l(r);
  }

 private:
  std::function<double()> now_;
  std::vector<Listener> listeners_;
};

// The engine's log.
class Log {
 public:
  explicit Log(Output& out) : out_(out) {}
  void info(std::string text) { write(LogLevel::Info, std::move(text)); }
  void warning(std::string text) { write(LogLevel::Warning, std::move(text)); }
  void error(std::string text) { write(LogLevel::Error, std::move(text)); }
  void write(LogLevel level, std::string text) {
    OutputRecord r{OutputKind::Log};
    r.level = level;
    r.text = std::move(text);
    out_.emit(std::move(r));
  }

 private:
  Output& out_;
};

// The analytics transport: an event name with optional named int parameters.
class Analytics {
 public:
  explicit Analytics(Output& out) : out_(out) {}
  void logEvent(std::string name, std::vector<std::pair<std::string, int>> params = {}) {
    OutputRecord r{OutputKind::Event};
    r.name = std::move(name);
    for (auto& [k, v] : params) r.fields.push_back({std::move(k), int64_t{v}});
    out_.emit(std::move(r));
  }

 private:
  Output& out_;
};

}  // namespace cd
