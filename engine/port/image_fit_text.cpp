/*
 * Builds the error and warning texts for a listing that does not match its image, from an
 * ImageFit's counts and first addresses. Lines past the image's end are counted apart from the
 * lines inside it that differ, and each text speaks only of the groups that have lines.
 */
#include "port/image_fit_text.h"

#include "model/records.h"

namespace {

std::string count(uint64_t n) { return std::to_string(n); }

} // namespace

std::string imageFitErrorText(const std::string& side, const std::string& listingPath, const std::string& imagePath,
                              uint64_t imageSize, const ImageFit& fit, const ImageDistance& there) {
    // The lines inside the image: e.g. 1000 lines with 40 past the end leave 960.
    const uint32_t inside = fit.lines - fit.outside;
    std::string text = side + " listing does not fit the " + side + " image: ";
    if (inside == 0) {
        text += "none of its " + count(fit.lines) + " instruction lines lies inside the image (the first, at " +
                formatHex(fit.firstOutside) + ", lies past its end).";
    } else {
        text += count(fit.differing) + " of its " + count(inside) +
                " instruction lines inside the image differ from the image's bytes (the first at " +
                formatHex(fit.firstDiffering) + ")";
        if (fit.outside > 0)
            text += ", and " + count(fit.outside) + " more lie past its end (the first at " +
                    formatHex(fit.firstOutside) + ")";
        text += ".";
    }
    text += " Listing: " + listingPath + "; image: " + imagePath + " (" + count(imageSize) + " bytes). ";
    // A nonzero distance means the lines fit when read that much lower, e.g. 0x8000, so the text
    // asks for that many 0xFF bytes in front of the image.
    if (there.distance != 0) {
        const std::string distance = formatHex(there.distance);
        text += "Read " + distance + " bytes below their addresses, " + count(fittingLines(there.fit)) + " of its " +
                count(there.fit.lines) + " lines fit: the image file starts at address " + distance +
                ", but every address must be its offset in the file. Put " + distance +
                " bytes of 0xFF in front of the image and port again.";
    } else {
        text += "Every address of the listing must be the offset of its bytes in the image file: pass the image "
                "that the listing was made from, or a listing made from this image.";
    }
    return text;
}

std::string imageFitWarningText(const std::string& side, const std::string& listingPath, const ImageFit& fit) {
    std::string text = "WARNING: " + side + " listing " + listingPath + " fits its image only in part: ";
    if (fit.differing > 0)
        text += count(fit.differing) + " of " + count(fit.lines - fit.outside) +
                " instruction lines inside the image differ from its bytes (the first at " +
                formatHex(fit.firstDiffering) + ") - a listing of another image, or an image patched after it was "
                "listed";
    // When both kinds occur, the two parts are joined with "; "; the differing count is out of the
    // lines inside, the outside count out of all lines.
    if (fit.differing > 0 && fit.outside > 0) text += "; ";
    if (fit.outside > 0)
        text += count(fit.outside) + " of " + count(fit.lines) +
                " instruction lines lie past the image's end (the first at " + formatHex(fit.firstOutside) +
                ") - the listing's addresses are not offsets into this file";
    return text + ".";
}
