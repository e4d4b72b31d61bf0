// Runs actions on their nodes: one list per node, stepped once a frame in the order the
// actions were added; paused nodes' actions stand still. The lists lie side by side in one
// array, two to a cache line, each with its first action in place, so a frame walks memory in
// order. Depends on Action, Node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
    // A node and its actions: most nodes run one, which needs no allocation of its own.
    struct Element {
        explicit Element(Node* node, bool pausedAtStart) : target(node), paused(pausedAtStart) {}
        Element(Element&&) noexcept = default;
        Element& operator=(Element&&) noexcept = default;

        std::size_t size() const { return count; }
        // Retained; null where an action was removed.
        Action*& slot(std::size_t i) { return i == 0 ? first : (*more)[i - 1]; }
        Action* slot(std::size_t i) const { return i == 0 ? first : (*more)[i - 1]; }
        void push(Action* action);
        // Drops the null slots, keeping the order of the rest.
        void dropEmpty();
        // Hands over every slot and leaves none.
        std::vector<Action*> takeAll();
        std::size_t filled() const;
        // Neither paused nor removed: its actions step.
        bool running() const { return !(paused | removed); }

        Node* target;  // retained while it is in the list; null once released
        Action* first = nullptr;
        std::unique_ptr<std::vector<Action*>> more;  // the second and later, made when needed
        std::uint32_t count = 0;
        bool paused = false;
        bool removed = false;  // out of index_, waiting for the sweep
    };
    static_assert(sizeof(Element) <= 32, "two elements to a cache line");

    Element* find(const Node* target);
    const Element* find(const Node* target) const;
    // Stops a removed action; its reference goes now, or after the update that may be running it.
    void letGo(Action* action);
    void stepSlot(std::size_t element, std::size_t slot, Action* action, float dt);
    void retire(Element& element);
    void compact();

    std::unordered_map<const Node*, std::size_t> index_;
    std::vector<Element> elements_;
    // Paused nodes, remembered also while they have no actions, until all are removed.
    std::unordered_set<const Node*> pausedTargets_;
    // While update runs, removed actions and nodes are only marked (and actions kept here);
    // compact() sweeps them.
    std::vector<Action*> removedWhileUpdating_;
    bool updating_ = false;
    bool needsCompaction_ = false;
};

}  // namespace engine
