// Screen-building helpers shared by every screen and dialog.
#include "game/screenkit/GraphicsBase.h"

#include <algorithm>

#include "engine/actions/CallFunc.h"
#include "engine/actions/Composite.h"
#include "engine/actions/Motion.h"
#include "engine/app/Director.h"
#include "engine/render/Texture.h"

using namespace engine;

// addLabel falls back to this font for every name except the advert font, whatever the caller
// asked for.
const char* const GraphicsBase::fontName = "Arial Bold";

namespace {
constexpr const char* kAdvertFont = "fonts/advertregular.ttf";
// Dark enough that pure red, the darkest status colour, stands 4.7 : 1 against it.
constexpr Color3 kStatusRing{20, 14, 32};
// The ring grows with the text, so small messages do not turn into blots.
constexpr float kStatusRingPerPoint = 0.07f;
constexpr float kStatusRingLeast = 1;
}  // namespace

// new leaves one reference with this function: release gives it up when initialising fails, and
// autorelease hands it to the pool otherwise, so a caller that wants to keep the layer must add it
// to a parent or retain it.
GraphicsBase* GraphicsBase::create(float w, float h) {
    auto* layer = new GraphicsBase();
    if (!layer->initBase(w, h)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

std::string GraphicsBase::getBackupData() { return ""; }

bool GraphicsBase::restoreData(std::string) { return true; }

// Both initBase forms run this first, because the full-screen one takes its width and height from
// the visibleSize read here. It also restarts the drawing order at 0.
bool GraphicsBase::initCommon() {
    if (!Layer::init()) return false;
    setKeyboardEnabled(true);
    nChildOrder = 0;
    bDialogShown = false;
    parentScreen = nullptr;
    visibleSize = Director::instance().visibleSize();
    visibleOrigin = Director::instance().visibleOrigin();
    return true;
}

bool GraphicsBase::initBase() {
    if (!initCommon()) return false;
    fWidth = visibleSize.width;
    fHeight = visibleSize.height;
    nWidth = static_cast<int>(fWidth);
    nHeight = static_cast<int>(fHeight);
    // The scale differs from 1 only when the visible size has a fraction: a width of 800.5 gives
    // nWidth 800 and a scale just under 1.
    fScaleX = static_cast<float>(nWidth) / fWidth;
    fScaleY = static_cast<float>(nHeight) / fHeight;
    return true;
}

bool GraphicsBase::initBase(float w, float h) {
    if (!initCommon()) return false;
    nWidth = static_cast<int>(w);
    nHeight = static_cast<int>(h);
    // Taken from the truncated whole numbers, so the scale is exactly 1 and positions are measured
    // from the whole height, while the content size keeps w and h as given.
    fWidth = static_cast<float>(nWidth);
    fHeight = static_cast<float>(nHeight);
    fScaleX = 1.0f;
    fScaleY = 1.0f;
    setContentSize(Size(w, h));
    setAnchorPoint(Vec2(0, 0));
    return true;
}

// Moves from the top-left corner to the centre, then flips y because the engine counts upward.
// With origin 0, scale 1 and fHeight 1280, a 100 by 50 node at (10, 20) lands at (60, 1235).
Vec2 GraphicsBase::cornerPosition(float x, float y, Size size) const {
    return {visibleOrigin.x + (size.width * 0.5f + x) * fScaleX,
            visibleOrigin.y + fHeight - (size.height * 0.5f + y) * fScaleY};
}

Vec2 GraphicsBase::centrePosition(float x, float y) const {
    return {visibleOrigin.x + x * fScaleX, visibleOrigin.y + fHeight - y * fScaleY};
}

void GraphicsBase::addWithOrder(Node* child, Node* layer) {
    if (layer) {
        // The first child of a layer gets order 1 and the next 2, so later additions draw on top.
        // This branch leaves nChildOrder alone.
        layer->addChild(child, static_cast<int>(layer->childCount()) + 1);
    } else {
        addChild(child, nChildOrder++);
    }
}

Sprite* GraphicsBase::addGraphics(float x, float y, const char* file, Node* layer) {
    Sprite* sprite = Sprite::create(file ? file : "");
    sprite->setScaleX(fScaleX);
    sprite->setScaleY(fScaleY);
    sprite->setPosition(cornerPosition(x, y, sprite->contentSize()));
    addWithOrder(sprite, layer);
    return sprite;
}

Label* GraphicsBase::addLabel(float x, float y, const char* text, const char* font, int size, Node* layer) {
    const bool advert = font && std::string(font) == kAdvertFont;
    // Text is made a tenth larger than asked: size 20 gives 22 points.
    const float points = static_cast<float>(size * 1.1);
    Label* label = Label::create(text ? text : "", advert ? kAdvertFont : fontName, points, Size(),
                                 TextHAlign::Center, TextVAlign::Top);
    label->setPosition(centrePosition(x, y));
    addWithOrder(label, layer);
    return label;
}

Label* GraphicsBase::addLabel(float x, float y, const char* text, int size, Node* layer) {
    return addLabel(x, y, text, fontName, size, layer);
}

MenuItemImage* GraphicsBase::addButton(float x, float y, const char* normal, const char* selected,
                                       const char* disabled, std::function<void(Ref*)> callback, Node* layer) {
    // Missing pictures fall back in a chain: no selected picture uses the normal one, and no
    // disabled picture uses whatever selected came to.
    const char* pressed = selected ? selected : normal;
    const char* off = disabled ? disabled : pressed;
    MenuItemImage* button = MenuItemImage::create(normal ? normal : "", pressed ? pressed : "", off ? off : "",
                                                  std::move(callback));
    button->setPosition(cornerPosition(x, y, button->contentSize()));
    Menu* menu = Menu::createWithItem(button);
    // The menu sits at the origin so that the button's own position, worked out for the screen,
    // holds unchanged inside it. The menu is what gets added, but the button is returned for
    // callers to enable or disable.
    menu->setPosition(0, 0);
    addWithOrder(menu, layer);
    return button;
}

void GraphicsBase::setStatusColour(Label* label, Color3 colour) {
    if (label == nullptr) return;
    label->setColor(colour);
    const bool ringed = colour != kBlack;
    // A 40-point label gets a ring of 2.8; a 10-point one would get 0.7 and is raised to 1. Black
    // passes 0, which also removes a ring left by an earlier colour.
    label->setOutline(kStatusRing, ringed ? std::max(kStatusRingLeast, label->fontSize() * kStatusRingPerPoint) : 0);
}

Label* GraphicsBase::showMessageBubble(float x, float y, const char* text, int size, float rise) {
    Label* bubble = addLabel(x, y, text, fontName, size, this);
    bubble->setColor(kWhite);
    // The bubble drifts for three seconds by rise + 50 and then takes itself off the screen, so a
    // caller should not hold on to the returned label beyond that.
    bubble->runAction(Sequence::create({MoveBy::create(3.0f, Vec2(0, rise + 50)),
                                        CallFuncN::create([this](Node* node) { removeMessageBubble(node); })}));
    return bubble;
}

void GraphicsBase::removeMessageBubble(Node* node) { node->removeFromParent(true); }

// The pictures of this screen's own children count as used until they are gone, so they
// go first; then leaving a screen frees every picture no other screen shows.
GraphicsBase::~GraphicsBase() {
    removeAllChildren(true);
    TextureCache::instance().removeUnusedTextures();
}
