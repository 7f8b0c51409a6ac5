#pragma once

#include <QUuid>

namespace velmora {

// A fresh identity for a project-reading record. Unique like a random UUID (one random base per
// thread, changed by a counter), but without asking the system for randomness per record: reading
// a large schema makes hundreds of thousands of records.
QUuid nextRecordId();

} // namespace velmora
