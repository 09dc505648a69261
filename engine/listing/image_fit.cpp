#include "listing/image_fit.h"

#include <algorithm>
#include <string_view>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The line's byte field, when it is nothing but two-digit hex bytes joined by
// commas; any other field (blank-separated bytes, odd pieces) says nothing sure
// about the image and is left out.
std::string_view byteField(const Listing& listing, const ListingLine& line) {
    if (line.bytesColumn < 0 || line.byteCount <= 0) return std::string_view();
    const std::string_view text = rawLineText(listing, line.rawLine);
    const uint64_t column = static_cast<uint64_t>(line.bytesColumn);
    const uint64_t width = static_cast<uint64_t>(std::max<int32_t>(0, line.bytesWidth));
    if (width != static_cast<uint64_t>(line.byteCount) * 3 - 1 || column + width > text.size())
        return std::string_view();
    const std::string_view field = text.substr(static_cast<std::size_t>(column), static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool separator = i % 3 == 2;
        if (separator ? field[i] != ',' : hexValue(field[i]) < 0) return std::string_view();
    }
    return field;
}

} // namespace

ImageFit checkImageFit(const Listing& listing, const std::vector<uint8_t>& image, uint32_t distance) {
    ImageFit fit;
    for (const ListingLine& line : listing.lines) {
        const std::string_view field = byteField(listing, line);
        if (field.empty()) continue;
        ++fit.lines;
        const uint64_t count = (field.size() + 1) / 3;
        const bool inside = line.address >= distance &&
                            static_cast<uint64_t>(line.address - distance) + count <= image.size();
        if (!inside) {
            if (fit.outside++ == 0) fit.firstOutside = line.address;
            continue;
        }
        const std::size_t offset = static_cast<std::size_t>(line.address - distance);
        for (std::size_t k = 0; k < count; ++k) {
            const int value = hexValue(field[3 * k]) * 16 + hexValue(field[3 * k + 1]);
            if (image[offset + k] != value) {
                if (fit.differing++ == 0) fit.firstDiffering = line.address;
                break;
            }
        }
    }
    return fit;
}

ImageFitVerdict judgeImageFit(const ImageFit& fit) {
    if (fit.lines == 0) return ImageFitVerdict::fits;
    const uint64_t inside = fit.lines - fit.outside;
    if (inside == 0 || static_cast<uint64_t>(fit.differing) * 2 > inside) return ImageFitVerdict::doesNotFit;
    if (fit.differing > 0 || fit.outside > 0) return ImageFitVerdict::partly;
    return ImageFitVerdict::fits;
}

uint32_t findImageDistance(const Listing& listing, const std::vector<uint8_t>& image) {
    if (listing.banks.empty()) return 0;
    uint32_t lowest = listing.banks.front().first;
    for (const auto& bank : listing.banks) lowest = std::min(lowest, bank.first);
    if (lowest == 0) return 0;
    const ImageFit fit = checkImageFit(listing, image, lowest);
    const uint64_t fitting = static_cast<uint64_t>(fit.lines) - fit.differing - fit.outside;
    if (fit.lines == 0 || fitting * 100 < static_cast<uint64_t>(fit.lines) * 99) return 0;
    return lowest;
}
