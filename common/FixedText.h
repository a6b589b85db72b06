#pragma once

#include <QString>
#include <QStringView>

// A text fixed when the program is compiled. Constant-initialised (it has a constexpr
// constructor and is declared constinit), so it holds its value before any code runs,
// whatever order the files' static initialisers take; Release() empties it at exit.
class FixedText {
public:
    template <qsizetype N>
    constexpr FixedText(const char16_t (&text)[N]) noexcept : FixedText(text, N - 1) {}
    constexpr FixedText(const char16_t* text, qsizetype length) noexcept
        : text_(text), length_(length) {}

    constexpr QStringView View() const noexcept { return {text_, length_}; }
    QString Text() const { return View().toString(); }
    constexpr qsizetype Length() const noexcept { return length_; }
    constexpr bool IsEmpty() const noexcept { return length_ == 0; }

    void Release() noexcept {
        text_ = u"";
        length_ = 0;
    }

private:
    const char16_t* text_;
    qsizetype length_;
};
