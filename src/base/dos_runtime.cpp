// What the compiler and the standard library's headers call, for the DOS
// build, which links no C library and no libgcc: the byte operations, the
// heap over one fixed arena, the standard library's failure calls and abort
// (each of them the trap), the 64-bit division that the file offsets need,
// the clock and getenv over the DOS environment.
#include <bits/functexcept.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "base/dos_calls.h"
#include "base/dos_runtime.h"
#include "base/trapped_failure.h"

// The compiler calls the byte operations and the division by their names,
// also where it makes the calls itself after link-time optimisation has
// looked for callers: each is kept (gnu::used) whatever it found.
extern "C" {
extern char __bss_end[];
void* memcpy(void* to, const void* from, std::size_t count);
void* memmove(void* to, const void* from, std::size_t count);
void* memset(void* to, int value, std::size_t count);
int memcmp(const void* a, const void* b, std::size_t count);
void* memchr(const void* bytes, int value, std::size_t count);
std::size_t strlen(const char* text);
char* getenv(const char* name);
[[noreturn]] void abort();
int __cxa_atexit(void (*)(void*), void*, void*);
void* __dso_handle = nullptr;
}

// The segment holds everything, so a count never reaches 64 KiB: the string
// instructions take CX, SI and DI, with ES = DS.
[[gnu::used]] void* memcpy(void* to, const void* from, std::size_t count) {
    void* d = to;
    asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(count) : : "memory");
    return to;
}

[[gnu::used]] void* memmove(void* to, const void* from, std::size_t count) {
    if (to <= from || static_cast<const char*>(from) + count <= to) return memcpy(to, from, count);
    char* d = static_cast<char*>(to) + count - 1;
    const char* s = static_cast<const char*>(from) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return to;
}

[[gnu::used]] void* memset(void* to, int value, std::size_t count) {
    void* d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return to;
}

[[gnu::used]] int memcmp(const void* a, const void* b, std::size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < count; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

// One REPNE SCASB: DOSBox, like a 386, takes it byte by byte at a fraction
// of what a loop of instructions costs; the scan's filter leans on it. ZF
// tells whether it stopped at a match, also at the last byte.
[[gnu::used]] void* memchr(const void* bytes, int value, std::size_t count) {
    if (count == 0) return nullptr;
    auto* p = static_cast<const unsigned char*>(bytes);
    bool matched = false;
    asm volatile("repne scasb" : "+D"(p), "+c"(count), "=@ccz"(matched) : "a"(value) : "memory");
    return matched ? const_cast<unsigned char*>(p - 1) : nullptr;
}

[[gnu::used]] std::size_t strlen(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

void abort() { orvant::FailToTrap("aborted"); }

// The run ends by int 21h AH=4Ch, never by returning: no static object's
// destructor needs to run.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

namespace orvant {
namespace {

// The stack keeps this much of the segment's top; the arena is the rest
// above the zeroed data.
constexpr std::uint32_t StackReserve = 8u << 10;
constexpr std::uint32_t SegmentTop = 0x10000;

// The arena as blocks, each a 4-byte header, its size with the header, the
// low bit set while it is taken, then its bytes. The first free block that
// is large enough is taken, split when the rest is worth a block; free
// blocks are merged with the free blocks after them as the search passes.
struct Arena {
    std::uint32_t* first = nullptr;
    std::uint32_t* end = nullptr;
};
Arena arena;

constexpr std::uint32_t Taken = 1;

std::uint32_t* NextBlock(std::uint32_t* block) { return block + (*block & ~Taken) / 4; }

void SetArenaUp() {
    const auto start = (reinterpret_cast<std::uintptr_t>(__bss_end) + 3) & ~std::uintptr_t{3};
    arena.first = reinterpret_cast<std::uint32_t*>(start);
    // A program too large for its stack's reserve gets no arena at all: its
    // first allocation goes to the trap.
    if (start + 8 > SegmentTop - StackReserve) {
        arena.end = arena.first;
        return;
    }
    arena.end = reinterpret_cast<std::uint32_t*>(SegmentTop - StackReserve);
    *arena.first = static_cast<std::uint32_t>(SegmentTop - StackReserve - start);
}

[[noreturn]] void OutOfMemory() { FailToTrap("out of memory"); }

void* Allocate(std::size_t count) {
    if (arena.first == nullptr) SetArenaUp();
    if (count >= SegmentTop) OutOfMemory();
    const auto needed = static_cast<std::uint32_t>((count + 4 + 3) & ~std::size_t{3});
    for (std::uint32_t* block = arena.first; block < arena.end; block = NextBlock(block)) {
        if ((*block & Taken) != 0) continue;
        while (NextBlock(block) < arena.end && (*NextBlock(block) & Taken) == 0) *block += *NextBlock(block);
        if (*block < needed) continue;
        if (*block - needed >= 8) {
            block[needed / 4] = *block - needed;
            *block = needed;
        }
        *block |= Taken;
        return block + 1;
    }
    OutOfMemory();
}

void Release(void* bytes) {
    if (bytes != nullptr) static_cast<std::uint32_t*>(bytes)[-1] &= ~Taken;
}

// An alignment above the arena's 4 bytes: the block is taken that much
// larger, and the pointer to its start kept in the 4 bytes before the
// aligned ones.
void* AllocateAligned(std::size_t count, std::align_val_t alignment) {
    const auto align = static_cast<std::uintptr_t>(alignment);
    if (align <= 4) return Allocate(count);
    auto* raw = static_cast<char*>(Allocate(count + align + 4));
    const auto aligned = (reinterpret_cast<std::uintptr_t>(raw) + 4 + align - 1) & ~(align - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void ReleaseAligned(void* bytes, std::align_val_t alignment) {
    if (bytes == nullptr) return;
    if (static_cast<std::size_t>(alignment) <= 4) return Release(bytes);
    Release(static_cast<void**>(bytes)[-1]);
}

}  // namespace

std::uint32_t ArenaBytes() {
    if (arena.first == nullptr) SetArenaUp();
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arena.end) -
                                      reinterpret_cast<std::uintptr_t>(arena.first));
}

}  // namespace orvant

void* operator new(std::size_t count) { return orvant::Allocate(count); }
void* operator new[](std::size_t count) { return orvant::Allocate(count); }
void* operator new(std::size_t count, std::align_val_t a) { return orvant::AllocateAligned(count, a); }
void* operator new[](std::size_t count, std::align_val_t a) { return orvant::AllocateAligned(count, a); }
void operator delete(void* bytes) noexcept { orvant::Release(bytes); }
void operator delete[](void* bytes) noexcept { orvant::Release(bytes); }
void operator delete(void* bytes, std::size_t) noexcept { orvant::Release(bytes); }
void operator delete[](void* bytes, std::size_t) noexcept { orvant::Release(bytes); }
void operator delete(void* bytes, std::align_val_t a) noexcept { orvant::ReleaseAligned(bytes, a); }
void operator delete[](void* bytes, std::align_val_t a) noexcept { orvant::ReleaseAligned(bytes, a); }
void operator delete(void* bytes, std::size_t, std::align_val_t a) noexcept { orvant::ReleaseAligned(bytes, a); }
void operator delete[](void* bytes, std::size_t, std::align_val_t a) noexcept { orvant::ReleaseAligned(bytes, a); }

// What the standard library's headers call where they would throw: the trap,
// with the library's own words where it gives them.
namespace std {
void __throw_bad_exception() { orvant::FailToTrap("bad exception"); }
void __throw_bad_alloc() { orvant::FailToTrap("out of memory"); }
void __throw_bad_array_new_length() { orvant::FailToTrap("out of memory"); }
void __throw_bad_cast() { orvant::FailToTrap("bad cast"); }
void __throw_bad_typeid() { orvant::FailToTrap("bad typeid"); }
void __throw_logic_error(const char* what) { orvant::FailToTrap(what); }
void __throw_domain_error(const char* what) { orvant::FailToTrap(what); }
void __throw_invalid_argument(const char* what) { orvant::FailToTrap(what); }
void __throw_length_error(const char* what) { orvant::FailToTrap(what); }
void __throw_out_of_range(const char* what) { orvant::FailToTrap(what); }
void __throw_out_of_range_fmt(const char* what, ...) { orvant::FailToTrap(what); }
void __throw_runtime_error(const char* what) { orvant::FailToTrap(what); }
void __throw_range_error(const char* what) { orvant::FailToTrap(what); }
void __throw_overflow_error(const char* what) { orvant::FailToTrap(what); }
void __throw_underflow_error(const char* what) { orvant::FailToTrap(what); }
void __throw_bad_function_call() { orvant::FailToTrap("bad function call"); }
}  // namespace std

// The 64-bit division that file offsets and durations take, bit by bit:
// only a few such divisions are made in a run.
extern "C" {
std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor, std::uint64_t* remainder);
std::int64_t __divmoddi4(std::int64_t dividend, std::int64_t divisor, std::int64_t* remainder);
std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor);
std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor);
std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor);
std::int64_t __moddi3(std::int64_t dividend, std::int64_t divisor);
}

[[gnu::used]] std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor, std::uint64_t* remainder) {
    if (divisor == 0) orvant::FailToTrap("division by zero");
    std::uint64_t quotient = 0;
    std::uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = rest << 1 | (dividend >> bit & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= std::uint64_t{1} << bit;
        }
    }
    if (remainder != nullptr) *remainder = rest;
    return quotient;
}

// Truncated toward zero, the remainder with the dividend's sign, as C++ has it.
[[gnu::used]] std::int64_t __divmoddi4(std::int64_t dividend, std::int64_t divisor, std::int64_t* remainder) {
    const bool negativeDividend = dividend < 0;
    const bool negativeDivisor = divisor < 0;
    const std::uint64_t a = negativeDividend ? 0 - static_cast<std::uint64_t>(dividend) : static_cast<std::uint64_t>(dividend);
    const std::uint64_t b = negativeDivisor ? 0 - static_cast<std::uint64_t>(divisor) : static_cast<std::uint64_t>(divisor);
    std::uint64_t rest = 0;
    std::uint64_t quotient = __udivmoddi4(a, b, &rest);
    if (negativeDividend != negativeDivisor) quotient = 0 - quotient;
    if (negativeDividend) rest = 0 - rest;
    if (remainder != nullptr) *remainder = static_cast<std::int64_t>(rest);
    return static_cast<std::int64_t>(quotient);
}

[[gnu::used]] std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) { return __udivmoddi4(dividend, divisor, nullptr); }

[[gnu::used]] std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
    std::uint64_t rest = 0;
    __udivmoddi4(dividend, divisor, &rest);
    return rest;
}

[[gnu::used]] std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor) { return __divmoddi4(dividend, divisor, nullptr); }

[[gnu::used]] std::int64_t __moddi3(std::int64_t dividend, std::int64_t divisor) {
    std::int64_t rest = 0;
    __divmoddi4(dividend, divisor, &rest);
    return rest;
}

// The steady clock: the BIOS's ticks since midnight, a day added each time
// the count starts again.
namespace std::chrono::_V2 {
steady_clock::time_point steady_clock::now() noexcept {
    constexpr std::uint64_t TickNanoseconds = 54'925'494;
    constexpr std::uint64_t TicksADay = 0x1800B0;
    static std::uint32_t lastTick = 0;
    static std::uint64_t days = 0;
    const std::uint32_t tick = orvant::BiosTickCount();
    if (tick < lastTick) ++days;
    lastTick = tick;
    const std::uint64_t ticks = days * TicksADay + tick;
    return time_point(duration(static_cast<std::int64_t>(ticks * TickNanoseconds)));
}
}  // namespace std::chrono::_V2

// The value of a variable of the environment that DOS hands the program
// (its segment in the PSP): NAME=value strings, each ended by a zero byte,
// the list by an empty one. The value is copied into the program's segment;
// a later call overwrites it.
char* getenv(const char* name) {
    static char value[128];
    const std::uint16_t segment = orvant::FarWord(orvant::PspSegment(), orvant::EnvironmentSegment);
    const std::string_view wanted(name);
    std::uint16_t at = 0;
    while (orvant::FarByte(segment, at) != 0 && at < 0x8000) {
        std::size_t matched = 0;
        while (matched < wanted.size() && orvant::FarByte(segment, static_cast<std::uint16_t>(at + matched)) == wanted[matched]) ++matched;
        auto from = static_cast<std::uint16_t>(at + matched);
        if (matched == wanted.size() && orvant::FarByte(segment, from) == '=') {
            std::size_t n = 0;
            for (++from; orvant::FarByte(segment, from) != 0 && n + 1 < sizeof value; ++from) value[n++] = static_cast<char>(orvant::FarByte(segment, from));
            value[n] = '\0';
            return value;
        }
        while (orvant::FarByte(segment, at) != 0) ++at;
        ++at;
    }
    return nullptr;
}
