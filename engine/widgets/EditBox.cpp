// The edit box's node, focus and keyboard handling.
#include "engine/widgets/EditBox.h"

#include <algorithm>
#include <vector>

#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/platform/Journal.h"
#include "engine/widgets/ClippedVisit.h"

namespace engine {
namespace {

// Keeps one string, the placeholder and three child nodes in step, and lets at most one box at a
// time own the keyboard through the shared focused_ pointer. A touch that begins and ends inside
// the box calls beginEditing(), which takes the focus from the previous holder and starts the
// caret blinking. Typing and erasing go through rules_, and when it reports a change, changed()
// lays the children out again before the delegate hears of it. Focus ends through endEditing(),
// which tells the delegate, or through onExit() and the destructor, which do not.
constexpr float kPadding = 10;
constexpr float kBlinkInterval = 0.5f;
constexpr const char* kBlinkTimer = "caret";

}  // namespace

EditBox* EditBox::focused_ = nullptr;

EditBox* EditBox::focused() { return focused_; }

EditBox* EditBox::create(Size size, const std::string& background, Rect capInsets) {
    return createInitialised<EditBox>(size, background, capInsets);
}

bool EditBox::init(Size size, const std::string& background, Rect capInsets) {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    background_ = NineSlice::create(background, capInsets);
    background_->setAnchorPoint({0, 0});
    addChild(background_, 0);
    label_ = Label::create("", "Arial", 20);
    label_->setAnchorPoint({0, 0.5f});
    addChild(label_, 1);
    caret_ = Label::create("|", "Arial", 20);
    caret_->setAnchorPoint({0, 0.5f});
    caret_->setVisible(false);
    addChild(caret_, 2);
    // Comes after the children exist: the override stretches the background and calls refresh(),
    // which uses both labels.
    setContentSize(size);

    listener_ = TouchListener::create();
    listener_->setSwallowTouches(true);
    // Returning true claims the touch, but focus waits for the touch to end inside the box, so a
    // press dragged off it does not start editing.
    listener_->onTouchBegan = [this](Touch* touch, Event*) {
        if (hits(touch->location())) return true;
        // A touch anywhere else takes the focus away, and goes on to whoever it was for.
        if (isEditing()) endEditing();
        return false;
    };
    listener_->onTouchEnded = [this](Touch* touch, Event*) {
        if (hits(touch->location())) beginEditing();
    };
    EventDispatcher::instance().addTouchListener(listener_.get(), this);
    return true;
}

EditBox::~EditBox() {
    // focused_ is a plain pointer, so it must not outlive the box it names.
    if (focused_ == this) focused_ = nullptr;
}

void EditBox::setText(const std::string& text) {
    text_ = text;
    refresh();
}

void EditBox::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    refresh();
}

void EditBox::setFont(const std::string& font, float pointSize) {
    // The caret shares the text's font because refresh() subtracts its width from the room for the
    // text.
    for (Label* label : {label_, caret_}) {
        label->setFontName(font);
        label->setFontSize(pointSize);
    }
    refresh();
}

void EditBox::setFontColor(Color3 color) {
    fontColor_ = color;
    refresh();
}

void EditBox::setPlaceholderFontColor(Color3 color) {
    placeholderColor_ = color;
    refresh();
}

void EditBox::setInputFlag(EditInputFlag flag) {
    rules_.setFlag(flag);
    refresh();
}

std::string EditBox::shownText() const {
    if (text_.empty()) return placeholder_;
    return isPassword() ? TextEditing::masked(text_) : text_;
}

void EditBox::setContentSize(Size size) {
    Node::setContentSize(size);
    // There is nothing to stretch or lay out until init() has made the background.
    if (background_) {
        background_->setPreferredSize(size);
        refresh();
    }
}

// The text starts at the left padding; text wider than the box slides left so that its end,
// where the caret is, stays in view. The box clips the rest.
void EditBox::refresh() {
    if (!label_) return;
    label_->setString(shownText());
    label_->setColor(text_.empty() ? placeholderColor_ : fontColor_);
    caret_->setColor(fontColor_);
    const Size size = contentSize();
    // With a box 200 wide and a caret 5 wide, room is 200 - 20 - 5 = 175. Text 100 wide gives
    // shift 0, so the label starts at 10 and the caret at 110. Text 215 wide gives shift -40, so
    // the label starts at -30 and the caret at 185, ending at the right padding.
    const float room = size.width - 2 * kPadding - caret_->contentSize().width;
    // A placeholder counts as zero width, which keeps the caret at the left padding and never
    // slides the placeholder.
    const float textWidth = text_.empty() ? 0 : label_->contentSize().width;
    const float shift = std::min(0.0f, room - textWidth);
    label_->setPosition(kPadding + shift, size.height / 2);
    caret_->setPosition(kPadding + shift + textWidth, size.height / 2);
}

bool EditBox::onScreen() const {
    if (!isRunning()) return false;
    // A hidden ancestor hides the box too, so the whole parent chain is checked.
    for (const Node* node = this; node; node = node->parent())
        if (!node->isVisible()) return false;
    return true;
}

bool EditBox::hits(Vec2 scenePoint) const {
    // Testing in the box's own space lets the comparison use its plain size; the edges count as
    // inside.
    const Vec2 local = convertToNodeSpace(scenePoint);
    const Size size = contentSize();
    return local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
}

void EditBox::beginEditing() {
    if (isEditing() || !onScreen()) return;
    // The earlier box ends first, so its delegate hears of the end before this one's hears of the
    // beginning.
    if (focused_) focused_->endEditing();
    focused_ = this;
    caret_->setVisible(true);
    schedule([this](float) { caret_->setVisible(!caret_->isVisible()); }, kBlinkTimer, kBlinkInterval);
    if (delegate_) delegate_->editBoxEditingDidBegin(this);
}

namespace {
// Gathers boxes depth first, a parent before its children, without root itself. A hidden child box
// is still added here; moveFocus() filters it out.
void collectBoxes(const Node& node, std::vector<EditBox*>& out) {
    if (!node.isVisible()) return;
    for (Node* child : node.children()) {
        if (auto* box = dynamic_cast<EditBox*>(child)) out.push_back(box);
        collectBoxes(*child, out);
    }
}
}  // namespace

void EditBox::moveFocus(const Node& root, bool backward) {
    std::vector<EditBox*> boxes;
    collectBoxes(root, boxes);
    std::erase_if(boxes, [](const EditBox* box) { return !box->onScreen(); });
    if (boxes.empty()) return;
    const auto current = std::ranges::find(boxes, focused_);
    const auto count = static_cast<std::ptrdiff_t>(boxes.size());
    std::ptrdiff_t next = backward ? count - 1 : 0;
    // Adding count - 1 steps back without a negative remainder: from index 0 of 3, (0 + 2) % 3 =
    // 2. If the focused box is not in the list, the default from the line above stands. A lone
    // focused box picks itself, and beginEditing() then does nothing.
    if (current != boxes.end()) next = ((current - boxes.begin()) + (backward ? count - 1 : 1)) % count;
    boxes[static_cast<std::size_t>(next)]->beginEditing();
}

void EditBox::endEditing() {
    if (!isEditing()) return;
    // Cleared before the delegate is called, so isEditing() is already false there and a nested
    // endEditing() returns at once.
    focused_ = nullptr;
    unschedule(kBlinkTimer);
    caret_->setVisible(false);
    if (delegate_) delegate_->editBoxEditingDidEnd(this);
}

void EditBox::changed() {
    refresh();
    // The delegate may set the text again, or take the box away.
    RefPtr<EditBox> keep(this);
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::typeText(std::string_view utf8) {
    if (!isEditing()) return;
    // A box can be hidden while it holds the focus; the input is then dropped and editing ends.
    if (!onScreen()) {
        endEditing();
        return;
    }
    if (rules_.type(text_, utf8)) changed();
}

void EditBox::deleteBackward() {
    if (!isEditing()) return;
    if (!onScreen()) {
        endEditing();
        return;
    }
    if (TextEditing::erase(text_)) changed();
}

void EditBox::pressReturn() {
    if (!isEditing()) return;
    // The delegate may release the box when told that editing ended, yet delegate_ is read again
    // afterwards.
    RefPtr<EditBox> keep(this);
    endEditing();
    if (delegate_) delegate_->editBoxReturn(this);
}

void EditBox::visit(Renderer& renderer, const Affine& parentToWorld, float parentOpacity) {
    // The clip cuts off text that refresh() has slid past the left edge. Node::visit is named
    // explicitly because a plain visit() would call this override again.
    visitClipped(*this, renderer, parentToWorld, [&] { Node::visit(renderer, parentToWorld, parentOpacity); });
}

void EditBox::onExit() {
    // Leaving the screen drops the focus quietly: the delegate may be leaving too.
    if (focused_ == this) {
        focused_ = nullptr;
        unschedule(kBlinkTimer);
        caret_->setVisible(false);
    }
    Node::onExit();
}

void EditBox::kindFields(Fields& out) const {
    // A password never appears in clear outside the box.
    out.emplace_back("text", Journal::quote(isPassword() ? TextEditing::masked(text_) : text_));
    out.emplace_back("placeholder", Journal::quote(placeholder_));
    out.emplace_back("maxLength", std::to_string(maxLength()));
    out.emplace_back("password", isPassword() ? "true" : "false");
}

}  // namespace engine
