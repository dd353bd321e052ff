#pragma once

#include <string>

#include "vekit/base/String.h"

namespace zo::kesk {

// The form in which the library compares texts for search and sorting:
// Unicode case folding with compatibility normalisation (NFKC_Casefold), so
// "Ümlaut", "ümlaut", "ÜMLAUT" and a decomposed "U" + combining diaeresis
// all read the same. ASCII folds to lower case, as before. Bytes that are
// not UTF-8 are kept as they are.
class SearchFolding {
public:
    static std::string fold(const std::string& text);
    static zo::vekit::String fold(const zo::vekit::String& text);
};

} // namespace zo::kesk
