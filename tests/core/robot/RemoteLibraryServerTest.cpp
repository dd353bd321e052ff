/*
 * Tests the protocol layer of the robot server with small keywords of its own, apart from the
 * application's. The fixture registers them through the builder and calls the server's methods
 * through the recording transport. The tests separate two kinds of error: a bad step is answered
 * as a FAIL struct, while a malformed request or a query about an unknown keyword throws a Fault
 * with a code. Conversion of arguments, named arguments, documentation, registration errors and a
 * failed bind are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "RecordingTransport.h"
#include "core/robot/Fault.h"
#include "core/robot/Server.h"

using robot_testing::RecordingTransport;
using zo::robot::Fault;
using zo::robot::Value;

namespace {

class RemoteLibraryServer : public ::testing::Test {
protected:
    // The server is built on methods and order, which are declared before it and so exist first
    // and are destroyed last.
    RemoteLibraryServer()
        : server(std::make_unique<RecordingTransport>(methods, order))
    {
        server.make_keyword().name("Stop All Decks").doc("").body([] {});
        server.make_keyword().name("EQ Fader").doc("").body([](int, int, double) {});
        server.make_keyword().name("Double Tap").doc("").body([](std::string) {});
        server.make_keyword().name("add").doc("").body([](int a, int b) { return a + b; });
        server.make_keyword().name("half").doc("").body([](double value) { return value / 2; });
        // Only the first of two parameters is named here, so the second is known to callers as
        // arg2, whatever the lambda calls it.
        server.make_keyword().name("echo").doc("Repeats", { "text" }).body([](const std::string& text, int times) {
            std::string out;
            for (int i = 0; i < times; ++i)
                out += text;
            return out;
        });
        // Overflows on purpose for large input: 1e10 gives 1e310, beyond the largest double of
        // about 1.8e308, and so infinity.
        server.make_keyword().name("grow").doc("").body([](double value) { return value * 1e300; });
        // The text of the exception becomes the error of the failed step.
        server.make_keyword().name("refuse").doc("").body([]() -> bool { throw std::invalid_argument("no deck 9"); });
    }

    // Passes the parameters on unchanged, so a test can also send requests of a wrong shape.
    Value call(const std::string& method, Value::Array params) { return methods.at(method).method(params); }

    static Value::Struct pass(Value result) { return { { "status", "PASS" }, { "return", std::move(result) } }; }
    // A failed answer has three members in this order, and its return value is an empty text.
    static Value::Struct fail(const std::string& error)
    {
        return { { "status", "FAIL" }, { "error", error }, { "return", "" } };
    }

    std::map<std::string, RecordingTransport::Registered> methods;
    std::vector<std::string> order;
    zo::robot::server server;
};

// Checks code and text together. An exception of another type is not caught here and fails the
// test through the framework.
void expectFault(const std::function<void()>& action, int code, const std::string& text)
{
    try {
        action();
        ADD_FAILURE() << "no fault, expected " << text;
    } catch (const Fault& fault) {
        EXPECT_EQ(fault.code(), code);
        EXPECT_EQ(std::string(fault.what()), text);
    }
}

TEST_F(RemoteLibraryServer, RegistersTheFourMethodsWithTheirHelpTexts)
{
    // Compares the order of registration, which the map of methods cannot show because it sorts by
    // name.
    EXPECT_EQ(order,
        (std::vector<std::string> {
            "get_keyword_names", "run_keyword", "get_keyword_documentation", "get_keyword_arguments" }));
    EXPECT_EQ(methods.at("get_keyword_names").help, "List all keywords available");
    EXPECT_EQ(methods.at("run_keyword").help, "Run a keyword");
    EXPECT_EQ(methods.at("get_keyword_documentation").help, "get keyword documentation");
    EXPECT_EQ(methods.at("get_keyword_arguments").help, "get list of arguments for keyword");
}

TEST_F(RemoteLibraryServer, NamesComeInByteOrderWithCapitalsFirst)
{
    // The keywords were registered in another order, so the sorting is the server's. The extra
    // parameter has no effect on the list.
    EXPECT_EQ(call("get_keyword_names", { "ignored" }),
        Value(Value::Array { "Double Tap", "EQ Fader", "Stop All Decks", "add", "echo", "grow", "half", "refuse" }));
}

TEST_F(RemoteLibraryServer, RunKeywordConvertsArgumentsAndAnswersPassOrFail)
{
    // Texts are read as numbers where the parameter is one, with blanks around them and a leading
    // plus allowed. An int takes any integer in its range, so 1 << 40 fails, and it takes neither
    // a bool nor 1.5. A double also takes an int: 1 halves to 0.5.
    struct Case {
        const char* name;
        Value::Array arguments;
        Value expected;
    } cases[] = {
        { "add", { 3, 4 }, pass(7) },
        { "add", { int64_t { 3 }, 4 }, pass(7) },
        { "add", { 1.5, 4 }, fail("Parameter conversion error: not an int at idx=0 (arg1)") },
        { "add", { true, 1 }, fail("Parameter conversion error: not an int at idx=0 (arg1)") },
        { "add", { "3", "-1" }, pass(2) },
        { "add", { " +3 ", 1 }, pass(4) },
        { "add", { "2147483647", 0 }, pass(2147483647) },
        { "add", { int64_t { 1 } << 40, 1 }, fail("Parameter conversion error: not an int at idx=0 (arg1)") },
        { "half", { 1 }, pass(0.5) },
        { "half", { 3.0 }, pass(1.5) },
        { "half", { "1" }, pass(0.5) },
        { "half", { "-2.5e1" }, pass(-12.5) },
        { "echo", { "ab", 2 }, pass("abab") },
        { "Stop All Decks", {}, pass("") },
        { "refuse", {}, fail("no deck 9") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(call("run_keyword", { c.name, c.arguments }), c.expected) << c.name;
}

// Every wrong type is a FAIL naming the argument, and a keyword takes exactly
// its arguments: none missing, none extra.
TEST_F(RemoteLibraryServer, WrongMissingAndExtraArgumentsFailNamingTheArgument)
{
    // A value of the wrong type is named without being shown, while a text that does not parse is
    // quoted after the message. 2147483648 is one more than the largest int; 2147483647 passes in
    // the test before.
    struct Case {
        const char* name;
        Value::Array arguments;
        const char* error;
    } cases[] = {
        { "half", { true }, "Parameter conversion error: not a number at idx=0 (arg1)" },
        { "echo", { 1, 1 }, "Parameter conversion error: not a string at idx=0 (text)" },
        // Texts a test host sends that do not read as the parameter's type.
        { "echo", { "a", "b" }, "Parameter conversion error: not an int at idx=1 (arg2): \"b\"" },
        { "add", { "1.5", 1 }, "Parameter conversion error: not an int at idx=0 (arg1): \"1.5\"" },
        { "add", { "", 1 }, "Parameter conversion error: not an int at idx=0 (arg1): \"\"" },
        { "add", { "3x", 1 }, "Parameter conversion error: not an int at idx=0 (arg1): \"3x\"" },
        { "add", { "2147483648", 1 }, "Parameter conversion error: not an int at idx=0 (arg1): \"2147483648\"" },
        { "add", { "+-3", 1 }, "Parameter conversion error: not an int at idx=0 (arg1): \"+-3\"" },
        { "half", { "one" }, "Parameter conversion error: not a number at idx=0 (arg1): \"one\"" },
        { "half", { "nan" }, "Parameter conversion error: not a number at idx=0 (arg1): \"nan\"" },
        { "half", { "1e999" }, "Parameter conversion error: not a number at idx=0 (arg1): \"1e999\"" },
        { "half", {}, "Missing argument arg1 at idx=0 (the keyword takes arg1)" },
        { "echo", { "a" }, "Missing argument arg2 at idx=1 (the keyword takes text, arg2)" },
        { "add", { 3, 4, 5 }, "Unexpected argument at idx=2 (the keyword takes arg1, arg2)" },
        { "Stop All Decks", { 1 }, "Unexpected argument at idx=0 (the keyword takes no arguments)" },
    };
    // The message lists the keyword's parameters by name, with arg1 or arg2 for those left
    // unnamed.
    for (const Case& c : cases)
        EXPECT_EQ(call("run_keyword", { c.name, c.arguments }), Value(fail(c.error))) << c.name;
}

// XML-RPC has no infinity or NaN: neither is taken nor answered (writing
// one overflowed the XML-RPC library's stack).
TEST_F(RemoteLibraryServer, NumbersThatAreNotFiniteFail)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // Spelling out Value::Array makes the braces a list holding one number, not the number itself.
    EXPECT_EQ(call("run_keyword", { "half", Value::Array { -infinity } }),
        Value(fail("Parameter conversion error: not a finite number at idx=0 (arg1)")));
    EXPECT_EQ(call("run_keyword", { "half", Value::Array { std::nan("") } }),
        Value(fail("Parameter conversion error: not a finite number at idx=0 (arg1)")));
    // The argument is finite and is accepted; it is the product that overflows, so the answer is
    // checked as well.
    EXPECT_EQ(call("run_keyword", { "grow", Value::Array { 1e10 } }),
        Value(fail("The keyword's answer is not a finite number")));
    // The same keyword passes when its result stays in range, here 1 * 1e300.
    EXPECT_EQ(call("run_keyword", { "grow", Value::Array { 1.0 } }), Value(pass(1e300)));
}

// Named arguments arrive as the third parameter, a struct, as a test host
// sends them: each takes the place of the parameter of its name.
TEST_F(RemoteLibraryServer, NamedArgumentsTakeTheirParametersPlaces)
{
    // The order of the named members does not matter, and their texts are converted like
    // positional ones: arg2 = "3" repeats "ab" three times. The name times is refused because only
    // registered names count. A parameter given both ways fails instead of one value winning.
    struct Case {
        const char* name;
        Value::Array positional;
        Value::Struct named;
        Value expected;
    } cases[] = {
        { "add", {}, { { "arg1", 3 }, { "arg2", 4 } }, pass(7) },
        { "add", {}, { { "arg2", 4 }, { "arg1", "3" } }, pass(7) },
        { "echo", { "ab" }, { { "arg2", "3" } }, pass("ababab") },
        { "echo", {}, { { "text", "x" }, { "arg2", 2 } }, pass("xx") },
        { "add", { 1, 2 }, {}, pass(3) },
        { "echo", { "ab" }, { { "times", 2 } },
            fail("Unexpected named argument times (the keyword takes text, arg2)") },
        { "echo", { "ab", 1 }, { { "text", "c" } },
            fail("Argument text at idx=0 given twice (by position and by name)") },
        { "echo", {}, { { "arg2", 1 } }, fail("Missing argument text at idx=0 (the keyword takes text, arg2)") },
        { "echo", {}, { { "text", "a" }, { "arg2", "two" } },
            fail("Parameter conversion error: not an int at idx=1 (arg2): \"two\"") },
        { "Stop All Decks", {}, { { "deck", 1 } },
            fail("Unexpected named argument deck (the keyword takes no arguments)") },
    };
    // The struct is sent even when it has no members, which must act as if there were no named
    // arguments.
    for (const Case& c : cases)
        EXPECT_EQ(call("run_keyword", { c.name, c.positional, c.named }), c.expected) << c.name;
}

// A keyword that is not there is a failed step for the test host, not a
// broken protocol.
TEST_F(RemoteLibraryServer, AnUnknownKeywordFails)
{
    // The name is looked up before the arguments matter: the second call adds both kinds and gets
    // the same error.
    EXPECT_EQ(call("run_keyword", { "Nope", Value::Array {} }), Value(fail("Unknown keyword name: Nope")));
    EXPECT_EQ(call("run_keyword", { "nope", Value::Array { 1 }, Value::Struct { { "a", 1 } } }),
        Value(fail("Unknown keyword name: nope")));
}

TEST_F(RemoteLibraryServer, ProtocolFaults)
{
    // Ends in a colon with nothing after it, as the value that was not a string is not shown.
    const std::string notString = "Invalid argument type. Keyword name must be a string: ";
    // Code -32602 answers parameters of a wrong shape, and -32601 further down answers a name that
    // is not known.
    expectFault([&] { call("run_keyword", { "add" }); }, -32602, "Invalid argument type. Parameters are not an array!");
    expectFault(
        [&] {
            call("run_keyword", { "add", 3 });
        },
        -32602, "Invalid argument type. Parameters are not an array!");
    expectFault([&] { call("run_keyword", { 5, Value::Array {} }); }, -32602, notString);
    // With no parameters at all, the missing name is reported just like a name of the wrong type.
    expectFault([&] { call("run_keyword", {}); }, -32602, notString);
    expectFault(
        [&] {
            call("run_keyword", { "add", Value::Array {}, Value::Array {} });
        },
        -32602, "Invalid argument type. Named arguments are not a struct!");
    expectFault([&] { call("get_keyword_documentation", { 1 }); }, -32602, notString);
    expectFault([&] { call("get_keyword_documentation", { "Nope" }); }, -32601, "Unknown keyword name: Nope");
    expectFault(
        [&] { call("get_keyword_arguments", { 1 }); }, -32602, "Invalid argument type. Keyword name must a string: ");
    // The special name has documentation, as the next test shows, but it is no keyword and has no
    // argument list.
    expectFault([&] { call("get_keyword_arguments", { "__init__" }); }, -32601, "Unknown keyword name: __init__");
}

TEST_F(RemoteLibraryServer, DocumentationAndArguments)
{
    // The types come from the signature of the function, so both are listed although only one
    // parameter was given a name.
    EXPECT_EQ(call("get_keyword_documentation", { "echo" }), Value("Arguments: string int\n\nRepeats"));
    EXPECT_EQ(call("get_keyword_documentation", { "Stop All Decks" }), Value("Arguments: \n\n"));
    EXPECT_EQ(call("get_keyword_documentation", { "__intro__" }), Value(""));
    EXPECT_EQ(call("get_keyword_documentation", { "__init__" }), Value(zo::robot::kConnectionHelp));
    // Pins the length, so a change to the help text has to be made here too.
    EXPECT_EQ(zo::robot::kConnectionHelp.size(), 670u);
    EXPECT_NE(zo::robot::kConnectionHelp.find("http://127.0.0.1:8270"), std::string::npos);
    // Each unnamed parameter is numbered by its place, counted from 1; in echo the second is arg2
    // even though the first has a name.
    EXPECT_EQ(call("get_keyword_arguments", { "add" }), Value(Value::Array { "arg1", "arg2" }));
    EXPECT_EQ(call("get_keyword_arguments", { "echo" }), Value(Value::Array { "text", "arg2" }));
    EXPECT_EQ(call("get_keyword_arguments", { "Stop All Decks" }), Value(Value::Array {}));
}

TEST_F(RemoteLibraryServer, RegistrationErrorsLeaveTheTableUnchanged)
{
    // Taken before the failing registrations to compare with afterwards.
    Value before = call("get_keyword_names", {});
    auto expectError = [](const std::function<void()>& action, const std::string& text) {
        try {
            action();
            ADD_FAILURE() << "no error, expected " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), text);
        }
    };
    // The empty name is refused by name itself, before a body is given.
    expectError([&] { server.make_keyword().name(""); }, "Can not create keyword with empty name");
    // A builder without a registration function is refused when it is constructed, not when it is
    // first used.
    expectError([] { zo::robot::keyword_builder builder { zo::robot::keyword_registration {} }; },
        "Functor given to keyword_builder is empty!");
    expectError(
        [&] { server.make_keyword().name("add").doc("").body([] { return 0; }); }, "Redefining keyword \"add\"!");
    EXPECT_EQ(call("get_keyword_names", {}), before);
    // The refused add took no arguments and returned 0, so an answer of 3 proves that the first
    // one is still in place.
    EXPECT_EQ(call("run_keyword", { "add", Value::Array { 1, 2 } }), Value(pass(3)));
}

TEST_F(RemoteLibraryServer, BindFailureHasTheFixedText)
{
    try {
        // The transport throws "port taken", and the server replaces that with its own fixed text,
        // so callers do not depend on the transport's wording.
        server.bind("127.0.0.1", 8271);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "can't bind to port for robotframework");
    }
}

} // namespace
