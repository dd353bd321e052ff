#pragma once

#include <utility>

#include "core/audio/plot/PlotStream.h"

namespace zo::kesk {

// One counted reference to a plot stream: a copy holds another, the last
// one to go releases the stream. Main thread, like the views that hold it.
class PlotStreamRef {
public:
    PlotStreamRef() = default;
    // Holds a reference of its own to stream (none for null).
    explicit PlotStreamRef(PlotStream* stream) { reset(stream); }
    // Takes over the reference the caller holds, as the streamer hands its
    // streams out (already retained).
    static PlotStreamRef adopt(PlotStream* stream)
    {
        PlotStreamRef ref;
        ref.m_stream = stream;
        return ref;
    }

    PlotStreamRef(const PlotStreamRef& other)
        : PlotStreamRef(other.m_stream)
    {
    }
    PlotStreamRef(PlotStreamRef&& other) noexcept
        : m_stream(std::exchange(other.m_stream, nullptr))
    {
    }
    PlotStreamRef& operator=(PlotStreamRef other) noexcept
    {
        std::swap(m_stream, other.m_stream);
        return *this;
    }
    ~PlotStreamRef() { reset(nullptr); }

    // Holds stream (retained here) instead of the stream held so far.
    void reset(PlotStream* stream)
    {
        if (stream != nullptr) {
            stream->retain();
        }
        if (m_stream != nullptr) {
            m_stream->release();
        }
        m_stream = stream;
    }
    PlotStream* get() const { return m_stream; }
    PlotStream* operator->() const { return m_stream; }
    explicit operator bool() const { return m_stream != nullptr; }

private:
    PlotStream* m_stream = nullptr;
};

} // namespace zo::kesk
