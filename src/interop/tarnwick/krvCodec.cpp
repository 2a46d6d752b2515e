/*
 * Turns byte strings into Base64 or hexadecimal text and into gzip streams, and turns Base64 text
 * and gzip or zlib streams back into bytes. All of it works in memory and shares nothing but
 * constant tables. The Base64 decoding table is derived at compile time from the encoding
 * alphabet, so the two directions cannot drift apart. The zlib state of one call lives in a small
 * owner object that ends it on every way out, exceptions included.
 */
#include "interop/tarnwick/krvCodec.h"

#include <zlib.h>

#include <array>
#include <climits>
#include <new>
#include <stdexcept>

namespace krv::tarncodec {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value ('A' to 0, 'a' to 26) and every byte outside the alphabet to -1.
// '=' is among those, so the decoder has to handle it before the lookup.
constexpr std::array<signed char, 256> MakeDecodeTable() {
  std::array<signed char, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

struct TDeflater {
  z_stream Z{};
  TDeflater() {
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&Z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  ~TDeflater() { deflateEnd(&Z); }
};

struct TInflater {
  z_stream Z{};
  TInflater() {
    // 15 + 32: the header tells gzip from zlib.
    if (inflateInit2(&Z, 15 + 32) != Z_OK) throw std::bad_alloc();
  }
  ~TInflater() { inflateEnd(&Z); }
};

}  // namespace

std::string Base64Encode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    // One byte left gives two symbols and "==", two give three and "=". "M" (77) becomes 0x4D0000,
    // whose top groups are 19 and 16: "TQ==".
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += (rest == 2) ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0;
  int symbols = 0;  // alphabet characters read
  int padding = 0;
  for (const char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
    if (ch == '=') {
      ++padding;
      continue;
    }
    const int v = kDecode[static_cast<unsigned char>(ch)];
    if (v < 0 || padding > 0) return false;  // outside the alphabet, or data after the padding
    // Old bits may run off the top of acc: at most 12 are pending at once. "TQ" gives 19 * 64 + 16
    // = 1232 with 12 bits; shifted right by the 4 left over, that is 77, "M".
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    ++symbols;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  const int tail = symbols % 4;
  // A single symbol in the last group carries 6 bits, too few for a byte. Padding may be absent
  // altogether, but when present it must complete the group: "TQ" and "TQ==" pass, "TQ=" does not.
  // After false, out may hold the bytes decoded so far.
  if (tail == 1) return false;
  if (padding > 0 && (padding > 2 || (symbols + padding) % 4 != 0)) return false;
  // The bits left over must be zero in a canonical encoding; accept them as most decoders do.
  return true;
}

std::string HexEncode(std::string_view data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * data.size());
  for (const char ch : data) {
    const auto b = static_cast<unsigned char>(ch);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string Gzip(std::string_view data) {
  TDeflater d;
  std::string out;
  // Room for the worst case lets one deflate call with Z_FINISH do the whole job; any result but
  // Z_STREAM_END is therefore a failure.
  out.resize(deflateBound(&d.Z, static_cast<uLong>(data.size())) + 32);
  d.Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  d.Z.avail_in = static_cast<uInt>(data.size());
  d.Z.next_out = reinterpret_cast<Bytef*>(out.data());
  d.Z.avail_out = static_cast<uInt>(out.size());
  if (data.size() > UINT_MAX || deflate(&d.Z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("gzip");
  out.resize(d.Z.total_out);
  return out;
}

TInflateResult Inflate(std::string_view data, std::size_t maxOutput, std::string& out) {
  out.clear();
  if (data.empty() || data.size() > UINT_MAX) return TInflateResult::irBadData;
  TInflater inf;
  inf.Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  inf.Z.avail_in = static_cast<uInt>(data.size());
  std::array<char, 64 * 1024> chunk;
  while (true) {
    inf.Z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    inf.Z.avail_out = static_cast<uInt>(chunk.size());
    const int rc = inflate(&inf.Z, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - inf.Z.avail_out;
    // Checked before appending, so out never grows past maxOutput; a result of exactly maxOutput
    // bytes is accepted.
    if (out.size() + produced > maxOutput) {
      out.clear();
      return TInflateResult::irTooLarge;
    }
    out.append(chunk.data(), produced);
    if (rc == Z_STREAM_END) return TInflateResult::irOk;
    // Reached only while the stream has not ended, so input used up with nothing produced means
    // that its end is missing.
    if (rc != Z_OK || (inf.Z.avail_in == 0 && produced == 0)) {
      out.clear();
      return TInflateResult::irBadData;  // corrupt data, or a stream cut short
    }
  }
}

}  // namespace krv::tarncodec
