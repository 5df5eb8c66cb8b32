// A 64-bit hash folded over a level's state, so that two runs can be compared frame by frame:
// the same seed and input must give the same hash, and any difference in a client, station or
// worker shows. Values are folded in a fixed byte order; reals by their bits (a replay is exact
// to the bit or it is not a replay).
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace lumessa {

class THashFold {
 public:
  explicit THashFold(uint64_t seed = 0x9E3779B97F4A7C15ull) : hash_(seed) {}

  THashFold& Int(int64_t value) { return Mix(uint64_t(value)); }
  THashFold& Real(double value) {
    // +0 and -0 are the same position.
    return Mix(value == 0 ? 0 : std::bit_cast<uint64_t>(value));
  }
  THashFold& Text(std::string_view text) {
    Mix(text.size());
    uint64_t word = 0;
    int bytes = 0;
    for (unsigned char c : text) {
      word = word << 8 | c;
      if (++bytes == 8) {
        Mix(word);
        word = 0;
        bytes = 0;
      }
    }
    return bytes ? Mix(word) : *this;
  }
  uint64_t Value() const { return hash_; }

 private:
  // splitmix64's finaliser over the running value: every input bit reaches every output bit.
  THashFold& Mix(uint64_t value) {
    uint64_t z = hash_ ^ (value + 0x9E3779B97F4A7C15ull + (hash_ << 6) + (hash_ >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    hash_ = z ^ (z >> 31);
    return *this;
  }

  uint64_t hash_;
};

}  // namespace lumessa
