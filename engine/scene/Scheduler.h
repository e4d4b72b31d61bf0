// The scheduler: per-frame updates and timers (every interval, a number of repeats, an
// initial delay; a delay-0 one-shot runs at the next tick), paused and resumed per target.
// Depends on the standard library; the director ticks it once a frame.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

class Scheduler {
public:
    using Callback = std::function<void(float)>;
    static constexpr unsigned kRepeatForever = ~0u;

    static Scheduler& instance();

    // A timer of target under key: fires every interval seconds (0: every frame), repeat + 1
    // times in all (kRepeatForever: until unscheduled), the first time after delay.
    // Scheduling a key the target already has replaces the earlier timer.
    void schedule(Callback callback, const void* target, const std::string& key, float interval,
                  unsigned repeat, float delay, bool paused);
    void unschedule(const void* target, const std::string& key);
    // Also forgets the target's pause state, so a later object at the same address starts fresh.
    void unscheduleAll(const void* target);
    bool isScheduled(const void* target, const std::string& key) const;

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    // Runs the timers due in a frame of dt seconds. Timers added while ticking wait for the
    // next tick; timers removed while ticking do not fire again.
    void update(float dt);

    std::size_t timerCount() const;
    // Drops every timer and pause state (a fresh engine, for tests and shutdown).
    void clear();

private:
    struct Timer {
        Callback callback;
        const void* target;
        std::string key;
        float interval;
        unsigned repeat;
        float delay;
        float elapsed;
        unsigned fired;
        bool started;
        bool live;
    };
    std::vector<Timer> timers_;
    std::vector<Timer> added_;
    std::unordered_set<const void*> paused_;
    bool ticking_ = false;
};

}  // namespace engine
