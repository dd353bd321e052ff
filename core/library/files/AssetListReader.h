#pragma once

#include <functional>

class TiXmlElement;

namespace zo::kesk {

// Reads "document" > "assetlist" > "asset" elements one at a time with
// TinyXML's element parser, so that a library of tens of thousands of tracks
// never sits in memory as one document. visit is called for each "asset"
// element of the first "assetlist" in document order; the element is gone
// when visit returns. False when the text is not well-formed XML (as far as
// TinyXML's parser checks it) or its root is not "document"; elements
// visited before the fault have been visited. text is as XmlGuard leaves it:
// ended by NUL bytes, its line ends normalised.
bool forEachListedAsset(const char* text, const std::function<void(const TiXmlElement&)>& visit);

} // namespace zo::kesk
