#pragma once
// Writing a whole file so that a failure never leaves it short or destroys it.
#include <string>

// Writes the bytes to a new temporary file in the target's folder, checks
// every write, flush and close, and only then renames it over the target;
// a failure leaves the target as it was and no temporary file behind.
// A target that is a symbolic link has the file it points to replaced; a
// target that exists and is not a regular file (a device, a pipe) is written
// in place. Throws std::runtime_error("cannot open output file: " + path)
// when the target cannot be written at all, and
// std::runtime_error("cannot write output file: " + path) when writing,
// flushing, closing or renaming fails.
void writeFileSafely(const std::string& path, const std::string& bytes);
