// Everything the tool knows about level names, in one place: the five
// prefixes and the kind each names, the number bytes that follow each, the
// three-byte form a listing keeps and its text, and the 68 names of real
// DOOM and DOOM 2 levels that a rename only ever looks for and writes. The
// scan, the rename, the report, the GL marker's search and the tests'
// literal scan all take them from here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvant {

struct Console;

// A DOOM level (E1M1 to E4M9) or a DOOM 2 level (MAP01 to MAP32).
enum class LevelKind { EpisodeLevel = 1, MapLevel = 2 };

// What a marker's name begins with, after its zero byte.
inline constexpr std::array<std::string_view, 5> LevelPrefixes = {"E1M", "E2M", "E3M", "E4M", "MAP"};
inline constexpr std::string_view MapPrefix = "MAP";
inline constexpr std::size_t LevelPrefixSize = 3;

// The kind of a name that begins with one of the prefixes.
constexpr LevelKind KindOfName(std::string_view name) {
    return name.starts_with(MapPrefix) ? LevelKind::MapLevel : LevelKind::EpisodeLevel;
}

// The number bytes after the prefix: one after E1M to E4M, two after MAP.
constexpr std::size_t NumberWidth(LevelKind kind) { return kind == LevelKind::MapLevel ? 2 : 1; }

constexpr std::size_t LevelNameSize(LevelKind kind) { return LevelPrefixSize + NumberWidth(kind); }

// The number width after the three bytes at prefix, 0 when they are no
// prefix. Inline: the scan asks it of every window that begins with a zero
// byte.
inline int NumberWidthAfter(const char* prefix) {
    if (prefix[0] == 'E' && prefix[1] >= '1' && prefix[1] <= '4' && prefix[2] == 'M') return 1;
    if (prefix[0] == 'M' && prefix[1] == 'A' && prefix[2] == 'P') return 2;
    return 0;
}

// A level name in three bytes: its prefix (0 to 3 for E1M to E4M,
// PackedMapPrefix for MAP), then its one or two number bytes (a zero byte
// after a single one). A listing keeps every name it meets, so their memory
// grows with the number of markers.
struct LevelName {
    std::array<char, 3> packed{};
};
static_assert(sizeof(LevelName) == 3, "a name takes three bytes");

inline constexpr char PackedMapPrefix = 4;

// name: one of the five prefixes followed by its number bytes.
inline LevelName PackLevelName(std::string_view name) {
    const char prefix = name[0] == 'M' ? PackedMapPrefix : static_cast<char>(name[1] - '1');
    return {{prefix, name[3], name.size() > 4 ? name[4] : '\0'}};
}

std::string NameText(const LevelName& name);

// One of the 68 names: exact, same length, same bytes; no trimming or case
// folding.
bool IsValidLevelName(std::string_view word);

// Prints the message for the first invalid name and returns false; true when
// both names are valid.
bool CheckLevelNames(Console& console, std::string_view oldmap, std::string_view newmap);

}  // namespace orvant
