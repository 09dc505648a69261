/*
 * Plain data passed between the port stages. PortInputs names the files; each Candidate carries
 * the evidence methodRank reads; AddrResult holds the decision for one source address; PortResult
 * gathers the listings, the images, the XML tree, the items and every decision. Results are keyed
 * by the items' source addresses, which the XDF writer and the CSV report look up.
 */
#pragma once
// Records that one port reads and produces, and the helpers every stage shares.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "listing/listing.h"
#include "model/xdf_item.h"
#include "xml/xml_node.h"

using ConfidenceCode = uint32_t;

struct PortInputs {
    std::string xdfPath;
    std::string srcBinPath;
    std::string srcListingPath;
    std::string dstBinPath;
    std::string dstListingPath;
    uint32_t threads = 0;
};

struct EvidenceItem {
    uint32_t srcRoutine = 0;
    uint32_t srcInstruction = 0;
    uint32_t dstRoutine = 0;
    uint32_t dstInstruction = 0;
    bool hard = false;
    double matchScore = 0.0;
    double matchMargin = 0.0;
    int32_t matchLength = 0;
    bool mutualBest = false;
    bool trusted = false;
    bool conflict = false;
    uint32_t altTarget = 0;
};

struct Candidate {
    uint32_t address = 0;
    double score = 0.0;
    std::string method;
    std::string detail;
    std::vector<EvidenceItem> evidence;
    bool sequenceConsistent = false;
};

struct AddrResult {
    uint32_t dstAddress = 0;
    // 8 is UNRESOLVED in confidenceLabel; the XDF writer and the report leave the destination
    // address unwritten for it.
    ConfidenceCode confidence = 8;
    std::vector<std::string> notes;
    std::vector<Candidate> candidates;
    bool inSequence = false;
    bool promoted = false;
    bool wideSearch = false;
    bool instructionPattern = false;
    bool codeContext = false;
    bool notApplicable = false;
};

struct SubMatch {
    uint32_t dstAddress = 0;
    double score = 0.0;
    int32_t pass = 0;
    double margin = 0.0;
    int32_t length = 0;
    bool mutualBest = false;
    bool trusted = false;
};

struct PortResult {
    Listing srcListing;
    Listing dstListing;
    std::vector<uint8_t> srcBin;
    std::vector<uint8_t> dstBin;
    std::vector<orvl::XmlNodePtr> xmlNodes;
    // The element whose XDFHEADER title gets the ported mark and whose direct children are
    // filtered when writing.
    orvl::XmlNodePtr root;
    std::vector<XdfItem> items;
    // Keyed by source address; an entry with no record here is reported as UNRESOLVED.
    std::unordered_map<uint32_t, AddrResult> results;
    std::unordered_map<uint32_t, SubMatch> subMatches;
    std::vector<uint32_t> uniqueAddresses;
    // Each stage's seconds come from takeStepSeconds; parseSeconds also covers loading both
    // images.
    double parseSeconds = 0.0;
    double matchSeconds = 0.0;
    double xdfSeconds = 0.0;
    double xrefSeconds = 0.0;
    double fallbackSeconds = 0.0;
};

using LogCallback = std::function<void(const std::string&)>;

const char* confidenceLabel(ConfidenceCode code);
bool isHighConfidence(ConfidenceCode code);
int32_t methodRank(const Candidate& candidate);
bool compareCandidates(const Candidate& a, const Candidate& b);
std::string formatHex(uint32_t value);
void logLine(const LogCallback& callback, const std::string& line);
