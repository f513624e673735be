// Prints digests of the converter's sine and cosine over a fixed sample of
// float angles, so that another build (the WebAssembly one) can be compared
// with this one bit for bit: every 2039th float below 2^63 and every 31st
// between 0.1 and 1.6, both signs, one line per 4096 angles with the first
// angle of the block and a 64-bit FNV-1a digest of the results' bits.
//
//   tovconv_sine_cosine_table
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "geometry/sine_cosine.h"

namespace {

struct Block {
  std::uint32_t first = 0;
  int angles = 0;
  std::uint64_t digest = 0xcbf29ce484222325u;

  void add(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      digest = (digest ^ ((bits >> (8 * i)) & 0xFFu)) * 0x100000001b3u;
    }
  }
};

void print(const Block& block) {
  std::printf("%08" PRIx32 " %016" PRIx64 "\n", block.first, block.digest);
}

}  // namespace

int main() {
  const struct Range {
    std::uint32_t first, last, step;
  } ranges[] = {{0x00000000u, 0x5EFFFFFFu, 2039}, {0x3DCCCCCDu, 0x3FCCCCCDu, 31}};
  Block block;
  for (const Range& range : ranges) {
    for (std::uint64_t bits = range.first; bits <= range.last; bits += range.step) {
      for (const std::uint32_t sign : {0u, 0x80000000u}) {
        const std::uint32_t angle_bits = static_cast<std::uint32_t>(bits) | sign;
        float angle = 0;
        std::memcpy(&angle, &angle_bits, sizeof angle);
        if (block.angles == 0) block.first = angle_bits;
        const tov::SineCosine result = tov::sine_cosine(angle);
        block.add(result.sine);
        block.add(result.cosine);
        if (++block.angles == 4096) {
          print(block);
          block = Block{};
        }
      }
    }
  }
  if (block.angles > 0) print(block);
  return 0;
}
