// The listing for launchers and scripts (--list): each PWAD scanned quietly,
// its levels one a line, a file that fails named on standard error.
#include "pwad/level_list.h"

#include <algorithm>

#include "base/trapped_failure.h"
#include "console/text_console.h"
#include "pwad/gl_marker.h"
#include "pwad/level_names.h"
#include "pwad/marker_scan.h"

namespace orvant {
namespace {

// A level's name as a launcher may take it: a prefix and digits.
bool HasDigitNumber(const std::string& name) {
    return std::all_of(name.begin() + LevelPrefixSize, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The lines of one file, in file order, opened for reading only and closed
// again, delivered as they are made; the cause where it fails (and then no
// line), else empty.
std::string ListLinesOf(Console& console, const ListedFile& file, bool withFileName) {
    ResolvedPath path = TryResolvePwadPath(file.typed);
    if (!path.failure.empty()) return std::move(path.failure);
    PwadFile pwad;
    std::string failure = TryOpenPwadFile(pwad, path.path, false);
    if (!failure.empty()) return failure;
    BytesRead signature = TryReadAt(pwad, 0, PwadSignature.size());
    if (!signature.failure.empty()) return std::move(signature.failure);
    if (signature.bytes != PwadSignature) return Quoted(pwad) + " is not a PWAD";
    DirectoryRead directory = TryReadDirectoryRecord(pwad, false);
    if (!directory.failure.empty()) return std::move(directory.failure);
    ScanOutput scan = ScanLevelMarkersQuietly(pwad, directory.record.sound);
    if (!scan.failure.empty()) return std::move(scan.failure);
    const FoundLevels& found = scan.foundLevels;
    const std::string prefix = withFileName ? file.shown + ":" : "";
    for (auto name = found.names.rbegin(); name != found.names.rend(); ++name) {
        const std::string text = NameText(*name);
        if (HasDigitNumber(text)) AppendOutput(console, prefix + text + "\n");
    }
    return {};
}

}  // namespace

int ListLevelsForScripts(Console& console, const std::vector<ListedFile>& files) {
    int status = ExitSuccess;
    if (!ScanFilterNote().empty()) console.causes.push_back(ScanFilterNote());
    for (const ListedFile& file : files) {
        std::string failure = ListLinesOf(console, file, files.size() > 1);
        if (!failure.empty()) {
            console.causes.push_back(std::move(failure));
            status = ExitFailure;
        }
        // Each file's last lines go out before the next file is opened.
        DeliverOutput(console);
    }
    return status;
}

}  // namespace orvant
