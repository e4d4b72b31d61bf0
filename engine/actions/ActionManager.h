// Runs actions on their nodes: one list per node, stepped once a frame in the order the
// actions were added; paused nodes' actions stand still. The lists lie side by side in one
// array, each with room for two actions in place, so a frame walks memory in order.
// Depends on Action, Node.
#pragma once

#include <array>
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
    // A node's actions: most nodes run one or two, which need no allocation of their own.
    class Slots {
    public:
        std::size_t size() const { return size_; }
        Action*& operator[](std::size_t i) { return i < kInPlace ? inPlace_[i] : more_[i - kInPlace]; }
        Action* operator[](std::size_t i) const { return i < kInPlace ? inPlace_[i] : more_[i - kInPlace]; }
        void push(Action* action);
        // Drops the null slots, keeping the order of the rest.
        void dropEmpty();
        // Hands over every slot and leaves none.
        std::vector<Action*> takeAll();
        std::size_t filled() const;

    private:
        static constexpr std::size_t kInPlace = 2;
        std::array<Action*, kInPlace> inPlace_{};
        std::vector<Action*> more_;
        std::size_t size_ = 0;
    };
    struct Element {
        Node* target;    // retained while it is in the list; null once released
        Slots actions;   // retained; null where an action was removed
        bool paused = false;
        bool removed = false;  // out of index_, waiting for the sweep
    };

    Element* find(const Node* target);
    const Element* find(const Node* target) const;
    // Stops a removed action; its reference goes now, or after the update that may be running it.
    void letGo(Action* action);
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
