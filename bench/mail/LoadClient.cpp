/*
 * Drives an SMTP server on loopback over blocking sockets and builds the messages to send it. A
 * client connects and greets in its constructor, then each delivery writes an envelope, reads its
 * replies, sends the data and waits for the answer to the closing dot line. Received bytes collect
 * in one buffer and are cut into replies from its front, so replies must be read in the order
 * their commands were sent. Parallel delivery gives each thread a client of its own. The message
 * builders leave out the closing dot line, which delivery adds.
 */
#include "LoadClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velmora::mail::bench {

// Every failure here closes the socket and leaves m_fd at -1, which is what ok() tests, so callers
// learn of a failed greeting only by asking.
LoadClient::LoadClient(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // The data and the dot line go out in separate sends. Without TCP_NODELAY the small dot line
    // could be held back until earlier data is acknowledged, and that wait would count in the
    // measured time.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!readReply().startsWith("220") || !sendAll("EHLO bench\r\n") || !readReply().startsWith("250")) {
        ::close(m_fd);
        m_fd = -1;
    }
}

LoadClient::~LoadClient() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LoadClient::sendAll(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes, so the loop goes on from `sent`. MSG_NOSIGNAL
        // turns a connection closed by the server into an error return instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// The line keeps its line feed, so even a blank one is not empty, and an empty result can only
// mean an error or a closed connection. Bytes after the line feed stay in m_buffer for the next
// call, since replies to pipelined commands may arrive together.
QByteArray LoadClient::readLine() {
    while (!m_buffer.contains('\n')) {
        char chunk[4096];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return {};
        m_buffer.append(chunk, n);
    }
    const qsizetype lf = m_buffer.indexOf('\n');
    QByteArray line = m_buffer.left(lf + 1);
    m_buffer.remove(0, lf + 1);
    return line;
}

// A reply goes on while its lines carry a hyphen after the code ("250-SIZE"); its last line has a
// space or nothing there ("250 OK").
QByteArray LoadClient::readReply() {
    QByteArray reply;
    for (;;) {
        const QByteArray line = readLine();
        if (line.isEmpty())
            return {};
        reply += line;
        // The size test keeps at(3) in range; a line as short as "ok\n" ends the reply.
        if (line.size() < 4 || line.at(3) != '-')
            return reply;
    }
}

// `data` must end with a line break, or the dot would not stand on a line of its own. A false
// return before the final reply is read leaves m_lastReply and `endToReply` as they were.
bool LoadClient::deliver(const QByteArray& data, std::chrono::nanoseconds* endToReply) {
    if (!sendAll("MAIL FROM:<app@shop.test>\r\nRCPT TO:<user@example.test>\r\nDATA\r\n"))
        return false;
    // One reply each for MAIL, RCPT and DATA, in that order.
    for (const char* expected : {"250", "250", "354"})
        if (!readReply().startsWith(expected))
            return false;
    if (!sendAll(data))
        return false;
    // The clock starts once the kernel has taken all the data, so the time can still include the
    // sending of what waits in the socket buffer.
    const auto start = std::chrono::steady_clock::now();
    if (!sendAll(".\r\n"))
        return false;
    m_lastReply = readReply().trimmed();
    const bool ok = m_lastReply.startsWith("250");
    if (endToReply)
        *endToReply = std::chrono::steady_clock::now() - start;
    return ok;
}

void LoadClient::quit() {
    sendAll("QUIT\r\n");
    readReply();
}

int deliverParallel(int port, const QByteArray& data, int messages, int connections) {
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        // The remainder goes one each to the first connections: 10 messages over 4 connections
        // give 3, 3, 2 and 2.
        const int share = messages / connections + (c < messages % connections ? 1 : 0);
        // `share` is copied because it ends with this loop pass; the rest is captured by reference
        // and outlives the threads, which are joined before the function returns.
        threads.emplace_back([&, share] {
            LoadClient client(port);
            for (int i = 0; i < share && client.ok(); ++i)
                delivered += client.deliver(data) ? 1 : 0;
            client.quit();
        });
    }
    for (auto& t : threads)
        t.join();
    return delivered;
}

namespace {
// Adds whole lines until the size is reached, so the result passes `bytes` by less than one line,
// which the reserve allows for. A head that is already long enough comes back unchanged.
QByteArray repeated(QByteArray head, const QByteArray& line, int bytes) {
    head.reserve(bytes + line.size());
    while (head.size() < bytes)
        head += line;
    return head;
}
} // namespace

QByteArray textMessage(int bodyBytes) {
    return repeated("From: Shop <orders@shop.test>\r\nTo: user@example.test\r\nSubject: Your order\r\n"
                    "Content-Type: text/plain; charset=UTF-8\r\n\r\n",
                    "Thank you for your order. It ships tomorrow morning from our store.\r\n", bodyBytes);
}

QByteArray attachmentMessage(int attachmentBytes) {
    QByteArray payload(attachmentBytes, Qt::Uninitialized);
    for (int i = 0; i < attachmentBytes; ++i)
        payload[i] = char((i * 7919) >> 3);
    QByteArray m =
        "From: Shop <orders@shop.test>\r\nTo: user@example.test\r\nSubject: Invoice\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
        "Your invoice is attached.\r\n--b1\r\nContent-Type: application/pdf\r\n"
        "Content-Disposition: attachment; filename=\"invoice.pdf\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n";
    const QByteArray b64 = payload.toBase64();
    // Cuts the base64 into lines of 76 characters, the MIME limit. 100 bytes encode to 136
    // characters, giving lines of 76 and 60.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        m += b64.mid(i, 76) + "\r\n";
    m += "--b1--\r\n";
    return m;
}

QByteArray htmlMessage(int bodyBytes) {
    return repeated("From: Shop <orders@shop.test>\r\nTo: user@example.test\r\nSubject: News\r\n"
                    "Content-Type: text/html; charset=UTF-8\r\n\r\n<html><body>\r\n",
                    "<p class=\"item\">Thank you for your <b>order</b>, <a href=\"https://shop.test/o\">see it</a></p>\r\n",
                    bodyBytes) +
           "</body></html>\r\n";
}

QByteArray manyHeadersMessage(int headerLines) {
    QByteArray m = "From: Shop <orders@shop.test>\r\nSubject: Headers\r\n";
    for (int i = 0; i < headerLines; ++i)
        m += "X-Trace-" + QByteArray::number(i) + ": hop " + QByteArray::number(i) + "\r\n";
    return m + "\r\nbody\r\n";
}

QByteArray manyPartsMessage(int parts) {
    QByteArray m = "From: Shop <orders@shop.test>\r\nSubject: Parts\r\n"
                   "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int i = 0; i < parts; ++i)
        m += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=p" +
             QByteArray::number(i) + ".bin\r\n\r\nx\r\n";
    return m + "--b--\r\n";
}

// Each boundary line is followed by the next level's Content-Type, which becomes that part's
// header. Closing lines are put in front of `tail`, so the innermost closes first: depth 2 opens
// b0 then b1, and ends with "--b1--" then "--b0--".
QByteArray nestedMessage(int depth) {
    QByteArray m = "From: Shop <orders@shop.test>\r\nSubject: Nested\r\n", tail;
    for (int i = 0; i < depth; ++i) {
        const QByteArray b = "b" + QByteArray::number(i);
        m += "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n";
        tail = "--" + b + "--\r\n" + tail;
    }
    return m + "Content-Type: text/plain\r\n\r\ndeep\r\n" + tail;
}

QByteArray longLineMessage(int lineBytes) {
    return "From: Shop <orders@shop.test>\r\nSubject: Line\r\n\r\n" + QByteArray(lineBytes, 'x') + "\r\n";
}

} // namespace velmora::mail::bench
