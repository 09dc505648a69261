// A whole port on tiny arbitrary inputs. The input is cut at each "\n--\n" into
// up to five files: XDF, source image, source listing, destination image,
// destination listing. Each image gets its listing's bytes written over it
// first, so that most inputs pass the listing-to-image check and reach the
// evidence passes.
//
// An input that starts with "FIT\n" fuzzes that check itself: the rest is cut
// into a listing and an image, taken as they are.
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "listing/image_fit.h"
#include "model/xdf_items.h"
#include "output/ported_xdf.h"
#include "output/report_csv.h"
#include "port/image_fit_text.h"
#include "port/port.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

namespace {

// Images grow to hold their listing's lines up to this size.
constexpr size_t kMadeImageLimit = 1u << 20;

// The line's bytes when its byte field is two-digit hex pieces joined by commas.
bool lineBytes(const Listing& listing, const ListingLine& line, std::vector<uint8_t>& bytes) {
    // The output is cleared first. A field with a negative column, or one that runs past the line,
    // fails. The field is split at commas, and each piece must be exactly two hex digits. Example:
    // "0A,FF" gives {0x0A, 0xFF}, while "0A,,FF" or a trailing comma fails on an empty piece. On
    // failure the vector may hold some bytes already read, so callers skip the line.
    bytes.clear();
    const std::string_view text = rawLineText(listing, line.rawLine);
    if (line.bytesColumn < 0 || static_cast<size_t>(line.bytesColumn) + static_cast<size_t>(line.bytesWidth) > text.size())
        return false;
    const std::string field(text.substr(static_cast<size_t>(line.bytesColumn), static_cast<size_t>(line.bytesWidth)));
    size_t start = 0;
    for (;;) {
        const size_t comma = field.find(',', start);
        const std::string piece = field.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (piece.size() != 2 || !std::isxdigit(static_cast<unsigned char>(piece[0])) ||
            !std::isxdigit(static_cast<unsigned char>(piece[1])))
            return false;
        bytes.push_back(static_cast<uint8_t>(std::stoul(piece, nullptr, 16)));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// The check done the plain way: every line's bytes, one at a time.
ImageFit plainFit(const Listing& listing, const std::vector<uint8_t>& image, uint32_t distance) {
    // Counts only lines whose bytes can be read. A line lands at its address minus distance and is
    // outside when that is negative or runs past the image. Example: at distance 0x8000, a 2-byte
    // line at 0x8010 is compared with image[0x10] and image[0x11]. The post-increment is 0 only
    // the first time, so the first outside and first differing addresses are kept.
    ImageFit fit;
    std::vector<uint8_t> bytes;
    for (const ListingLine& line : listing.lines) {
        if (!lineBytes(listing, line, bytes)) continue;
        ++fit.lines;
        const int64_t at = static_cast<int64_t>(line.address) - static_cast<int64_t>(distance);
        if (at < 0 || static_cast<uint64_t>(at) + bytes.size() > image.size()) {
            if (fit.outside++ == 0) fit.firstOutside = line.address;
            continue;
        }
        bool same = true;
        for (size_t k = 0; k < bytes.size(); ++k) same = same && image[static_cast<size_t>(at) + k] == bytes[k];
        if (!same && fit.differing++ == 0) fit.firstDiffering = line.address;
    }
    return fit;
}

// First addresses are compared only when the count says there is one, since they are left unset
// otherwise.
bool sameFit(const ImageFit& a, const ImageFit& b) {
    return a.lines == b.lines && a.differing == b.differing && a.outside == b.outside &&
           (a.differing == 0 || a.firstDiffering == b.firstDiffering) &&
           (a.outside == 0 || a.firstOutside == b.firstOutside);
}

// checkImageFit must match the plain count at distance 0. A distance of 0 from findImageDistance
// ends the check. Otherwise the reported fit must match the plain count at that distance, and at
// least 99% of lines must match. Example: 200 lines with 2 differing gives 19800 >= 19800 and
// passes, while 3 differing is reported. The products are taken in 64 bits, and the error text
// must stay on one line.
void checkFitAgainstPlain(const Listing& listing, const std::vector<uint8_t>& image) {
    const ImageFit fit = checkImageFit(listing, image);
    if (!sameFit(fit, plainFit(listing, image, 0))) fuzzsupport::finding("fit check differs from the plain count");
    if (fit.differing + fit.outside > fit.lines) fuzzsupport::finding("fit counts beyond the lines");
    const ImageDistance found = findImageDistance(listing, image);
    if (found.distance == 0) return;
    const ImageFit there = plainFit(listing, image, found.distance);
    if (!sameFit(found.fit, there)) fuzzsupport::finding("fit check at a distance differs from the plain count");
    if ((static_cast<uint64_t>(there.lines) - there.differing - there.outside) * 100 < static_cast<uint64_t>(there.lines) * 99)
        fuzzsupport::finding("distance named where most lines do not fit");
    const std::string text = imageFitErrorText("source", "a.lst", "a.bin", image.size(), fit, found);
    if (text.find('\n') != std::string::npos) fuzzsupport::finding("fit error text with a line end");
}

// Without a separator the whole rest is the listing and the image is empty. cut + 4 skips the four
// characters of "\n--\n".
void fuzzFitCheck(const std::string& rest) {
    const size_t cut = rest.find("\n--\n");
    const std::string listingText = rest.substr(0, cut);
    const std::string imageBytes = cut == std::string::npos ? std::string() : rest.substr(cut + 4);
    const std::string path = fuzzsupport::writeScratch(
        "fit.lst", reinterpret_cast<const uint8_t*>(listingText.data()), listingText.size());
    const Listing listing = parseListing(path);
    checkFitAgainstPlain(listing, std::vector<uint8_t>(imageBytes.begin(), imageBytes.end()));
}

// The image with every line of its listing written over it, in file order.
std::string fittedImage(const Listing& listing, std::string image) {
    // Lines whose end passes kMadeImageLimit are skipped. The image grows, padded with 0xFF, and
    // later lines overwrite earlier ones at shared addresses. Example: a 3-byte line at 0x10 grows
    // an empty image to 0x13 bytes.
    std::vector<uint8_t> bytes;
    for (const ListingLine& line : listing.lines) {
        if (!lineBytes(listing, line, bytes)) continue;
        const uint64_t end = static_cast<uint64_t>(line.address) + bytes.size();
        if (end > kMadeImageLimit) continue;
        if (end > image.size()) image.resize(static_cast<size_t>(end), '\xff');
        for (size_t k = 0; k < bytes.size(); ++k) image[line.address + k] = static_cast<char>(bytes[k]);
    }
    return image;
}

// What step 1 must say of one side, from the plain count.
ImageFitVerdict plainVerdict(const Listing& listing, const std::string& image) {
    // No readable lines means fits. It is doesNotFit when no line lies inside, or when more than
    // half of the inside lines differ, and partly for any other difference or outside line.
    // Example: 10 lines, 2 outside, 4 differing gives 8 inside, and 8 is not over 8, so partly; a
    // fifth differing line makes it doesNotFit.
    const std::vector<uint8_t> bytes(image.begin(), image.end());
    checkFitAgainstPlain(listing, bytes);
    const ImageFit fit = plainFit(listing, bytes, 0);
    const uint64_t inside = fit.lines - fit.outside;
    if (fit.lines == 0) return ImageFitVerdict::fits;
    if (inside == 0 || 2 * static_cast<uint64_t>(fit.differing) > inside) return ImageFitVerdict::doesNotFit;
    return fit.differing + fit.outside > 0 ? ImageFitVerdict::partly : ImageFitVerdict::fits;
}

// A newline inside double quotes does not end a row. A doubled quote toggles twice, so quoting
// state is kept across escaped quotes.
size_t reportRows(const std::string& csv) {
    size_t rows = 0;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        if (csv[i] == '"') quoted = !quoted;
        else if (!quoted && csv[i] == '\n') ++rows;
    }
    return rows;
}

// The ported definition reads back to the same items and entries, each at
// its destination when resolved and at its source address otherwise.
void checkPortedXdf(PortResult& result, size_t entries) {
    // Writes the ported definition, reads it back, and takes the first XDFFORMAT element as root.
    // Items and entries are compared in order. An entry whose record has confidence code 8 must
    // keep its source address. Any other code must carry dstAddress, and those entries must add up
    // to the count writePortedXdf returned.
    const std::string path = fuzzsupport::scratchPath("out.xdf");
    const uint32_t updated = writePortedXdf(result, path);
    if (updated > entries) fuzzsupport::finding("more addresses updated than entries");
    const std::vector<orvl::XmlNodePtr> nodes = loadXmlFile(path);
    orvl::XmlNodePtr root;
    for (const orvl::XmlNodePtr& node : nodes)
        if (!node->isComment && !node->isText && node->name == "XDFFORMAT") {
            root = node;
            break;
        }
    if (!root) fuzzsupport::finding("ported definition without its root");
    const std::vector<XdfItem> items = collectXdfItems(root);
    if (items.size() != result.items.size()) fuzzsupport::finding("ported definition has other items");
    uint32_t resolved = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].entries.size() != result.items[i].entries.size())
            fuzzsupport::finding("ported item has other entries");
        for (size_t j = 0; j < items[i].entries.size(); ++j) {
            const uint32_t source = result.items[i].entries[j].address;
            const AddrResult& outcome = result.results.at(source);
            const uint32_t want = outcome.confidence == 8 ? source : outcome.dstAddress;
            if (outcome.confidence != 8) ++resolved;
            if (items[i].entries[j].address != want) fuzzsupport::finding("ported entry address");
        }
    }
    if (resolved != updated) fuzzsupport::finding("count of updated addresses");
}

// The only exception messages accepted as outcomes of a port: a missing root and the two
// std::stoul failures.
bool expectedFailure(const std::string& what) {
    return what == "no XDFFORMAT root found in XDF" || what == "invalid stoul argument" ||
           what == "stoul argument out of range";
}

// rfind starting at position 0 can only match at the very start.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

// Inputs over 64 KiB are rejected with -1. Otherwise the input becomes five scratch files, the
// images are rewritten to fit their listings, each side's expected verdict is computed, and
// runPort's result or failure is checked against those verdicts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return -1;
    const std::string all(reinterpret_cast<const char*>(data), size);
    if (startsWith(all, "FIT\n")) {
        fuzzFitCheck(all.substr(4));
        return 0;
    }
    // The first four parts end at a separator; the fifth takes everything left, further separators
    // included. Example: "a\n--\nb" gives "a", "b" and three empty parts.
    std::string parts[5];
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        size_t cut = i < 4 ? all.find("\n--\n", start) : std::string::npos;
        if (cut == std::string::npos) {
            parts[i] = all.substr(std::min(start, all.size()));
            start = all.size();
        } else {
            parts[i] = all.substr(start, cut - start);
            start = cut + 4;
        }
    }
    static const char* const names[5] = {"in.xdf", "src.bin", "src.lst", "dst.bin", "dst.lst"};
    std::string paths[5];
    for (int i = 0; i < 5; ++i)
        paths[i] = fuzzsupport::writeScratch(names[i], reinterpret_cast<const uint8_t*>(parts[i].data()),
                                             parts[i].size());
    ImageFitVerdict verdicts[2];
    // Side 0 uses image 1 with listing 2, and side 1 uses image 3 with listing 4. The fitted image
    // replaces the scratch image before runPort reads it, so the verdict is taken from the fitted
    // bytes.
    for (const int side : {0, 1}) {
        const int image = 1 + 2 * side;
        const Listing listing = parseListing(paths[image + 1]);
        const std::string fitted = fittedImage(listing, parts[image]);
        fuzzsupport::writeScratch(names[image], reinterpret_cast<const uint8_t*>(fitted.data()), fitted.size());
        // Overlapping lines or lines beyond the grown image may still leave a
        // side that does not fit, or fits in part: the port must say exactly that.
        verdicts[side] = plainVerdict(listing, fitted);
    }
    const ImageFitVerdict srcVerdict = verdicts[0];
    const ImageFitVerdict dstVerdict = verdicts[1];
    PortInputs inputs;
    inputs.xdfPath = paths[0];
    inputs.srcBinPath = paths[1];
    inputs.srcListingPath = paths[2];
    inputs.dstBinPath = paths[3];
    inputs.dstListingPath = paths[4];
    inputs.threads = 2;
    std::vector<std::string> lines;
    try {
        // One line per call, without a line end.
        const LogCallback log = [&lines](const std::string& line) {
            if (line.find('\n') != std::string::npos) fuzzsupport::finding("log line with a line end");
            lines.push_back(line);
        };
        PortResult result = runPort(inputs, log);
        // A returned result means step 1 passed, so neither side may be doesNotFit.
        if (srcVerdict == ImageFitVerdict::doesNotFit || dstVerdict == ImageFitVerdict::doesNotFit)
            fuzzsupport::finding("port went on with a listing that does not fit its image");
        size_t warning = 1;
        for (const auto& side : {std::make_pair(srcVerdict, "WARNING: source listing "),
                                 std::make_pair(dstVerdict, "WARNING: destination listing ")}) {
            if (side.first != ImageFitVerdict::partly) continue;
            if (warning >= lines.size() || !startsWith(lines[warning], side.second))
                fuzzsupport::finding("part fit without its warning after the step line");
            ++warning;
        }
        if (warning < lines.size() && startsWith(lines[warning], "WARNING: ") &&
            lines[warning].find(" fits its image only in part: ") != std::string::npos)
            fuzzsupport::finding("fit warning for a listing that fits");
        // Checks of the result: one record per unique address, confidence codes no higher than 9,
        // a record for every entry, and strictly ascending unique addresses.
        size_t entries = 0;
        for (const XdfItem& item : result.items) entries += item.entries.size();
        if (result.results.size() != result.uniqueAddresses.size()) fuzzsupport::finding("one record per address");
        for (const auto& kv : result.results)
            if (kv.second.confidence > 9) fuzzsupport::finding("confidence code out of range");
        for (const XdfItem& item : result.items)
            for (const AddressEntry& entry : item.entries)
                if (!result.results.count(entry.address)) fuzzsupport::finding("entry without a record");
        for (size_t i = 1; i < result.uniqueAddresses.size(); ++i)
            if (result.uniqueAddresses[i - 1] >= result.uniqueAddresses[i]) fuzzsupport::finding("unique addresses");
        // The report must have exactly one row more than the entries.
        if (reportRows(formatReportCsv(result)) != entries + 1) fuzzsupport::finding("one report row per entry");
        // A deeply nested definition writes many megabytes of indentation.
        if (xmlDocumentSize(result.xmlNodes) <= (4u << 20)) checkPortedXdf(result, entries);
    } catch (const std::exception& e) {
        // Source failures are allowed only for a doesNotFit source. Destination failures are
        // allowed only when the destination is doesNotFit and the source, checked first, passed.
        // Any message outside these and expectedFailure is reported. An expected later failure may
        // not follow a doesNotFit side.
        const std::string what = e.what();
        if (startsWith(what, "source listing does not fit the source image: ")) {
            if (srcVerdict != ImageFitVerdict::doesNotFit) fuzzsupport::finding("source side failed but fits");
        } else if (startsWith(what, "destination listing does not fit the destination image: ")) {
            if (dstVerdict != ImageFitVerdict::doesNotFit || srcVerdict == ImageFitVerdict::doesNotFit)
                fuzzsupport::finding("destination side failed out of turn");
        } else if (!expectedFailure(what)) {
            fuzzsupport::finding(what.c_str());
        } else if (srcVerdict == ImageFitVerdict::doesNotFit || dstVerdict == ImageFitVerdict::doesNotFit) {
            fuzzsupport::finding("a later failure passed a listing that does not fit");
        }
    }
    return 0;
}
