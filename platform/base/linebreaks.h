#pragma once
// Lines of a text broken by CR LF, CR or LF alike.

#include <cstddef>
#include <string_view>

namespace orlix::lines {

inline constexpr std::size_t npos = std::u16string_view::npos;

struct Line
{
    std::size_t end;  // the index of its break, or the text's size
    std::size_t next; // where the next line starts; npos after the last line
};

// The line that starts at index `from` of text.
constexpr Line lineAt(std::u16string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == u'\r')
            return {i, i + 1 < text.size() && text[i + 1] == u'\n' ? i + 2 : i + 1};
        if (text[i] == u'\n')
            return {i, i + 1};
    }
    return {text.size(), npos};
}

} // namespace orlix::lines
