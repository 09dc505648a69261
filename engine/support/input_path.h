#pragma once
// What the readers of input files share about a path before opening it, and
// about the size of what they read.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

// True when the path names a folder. Windows refuses to open a folder as a file,
// other systems open it and read nothing; asking first gives the same failure
// everywhere. A name the platform cannot convert gives false: the open decides.
bool isFolderPath(const std::string& path);

// A count of bytes read from the file at path, as a size in memory. One larger
// than the process can address (4 GiB and more in a 32-bit build) throws
// std::runtime_error("file too large to read: " + path): converted as it is,
// only its low bits would be kept, and a part of the file read as the whole.
// The limit is the largest size allowed.
std::size_t sizeInMemory(uint64_t bytes, const std::string& path,
                         std::size_t limit = std::numeric_limits<std::size_t>::max());
