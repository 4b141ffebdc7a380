/*
 * Checks the zlib stream classes and the two helpers that convert whole memory streams. Noise
 * supplies repeatable data and Packed compresses it; the tests then decompress it, compare the
 * bytes, and try seeks, forbidden operations and damaged input. Where possible the expectations
 * come from zlib itself or from the stream format, not from the code under test alone.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "SkinFixtures.h"
#include "skin/data/bszlibcompress.h"

namespace skin {
namespace {

// The fixed seed gives the same bytes on each run, so a failure can be reproduced.
std::vector<std::uint8_t> Noise(size_t n, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = std::uint8_t(gen() % 7);  // compressible, not trivial
  return v;
}

using test::Bytes;

std::unique_ptr<rtl::TMemoryStream> Packed(const std::vector<std::uint8_t>& data) {
  rtl::TMemoryStream src;
  auto dst = std::make_unique<rtl::TMemoryStream>();
  if (!data.empty()) src.WriteBuffer(data.data(), rtl::Int64(data.size()));
  // The write leaves src positioned at its end, yet the round trips below get all bytes back, so
  // no rewind is needed here.
  CompressMemoryStream(&src, dst.get());
  return dst;
}

TEST(SkinZlib, RoundTripsAcrossBufferBoundaries) {
  for (size_t n : {size_t(0), size_t(1), size_t(8191), size_t(8192), size_t(100000)}) {
    const auto data = Noise(n);
    auto packedPtr = Packed(data);
    auto& packed = *packedPtr;
    const auto z = Bytes(packed);
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0xDA);  // level 9
    rtl::TMemoryStream out;
    DecompressToMemoryStream(&out, &packed);
    EXPECT_EQ(Bytes(out), data) << n;
    // zlib itself agrees that the stream is complete.
    std::vector<std::uint8_t> check(n + 1);
    // len goes in as the room available and comes back as the bytes produced. The spare byte in
    // check exposes output longer than n and keeps the buffer non-empty when n is 0.
    uLongf len = uLongf(check.size());
    EXPECT_EQ(uncompress(check.data(), &len, z.data(), uLong(z.size())), Z_OK);
    EXPECT_EQ(len, n);
  }
}

TEST(SkinZlib, CompressionStreamPositionRateAndForbiddenOperations) {
  // Declared before zip so that it is destroyed after the stream that writes to it.
  rtl::TMemoryStream dst;
  TCompressionStream zip(clMax, &dst);
  EXPECT_EQ(zip.CompressionRate(), 0.0f);
  const auto data = Noise(1000);
  zip.Write(data.data(), 10);
  EXPECT_EQ(zip.Position(), 10);
  EXPECT_THROW(zip.SetPosition(0), ECompressionError);
  char c;
  EXPECT_THROW(zip.Read(&c, 1), ECompressionError);
  zip.Write(data.data() + 10, 990);
  // Compressed data may still be held back until Finish, so dst.Size() is final only after it.
  zip.Finish();
  // The rate is the percentage saved: 1000 bytes packed into 400 would give 60.
  const float expected = (1.0f - float(dst.Size()) / 1000.0f) * 100.0f;
  EXPECT_NEAR(zip.CompressionRate(), expected, 1.0f);  // zlib counts its own output exactly
  EXPECT_GT(zip.CompressionRate(), 0.0f);
}

TEST(SkinZlib, DecompressionReadsSeeksAndStopsAtStreamEnd) {
  const auto data = Noise(30000);
  auto packedPtr = Packed(data);
  auto& packed = *packedPtr;
  // Bytes after the end of the compressed stream are never read.
  const std::uint8_t trailer[] = {1, 2, 3, 4, 5};
  packed.SetPosition(packed.Size());
  packed.WriteBuffer(trailer, 5);
  packed.SetPosition(0);
  TDecompressionStream unzip(&packed);
  int progress = 0;
  unzip.OnProgress = [&](rtl::TObject* sender) {
    EXPECT_EQ(sender, &unzip);
    ++progress;
  };
  std::vector<std::uint8_t> first(100);
  EXPECT_EQ(unzip.Read(first.data(), 100), 100);
  EXPECT_EQ(unzip.Seek(20000, rtl::soCurrent), 20100);
  std::uint8_t b = 0;
  unzip.ReadBuffer(&b, 1);
  EXPECT_EQ(b, data[20100]);
  // The position is now 20101, so this would go backwards. Going back works only to 0, which
  // restarts decompression.
  EXPECT_THROW(unzip.Seek(5, rtl::soBeginning), EDecompressionError);
  EXPECT_THROW(unzip.Seek(0, rtl::soEnd), EDecompressionError);
  EXPECT_THROW(unzip.Write(&b, 1), EDecompressionError);
  EXPECT_EQ(unzip.Seek(0, rtl::soBeginning), 0);
  std::vector<std::uint8_t> all(40000);
  // A read that reaches the end returns the shorter count instead of throwing, and the next one
  // returns 0.
  EXPECT_EQ(unzip.Read(all.data(), 40000), 30000);
  all.resize(30000);
  EXPECT_EQ(all, data);
  EXPECT_EQ(unzip.Read(all.data(), 10), 0);
  EXPECT_TRUE(unzip.StreamEnded());
  EXPECT_GT(progress, 0);
  // Forward past the end: the full read fails.
  EXPECT_EQ(unzip.Seek(0, rtl::soBeginning), 0);
  EXPECT_THROW(unzip.Seek(30001, rtl::soCurrent), rtl::EReadError);
}

TEST(SkinZlib, TruncatedOrCorruptDataIsAnError) {
  const auto data = Noise(50000);
  auto packedPtr = Packed(data);
  auto& packed = *packedPtr;
  const auto z = Bytes(packed);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> flipped = z;
  flipped[z.size() / 2] ^= 0x55;
  std::vector<std::uint8_t> badSum = z;
  // The last byte belongs to the Adler-32 checksum, so the data itself unpacks and only the final
  // check fails.
  badSum.back() ^= 1;
  // 0x78BB is divisible by 31, so the header check passes and the dictionary flag is what causes
  // the refusal.
  std::vector<std::uint8_t> dict = {0x78, 0xBB, 0, 0, 0, 1};  // asks for a preset dictionary
  const Case cases[] = {{"truncated", std::vector<std::uint8_t>(z.begin(), z.end() - 10)},
                        {"header only", std::vector<std::uint8_t>(z.begin(), z.begin() + 2)},
                        {"empty", {}},
                        {"flipped", flipped},
                        {"checksum", badSum},
                        {"dictionary", dict},
                        {"garbage", {1, 2, 3, 4, 5, 6, 7}}};
  for (const auto& c : cases) {
    rtl::TMemoryStream src, out;
    if (!c.bytes.empty()) src.WriteBuffer(c.bytes.data(), rtl::Int64(c.bytes.size()));
    EXPECT_THROW(DecompressToMemoryStream(&out, &src), EDecompressionError) << c.what;
  }
}

}  // namespace
}  // namespace skin
