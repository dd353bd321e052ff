#include "core/audio/stream/StreamSampleStore.h"

#include <cstdlib>
#include <new>

namespace zo::kesk {

StreamSampleStore::StreamSampleStore(size_t samples)
    // calloc takes a block this large straight from the system, whose pages
    // are zero without being touched.
    : m_samples(static_cast<int32_t*>(std::calloc(samples, sizeof(int32_t))))
{
    if (!m_samples && samples > 0) {
        throw std::bad_alloc();
    }
}

void StreamSampleStore::Release::operator()(int32_t* samples) const
{
    std::free(samples);
}

} // namespace zo::kesk
