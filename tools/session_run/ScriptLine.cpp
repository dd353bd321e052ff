/*
 * Turns one line of script text into a ScriptLine, and a UI message back into text for printing.
 * parseScriptLine cuts the comment, takes the verb and reads what follows as that verb needs.
 * Parameters of commands and UI messages go through splitPair and parseValue, then into a typed
 * setter. The first failure ends the line with false and a reason in error; out may then be partly
 * filled, so the caller must go by the return value.
 */
#include "ScriptLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "core/session_manager/SessionMgr.h"

namespace {

using zo::vekit::String;

// Takes the text only as a whole: strtoll must stop at its end, so "12x" fails. errno is cleared
// first because strtoll sets it on overflow but does not reset it. out may be written even when
// the answer is false.
bool toLong(const std::string& text, long long& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// strtod also reads "inf" and "nan", which the finite check turns away.
bool toDouble(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

struct Value {
    char type = 0; // i u f b l s
    // Serves i, u and l, and b as 0 or 1.
    long long integer = 0;
    double real = 0.0;
    std::string text;
};

bool parseValue(const std::string& raw, Value& value, std::string& error)
{
    std::string text = raw;
    char type = 0;
    // Only a listed letter right before the colon is a prefix: "i:5" is the int 5, while "x:5"
    // stays whole as text.
    if (text.size() >= 2 && text[1] == ':' && std::string("iufbls").find(text[0]) != std::string::npos) {
        type = text[0];
        text = text.substr(2);
    }
    if (type == 0) {
        if (text == "true" || text == "false")
            type = 'b';
        else if (long long n = 0; toLong(text, n))
            type = 'i';
        else if (double d = 0.0; toDouble(text, d))
            type = 'f';
        else
            type = 's';
    }
    value.type = type;
    switch (type) {
    case 'b':
        if (text != "true" && text != "false" && text != "1" && text != "0") {
            error = "not a bool: " + raw;
            return false;
        }
        value.integer = (text == "true" || text == "1") ? 1 : 0;
        return true;
    case 'i':
    case 'u':
    case 'l':
        if (!toLong(text, value.integer)) {
            error = "not an integer: " + raw;
            return false;
        }
        return true;
    case 'f':
        if (!toDouble(text, value.real)) {
            error = "not a number: " + raw;
            return false;
        }
        return true;
    default:
        value.text = text;
        return true;
    }
}

bool splitPair(const std::string& word, std::string& name, std::string& value, std::string& error)
{
    // Splits at the first sign, so "a=b=c" has the value "b=c". An empty value passes, an empty
    // name does not.
    const size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) {
        error = "expected name=value, got \"" + word + "\"";
        return false;
    }
    name = word.substr(0, equals);
    value = word.substr(equals + 1);
    return true;
}

bool addCommandParam(Command& command, const std::string& word, std::string& error)
{
    std::string name;
    std::string raw;
    if (!splitPair(word, name, raw, error))
        return false;
    long long key = 0;
    if (!toLong(name, key) || key < 1 || key > 1000) {
        error = "command keys are numbers 1..1000: " + word;
        return false;
    }
    Value value;
    if (!parseValue(raw, value, error))
        return false;
    const int k = static_cast<int>(key);
    bool stored = false;
    // The casts hand setParam the type the script asked for; without them the integers would all
    // go in as long long.
    switch (value.type) {
    case 'b':
        stored = command.setParam(k, value.integer != 0);
        break;
    case 'i':
        stored = command.setParam(k, static_cast<int>(value.integer));
        break;
    case 'u':
        stored = command.setParam(k, static_cast<unsigned int>(value.integer));
        break;
    case 'l':
        stored = command.setParam(k, static_cast<int64_t>(value.integer));
        break;
    case 'f':
        stored = command.setParam(k, static_cast<float>(value.real));
        break;
    default:
        // An unprefixed word as in "8=abc" ends here too, as parseValue falls back to text.
        error = "commands carry no text: " + word;
        return false;
    }
    if (!stored)
        error = "more than ten parameters";
    return stored;
}

bool addMessageParam(zo::vekit::UIMessage& message, const std::string& word, std::string& error)
{
    std::string name;
    std::string raw;
    if (!splitPair(word, name, raw, error))
        return false;
    Value value;
    if (!parseValue(raw, value, error))
        return false;
    const String key(name.c_str());
    switch (value.type) {
    case 'b':
        message.setBool(key, value.integer != 0);
        break;
    case 'i':
    // Unsigned values go in as int here, unlike in a command.
    case 'u':
        message.setInt(key, static_cast<int>(value.integer));
        break;
    case 'l':
        message.setInt64(key, value.integer);
        break;
    case 'f':
        message.setFloat(key, static_cast<float>(value.real));
        break;
    default:
        message.setString(key, String(value.text.c_str()));
        break;
    }
    return true;
}

} // namespace

bool parseScriptLine(const std::string& line, ScriptLine& out, std::string& error)
{
    // Clears what an earlier line left; an empty or comment-only line then returns true as kEmpty.
    out = ScriptLine();
    // Without a "#", find gives npos and substr keeps the whole line. The cut comes before any
    // parsing, so a "#" inside a value ends the line as well. Words split at white space, so a
    // text value cannot contain a space.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string verb;
    if (!(words >> verb))
        return true;
    static const std::set<std::string> verbs { "command", "ui", "frames", "wait", "settle", "call", "mark" };
    if (verbs.count(verb) == 0) {
        error = "unknown line \"" + verb + "\" (command, ui, frames, wait, settle, call, mark)";
        return false;
    }
    std::string argument;
    // Handled before the argument is read, since a call takes all its words, even none, and leaves
    // the verdict to checkSessionCall.
    if (verb == "call") {
        std::vector<std::string> rest;
        std::string word;
        while (words >> word)
            rest.push_back(word);
        if (!checkSessionCall(rest, error))
            return false;
        out.kind = ScriptLine::kCall;
        out.call.words = rest;
        return true;
    }
    if (!(words >> argument)) {
        error = "\"" + verb + "\" needs an argument";
        return false;
    }
    long long number = 0;
    if (verb == "command" || verb == "ui") {
        if (!toLong(argument, number) || number < 0 || number > 100000) {
            error = "not an id: " + argument;
            return false;
        }
        // A command id must also be known to SessionMgr; a ui kind has only the range check.
        if (verb == "command" && !zo::kesk::SessionMgr::isKnownCommand(static_cast<int>(number))) {
            error = "unknown command id " + argument;
            return false;
        }
        std::string word;
        if (verb == "command") {
            out.kind = ScriptLine::kCommand;
            out.command.setType(static_cast<int>(number));
            while (words >> word) {
                if (!addCommandParam(out.command, word, error))
                    return false;
            }
        } else {
            out.kind = ScriptLine::kUIMessage;
            out.message.setType(static_cast<uint32_t>(number));
            while (words >> word) {
                if (!addMessageParam(out.message, word, error))
                    return false;
            }
        }
        return true;
    }
    if (verb == "mark") {
        if (argument.empty()) {
            error = "a mark needs a name";
            return false;
        }
        out.kind = ScriptLine::kMark;
        out.name = argument;
    }
    // The verbs that get here take exactly one argument; command and ui have returned above with
    // the rest of the line used up.
    std::string extra;
    if (words >> extra) {
        error = "unexpected \"" + extra + "\" after " + verb;
        return false;
    }
    if (verb == "mark")
        return true;
    if (verb == "frames") {
        if (!toLong(argument, number) || number < 0 || number > 10000000) {
            error = "not a frame count: " + argument;
            return false;
        }
        out.kind = ScriptLine::kFrames;
        out.count = static_cast<long>(number);
        return true;
    }
    if (verb == "wait" || verb == "settle") {
        double seconds = 0.0;
        if (!toDouble(argument, seconds) || seconds < 0.0 || seconds > 3600.0) {
            error = "not a number of seconds (0..3600): " + argument;
            return false;
        }
        out.kind = verb == "wait" ? ScriptLine::kWait : ScriptLine::kSettle;
        out.seconds = seconds;
        return true;
    }
    error = "unknown line \"" + verb + "\"";
    return false;
}

std::string describeMessage(const zo::vekit::UIMessage& message)
{
    std::ostringstream text;
    text << "UI " << message.getType();
    for (size_t i = 0; i < message.getParamCount(); ++i) {
        const zo::vekit::UIMessageParam& param = *message.getParamAt(i);
        const std::string name = param.getName().toStdString();
        text << ' ' << name << '=';
        // Tested before the value is looked at, so the token stays hidden whichever field holds
        // it. Otherwise the first field that is not empty or zero is printed, in the order text,
        // float, long, int; a float of 0 therefore falls through to the integer fields.
        if (name == "mixcloudaccesstoken")
            text << "(hidden)";
        else if (!param.m_text.isEmpty())
            text << '"' << param.m_text.toStdString() << '"';
        else if (param.m_value != 0.0f)
            text << param.m_value;
        else if (param.m_longValue != 0)
            text << param.m_longValue;
        else
            text << param.m_intValue;
    }
    return text.str();
}
