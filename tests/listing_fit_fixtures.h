#pragma once
// Inputs made from the committed sample whose listings do not describe their
// images, as users hand them over: an image dumped from 0x2000 on, a listing of
// the other image, an image patched after it was listed, a listing whose upper
// addresses carry a bank number. Each case gives the failure's text or the
// warning line that the port must give for it.
#include <string>
#include <vector>

#include "test_support.h"

namespace fitfixtures {

struct FitFiles {
    std::string xdf, srcBin, srcLst, dstBin, dstLst;
};

struct FitCase {
    std::string what;
    FitFiles files;
    std::string error;    // the port's failure; empty when it goes on
    std::string warning;  // the log line right after "[1/6]"; empty when it fails
};

inline FitFiles sampleFiles() {
    return FitFiles{testsupport::sourcePath("examples/sample/src.xdf"), testsupport::sourcePath("examples/sample/src.bin"),
                    testsupport::sourcePath("examples/sample/src.lst"), testsupport::sourcePath("examples/sample/dst.bin"),
                    testsupport::sourcePath("examples/sample/dst.lst")};
}

inline std::string withoutFirstBytes(const std::string& path, size_t count) {
    return testsupport::readFile(path).substr(count);
}

// Each instruction line at 0x2800 or above moves to bank 8's 0x82800 and above.
inline std::string withUpperLinesInBank8(const std::string& listing) {
    std::string out;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        end = end == std::string::npos ? listing.size() : end + 1;
        std::string line = listing.substr(start, end - start);
        start = end;
        if (line.size() > 6 && line[0] == '0' && line[5] == ':' && line.compare(1, 4, "2800") >= 0 &&
            line.compare(1, 4, "3000") < 0)
            line[0] = '8';
        out += line;
    }
    return out;
}

inline const char* const kNoDistanceAdvice =
    "Every address of the listing must be the offset of its bytes in the image file: pass the image that the "
    "listing was made from, or a listing made from this image.";

inline const char* const kDumpAdvice =
    "the image file starts at address 0x2000, but every address must be its offset in the file. Put 0x2000 bytes of "
    "0xFF in front of the image and port again.";

inline std::vector<FitCase> fitCases(const testsupport::TempDir& dir) {
    std::vector<FitCase> cases;
    const FitFiles sample = sampleFiles();

    // The usual dump of an 8061 image: its first byte is address 0x2000.
    auto dumped = [&](const std::string& side, std::string FitFiles::*image, const std::string& listing,
                      const std::string& counts) {
        FitCase c{side + " image dumped from 0x2000 on", sample, "", ""};
        c.files.*image = dir.file(side + "-from-2000.bin");
        testsupport::writeFile(c.files.*image, withoutFirstBytes(sample.*image, 0x2000));
        c.error = side + " listing does not fit the " + side + " image: " + counts.substr(0, counts.find('/')) +
                  " instruction lines inside the image differ from the image's bytes (the first at 0x2000). Listing: " +
                  listing + "; image: " + c.files.*image + " (24576 bytes). Read 0x2000 bytes below their addresses, " +
                  counts.substr(counts.find('/') + 1) + " lines fit: " + kDumpAdvice;
        return c;
    };
    cases.push_back(dumped("source", &FitFiles::srcBin, sample.srcLst, "1462 of its 1463/1463 of its 1463"));
    cases.push_back(dumped("destination", &FitFiles::dstBin, sample.dstLst, "1612 of its 1613/1613 of its 1613"));

    FitCase otherListing{"the source image's listing given for the destination image", sample, "", ""};
    otherListing.files.dstLst = sample.srcLst;
    otherListing.error = "destination listing does not fit the destination image: 1397 of its 1463 instruction lines "
                         "inside the image differ from the image's bytes (the first at 0x2016). Listing: " +
                         sample.srcLst + "; image: " + sample.dstBin + " (32768 bytes). " + kNoDistanceAdvice;
    cases.push_back(otherListing);

    FitCase patched{"destination image patched in three lines after it was listed", sample, "", ""};
    patched.files.dstBin = dir.file("dst-patched.bin");
    std::string bytes = testsupport::readFile(sample.dstBin);
    for (size_t at : {0x2001u, 0x2400u, 0x2b48u}) bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    testsupport::writeFile(patched.files.dstBin, bytes);
    patched.warning = "WARNING: destination listing " + sample.dstLst +
                      " fits its image only in part: 3 of 1613 instruction lines inside the image differ from its "
                      "bytes (the first at 0x2001) - a listing of another image, or an image patched after it was "
                      "listed.";
    cases.push_back(patched);

    FitCase banked{"source listing whose upper lines carry bank 8", sample, "", ""};
    banked.files.srcLst = dir.file("src-bank8.lst");
    testsupport::writeFile(banked.files.srcLst, withUpperLinesInBank8(testsupport::readFile(sample.srcLst)));
    banked.warning = "WARNING: source listing " + banked.files.srcLst +
                     " fits its image only in part: 673 of 1463 instruction lines lie past the image's end (the first "
                     "at 0x82802) - the listing's addresses are not offsets into this file.";
    cases.push_back(banked);
    return cases;
}

} // namespace fitfixtures
