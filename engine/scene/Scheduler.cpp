// Timers and per-frame updates, stepped once a frame; the action manager is stepped first so
// that actions and timers of one frame see the same state order every run.
#include "engine/scene/Scheduler.h"

#include <algorithm>

#include "engine/actions/ActionManager.h"

namespace engine {
namespace {
// Frames of 1/60 s summed in floats drift by a few millionths; without this slack a 1.0 s
// timer would fire one frame late on some counts and on time on others.
constexpr float kSlack = 1e-4f;
}  // namespace

Scheduler& Scheduler::instance() {
    // Never destroyed: nodes released during static destruction may still unschedule.
    static Scheduler* scheduler = new Scheduler();
    return *scheduler;
}

void Scheduler::schedule(Callback callback, const void* target, const std::string& key, float interval,
                         unsigned repeat, float delay, bool paused) {
    unschedule(target, key);
    if (paused) paused_.insert(target);
    Timer timer{std::move(callback), target, key, std::max(0.0f, interval), repeat, std::max(0.0f, delay),
                0.0f, 0, delay <= 0, true};
    (ticking_ ? added_ : timers_).push_back(std::move(timer));
}

void Scheduler::unschedule(const void* target, const std::string& key) {
    auto matches = [&](const Timer& t) { return t.target == target && t.key == key; };
    for (auto* list : {&timers_, &added_}) {
        for (Timer& t : *list)
            if (matches(t)) t.live = false;
    }
    if (!ticking_) std::erase_if(timers_, [](const Timer& t) { return !t.live; });
    std::erase_if(added_, [](const Timer& t) { return !t.live; });
}

void Scheduler::unscheduleAll(const void* target) {
    for (auto* list : {&timers_, &added_}) {
        for (Timer& t : *list)
            if (t.target == target) t.live = false;
    }
    if (!ticking_) std::erase_if(timers_, [](const Timer& t) { return !t.live; });
    std::erase_if(added_, [](const Timer& t) { return !t.live; });
    paused_.erase(target);
}

bool Scheduler::isScheduled(const void* target, const std::string& key) const {
    auto matches = [&](const Timer& t) { return t.live && t.target == target && t.key == key; };
    return std::any_of(timers_.begin(), timers_.end(), matches) || std::any_of(added_.begin(), added_.end(), matches);
}

void Scheduler::pauseTarget(const void* target) { paused_.insert(target); }
void Scheduler::resumeTarget(const void* target) { paused_.erase(target); }
bool Scheduler::isTargetPaused(const void* target) const { return paused_.contains(target); }

void Scheduler::update(float dt) {
    ticking_ = true;
    ActionManager::instance().update(dt);
    // Index loop: callbacks may schedule (into added_) but never grow timers_ while ticking.
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        if (!timers_[i].live || paused_.contains(timers_[i].target)) continue;
        timers_[i].elapsed += dt;
        auto fire = [&](float passed) {
            Timer& t = timers_[i];
            ++t.fired;
            if (t.repeat != kRepeatForever && t.fired > t.repeat) t.live = false;
            // A copy: the callback may unschedule or replace its own timer.
            Callback callback = t.callback;
            callback(passed);
        };
        if (!timers_[i].started) {
            if (timers_[i].elapsed + kSlack < timers_[i].delay) continue;
            timers_[i].started = true;
            timers_[i].elapsed -= timers_[i].delay;
            fire(timers_[i].delay);
            // Once started, an interval timer counts from the moment its delay ran out.
            continue;
        }
        if (timers_[i].interval <= 0) {
            float passed = timers_[i].elapsed;
            timers_[i].elapsed = 0;
            fire(passed);
            continue;
        }
        // A long frame may owe several firings; paused or removed timers stop owing them.
        while (timers_[i].live && !paused_.contains(timers_[i].target) &&
               timers_[i].elapsed + kSlack >= timers_[i].interval) {
            timers_[i].elapsed -= timers_[i].interval;
            fire(timers_[i].interval);
        }
    }
    ticking_ = false;
    std::erase_if(timers_, [](const Timer& t) { return !t.live; });
    for (Timer& t : added_)
        if (t.live) timers_.push_back(std::move(t));
    added_.clear();
}

std::size_t Scheduler::timerCount() const {
    auto live = [](const Timer& t) { return t.live; };
    return std::count_if(timers_.begin(), timers_.end(), live) + std::count_if(added_.begin(), added_.end(), live);
}

void Scheduler::clear() {
    for (Timer& t : timers_) t.live = false;
    if (!ticking_) timers_.clear();
    added_.clear();
    paused_.clear();
}

}  // namespace engine
