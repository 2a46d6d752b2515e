// Base64 and gzip for the utility object. Decompression always has an output cap: compressed data comes
// from peers (the authority's docZip) and a small stream can unpack to gigabytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace krv::tarncodec {

std::string Base64Encode(std::string_view data);  // standard alphabet, padded, no line breaks
// Strict decoding: blanks and line breaks are skipped, anything else outside the alphabet (or bad padding)
// answers false.
bool Base64Decode(std::string_view text, std::string& out);

std::string HexEncode(std::string_view data);  // two lower-case hexadecimal digits per byte

std::string Gzip(std::string_view data);  // gzip stream (RFC 1952), best compression

enum class TInflateResult { irOk, irBadData, irTooLarge };
// A gzip or zlib stream unpacked into out; stops with irTooLarge as soon as the output would pass maxOutput.
TInflateResult Inflate(std::string_view data, std::size_t maxOutput, std::string& out);

}  // namespace krv::tarncodec
