// Writers of the four chunk resources, for the tests, the fuzz seeds and the demo data.
#include "sim/util/resources/reschunks.h"
#include "sim/util/resources/resource_writer.h"

namespace krv {

// Builds the four chunk layouts as byte vectors, in the field order the converters in
// reschunks.cpp read them. The fixed-size chunks are allocated whole and filled through a running
// offset, while the animation chunk grows track by track. Values are written as given, with no
// range checks, so a chunk that the readers refuse can be built too.
std::vector<uint8_t> WriteMgeoChunk(const int32_t values[kMgeoWords]) {
    std::vector<uint8_t> out(kMgeoChunkSize);
    for (int i = 0; i < kMgeoWords; ++i) PutLE32(&out, 4 * size_t(i), uint32_t(values[i]));
    return out;
}

// The fields fill the chunk exactly: 5 * 8 for anchors, 3 * 4 for values and 15 * 16 for groups
// make 292 bytes.
std::vector<uint8_t> WriteHudChunk(const HudChunkValues& v) {
    std::vector<uint8_t> out(kHudChunkSize);
    size_t at = 0;
    auto put = [&](int32_t x) {
        PutLE32(&out, at, uint32_t(x));
        at += 4;
    };
    for (const auto& a : v.anchors) put(a[0]), put(a[1]);
    for (int32_t x : v.values) put(x);
    for (const auto& g : v.groups)
        for (int32_t x : g) put(x);
    return out;
}

// Takes widths and heights, not edges; the reader works out the inclusive right and bottom edges
// itself.
std::vector<uint8_t> WriteCpitChunk(const CpitRect first[kCpitFirstWindows],
                                    const CpitRect second[kCpitSecondWindows], int16_t a, int16_t b) {
    std::vector<uint8_t> out(kCpitChunkSize);
    size_t at = 0;
    auto put = [&](int16_t x) {
        PutLE16(&out, at, uint16_t(x));
        at += 2;
    };
    auto rect = [&](const CpitRect& r) { put(r.x), put(r.y), put(r.width), put(r.height); };
    for (int i = 0; i < kCpitFirstWindows; ++i) rect(first[i]);
    for (int i = 0; i < kCpitSecondWindows; ++i) rect(second[i]);
    put(a), put(b);
    return out;
}

std::vector<uint8_t> WriteAnimChunk(const std::vector<AnimTrackBuild>& tracks,
                                    const std::vector<uint8_t>& trailing) {
    // The first track sets the count for the whole file; longer lists are cut to it.
    size_t n = tracks.empty() ? 0 : tracks[0].values.size();
    std::vector<uint8_t> out(8);
    PutLE32(&out, 0, uint32_t(tracks.size()));
    PutLE32(&out, 4, uint32_t(n));
    for (const auto& t : tracks) {
        size_t at = out.size();
        // Growing before the writes gives PutLE32 room for the track's 8 header bytes and n
        // values.
        out.resize(at + 8 + 4 * n);
        PutLE32(&out, at, uint32_t(t.number));
        PutLE32(&out, at + 4, uint32_t(t.kind));
        // Every track of a file has the file's value count: a shorter list is padded with 0.
        for (size_t i = 0; i < n; ++i)
            PutLE32(&out, at + 8 + 4 * i, uint32_t(i < t.values.size() ? t.values[i] : 0));
    }
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

}  // namespace krv
