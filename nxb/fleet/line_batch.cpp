/*
 * Turns a LineBatch into the byte layout described in line_batch.h and reads it back. EncodeBatch
 * works out the exact length first, then writes the header, the line count and each line through
 * PutText and PutNumber. DecodeBatch reads the same fields in the same order through ByteReader.
 * It refuses wrong magic, another version, a short read, a count that cannot fit, or bytes left
 * over, and names the reason in *problem when a pointer is given.
 */
#include "fleet/line_batch.h"

#include "fleet/byte_codec.h"

namespace fleet {

namespace {

constexpr std::string_view kMagic = "NXBF";
constexpr uint8_t kVersion = 1;

// Writes the reason only when the caller passed somewhere to put it, so DecodeBatch works with its
// default null problem.
std::optional<LineBatch> Refuse(std::string* problem, std::string why) {
    if (problem) *problem = std::move(why);
    return std::nullopt;
}

}  // namespace

size_t EncodedLineSize(std::string_view text) {
    return 8 + 4 + text.size();
}

// Sized once up front: a batch grown line by line would move its bytes again and again.
std::string EncodeBatch(const LineBatch& batch) {
    // Magic, version byte, one length byte each for machine and module, then sequence, lost and
    // the line count; with machine "rig1" and module "DEMO" the header is 4+1+2+4+4+8+8+4 = 35
    // bytes.
    size_t size = kMagic.size() + 1 + 2 + batch.machine.size() + batch.module.size() + 8 + 8 + 4;
    for (const FleetLine& line : batch.lines) size += EncodedLineSize(line.text);
    std::string out;
    out.reserve(size);
    out.append(kMagic);
    out.push_back(char(kVersion));
    PutText(&out, batch.machine, 1);
    PutText(&out, batch.module, 1);
    PutNumber(&out, batch.sequence, 8);
    PutNumber(&out, batch.lost, 8);
    PutNumber(&out, batch.lines.size(), 4);
    for (const FleetLine& line : batch.lines) {
        // Cast to unsigned for writing and back to signed on reading, which keeps times before
        // 1970 intact.
        PutNumber(&out, uint64_t(line.utcNanoseconds), 8);
        PutText(&out, line.text, 4);
    }
    return out;
}

std::optional<LineBatch> DecodeBatch(std::string_view bytes, std::string* problem) {
    ByteReader reader(bytes);
    if (reader.Raw(kMagic.size()) != kMagic) return Refuse(problem, "not a line batch");
    if (reader.Number(1) != kVersion) return Refuse(problem, "a line batch of another version");
    LineBatch batch;
    batch.machine = reader.Text(1);
    batch.module = reader.Text(1);
    batch.sequence = reader.Number(8);
    batch.lost = reader.Number(8);
    const uint64_t count = reader.Number(4);
    // Each line takes at least 12 bytes, so a count beyond that is a lie to refuse early.
    if (reader.Failed() || count > reader.Left() / 12) return Refuse(problem, "a cut line batch");
    batch.lines.reserve(count);
    for (uint64_t i = 0; i < count && !reader.Failed(); ++i) {
        FleetLine line;
        line.utcNanoseconds = int64_t(reader.Number(8));
        line.text = reader.Text(4);
        batch.lines.push_back(std::move(line));
    }
    if (reader.Failed()) return Refuse(problem, "a cut line batch");
    // A batch must use every byte, so two batches run together are refused rather than read as
    // one.
    if (reader.Left() != 0) return Refuse(problem, "bytes after the end of a line batch");
    return batch;
}

}  // namespace fleet
