#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace waveform_test {

// What fn writes to standard output, through a temporary file.
template <typename Fn> std::string standardOutputOf(Fn fn)
{
    std::fflush(stdout);
    char path[] = "/tmp/turnova-stdout-XXXXXX";
    const int file = mkstemp(path);
    const int saved = dup(1);
    dup2(file, 1);
    fn();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

} // namespace waveform_test
