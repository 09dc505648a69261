/*
 * Compares a listing's instruction bytes with an image. byteFieldStart keeps only lines whose byte
 * field is comma-joined two-digit pieces, compareLine reads those pieces against the image, and
 * checkImageFit counts the lines read, differing and outside. judgeImageFit turns the counts into
 * a verdict, and findImageDistance retries at the lowest bank start, accepting it only when 99 in
 * 100 lines fit.
 */
#include "listing/image_fit.h"

#include <algorithm>
#include <string_view>

#include "listing/hex_digits.h"

namespace {

// The line's byte field, when its width is that of two-digit pieces joined by
// commas; the pieces themselves are read as they are compared.
const char* byteFieldStart(const Listing& listing, const ListingLine& line) {
    if (line.bytesColumn < 0 || line.byteCount <= 0) return nullptr;
    // A field of n pieces is n*3-1 wide, e.g. 3 bytes as "12,34,56" are 8 wide; 64-bit arithmetic
    // keeps a large byteCount from wrapping.
    if (static_cast<int64_t>(line.bytesWidth) != static_cast<int64_t>(line.byteCount) * 3 - 1) return nullptr;
    const std::string_view text = rawLineText(listing, line.rawLine);
    // The sum is taken in 64 bits so that a field reaching past the text cannot pass by wrapping.
    if (static_cast<uint64_t>(line.bytesColumn) + static_cast<uint64_t>(line.bytesWidth) > text.size()) return nullptr;
    return text.data() + line.bytesColumn;
}

enum class LineFit { unreadable, fits, differs };

// Any other field (blank-separated bytes, odd pieces) says nothing sure about
// the image and is left out. at is null for a line outside the image.
LineFit compareLine(const char* field, uint32_t count, const uint8_t* at) {
    bool same = true;
    for (uint32_t k = 0; k < count; ++k) {
        const char* piece = field + 3 * static_cast<std::size_t>(k);
        const int value = hexPairValue(piece);
        // Every piece is read even when at is null, so a line outside the image is still left out
        // when its field is unreadable; the last piece needs no comma after it.
        if (value < 0 || (k + 1 < count && piece[2] != ',')) return LineFit::unreadable;
        if (at && at[k] != value) same = false;
    }
    return same ? LineFit::fits : LineFit::differs;
}

} // namespace

ImageFit checkImageFit(const Listing& listing, const std::vector<uint8_t>& image, uint32_t distance) {
    ImageFit fit;
    for (const ListingLine& line : listing.lines) {
        const char* field = byteFieldStart(listing, line);
        if (!field) continue;
        const uint32_t count = static_cast<uint32_t>(line.byteCount);
        // The address is checked against distance before subtracting so that it cannot wrap; the
        // end is summed in 64 bits. E.g. distance 0x8000, a 4-byte line at 0x8010 and a 0x20-byte
        // image give offset 0x10, end 0x14, inside.
        const bool inside = line.address >= distance &&
                            static_cast<uint64_t>(line.address - distance) + count <= image.size();
        const uint8_t* at = inside ? image.data() + (line.address - distance) : nullptr;
        const LineFit verdict = compareLine(field, count, at);
        if (verdict == LineFit::unreadable) continue;
        ++fit.lines;
        if (!inside) {
            // The post-increment is 0 only for the first such line, so only its address is kept.
            if (fit.outside++ == 0) fit.firstOutside = line.address;
        } else if (verdict == LineFit::differs) {
            if (fit.differing++ == 0) fit.firstDiffering = line.address;
        }
    }
    return fit;
}

// differing and outside count disjoint lines among lines, so the difference never goes below 0.
uint32_t fittingLines(const ImageFit& fit) { return fit.lines - fit.differing - fit.outside; }

ImageFitVerdict judgeImageFit(const ImageFit& fit) {
    if (fit.lines == 0) return ImageFitVerdict::fits;
    const uint64_t inside = fit.lines - fit.outside;
    // More than half differing fails: with 10 lines inside, 6 differing gives 12 > 10, doesNotFit,
    // while 5 gives 10 > 10 false, partly.
    if (inside == 0 || static_cast<uint64_t>(fit.differing) * 2 > inside) return ImageFitVerdict::doesNotFit;
    if (fit.differing > 0 || fit.outside > 0) return ImageFitVerdict::partly;
    return ImageFitVerdict::fits;
}

ImageDistance findImageDistance(const Listing& listing, const std::vector<uint8_t>& image) {
    if (listing.banks.empty()) return ImageDistance();
    uint32_t lowest = listing.banks.front().first;
    for (const auto& bank : listing.banks) lowest = std::min(lowest, bank.first);
    // A lowest start of 0 would only repeat the plain check at distance 0, which also means none
    // found.
    if (lowest == 0) return ImageDistance();
    const ImageFit fit = checkImageFit(listing, image, lowest);
    // Outside lines count against the fit. With 200 lines, 198 fitting gives 19800 < 19800 false
    // and is accepted; 197 gives 19700 and is rejected.
    if (fit.lines == 0 || static_cast<uint64_t>(fittingLines(fit)) * 100 < static_cast<uint64_t>(fit.lines) * 99)
        return ImageDistance();
    return ImageDistance{lowest, fit};
}
