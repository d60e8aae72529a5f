#include "support/fake_google_drive.h"

#include <algorithm>
#include <functional>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace orv::test {
namespace {

struct Response {
    int status = 200;
    QByteArray reason = "OK";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 cut_after = -1;  // send only this much of the body, then hang up
};

QByteArray reason_of(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 308:
            return "Resume Incomplete";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Error";
    }
}

Response json(int status, const QJsonObject& body) {
    Response r;
    r.status = status;
    r.reason = reason_of(status);
    r.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

// Drive's error shape: {"error": {"code", "message", "errors": [{"reason"}]}}.
Response drive_error(int status, const QString& message, const QString& reason) {
    return json(status, {{"error",
                          QJsonObject{{"code", status},
                                      {"message", message},
                                      {"errors", QJsonArray{QJsonObject{{"reason", reason},
                                                                        {"message", message}}}}}}});
}

QString default_message(int status) {
    switch (status) {
        case 401:
            return "Request had invalid authentication credentials.";
        case 403:
            return "The user does not have sufficient permissions for this file.";
        case 404:
            return "File not found.";
        case 500:
            return "Internal Error";
        default:
            return QString::fromLatin1(reason_of(status));
    }
}

QByteArray pkce_s256(const QString& verifier) {
    return QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

QByteArray FakeGoogleDrive::Request::header(const QByteArray& name) const {
    const auto it = headers.find(name.toLower());
    return it == headers.end() ? QByteArray() : it->second;
}

struct FakeGoogleDrive::State {
    struct Fault {
        QByteArray method;
        QString prefix;
        int status = 0;
        int times = 0;
        QString message;
        std::chrono::milliseconds delay{0};
    };
    struct Session {
        QJsonObject metadata;
        qint64 total = 0;
        QByteArray data;
        QString file_id;  // once complete
    };
    struct Code {
        QString challenge;
        QString redirect_uri;
    };

    mutable std::mutex mutex;
    quint16 port = 0;
    std::vector<Request> requests;
    std::map<QString, File> files;  // by id
    std::vector<QString> order;     // ids in creation order
    std::map<QString, Session> sessions;
    std::map<QString, Code> codes;
    QStringList valid_access;
    QStringList valid_refresh;
    QStringList issued;
    std::vector<Fault> failures;
    std::vector<Fault> delays;
    qint64 drop_upload_bytes = -1;
    int drop_upload_times = 0;
    qint64 drop_download_bytes = -1;
    int drop_download_times = 0;
    bool refuse_refresh = false;
    bool storage_full = false;
    QString email = "owner@example.com";
    QString name = "Shop Owner";
    int counter = 0;

    QString next_id(const char* prefix) {
        return QString::fromLatin1(prefix) + QString::number(++counter).rightJustified(6, '0');
    }
    QString now_text() {
        // Each file a second after the last, so "createdTime desc" is exact.
        return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)
            .addSecs(counter)
            .toString("yyyy-MM-ddTHH:mm:ss.000Z");
    }
    QString new_access() {
        const QString t = next_id("ya29.fake-access-");
        valid_access << t;
        issued << t;
        return t;
    }
    QString new_refresh() {
        const QString t = next_id("1//fake-refresh-");
        valid_refresh << t;
        issued << t;
        return t;
    }
    QString create_file(File f) {
        f.id = next_id("fakeFile");
        f.created_time = now_text();
        if (f.parents.isEmpty()) f.parents << "rootFolder";
        order.push_back(f.id);
        files[f.id] = f;
        return f.id;
    }

    // Consumes one matching fault.
    std::optional<Fault> take(std::vector<Fault>& list, const Request& r) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((it->method.isEmpty() || it->method == r.method) && r.path.startsWith(it->prefix)) {
                Fault f = *it;
                if (--it->times <= 0) list.erase(it);
                return f;
            }
        }
        return std::nullopt;
    }

    Response handle(const Request& r);
    Response list(const Request& r);
    Response create_folder(const Request& r);
    Response open_session(const Request& r);
    Response upload_chunk(const Request& r);
    Response token(const Request& r);
    Response authorize(const Request& r);
    QJsonObject resource(const File& f, const QStringList& fields) const;
    bool authorized(const Request& r) const {
        const QByteArray h = r.header("authorization");
        return h.startsWith("Bearer ") && valid_access.contains(QString::fromLatin1(h.mid(7)));
    }
    void keep_partial(const Request& r, const QByteArray& received);
};

QJsonObject FakeGoogleDrive::State::resource(const File& f, const QStringList& fields) const {
    QJsonObject all{{"kind", "drive#file"},
                    {"id", f.id},
                    {"name", f.name},
                    {"mimeType", f.mime_type},
                    {"parents", QJsonArray::fromStringList(f.parents)},
                    {"createdTime", f.created_time}};
    if (!f.description.isEmpty()) all.insert("description", f.description);
    if (!f.app_properties.isEmpty()) all.insert("appProperties", f.app_properties);
    if (f.mime_type != "application/vnd.google-apps.folder") {
        all.insert("size", QString::number(f.content.size()));
        all.insert("md5Checksum",
                   QString::fromLatin1(
                       QCryptographicHash::hash(f.content, QCryptographicHash::Md5).toHex()));
    }
    if (fields.isEmpty()) return all;
    QJsonObject out;
    for (const QString& k : fields) {
        if (all.contains(k)) out.insert(k, all.value(k));
    }
    return out;
}

// "files(id, name)" or "id,name,size": the member names asked for.
static QStringList field_names(const QString& fields) {
    QString inner = fields;
    const int open = inner.indexOf('(');
    if (open >= 0) inner = inner.mid(open + 1).chopped(1);
    QStringList out;
    for (const QString& f : inner.split(',', Qt::SkipEmptyParts)) out << f.trimmed();
    return out;
}

Response FakeGoogleDrive::State::list(const Request& r) {
    std::vector<std::function<bool(const File&)>> tests;
    const QString q = r.item("q");
    static const QRegularExpression name_re(R"(^name = '((?:[^'\\]|\\.)*)'$)");
    static const QRegularExpression mime_re(R"(^mimeType = '([^']*)'$)");
    static const QRegularExpression parent_re(R"(^'([^']*)' in parents$)");
    for (const QString& clause : q.split(" and ", Qt::SkipEmptyParts)) {
        const QString c = clause.trimmed();
        if (auto m = name_re.match(c); m.hasMatch()) {
            QString value = m.captured(1);
            value.replace("\\'", "'").replace("\\\\", "\\");
            tests.push_back([value](const File& f) { return f.name == value; });
        } else if (auto m2 = mime_re.match(c); m2.hasMatch()) {
            const QString value = m2.captured(1);
            tests.push_back([value](const File& f) { return f.mime_type == value; });
        } else if (auto m3 = parent_re.match(c); m3.hasMatch()) {
            QString value = m3.captured(1);
            if (value == "root") value = "rootFolder";
            tests.push_back([value](const File& f) { return f.parents.contains(value); });
        } else if (c == "trashed = false") {
            // Nothing is ever in the bin here.
        } else {
            return drive_error(400, "Invalid Value", "invalid");
        }
    }
    std::vector<const File*> found;
    for (const QString& id : order) {
        const File& f = files.at(id);
        if (std::all_of(tests.begin(), tests.end(), [&f](const auto& t) { return t(f); }))
            found.push_back(&f);
    }
    const QString order_by = r.item("orderBy");
    if (order_by == "createdTime desc") {
        std::reverse(found.begin(), found.end());
    } else if (!order_by.isEmpty() && order_by != "createdTime") {
        return drive_error(400, "Invalid Value", "invalid");
    }
    const int page = r.query.hasQueryItem("pageSize") ? r.item("pageSize").toInt() : 100;
    QJsonArray out;
    const QStringList fields = field_names(r.item("fields"));
    for (std::size_t i = 0; i < found.size() && int(i) < page; ++i)
        out.append(resource(*found[i], fields));
    QJsonObject body{{"files", out}};
    if (int(found.size()) > page) body.insert("nextPageToken", "page2");
    return json(200, body);
}

Response FakeGoogleDrive::State::create_folder(const Request& r) {
    const QJsonObject meta = QJsonDocument::fromJson(r.body).object();
    File f;
    f.name = meta.value("name").toString();
    f.mime_type = meta.value("mimeType").toString("application/octet-stream");
    for (const auto& p : meta.value("parents").toArray()) f.parents << p.toString();
    if (f.name.isEmpty()) return drive_error(400, "A name is required.", "required");
    const QString id = create_file(f);
    return json(200, resource(files.at(id), field_names(r.item("fields"))));
}

Response FakeGoogleDrive::State::open_session(const Request& r) {
    if (r.item("uploadType") != "resumable")
        return drive_error(400, "Invalid upload type", "invalid");
    if (storage_full) {
        return drive_error(403, "The user's Drive storage quota has been exceeded.",
                           "storageQuotaExceeded");
    }
    Session s;
    s.metadata = QJsonDocument::fromJson(r.body).object();
    bool ok = false;
    s.total = r.header("x-upload-content-length").toLongLong(&ok);
    if (!ok) return drive_error(400, "X-Upload-Content-Length is required.", "required");
    const QString id = next_id("session");
    sessions[id] = s;
    Response out;
    out.headers = {{"Location", QString("http://127.0.0.1:%1/upload/drive/v3/files?uploadType="
                                        "resumable&upload_id=%2")
                                    .arg(port)
                                    .arg(id)
                                    .toLatin1()}};
    return out;
}

Response FakeGoogleDrive::State::upload_chunk(const Request& r) {
    auto it = sessions.find(r.item("upload_id"));
    if (it == sessions.end()) return drive_error(404, "Upload session not found.", "notFound");
    Session& s = it->second;
    const auto finished = [&] {
        return json(200, resource(files.at(s.file_id), {"id", "name", "size", "md5Checksum"}));
    };
    const auto incomplete = [&] {
        Response out;
        out.status = 308;
        out.reason = "Resume Incomplete";
        if (!s.data.isEmpty())
            out.headers = {{"Range", "bytes=0-" + QByteArray::number(s.data.size() - 1)}};
        return out;
    };
    static const QRegularExpression status_re(R"(^bytes \*/(\d+)$)");
    static const QRegularExpression range_re(R"(^bytes (\d+)-(\d+)/(\d+)$)");
    const QString range = QString::fromLatin1(r.header("content-range"));
    qint64 start = 0;
    if (auto m = status_re.match(range); m.hasMatch()) {
        if (m.captured(1).toLongLong() != s.total) return drive_error(400, "Bad range", "invalid");
        if (!s.file_id.isEmpty()) return finished();
        if (s.total != 0 || !r.body.isEmpty()) return incomplete();
    } else if (auto m2 = range_re.match(range); m2.hasMatch()) {
        start = m2.captured(1).toLongLong();
        const qint64 end = m2.captured(2).toLongLong();
        if (m2.captured(3).toLongLong() != s.total || end - start + 1 != r.body.size() ||
            start > s.data.size()) {
            return drive_error(400, "Invalid Content-Range", "invalid");
        }
        if (!s.file_id.isEmpty()) return finished();
        s.data += r.body.mid(s.data.size() - start);
    } else {
        return drive_error(400, "Content-Range is required.", "required");
    }
    if (s.data.size() < s.total) return incomplete();
    File f;
    f.name = s.metadata.value("name").toString();
    f.mime_type = s.metadata.value("mimeType").toString("application/octet-stream");
    f.description = s.metadata.value("description").toString();
    for (const auto& p : s.metadata.value("parents").toArray()) f.parents << p.toString();
    f.app_properties = s.metadata.value("appProperties").toObject();
    f.content = s.data.left(s.total);
    s.file_id = create_file(f);
    return finished();
}

void FakeGoogleDrive::State::keep_partial(const Request& r, const QByteArray& received) {
    static const QRegularExpression range_re(R"(^bytes (\d+)-(\d+)/(\d+)$)");
    auto it = sessions.find(r.item("upload_id"));
    const auto m = range_re.match(QString::fromLatin1(r.header("content-range")));
    if (it == sessions.end() || !m.hasMatch()) return;
    const qint64 start = m.captured(1).toLongLong();
    Session& s = it->second;
    if (start <= s.data.size() && !s.file_id.size()) s.data += received.mid(s.data.size() - start);
}

Response FakeGoogleDrive::State::token(const Request& r) {
    const QUrlQuery form(QString::fromUtf8(r.body));
    const auto field = [&form](const char* k) {
        return form.queryItemValue(k, QUrl::FullyDecoded);
    };
    const QString grant = field("grant_type");
    if (field("client_id") != CLIENT_ID || field("client_secret") != CLIENT_SECRET) {
        return json(401, {{"error", "invalid_client"}, {"error_description", "Unauthorized"}});
    }
    if (grant == "refresh_token") {
        if (refuse_refresh || !valid_refresh.contains(field("refresh_token"))) {
            return json(400, {{"error", "invalid_grant"},
                              {"error_description", "Token has been expired or revoked."}});
        }
        return json(200, {{"access_token", new_access()},
                          {"expires_in", 3599},
                          {"scope", DRIVE_FILE_SCOPE},
                          {"token_type", "Bearer"}});
    }
    if (grant == "authorization_code") {
        auto it = codes.find(field("code"));
        if (it == codes.end()) {
            return json(
                400, {{"error", "invalid_grant"}, {"error_description", "Malformed auth code."}});
        }
        const Code code = it->second;
        codes.erase(it);  // a code serves once
        if (!code.redirect_uri.isEmpty() && field("redirect_uri") != code.redirect_uri) {
            return json(400,
                        {{"error", "redirect_uri_mismatch"}, {"error_description", "Bad Request"}});
        }
        if (!code.challenge.isEmpty() &&
            pkce_s256(field("code_verifier")) != code.challenge.toLatin1()) {
            return json(
                400, {{"error", "invalid_grant"}, {"error_description", "Invalid code verifier."}});
        }
        return json(200, {{"access_token", new_access()},
                          {"refresh_token", new_refresh()},
                          {"expires_in", 3599},
                          {"scope", DRIVE_FILE_SCOPE},
                          {"token_type", "Bearer"}});
    }
    return json(400, {{"error", "unsupported_grant_type"}});
}

Response FakeGoogleDrive::State::authorize(const Request& r) {
    const QString redirect = r.item("redirect_uri");
    QUrl target(redirect);
    if (!target.isValid() || target.scheme() != "http") {
        return json(400, {{"error", "redirect_uri_mismatch"}});
    }
    const QString code = next_id("4/fake-code-");
    codes[code] = {r.item("code_challenge_method") == "S256" ? r.item("code_challenge") : QString(),
                   redirect};
    QUrlQuery q;
    q.addQueryItem("code", QString::fromLatin1(QUrl::toPercentEncoding(code)));
    q.addQueryItem("state", QString::fromLatin1(QUrl::toPercentEncoding(r.item("state"))));
    q.addQueryItem("scope", QString::fromLatin1(QUrl::toPercentEncoding(DRIVE_FILE_SCOPE)));
    target.setQuery(q);
    Response out;
    out.status = 302;
    out.reason = "Found";
    out.headers = {{"Location", target.toEncoded()}};
    return out;
}

Response FakeGoogleDrive::State::handle(const Request& r) {
    if (auto fault = take(failures, r)) {
        const QString message =
            fault->message.isEmpty() ? default_message(fault->status) : fault->message;
        const QString reason = fault->status == 403 && !fault->message.isEmpty()
                                   ? QString("storageQuotaExceeded")
                                   : QString::fromLatin1(reason_of(fault->status));
        return drive_error(fault->status, message, reason);
    }
    if (r.path == "/token" && r.method == "POST") return token(r);
    if (r.path == "/o/oauth2/auth" && r.method == "GET") return authorize(r);
    if (r.path == "/upload/drive/v3/files" && r.method == "PUT") return upload_chunk(r);

    // Everything else is the Drive API proper and needs a live access token.
    if (!r.path.startsWith("/drive/v3/") && !r.path.startsWith("/upload/drive/v3/"))
        return drive_error(404, "Not Found", "notFound");
    if (!authorized(r)) return drive_error(401, default_message(401), "authError");

    if (r.path == "/upload/drive/v3/files" && r.method == "POST") return open_session(r);
    if (r.path == "/drive/v3/about" && r.method == "GET") {
        return json(200,
                    {{"user", QJsonObject{{"emailAddress", email}, {"displayName", name}}},
                     {"storageQuota", QJsonObject{{"limit", "16106127360"}, {"usage", "1024"}}}});
    }
    if (r.path == "/drive/v3/files" && r.method == "GET") return list(r);
    if (r.path == "/drive/v3/files" && r.method == "POST") return create_folder(r);
    static const QRegularExpression file_re(R"(^/drive/v3/files/([A-Za-z0-9_-]+)$)");
    if (const auto m = file_re.match(r.path); m.hasMatch()) {
        const QString id = m.captured(1);
        auto it = files.find(id);
        if (it == files.end()) return drive_error(404, "File not found: " + id + ".", "notFound");
        if (r.method == "DELETE") {
            files.erase(it);
            order.erase(std::remove(order.begin(), order.end(), id), order.end());
            Response out;
            out.status = 204;
            out.reason = "No Content";
            return out;
        }
        if (r.method == "GET" && r.item("alt") == "media") {
            Response out;
            out.headers = {{"Content-Type", "application/octet-stream"}};
            out.body = it->second.content;
            if (drop_download_times > 0) {
                --drop_download_times;
                out.cut_after = drop_download_bytes;
            }
            return out;
        }
        if (r.method == "GET")
            return json(200, resource(it->second, field_names(r.item("fields"))));
    }
    return drive_error(404, "Not Found", "notFound");
}

// ---- the server ------------------------------------------------------------------

namespace {

struct Connection {
    QByteArray buffer;
    bool have_head = false;
    qint64 length = 0;
    qint64 drop_after = -1;
    FakeGoogleDrive::Request request;
};

void send(QTcpSocket* socket, const Response& r) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += r.cut_after >= 0 ? r.body.left(r.cut_after) : r.body;
    socket->write(out);
    socket->disconnectFromHost();
}

}  // namespace

FakeGoogleDrive::FakeGoogleDrive()
    : state_(std::make_shared<State>()), thread_(std::make_unique<QThread>()) {
    thread_->start();
    anchor_ = new QObject;
    anchor_->moveToThread(thread_.get());
    auto state = state_;
    QMetaObject::invokeMethod(
        anchor_,
        [this, state] {
            server_ = new QTcpServer;
            QObject::connect(server_, &QTcpServer::newConnection, server_, [this, state] {
                while (QTcpSocket* socket = server_->nextPendingConnection()) {
                    auto conn = std::make_shared<Connection>();
                    QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                     &QObject::deleteLater);
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, conn, state] {
                        conn->buffer += socket->readAll();
                        if (!conn->have_head) {
                            const int end = conn->buffer.indexOf("\r\n\r\n");
                            if (end < 0) return;
                            const QList<QByteArray> lines = conn->buffer.left(end).split('\n');
                            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                            const QUrl url(QString::fromLatin1(first.value(1)));
                            conn->request.method = first.value(0);
                            conn->request.path = url.path();
                            conn->request.query = QUrlQuery(url);
                            for (int i = 1; i < lines.size(); ++i) {
                                const QByteArray line = lines[i].trimmed();
                                const int colon = line.indexOf(':');
                                if (colon > 0)
                                    conn->request.headers[line.left(colon).trimmed().toLower()] =
                                        line.mid(colon + 1).trimmed();
                            }
                            conn->length = conn->request.header("content-length").toLongLong();
                            conn->buffer.remove(0, end + 4);
                            conn->have_head = true;
                            std::lock_guard lock(state->mutex);
                            if (conn->request.method == "PUT" && conn->length > 0 &&
                                state->drop_upload_times > 0 &&
                                conn->request.path == "/upload/drive/v3/files") {
                                --state->drop_upload_times;
                                conn->drop_after = state->drop_upload_bytes;
                            }
                        }
                        if (conn->drop_after >= 0 && conn->buffer.size() >= conn->drop_after) {
                            std::lock_guard lock(state->mutex);
                            conn->request.body = conn->buffer.left(conn->drop_after);
                            conn->request.dropped = true;
                            state->keep_partial(conn->request, conn->request.body);
                            state->requests.push_back(conn->request);
                            conn->drop_after = -1;
                            conn->have_head = false;
                            socket->abort();
                            return;
                        }
                        if (conn->buffer.size() < conn->length) return;
                        conn->request.body = conn->buffer.left(conn->length);
                        conn->buffer.clear();
                        conn->have_head = false;
                        Response response;
                        std::chrono::milliseconds delay{0};
                        {
                            std::lock_guard lock(state->mutex);
                            state->requests.push_back(conn->request);
                            if (auto d = state->take(state->delays, conn->request))
                                delay = d->delay;
                            response = state->handle(conn->request);
                        }
                        if (delay.count() > 0) {
                            QTimer::singleShot(delay, socket,
                                               [socket, response] { send(socket, response); });
                        } else {
                            send(socket, response);
                        }
                    });
                }
            });
            server_->listen(QHostAddress::LocalHost, 0);
            port_ = server_->serverPort();
        },
        Qt::BlockingQueuedConnection);
    state_->port = port_;
}

FakeGoogleDrive::~FakeGoogleDrive() {
    // The server and its sockets end on their own thread; the anchor once that thread is gone.
    QMetaObject::invokeMethod(
        anchor_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete anchor_;
}

QString FakeGoogleDrive::base_url() const {
    return QString("http://127.0.0.1:%1").arg(port_);
}

DriveCredentials FakeGoogleDrive::credentials(bool expired) {
    std::lock_guard lock(state_->mutex);
    DriveCredentials c;
    c.access_token = state_->new_access();
    c.refresh_token = state_->new_refresh();
    c.token_uri = token_url();
    c.client_id = CLIENT_ID;
    c.client_secret = CLIENT_SECRET;
    c.scopes = {DRIVE_FILE_SCOPE};
    if (expired) {
        state_->valid_access.removeAll(c.access_token);
        c.expiry = QDateTime::currentDateTimeUtc().addSecs(-600);
    } else {
        c.expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
    }
    return c;
}

void FakeGoogleDrive::expire_access_tokens() {
    std::lock_guard lock(state_->mutex);
    state_->valid_access.clear();
}

void FakeGoogleDrive::refuse_refresh(bool refuse) {
    std::lock_guard lock(state_->mutex);
    state_->refuse_refresh = refuse;
}

void FakeGoogleDrive::set_account(const QString& email, const QString& name) {
    std::lock_guard lock(state_->mutex);
    state_->email = email;
    state_->name = name;
}

QString FakeGoogleDrive::issue_authorization_code(const QString& code_challenge,
                                                  const QString& redirect_uri) {
    std::lock_guard lock(state_->mutex);
    const QString code = state_->next_id("4/fake-code-");
    state_->codes[code] = {code_challenge, redirect_uri};
    return code;
}

void FakeGoogleDrive::fail_next(const QByteArray& method, const QString& path_prefix, int status,
                                int times, const QString& message) {
    std::lock_guard lock(state_->mutex);
    state_->failures.push_back({method, path_prefix, status, times, message, {}});
}

void FakeGoogleDrive::drop_upload_after(qint64 bytes, int times) {
    std::lock_guard lock(state_->mutex);
    state_->drop_upload_bytes = bytes;
    state_->drop_upload_times = times;
}

void FakeGoogleDrive::drop_download_after(qint64 bytes, int times) {
    std::lock_guard lock(state_->mutex);
    state_->drop_download_bytes = bytes;
    state_->drop_download_times = times;
}

void FakeGoogleDrive::delay_next(const QByteArray& method, const QString& path_prefix,
                                 std::chrono::milliseconds delay, int times) {
    std::lock_guard lock(state_->mutex);
    state_->delays.push_back({method, path_prefix, 0, times, {}, delay});
}

void FakeGoogleDrive::set_storage_full(bool full) {
    std::lock_guard lock(state_->mutex);
    state_->storage_full = full;
}

std::vector<FakeGoogleDrive::Request> FakeGoogleDrive::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void FakeGoogleDrive::clear_requests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

int FakeGoogleDrive::count(const QByteArray& method, const QString& path_prefix) const {
    std::lock_guard lock(state_->mutex);
    return int(std::count_if(
        state_->requests.begin(), state_->requests.end(),
        [&](const Request& r) { return r.method == method && r.path.startsWith(path_prefix); }));
}

std::vector<FakeGoogleDrive::File> FakeGoogleDrive::files() const {
    std::lock_guard lock(state_->mutex);
    std::vector<File> out;
    for (const QString& id : state_->order) out.push_back(state_->files.at(id));
    return out;
}

std::optional<FakeGoogleDrive::File> FakeGoogleDrive::file(const QString& id) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->files.find(id);
    if (it == state_->files.end()) return std::nullopt;
    return it->second;
}

std::optional<FakeGoogleDrive::File> FakeGoogleDrive::find(const QString& name,
                                                           const QString& parent_id) const {
    std::lock_guard lock(state_->mutex);
    const QString parent = parent_id == "root" ? QString("rootFolder") : parent_id;
    for (const QString& id : state_->order) {
        const File& f = state_->files.at(id);
        if (f.name == name && f.parents.contains(parent)) return f;
    }
    return std::nullopt;
}

QString FakeGoogleDrive::add_file(const QString& name, const QString& parent_id,
                                  const QByteArray& content, const QJsonObject& app_properties) {
    std::lock_guard lock(state_->mutex);
    File f;
    f.name = name;
    f.mime_type = "application/octet-stream";
    f.parents << parent_id;
    f.content = content;
    f.app_properties = app_properties;
    return state_->create_file(f);
}

QStringList FakeGoogleDrive::issued_tokens() const {
    std::lock_guard lock(state_->mutex);
    return state_->issued;
}

}  // namespace orv::test
