#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace orv {

// One HTTP exchange with Google (Drive or the token endpoint).
struct DriveHttpRequest {
    QByteArray method = "GET";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Redirects are followed only within the same origin, so that a bearer
    // token never travels to another host; false answers the 3xx itself.
    bool follow_redirects = true;
};

struct DriveHttpResponse {
    int status = 0;  // 0: no answer (dropped connection, refused, timed out)
    QByteArray reason;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;  // empty when the body went to a sink
    bool timed_out = false;
    bool aborted = false;   // the sink refused the data
    QString network_error;  // why there is no answer; never holds a header value

    bool answered() const { return status != 0; }
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// Blocking HTTP on Qt Network, usable on any thread: each call runs its own
// network manager in a local event loop and returns when the exchange ends.
// A request that sees no traffic for `idle_timeout` is abandoned.
class DriveHttpClient {
public:
    // Receives the body as it arrives (when given); false stops the transfer.
    using Sink = std::function<bool(const QByteArray& data, qint64 received, qint64 total)>;

    explicit DriveHttpClient(std::chrono::milliseconds idle_timeout) : timeout_(idle_timeout) {}

    DriveHttpResponse send(const DriveHttpRequest& request, const Sink& sink = {}) const;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace orv
