// The text rules of an edit box, apart from its node: UTF-8 text with a maximum length in
// characters, the input mode's filter, the input flag and password masking.
// Depends on the standard library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// What the keyboard offers; the modes other than Any and SingleLine also filter what is typed.
enum class EditInputMode { Any, EmailAddress, Numeric, PhoneNumber, Url, Decimal, SingleLine };
// On a phone the capitalisation flags only preset the keyboard's shift key; a desktop keyboard
// has its own, so what is typed is kept exactly as typed and only Password changes anything.
enum class EditInputFlag { Sensitive, Password, InitialCapsWord, InitialCapsSentence, InitialCapsAllCharacters };

class TextEditing {
public:
    // Characters (UTF-8 code points) in text.
    static std::size_t length(std::string_view text);
    // The text shown for text in password mode: one bullet per character.
    static std::string masked(std::string_view text);

    void setMaxLength(int maxLength) { maxLength_ = maxLength; }
    // 0 or less: no limit.
    int maxLength() const { return maxLength_; }
    void setMode(EditInputMode mode) { mode_ = mode; }
    EditInputMode mode() const { return mode_; }
    void setFlag(EditInputFlag flag) { flag_ = flag; }
    EditInputFlag flag() const { return flag_; }

    // Appends what typed allows to text, in its own case: characters the mode refuses are
    // skipped and typing stops at the maximum length. Returns whether text changed.
    bool type(std::string& text, std::string_view typed) const;
    // Removes the last character; returns whether there was one.
    static bool erase(std::string& text);

private:
    bool accepts(char32_t c) const;

    int maxLength_ = 0;
    EditInputMode mode_ = EditInputMode::SingleLine;
    EditInputFlag flag_ = EditInputFlag::Sensitive;
};

}  // namespace engine
