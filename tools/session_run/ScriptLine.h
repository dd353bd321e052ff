#pragma once

#include <string>
#include <vector>

#include "SessionCall.h"
#include "vekit/base/Command.h"
#include "vekit/base/UIMessage.h"

// One line of a session script:
//   command ID key=value ...   a Command (keys are numbers)
//   ui KIND name=value ...     a UI message posted through the session
//   frames N                   N frames of update
//   wait SECONDS               real time passes (the frames stand still)
//   settle SECONDS             real time passes (the audio stands still) until
//                              the library and the loaded decks are ready to
//                              play, at most SECONDS
//   call NAME ARG ...          a session operation (SessionCall.h)
//   mark NAME                  prints "MARK NAME sample=N": N output frames
//                              were written before the next frame
// Values: "true"/"false" are bools, a number with a "." a float, any other
// number an int; a prefix picks the type: i: int, u: unsigned, f: float,
// b: bool, l: 64-bit int, s: text (UI messages only). "#" starts a comment.
struct ScriptLine {
    enum Kind { kEmpty, kCommand, kUIMessage, kFrames, kWait, kSettle, kCall, kMark };
    Kind kind = kEmpty;
    Command command;
    zo::vekit::UIMessage message;
    long count = 0; // frames
    double seconds = 0.0; // wait, settle
    std::string name; // mark
    SessionCall call;
};

// False with a one-line reason in error when the line cannot be read.
bool parseScriptLine(const std::string& line, ScriptLine& out, std::string& error);

// "UI <type> name=value ..." with the parameters in order; the Mixcloud
// token is never printed.
std::string describeMessage(const zo::vekit::UIMessage& message);
