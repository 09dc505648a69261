#pragma once
// Whether a listing describes an image: the bytes of every instruction line
// against the image's bytes at the line's address. A port trusts that every
// listing address is an offset into its image file; this is how it finds out.
#include <cstdint>
#include <vector>

#include "listing/listing.h"

struct ImageFit {
    uint32_t lines = 0;           // instruction lines whose byte field reads as bytes
    uint32_t differing = 0;       // of those, wholly inside the image, with other bytes
    uint32_t outside = 0;         // of those, not wholly inside the image
    uint32_t firstDiffering = 0;  // address of the first differing line in the file; when differing > 0
    uint32_t firstOutside = 0;    // address of the first line outside; when outside > 0
};

enum class ImageFitVerdict {
    fits,        // every line fits, or there is no line to compare
    partly,      // some lines differ or lie outside: the port goes on with a warning
    doesNotFit,  // most lines inside differ, or none lies inside: the port stops
};

// Each line is read at its address minus `distance`; 0 reads addresses as file offsets.
ImageFit checkImageFit(const Listing& listing, const std::vector<uint8_t>& image, uint32_t distance = 0);

// The lines that fit: neither differing nor outside.
uint32_t fittingLines(const ImageFit& fit);

ImageFitVerdict judgeImageFit(const ImageFit& fit);

// A constant distance at which nearly every line fits (99 in 100) when the
// addresses are not file offsets, with the fit there.
struct ImageDistance {
    uint32_t distance = 0;  // 0: none found
    ImageFit fit;           // the fit at that distance
};

// Tries the listing's lowest bank start, as in an image dumped from that address on.
ImageDistance findImageDistance(const Listing& listing, const std::vector<uint8_t>& image);
