// The Smacker writer. The file: a 104-byte header, the frame sizes and flags, the four header
// trees (block map and colours unused, full-block pixel pairs, block types) as one bit stream,
// then per frame the palette chunk, the sound chunk and the block bit stream. Bits go least
// significant first.
#include "tools/content/shell/smacker.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <queue>
#include <set>

namespace krvc {

namespace {

enum : uint32_t { BLOCK_FULL = 1, BLOCK_SKIP = 2 };
// Run lengths of a type code's bits 2..7.
constexpr int32_t kRuns[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  16,   17,   18,   19,  20,  21,
                               22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,  37,   38,   39,   40,  41,  42,
                               43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57,  58,   59,   128,  256, 512, 1024,
                               2048};
constexpr int kMaxCodeLength = 24;

class BitWriter {
public:
    void Bit(uint32_t b) {
        if (used_ == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= uint8_t(1u << used_);
        used_ = (used_ + 1) & 7;
    }
    void Bits(uint32_t value, int count) {  // least significant first
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
    }
    void Path(const std::vector<uint8_t>& path) {
        for (uint8_t b : path) Bit(b);
    }
    std::vector<uint8_t> Take(size_t align) {
        while (bytes_.size() % align) bytes_.push_back(0);
        used_ = 0;
        return std::move(bytes_);
    }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// A prefix tree over symbols; the 0 branch is written (and read) first.
struct Tree {
    struct Node {
        int32_t left = -1, right = -1;
        uint32_t symbol = 0;
    };
    std::vector<Node> nodes;
    int32_t root = -1;
    std::map<uint32_t, std::vector<uint8_t>> paths;

    int32_t Leaves() const { return int32_t(paths.size()); }
    void FindPaths(int32_t n, std::vector<uint8_t>* path, int* depth) {
        const Node& node = nodes[size_t(n)];
        if (node.left < 0) {
            paths[node.symbol] = *path;
            *depth = std::max(*depth, int(path->size()));
            return;
        }
        path->push_back(0);
        FindPaths(node.left, path, depth);
        path->back() = 1;
        FindPaths(node.right, path, depth);
        path->pop_back();
    }
};

// Huffman tree over the counts (at least two symbols: callers add a spare one).
Tree BuildHuffman(std::map<uint32_t, uint64_t> counts) {
    for (;;) {
        Tree t;
        using Item = std::pair<uint64_t, int32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        for (const auto& [symbol, count] : counts) {
            t.nodes.push_back({-1, -1, symbol});
            queue.push({count, int32_t(t.nodes.size() - 1)});
        }
        while (queue.size() > 1) {
            Item a = queue.top();
            queue.pop();
            Item b = queue.top();
            queue.pop();
            t.nodes.push_back({a.second, b.second, 0});
            queue.push({a.first + b.first, int32_t(t.nodes.size() - 1)});
        }
        t.root = queue.top().second;
        std::vector<uint8_t> path;
        int depth = 0;
        t.FindPaths(t.root, &path, &depth);
        if (depth <= kMaxCodeLength) return t;
        for (auto& [symbol, count] : counts) count = count / 2 + 1;  // flatter, so shallower
    }
}

// A balanced tree over the symbols (the byte trees: at most 8 deep).
Tree BuildBalanced(const std::set<uint32_t>& symbols) {
    Tree t;
    std::vector<uint32_t> list(symbols.begin(), symbols.end());
    auto build = [&](auto&& self, size_t from, size_t to) -> int32_t {
        if (to - from == 1) {
            t.nodes.push_back({-1, -1, list[from]});
            return int32_t(t.nodes.size() - 1);
        }
        size_t mid = from + (to - from) / 2;
        int32_t l = self(self, from, mid);
        int32_t r = self(self, mid, to);
        t.nodes.push_back({l, r, 0});
        return int32_t(t.nodes.size() - 1);
    };
    t.root = build(build, 0, list.size());
    std::vector<uint8_t> path;
    int depth = 0;
    t.FindPaths(t.root, &path, &depth);
    return t;
}

void WriteByteTree(BitWriter* w, const Tree& t, int32_t n) {
    const Tree::Node& node = t.nodes[size_t(n)];
    if (node.left < 0) {
        w->Bit(0);
        w->Bits(node.symbol, 8);
        return;
    }
    w->Bit(1);
    WriteByteTree(w, t, node.left);
    WriteByteTree(w, t, node.right);
}

void WriteBigTreeNodes(BitWriter* w, const Tree& t, int32_t n, const Tree& low, const Tree& high) {
    const Tree::Node& node = t.nodes[size_t(n)];
    if (node.left < 0) {
        w->Bit(0);
        w->Path(low.paths.at(node.symbol & 0xFF));
        w->Path(high.paths.at(node.symbol >> 8));
        return;
    }
    w->Bit(1);
    WriteBigTreeNodes(w, t, node.left, low, high);
    WriteBigTreeNodes(w, t, node.right, low, high);
}

// One header tree of 16-bit values: its two byte trees, three escape values that no leaf holds,
// the tree. Returns the size word the header gives it.
uint32_t WriteBigTree(BitWriter* w, const Tree& t) {
    std::set<uint32_t> lows, highs, values;
    for (const auto& [symbol, path] : t.paths) {
        lows.insert(symbol & 0xFF);
        highs.insert(symbol >> 8);
        values.insert(symbol);
    }
    // Two leaves at least, so that each byte tree is a real code.
    lows.insert((*lows.begin() + 1) & 0xFF);
    highs.insert((*highs.begin() + 1) & 0xFF);
    Tree low = BuildBalanced(lows), high = BuildBalanced(highs);
    w->Bit(1);
    for (const Tree* b : {&low, &high}) {
        w->Bit(1);
        WriteByteTree(w, *b, b->root);
        w->Bit(0);
    }
    uint32_t escape = 0;
    for (int i = 0; i < 3; ++i) {
        while (values.count(escape)) ++escape;
        w->Bits(escape, 16);
        values.insert(escape);
    }
    WriteBigTreeNodes(w, t, t.root, low, high);
    w->Bit(0);
    return uint32_t(4 * (2 * t.Leaves() + 3));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

struct Block {
    uint32_t type;
    int32_t run;
};

// The block runs of a frame: skips where the block equals the frame before, full blocks elsewhere.
std::vector<Block> Blocks(const std::vector<uint8_t>& px, const std::vector<uint8_t>* prev, int32_t w, int32_t h,
                          std::vector<uint32_t>* full_blocks) {
    int32_t bw = w / 4, count = bw * (h / 4);
    std::vector<uint32_t> kinds(static_cast<size_t>(count));
    for (int32_t b = 0; b < count; ++b) {
        int32_t x0 = (b % bw) * 4, y0 = (b / bw) * 4;
        bool same = prev != nullptr;
        for (int32_t y = y0; same && y < y0 + 4; ++y)
            same = std::memcmp(&px[size_t(y * w + x0)], &(*prev)[size_t(y * w + x0)], 4) == 0;
        kinds[size_t(b)] = same ? BLOCK_SKIP : BLOCK_FULL;
        if (!same) full_blocks->push_back(uint32_t(b));
    }
    std::vector<Block> runs;
    for (int32_t b = 0; b < count;) {
        int32_t n = 1;
        while (b + n < count && kinds[size_t(b + n)] == kinds[size_t(b)]) ++n;
        for (int32_t left = n; left > 0;) {
            int32_t i = 63;
            while (kRuns[i] > left) --i;
            runs.push_back({kinds[size_t(b)] | uint32_t(i) << 2, kRuns[i]});
            left -= kRuns[i];
        }
        b += n;
    }
    return runs;
}

// The pixel pairs of a full block in the order a reader fills them: per row, pixels 2-3 then 0-1.
void Pairs(const std::vector<uint8_t>& px, int32_t w, int32_t block, int32_t bw, std::vector<uint32_t>* out) {
    int32_t x0 = (block % bw) * 4, y0 = (block / bw) * 4;
    for (int32_t y = y0; y < y0 + 4; ++y) {
        const uint8_t* row = &px[size_t(y * w + x0)];
        out->push_back(uint32_t(row[2]) | uint32_t(row[3]) << 8);
        out->push_back(uint32_t(row[0]) | uint32_t(row[1]) << 8);
    }
}

std::vector<uint8_t> PaletteChunk(const uint8_t* pal8, const uint8_t* old8) {
    std::vector<uint8_t> c = {0};
    for (int i = 0; i < 256;) {
        int same = 0;
        while (i + same < 256 && same < 128 && std::memcmp(pal8 + 3 * (i + same), old8 + 3 * (i + same), 3) == 0)
            ++same;
        if (same) {
            c.push_back(uint8_t(0x80 | (same - 1)));
            i += same;
            continue;
        }
        for (int k = 0; k < 3; ++k) c.push_back(uint8_t(pal8[3 * i + k] >> 2));  // back to 6 bits
        ++i;
    }
    while (c.size() % 4) c.push_back(0);
    c[0] = uint8_t(c.size() / 4);
    return c;
}

}  // namespace

std::vector<uint8_t> WriteSmacker(int32_t width, int32_t height, int32_t ms_per_frame,
                                  const std::vector<SmackerFrame>& frames, const SmackerAudio* audio) {
    if (audio && (audio->samples.empty() || audio->rate <= 0 || audio->rate > 0xFFFFFF)) audio = nullptr;
    if (width <= 0 || height <= 0 || width % 4 || height % 4 || frames.empty() || frames[0].palette.size() != 768)
        return {};
    size_t pixels = size_t(width) * size_t(height);
    for (const SmackerFrame& f : frames)
        if (f.pixels.size() != pixels || (!f.palette.empty() && f.palette.size() != 768)) return {};
    int32_t bw = width / 4;

    // First pass: block runs and pixel pairs of every frame, for the two trees.
    std::vector<std::vector<Block>> runs(frames.size());
    std::vector<std::vector<uint32_t>> pairs(frames.size());
    std::map<uint32_t, uint64_t> pair_counts, type_counts;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint32_t> full;
        runs[i] = Blocks(frames[i].pixels, i ? &frames[i - 1].pixels : nullptr, width, height, &full);
        for (uint32_t b : full) Pairs(frames[i].pixels, width, int32_t(b), bw, &pairs[i]);
        for (const Block& r : runs[i]) ++type_counts[r.type];
        for (uint32_t p : pairs[i]) ++pair_counts[p];
    }
    // A spare leaf keeps every tree a real code (a reader takes a one-leaf tree as no bits).
    pair_counts.emplace(pair_counts.empty() ? 0 : (pair_counts.begin()->first + 1) & 0xFFFF, 0);
    type_counts.emplace(type_counts.count(BLOCK_SKIP) ? BLOCK_FULL : BLOCK_SKIP, 0);
    Tree full_tree = BuildHuffman(pair_counts), type_tree = BuildHuffman(type_counts);

    BitWriter trees;
    trees.Bit(0);  // no block-map tree
    trees.Bit(0);  // no block-colour tree
    uint32_t full_size = WriteBigTree(&trees, full_tree);
    uint32_t type_size = WriteBigTree(&trees, type_tree);
    std::vector<uint8_t> tree_bytes = trees.Take(4);
    tree_bytes.resize(tree_bytes.size() + 4, 0);

    std::vector<std::vector<uint8_t>> bodies(frames.size());
    std::vector<uint8_t> flags(frames.size(), 0);
    // Sample n of the track belongs to frame n * ms_per_frame / (1000 / rate); frame i carries
    // frames [i + lead, i + lead + 1) (the first one [0, lead + 1)), the last one what is left.
    std::vector<std::vector<uint8_t>> sound(frames.size());
    uint32_t largest_sound = 0;
    if (audio) {
        const size_t total = audio->samples.size();
        // Chunks hold an even count of samples, so that every frame stays a whole number of
        // words; an odd track gets one silent sample at its end.
        auto sample_at = [&](size_t frame) {
            return std::min(total, size_t(uint64_t(frame) * uint64_t(ms_per_frame) * uint64_t(audio->rate) / 1000) & ~size_t(1));
        };
        for (size_t i = 0; i < frames.size(); ++i) {
            size_t from = i == 0 ? 0 : sample_at(i + kSmackerAudioLead);
            size_t to = i + 1 == frames.size() ? total : sample_at(i + kSmackerAudioLead + 1);
            if (to <= from) continue;
            std::vector<uint8_t>& chunk = sound[i];
            const size_t padded = (to - from + 1) & ~size_t(1);
            Put32(&chunk, uint32_t(4 + 2 * padded));
            for (size_t k = from; k < from + padded; ++k) {
                const uint16_t v = k < to ? uint16_t(audio->samples[k]) : 0;
                chunk.push_back(uint8_t(v));
                chunk.push_back(uint8_t(v >> 8));
            }
            flags[i] |= 2;  // the first track's bit
            largest_sound = std::max(largest_sound, uint32_t(chunk.size() - 4));
        }
    }
    uint8_t pal8[768] = {}, old8[768] = {};
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t>& body = bodies[i];
        if (!frames[i].palette.empty()) {
            for (int k = 0; k < 768; ++k) pal8[k] = SmackerComponent8(frames[i].palette[size_t(k)] & 0x3F);
            if (i == 0 || std::memcmp(pal8, old8, sizeof pal8) != 0) {
                body = PaletteChunk(pal8, old8);
                flags[i] |= 1;
                std::memcpy(old8, pal8, sizeof old8);
            }
        }
        body.insert(body.end(), sound[i].begin(), sound[i].end());
        BitWriter video;
        size_t next_pair = 0;
        for (const Block& r : runs[i]) {
            video.Path(type_tree.paths.at(r.type));
            if ((r.type & 3) != BLOCK_FULL) continue;
            for (int32_t k = 0; k < r.run * 8; ++k) video.Path(full_tree.paths.at(pairs[i][next_pair++]));
        }
        std::vector<uint8_t> v = video.Take(4);
        if (v.empty()) v.resize(4, 0);
        body.insert(body.end(), v.begin(), v.end());
    }

    std::vector<uint8_t> out = {'S', 'M', 'K', '2'};
    Put32(&out, uint32_t(width));
    Put32(&out, uint32_t(height));
    Put32(&out, uint32_t(frames.size()));
    Put32(&out, uint32_t(ms_per_frame));  // positive: milliseconds per frame
    Put32(&out, 0);                       // no ring frame, no interlacing
    Put32(&out, largest_sound);  // the first track's largest chunk
    for (int i = 1; i < 7; ++i) Put32(&out, 0);
    Put32(&out, uint32_t(tree_bytes.size()));
    Put32(&out, 8);  // block-map tree (absent)
    Put32(&out, 8);  // block-colour tree (absent)
    Put32(&out, full_size);
    Put32(&out, type_size);
    // Track rate words: the rate, then 0x40000000 (sound present) and 0x20000000 (16-bit);
    // uncompressed and mono.
    Put32(&out, audio ? uint32_t(audio->rate) | 0x40000000u | 0x20000000u : 0u);
    for (int i = 1; i < 7; ++i) Put32(&out, 0);
    Put32(&out, 0);
    for (size_t i = 0; i < frames.size(); ++i) Put32(&out, uint32_t(bodies[i].size()) | (i == 0 ? 1u : 0u));
    out.insert(out.end(), flags.begin(), flags.end());
    out.insert(out.end(), tree_bytes.begin(), tree_bytes.end());
    for (const auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace krvc
