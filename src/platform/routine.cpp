/*
 * Keeps each started coroutine in a slot of `records_` and resumes it when its wait comes due. The
 * awaiters file a wait through suspendFor, and runDue later collects the due waits and wakes their
 * routines through resume, which calls finish once a routine has ended or was stopped. A wake
 * token ties a routine to one wait entry and a generation ties a handle to one use of a slot, so
 * stale entries and handles are ignored. Parent and child refer to each other by slot, and both
 * ends must be cleared together.
 */
#include "platform/routine.h"

#include <algorithm>

namespace cd {

namespace {
constexpr uint32_t kNone = UINT32_MAX;
}

// Ownership of the child's frame passes to its record here. The parent is still marked resuming
// during launch, so a child that ends in its first step only clears `p.child` and queues no wake;
// returning false then continues the parent.
bool Routine::ChildAwaiter::await_suspend(Handle parent) {
  Scheduler& s = *parent.promise().scheduler;
  uint32_t parentSlot = parent.promise().slot;
  s.launch(child.release(), s.records_[parentSlot].owner, parentSlot, true);
  // Keep the parent suspended while the child waits, or when the child's step stopped the parent;
  // a child that ran to its end lets the parent go on at once.
  const Scheduler::Record& p = s.records_[parentSlot];
  return p.child != kNone || p.stopped;
}

// With zero seconds the wait is due at once, yet collect holds it back until a later frame.
void WaitSeconds::await_suspend(Routine::Handle h) const {
  Scheduler& s = *h.promise().scheduler;
  s.suspendFor(h, &s.gameWaits_, s.clock_.gameTime + seconds);
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const {
  Scheduler& s = *h.promise().scheduler;
  s.suspendFor(h, &s.realWaits_, s.clock_.realTime + seconds);
}

void NextFrame::await_suspend(Routine::Handle h) const {
  Scheduler& s = *h.promise().scheduler;
  s.suspendFor(h, nullptr, 0);
}

Scheduler::~Scheduler() {
  for (Record& r : records_) {
    if (r.live && r.handle) r.handle.destroy();
  }
}

RoutineHandle Scheduler::start(Routine routine, Component* owner) {
  Routine::Handle h = routine.release();
  if (!h) return {};
  return launch(h, owner, kNone, true);
}

RoutineHandle Scheduler::create(Routine routine, Component* owner) {
  Routine::Handle h = routine.release();
  if (!h) return {};
  return launch(h, owner, kNone, false);
}

void Scheduler::run(RoutineHandle h) {
  if (running(h) && !records_[h.slot].resuming) resume(h.slot);
}

// The slot's generation is kept on reuse, since finish has already raised it. References into
// `records_` must not be used after resume, because the routine may launch others and make the
// vector grow.
RoutineHandle Scheduler::launch(Routine::Handle h, Component* owner, uint32_t parent, bool run) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(records_.size());
    records_.push_back({});
  }
  Record& r = records_[slot];
  r.handle = h;
  r.owner = owner;
  r.parent = parent;
  r.child = kNone;
  r.live = true;
  r.stopped = false;
  r.resuming = false;
  h.promise().scheduler = this;
  h.promise().slot = slot;
  ++liveCount_;
  if (parent != kNone) records_[parent].child = slot;
  RoutineHandle handle{slot, r.generation};  // a routine that ends in its first step leaves a stale handle
  if (run) resume(slot);
  return handle;
}

// The token comes from a counter that is raised first, so it is never 0, the value resume sets to
// make older wait entries void.
void Scheduler::suspendFor(Routine::Handle h, Heap* heap, double due) {
  Record& r = records_[h.promise().slot];
  r.wakeToken = ++seq_;
  Wait w{due, r.wakeToken, clock_.frame, h.promise().slot, r.wakeToken};
  if (heap) {
    heap->push(w);
  } else {
    frameWaits_.push_back(w);
  }
}

void Scheduler::resume(uint32_t slot) {
  records_[slot].resuming = true;
  records_[slot].wakeToken = 0;
  Routine::Handle h = records_[slot].handle;
  h.resume();
  // `records_` may have grown while the routine ran.
  Record& r = records_[slot];
  r.resuming = false;
  if (r.stopped || h.done()) finish(slot);
}

// Clearing `live` first makes a nested call for this slot return early. Raising the generation
// voids old handles before the slot is used again.
void Scheduler::finish(uint32_t slot) {
  Record& r = records_[slot];
  if (!r.live) return;
  uint32_t parent = r.parent, child = r.child;
  r.live = false;
  r.handle.destroy();
  r.handle = {};
  r.owner = nullptr;
  ++r.generation;
  --liveCount_;
  freeSlots_.push_back(slot);
  if (child != kNone && records_[child].live && records_[child].parent == slot) {
    // Unlinked first, so that the child's own finish does not look for this parent.
    records_[child].parent = kNone;
    stop(RoutineHandle{child, records_[child].generation});
  }
  if (parent != kNone && records_[parent].live && records_[parent].child == slot) {
    Record& p = records_[parent];
    p.child = kNone;
    if (!p.stopped && !p.resuming) {  // a resuming parent goes on by itself
      p.wakeToken = ++seq_;
      ready_.push_back(Wait{0, p.wakeToken, clock_.frame, parent, p.wakeToken});
    }
  }
}

// Works down the chain of awaited children, cutting each link before the child is stopped so that
// its end does not wake the parent.
void Scheduler::stop(RoutineHandle h) {
  if (!running(h)) return;
  Record& r = records_[h.slot];
  r.stopped = true;
  if (r.child != kNone) {
    uint32_t child = r.child;
    r.child = kNone;
    if (records_[child].live) {
      records_[child].parent = kNone;
      stop(RoutineHandle{child, records_[child].generation});
    }
  }
  // A routine that is running right now finishes its step first; resume() ends it afterwards.
  if (!records_[h.slot].resuming) finish(h.slot);
}

bool Scheduler::running(RoutineHandle h) const {
  return h.slot < records_.size() && records_[h.slot].live && records_[h.slot].generation == h.generation &&
         !records_[h.slot].stopped;
}

// Entries filed in the current frame go back only after the loop; pushed back inside it, they
// would be popped again without end. A zero wait filed in frame 10 thus leaves the heap in frame
// 11 at the earliest.
void Scheduler::collect(Heap& heap, double now, std::vector<Wait>& out) {
  std::vector<Wait>& thisFrame = deferred_;
  thisFrame.clear();
  while (!heap.empty() && heap.top().due <= now) {
    Wait w = heap.top();
    heap.pop();
    if (w.frame >= clock_.frame) {
      thisFrame.push_back(w);
    } else {
      out.push_back(w);
    }
  }
  for (const Wait& w : thisFrame) heap.push(w);
}

void Scheduler::runDue() {
  due_.clear();
  collect(gameWaits_, clock_.gameTime, due_);
  collect(realWaits_, clock_.realTime, due_);
  auto keep = std::partition(frameWaits_.begin(), frameWaits_.end(),
                             [&](const Wait& w) { return w.frame >= clock_.frame; });
  due_.insert(due_.end(), keep, frameWaits_.end());
  frameWaits_.erase(keep, frameWaits_.end());
  // Filing order wins over due time: if entry 7 is due at 3.0 and entry 9 at 2.5, and both are
  // collected together, 7 runs first.
  std::sort(due_.begin(), due_.end(), [](const Wait& a, const Wait& b) { return a.seq < b.seq; });

  auto wake = [this](const Wait& w) {
    if (w.slot == kNone) {
      auto it = delayed_.find(w.token);
      if (it == delayed_.end()) return;
      if (it->second.interval > 0) {
        // Counts from the planned time, not from now, so late frames cause no drift: a call due at
        // 2.0 with interval 0.5 that runs at 2.03 is next due at 2.5.
        gameWaits_.push(Wait{w.due + it->second.interval, ++seq_, clock_.frame, kNone, w.token});
        std::function<void()> fn = it->second.fn;  // the call may cancel itself
        fn();
      } else {
        std::function<void()> fn = std::move(it->second.fn);
        // Erased before the call, so inside `fn` the id already counts as no longer scheduled.
        delayed_.erase(it);
        fn();
      }
      return;
    }
    Record& r = records_[w.slot];
    if (r.live && !r.stopped && r.wakeToken == w.token) resume(w.slot);
  };

  // Iterate by index: `due_` is ours, but wakes may schedule more (for later frames).
  for (std::size_t i = 0; i < due_.size(); ++i) {
    wake(due_[i]);
    // Parents whose child just ended go on before the next due entry. The swap is needed because
    // waking them can add further parents to `ready_`.
    while (!ready_.empty()) {
      std::vector<Wait> ready;
      ready.swap(ready_);
      for (const Wait& w : ready) wake(w);
    }
  }
}

uint64_t Scheduler::schedule(double delay, double interval, std::function<void()> fn) {
  uint64_t id = nextDelayedId_++;
  delayed_.emplace(id, Delayed{interval, std::move(fn)});
  gameWaits_.push(Wait{clock_.gameTime + delay, ++seq_, clock_.frame, kNone, id});
  return id;
}

// The heap entry stays behind; when it comes due, its id is not found and nothing runs.
void Scheduler::cancel(uint64_t id) { delayed_.erase(id); }

bool Scheduler::scheduled(uint64_t id) const { return delayed_.count(id) != 0; }

}  // namespace cd
