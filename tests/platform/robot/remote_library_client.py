"""Drives a remote-library server over loopback exactly as a test host's
Remote library does, plus raw requests no client library would send.
Usage: remote_library_client.py PORT. Exits non-zero on the first mismatch."""
import http.client
import socket
import sys
import time
import xmlrpc.client

port = int(sys.argv[1])
url = "http://127.0.0.1:%d" % port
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


def raw(body, path="/RPC2", headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request("POST", path, body, headers or {"Content-Type": "text/xml"})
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
check("extra args ignored", proxy.run_keyword("add", [3, 4, 5])["return"], 7)
check("void", proxy.run_keyword("Stop All Decks", []), {"status": "PASS", "return": ""})
check("int to double", proxy.run_keyword("half", [1]), {"status": "PASS", "return": 0.5})
check("string", proxy.run_keyword("echo", ["ab", 2])["return"], "abab")
check("non-ascii string", proxy.run_keyword("echo", ["\u00e9\u266b", 1])["return"], "\u00e9\u266b")
result = proxy.run_keyword("add", [1.5, 2])
check("not an int", result,
      {"status": "FAIL", "error": "Parameter conversion error: not an int at idx=0", "return": ""})
check("fail order", list(result), ["status", "error", "return"])
check("missing int", proxy.run_keyword("add", [3])["error"], "Parameter conversion error: not an int at idx=1")
check("keyword error", proxy.run_keyword("fail", [])["error"], "deck 9 does not exist")

# Faults.
check("params missing", fault_of(lambda: proxy.run_keyword("add")),
      (-32602, "Invalid argument type. Parameters are not an array!"))
check("name not string", fault_of(lambda: proxy.run_keyword(5, [])),
      (-32602, "Invalid argument type. Keyword name must be a string: "))
check("unknown", fault_of(lambda: proxy.run_keyword("Nope", [])), (-32601, "Unknown method name: Nope"))
check("double given string is a fault", fault_of(lambda: proxy.run_keyword("half", ["1"])) is not None, True)
check("string given int is a fault", fault_of(lambda: proxy.run_keyword("echo", [1, 1])) is not None, True)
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

# The root path serves too.
check("root path", xmlrpc.client.ServerProxy(url + "/").run_keyword("add", [2, 2])["return"], 4)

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
staller.sendall(b"POST /RPC2 HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n<methodCall>")
start = time.monotonic()
check("served after a stall", proxy.run_keyword("add", [5, 5])["return"], 10)
check("stall bounded", time.monotonic() - start < 15, True)
staller.close()

for line in failures:
    print(line)
sys.exit(1 if failures else 0)
