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

void ActionManager::Slots::push(Action* action) {
    if (size_ < kInPlace) inPlace_[size_] = action;
    else more_.push_back(action);
    ++size_;
}

void ActionManager::Slots::dropEmpty() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i)
        if (Action* action = (*this)[i]) (*this)[kept++] = action;
    size_ = kept;
    more_.resize(kept > kInPlace ? kept - kInPlace : 0);
}

std::vector<Action*> ActionManager::Slots::takeAll() {
    std::vector<Action*> all;
    for (std::size_t i = 0; i < size_; ++i) all.push_back((*this)[i]);
    size_ = 0;
    more_.clear();
    return all;
}

std::size_t ActionManager::Slots::filled() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < size_; ++i) count += (*this)[i] != nullptr;
    return count;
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
        element = &elements_.emplace_back(Element{target, {}, paused || pausedTargets_.contains(target)});
    }
    action->retain();
    element->actions.push(action);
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
    Slots& actions = element->actions;
    std::size_t at = 0;
    while (at < actions.size() && actions[at] != action) ++at;
    if (at == actions.size()) return;
    actions[at] = nullptr;
    needsCompaction_ = true;
    letGo(action);
    if (actions.filled() == 0) retire(*element);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    pausedTargets_.erase(target);
    Element* element = find(target);
    if (!element) return;
    // Stopping may reach back into the manager; the element is found again afterwards.
    for (Action* action : element->actions.takeAll())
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
    return element ? element->actions.filled() : 0;
}

std::size_t ActionManager::totalActionCount() const {
    std::size_t total = 0;
    for (const auto& [target, position] : index_) total += elements_[position].actions.filled();
    return total;
}

void ActionManager::update(float dt) {
    if (updating_) return;
    updating_ = true;
    const std::size_t elementCount = elements_.size();
    for (std::size_t i = 0; i < elementCount; ++i) {
        // The actions of the nodes a little ahead are fetched from memory while this one steps.
        if (i + kLookAhead < elementCount && elements_[i + kLookAhead].actions.size() > 0)
            __builtin_prefetch(elements_[i + kLookAhead].actions[0]);
        const std::size_t actionCount = elements_[i].actions.size();
        for (std::size_t j = 0; j < actionCount; ++j) {
            // Looked up again after every step: a step may add nodes, which moves the elements.
            Element& element = elements_[i];
            if (element.removed || element.paused || j >= element.actions.size()) break;
            Action* action = element.actions[j];
            if (!action || !action->step(dt)) continue;
            Element& after = elements_[i];
            if (j < after.actions.size() && after.actions[j] == action) {
                after.actions[j] = nullptr;
                needsCompaction_ = true;
                letGo(action);
            }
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
        element.actions.dropEmpty();
        if (element.removed || element.actions.size() == 0) {
            if (!element.removed) index_.erase(element.target);
            if (element.target) released.push_back(element.target);
            continue;
        }
        index_[element.target] = kept;
        if (kept != i) elements_[kept] = std::move(element);
        ++kept;
    }
    elements_.resize(kept);
    for (Node* target : released) target->release();
}

}  // namespace engine
