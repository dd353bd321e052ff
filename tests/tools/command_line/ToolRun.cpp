#include "ToolRun.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace tool_run {

std::string readAll(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

ToolResult run(const testing_support::ScratchFolder& dir, const std::string& command)
{
    const std::string out = dir / "stdout.txt";
    const std::string err = dir / "stderr.txt";
    const int raw = std::system((command + " >'" + out + "' 2>'" + err + "' </dev/null").c_str());
    ToolResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readAll(out);
    result.err = readAll(err);
    return result;
}

} // namespace tool_run
