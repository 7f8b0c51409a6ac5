#include "sites/rails/RecordId.h"

#include <cstdint>

namespace velmora {

QUuid nextRecordId() {
    thread_local const QUuid base = QUuid::createUuid();
    thread_local uint64_t counter = 0;
    const uint64_t n = ++counter;
    // The counter's 64 bits land on distinct bits of the base; the version and variant bits
    // (in data3 and the first byte of data4) stay as they are.
    QUuid id = base;
    id.data2 ^= uint16_t(n >> 48);
    for (int i = 0; i < 6; ++i)
        id.data4[7 - i] ^= uchar(n >> (8 * i));
    return id;
}

} // namespace velmora
