#pragma once

#include "core/audio/plot/PlotStream.h"

namespace zo::kesk {

// Holds one reference to a plot stream: retains the stream it is given,
// releases the one it held, and releases at the end.
class RetainedPlotStream {
public:
    RetainedPlotStream() = default;
    ~RetainedPlotStream() { reset(nullptr); }
    RetainedPlotStream(const RetainedPlotStream&) = delete;
    RetainedPlotStream& operator=(const RetainedPlotStream&) = delete;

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
