/*
 * Pins down the block cipher, key setup, byte-string mode, text formats and hex codec against
 * fixed expected values and round trips. The block tests check EncipherBlock and DecipherBlock on
 * known answers and on random inputs. The key tests show how MakeCipherKey packs text into four
 * little-endian words. The message tests trace how EncipherBytes treats whole 8-byte blocks and a
 * shorter tail. The remaining tests cover EncodeText and DecodeText in formats 1 and 16, and the
 * hex encoding with its lenient decoding rules.
 */
#include "archives/cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace lumessa {
namespace {

// Each value is truncated to a char, so expected bytes can be written as a list of numbers.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Expected values were computed outside this program by an independent implementation of the
// round function exactly as the data files need it (the word is added to its XOR with sum).
struct TBlockVector {
  const char* key;
  uint32_t y, z;
  uint32_t cipherY, cipherZ;
};

TEST(CipherBlock, MatchesKnownAnswers) {
  const TBlockVector vectors[] = {
      {"", 0, 0, 0xE59622AA, 0x45F3616C},
      {"0123456789ABCDEF", 0x64636261, 0x68676665, 0x199CFF0A, 0x5268FF96},
      {"Lumessa", 0x01234567, 0x89ABCDEF, 0x8CA99CC6, 0xB4793304},
  };
  for (const TBlockVector& v : vectors) {
    TCipherKey key = MakeCipherKey(v.key);
    uint32_t y = v.y, z = v.z;
    // Both words are changed in place; deciphering with the same key must then restore the inputs
    // exactly.
    EncipherBlock(y, z, key);
    EXPECT_EQ(y, v.cipherY) << "key '" << v.key << "'";
    EXPECT_EQ(z, v.cipherZ) << "key '" << v.key << "'";
    DecipherBlock(y, z, key);
    EXPECT_EQ(y, v.y);
    EXPECT_EQ(z, v.z);
  }
}

TEST(CipherBlock, DecipherUndoesEncipherForRandomKeysAndBlocks) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 2000; ++i) {
    // The key is built straight from four random words, bypassing MakeCipherKey, so the round trip
    // is checked on arbitrary key words.
    TCipherKey key{{uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng())}};
    auto y0 = uint32_t(rng()), z0 = uint32_t(rng());
    uint32_t y = y0, z = z0;
    EncipherBlock(y, z, key);
    // A block that enciphered to itself would pass the round trip trivially; with this fixed seed,
    // none of the 2000 blocks does.
    ASSERT_FALSE(y == y0 && z == z0);
    DecipherBlock(y, z, key);
    ASSERT_EQ(y, y0);
    ASSERT_EQ(z, z0);
  }
}

TEST(CipherKey, UsesTheFirstSixteenBytesPaddedWithZeros) {
  TCipherKey key = MakeCipherKey("0123456789ABCDEF");
  // The sixteen characters fill all four words, each packed low byte first, so '0' (0x30) is the
  // low byte of k0 and 'F' (0x46) the high byte of k3.
  EXPECT_EQ(key.k[0], 0x33323130u);
  EXPECT_EQ(key.k[3], 0x46454443u);
  TCipherKey shortKey = MakeCipherKey("Lumessa");
  EXPECT_EQ(shortKey.k[0], 0x656D754Cu);  // "Lume"
  EXPECT_EQ(shortKey.k[1], 0x00617373u);  // "ssa" and a zero byte
  EXPECT_EQ(shortKey.k[2], 0u);
  // Key bytes past the sixteenth are ignored, and trailing zero bytes equal the zero padding, so
  // each pair must give the same text.
  EXPECT_EQ(EncodeText("payload!", "0123456789ABCDEF and more", 16),
            EncodeText("payload!", "0123456789ABCDEF", 16));
  EXPECT_EQ(EncodeText("payload!", std::string("abc\0\0", 5), 16),
            EncodeText("payload!", "abc", 16));
}

class CipherMessage : public testing::Test {
 protected:
  // k0 = 0x33323130, k1 = 0x37363534, k2 = 0x42413938, k3 = 0x46454443.
  const TCipherKey key_ = MakeCipherKey("0123456789ABCDEF");
  // The key-derived chain: (k0 ^ k2 ^ delta, k1 ^ k3 ^ delta), little-endian.
  std::string KeyChain() const {
    // The first chain word is the first and third key words XORed with the constant; the second
    // uses the second and fourth. The loop then lays each word out low byte first.
    uint32_t y = 0x33323130u ^ 0x42413938u ^ 0x9E3779B9u;
    uint32_t z = 0x37363534u ^ 0x46454443u ^ 0x9E3779B9u;
    std::string chain;
    for (uint32_t w : {y, z}) {
      for (int i = 0; i < 4; ++i) chain += static_cast<char>(w >> (8 * i));
    }
    return chain;
  }
};

TEST_F(CipherMessage, FiveBytesAreXoredWithTheKeyChainOnly) {
  const std::string plain = "abcde";
  std::string expected = plain;
  const std::string chain = KeyChain();
  // Five bytes make no whole block, so nothing is enciphered and each byte is only XORed with the
  // matching chain byte.
  for (size_t i = 0; i < plain.size(); ++i) expected[i] ^= chain[i];
  EXPECT_EQ(EncipherBytes(plain, key_), expected);
  EXPECT_EQ(EncipherBytes(plain, key_), Bytes({0xD0, 0x13, 0x27, 0x8B, 0xAB}));
  EXPECT_EQ(DecipherBytes(expected, key_), plain);
}

TEST_F(CipherMessage, ThirteenBytesChainTheTailToTheFirstCiphertextBlock) {
  const std::string plain = "Hello, world!";
  const std::string cipher = EncipherBytes(plain, key_);
  ASSERT_EQ(cipher.size(), 13u);
  EXPECT_EQ(EncodeHex(cipher), "CFCB3FCF1EB4D4A7A0B953AB3F");  // computed independently
  for (size_t i = 8; i < 13; ++i) {
    // In a tail that follows one block, each byte is XORed with the ciphertext byte eight places
    // earlier. So plaintext XOR ciphertext gives back the first block's ciphertext; for example,
    // byte 8 pairs with byte 0.
    EXPECT_EQ(char(cipher[i] ^ plain[i]), cipher[i - 8]) << "tail byte " << i;
  }
  EXPECT_EQ(DecipherBytes(cipher, key_), plain);
}

TEST_F(CipherMessage, BlocksAreNotChainedAndTheTailFollowsTheLastBlock) {
  const std::string plain =
      "12345678"
      "12345678"
      "xyz";
  const std::string cipher = EncipherBytes(plain, key_);
  // Each 8-byte block is enciphered on its own, so the repeated "12345678" gives the same
  // ciphertext twice.
  EXPECT_EQ(cipher.substr(0, 8), cipher.substr(8, 8));  // equal blocks, equal ciphertext
  const std::string other = EncipherBytes(
      "ABCDEFGH"
      "12345678"
      "xyz",
      key_);
  // Changing only the first block leaves the second block's ciphertext unchanged, and with it the
  // tail.
  EXPECT_EQ(other.substr(16), cipher.substr(16));  // the tail depends on the last block only
}

TEST(CipherText, RoundTripsEveryLengthInBothFormats) {
  std::mt19937 rng(7);
  for (int format : {1, 16}) {
    for (size_t n = 0; n <= 40; ++n) {
      std::string plain(n, '\0');
      for (char& c : plain) c = static_cast<char>(rng());
      std::string text = EncodeText(plain, "a key", format);
      // Format 16 writes each byte as two hex digits, while format 1 keeps one character per byte.
      // Lengths 0 to 40 cover empty input, a tail alone, whole blocks, and blocks with tails.
      ASSERT_EQ(text.size(), format == 16 ? 2 * n : n);
      ASSERT_EQ(DecodeText(text, "a key", format), plain) << "format " << format << " length " << n;
    }
  }
}

TEST(CipherText, OtherFormatsYieldEmptyText) {
  for (int format : {0, 2, 8, 15, 17, -1}) {
    // Any format other than 1 and 16 gives an empty string in both directions, not an error.
    EXPECT_EQ(EncodeText("plain", "key", format), "") << format;
    EXPECT_EQ(DecodeText("0011223344", "key", format), "") << format;
  }
}

TEST(CipherText, WrongKeyYieldsGarbageOfTheSameLength) {
  const std::string plain = "<root type=\"Game\"/>";
  std::string decoded = DecodeText(EncodeText(plain, "right", 16), "wrong", 16);
  EXPECT_EQ(decoded.size(), plain.size());
  // Decoding does not check the key: a wrong key still returns a string as long as the plain text.
  EXPECT_NE(decoded, plain);
}

TEST(CipherText, HexWithLineBreaksEvery64CharactersDecodesAsOneLine) {
  std::string plain;
  for (int i = 0; i < 300; ++i) plain += static_cast<char>(i * 7);
  const std::string hex = EncodeText(plain, "key", 16);
  std::string wrapped;
  // CRLF inserted every 64 hex digits must not change the decoded bytes, because decoding skips
  // line breaks.
  for (size_t at = 0; at < hex.size(); at += 64) wrapped += hex.substr(at, 64) + "\r\n";
  EXPECT_EQ(DecodeText(wrapped, "key", 16), plain);
}

TEST(Hex, EncodesUpperCaseDigitsHighNibbleFirst) {
  EXPECT_EQ(EncodeHex(Bytes({0x00, 0xAB, 0x7F, 0xFF, 0x10})), "00AB7FFF10");
}

TEST(Hex, DecodingRules) {
  struct TCase {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"4142", "AB"},
      {"6a6B", "jk"},               // either case
      {"41 42\r\n43\t44", "ABCD"},  // blanks and line breaks skipped
      {"4g1h4z2", "AB"},            // any other character skipped
      {"414", "A"},                 // a final unpaired digit is dropped
      {"zz$4142", "AB"},            // "$" marks the start
      {"41$42", "B"},               // and restarts the output
      {"4$142", Bytes({0x14})},     // a pending nibble too
      {"$41$42", "AB"},             // only the first "$" restarts
      {"0x41", Bytes({0x04})},      // "x" is just another character
  };
  // Traces: in "4$142" the pending 4 is dropped at the "$", so 1 and 4 pair into 0x14. In "0x41",
  // 0 and 4 pair into 0x04 after the x is skipped, and the lone 1 is dropped.
  for (const TCase& c : cases) EXPECT_EQ(DecodeHex(c.text), c.bytes) << "'" << c.text << "'";
}

}  // namespace
}  // namespace lumessa
