// Small helpers shared by the unit tests: scratch folders, files, consoles.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "console/text_console.h"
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
    console.outputIsTerminal = onScreen;
    console.screen = StartScreen(width, height, row, 1);
    return console;
}

// The screen row as text, empty cells as blanks, trailing blanks cut.
inline std::string ShownRow(const Console& console, int row) {
    std::string text(RowText(console.screen, row));
    for (char& c : text) {
        if (c == '\0') c = ' ';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

inline PwadFile OpenForTest(const std::string& path) {
    PwadFile pwad;
    OpenPwadFile(pwad, path, true);
    return pwad;
}

inline std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
}

}  // namespace orvant::testing
