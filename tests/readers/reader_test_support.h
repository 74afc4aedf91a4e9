// Test helpers for the readers: LWO byte builders and a compact text form of a layer.
#ifndef RIGMINT_TESTS_READERS_READER_TEST_SUPPORT_H
#define RIGMINT_TESTS_READERS_READER_TEST_SUPPORT_H

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/readers/mesh.h"

namespace rigmint::test {

inline std::string be16(unsigned v) {
  return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}
inline std::string be32(uint32_t v) {
  return be16(v >> 16) + be16(v & 0xFFFF);
}
inline std::string f32(float f) {
  return be32(std::bit_cast<uint32_t>(f));
}
// A variable-length index in its two-byte form.
inline std::string vx(unsigned v) {
  return be16(v);
}
// The same index in the four-byte form (first byte 0xFF), whatever its size.
inline std::string vx4(uint32_t v) {
  return be32(0xFF000000u | v);
}
// A NUL-terminated string padded to even length.
inline std::string s0(const std::string& s) {
  std::string out = s + '\0';
  return out.size() % 2 ? out + '\0' : out;
}
// A chunk with the size it claims given separately from its bytes, padded to even length.
inline std::string rawChunk(const std::string& id, uint32_t size, const std::string& body) {
  return id + be32(size) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
inline std::string chunk(const std::string& id, const std::string& body) {
  return rawChunk(id, static_cast<uint32_t>(body.size()), body);
}
inline std::string form(const std::string& type, const std::string& chunks) {
  return "FORM" + be32(static_cast<uint32_t>(4 + chunks.size())) + type + chunks;
}
inline std::string pnts(std::initializer_list<std::array<float, 3>> points) {
  std::string body;
  for (const auto& p : points) body += f32(p[0]) + f32(p[1]) + f32(p[2]);
  return chunk("PNTS", body);
}
// LWO2 polygons of one type, each a list of already encoded indices.
inline std::string pols(const std::string& type,
                        std::initializer_list<std::vector<std::string>> polygons) {
  std::string body = type;
  for (const auto& p : polygons) {
    body += be16(static_cast<unsigned>(p.size()));
    for (const std::string& index : p) body += index;
  }
  return chunk("POLS", body);
}
inline std::string layr(unsigned number, const std::string& name) {
  return chunk("LAYR", be16(number) + be16(0) + f32(0) + f32(0) + f32(0) + s0(name));
}

// One line per polygon: its points, then its names after " : ".
inline std::vector<std::string> polygonsText(const MeshLayer& layer) {
  std::vector<std::string> lines;
  for (const MeshPolygon& p : layer.polygons) {
    std::string line;
    for (const uint32_t i : p.points) line += (line.empty() ? "" : " ") + std::to_string(i);
    if (!p.names.empty()) line += " :";
    for (const std::string& n : p.names) line += " " + n;
    lines.push_back(line);
  }
  return lines;
}

using Points = std::vector<std::array<double, 3>>;

// The InputError message `read` throws, or "accepted".
inline std::string messageOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const InputError& e) {
    return e.what();
  }
  return "accepted";
}

// A row of a table of bad inputs: its name, its bytes, the whole message expected.
struct BadInput {
  const char* what;
  std::string bytes;
  std::string message;
};

// Shown by the test runner in place of the row's raw bytes.
inline void PrintTo(const BadInput& row, std::ostream* out) {
  *out << row.what;
}

inline std::string badInputName(const ::testing::TestParamInfo<BadInput>& info) {
  return info.param.what;
}

}  // namespace rigmint::test

#endif  // RIGMINT_TESTS_READERS_READER_TEST_SUPPORT_H
