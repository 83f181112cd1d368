#pragma once
// The language's one case mapping and text order: UCase, LCase, every search
// and comparison by text (vbTextCompare), and the date parser's names. They
// follow Unicode's tables, the same in every process whatever its C locale.
//
// Comparison by text works on the texts' comparison form: each character
// canonically decomposed and case-folded (Unicode's simple folding), so that
// two texts match by text exactly when their forms are equal ("É" matches
// "é" and "e" with a combining acute). A search matches whole letters: a
// letter with its combining marks, never a part of one. Every operation is
// linear in the texts' lengths.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlix::vbscript {

std::u16string upperCase(std::u16string_view s);
std::u16string lowerCase(std::u16string_view s);
// The case-folded text, as long as s, so that a position found in it is the
// same position in s.
std::u16string foldedCase(std::u16string_view s);

// A text in its comparison form, with the places where its letters start.
class TextForm
{
public:
    // `general` takes the general way even where a shortcut applies (for
    // tests that hold both ways to the same answers).
    explicit TextForm(std::u16string_view s, bool general = false);

    const std::u16string &form() const { return m_form; }
    // The source position of the letter that starts at position p of the
    // form, or nothing when none starts there. The form's end is the end of
    // the source.
    std::optional<std::size_t> sourceAt(std::size_t p) const;
    // The position in the form of the first letter that starts at or after
    // source position i (the form's end when none does).
    std::size_t formAtOrAfter(std::size_t i) const;
    // The position in the form of the last letter that starts at or before
    // source position i.
    std::size_t formAtOrBefore(std::size_t i) const;

private:
    std::u16string m_form;
    std::size_t m_sourceSize = 0;
    // (form position, source position) of every letter, in order; empty when
    // the form is the source's ASCII letters folded one by one.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_letters;
};

// vbTextCompare's order of two texts: -1, 0 or 1. The forms are compared
// first without their combining marks (an accented letter sorts with its
// base letter: "a" < "ä" < "b"), and only when those are equal with them.
int compareText(std::u16string_view a, std::u16string_view b, bool general = false);

// Searches one text for another, by text or by code (binary): built once
// for a text and what it looks for, it finds every match in turn.
class TextSearch
{
public:
    struct Match
    {
        std::size_t position; // in the text searched
        std::size_t length;
    };
    TextSearch(std::u16string_view text, std::u16string_view what, bool byText,
               bool general = false);
    // The first match that starts at or after position `from`.
    std::optional<Match> first(std::size_t from) const;
    // The last match that ends at or before position `end`.
    std::optional<Match> last(std::size_t end) const;

private:
    std::optional<Match> matchAt(std::size_t p) const;

    std::u16string_view m_text, m_what;
    bool m_byText;
    std::optional<TextForm> m_textForm;
    std::u16string m_whatForm;
};

} // namespace orlix::vbscript
