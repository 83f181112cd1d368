#pragma once
// The language's RegExp object and its Matches, Match and SubMatches
// objects: late-bound IDispatch objects without type information. Patterns
// follow the language's own regular-expression syntax (ECMAScript's);
// they are checked and rewritten into the runtime's matcher, so that a
// construct the language does not know is refused rather than run.

#include "platform/vbscript/vbserror.h"
#include "platform/vbscript/vbsvariant.h"

#include <string>

namespace orlix::vbscript {

// A new RegExp object (one reference, for the caller).
IDispatch *newRegExp();

// Errors of a pattern the language refuses (5017 ... 5021), 0 when it is
// well formed; translated receives the matcher's form of a good pattern.
long translateRegExp(std::u16string_view pattern, bool multiline, std::u16string &translated,
                     int &groups);

} // namespace orlix::vbscript
