// The action manager. Actions and nodes may be removed, and new ones added, from inside a
// step (a call-back that removes its node, say): during an update removals only clear slots
// and mark elements, and the sweep at the end of the update drops them. Actions added during
// an update first step in the next one.
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/platform/Log.h"
#include "engine/scene/Node.h"

namespace engine {

struct ActionManager::Element {
    Node* target;                  // retained while it is in the list; null once released
    std::vector<Action*> actions;  // retained; null where an action was removed
    bool paused = false;
    bool removed = false;          // out of index_, waiting for the sweep
};

ActionManager& ActionManager::instance() {
    // Never destroyed: nodes still held at exit must not be freed after the other singletons.
    static ActionManager* manager = new ActionManager();
    return *manager;
}

ActionManager::Element* ActionManager::find(const Node* target) const {
    const auto it = index_.find(target);
    return it == index_.end() ? nullptr : elements_[it->second];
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
        element = new Element{target, {}, paused || pausedTargets_.contains(target)};
        index_[target] = elements_.size();
        elements_.push_back(element);
    }
    action->retain();
    element->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Element* element = find(action->target());
    if (!element) return;
    const auto it = std::find(element->actions.begin(), element->actions.end(), action);
    if (it == element->actions.end()) return;
    *it = nullptr;
    needsCompaction_ = true;
    action->stop();
    action->release();
    const bool anyLeft = std::any_of(element->actions.begin(), element->actions.end(),
                                     [](const Action* a) { return a != nullptr; });
    if (!anyLeft) retire(element);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    pausedTargets_.erase(target);
    Element* element = find(target);
    if (!element) return;
    std::vector<Action*> actions;
    actions.swap(element->actions);
    for (Action* action : actions) {
        if (!action) continue;
        action->stop();
        action->release();
    }
    retire(element);
}

// Takes the element out of service; the node itself is let go at once outside an update,
// at the sweep inside one (the step that removed it may still be using it).
void ActionManager::retire(Element* element) {
    index_.erase(element->target);
    element->removed = true;
    needsCompaction_ = true;
    if (!updating_) {
        Node* target = element->target;
        element->target = nullptr;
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
    if (!element) return 0;
    return static_cast<std::size_t>(std::count_if(element->actions.begin(), element->actions.end(),
                                                  [](const Action* a) { return a != nullptr; }));
}

std::size_t ActionManager::totalActionCount() const {
    std::size_t total = 0;
    for (const auto& [target, position] : index_) total += runningActionCount(target);
    return total;
}

void ActionManager::update(float dt) {
    if (updating_) return;
    updating_ = true;
    const std::size_t elementCount = elements_.size();
    for (std::size_t i = 0; i < elementCount; ++i) {
        Element* element = elements_[i];
        const std::size_t actionCount = element->actions.size();
        for (std::size_t j = 0; j < actionCount; ++j) {
            if (element->removed || element->paused || j >= element->actions.size()) break;
            Action* action = element->actions[j];
            if (!action) continue;
            action->retain();
            action->step(dt);
            if (j < element->actions.size() && element->actions[j] == action && action->isDone()) {
                element->actions[j] = nullptr;
                needsCompaction_ = true;
                action->stop();
                action->release();
            }
            action->release();
        }
    }
    updating_ = false;
    compact();
}

void ActionManager::compact() {
    if (!needsCompaction_) return;
    needsCompaction_ = false;
    // Nodes are let go only once the lists are consistent again: freeing one may reach back
    // into the manager.
    std::vector<Node*> released;
    std::size_t kept = 0;
    for (Element* element : elements_) {
        auto& actions = element->actions;
        actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
        if (element->removed || actions.empty()) {
            if (!element->removed) index_.erase(element->target);
            if (element->target) released.push_back(element->target);
            delete element;
            continue;
        }
        index_[element->target] = kept;
        elements_[kept++] = element;
    }
    elements_.resize(kept);
    for (Node* target : released) target->release();
}

}  // namespace engine
