#pragma once

#include <atomic>
#include <functional>

#include "core/library/files/ListedAsset.h"

namespace zo::kesk {

// Reads "document" > "assetlist" > "asset" elements one at a time, so that
// a library of tens of thousands of tracks never sits in memory as one
// document: an element in the writer's plain form straight from the text
// (decoded where it lies, so text changes), any other with TinyXML's element
// parser. visit is called for each "asset" element of the first "assetlist"
// in document order; its values are gone when visit returns. False when
// the text is not well-formed XML (as far as TinyXML's parser checks it) or
// its root is not "document"; elements visited before the fault have been
// visited. text is as XmlGuard leaves it:
// ended by NUL bytes, its line ends normalised. A stop flag that is set
// ends the reading before the next element, answering false.
bool forEachListedAsset(
    char* text, const std::function<void(const ListedAsset&)>& visit, const std::atomic<bool>* stop = nullptr);

} // namespace zo::kesk
