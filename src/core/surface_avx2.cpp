// AVX2 row loops: eight pixels per step. This file is compiled with -mavx2 and is entered only
// through kAvx2Loops, which BlendLoops() hands out after asking the processor.
#include <immintrin.h>

#include "core/surface_blend_simd.h"

namespace lumessa::blend {
namespace {

// Vector trait that MakeLoops builds the row loops from: each member is one AVX2 intrinsic over
// eight 32-bit pixels.
struct V256 {
  using T = __m256i;
  static constexpr int kPixels = 8;
  static T Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const T*>(p)); }
  static void Store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<T*>(p), v); }
  static T Zero() { return _mm256_setzero_si256(); }
  static T Set32(uint32_t v) { return _mm256_set1_epi32(int(v)); }
  static T Set16(int v) { return _mm256_set1_epi16(short(v)); }
  static T Mul16(T a, T b) { return _mm256_mullo_epi16(a, b); }
  static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
  static T Srl16(T a, int n) { return _mm256_srli_epi16(a, n); }
  static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
  static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
  static T Srl32(T a, int n) { return _mm256_srli_epi32(a, n); }
  static T Sll32(T a, int n) { return _mm256_slli_epi32(a, n); }
  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  static T CmpEq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
  static T Max8u(T a, T b) { return _mm256_max_epu8(a, b); }
  // _mm256_blendv_epi8 takes bytes from its second operand where the mask byte's top bit is set,
  // so this returns a where the mask is set and b elsewhere.
  static T Blend(T mask, T a, T b) { return _mm256_blendv_epi8(b, a, mask); }
  // Byte shuffles within each 128-bit half; -128 (0x80) writes a zero byte.
  static T Weight16(T w) {
    // Copies the low byte of each 32-bit lane into both 16-bit halves of that lane, zero-extended;
    // the pattern repeats because the shuffle never crosses the 128-bit halves.
    return _mm256_shuffle_epi8(
        w,
        _mm256_setr_epi8(0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12, -128,
                         0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12, -128));
  }
  // The same spread for byte 3, each pixel's alpha.
  static T AlphaWeight16(T px) {
    return _mm256_shuffle_epi8(
        px, _mm256_setr_epi8(3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15,
                             -128, 3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128,
                             15, -128));
  }
};

}  // namespace

extern const TRowLoops kAvx2Loops;
// constinit builds the table at compile time, so no AVX2 code runs during static initialisation on
// a processor without it.
constinit const TRowLoops kAvx2Loops = MakeLoops<V256>("avx2");

}  // namespace lumessa::blend
