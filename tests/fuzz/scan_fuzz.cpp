// libFuzzer target: the block scan must agree with the literal scan on any
// bytes, for any oldmap and any block size.
//
// Input: byte 0 picks the oldmap, the newmap sought besides it and whether
// blocks are mapped or read, byte 1 the block size and the first filter; the
// rest is the file.
//
// corpus/disagreement-once is an input on which the fuzzer once found the two
// scans to differ (marker fragments around block edges); every run tries it.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../literal_scan.h"
#include "console/text_console.h"
#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"

namespace {

constexpr std::array<std::string_view, 6> Oldmaps = {"", "E1M1", "MAP01", "E4M9", "MAP32", "E2M5"};

}  // namespace

// libFuzzer's entry point, declared by no header of its own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view oldmap = Oldmaps[data[0] % Oldmaps.size()];
    const std::string_view newmap = Oldmaps[data[0] / Oldmaps.size() % Oldmaps.size()];
    const std::size_t blockWindows = 1 + data[1] % 64 * 3;
    constexpr std::array<orvant::ScanFilter, 4> filters = {
        orvant::ScanFilter::Avx2, orvant::ScanFilter::Sse2, orvant::ScanFilter::Neon, orvant::ScanFilter::Portable};
    const orvant::ScanFilter filter = filters[data[1] / 64 % filters.size()];
    const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);

    const int fd = memfd_create("scan", 0);
    if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) abort();
    orvant::PwadFile pwad;
    pwad.handle = fd;
    pwad.readable = true;
    orvant::Console console;
    const orvant::ScanOutput fast = orvant::ScanInBlocks(console, pwad, orvant::ReadSoundDirectory(pwad), oldmap,
                                                         {blockWindows, filter, data[0] / 128 == 0}, newmap);
    const orvant::ScanOutput literal = orvant::testing::LiteralScan(file, oldmap, newmap);
    orvant::ClosePwad(pwad);
    const std::string difference = orvant::testing::ScanDifference(fast, literal);
    if (!difference.empty()) {
        std::fprintf(stderr, "block scan differs from the literal scan:%s\n", difference.c_str());
        abort();
    }
    return 0;
}
