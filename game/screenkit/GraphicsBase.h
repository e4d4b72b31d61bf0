// The base of every screen and dialog: positions in design units from the top-left corner
// (y down), adders for pictures, labels and buttons with a running drawing order, the
// floating message bubble and the modal-dialog flags. Depends on the engine's layer, sprite,
// label, menu and actions.
#pragma once

#include <functional>
#include <string>

#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/scene/Layer.h"
#include "engine/widgets/Menu.h"

class GraphicsBase : public engine::Layer {
public:
    // The font of every TrueType label the helpers make.
    static const char* const fontName;

    int nWidth = 0;
    int nHeight = 0;
    float fScaleX = 0;
    float fScaleY = 0;
    engine::Size visibleSize;
    engine::Vec2 visibleOrigin;
    float fWidth = 0;
    float fHeight = 0;
    int nChildOrder = 0;
    bool bDialogShown = false;
    GraphicsBase* parentScreen = nullptr;

    // A plain layer of w × h (initBase(w, h)) to lay out with the helpers; autoreleased.
    static GraphicsBase* create(float w, float h);

    // Score backup hooks; the leaderboard screen gives them meaning.
    virtual std::string getBackupData();
    virtual bool restoreData(std::string text);

    // A full screen.
    bool initBase();
    // A dialog of w × h, anchored at its bottom-left corner; the opener positions it.
    bool initBase(float w, float h);

    // layer null: added to this screen with drawing order nChildOrder (then incremented);
    // otherwise added to layer with drawing order = its number of children + 1.
    engine::Sprite* addGraphics(float x, float y, const char* file, engine::Node* layer);
    engine::Label* addLabel(float x, float y, const char* text, const char* font, int size, engine::Node* layer);
    engine::Label* addLabel(float x, float y, const char* text, int size, engine::Node* layer);
    engine::MenuItemImage* addButton(float x, float y, const char* normal, const char* selected,
                                     const char* disabled, std::function<void(engine::Ref*)> callback,
                                     engine::Node* layer);
    // The colour of a status or message line. Green and red read poorly on the light panels,
    // so they get a dark ring that lifts them to a legible contrast; black text needs none.
    static void setStatusColour(engine::Label* label, engine::Color3 colour);
    engine::Label* showMessageBubble(float x, float y, const char* text, int size, float rise);
    void removeMessageBubble(engine::Node* node);

    ~GraphicsBase() override;

protected:
    GraphicsBase() = default;

    // Engine position of a node of this size whose top-left corner sits at (x, y).
    engine::Vec2 cornerPosition(float x, float y, engine::Size size) const;
    // Engine position of a node whose centre sits at (x, y).
    engine::Vec2 centrePosition(float x, float y) const;
    // The drawing-order rule of every adder.
    void addWithOrder(engine::Node* child, engine::Node* layer);

private:
    bool initCommon();
};
