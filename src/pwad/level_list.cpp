// The listing for launchers and scripts (--list): each PWAD scanned quietly,
// its levels one a line, a file that fails named on standard error.
#include "pwad/level_list.h"

#include <algorithm>
#include <exception>
#include <new>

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

// The lines of one file, in file order, opened into pwad for reading only,
// delivered as they are made; a failure goes to the trap.
void ListLinesOf(Console& console, PwadFile& pwad, const ListedFile& file, bool withFileName) {
    OpenPwadFile(pwad, ResolvePwadPath(file.typed), false);
    if (ReadAt(pwad, 0, PwadSignature.size()) != PwadSignature) FailToTrap(Quoted(pwad) + " is not a PWAD");
    const FoundLevels found = ScanLevelMarkersQuietly(pwad, ReadDirectoryRecord(pwad, false).sound);
    const std::string prefix = withFileName ? file.shown + ":" : "";
    for (auto name = found.names.rbegin(); name != found.names.rend(); ++name) {
        const std::string text = NameText(*name);
        if (HasDigitNumber(text)) AppendOutput(console, prefix + text + "\n");
    }
}

}  // namespace

int ListLevelsForScripts(Console& console, const std::vector<ListedFile>& files) {
    int status = ExitSuccess;
    if (!ScanFilterNote().empty()) console.causes.push_back(ScanFilterNote());
    for (const ListedFile& file : files) {
        PwadFile pwad;
        try {
            ListLinesOf(console, pwad, file, files.size() > 1);
        } catch (const TrappedFailure& failure) {
            console.causes.push_back(failure.cause);
            status = ExitFailure;
        } catch (const std::bad_alloc&) {
            console.causes.push_back("out of memory listing \"" + file.shown + "\"");
            status = ExitFailure;
        } catch (const std::exception& failure) {
            console.causes.push_back(failure.what());
            status = ExitFailure;
        }
        ClosePwad(pwad);
        // Each file's last lines go out before the next file is opened.
        DeliverOutput(console);
    }
    return status;
}

}  // namespace orvant
