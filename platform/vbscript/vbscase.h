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
    // Positions where letters start, as bits, with the count of those before
    // each word, so that the n-th letter and the letters before a position
    // are found without a list of them.
    class Starts
    {
    public:
        void reserve(std::size_t size) { m_bits.resize(size / 64 + 1); }
        void set(std::size_t p)
        {
            if (p / 64 >= m_bits.size())
                m_bits.resize(p / 64 + 1);
            m_bits[p / 64] |= std::uint64_t(1) << (p % 64);
        }
        void finish();
        bool at(std::size_t p) const;
        std::size_t before(std::size_t p) const; // letters that start before p
        std::size_t nth(std::size_t n) const;   // where the n-th (from 0) starts
        std::size_t count() const { return m_count; }

    private:
        std::vector<std::uint64_t> m_bits;
        std::vector<std::uint32_t> m_before;
        std::size_t m_count = 0;
    };

    std::u16string m_form;
    std::size_t m_sourceSize = 0;
    // Where letters start in the form and in the source (the form's end
    // and the source's end aside); none when each character of the source
    // is a letter whose form is one character.
    bool m_oneByOne = true;
    Starts m_formStarts, m_sourceStarts;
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
