#pragma once

namespace zo::vekit {

// The name of a UI message parameter together with the kind of value it
// carries. UIMessage::set and the readers of UIMessageParams.h take a key of
// this type, so a value of the wrong kind does not compile; the keys
// themselves are listed once, in UIParamKeys.h.
template <class Kind> struct UIParamKey {
    const char* wire; // the name on the wire, byte for byte
};

// The kind of a parameter carried in the second float of its entry.
struct UISecondFloat;

} // namespace zo::vekit
