#include "sites/rails/RecordId.h"

#include <cstdint>

namespace velmora {

QUuid nextRecordId() {
    struct Source {
        QUuid base;
        uint64_t counter = 0;
    };
    thread_local Source source; // constant-initialised: no guard on every call
    if (source.counter == 0)
        source.base = QUuid::createUuid();
    const uint64_t n = ++source.counter;
    // The counter's 64 bits land on distinct bits of the base; the version and variant bits
    // (in data3 and the first byte of data4) stay as they are.
    QUuid id = source.base;
    id.data2 ^= uint16_t(n >> 48);
    for (int i = 0; i < 6; ++i)
        id.data4[7 - i] ^= uchar(n >> (8 * i));
    return id;
}

} // namespace velmora
