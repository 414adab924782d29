// Little-endian bytes as every file and packet of the game stores them: loads and stores at a
// known-good address, a reader with a bounded cursor, and a writer that grows a byte image.
// Header only and free of system calls, so every program and every layer (the platform's own
// sound and network layers included) reads formats the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pf {

// ---- at an address the caller has already checked ------------------------------------------
inline uint16_t LoadU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline int16_t LoadS16(const uint8_t* p) {
    return int16_t(LoadU16(p));
}
inline uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t LoadS32(const uint8_t* p) {
    return int32_t(LoadU32(p));
}
inline float LoadF32(const uint8_t* p) {
    uint32_t bits = LoadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void StoreF32(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    StoreU32(p, bits);
}

// A four-character tag as a 32-bit word whose first byte is the first character; shorter tags
// end in zero bytes ("GP" is G, P, 0, 0).
constexpr uint32_t MakeTag(const char* text) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && text[i]; ++i) v |= uint32_t(uint8_t(text[i])) << (8 * i);
    return v;
}

// ---- a bounded cursor ------------------------------------------------------------------------
// Reads past the end return 0 (or nothing) and leave the reader failed for good, so a run of
// reads is checked once at the end: `if (!r.ok()) return error;`. The cursor never moves past
// the end. The *At forms read at an offset from the start without moving the cursor.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
    explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

    bool ok() const { return !failed_; }
    size_t size() const { return size_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* data() const { return data_; }
    // True when n bytes from offset at lie inside the data (no overflow for any at, n).
    bool Has(size_t at, size_t n) const { return at <= size_ && n <= size_ - at; }

    bool Seek(size_t at) {
        if (at > size_) return Fail();
        pos_ = at;
        return true;
    }
    bool Skip(size_t n) { return Has(pos_, n) ? Seek(pos_ + n) : Fail(); }

    uint8_t ReadU8() { return Take(1) ? data_[pos_ - 1] : 0; }
    uint16_t ReadU16() { return Take(2) ? LoadU16(data_ + pos_ - 2) : 0; }
    int16_t ReadS16() { return int16_t(ReadU16()); }
    uint32_t ReadU32() { return Take(4) ? LoadU32(data_ + pos_ - 4) : 0; }
    int32_t ReadS32() { return int32_t(ReadU32()); }
    float ReadF32() { return Take(4) ? LoadF32(data_ + pos_ - 4) : 0.0f; }
    bool ReadBytes(void* out, size_t n) {
        if (!Take(n)) return false;
        if (n) std::memcpy(out, data_ + pos_ - n, n);
        return true;
    }
    // A text field of width bytes, cut at its first NUL (a full field needs none).
    std::string ReadText(size_t width) {
        std::string s = TextAt(pos_, width);
        Skip(width);
        return s;
    }

    uint8_t U8At(size_t at) { return Has(at, 1) ? data_[at] : Fail0(); }
    uint16_t U16At(size_t at) { return Has(at, 2) ? LoadU16(data_ + at) : Fail0(); }
    int16_t S16At(size_t at) { return int16_t(U16At(at)); }
    uint32_t U32At(size_t at) { return Has(at, 4) ? LoadU32(data_ + at) : Fail0(); }
    int32_t S32At(size_t at) { return int32_t(U32At(at)); }
    float F32At(size_t at) { return Has(at, 4) ? LoadF32(data_ + at) : float(Fail0()); }
    std::string TextAt(size_t at, size_t width) {
        if (!Has(at, width)) {
            Fail();
            return {};
        }
        const char* p = reinterpret_cast<const char*>(data_ + at);
        size_t n = 0;
        while (n < width && p[n]) ++n;
        return std::string(p, n);
    }
    // The n bytes from at as a reader of their own (a record inside a file); a failed, empty
    // reader when they do not fit.
    ByteReader Sub(size_t at, size_t n) {
        if (!Has(at, n)) {
            Fail();
            ByteReader bad;
            bad.failed_ = true;
            return bad;
        }
        return ByteReader(data_ + at, n);
    }

private:
    bool Take(size_t n) {
        if (!Has(pos_, n)) return Fail();
        pos_ += n;
        return true;
    }
    bool Fail() {
        failed_ = true;
        return false;
    }
    uint8_t Fail0() {
        failed_ = true;
        return 0;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool failed_ = false;
};

// ---- the writer ------------------------------------------------------------------------------
// Appends at the end, or puts at an offset; a put beyond the end grows the image with zeros, so
// a record can be laid out field by field in any order.
class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(size_t size) : bytes_(size, 0) {}

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }
    size_t size() const { return bytes_.size(); }

    void WriteU8(uint8_t v) { PutU8(size(), v); }
    void WriteU16(uint16_t v) { PutU16(size(), v); }
    void WriteU32(uint32_t v) { PutU32(size(), v); }
    void WriteS16(int16_t v) { PutU16(size(), uint16_t(v)); }
    void WriteS32(int32_t v) { PutU32(size(), uint32_t(v)); }
    void WriteF32(float v) { PutF32(size(), v); }
    void WriteBytes(const void* p, size_t n) { PutBytes(size(), p, n); }
    void WriteText(size_t width, const std::string& text) { PutText(size(), width, text); }
    void Pad(size_t n, uint8_t fill = 0) { bytes_.insert(bytes_.end(), n, fill); }
    void PadTo(size_t multiple) {
        while (multiple && bytes_.size() % multiple) bytes_.push_back(0);
    }

    void PutU8(size_t at, uint8_t v) { At(at, 1)[0] = v; }
    void PutU16(size_t at, uint16_t v) { StoreU16(At(at, 2), v); }
    void PutU32(size_t at, uint32_t v) { StoreU32(At(at, 4), v); }
    void PutS16(size_t at, int16_t v) { PutU16(at, uint16_t(v)); }
    void PutS32(size_t at, int32_t v) { PutU32(at, uint32_t(v)); }
    void PutF32(size_t at, float v) { StoreF32(At(at, 4), v); }
    void PutBytes(size_t at, const void* p, size_t n) {
        if (n) std::memcpy(At(at, n), p, n);
    }
    // The text cut to width, the rest of the field zero.
    void PutText(size_t at, size_t width, const std::string& text) {
        uint8_t* p = At(at, width);
        for (size_t i = 0; i < width; ++i) p[i] = i < text.size() ? uint8_t(text[i]) : 0;
    }

private:
    uint8_t* At(size_t at, size_t n) {
        if (bytes_.size() < at + n) bytes_.resize(at + n, 0);
        return bytes_.data() + at;
    }

    std::vector<uint8_t> bytes_;
};

}  // namespace pf
