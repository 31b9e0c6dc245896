#include "platform/preferences.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file-backed store in a fresh temporary directory, removed afterwards.
class BenchStore {
 public:
  explicit BenchStore(benchmark::State& state) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/prefs_bench_XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      state.SkipWithError("mkdtemp failed");
      return;
    }
    dir_ = tmpl;
    std::string error;
    prefs_ = cd::Preferences::open((dir_ / "prefs.db").string(), error);
    if (!prefs_) state.SkipWithError(error.c_str());
  }
  ~BenchStore() {
    prefs_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  cd::Preferences* get() { return prefs_.get(); }

 private:
  fs::path dir_;
  std::unique_ptr<cd::Preferences> prefs_;
};

// One write committed per frame: the common case of a setting changed during play.
void BM_PrefsIntWrite(benchmark::State& state) {
  BenchStore store(state);
  cd::Preferences* p = store.get();
  if (!p) return;
  int i = 0;
  for (auto _ : state) {
    p->setInt("bench.key", i++);
    p->endFrame();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsIntWrite);

// A frame that writes many keys still commits once; reported per write.
void BM_PrefsIntWriteBatched(benchmark::State& state) {
  constexpr int kWritesPerFrame = 100;
  BenchStore store(state);
  cd::Preferences* p = store.get();
  if (!p) return;
  std::string keys[kWritesPerFrame];
  for (int k = 0; k < kWritesPerFrame; ++k) keys[k] = "bench.key" + std::to_string(k);
  int i = 0;
  for (auto _ : state) {
    for (int k = 0; k < kWritesPerFrame; ++k) p->setInt(keys[k], i++);
    p->endFrame();
  }
  const auto writes = static_cast<double>(state.iterations()) * kWritesPerFrame;
  state.SetItemsProcessed(static_cast<std::int64_t>(writes));
  state.counters["per_write"] =
      benchmark::Counter(writes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrefsIntWriteBatched);

// An explicit flush: committed at once, synced to disk at most once per host second.
void BM_PrefsIntWriteAndFlush(benchmark::State& state) {
  BenchStore store(state);
  cd::Preferences* p = store.get();
  if (!p) return;
  int i = 0;
  for (auto _ : state) {
    p->setInt("bench.key", i++);
    p->save();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsIntWriteAndFlush);

}  // namespace
