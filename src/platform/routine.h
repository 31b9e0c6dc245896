// Timed routines as C++20 coroutines, and the scheduler that resumes them.
//
//   Routine blink() {
//     co_await WaitSeconds{1.f};      // game time: frozen at time scale 0
//     co_await WaitRealSeconds{0.5f};  // real time
//     co_await NextFrame{};
//   }
//   startRoutine(blink());
//
// A routine belongs to the component that started it. Every wake-up goes through the scheduler's
// loop (no symmetric transfer): a debug build of g++ 12 runs out of stack after some tens of
// thousands of back-to-back transfers. Also keep `co_await` and a capturing lambda out of one
// expression: g++ 12 double-frees the lambda's captures there.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

namespace cd {

class Scheduler;
class Component;

// Identifies one started routine; stays valid as a value after the routine ends.
struct RoutineHandle {
  uint32_t slot = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

class Routine {
 public:
  struct promise_type {
    Scheduler* scheduler = nullptr;
    uint32_t slot = 0;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }  // the game logic throws nothing
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  // Awaiting a routine runs it as a child of the awaiting one and resumes the parent when it ends.
  struct ChildAwaiter {
    Routine& child;
    bool await_ready() const noexcept { return !child.h_ || child.h_.done(); }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
  };
  ChildAwaiter operator co_await() & { return {*this}; }
  ChildAwaiter operator co_await() && { return {*this}; }

  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitRealSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Clocks the scheduler reads; sampled once per frame by the world.
struct SchedulerClock {
  double gameTime = 0;
  double realTime = 0;
  uint64_t frame = 0;
};

// Resumes routines and fires delayed calls. Waits are kept in binary heaps keyed by due time, so a
// frame costs what is due, not what is waiting.
class Scheduler {
 public:
  explicit Scheduler(const SchedulerClock& clock) : clock_(clock) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;

  // Starts `routine` for `owner` and runs it up to its first wait.
  RoutineHandle start(Routine routine, Component* owner);
  // The same in two steps, so the owner knows the handle before the first step runs.
  RoutineHandle create(Routine routine, Component* owner);
  void run(RoutineHandle h);
  // Ends a routine (and the children it awaits). A routine that ends itself finishes its current
  // step and is not resumed again.
  void stop(RoutineHandle h);
  bool running(RoutineHandle h) const;

  // Runs everything due this frame, in the order it was scheduled.
  void runDue();

  std::size_t waitingCount() const { return liveCount_; }

  // Delayed calls: `fn()` after `delay` game seconds, repeating every `interval` when
  // interval > 0. Returns an id for cancel().
  uint64_t schedule(double delay, double interval, std::function<void()> fn);
  void cancel(uint64_t id);
  bool scheduled(uint64_t id) const;

 private:
  friend struct WaitSeconds;
  friend struct WaitRealSeconds;
  friend struct NextFrame;
  friend struct Routine::ChildAwaiter;

  struct Record {
    Routine::Handle handle;
    Component* owner = nullptr;
    uint32_t generation = 1;
    uint32_t parent = UINT32_MAX;  // slot of the routine awaiting this one
    uint32_t child = UINT32_MAX;   // slot of the routine this one awaits
    uint64_t wakeToken = 0;        // matches the wait entry that may resume it
    bool live = false;
    bool stopped = false;
    bool resuming = false;
  };
  struct Wait {
    double due;
    uint64_t seq;
    uint64_t frame;   // frame it was scheduled in: nothing wakes in the frame that scheduled it
    uint32_t slot;    // routine slot, or UINT32_MAX for a delayed call
    uint64_t token;   // wake token (routines) or delayed-call id
    bool operator>(const Wait& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  struct Delayed {
    double interval;
    std::function<void()> fn;
  };
  using Heap = std::priority_queue<Wait, std::vector<Wait>, std::greater<Wait>>;

  RoutineHandle launch(Routine::Handle h, Component* owner, uint32_t parent, bool run);
  void suspendFor(Routine::Handle h, Heap* heap, double due);
  void resume(uint32_t slot);
  void finish(uint32_t slot);
  void collect(Heap& heap, double now, std::vector<Wait>& out);

  const SchedulerClock& clock_;
  std::vector<Record> records_;
  std::vector<uint32_t> freeSlots_;
  Heap gameWaits_, realWaits_;
  std::vector<Wait> frameWaits_;
  std::vector<Wait> ready_;  // parents whose child ended
  std::unordered_map<uint64_t, Delayed> delayed_;
  uint64_t seq_ = 0;
  uint64_t nextDelayedId_ = 1;
  std::size_t liveCount_ = 0;
  std::vector<Wait> due_;       // reused buffers
  std::vector<Wait> deferred_;
};

}  // namespace cd
