// Image buttons and the menus that hold them. A button shows its normal, selected (while
// pressed) or disabled picture and calls back when a touch that began on it ends on it; a menu
// claims and swallows the touches that hit its enabled visible buttons and lets the rest pass
// to the listeners under it. Depends on Sprite, Layer and EventDispatcher.
#pragma once

#include <functional>
#include <string>

#include "engine/nodes/Sprite.h"
#include "engine/scene/Layer.h"

namespace engine {

class MenuItemImage : public Sprite {
public:
    using Callback = std::function<void(Ref* sender)>;

    // An empty selected or disabled name shows the normal picture in that state.
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, Callback callback);
    bool init(const std::string& normal, const std::string& selected, const std::string& disabled,
              Callback callback);

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    // Other pictures for the three states, with the same defaults as create.
    void setImages(const std::string& normal, const std::string& selected, const std::string& disabled);
    // Calls the callback with this button as the sender.
    void activate();

    // Whether a point in scene coordinates lies on the button's box.
    bool hits(Vec2 scenePoint) const { return worldBoundingBox().contains(scenePoint); }

    const std::string& normalImage() const { return normal_; }
    const std::string& selectedImage() const { return selectedImage_; }
    const std::string& disabledImage() const { return disabled_; }

    void kindFields(Fields& out) const override;

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    MenuItemImage() = default;

private:
    void showState();

    std::string normal_, selectedImage_, disabled_;
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

class Menu : public Layer {
public:
    static Menu* create();
    // A menu holding one button.
    static Menu* createWithItem(MenuItemImage* item);
    bool init() override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    // A menu leaving the scene lets go of the button it was pressing.
    void onExit() override;

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    Menu() = default;

private:
    // The topmost enabled visible button under the point, or null.
    MenuItemImage* itemAt(Vec2 scenePoint) const;
    void select(MenuItemImage* item);

    RefPtr<MenuItemImage> pressed_;
    bool tracking_ = false;
};

}  // namespace engine
