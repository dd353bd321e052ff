"""Drives a remote-library server over loopback exactly as a test host's
Remote library does, plus raw requests no client library would send.
Usage: remote_library_client.py PORT SECRET. Exits non-zero after listing
every mismatch."""
import http.client
import socket
import sys
import time
import xmlrpc.client

port = int(sys.argv[1])
secret = sys.argv[2]
url = "http://127.0.0.1:%d/%s" % (port, secret)
proxy = xmlrpc.client.ServerProxy(url + "/RPC2")
failures = []


def check(label, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (label, got, expected))


def fault_of(call):
    try:
        call()
    except xmlrpc.client.Fault as fault:
        return fault.faultCode, fault.faultString
    return None


def raw(body, path=None, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request("POST", path or "/%s/RPC2" % secret, body,
                       {"Content-Type": "text/xml"} if headers is None else headers)
    response = connection.getresponse()
    answer = response.status, response.read()
    connection.close()
    return answer


def call_xml(method, params_xml):
    return ("<?xml version='1.0'?><methodCall><methodName>%s</methodName><params>%s</params></methodCall>"
            % (method, params_xml)).encode()


# Names, once each, in byte order.
check("names", proxy.get_keyword_names(), ["Stop All Decks", "add", "echo", "fail", "half"])

# PASS and FAIL structs, members in order.
result = proxy.run_keyword("add", [3, 4])
check("pass", result, {"status": "PASS", "return": 7})
check("pass order", list(result), ["status", "return"])
check("extra args refused", proxy.run_keyword("add", [3, 4, 5])["status"], "FAIL")
check("void", proxy.run_keyword("Stop All Decks", []), {"status": "PASS", "return": ""})
check("int to double", proxy.run_keyword("half", [1]), {"status": "PASS", "return": 0.5})
check("string", proxy.run_keyword("echo", ["ab", 2])["return"], "abab")
check("non-ascii string", proxy.run_keyword("echo", ["\u00e9\u266b", 1])["return"], "\u00e9\u266b")
result = proxy.run_keyword("add", [1.5, 2])
check("not an int", result,
      {"status": "FAIL", "error": "Parameter conversion error: not an int at idx=0 (arg1)", "return": ""})
check("fail order", list(result), ["status", "error", "return"])
check("missing int", proxy.run_keyword("add", [3])["error"],
      "Missing argument arg2 at idx=1 (the keyword takes arg1, arg2)")
check("keyword error", proxy.run_keyword("fail", [])["error"], "deck 9 does not exist")

# As a test host's Remote library drives a library: it asks for the library
# information (optional: a fault makes it ask keyword by keyword), the names,
# then each keyword's arguments, types, tags and documentation (types and tags
# optional too), and runs keywords with its test data, which is text, passing
# named arguments (name=value in a test) as a third parameter only when there
# are any.
check("library information optional", fault_of(lambda: proxy.get_library_information()) is not None, True)
for name in proxy.get_keyword_names():
    arguments = proxy.get_keyword_arguments(name)
    check("arguments of %s are names" % name, all(isinstance(a, str) and a.isidentifier() for a in arguments), True)
    check("no free named arguments in %s" % name, any(a.startswith("**") for a in arguments), False)
    check("types of %s optional" % name, fault_of(lambda: proxy.get_keyword_types(name)) is not None, True)
    check("tags of %s optional" % name, fault_of(lambda: proxy.get_keyword_tags(name)) is not None, True)
    check("documentation of %s" % name, isinstance(proxy.get_keyword_documentation(name), str), True)


def run(name, args, kwargs=None):
    # The exact call the Remote library makes.
    return proxy.run_keyword(*([name, args, kwargs] if kwargs else [name, args]))


check("text arguments", run("add", ["3", "4"]), {"status": "PASS", "return": 7})
check("text to double", run("half", ["1"]), {"status": "PASS", "return": 0.5})
check("text to double with exponent", run("half", ["-2.5e1"])["return"], -12.5)
check("named arguments", run("add", [], {"arg1": "3", "arg2": "4"}), {"status": "PASS", "return": 7})
check("named after positional", run("echo", ["ab"], {"arg2": "3"}), {"status": "PASS", "return": "ababab"})
check("named by announced name", run("echo", [], {"arg2": "2", "text": "x"})["return"], "xx")
check("unknown named argument", run("echo", ["ab"], {"times": "2"}),
      {"status": "FAIL", "error": "Unexpected named argument times (the keyword takes text, arg2)", "return": ""})
check("named twice", run("echo", ["ab", "1"], {"text": "c"})["error"],
      "Argument text at idx=0 given twice (by position and by name)")
check("named missing", run("echo", [], {"arg2": "1"})["error"],
      "Missing argument text at idx=0 (the keyword takes text, arg2)")
check("text not an int", run("add", ["three", "4"])["error"],
      'Parameter conversion error: not an int at idx=0 (arg1): "three"')
check("text not a number", run("half", ["half"])["error"],
      'Parameter conversion error: not a number at idx=0 (arg1): "half"')
check("named text not an int", run("add", ["1"], {"arg2": "1.5"})["error"],
      'Parameter conversion error: not an int at idx=1 (arg2): "1.5"')
check("unknown keyword with named", run("Nope", ["1"], {"a": "1"})["status"], "FAIL")

# Text with control characters comes as binary, as the Remote library sends
# it, and is taken as text; an answer holding it goes back as binary. Bytes
# that are no UTF-8 text are not text.
Binary = xmlrpc.client.Binary
check("binary as text", run("echo", [Binary(b"a\x01b"), "2"])["return"], Binary(b"a\x01ba\x01b"))
check("binary as a number", run("add", [Binary(b"3"), 1])["return"], 4)
check("binary quoted in a failure", run("add", [Binary(b"x\x1b"), 1])["error"],
      Binary(b'Parameter conversion error: not an int at idx=0 (arg1): "x\x1b"'))
check("binary not utf-8", run("echo", [Binary(b"\xff"), 1])["error"],
      "Parameter conversion error: not a string at idx=0 (text)")

# XML-RPC has no infinity or NaN, but the library reads "inf" and "nan" as
# Python writes them: refused, never written back (that overflowed the stack).
for number in (float("inf"), float("-inf"), float("nan")):
    check("not finite %r" % number, run("half", [number]),
          {"status": "FAIL", "error": "Parameter conversion error: not a finite number at idx=0 (arg1)", "return": ""})
check("alive after not finite", run("half", [3])["return"], 1.5)

# Faults.
check("params missing", fault_of(lambda: proxy.run_keyword("add")),
      (-32602, "Invalid argument type. Parameters are not an array!"))
check("name not string", fault_of(lambda: proxy.run_keyword(5, [])),
      (-32602, "Invalid argument type. Keyword name must be a string: "))
check("unknown", proxy.run_keyword("Nope", []), {"status": "FAIL", "error": "Unknown keyword name: Nope", "return": ""})
check("named not a struct", fault_of(lambda: proxy.run_keyword("add", [1, 2], [3])),
      (-32602, "Invalid argument type. Named arguments are not a struct!"))
check("string given int fails alike", proxy.run_keyword("echo", [1, 1])["error"],
      "Parameter conversion error: not a string at idx=0 (text)")
check("unknown method", fault_of(lambda: proxy.no_such_method()) is not None, True)

# Documentation and arguments.
check("doc", proxy.get_keyword_documentation("echo"), "Arguments: string int\n\nRepeats the text")
check("intro", proxy.get_keyword_documentation("__intro__"), "")
check("init", len(proxy.get_keyword_documentation("__init__")), 670)
check("args", proxy.get_keyword_arguments("add"), ["arg1", "arg2"])
check("named args", proxy.get_keyword_arguments("echo"), ["text", "arg2"])
check("args init", fault_of(lambda: proxy.get_keyword_arguments("__init__")),
      (-32601, "Unknown keyword name: __init__"))
check("args not string", fault_of(lambda: proxy.get_keyword_arguments(3)),
      (-32602, "Invalid argument type. Keyword name must a string: "))

# The library's introspection and multicall.
methods = proxy.system.listMethods()
for name in ["get_keyword_names", "run_keyword", "get_keyword_documentation", "get_keyword_arguments",
             "system.multicall"]:
    check("listed " + name, name in methods, True)
check("help", proxy.system.methodHelp("run_keyword"), "Run a keyword")
multicall = xmlrpc.client.MultiCall(proxy)
multicall.run_keyword("add", [1, 2])
multicall.get_keyword_arguments("half")
check("multicall", list(multicall()), [{"status": "PASS", "return": 3}, ["arg1"]])

# The secret alone serves too; without it nothing does.
check("secret path", xmlrpc.client.ServerProxy(url + "/").run_keyword("add", [2, 2])["return"], 4)
check("secret only", xmlrpc.client.ServerProxy(url).run_keyword("add", [2, 2])["return"], 4)
add_body = call_xml("run_keyword", "<param><value><string>add</string></value></param>"
                    "<param><value><array><data><value><i4>1</i4></value><value><i4>1</i4></value>"
                    "</data></array></value></param>")
for label, path in [("no secret", "/RPC2"), ("root", "/"), ("wrong secret", "/%s/RPC2" % ("0" * len(secret))),
                    ("secret prefix", "/%s/RPC2" % secret[:-1]), ("other method", "/%s/x" % secret)]:
    check(label, raw(add_body, path=path)[0], 404)

# A web page's request (an Origin, its own Host after DNS rebinding, a form's
# content type) and anything else but text/xml is refused at the door.
door = [
    ("foreign origin", {"Content-Type": "text/xml", "Origin": "http://evil.example"}, 403),
    ("null origin", {"Content-Type": "text/xml", "Origin": "null"}, 403),
    ("rebound host", {"Content-Type": "text/xml", "Host": "evil.example:%d" % port}, 403),
    ("other port", {"Content-Type": "text/xml", "Host": "127.0.0.1:%d" % (port + 1)}, 403),
    ("plain text", {"Content-Type": "text/plain"}, 415),
    ("form", {"Content-Type": "application/x-www-form-urlencoded"}, 415),
    ("no content type", {}, 415),
]
for label, headers, status in door:
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.putrequest("POST", "/%s/RPC2" % secret, skip_host="Host" in headers)
    for name, value in headers.items():
        connection.putheader(name, value)
    connection.putheader("Content-Length", str(len(add_body)))
    connection.endheaders(add_body)
    check(label, connection.getresponse().status, status)
    connection.close()
for label, host in [("localhost", "localhost:%d" % port), ("ipv6 loopback", "[::1]:%d" % port)]:
    check(label, raw(add_body, headers={"Content-Type": "text/xml; charset=utf-8", "Host": host})[0], 200)

# Too large: 413, read to the end, never a reset.
for size in (1024 * 1024, 3 * 1024 * 1024):
    check("%d bytes" % size, raw(b"x" * size)[0], 413)

# i8 arguments: an int keyword takes one that fits, refuses one that does not.
status, body = raw(call_xml("run_keyword",
                            "<param><value><string>add</string></value></param>"
                            "<param><value><array><data><value><i8>5</value></i8></data></array></value></param>"))
check("malformed i8 answered", status in (200, 400), True)
status, body = raw(call_xml("run_keyword",
                            "<param><value><string>add</string></value></param>"
                            "<param><value><array><data><value><i8>5</i8></value><value><i4>1</i4></value>"
                            "</data></array></value></param>"))
check("i8 fits", b"<i4>6</i4>" in body or b"<int>6</int>" in body, True)
status, body = raw(call_xml("run_keyword",
                            "<param><value><string>add</string></value></param>"
                            "<param><value><array><data><value><i8>9000000000</i8></value>"
                            "<value><i4>1</i4></value></data></array></value></param>"))
check("i8 too large", b"not an int at idx=0" in body, True)


# Integers the XML-RPC library cannot read crashed it: past each type's
# range, split by a comment or processing instruction, under a prefix.
def answered_with_fault(value_xml):
    status, body = raw(call_xml("run_keyword", "<param><value><string>add</string></value></param>"
                                "<param><value><array><data><value>%s</value><value><i4>1</i4></value>"
                                "</data></array></value></param>" % value_xml))
    return status == 200 and b"<fault>" in body


for value in ["<i8>9223372036854775808</i8>", "<i8>-9223372036854775809</i8>",
              "<i8>999999999999999999999999999</i8>", "<i4>2147483648</i4>", "<int>-2147483649</int>",
              "<i8>1<!-- c -->x</i8>", "<i8>1<?pi x?>2</i8>", "<ex:i8 xmlns:ex='x'>9</ex:i8>",
              "<i8 a='1'>5</i8>", "<i8/>", "<i8>&#57;</i8>", "<i8>1 </i8>", "<i8> 1 </i8>",
              "<i8>0000000000000000000     \r\r</i8>"]:
    check("refused " + value, answered_with_fault(value), True)
check("int64 limit taken", b"not an int at idx=0" in raw(call_xml(
    "run_keyword", "<param><value><string>add</string></value></param><param><value><array><data>"
    "<value><i8>9223372036854775807</i8></value><value><i4>1</i4></value></data></array></value></param>"))[1],
    True)

# A billion laughs is refused before anything expands it.
laughs = (b"<?xml version='1.0'?><!DOCTYPE m [<!ENTITY a 'aaaaaaaaaa'>"
          + b"".join(b"<!ENTITY %c '&%c;&%c;&%c;&%c;&%c;&%c;&%c;&%c;&%c;&%c;'>" % ((c,) + (c - 1,) * 10)
                     for c in range(ord("b"), ord("k")))
          + b"]><methodCall><methodName>&j;</methodName></methodCall>")
start = time.monotonic()
status, body = raw(laughs)
check("laughs refused", status == 200 and b"<fault>" in body, True)
check("laughs quick", time.monotonic() - start < 5, True)

# Hostile bodies: each gets an answer (fault or HTTP error), none stops the server.
hostile = [
    b"<methodCall><methodName>run_keyword",                       # truncated XML
    b"\xff\xfe<methodCall/>",                                      # not UTF-8
    call_xml("run_keyword", "<param><value><string>\xff</string></value></param>".encode("latin-1").decode(
        "latin-1")),                                               # non-UTF-8 string
    call_xml("get_keyword_names", "<param>" + "<value><array><data>" * 100 + "</data></array></value>" * 100
             + "</param>"),                                        # nesting over 64
    call_xml("run_keyword", "<param><value><string>" + "x" * (600 * 1024) + "</string></value></param>"),
    b"<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><methodCall><methodName>&e;</methodName></methodCall>",
]
for index, body in enumerate(hostile):
    if isinstance(body, str):
        body = body.encode("latin-1")
    try:
        status, answer = raw(body)
    except (ConnectionError, http.client.HTTPException):
        status, answer = 0, b""
    check("hostile %d leaks no file" % index, b"root:" in answer, False)
    check("hostile %d alive" % index, proxy.run_keyword("add", [1, 1])["return"], 2)

# A client that sends half a request and stalls is dropped; others are served afterwards.
staller = socket.create_connection(("127.0.0.1", port))
staller.sendall(b"POST /%s/RPC2 HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: text/xml\r\n"
                b"Content-Length: 500\r\n\r\n<methodCall>" % (secret.encode(), port))
start = time.monotonic()
check("served after a stall", proxy.run_keyword("add", [5, 5])["return"], 10)
check("stall bounded", time.monotonic() - start < 15, True)
staller.close()

for line in failures:
    print(line)
sys.exit(1 if failures else 0)
