#pragma once

#include <cstdint>

namespace zo::kesk {

// The capture store of the stutter effects: a growing array of fixed-size
// elements that players read from. Allocate runs on the main thread; the
// other operations are safe on the audio thread.
class EfxBouncyBuffer {
public:
    EfxBouncyBuffer() = default;
    virtual ~EfxBouncyBuffer();

    EfxBouncyBuffer(const EfxBouncyBuffer&) = delete;
    EfxBouncyBuffer& operator=(const EfxBouncyBuffer&) = delete;

    // Room for count elements of elementSize bytes; resets the write
    // position. A failed allocation logs and leaves no storage.
    virtual void Allocate(int64_t count, int32_t elementSize);
    // Copies bytes at the write position; a piece that does not fit whole is
    // dropped.
    virtual void Append(const void* data, int64_t bytes);
    // count elements from element position; what lies before element 0 or at
    // or past the write position reads as zeros.
    virtual void Read(int64_t position, int64_t count, int32_t* destination) const;
    // A pointer into the array when the whole range is written, else the
    // range read into scratch.
    virtual void GetSamples(int64_t position, int64_t count, const int32_t*& pointer, int32_t* scratch) const;
    // Elements written.
    virtual int64_t Count() const;
    // Stores a playback region (kept for callers; nothing reads it here).
    virtual void SetRegion(int64_t start, int64_t length);

    void Clear() { m_writePosition = 0; }
    int32_t GetRootNote() const { return m_rootNote; }
    bool HasStorage() const { return m_data != nullptr; }

private:
    unsigned char* m_data = nullptr;
    int64_t m_capacity = 0; // bytes
    int64_t m_writePosition = 0; // bytes
    int32_t m_elementSize = 4;
    int32_t m_rootNote = 64;
    int64_t m_regionStart = 0;
    int64_t m_regionLength = 0;
};

} // namespace zo::kesk
