/*
 * Answers a test host's four remote-library methods from a table of keywords kept by name. The
 * constructor registers the methods on the transport, and make_keyword() hands out builders whose
 * finished entries land in the table. From then on, work() lets the transport read requests and
 * call back into the table on the calling thread. A malformed request leaves as a Fault, while a
 * keyword that is unknown or throws a std::exception becomes an ordinary answer with status FAIL.
 * Entries are found by pointer into the table, so registration has to be over before requests are
 * served.
 */
#include "core/robot/Server.h"

#include <cmath>

#include <boost/container/flat_map.hpp>

#include "core/robot/Fault.h"

namespace zo::robot {

// Written in Robot Framework's documentation markup: double backticks mark code, underscores
// italics, and a line between pipes is a table row. The extern declaration in the header gives
// this const string external linkage.
const std::string kConnectionHelp
    = "Connects to a remote server at ``uri``.\n\n"
      "Optional ``timeout`` can be used to specify a timeout to wait when initially connecting to the server and "
      "if a connection accidentally closes. Timeout can be given as seconds (e.g. ``60``) or using Robot Framework "
      "time format (e.g. ``60s``, ``2 minutes 10 seconds``).\n\n"
      "The default timeout is typically several minutes, but it depends on the operating system and its "
      "configuration. Notice that setting a timeout that is shorter than keyword execution time will interrupt the "
      "keyword.\n\n"
      "The ``uri`` names the host and the port of the server, where the library's keywords run.\n\n"
      "_Example:_\n"
      "| Library | Remote | http://127.0.0.1:8270 |";

// Holds the state behind server. The transport's callbacks keep a raw pointer to this object, so
// it must stay at one address for as long as the transport can call them.
class server::implementation {
public:
    explicit implementation(std::unique_ptr<Transport> transport)
        : transport(std::move(transport))
    {
    }

    void add(const std::string& name, const detail::keyword& entry)
    {
        // One search serves both the duplicate test and the insertion: lower_bound gives the first
        // name not less than the new one, which is either the same name or the place to insert.
        // Names are compared exactly, so "Tap" and "tap" are two keywords.
        auto found = keywords.lower_bound(name);
        if (found != keywords.end() && found->first == name)
            throw std::runtime_error("Redefining keyword \"" + name + "\"!");
        keywords.emplace_hint(found, name, entry);
    }

    const detail::keyword* find(const std::string& name) const
    {
        // The pointer answered leads into the flat_map's contiguous storage, and a later add() may
        // move the entries and leave it dangling. Null means there is no such keyword.
        auto found = keywords.lower_bound(name);
        return found != keywords.end() && found->first == name ? &found->second : nullptr;
    }

    Value keywordNames(const Value::Array&) const
    {
        // The names come out in the table's sorted order, not in the order of registration.
        Value::Array names;
        names.reserve(keywords.size());
        for (const auto& [name, entry] : keywords)
            names.emplace_back(name);
        return names;
    }

    // As a test host calls it: the name, the positional arguments and, when
    // there are any, the named ones as a struct. A keyword that is not there
    // fails like one that cannot run, so the host reports it as a failed step.
    Value runKeyword(const Value::Array& params) const
    {
        if (params.empty() || !params[0].isString())
            throw Fault(Fault::kInvalidParams, "Invalid argument type. Keyword name must be a string: ");
        // The argument array is required even for a keyword that takes none; such a call sends an
        // empty one.
        if (params.size() < 2 || !params[1].isArray())
            throw Fault(Fault::kInvalidParams, "Invalid argument type. Parameters are not an array!");
        if (params.size() > 2 && !params[2].isStruct())
            throw Fault(Fault::kInvalidParams, "Invalid argument type. Named arguments are not a struct!");
        // Gives the reference below something lasting to bind to when the host sends no third
        // parameter.
        static const detail::keyword::Named kNoNamedArguments;
        const detail::keyword::Named& named = params.size() > 2 ? params[2].asStruct() : kNoNamedArguments;
        const std::string& name = params[0].asString();
        const detail::keyword* entry = find(name);
        if (!entry)
            return failure("Unknown keyword name: " + name);
        Value result;
        try {
            // An entry without a callable does nothing and passes with an empty return.
            if (entry->call)
                result = entry->call(params[1].asArray(), named);
        } catch (const Fault&) {
            // Rethrown ahead of the general handler, so that a Fault reaches the transport as a
            // fault instead of turning into a FAIL answer.
            throw;
        } catch (const std::exception& error) {
            return failure(error.what());
        }
        // XML-RPC has no infinity or NaN.
        if (result.isDouble() && !std::isfinite(result.asDouble()))
            return failure("The keyword's answer is not a finite number");
        // A keyword without a result answers empty text, so the host finds a "return" member in
        // every answer, as it does in failure().
        return Value::Struct { { "status", "PASS" }, { "return", result.isEmpty() ? Value("") : std::move(result) } };
    }

    static Value failure(const std::string& error)
    {
        return Value::Struct { { "status", "FAIL" }, { "error", error }, { "return", "" } };
    }

    Value keywordDocumentation(const Value::Array& params) const
    {
        if (params.empty() || !params[0].isString())
            throw Fault(Fault::kInvalidParams, "Invalid argument type. Keyword name must be a string: ");
        const std::string& name = params[0].asString();
        // The two reserved names are answered before the table is searched, so a keyword
        // registered under either could run but never show its own documentation here.
        if (name == "__init__")
            return kConnectionHelp;
        if (name == "__intro__")
            return intro;
        const detail::keyword* entry = find(name);
        if (!entry)
            throw Fault(Fault::kMethodNotFound, "Unknown keyword name: " + name);
        // Types are joined by single spaces ahead of the text: "int" and "string" give "Arguments:
        // int string", an empty line, then the documentation.
        std::string text = "Arguments: ";
        for (size_t i = 0; i < entry->argument_types.size(); ++i)
            text += (i ? " " : "") + entry->argument_types[i];
        return text + "\n\n" + entry->doc;
    }

    Value keywordArguments(const Value::Array& params) const
    {
        // The text lacks "be", as test hosts have always seen it.
        if (params.empty() || !params[0].isString())
            throw Fault(Fault::kInvalidParams, "Invalid argument type. Keyword name must a string: ");
        const std::string& name = params[0].asString();
        const detail::keyword* entry = find(name);
        if (!entry)
            throw Fault(Fault::kMethodNotFound, "Unknown keyword name: " + name);
        // The number of types decides the length, and missing names are filled in by position,
        // counted from 1. Three types with the single name "x" give "x", "arg2", "arg3".
        Value::Array names;
        for (size_t i = 0; i < entry->argument_types.size(); ++i)
            names.emplace_back(
                i < entry->argument_names.size() ? entry->argument_names[i] : "arg" + std::to_string(i + 1));
        return names;
    }

    std::string intro;
    std::unique_ptr<Transport> transport;
    // Sorted by name with unique keys. Declared after the transport, it is also destroyed before
    // it.
    boost::container::flat_map<std::string, detail::keyword> keywords;
};

server::server(std::unique_ptr<Transport> transport)
    : m_implementation(std::make_unique<implementation>(std::move(transport)))
{
    // The callbacks capture the implementation, not the server. The transport that stores them
    // belongs to the same implementation, so they don't outlive it by way of this class.
    implementation* self = m_implementation.get();
    Transport& rpc = *self->transport;
    rpc.addMethod("get_keyword_names", "List all keywords available",
        [self](const Value::Array& params) { return self->keywordNames(params); });
    rpc.addMethod(
        "run_keyword", "Run a keyword", [self](const Value::Array& params) { return self->runKeyword(params); });
    rpc.addMethod("get_keyword_documentation", "get keyword documentation",
        [self](const Value::Array& params) { return self->keywordDocumentation(params); });
    rpc.addMethod("get_keyword_arguments", "get list of arguments for keyword",
        [self](const Value::Array& params) { return self->keywordArguments(params); });
}

server::~server()
{
    // Keywords first: the transport's methods point at this table.
    m_implementation->keywords.clear();
}

keyword_builder server::make_keyword()
{
    implementation* self = m_implementation.get();
    // The entry is filed when the builder calls this back, so the error for a duplicate name
    // surfaces there and not in make_keyword(). A builder must not be used after the server is
    // gone.
    return keyword_builder([self](const std::string& name, const detail::keyword& entry) { self->add(name, entry); });
}

void server::bind(const std::string& address, unsigned port)
{
    try {
        m_implementation->transport->bind(address, port);
    } catch (const std::exception&) {
        // Replaces the transport's own message, so callers see one fixed text whatever the reason
        // was.
        throw std::runtime_error("can't bind to port for robotframework");
    }
}

void server::work(int milliseconds)
{
    m_implementation->transport->work(milliseconds);
}
std::string server::boundAddress() const
{
    return m_implementation->transport->boundAddress();
}
unsigned server::boundPort() const
{
    return m_implementation->transport->boundPort();
}

} // namespace zo::robot
