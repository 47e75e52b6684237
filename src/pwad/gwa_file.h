// The GL nodes in a file of their own beside the PWAD: glbsp's default
// output puts them in x.gwa beside x.wad, and engines (dsda-doom among them)
// load it by themselves, finding each level's GL nodes by the name of its GL
// marker (GL_MAP01). Left naming the old slots, it gives a renamed level no
// GL nodes or another level's, which crashes the engine; so a rename or a
// swap renames the level's GL marker there too, in the same all-or-nothing
// step as the PWAD's names. This is the one file besides the PWAD that a
// rename may write.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pwad/gl_marker.h"
#include "pwad/pwad_file.h"

namespace orvant {

// The .gwa beside a PWAD and the GL markers of the levels renamed that it
// holds, one for each level (none where it holds none); closed when it goes.
struct GwaFile {
    PwadFile file;
    std::vector<std::optional<GlMarker>> markers;
    std::vector<std::string> notes;  // for standard error: a .gwa left as it was, and why
    GwaFile() = default;
    ~GwaFile() { ClosePwad(file); }
    GwaFile(const GwaFile&) = delete;
    GwaFile& operator=(const GwaFile&) = delete;
};

// Whether the .gwa has any of the GL markers to rename.
bool HoldsGlMarkers(const GwaFile& gwa);

// Before any question: the file beside the PWAD named as it is with the
// extension .gwa (any letter case), opened, and where its directory is sound
// (gl_marker.h), each level's GL marker, the last entry named exactly GL_ +
// its name. A .gwa whose directory is damaged, or several files of that
// name, are left as they are, with a note. A .gwa that holds one of the GL
// markers but cannot be written, or that cannot be opened or read, goes to
// the trap, before anything is written.
void FindGwaMarkers(GwaFile& gwa, const PwadFile& pwad, const std::vector<std::string>& levelNames);

// The writes in the .gwa: each GL marker found takes GL_ + the new name of
// its level, newNames in the order of the levels.
std::vector<NameWrite> GwaWrites(const GwaFile& gwa, const std::vector<std::string>& newNames);

// Under the .gwa's lock, just before the write: its GL markers still
// stand, in the file that its path still names; else to the trap.
void CheckGwaStillThere(const GwaFile& gwa);

// Under the locks of both files, after both were checked again: the PWAD's
// names written (WriteNames), then the .gwa's; when the .gwa's write fails,
// the PWAD's names are put back, and the failure goes to the trap. Once
// every name is written, the run is settled (SettleRun): nothing after it
// turns it into a failure.
void WriteNamesWithGwa(const PwadFile& pwad, const std::vector<NameWrite>& writes, const GwaFile& gwa,
                       const std::vector<NameWrite>& gwaWrites);

// The line for standard error after "Changed to" or "Swapped to" where the
// .gwa was written: ""x.gwa" renamed too".
std::string GwaRenamedNote(const GwaFile& gwa);

}  // namespace orvant
