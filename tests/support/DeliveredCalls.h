#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace velmora::test {

// Counts the calls handed to the main thread through the application object (a worker's result
// posted back) as they are delivered, so that a test can wait for a result that leaves no other
// trace, such as one that is dropped.
class DeliveredCalls : public QObject {
public:
    DeliveredCalls() { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            ++m_count;
        return false;
    }

private:
    int m_count = 0; // main thread only
};

} // namespace velmora::test
