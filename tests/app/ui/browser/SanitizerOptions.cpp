// LeakSanitizer's exit scan reads the dynamic thread-local storage that
// Mesa's LLVM code generator leaves behind when it compiles shaders during a
// test, and crashes on it (glibc's DTLS layout is not what it expects).
// Without intercepting __tls_get_addr the scan skips that storage; AddressSanitizer's
// own checks are unchanged.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
