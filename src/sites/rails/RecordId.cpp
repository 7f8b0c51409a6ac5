#include "sites/rails/RecordId.h"

#include <QtEndian>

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
    // The last six bytes of data4, read as one big-endian number, take the low 48 bits.
    qToBigEndian(qFromBigEndian<uint64_t>(id.data4) ^ (n & 0xFFFF'FFFF'FFFF), id.data4);
    return id;
}

} // namespace velmora
