// An edit box: one line of text on a nine-slice background, with a placeholder, a maximum
// length, input modes and flags (password shows bullets), and a delegate told of editing and
// changes; tapping it takes the keyboard's focus. Depends on Node, NineSlice, Label, TextEditing.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/Ref.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Node.h"
#include "engine/widgets/TextEditing.h"

namespace engine {

class EditBox;
class Label;
class NineSlice;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* editBox) { (void)editBox; }
    virtual void editBoxEditingDidEnd(EditBox* editBox) { (void)editBox; }
    virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) { (void)editBox, (void)text; }
    virtual void editBoxReturn(EditBox* editBox) { (void)editBox; }
};

// What the keyboard's return key says; on the desktop Enter is the return key whatever it says.
enum class EditReturnType { Default, Done, Send, Search, Go, Next };

class EditBox : public Node {
public:
    // size: the box; background: a picture stretched as nine slices (capInsets as NineSlice).
    // Anchored at its centre.
    static EditBox* create(Size size, const std::string& background, Rect capInsets = {});
    bool init(Size size, const std::string& background, Rect capInsets);

    // Setting the text from code tells the delegate nothing and is not cut to the maximum length.
    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    void setPlaceholder(const std::string& placeholder);
    const std::string& placeholder() const { return placeholder_; }
    // A family ("Arial Bold") or a font file, for the text and the placeholder alike.
    void setFont(const std::string& font, float pointSize);
    void setFontColor(Color3 color);
    void setPlaceholderFontColor(Color3 color);
    // Characters typing may reach; 0 or less: no limit.
    void setMaxLength(int maxLength) { rules_.setMaxLength(maxLength); }
    int maxLength() const { return rules_.maxLength(); }
    void setReturnType(EditReturnType type) { returnType_ = type; }
    EditReturnType returnType() const { return returnType_; }
    void setInputMode(EditInputMode mode) { rules_.setMode(mode); }
    EditInputMode inputMode() const { return rules_.mode(); }
    void setInputFlag(EditInputFlag flag);
    EditInputFlag inputFlag() const { return rules_.flag(); }
    bool isPassword() const { return rules_.flag() == EditInputFlag::Password; }
    // Not retained: the delegate is normally the screen that holds the box.
    void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
    EditBoxDelegate* delegate() const { return delegate_; }

    // The box the keyboard types into (one at a time, as there is one keyboard), or null.
    static EditBox* focused();
    void beginEditing();
    void endEditing();
    bool isEditing() const { return focused() == this; }
    // Tab: the focus goes to the next box on screen under root in drawing order (the previous
    // one when backward), round from the last to the first; with none focused, to the first
    // (the last). Hidden boxes, such as those under an open dialog, are passed over.
    static void moveFocus(const Node& root, bool backward);

    // The keyboard of the focused box: typing follows the box's rules; each change is told to
    // the delegate. A box that is no longer on screen loses the focus instead.
    void typeText(std::string_view utf8);
    void deleteBackward();
    // Ends editing, then tells the delegate that return was pressed.
    void pressReturn();

    // What is shown: the text (bullets in password mode) or, while empty, the placeholder.
    std::string shownText() const;

    void setContentSize(Size size) override;
    void visit(Renderer& renderer, const Affine& parentToWorld, float parentOpacity) override;
    void onExit() override;
    void kindFields(Fields& out) const override;
    ~EditBox() override;

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    EditBox() = default;

private:
    bool onScreen() const;
    bool hits(Vec2 scenePoint) const;
    void changed();
    void refresh();

    static EditBox* focused_;

    TextEditing rules_;
    std::string text_;
    std::string placeholder_;
    Color3 fontColor_ = kWhite;
    Color3 placeholderColor_{170, 170, 170};
    EditReturnType returnType_ = EditReturnType::Default;
    EditBoxDelegate* delegate_ = nullptr;
    NineSlice* background_ = nullptr;
    Label* label_ = nullptr;
    Label* caret_ = nullptr;
    RefPtr<TouchListener> listener_;
};

}  // namespace engine
