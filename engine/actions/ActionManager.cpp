// The action manager. Actions and nodes may be removed, and new ones added, from inside a
// step (a call-back that removes its node, say): during an update removals only clear slots
// and mark elements, removed actions are let go after the update (so none is freed while it
// runs), and the sweep at the end of the update drops them. Actions added during an update
// first step in the next one.
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/platform/Log.h"
#include "engine/scene/Node.h"

namespace engine {
namespace {

constexpr std::size_t kLookAhead = 4;

}  // namespace

void ActionManager::Element::push(Action* action) {
    if (count == 0) {
        first = action;
    } else {
        if (!more) more = std::make_unique<std::vector<Action*>>();
        more->push_back(action);
    }
    ++count;
}

void ActionManager::Element::dropEmpty() {
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (Action* action = slot(i)) slot(kept++) = action;
    count = kept;
    if (kept == 0) first = nullptr;
    if (more) more->resize(kept > 1 ? kept - 1 : 0);
}

std::vector<Action*> ActionManager::Element::takeAll() {
    std::vector<Action*> all;
    for (std::size_t i = 0; i < count; ++i) all.push_back(slot(i));
    count = 0;
    first = nullptr;
    more.reset();
    return all;
}

std::size_t ActionManager::Element::filled() const {
    std::size_t filledSlots = 0;
    for (std::size_t i = 0; i < count; ++i) filledSlots += slot(i) != nullptr;
    return filledSlots;
}

ActionManager& ActionManager::instance() {
    // Never destroyed: nodes still held at exit must not be freed after the other singletons.
    static ActionManager* manager = new ActionManager();
    return *manager;
}

ActionManager::Element* ActionManager::find(const Node* target) {
    const auto it = index_.find(target);
    return it == index_.end() ? nullptr : &elements_[it->second];
}

const ActionManager::Element* ActionManager::find(const Node* target) const {
    const auto it = index_.find(target);
    return it == index_.end() ? nullptr : &elements_[it->second];
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    // One action object runs on one node at a time; a finished one may run again.
    if (action->target()) {
        log(LogPriority::Warn, "Actions", "an action that is already running was run again; ignored");
        return;
    }
    Element* element = find(target);
    if (!element) {
        target->retain();
        index_[target] = elements_.size();
        element = &elements_.emplace_back(target, paused || pausedTargets_.contains(target));
    }
    action->retain();
    element->push(action);
    action->startWithTarget(target);
}

void ActionManager::letGo(Action* action) {
    action->stop();
    if (updating_) removedWhileUpdating_.push_back(action);
    else action->release();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Element* element = find(action->target());
    if (!element) return;
    std::size_t at = 0;
    while (at < element->size() && element->slot(at) != action) ++at;
    if (at == element->size()) return;
    element->slot(at) = nullptr;
    needsCompaction_ = true;
    letGo(action);
    if (element->filled() == 0) retire(*element);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    pausedTargets_.erase(target);
    Element* element = find(target);
    if (!element) return;
    // Stopping may reach back into the manager; the element is found again afterwards.
    for (Action* action : element->takeAll())
        if (action) letGo(action);
    if (Element* still = find(target)) retire(*still);
}

// Takes the element out of service; the node itself is let go at once outside an update,
// at the sweep inside one (the step that removed it may still be using it).
void ActionManager::retire(Element& element) {
    index_.erase(element.target);
    element.removed = true;
    needsCompaction_ = true;
    if (!updating_) {
        Node* target = element.target;
        element.target = nullptr;
        target->release();
    }
}

void ActionManager::pauseTarget(Node* target) {
    pausedTargets_.insert(target);
    if (Element* element = find(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    pausedTargets_.erase(target);
    if (Element* element = find(target)) element->paused = false;
}

std::size_t ActionManager::runningActionCount(const Node* target) const {
    const Element* element = find(target);
    return element ? element->filled() : 0;
}

std::size_t ActionManager::totalActionCount() const {
    std::size_t total = 0;
    for (const auto& [target, position] : index_) total += elements_[position].filled();
    return total;
}

// Steps the action in slot j of element i; once done it is let go, unless the step itself
// already removed it.
inline void ActionManager::stepSlot(std::size_t i, std::size_t j, Action* action, float dt) {
    if (!action || !action->step(dt)) return;
    // Looked up again: a step may add nodes, which moves the elements.
    Element& after = elements_[i];
    if (j < after.size() && after.slot(j) == action) {
        after.slot(j) = nullptr;
        needsCompaction_ = true;
        letGo(action);
    }
}

void ActionManager::update(float dt) {
    if (updating_) return;
    updating_ = true;
    const std::size_t elementCount = elements_.size();
    for (std::size_t i = 0; i < elementCount; ++i) {
        // A frame at many nodes waits on memory more than it computes: the node and the first
        // action of a list a little ahead are fetched while this one steps, and with that
        // action the bytes before it, where the action pool put the parts made just before it
        // (a repeat's sequence, the sequence's moves). Fetching never faults, so a guess that
        // misses costs only the fetch.
        if (i + kLookAhead < elementCount) {
            const Element& ahead = elements_[i + kLookAhead];
            const auto first = reinterpret_cast<std::uintptr_t>(ahead.first);
            __builtin_prefetch(ahead.first);
            __builtin_prefetch(reinterpret_cast<const void*>(first - 64));
            __builtin_prefetch(reinterpret_cast<const void*>(first - 128));
            __builtin_prefetch(ahead.target);
        }
        Element& element = elements_[i];
        if (!element.running()) continue;
        // Most nodes run one action, which steps without the walk of the list below.
        if (element.size() == 1) {
            stepSlot(i, 0, element.first, dt);
            continue;
        }
        const std::size_t actionCount = element.size();
        for (std::size_t j = 0; j < actionCount; ++j) {
            // Looked up again after every step: a step may add nodes, which moves the elements.
            const Element& now = elements_[i];
            if (!now.running() || j >= now.size()) break;
            stepSlot(i, j, now.slot(j), dt);
        }
    }
    updating_ = false;
    // Letting go may free nodes, which reach back into the manager: only now that it is idle.
    std::vector<Action*> removed;
    removed.swap(removedWhileUpdating_);
    for (Action* action : removed) action->release();
    compact();
}

void ActionManager::compact() {
    if (!needsCompaction_) return;
    needsCompaction_ = false;
    // Nodes are let go only once the lists are consistent again: freeing one may reach back
    // into the manager.
    std::vector<Node*> released;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        Element& element = elements_[i];
        element.dropEmpty();
        if (element.removed || element.size() == 0) {
            if (!element.removed) index_.erase(element.target);
            if (element.target) released.push_back(element.target);
            continue;
        }
        index_[element.target] = kept;
        if (kept != i) elements_[kept] = std::move(element);
        ++kept;
    }
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(kept), elements_.end());
    for (Node* target : released) target->release();
}

}  // namespace engine
