#pragma once
// What the readers of input files share about a path before opening it.
#include <string>

// True when the path names a folder. Windows refuses to open a folder as a file,
// other systems open it and read nothing; asking first gives the same failure
// everywhere. A name the platform cannot convert gives false: the open decides.
bool isFolderPath(const std::string& path);
