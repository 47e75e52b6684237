// What Windows adds to the file access: devices, pipes and folders turned
// away at once, and names found whatever their letter case or script.
#include <gtest/gtest.h>

#include <memory>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "base/trapped_failure.h"
#include "pwad/level_rename.h"
#include "pwad/marker_scan.h"
#include "pwad/marker_scan_blocks.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::ScratchFolder;

TEST(WindowsPwadFile, OpenTurnsAwayWhatIsNotADiskFile) {
    ScratchFolder folder;
    const std::string pipeName = "\\\\.\\pipe\\orvant-test-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 512, 512, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    for (const std::string& path :
         {(folder.path / "missing.wad").string(), folder.path.string(), std::string("NUL"), std::string("nul.wad"),
          std::string("CON"), std::string("COM1"), pipeName, (folder.path / "missing" / "x.wad").string(),
          std::string()}) {
        PwadFile pwad;
        EXPECT_THROW(OpenPwadFile(pwad, testing::SystemPath(path), false), TrappedFailure) << path;
        EXPECT_EQ(pwad.handle, NoFileHandle);
    }
    CloseHandle(pipe);
    EXPECT_FALSE(std::filesystem::exists(folder.path / "missing.wad"));
}

// Held open by another program that shares it with no one: the trap's cause
// is the system's own words for the sharing violation, in UTF-8.
TEST(WindowsPwadFile, FileHeldWithoutSharingNamesTheCause) {
    ScratchFolder folder;
    const std::string path = folder.Write("held.wad", "PWAD");
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    for (const bool forWriting : {false, true}) {
        PwadFile pwad;
        try {
            OpenPwadFile(pwad, testing::SystemPath(path), forWriting);
            ADD_FAILURE() << "opened a file held without sharing";
        } catch (const TrappedFailure& failure) {
            EXPECT_EQ(failure.cause, "cannot open \"" + path + "\": " + SystemMessage(ERROR_SHARING_VIOLATION));
        }
        ClosePwad(pwad);
    }
    CloseHandle(held);
    const std::string words = SystemMessage(ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
    EXPECT_NE(words.rfind("error ", 0), 0u) << "the system has words for it: " << words;
}

TEST(WindowsPwadFile, NamesAreFoundInAnyLetterCaseAndAnyScript) {
    ScratchFolder folder;
    folder.Write("Level.WAD", "PWAD");
    const std::filesystem::path accented = folder.path / std::filesystem::path(u8"niveau-\u00e9t\u00e9.wad");
    std::ofstream(accented, std::ios::binary) << "PWADx";
    for (const auto& [name, length] : {std::pair{(folder.path / "LEVEL.WAD").string(), 4},
                                       std::pair{(folder.path / "level.wad").string(), 4}}) {
        PwadFile pwad = testing::OpenForTest(name);
        EXPECT_EQ(Length(pwad), length) << name;
        ClosePwad(pwad);
    }
    PwadFile pwad = testing::OpenForTest(accented);
    EXPECT_EQ(Length(pwad), 5);
    ClosePwad(pwad);
}

// A page that the system cannot bring in faults the read with
// EXCEPTION_IN_PAGE_ERROR (raised here, since nothing under test can lose a
// disk): the view's bytes are read again by ReadFile and the scan goes on;
// when ReadFile fails too, the block's scan is Faulted, to be read again.
TEST(WindowsPwadFile, AFaultInAMappedViewIsReadAgainByReadFile) {
    ScratchFolder folder;
    std::string bytes = "PWAD";
    for (int i = 0; bytes.size() < 200'000; ++i) bytes += static_cast<char>('a' + i % 26);
    bytes.replace(70'500, 6, std::string("\0MAP07", 6));
    PwadFile pwad = testing::OpenForTest(folder.Write("v.wad", bytes));
    const auto raiseInPageError = [](const char* at) {
        const ULONG_PTR details[3] = {0, reinterpret_cast<ULONG_PTR>(at), 0xC000009C /* device data error */};
        RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 3, details);
    };
    const auto scanOf = [&](const MappedBytes& mapped, std::string_view oldmap) {
        const auto scan = std::make_unique<WindowScan>();
        StartWindowScan(*scan, oldmap, "", static_cast<std::int64_t>(bytes.size()) - 5, ScanFilter::Widest);
        const MappedGuard guard(mapped);
        return ScanMappedBytes(*scan, mapped, mapped.bytes, 70'000, 70'000 + 1'000 - 6);
    };

    MappedBytes mapped = MapBytes(pwad, 70'000, 1'000);
    ASSERT_NE(mapped.bytes, nullptr);
    raiseInPageError(mapped.bytes + 10);
    EXPECT_EQ(std::string(mapped.bytes, 1'000), bytes.substr(70'000, 1'000));
    EXPECT_EQ(scanOf(mapped, "MAP07"), MappedScan::Ended);
    UnmapBytes(mapped);

    mapped = MapBytes(pwad, 70'000, 1'000);
    ASSERT_NE(mapped.bytes, nullptr);
    ClosePwad(pwad);  // ReadFile now fails
    raiseInPageError(mapped.bytes);
    EXPECT_EQ(std::string(mapped.bytes, 1'000), std::string(1'000, '\0'));
    EXPECT_EQ(scanOf(mapped, "MAP07"), MappedScan::Faulted);
    UnmapBytes(mapped);
}

}  // namespace
}  // namespace orvant
