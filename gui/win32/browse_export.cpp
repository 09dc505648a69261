#include "browse_export.h"

namespace {
template <size_t N>
std::string nulList(const char (&text)[N]) {
    return std::string(text, N - 1);
}
} // namespace

std::string xdfFileFilter() { return nulList("XDF Files\0*.xdf\0All Files\0*.*\0"); }
std::string binaryFileFilter() { return nulList("Binary Files\0*.bin\0All Files\0*.*\0"); }
std::string listingFileFilter() { return nulList("Listing Files\0*.txt;*.lst\0All Files\0*.*\0"); }

void browseForFile(MainWindowState&, HWND, const std::string&, bool) {}
void exportPortedXdf(MainWindowState&) {}
void exportReportCsv(MainWindowState&) {}
