/*
 * Builds a tiny hand-written listing, an XDF whose entries point at that listing's tables, and
 * images filled from the listing, then writes them to disk for a port to read. tinyListing adds
 * generated table lines after two fixed routines, and tinyXdf addresses only those tables.
 * writeTinyInputs writes the same listing and the same image on both sides, so source and
 * destination match byte for byte.
 */
#pragma once
// Five small port inputs written to a folder: two routines that reference
// three data tables, the same code on both sides, so that every address resolves.
#include <cstdio>
#include <string>

#include "settings.h"
#include "test_support.h"

namespace guitest {

inline std::string tinyListing() {
    std::string t = "# Bank 0: 0000 - 01ff\n"
                    "   Sub_10:\n"
                    "10: b3,6c,80,00       ldb   Table_80\n"
                    "14: a1,90,00          ld    [0090]\n"
                    "17: c3,01             add   r1\n"
                    "19: f0                ret\n"
                    "   Sub_20:\n"
                    "20: b3,6c,a0,00       ldb   Table_a0\n"
                    "24: f0                ret\n";
    // A step of 0 fills all 16 bytes with 7; otherwise byte i is i*step+1. Table_80 with step 3
    // gives 01, 04, 07 … 2e (i=15: 46), and Table_90 gives 01 to 10.
    const struct {
        unsigned start;
        unsigned step;
    } tables[] = {{0x80, 3}, {0x90, 1}, {0xa0, 0}};
    for (const auto& table : tables) {
        char line[64];
        std::snprintf(line, sizeof line, "   Table_%x:\n", table.start);
        t += line;
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned value = (table.step ? i * table.step + 1 : 7) & 0xff;
            // The address is start+i in unpadded hex, so the tables cover 80-8f, 90-9f and a0-af.
            std::snprintf(line, sizeof line, "%x: %02x                db    %02x\n", table.start + i, value, value);
            t += line;
        }
    }
    return t;
}

// The table's x axis reads the 16 bytes at 0x90 and its values the 16 at 0x80; the constant is the
// single byte at 0xa0, each a table of the listing.
inline std::string tinyXdf() {
    return "<?xml version=\"1.0\"?>\n<XDFFORMAT version=\"1.60\">\n<XDFHEADER><deftitle>Tiny</deftitle></XDFHEADER>\n"
           "<XDFTABLE uniqueid=\"0x1\"><title>First table</title>\n"
           "<XDFAXIS id=\"x\"><EMBEDDEDDATA mmedaddress=\"0x90\" mmedelementsizebits=\"8\" mmedcolcount=\"16\" /></XDFAXIS>\n"
           "<XDFAXIS id=\"z\"><EMBEDDEDDATA mmedaddress=\"0x80\" mmedelementsizebits=\"8\" mmedrowcount=\"1\" "
           "mmedcolcount=\"16\" /></XDFAXIS>\n"
           "</XDFTABLE>\n"
           "<XDFCONSTANT uniqueid=\"0x2\"><title>A constant</title>\n"
           "<EMBEDDEDDATA mmedaddress=\"0xa0\" mmedelementsizebits=\"8\" /></XDFCONSTANT>\n"
           "</XDFFORMAT>\n";
}

// Writes the five files into dir and gives their paths.
inline InputPaths writeTinyInputs(const testsupport::TempDir& dir) {
    InputPaths paths{dir.file("src.xdf"), dir.file("src.bin"), dir.file("src.lst"), dir.file("dst.bin"),
                     dir.file("dst.lst")};
    testsupport::writeFile(paths.xdfPath, tinyXdf());
    // Images that the listing describes.
    testsupport::writeFile(paths.srcBinPath, testsupport::withListingBytes(std::string(0x200, '\0'), tinyListing()));
    testsupport::writeFile(paths.dstBinPath, testsupport::withListingBytes(std::string(0x200, '\0'), tinyListing()));
    testsupport::writeFile(paths.srcListingPath, tinyListing());
    testsupport::writeFile(paths.dstListingPath, tinyListing());
    return paths;
}

} // namespace guitest
