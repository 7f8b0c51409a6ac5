#pragma once

#include "platform/Result.h"

#include <QString>

namespace velmora::serving {

// What the service board needs of the SMTP capture server; the mail area provides the real one.
class SmtpCaptureService {
public:
    virtual ~SmtpCaptureService() = default;
    virtual bool isRunning() const = 0;
    virtual int port() const = 0; // 2525 until a start found another free port
    virtual Result<void, QString> start() = 0;
    virtual void stop() = 0;
};

} // namespace velmora::serving
