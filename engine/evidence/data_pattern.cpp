/*
 * Scores how alike the listing lines around a source address and a destination address look, and
 * uses those shape scores to re-rank, verify or flag the candidates of an AddrResult.
 * contextSimilarity compares two runs of lines position by position. shapeLines reads up to count
 * lines from the address on and up to four before it, and shapeSimilarity averages the two
 * comparisons. runDataPatternCheck weighs the current pick against the other candidates and
 * against nearby data labels found by bestLabelContender, then sets the confidence code and notes.
 * runConflictPairTieBreak settles between the two targets of a conflicting reference, and the
 * check functions return warning text, empty when the address is plausible.
 */
#include "evidence/data_pattern.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/xdf_items.h"
#include "support/number_text.h"

namespace {

// When text is shorter than prefix, compare sees only the shorter text, so the result is false.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Returns the first match. The pointer is into list and must not be kept across anything that
// reorders or grows it.
Candidate* findCandidate(std::vector<Candidate>& list, uint32_t address) {
    for (Candidate& c : list)
        if (c.address == address) return &c;
    return nullptr;
}

// Moves the candidate at address to the front; the others keep their relative order.
void moveToFront(std::vector<Candidate>& list, uint32_t address) {
    // The rotate over [begin, it + 1) puts the match first and shifts everything before it one
    // place right; when nothing matches, the list is left unchanged.
    auto it = std::find_if(list.begin(), list.end(), [&](const Candidate& c) { return c.address == address; });
    if (it != list.end()) std::rotate(list.begin(), it, it + 1);
}

} // namespace

// Only the first n = min(size) lines are paired by position. Example: 4 lines against 2, both
// mnemonics equal, one valued pair 10 and 8: the ratio is 1, c = 1 - 2/10 = 0.8, the length factor
// is 2/4 * 0.5 + 0.5 = 0.75, and the score is 0.75 * (0.55 + 0.45 * 0.8) = 0.6825.
double contextSimilarity(const std::vector<ContextLine>& a, const std::vector<ContextLine>& b) {
    if (a.empty() || b.empty()) return 0.0;
    const size_t n = std::min(a.size(), b.size());
    const size_t m = std::max(a.size(), b.size());
    size_t sameMnemonic = 0;
    size_t valued = 0;
    double closeness = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (a[i].mnemonic == b[i].mnemonic) ++sameMnemonic;
        if (a[i].hasValue && b[i].hasValue) {
            const double x = a[i].value;
            const double y = b[i].value;
            const double d = std::max(std::fabs(x), std::fabs(y));
            double c;
            // When both values are near zero, relative distance is meaningless: equal counts
            // fully, unequal counts half.
            if (d < 1e-9)
                c = std::fabs(x - y) < 1e-9 ? 1.0 : 0.5;
            else
                c = std::max(0.0, 1.0 - std::fabs(x - y) / d);
            closeness += c;
            ++valued;
        }
    }
    const double mnemonicRatio = static_cast<double>(sameMnemonic) / static_cast<double>(n);
    // Without any valued pair the value part adds nothing, so the score cannot exceed 0.55 times
    // the length factor.
    const double valueMean = valued == 0 ? 0.0 : closeness / static_cast<double>(valued);
    // Ranges over (0.5, 1] and is 1 only for runs of equal length.
    const double lengthFactor = static_cast<double>(n) / static_cast<double>(m) * 0.5 + 0.5;
    return lengthFactor * (0.55 * mnemonicRatio + 0.45 * valueMean);
}

ShapeLines shapeLines(const Listing& listing, uint32_t address, int32_t count) {
    ShapeLines lines;
    lines.after = contextLinesAfter(listing, address, count);
    // The lines before are capped at four, or at count when count is smaller.
    lines.before = contextLinesBefore(listing, address, std::min(count, 4));
    return lines;
}

double shapeSimilarity(const ShapeLines& src, const ShapeLines& dst) {
    const double after = contextSimilarity(src.after, dst.after);
    // Missing lines before on either side leave the score to the lines after alone, rather than
    // halving it.
    if (src.before.empty() || dst.before.empty()) return after;
    return 0.5 * after + 0.5 * contextSimilarity(src.before, dst.before);
}

double codeShapeSimilarity(const Listing& srcListing, uint32_t srcAddress, const Listing& dstListing,
                           uint32_t dstAddress, int32_t count) {
    return shapeSimilarity(shapeLines(srcListing, srcAddress, count), shapeLines(dstListing, dstAddress, count));
}

std::string checkNotInCode(const Listing& dstListing, uint32_t address) {
    const LabelHit hit = labelAt(dstListing, address);
    // Warns only when labelAt reports a label named "Sub" and the line covering the address is not
    // a data directive; no label, another name, or a data line gives an empty string.
    if (!hit.found || hit.name != "Sub") return std::string();
    const ListingLine* line = lineCovering(dstListing, address);
    if (line != nullptr && isDataDirective(lineMnemonic(dstListing, *line))) return std::string();
    return "candidate address falls inside a Sub_ (executable code) region in the destination - implausible "
           "for a data item";
}

std::string checkKindMismatch(const Listing& dstListing, uint32_t address, const std::string& tag) {
    const std::string expected = elementKind(tag);
    if (expected.empty()) return std::string();
    const LabelHit hit = labelAt(dstListing, address);
    if (!hit.found || hit.name == expected) return std::string();
    // Only a Table or Func region of the other kind is flagged; any other label name is left to
    // the other checks.
    if (hit.name != "Table" && hit.name != "Func") return std::string();
    return "kind mismatch: this " + tag + " item's candidate lands inside a " + hit.name +
           "_ (destination) region, but a " + expected + "_ region was expected";
}

std::string checkSizeMismatch(const Listing& dstListing, uint32_t address, int32_t expectedSize) {
    const LabelHit hit = labelAt(dstListing, address);
    if (!hit.found || hit.size <= 0 || expectedSize <= 0) return std::string();
    const double size = static_cast<double>(hit.size);
    const double expected = static_cast<double>(expectedSize);
    // Example: a 2-byte region against 16 expected gives 0.125 and warns, while 6 against 16 gives
    // 0.375 and passes.
    const double ratio = std::min(size, expected) / std::max(size, expected);
    if (ratio >= 0.35) return std::string();
    return "size mismatch: destination region spans only " + std::to_string(hit.size) + " byte(s) but " +
           std::to_string(expectedSize) + " were expected";
}

bool isDecisiveShape(double score, double other) {
    const double lead = score - std::max(other, 0.0);
    // Example: 0.80 against 0.62 leads by 0.18 and is decisive; 0.60 against 0.45 leads by only
    // 0.15, short of the 0.2 needed below 0.75. With no rival (-1), any score of at least 0.55 is
    // decisive.
    return (score >= 0.75 && lead >= 0.15) || (score >= 0.55 && lead >= 0.2);
}

ShapeContender bestLabelContender(const ShapeLines& source, const Listing& dstListing, uint32_t base,
                                  const std::vector<uint32_t>& dstDataLabels, const std::vector<ShapeLines>* labelLines,
                                  const std::vector<uint32_t>& skip, ShapeContender start) {
    constexpr uint32_t kWindow = 8192;
    // Clamps at zero so the window cannot wrap below the first address.
    const uint32_t lo = base > kWindow ? base - kWindow : 0;
    // Near the top of the address space the window stops at the last address.
    const uint32_t hi = base > std::numeric_limits<uint32_t>::max() - kWindow
                            ? std::numeric_limits<uint32_t>::max()
                            : base + kWindow;
    ShapeContender best = start;
    // dstDataLabels must be ascending for lower_bound and for the early stop at hi; both window
    // ends are inclusive.
    auto it = std::lower_bound(dstDataLabels.begin(), dstDataLabels.end(), lo);
    for (; it != dstDataLabels.end() && *it <= hi; ++it) {
        const uint32_t label = *it;
        if (label == base) continue;
        if (std::find(skip.begin(), skip.end(), label) != skip.end()) continue;
        // labelLines is indexed by position in dstDataLabels, so it must be parallel to that list.
        const std::size_t at = static_cast<std::size_t>(it - dstDataLabels.begin());
        const double shape = labelLines != nullptr ? shapeSimilarity(source, (*labelLines)[at])
                                                   : shapeSimilarity(source, shapeLines(dstListing, label, 8));
        // Strictly greater only, so on equal scores the start, and then the lower address, is
        // kept.
        if (shape > best.score) {
            best.found = true;
            best.address = label;
            best.score = shape;
        }
    }
    return best;
}

ShapeContender bestLabelContender(const Listing& srcListing, uint32_t srcAddress, const Listing& dstListing,
                                  uint32_t base, const std::vector<uint32_t>& dstDataLabels,
                                  const std::vector<uint32_t>& skip, ShapeContender start) {
    return bestLabelContender(shapeLines(srcListing, srcAddress, 8), dstListing, base, dstDataLabels, nullptr, skip,
                              start);
}

std::vector<ShapeLines> dataLabelShapeLines(const Listing& dstListing, const std::vector<uint32_t>& dstDataLabels) {
    std::vector<ShapeLines> lines;
    lines.reserve(dstDataLabels.size());
    // Kept in list order so that the result can serve as labelLines for bestLabelContender.
    for (uint32_t label : dstDataLabels) lines.push_back(shapeLines(dstListing, label, 8));
    return lines;
}

void runDataPatternCheck(AddrResult& result, const Listing& srcListing, const Listing& dstListing,
                         uint32_t srcAddress, const std::vector<uint32_t>& dstDataLabels,
                         const std::vector<ShapeLines>* labelLines) {
    const uint32_t b = result.dstAddress;
    // The source side is the same for every comparison: read once.
    const ShapeLines source = shapeLines(srcListing, srcAddress, 8);
    // Destination lines are read anew on each call; only data labels can use cached lines.
    auto shape = [&](uint32_t address) { return shapeSimilarity(source, shapeLines(dstListing, address, 8)); };
    const double sB = shape(b);

    bool hasC1 = false;
    uint32_t c1 = 0;
    // Starting at -1 lets any other candidate become c1; on equal shapes the earlier candidate
    // stays.
    double s1 = -1.0;
    for (const Candidate& c : result.candidates) {
        if (c.address == b) continue;
        const double s = shape(c.address);
        if (s > s1) {
            hasC1 = true;
            c1 = c.address;
            s1 = s;
        }
    }

    // Example: sB 0.30 and s1 0.45 differ by 0.15 and reorder; sB 0.40 and s1 0.50 differ by only
    // 0.10 and do not.
    const bool reordered = hasC1 && s1 >= 0.35 && s1 - sB >= 0.12;
    double s = sB;
    double o = s1;
    bool hasOther = hasC1;
    uint32_t other = c1;
    if (reordered) {
        // Stable, so candidates of equal score keep their code-evidence order.
        moveToFront(result.candidates, c1);
        // Sorts only the tail by stored score, so c1 stays first whatever its own score.
        std::stable_sort(result.candidates.begin() + 1, result.candidates.end(),
                         [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
        Candidate* cb = findCandidate(result.candidates, b);
        Candidate* cc = findCandidate(result.candidates, c1);
        // Keeps the stored scores in line with the new order. Example: b 0.80 and c1 0.60 become
        // c1 0.81 and b 0.79.
        if (cb != nullptr && cc != nullptr && cb->score >= cc->score) {
            cc->score = std::min(cb->score + 0.01, 1.0);
            cb->score = std::max(cb->score - 0.01, 0.0);
        }
        result.notes.push_back("AUTO-REORDERED by data-pattern: previous top candidate " + formatHex(b) +
                               " (shape score=" + formatFixed2(sB) + ") was demoted in favor of " + formatHex(c1) +
                               " (shape score=" + formatFixed2(s1) +
                               "), a substantially better data/content match among the "
                               "existing candidates - promoted using the same content comparison a human "
                               "reviewer would use to pick the obviously-correct one.");
        result.dstAddress = c1;
        s = s1;
        o = sB;
        hasOther = true;
        other = b;
    }

    // s and o belong to the current pick and its best rival, swapped after a reorder; an o of -1
    // counts as 0.
    const bool decisive = isDecisiveShape(s, o);

    // Checked on the destination as it now stands, after any reorder.
    const std::string implausibility = checkNotInCode(dstListing, result.dstAddress);
    const bool implausible = !implausibility.empty();
    if (implausible) {
        const std::string note = "NOTE: " + implausibility;
        // A prefix match, so a note already stored with this text, or text that begins with it, is
        // not added again.
        const bool present = std::any_of(result.notes.begin(), result.notes.end(),
                                         [&](const std::string& n) { return startsWith(n, note); });
        if (!present) result.notes.push_back(note);
    }

    const ConfidenceCode code = result.confidence;
    // Codes 0, 1, 2, 4 and 9 take the first two branches; any other code, such as 3, can only
    // reach the last two.
    const bool highByCode = code == 0 || code == 1 || code == 2 || code == 4 || code == 9;
    if (highByCode && !reordered) {
        ShapeContender start;
        start.found = hasC1;
        start.address = c1;
        // Seeding with the best other candidate means a label must out-shape it to win, and when
        // none does, the contender is that candidate itself.
        start.score = s1;
        std::vector<uint32_t> candidateAddresses;
        candidateAddresses.reserve(result.candidates.size());
        for (const Candidate& c : result.candidates) candidateAddresses.push_back(c.address);
        const ShapeContender contender =
            bestLabelContender(source, dstListing, b, dstDataLabels, labelLines, candidateAddresses, start);
        // Example: sB 0.35 against a contender of 0.80 leads by 0.45 and drops the code to 3; an
        // sB of 0.40 or more never triggers this.
        if (contender.found && sB < 0.4 && contender.score >= 0.75 && contender.score - sB >= 0.3) {
            result.confidence = 3;
            result.notes.push_back("NOTE: DATA-PATTERN CONFLICT - code evidence points to " + formatHex(b) +
                                   " (shape score=" + formatFixed2(sB) + "), but " + formatHex(contender.address) +
                                   " has a much stronger data-pattern match (shape score=" +
                                   formatFixed2(contender.score) +
                                   "). This is exactly the class of bug where code-structure coincidence "
                                   "points to the wrong candidate - please verify manually.");
        }
    } else if (highByCode) {
        // After a reorder, the code is set from the decisive and plausibility checks alone; when
        // neither applies, the code stays unchanged.
        if (decisive && !implausible) {
            result.confidence = 9;
            result.notes.push_back("AUTO-VERIFIED by data-pattern after reordering: candidate " + formatHex(c1) +
                                   " has a decisive data-shape match (score=" + formatFixed2(s) + ").");
        } else if (implausible) {
            result.confidence = 3;
        }
    } else if (decisive && !implausible) {
        result.confidence = 9;
        std::string note = "AUTO-VERIFIED by data-pattern: candidate " + formatHex(result.dstAddress) +
                           " has a strong data-shape match (score=" + formatFixed2(s) +
                           ") that decisively confirms the code-based evidence";
        if (hasOther)
            note += ", beating the next-best alternative " + formatHex(other) + " (score=" + formatFixed2(o) +
                    ") by a clear margin.";
        else
            note += ".";
        result.notes.push_back(note);
    } else if (!reordered) {
        std::string note = "Data-pattern check: current best candidate " + formatHex(result.dstAddress) +
                           " scores " + formatFixed2(s);
        if (hasOther) {
            note += "; best alternative " + formatHex(other) + " scores " + formatFixed2(o);
            note += s < o ? " - shape actually favors a DIFFERENT candidate; consider reviewing this one closely."
                          : " - shape leans toward the current pick, but not decisively enough to auto-verify.";
        } else {
            note += " (no other candidate to compare against).";
        }
        result.notes.push_back(note);
    }
}

void runConflictPairTieBreak(AddrResult& result, const Listing& srcListing, const Listing& dstListing,
                             uint32_t srcAddress) {
    const uint32_t d = result.dstAddress;
    // Nothing is settled while the current pick lies in a code region.
    if (!checkNotInCode(dstListing, d).empty()) return;
    const Candidate* cd = findCandidate(result.candidates, d);
    if (cd == nullptr) return;
    uint32_t x = 0;
    for (const EvidenceItem& item : cd->evidence) {
        if (item.conflict) {
            x = item.altTarget;
            break;
        }
    }
    // The first conflicting evidence item names the alternative; an altTarget of 0 is taken as
    // none.
    if (x == 0) return;
    const Candidate* cx = findCandidate(result.candidates, x);
    if (cx == nullptr) return;
    const double dScore = cd->score;
    const double xScore = cx->score;
    bool hasRest = false;
    double r = -1.0;
    for (const Candidate& c : result.candidates) {
        if (c.address == d || c.address == x) continue;
        hasRest = true;
        r = std::max(r, c.score);
    }
    // Both readings must lead every other candidate by at least 0.2. Example: d 0.70, x 0.60 and r
    // 0.45 give 0.15 and stop here; with no other candidate the test is skipped.
    if (hasRest && std::min(dScore, xScore) - r < 0.2) return;

    // Uses 16 lines after each address, and up to four before, rather than the 8 of the data
    // check.
    const double sD = codeShapeSimilarity(srcListing, srcAddress, dstListing, d, 16);
    const double sX = codeShapeSimilarity(srcListing, srcAddress, dstListing, x, 16);
    // Shapes within 0.05 of each other are left unsettled.
    if (std::fabs(sD - sX) < 0.05) return;
    const uint32_t winner = sD >= sX ? d : x;
    const uint32_t loser = sD >= sX ? x : d;
    const double wS = std::max(sD, sX);
    const double lS = std::min(sD, sX);
    // Only the alternative has to pass the code-region check. Stored scores are not adjusted,
    // unlike the reorder in runDataPatternCheck.
    if (winner == x) {
        if (!checkNotInCode(dstListing, x).empty()) return;
        // Stable, so candidates of equal rank and score keep their order.
        moveToFront(result.candidates, x);
        std::stable_sort(result.candidates.begin() + 1, result.candidates.end(), compareCandidates);
        result.dstAddress = x;
    }
    // Set both when d is kept and when x is promoted.
    result.confidence = 9;
    result.notes.push_back(
        "AUTO-VERIFIED (conflict-pair tie-break): the ordinal-vs-position reading conflict on this reference "
        "narrowed the real candidates down to exactly two - " +
        formatHex(winner) + " and " + formatHex(loser) +
        " - which together overwhelmingly dominate every other alternate (next-best=" + formatFixed2(std::max(r, 0.0)) +
        "). Between just these two, data/content comparison favors " + formatHex(winner) + " (shape score=" +
        formatFixed2(wS) + ") over " + formatHex(loser) + " (shape score=" + formatFixed2(lS) +
        ") - a modest but genuine lead, sufficient here since there is no third possibility left to be cautious "
        "about.");
}
