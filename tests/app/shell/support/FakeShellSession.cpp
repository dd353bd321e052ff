/*
 * Counts exact, case-sensitive matches in the call log; an unrecorded name gives 0.
 */
#include "tests/app/shell/support/FakeShellSession.h"

namespace shell_test {

int FakeShellSession::count(const std::string& name) const
{
    int n = 0;
    for (const auto& call : calls) {
        n += call == name ? 1 : 0;
    }
    return n;
}

} // namespace shell_test
