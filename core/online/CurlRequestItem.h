#pragma once

#include <cstdint>

#include "core/online/CurlParams.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One transfer of the SoundCloud client as it waits on the transfer queue
// and as a worker runs it.
class CurlRequestItem {
public:
    // Methods of a transfer; any other value sends nothing.
    static constexpr int32_t kPost = 1;
    static constexpr int32_t kGet = 3;
    static constexpr int32_t kPut = 4;
    static constexpr int32_t kDelete = 5;

    CurlRequestItem() = default;
    CurlRequestItem(const zo::vekit::String& path, int32_t kind, const CurlParams& params, int32_t requestNumber,
        int32_t method, int32_t listId)
        : m_kind(kind)
        , m_method(method)
        , m_params(params)
        , m_path(path)
        , m_requestNumber(requestNumber)
        , m_listId(listId)
    {
    }
    virtual ~CurlRequestItem() = default;
    CurlRequestItem(const CurlRequestItem&) = default;
    CurlRequestItem& operator=(const CurlRequestItem&) = default;

    int32_t m_kind = 0;
    int32_t m_method = 0;
    CurlParams m_params;
    zo::vekit::String m_path; // below the base address, or a whole address for kinds 19 and 25
    int32_t m_requestNumber = 0;
    int32_t m_listId = 0;
};

} // namespace zo::kesk
