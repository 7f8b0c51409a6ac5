#pragma once

#include "serving/SmtpCaptureService.h"

namespace velmora::test {

// Stands in for the SMTP capture server of the mail area.
class FakeSmtp : public serving::SmtpCaptureService {
public:
    bool running = false;
    int currentPort = 2525;
    bool failStart = false;
    bool isRunning() const override { return running; }
    int port() const override { return currentPort; }
    Result<void, QString> start() override {
        if (failStart)
            return Result<void, QString>::failure(
                QStringLiteral("No available ports in SMTP range (1025-1099)"));
        running = true;
        return {};
    }
    void stop() override { running = false; }
};

} // namespace velmora::test
