/*
 * Runs the first stage of a port and keeps the step clock all stages share. Both listings are
 * parsed on two threads, each writing its own PortResult member and its own failure slot; then
 * both images are loaded and the listings' counts logged. Each listing is then checked against its
 * image: no fit throws with the full explanation, while a partial fit yields a warning line.
 * takeStepSeconds must be called once at each stage's end, since each reading starts where the
 * last one stopped.
 */
#include <chrono>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "listing/image_fit.h"
#include "model/port_stages.h"
#include "port/image_fit_text.h"

int64_t stepClockNow() {
    using namespace std::chrono;
    return static_cast<int64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

double takeStepSeconds(PortStageData& data) {
    const int64_t now = stepClockNow();
    // Nanoseconds since the last tick, e.g. 1500000000 gives 1.5; the tick then moves to now.
    const double seconds = static_cast<double>(now - data.lastTick) / 1e9;
    data.lastTick = now;
    return seconds;
}

std::string formatStepSeconds(double seconds) {
    std::ostringstream out;
    // Default stream formatting, e.g. "[0.25s]".
    out << "[" << seconds << "s]";
    return out.str();
}

namespace {

struct ListingWork {
    PortResult& result;
    const PortInputs& inputs;
    std::exception_ptr failure;
};

void parseSourceListingTask(ListingWork& work) {
    // An exception escaping a thread function would end the process, so it is kept for the joining
    // thread to rethrow.
    try {
        work.result.srcListing = parseListing(work.inputs.srcListingPath);
    } catch (...) {
        work.failure = std::current_exception();
    }
}

void parseDestinationListingTask(ListingWork& work) {
    try {
        work.result.dstListing = parseListing(work.inputs.dstListingPath);
    } catch (...) {
        work.failure = std::current_exception();
    }
}

// Throws when the listing does not describe the image; gives the warning line
// when it does only in part, else an empty text.
std::string checkListingFitsImage(const std::string& side, const Listing& listing, const std::string& listingPath,
                                  const std::vector<uint8_t>& image, const std::string& imagePath) {
    const ImageFit fit = checkImageFit(listing, image);
    const ImageFitVerdict verdict = judgeImageFit(fit);
    // findImageDistance runs only when the listing does not fit.
    if (verdict == ImageFitVerdict::fits) return std::string();
    if (verdict == ImageFitVerdict::partly) return imageFitWarningText(side, listingPath, fit);
    throw std::runtime_error(
        imageFitErrorText(side, listingPath, imagePath, image.size(), fit, findImageDistance(listing, image)));
}

} // namespace

void runListingStage(PortResult& result, const PortInputs& inputs, PortStageData& data, const LogCallback& log) {
    ListingWork srcWork{result, inputs, nullptr};
    ListingWork dstWork{result, inputs, nullptr};
    {
        std::thread srcThread(parseSourceListingTask, std::ref(srcWork));
        std::thread dstThread;
        try {
            dstThread = std::thread(parseDestinationListingTask, std::ref(dstWork));
        } catch (...) {
            srcThread.join();
            throw;
        }
        srcThread.join();
        dstThread.join();
    }
    // When both fail, the source failure is the one reported.
    if (srcWork.failure) std::rethrow_exception(srcWork.failure);
    if (dstWork.failure) std::rethrow_exception(dstWork.failure);

    // The images load after both parses, so parseSeconds covers both parsing and loading.
    result.srcBin = loadBinFile(inputs.srcBinPath);
    result.dstBin = loadBinFile(inputs.dstBinPath);
    result.parseSeconds = takeStepSeconds(data);

    const Listing& src = result.srcListing;
    const Listing& dst = result.dstListing;
    logLine(log, "[1/6] Parsed listings  src(" + std::to_string(src.lines.size()) + " instrs, " +
                     std::to_string(src.labels.size()) + " labels)  dst(" + std::to_string(dst.lines.size()) +
                     " instrs, " + std::to_string(dst.labels.size()) + " labels)  " +
                     formatStepSeconds(result.parseSeconds));
    // Every later pass reads the images at listing addresses: a listing of
    // another image, or of another layout, would grade wrong answers HIGH.
    const std::string srcWarning =
        checkListingFitsImage("source", src, inputs.srcListingPath, result.srcBin, inputs.srcBinPath);
    // Both checks run before either warning is logged, so a destination failure drops the source
    // warning.
    const std::string dstWarning =
        checkListingFitsImage("destination", dst, inputs.dstListingPath, result.dstBin, inputs.dstBinPath);
    if (!srcWarning.empty()) logLine(log, srcWarning);
    if (!dstWarning.empty()) logLine(log, dstWarning);
    if (src.lines.empty() || dst.lines.empty())
        logLine(log, "WARNING: zero instruction lines parsed from one or both listings - the .lst file format "
                     "may not match what this tool expects.");
    if (src.banksInferred)
        logLine(log, "Note: src listing had no '# Bank' headers - using a single synthesized bank spanning the "
                     "whole file.");
    if (dst.banksInferred)
        logLine(log, "Note: dst listing had no '# Bank' headers - using a single synthesized bank spanning the "
                     "whole file.");
}
