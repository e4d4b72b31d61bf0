// Buttons follow the touch like the phone's: sliding off a button lets it go, sliding onto
// another presses that one, and only the button under the finger at the end fires.
#include "engine/widgets/Menu.h"

#include "engine/platform/Journal.h"

namespace engine {

// Turns one finger's touch into at most one button press. Menu claims a touch only when it begins
// on a visible, enabled button, then select() moves the pressed look as the finger moves, with
// pressed_ holding the current button or null. Lifting the finger clears that state and calls
// activate() on the button under it, while a cancelled touch or leaving the screen clears it
// without firing. Each button picks its picture from its enabled and selected flags in
// showState().
MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Callback callback) {
    return createInitialised<MenuItemImage>(normal, selected, disabled, std::move(callback));
}

bool MenuItemImage::init(const std::string& normal, const std::string& selected, const std::string& disabled,
                         Callback callback) {
    callback_ = std::move(callback);
    if (!Sprite::init(normal)) return false;
    setImages(normal, selected, disabled);
    return true;
}

void MenuItemImage::setImages(const std::string& normal, const std::string& selected, const std::string& disabled) {
    normal_ = normal;
    // An empty name falls back to the normal picture, so showState() needs no special case.
    selectedImage_ = selected.empty() ? normal : selected;
    disabled_ = disabled.empty() ? normal : disabled;
    showState();
}

// Disabled takes precedence over selected.
void MenuItemImage::showState() { setImage(!enabled_ ? disabled_ : selected_ ? selectedImage_ : normal_); }

void MenuItemImage::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Dropped here so that enabling the button again shows it unpressed.
    if (!enabled) selected_ = false;
    showState();
}

void MenuItemImage::setSelected(bool selected) {
    selected_ = selected && enabled_;
    showState();
}

void MenuItemImage::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove this button (or its whole screen) from the tree.
    RefPtr<MenuItemImage> keep(this);
    // The copy keeps the running function alive even if callback_ is replaced during the call.
    Callback callback = callback_;
    callback(this);
}

void MenuItemImage::kindFields(Fields& out) const {
    Sprite::kindFields(out);
    out.emplace_back("images", "[" + Journal::quote(normal_) + "," + Journal::quote(selectedImage_) + "," +
                                   Journal::quote(disabled_) + "]");
    out.emplace_back("enabled", enabled_ ? "true" : "false");
    out.emplace_back("selected", selected_ ? "true" : "false");
}

Menu* Menu::create() { return createInitialised<Menu>(); }

Menu* Menu::createWithItem(MenuItemImage* item) {
    Menu* menu = create();
    if (menu && item) menu->addChild(item);
    return menu;
}

bool Menu::init() {
    if (!Layer::init()) return false;
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

MenuItemImage* Menu::itemAt(Vec2 scenePoint) const {
    const std::vector<Node*>& items = children();
    // Goes from the last child to the first, so the later one wins where two overlap. Hidden and
    // disabled buttons are passed over, leaving one beneath them reachable.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        auto* item = dynamic_cast<MenuItemImage*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->hits(scenePoint)) return item;
    }
    return nullptr;
}

void Menu::select(MenuItemImage* item) {
    // Moving within the same button changes nothing, so its picture is not set again.
    if (pressed_.get() == item) return;
    if (pressed_) pressed_->setSelected(false);
    pressed_ = item;
    if (pressed_) pressed_->setSelected(true);
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    if (tracking_) return false;  // one finger at a time
    MenuItemImage* item = itemAt(touch->location());
    // A touch that begins off the buttons is left unclaimed, so sliding onto one later does not
    // press it.
    if (!item) return false;
    tracking_ = true;
    select(item);
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) { select(itemAt(touch->location())); }

void Menu::onTouchEnded(Touch* touch, Event*) {
    // Looks again at the final position, which may differ from that of the last move.
    select(itemAt(touch->location()));
    tracking_ = false;
    // Empties pressed_ before the callback runs, so an onExit() it triggers finds nothing to
    // release; the local reference keeps the button alive meanwhile.
    const RefPtr<MenuItemImage> item = std::move(pressed_);
    if (!item) return;
    item->setSelected(false);
    item->activate();
}

void Menu::onTouchCancelled(Touch*, Event*) {
    select(nullptr);
    tracking_ = false;
}

void Menu::onExit() {
    // If the menu leaves mid-touch, a tracking_ left true would make onTouchBegan() refuse later
    // touches.
    select(nullptr);
    tracking_ = false;
    Layer::onExit();
}

}  // namespace engine
