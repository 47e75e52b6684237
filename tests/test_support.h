// Small helpers shared by the unit tests: scratch folders, files, consoles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_console.h"
#include "front/thrown_run.h"
#include "pwad/pwad_file.h"

namespace orvant::testing {

struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::random_device random;
        do {
            path = std::filesystem::temp_directory_path() / ("orvant-test-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(path));
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Write(const std::string& name, std::string_view bytes) const {
        const auto file = path / name;
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A console whose output stays in console.output; on the screen model when
// asked, else as redirected lines.
inline Console TestConsole(bool onScreen, int width = 80, int height = 25, int row = 1) {
    Console console;
    console.outputMode = onScreen ? OutputMode::Screen : OutputMode::Lines;
    console.screen = StartScreen(width, height, row, 1);
    return console;
}

// The screen row as text (a glyph as its byte, a letter as its UTF-8),
// empty cells as blanks, trailing blanks cut.
inline std::string ShownRow(const Console& console, int row) {
    std::string text(RowText(console.screen, row));
    for (char& c : text) {
        if (c == '\0') c = ' ';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A path in the system's own text, as the program opens the PWAD by.
inline SystemText SystemPath(const std::filesystem::path& path) { return path.native(); }

inline PwadFile OpenForTest(const std::filesystem::path& path) {
    PwadFile pwad;
    OpenPwadFile(pwad, SystemPath(path), true);
    return pwad;
}

// Arguments as a program of this system is started with; the system's text
// made from the bytes as a path is (plain ASCII in the tests).
inline ProgramArguments ArgumentsOf(const std::vector<std::string>& text) {
    ProgramArguments arguments{text, {}};
    for (const std::string& argument : text) arguments.system.push_back(SystemPath(argument));
    return arguments;
}

inline std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
}

// A level marker's bytes as the scan finds them: a zero byte, then the name.
inline std::string Marker(std::string_view name) { return std::string(1, '\0') + std::string(name); }

inline std::string LittleEndian32(std::int64_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A directory entry: the lump's offset and size, its name zero-padded to 8.
inline std::string DirectoryEntry(std::int64_t offset, std::int64_t size, std::string_view name) {
    std::string padded(name);
    padded.resize(8, '\0');
    return LittleEndian32(offset) + LittleEndian32(size) + padded;
}

// A WAD whose lumps are named in order: a level's marker (a name beginning
// E or MAP) is empty, every other lump holds four bytes. The directory comes
// last, as node builders write it.
inline std::string WadWithLumps(const std::vector<std::string>& names) {
    std::string data;
    std::string directory;
    for (const std::string& name : names) {
        const bool marker = name.starts_with('E') || name.starts_with("MAP");
        const std::int64_t size = marker ? 0 : 4;
        directory += DirectoryEntry(12 + static_cast<std::int64_t>(data.size()), size, name);
        data += std::string(static_cast<std::size_t>(size), 'd');
    }
    return "PWAD" + LittleEndian32(static_cast<std::int64_t>(names.size())) +
           LittleEndian32(12 + static_cast<std::int64_t>(data.size())) + data + directory;
}

}  // namespace orvant::testing
