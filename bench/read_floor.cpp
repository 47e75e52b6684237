// The floor a listing is measured against: one core reading every byte of
// the file once and doing nothing else with it. The file is mapped 8 MiB at
// a time (asking for large pages, as the listing's mapped blocks do) and
// every byte is ORed into an accumulator, 32 bytes a step with AVX2 where
// the processor has it. It prints the accumulated byte, so that the reads
// cannot be left out.
// Usage: read_floor FILE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t BlockBytes = std::size_t{8} << 20;

std::uint8_t OrBytesPlain(const std::uint8_t* data, std::size_t size) {
  std::uint64_t acc = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    acc |= word;
  }
  for (; i < size; ++i) acc |= data[i];
  for (int shift = 32; shift >= 8; shift /= 2) acc |= acc >> shift;
  return static_cast<std::uint8_t>(acc);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::uint8_t OrBytesAvx2(const std::uint8_t* data, std::size_t size) {
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
  std::size_t i = 0;
  for (; i + 128 <= size; i += 128) {
    a0 = _mm256_or_si256(a0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)));
    a1 = _mm256_or_si256(a1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32)));
    a2 = _mm256_or_si256(a2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 64)));
    a3 = _mm256_or_si256(a3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 96)));
  }
  alignas(32) std::uint8_t lanes[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes),
                     _mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(a2, a3)));
  return static_cast<std::uint8_t>(OrBytesPlain(lanes, sizeof lanes) | OrBytesPlain(data + i, size - i));
}
#endif

std::uint8_t OrBytes(const std::uint8_t* data, std::size_t size) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return OrBytesAvx2(data, size);
#endif
  return OrBytesPlain(data, size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_floor FILE\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  std::uint8_t acc = 0;
  for (std::size_t start = 0; start < size; start += BlockBytes) {
    const std::size_t length = size - start < BlockBytes ? size - start : BlockBytes;
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (view == MAP_FAILED) {
      std::perror("mmap");
      return 1;
    }
    madvise(view, length, MADV_HUGEPAGE);
    acc = static_cast<std::uint8_t>(acc | OrBytes(static_cast<const std::uint8_t*>(view), length));
    munmap(view, length);
  }
  std::printf("%02x\n", acc);
  return 0;
}
