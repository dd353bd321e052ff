// A request body as the robot server receives it from the network: checked,
// read by the XML-RPC registry and dispatched to the remote-library methods
// and a few keywords of every argument type. Every body gets an answer (a
// response or a fault), never an exception or a crash. The seeds hold
// integers at each type's limit and text split by markup, one mutation away
// from what the XML-RPC library cannot read, numbers it reads but cannot
// write and text it can only carry as binary.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/robot/Server.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "platform/robot/XmlRpcTransport.h"

using turnova_fuzz::check;

namespace {

struct Served {
    Served()
    {
        auto owned = std::make_unique<zo::platform::robot::XmlRpcTransport>("fuzz");
        transport = owned.get();
        server = std::make_unique<zo::robot::server>(std::move(owned));
        server->make_keyword().name("add").doc("").body([](int a, int b) { return static_cast<double>(a) + b; });
        server->make_keyword().name("half").doc("").body([](double value) { return value / 2; });
        server->make_keyword().name("echo").doc("", { "text" }).body([](const std::string& text) { return text; });
        server->make_keyword().name("Stop All Decks").doc("").body([] {});
    }
    zo::platform::robot::XmlRpcTransport* transport = nullptr;
    std::unique_ptr<zo::robot::server> server;
};

std::string call(const std::string& method, const std::string& params)
{
    return "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" + params
        + "</params></methodCall>";
}

std::string addWith(const std::string& value)
{
    return call("run_keyword",
        "<param><value><string>add</string></value></param><param><value><array><data><value>" + value
            + "</value><value><i4>1</i4></value></data></array></value></param>");
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    const std::string name = "<param><value><string>add</string></value></param>";
    return {
        addWith("<i8>9223372036854775807</i8>"),
        addWith("<i8>-9223372036854775808</i8>"),
        addWith("<i4>2147483647</i4>"),
        addWith("<int>-2147483648</int>"),
        addWith("<i8>1<!-- c -->2</i8>"),
        addWith("<i8>1<?p x?>2</i8>"),
        addWith("<ex:i8>7</ex:i8>"),
        addWith("<double>1e308</double>"),
        addWith("<string>a<!-- c -->b<![CDATA[c]]></string>"),
        call("get_keyword_names", ""),
        call("run_keyword",
            name
                + "<param><value><array><data><value><i4>3</i4></value><value><int>4</int></value>"
                  "</data></array></value></param>"),
        call("run_keyword",
            "<param><value>half</value></param><param><value><array><data><value><double>1.5"
            "</double></value></data></array></value></param>"),
        call("run_keyword",
            "<param><value>echo</value></param><param><value><array><data><value><i8>9</i8>"
            "</value><value><boolean>1</boolean></value><value><nil/></value></data></array>"
            "</value></param>"),
        // A 64-bit integer that is not a number (the parser library crashed on it).
        call("run_keyword",
            "<param><value>echo</value></param><param><value><array><data><value><i8>,9</i8>"
            "</value></data></array></value></param>"),
        // And one with a blank after it.
        call("run_keyword",
            "<param><value>echo</value></param><param><value><array><data><value><i8>9 </i8>"
            "</value></data></array></value></param>"),
        call("get_keyword_documentation", "<param><value>__init__</value></param>"),
        call("get_keyword_arguments",
            "<param><value><struct><member><name>a</name><value>1</value></member>"
            "</struct></value></param>"),
        call("system.multicall",
            "<param><value><array><data><value><struct><member><name>methodName</name>"
            "<value>run_keyword</value></member><member><name>params</name><value><array>"
            "<data><value>Stop All Decks</value><value><array><data/></array></value></data>"
            "</array></value></member></struct></value></data></array></value></param>"),
        call("system.methodHelp", "<param><value>run_keyword</value></param>"),
        // The library reads "inf" and "nan" as doubles and recursed until the
        // stack ran out writing an infinite answer: the body that crashed it.
        "<?xml version=\"1.0\"?>             <methodCall><methodName>run_keyword</methodName><params><param>"
        "<value>half</value></param><param><value><array><data><value><double>inf</double></value></data>"
        "</array></value></param></params></methodCall>",
        call("run_keyword",
            "<param><value>half</value></param><param><value><array><data><value><double>-nan</double>"
            "</value></data></array></value></param>"),
        // Text with control characters, sent as binary ("a", 0x01, "b"), and
        // bytes that are no UTF-8 text; the answer quotes them.
        call("run_keyword",
            "<param><value>add</value></param><param><value><array><data><value><base64>YQFi</base64>"
            "</value><value><base64>/w==</base64></value></data></array></value></param>"),
        call("run_keyword",
            "<param><value>echo</value></param><param><value><array><data><value><base64>YQFi</base64>"
            "</value></data></array></value></param>"),
        "<methodCall><methodName>run_keyword",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static Served served;
    const std::string response = served.transport->processCall(std::string(reinterpret_cast<const char*>(data), size));
    check(response.find("<methodResponse>") != std::string::npos, "every body gets a response or a fault");
    return 0;
}
