// The marker scan exactly as the tool defines it: one 4-byte read at every
// window offset from L - 5 down to 0. Slow, obvious, and the reference that
// the block scan is held to. Where the header's count and offset describe a
// directory that lies whole in the file, a marker counts only where its name
// is an entry's name, and the stop bytes only below the directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pwad/level_names.h"
#include "pwad/marker_scan.h"

namespace orvant::testing {

// `file` holds the file's bytes; ReadAt gives zero bytes past its end. With
// a newmap (not oldmap) to seek too, the scan goes on past oldmap's marker
// until it has met both, and keeps the first marker of newmap it met.
inline ScanOutput LiteralScan(std::string_view file, std::string_view oldmap, std::string_view newmap = {}) {
    const std::string_view sought = oldmap.empty() || newmap == oldmap ? std::string_view{} : newmap;
    const auto ReadAt = [file](std::int64_t offset, std::size_t count) {
        std::string bytes(count, '\0');
        for (std::size_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(offset) + i;
            if (at < file.size()) bytes[i] = file[at];
        }
        return bytes;
    };
    const std::string stopPattern("\xFF\x0C\x00\x00", 4);
    const auto HeaderNumber = [&ReadAt](std::int64_t offset) {
        const std::string bytes = ReadAt(offset, 4);
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        return static_cast<std::int64_t>(static_cast<std::int32_t>(value));
    };
    const std::int64_t count = HeaderNumber(4);
    const std::int64_t directoryAt = HeaderNumber(8);
    const bool sound = file.size() >= 12 && count >= 0 && directoryAt >= 12 &&
                       directoryAt + count * 16 <= static_cast<std::int64_t>(file.size());
    const auto IsEntryName = [&](std::int64_t at) {
        for (std::int64_t i = 0; i < count; ++i) {
            if (directoryAt + 16 * i + 8 == at) return true;
        }
        return false;
    };
    ScanOutput output;
    std::int64_t lastLevel = -1;
    for (std::int64_t o = static_cast<std::int64_t>(file.size()) - 5; o >= 0; --o) {
        const std::string window = ReadAt(o, 4);
        for (const std::string_view prefix : LevelPrefixes) {
            if (window != std::string(1, '\0') + std::string(prefix)) continue;
            const std::string number = ReadAt(o + 4, NumberWidth(KindOfName(prefix)));
            const std::string name = std::string(prefix) + number;
            if (sound && !IsEntryName(o + 1)) {
                ++output.namesOutsideDirectory;
                continue;
            }
            const std::int64_t above = lastLevel;
            if (number.find_first_not_of("0123456789") == std::string::npos) lastLevel = o;
            if (name == oldmap && !output.result.found) {
                output.result = {true, o, window, number, above};
            } else if (!sought.empty() && name == sought) {
                if (!output.newmapMet) output.newmapMarker = {true, o, window, number, above};
                output.newmapMet = true;
            } else {
                if (oldmap.empty()) output.foundLevels.names.push_back(PackLevelName(name));
                continue;
            }
            if (output.result.found && (sought.empty() || output.newmapMet)) {
                output.endedEarly = true;
                return output;
            }
        }
        ++output.spinnerSteps;
        if (window == stopPattern && (!sound || o < directoryAt)) {
            output.endedEarly = true;
            break;
        }
    }
    return output;
}

inline std::vector<std::string> NamesOf(const ScanOutput& output) {
    std::vector<std::string> names;
    for (const LevelName& name : output.foundLevels.names) names.emplace_back(NameText(name));
    return names;
}

// Empty when both scans agree; otherwise what differs.
inline std::string ScanDifference(const ScanOutput& fast, const ScanOutput& literal) {
    std::string difference;
    const auto& a = fast.result;
    const auto& b = literal.result;
    if (a.found != b.found) difference += " found";
    if (a.found && b.found &&
        (a.windowOffset != b.windowOffset || a.windowBytes != b.windowBytes ||
         a.numberBytes != b.numberBytes || a.nextLevelAt != b.nextLevelAt)) {
        difference += " stop place";
    }
    if (NamesOf(fast) != NamesOf(literal)) difference += " names";
    if (fast.spinnerSteps != literal.spinnerSteps) difference += " steps";
    if (fast.namesOutsideDirectory != literal.namesOutsideDirectory) difference += " names passed over";
    if (fast.endedEarly != literal.endedEarly) difference += " early end";
    if (fast.newmapMet != literal.newmapMet) difference += " newmap met";
    const auto& c = fast.newmapMarker;
    const auto& d = literal.newmapMarker;
    if (c.found != d.found ||
        (c.found && (c.windowOffset != d.windowOffset || c.windowBytes != d.windowBytes ||
                     c.numberBytes != d.numberBytes || c.nextLevelAt != d.nextLevelAt))) {
        difference += " newmap's marker";
    }
    return difference;
}

}  // namespace orvant::testing
