#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>

namespace velmora::mail::bench {

// A blocking SMTP client on a plain socket, run from worker threads while the server answers on
// the main thread's event loop.
class LoadClient {
public:
    explicit LoadClient(int port);
    ~LoadClient();
    LoadClient(const LoadClient&) = delete;
    LoadClient& operator=(const LoadClient&) = delete;

    bool ok() const { return m_fd >= 0; }
    // Sends one message (envelope pipelined, then the dot-stuffed data); true when the server
    // answered 250 for it. `endToReply`, when given, receives the time from the end-of-data line
    // to the reply.
    bool deliver(const QByteArray& data, std::chrono::nanoseconds* endToReply = nullptr);
    // The reply to the last message delivered, without its line break.
    const QByteArray& lastReply() const { return m_lastReply; }
    void quit();

private:
    bool sendAll(const QByteArray& bytes);
    QByteArray readLine();
    QByteArray readReply(); // every line of one reply

    int m_fd = -1;
    QByteArray m_buffer;
    QByteArray m_lastReply;
};

// Delivers `messages` copies of `data` over `connections` parallel connections; returns the
// number answered 250.
int deliverParallel(int port, const QByteArray& data, int messages, int connections);

// A message of about `bodyBytes` of text, and one carrying an attachment of `attachmentBytes`.
QByteArray textMessage(int bodyBytes);
QByteArray attachmentMessage(int attachmentBytes);
QByteArray htmlMessage(int bodyBytes);

// Shapes that a hostile or broken mailer sends: `headerLines` header lines; `parts` tiny attachment
// parts; multipart nested `depth` deep with boundaries that are prefixes of one another; one body
// line of `lineBytes`.
QByteArray manyHeadersMessage(int headerLines);
QByteArray manyPartsMessage(int parts);
QByteArray nestedMessage(int depth);
QByteArray longLineMessage(int lineBytes);

} // namespace velmora::mail::bench
