// The report held to the plain one of the tests: the same bytes for random
// results (quotes, commas and line breaks in every text, any code, missing
// records, up to seven candidates), with and without filters, in memory and
// in a file larger than one chunk.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "output/report_csv.h"
#include "plain_report_csv.h"
#include "test_support.h"

namespace {

// Joins zero to four pieces, including quotes, commas, CRLF and LF breaks and a non-ASCII byte
// pair, so the text fields exercise CSV quoting.
std::string randomText(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {"Fuel", " map", "\"", "\"\"", ",", "\r\n", "\n", " | ", "x",
                                                    "\xC3\xA9", "", "0x1A", "(", ")", "="};
    std::string out;
    const size_t count = rng() % 5;
    for (size_t i = 0; i < count; ++i)
        out += pieces[rng() % pieces.size()];
    return out;
}

// Builds a result without a source tree. Item tags cycle through table, constant and function, and
// each item has one to four entries, the first with an empty axis.
PortResult randomResult(std::mt19937& rng, size_t itemCount) {
    PortResult result;
    for (size_t i = 0; i < itemCount; ++i) {
        XdfItem item;
        item.tag = i % 3 == 0 ? "XDFTABLE" : (i % 3 == 1 ? "XDFCONSTANT" : "XDFFUNCTION");
        item.uniqueId = randomText(rng);
        item.title = randomText(rng);
        item.category = randomText(rng);
        const size_t entries = 1 + rng() % 4;
        for (size_t k = 0; k < entries; ++k) {
            AddressEntry entry;
            entry.axis = k == 0 ? std::string() : randomText(rng);
            // Four in five addresses are below 64, so entries in different items often share an
            // address and therefore one record.
            entry.address = rng() % 5 == 0 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng() % 64);
            item.entries.push_back(entry);
            // A skipped entry may still find a record made by another entry with the same address.
            if (rng() % 10 == 0) continue;  // no record: written as unresolved
            // operator[] reuses any record already made for this address, so notes and candidates
            // are cleared before they are refilled, and the last entry's values win.
            AddrResult& r = result.results[entry.address];
            // One in four records has destination 0.
            r.dstAddress = rng() % 4 == 0 ? 0 : static_cast<uint32_t>(rng());
            r.confidence = static_cast<ConfidenceCode>(rng() % 12);
            r.inSequence = rng() % 2 == 0;
            r.notApplicable = rng() % 3 == 0;
            r.notes.clear();
            const size_t notes = rng() % 4;
            for (size_t n = 0; n < notes; ++n)
                r.notes.push_back(randomText(rng));
            r.candidates.clear();
            const size_t candidates = rng() % 8;
            for (size_t n = 0; n < candidates; ++n) {
                Candidate c;
                c.address = static_cast<uint32_t>(rng());
                // Scores run from -1 up to 99999 / 9973 - 1, about 9.03.
                c.score = static_cast<double>(rng() % 100000) / 9973.0 - 1.0;
                c.method = randomText(rng);
                r.candidates.push_back(c);
            }
        }
        result.items.push_back(item);
    }
    return result;
}

// One filter in three is nullopt; otherwise each entry is chosen with even chance, so the set may
// be empty. The set holds pointers into result.items, so result must stay unchanged while the
// filter is in use.
ReportEntryFilter randomFilter(std::mt19937& rng, const PortResult& result) {
    if (rng() % 3 == 0) return std::nullopt;
    std::unordered_set<const AddressEntry*> chosen;
    for (const XdfItem& item : result.items)
        for (const AddressEntry& entry : item.entries)
            if (rng() % 2 == 0) chosen.insert(&entry);
    return chosen;
}

} // namespace

TEST(ReportCsvOracle, RandomResultsGiveThePlainBytes) {
    std::mt19937 rng(4242u);
    for (int i = 0; i < 600; ++i) {
        const PortResult result = randomResult(rng, rng() % 12);
        const ReportEntryFilter filter = randomFilter(rng, result);
        // The round index is printed, so a failing round can be found again under the fixed seed.
        EXPECT_EQ(formatReportCsv(result, filter), reference::plainFormatReportCsv(result, filter)) << i;
    }
}

TEST(ReportCsvOracle, AFileOfManyChunksHasThePlainBytes) {
    std::mt19937 rng(17u);
    const PortResult result = randomResult(rng, 6000);
    const std::string plain = reference::plainFormatReportCsv(result);
    // 6000 items make the report longer than 500000 bytes, so the file writer must handle many
    // chunks.
    ASSERT_GT(plain.size(), 500000u);
    testsupport::TempDir dir;
    const std::string path = dir.file("report.csv");
    writeReportCsv(result, path);
    // byteDifference gives an empty text when the bytes match.
    EXPECT_EQ(testsupport::byteDifference(testsupport::readFile(path), plain), "");
    const ReportEntryFilter filter = randomFilter(rng, result);
    // Writing again with a random filter overwrites the same file, and the result is held to the
    // filtered plain report.
    writeReportCsv(result, path, filter);
    EXPECT_EQ(testsupport::byteDifference(testsupport::readFile(path), reference::plainFormatReportCsv(result, filter)), "");
}
