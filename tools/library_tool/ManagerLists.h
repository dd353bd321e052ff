#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zo::kesk {
class DirectoryMap;
} // namespace zo::kesk

namespace library_tool {

// Starts the library's entry point on the home folder as the application
// does and prints the search list of a text (sections, "More" rows and, with
// the SoundCloud toggle, the SoundCloud section's rows before any answer).
void printSearchList(const std::shared_ptr<zo::kesk::DirectoryMap>& folders, const std::string& text);

// The same, for the recommendation list of a local track as the browser gets
// it: candidates gathered (within 15 BPM from 1000 tracks on), ranked, rows
// typed 9 (local) and 22 (SoundCloud).
void printSimilarList(const std::shared_ptr<zo::kesk::DirectoryMap>& folders, int32_t trackIndex);

} // namespace library_tool
