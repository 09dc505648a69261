#pragma once
// What a port says when a listing does not describe its image.
#include <cstdint>
#include <string>

#include "listing/image_fit.h"

// The failure's text when the listing does not fit: side ("source" or
// "destination"), both paths, the counts, the first addresses and what to do.
// there: a constant distance at which nearly every line fits, if one was found.
std::string imageFitErrorText(const std::string& side, const std::string& listingPath, const std::string& imagePath,
                              uint64_t imageSize, const ImageFit& fit, const ImageDistance& there);

// The warning line when part of the listing does not fit; it starts "WARNING: ".
std::string imageFitWarningText(const std::string& side, const std::string& listingPath, const ImageFit& fit);
