#pragma once
// Small helpers shared by the test programs.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// Sanitizer builds run the same code many times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

inline std::string sourcePath(const std::string& relative) { return std::string(ORVELLE_SOURCE_DIR) + "/" + relative; }

// A fresh, empty folder under the system's temporary folder; removed by the destructor.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::random_device rd;
        std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
        for (;;) {
            path = std::filesystem::temp_directory_path() / ("orvelle-test-" + std::to_string(gen()));
            if (std::filesystem::create_directory(path)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CSV records: quoted fields, doubled quotes, CR LF between records.
inline std::vector<std::vector<std::string>> parseCsvRecords(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            fields.push_back(field);
            field.clear();
            records.push_back(fields);
            fields.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.empty() || !fields.empty()) {
        fields.push_back(field);
        records.push_back(fields);
    }
    return records;
}

// Step times ("[" number "s]") vary from run to run; everything else must not.
inline std::string withoutStepTimes(const std::string& text) {
    std::string plain;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '[') {
            size_t j = i + 1;
            while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.' ||
                                       text[j] == 'e' || text[j] == '+' || text[j] == '-'))
                ++j;
            if (j > i + 1 && j + 1 < text.size() && text[j] == 's' && text[j + 1] == ']') {
                plain += "[T]";
                i = j + 2;
                continue;
            }
        }
        plain += text[i++];
    }
    return plain;
}

// Empty when the byte strings are equal; otherwise where they first differ,
// with a little of each around it, so that long outputs are not printed whole.
inline std::string byteDifference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const size_t from = at < 20 ? 0 : at - 20;
    auto shown = [](const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (const char c : bytes) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 32 && u < 127) {
                out += c;
            } else {
                out += "\\x";
                out += digits[u >> 4];
                out += digits[u & 15];
            }
        }
        return "\"" + out + "\"";
    };
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(at) + ": " + shown(a.substr(from, 60)) + " against " + shown(b.substr(from, 60));
}

// The image with each instruction line of the listing text written over it at
// the line's address (comma-separated byte field), so that a listing written for
// a test describes its image. Lines that would reach past the end are left out.
inline std::string withListingBytes(std::string image, const std::string& listing) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        size_t i = 0;
        unsigned long address = 0;
        while (i < line.size() && hex(line[i]) >= 0) address = address * 16 + static_cast<unsigned long>(hex(line[i++]));
        if (i < 2 || i >= line.size() || line[i] != ':') continue;
        ++i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string bytes;
        while (i + 1 < line.size() && hex(line[i]) >= 0 && hex(line[i + 1]) >= 0) {
            bytes += static_cast<char>(hex(line[i]) * 16 + hex(line[i + 1]));
            i += 2;
            if (i < line.size() && line[i] == ',') ++i;
            else break;
        }
        if (!bytes.empty() && address + bytes.size() <= image.size()) image.replace(address, bytes.size(), bytes);
    }
    return image;
}

} // namespace testsupport
