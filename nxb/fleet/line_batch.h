#pragma once
// A batch of one module's lines as it travels through NATS. Every line keeps its arrival time
// as UTC nanoseconds, so machines in different time zones sort together. A batch may also
// carry a count of lines the exporter had to drop before it; readers show that count as a
// loss line.
//
// Encoding (all numbers little-endian):
//   "NXBF" version:u8 machine:str8 module:str8 sequence:u64 lost:u64 count:u32
//   count x (utcNanoseconds:i64 text:str32)
// where strN is a length of N bits followed by that many bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

struct FleetLine {
    int64_t utcNanoseconds = 0;
    std::string text;
    bool operator==(const FleetLine&) const = default;
};

struct LineBatch {
    std::string machine;
    std::string module;
    uint64_t sequence = 0;  // the exporter's running number, one per batch
    uint64_t lost = 0;      // lines dropped by the exporter since the batch before
    std::vector<FleetLine> lines;
    bool operator==(const LineBatch&) const = default;
};

std::string EncodeBatch(const LineBatch& batch);

// The batch, or nothing when bytes are not a whole batch of this version; *problem says why.
std::optional<LineBatch> DecodeBatch(std::string_view bytes, std::string* problem = nullptr);

// The bytes one line adds to an encoded batch.
size_t EncodedLineSize(std::string_view text);

}  // namespace fleet
