#pragma once

#include <exception>

namespace daz::dsp::error {

// Thrown by the readers of the per-track analysis archives: the archive
// cannot be read. It carries no detail.
class ArchiveError : public std::exception {
public:
    const char* what() const noexcept override { return "daz::dsp::error::ArchiveError"; }
};

} // namespace daz::dsp::error
