#pragma once

#include <filesystem>

namespace zo::kesk {

// Whether path lies inside folder once links and ".." are resolved. Asset
// paths can come from imported collections: only files inside the documents
// folder are the application's to remove, rename or copy from.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace zo::kesk
