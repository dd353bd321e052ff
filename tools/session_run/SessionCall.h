#pragma once

#include <string>
#include <vector>

namespace zo::kesk {
class SessionMgr;
}

// The script's "call NAME ARG ..." lines: session operations the screens and
// the shell call directly, without a command (searches, playlists, notices,
// effect slots, the mix upload). Checked when the script is read; run in
// script order.
struct SessionCall {
    std::vector<std::string> words; // the name, then its arguments
};

// False with a one-line reason for an unknown name or wrong arguments.
bool checkSessionCall(const std::vector<std::string>& words, std::string& error);
// What the call answers (empty when it answers nothing), one line per value.
// Throws std::runtime_error with a one-line reason when the call cannot do
// what it was asked (no deck at that position, no such track or slot).
std::vector<std::string> runSessionCall(zo::kesk::SessionMgr& session, const SessionCall& call);
// One line per call name with its arguments, for --help.
std::string sessionCallHelp();
