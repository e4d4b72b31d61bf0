// Runs actions on their nodes: one list per node, stepped once a frame in the order the
// actions were added; paused nodes' actions stand still. Depends on Action, Node.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    static ActionManager& instance();

    // Retains the action (and keeps the node alive) until it is done or removed. The action
    // stands still while paused is set or the node is paused.
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    // Also forgets that the node was paused.
    void removeAllActionsFromTarget(Node* target);
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    std::size_t runningActionCount(const Node* target) const;
    std::size_t totalActionCount() const;

    // Steps every running action by dt; done actions are stopped and dropped.
    void update(float dt);

private:
    struct Element;
    Element* find(const Node* target) const;
    void retire(Element* element);
    void compact();

    std::unordered_map<const Node*, std::size_t> index_;
    std::vector<Element*> elements_;
    // Paused nodes, remembered also while they have no actions, until all are removed.
    std::unordered_set<const Node*> pausedTargets_;
    // While update runs, removed actions and nodes are only marked; compact() sweeps them.
    bool updating_ = false;
    bool needsCompaction_ = false;
};

}  // namespace engine
