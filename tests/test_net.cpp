// The web server's rules without a browser: request parsing and its limits, the access matrix of every route,
// the token file, and the server's own connection limits over real loopback sockets.

#include "net/api_routes.h"
#include "net/metrics.h"
#include "net/http_message.h"
#include "net/net_access.h"
#include "net/net_server.h"

#include "test_rigs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace qv::net;
using State = ParseResult::State;

namespace {
const QByteArray kToken = "0123456789abcdef0123456789abcdef";
const QByteArray kAuth = "Authorization: Bearer " + kToken + "\r\n";

AccessPolicy policy(bool openReading)
{
    ServeAddress served;
    served.address = QHostAddress(u"127.0.0.1"_s);
    served.port = 8080;
    return {kToken, openReading, HostCheck(served, {u"scope.plant"_s})};
}

// Sends the request, each piece after a pause so that the server reads them apart, and reads until the server
// closes or has answered; returns what came back.
QByteArray exchange(quint16 port, const QByteArrayList& pieces)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(3000))
        return "no connection";
    for (const QByteArray& piece : pieces) {
        s.write(piece);
        s.waitForBytesWritten(1000);
        s.waitForReadyRead(100);  // also the pause: nothing is expected back before the end, but "100 Continue"
    }
    QByteArray got;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(3000))
        got += s.readAll();
    return got + s.readAll();
}

// The server on a free loopback port, with the test's token unless the config gives one.
bool started(NetServer& server, ServerConfig config = {})
{
    if (config.token.isEmpty())
        config.token = kToken;
    QString error;
    if (!server.start(config, &error))
        qWarning("%s", qPrintable(error));
    return server.running();
}

QByteArray hostHeader(const NetServer& server)
{
    return "Host: 127.0.0.1:" + QByteArray::number(server.address().port) + "\r\n";
}
}  // namespace

class TestNet : public QObject {
    Q_OBJECT
private slots:
    void parsing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("state");  // 0 incomplete, 100 incomplete awaiting "100 Continue", 1 complete, else the error status
        const QByteArray big(9000, 'a');
        QTest::newRow("plain") << QByteArray("GET /api/status HTTP/1.1\r\nHost: x\r\n\r\n") << 1;
        QTest::newRow("binary before any line end") << QByteArray("\x16\x03\x01\x02") << 400;
        QTest::newRow("no end yet") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n") << 0;
        QTest::newRow("read ends between CR and LF") << QByteArray("GET / HTTP/1.1\r") << 0;
        QTest::newRow("continue awaited") << QByteArray("POST /x HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n") << 100;
        QTest::newRow("no continue for HTTP/1.0") << QByteArray("POST /x HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n") << 0;
        QTest::newRow("body still coming") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab") << 0;
        QTest::newRow("header too big") << "GET / HTTP/1.1\r\nX: " + big << 431;
        QTest::newRow("header too big, complete") << "GET / HTTP/1.1\r\nX: " + big + "\r\n\r\n" << 431;
        QTest::newRow("body too big") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 4097\r\n\r\n") << 413;
        QTest::newRow("two lengths") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nab") << 400;
        QTest::newRow("signed length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
        QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << 501;
        QTest::newRow("empty coding, then chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding:\r\nTransfer-Encoding: chunked\r\n\r\n") << 400;
        QTest::newRow("two hosts") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n") << 400;
        QTest::newRow("bad escape in the query") << QByteArray("GET /api/journal?since=%zz HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
        QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << 400;
        QTest::newRow("encoded climb") << QByteArray("GET /%2e%2e/etc HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("encoded slash") << QByteArray("GET /api%2Fstatus HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("backslash") << QByteArray("GET /..\\x HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("NUL") << QByteArray("GET /a%00b HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("bad escape") << QByteArray("GET /a%zz HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("absolute form") << QByteArray("GET http://evil/ HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("control in value") << QByteArray("GET / HTTP/1.1\r\nA: b\x01\r\n\r\n") << 400;
    }
    void parsing()
    {
        QFETCH(QByteArray, bytes);
        const ParseResult r = parseRequest(bytes);
        QTEST(r.state == State::Incomplete ? (r.expectContinue ? 100 : 0) : r.state == State::Complete ? 1 : r.errorStatus,
              "state");
    }

    void pipelinedRequestsComeOneByOne()
    {
        const QByteArray two = "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyzGET /b?since=2026-12-07T01%3A00 HTTP/1.0\r\n\r\n";
        const ParseResult first = parseRequest(two);
        QCOMPARE(first.request.body, QByteArray("xyz"));
        QVERIFY(first.request.keepAlive);
        const ParseResult second = parseRequest(QByteArrayView(two).sliced(first.consumed));
        QCOMPARE(second.request.path, QByteArray("/b"));
        QCOMPARE(second.request.queryItem("since"), QByteArray("2026-12-07T01:00"));
        QVERIFY(!second.request.keepAlive);  // HTTP/1.0 closes unless asked otherwise
    }

    void access_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("openReading");
        QTest::addColumn<int>("status");  // 0: handed to the instrument as a command; 1: the live stream
        const QByteArray auth = kAuth, host = "Host: 127.0.0.1:8080\r\n";
        QTest::newRow("read on loopback") << "GET /api/status HTTP/1.1\r\n" + host + "\r\n" << true << 200;
        QTest::newRow("read off loopback") << "GET /metrics HTTP/1.1\r\n" + host + "\r\n" << false << 401;
        QTest::newRow("read off loopback, token") << "GET /metrics HTTP/1.1\r\n" + host + auth + "\r\n" << false << 200;
        QTest::newRow("stream") << "GET /api/events HTTP/1.1\r\n" + host + "\r\n" << true << 1;
        QTest::newRow("press without token") << "POST /api/press/VECT HTTP/1.1\r\n" + host + "\r\n" << true << 401;
        QTest::newRow("press, wrong token") << "POST /api/press/VECT HTTP/1.1\r\n" + host + "Authorization: Bearer 0123456789abcdef0123456789abcdee\r\n\r\n" << true << 401;
        QTest::newRow("press") << "POST /api/press/VECT HTTP/1.1\r\n" + host + auth + "\r\n" << true << 0;
        QTest::newRow("scheme in lower case") << "POST /api/press/VECT HTTP/1.1\r\n" + host + "authorization: bearer " + kToken + "\r\n\r\n" << true << 0;
        QTest::newRow("knob hold") << "POST /api/knob/VOL%2B/down HTTP/1.1\r\n" + host + auth + "\r\n" << true << 0;
        QTest::newRow("knob by key name") << "POST /api/knob/VECT/down HTTP/1.1\r\n" + host + auth + "\r\n" << true << 404;
        QTest::newRow("no such key") << "POST /api/press/ERASE HTTP/1.1\r\n" + host + auth + "\r\n" << true << 404;
        QTest::newRow("capture") << "POST /api/capture HTTP/1.1\r\n" + host + auth + "\r\n" << true << 0;
        QTest::newRow("wrong method") << "GET /api/capture HTTP/1.1\r\n" + host + "\r\n" << true << 405;
        QTest::newRow("unknown") << "GET /etc/passwd HTTP/1.1\r\n" + host + "\r\n" << true << 404;
        QTest::newRow("rebound name") << QByteArray("GET /api/status HTTP/1.1\r\nHost: evil.example:8080\r\n\r\n") << true << 403;
        QTest::newRow("other port") << QByteArray("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:9090\r\n\r\n") << true << 403;
        QTest::newRow("configured name") << QByteArray("GET /api/status HTTP/1.1\r\nHost: Scope.Plant:8080\r\n\r\n") << true << 200;
        QTest::newRow("no host") << QByteArray("GET /api/status HTTP/1.0\r\n\r\n") << true << 403;
        QTest::newRow("no screen yet") << "GET /api/screen.png HTTP/1.1\r\n" + host + "\r\n" << true << 404;
        QTest::newRow("bad since") << "GET /api/journal?since=yesterday HTTP/1.1\r\n" + host + "\r\n" << true << 400;
    }
    void access()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, openReading);
        const ParseResult parsed = parseRequest(request);
        QCOMPARE(parsed.state, State::Complete);
        const RouteResult r = route(parsed.request, Snapshot{}, policy(openReading));
        const int got = r.response ? r.response->status : r.stream ? 1 : 0;
        QTEST(got, "status");
        if (got == 401)
            QVERIFY(serialize(*r.response).contains("WWW-Authenticate: Bearer"));
        if (r.response)  // never an invitation to other sites' scripts
            QVERIFY(!serialize(*r.response).toLower().contains("access-control-"));
    }

    void watchFieldsAreServed()
    {
        Snapshot s;
        s.alarms = QJsonArray{QJsonObject{{u"name"_s, u"gamut \"+\""_s}, {u"active"_s, true}},
                              QJsonObject{{u"name"_s, u"black"_s}, {u"active"_s, false}}};
        s.alarmCounts = {{u"gamut \"+\""_s, true, 2}, {u"black"_s, false, 0}};
        const QDateTime t0 = QDateTime::fromString(u"2027-01-15T08:00:00Z"_s, Qt::ISODate);
        for (int i = 0; i < 3; ++i)
            s.journalTail.append({t0.addSecs(60 * i), "{\"n\":" + QByteArray::number(i) + "}"});
        const auto body = [&](const QByteArray& target) {
            const ParseResult p = parseRequest("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n");
            return route(p.request, s, policy(true)).response->body;
        };
        QCOMPARE(body("/api/journal?since=2027-01-15T08%3A01%3A00Z"), QByteArray("[{\"n\":2}]\n"));
        QCOMPARE(body("/api/journal?since=2027-01-15T09%3A00%3A00%2B01%3A00"), QByteArray("[{\"n\":1},{\"n\":2}]\n"));
        QCOMPARE(body("/api/journal"), QByteArray("[{\"n\":0},{\"n\":1},{\"n\":2}]\n"));
        QVERIFY(body("/api/alarms").contains("\"active\":true"));
        const QByteArray metrics = metricsText(s);
        QVERIFY(metrics.contains("qv7700_alarm_active{alarm=\"gamut \\\"+\\\"\"} 1\n"));
        QVERIFY(metrics.contains("qv7700_alarm_active{alarm=\"black\"} 0\n"));
        QVERIFY(metrics.contains("qv7700_alarms_raised_total{alarm=\"gamut \\\"+\\\"\"} 2\n"));
    }

    void tokenFileIsPrivateAndKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sub/token"_s);
        const TokenFile made = loadOrCreateToken(path);
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        QVERIFY(made.created);
        QCOMPARE(made.token.size(), 32);  // 128 bits in hexadecimal
        const auto mode = QFile::permissions(path);
        QCOMPARE(mode & (QFile::ReadOwner | QFile::WriteOwner), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(mode & 0x00ff, 0);  // nothing for the group or others
        const TokenFile again = loadOrCreateToken(path);
        QVERIFY(!again.created);
        QCOMPARE(again.token, made.token);
        QVERIFY(loadOrCreateToken(path).token != loadOrCreateToken(dir.filePath(u"other"_s)).token);
        QVERIFY(QFile::setPermissions(path, mode | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(loadOrCreateToken(path).error.contains(u"readable by other users"_s));
        QVERIFY(bearerMatches("Bearer " + made.token, made.token));
        QVERIFY(!bearerMatches("Bearer " + made.token.left(31), made.token));
        QVERIFY(!bearerMatches("Basic " + made.token, made.token));
        QVERIFY(!bearerMatches("Bearer ", QByteArray()));
    }

    void serveAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("served");  // empty: refused
        QTest::newRow("port") << u"8080"_s << u"127.0.0.1:8080"_s;
        QTest::newRow("any") << u"0.0.0.0:80"_s << u"0.0.0.0:80"_s;
        QTest::newRow("v6") << u"[::1]:8080"_s << u"[::1]:8080"_s;
        QTest::newRow("v6 without brackets") << u"::1:8080"_s << QString();
        QTest::newRow("port too big") << u"65536"_s << QString();
        QTest::newRow("name") << u"scope.example:80"_s << QString();
    }
    void serveAddresses()
    {
        QFETCH(QString, text);
        const auto a = parseServeAddress(text);
        QTEST(a ? a->toString() : QString(), "served");
    }

    void rateLimitPerClient()
    {
        RateLimiter limiter(10, 3);
        int allowed = 0;
        for (int i = 0; i < 10; ++i)
            allowed += limiter.allow("a", 1000);
        QCOMPARE(allowed, 3);
        QVERIFY(limiter.allow("b", 1000));  // another client has its own bucket
        QVERIFY(!limiter.allow("a", 1050));
        QVERIFY(limiter.allow("a", 1100));  // 100 ms at ten a second: one more
    }

    // Nothing carries out instrument requests here: a command is answered 504 after the limit, not held for ever.
    void commandsAreNotHeldForEver()
    {
        NetServer server;
        ServerConfig config;
        config.commandLimitMs = 300;
        QVERIFY(started(server, config));
        QVERIFY(exchange(server.address().port, {"POST /api/capture HTTP/1.1\r\n" + hostHeader(server) + kAuth +
                                                 "Connection: close\r\n\r\n"}).startsWith("HTTP/1.1 504"));
    }

    // The server over a real socket, the request written in pieces; HOST stands for the served address.
    void served_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArray>("answer");  // how it begins
        const QByteArray auth = kAuth;
        QTest::newRow("line end split between reads")
            << QByteArrayList{"GET /api/status HTTP/1.1\r", "\nHost: HOST\r\nConnection: close\r\n\r\n"} << QByteArray("HTTP/1.1 200");
        QTest::newRow("two Host headers")
            << QByteArrayList{"GET /api/status HTTP/1.1\r\nHost: HOST\r\nHost: HOST\r\n\r\n"} << QByteArray("HTTP/1.1 400");
        QTest::newRow("100 Continue before the body")
            << QByteArrayList{"POST /api/press/NOSUCH HTTP/1.1\r\nHost: HOST\r\n" + auth +
                                  "Expect: 100-continue\r\nContent-Length: 2\r\nConnection: close\r\n\r\n", "{}"}
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404");
    }
    void served()
    {
        QFETCH(QByteArrayList, pieces);
        NetServer server;
        QVERIFY(started(server));
        for (QByteArray& piece : pieces)
            piece.replace("Host: HOST", hostHeader(server).chopped(2));
        const QByteArray got = exchange(server.address().port, pieces);
        QFETCH(QByteArray, answer);
        QVERIFY2(got.startsWith(answer), got.constData());
    }

    void headIsGetWithoutTheBody()
    {
        NetServer server;
        QVERIFY(started(server));
        const QByteArray request = " /app.js HTTP/1.1\r\n" + hostHeader(server) + "Connection: close\r\n\r\n";
        const QByteArray get = exchange(server.address().port, {"GET" + request});
        const QByteArray head = exchange(server.address().port, {"HEAD" + request});
        QVERIFY2(head.startsWith("HTTP/1.1 200") && head.contains("Content-Length: "), head.constData());
        QCOMPARE(head, get.first(get.indexOf("\r\n\r\n") + 4));
        QVERIFY(get.size() > head.size() + 100);
    }

    // One address's viewers fill its places; past them, a connection is let in only with the token.
    void viewersLeaveRoomForTheToken()
    {
        NetServer server;
        const ServerConfig config;
        QVERIFY(started(server, config));
        const quint16 port = server.address().port;
        std::vector<std::unique_ptr<QTcpSocket>> viewers;
        for (int i = 0; i < config.maxConnections; ++i) {
            viewers.push_back(std::make_unique<QTcpSocket>());
            viewers.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(viewers.back()->waitForConnected(3000));
            viewers.back()->write("GET /api/events HTTP/1.1\r\n" + hostHeader(server) + "\r\n");
        }
        int streams = 0, refused = 0;
        for (const auto& viewer : viewers) {
            QVERIFY(viewer->waitForReadyRead(3000));
            const QByteArray got = viewer->readAll();
            streams += got.startsWith("HTTP/1.1 200");
            refused += got.startsWith("HTTP/1.1 503");
        }
        QCOMPARE(streams, config.maxPerAddress);
        QCOMPARE(refused, config.maxConnections - config.maxPerAddress);
        QElapsedTimer clock;
        clock.start();
        const QByteArray got =
            exchange(port, {"GET /api/status HTTP/1.1\r\n" + hostHeader(server) + kAuth + "Connection: close\r\n\r\n"});
        QVERIFY2(got.startsWith("HTTP/1.1 200"), got.constData());
        QVERIFY(clock.elapsed() < 1000);
    }

    void wrongTokensLeaveTheTokenItsAllowance()
    {
        NetServer server;
        QVERIFY(started(server));
        const QByteArray host = hostHeader(server);
        const QByteArray wrong = "POST /api/press/VECT HTTP/1.1\r\n" + host + "Authorization: Bearer 0123456789abcdef0123456789abcdee\r\n\r\n";
        const QByteArray got = exchange(server.address().port, {wrong.repeated(40) + "POST /api/press/NOSUCH HTTP/1.1\r\n" +
                                                                host + kAuth + "Connection: close\r\n\r\n"});
        QCOMPARE(got.count("HTTP/1.1 401"), 40);
        QVERIFY2(got.contains("HTTP/1.1 404"), got.right(200).constData());
    }

    void tlsKeys_data()
    {
        QTest::addColumn<QStringList>("algorithm");  // openssl genpkey's arguments
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("paired");  // the certificate is made from this key
        QTest::newRow("ec") << QStringList{u"-algorithm"_s, u"EC"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s} << false << true;
        QTest::newRow("ed25519") << QStringList{u"-algorithm"_s, u"ED25519"_s} << false << true;
        QTest::newRow("rsa, encrypted") << QStringList{u"-algorithm"_s, u"RSA"_s} << true << true;
        QTest::newRow("another key") << QStringList{u"-algorithm"_s, u"EC"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s} << false << false;
    }
    void tlsKeys()
    {
        QFETCH(QStringList, algorithm);
        QFETCH(bool, encrypted);
        QFETCH(bool, paired);
        QTemporaryDir dir;
        const QString key = dir.filePath(u"key.pem"_s), other = dir.filePath(u"other.pem"_s),
                      cert = dir.filePath(u"cert.pem"_s), pass = dir.filePath(u"pass"_s);
        QFile passFile(pass);
        QVERIFY(passFile.open(QIODevice::WriteOnly) && passFile.write("two words\n") > 0);
        passFile.close();
        const QStringList locked{u"-aes256"_s, u"-pass"_s, u"file:"_s + pass};
        QCOMPARE(qv::test::Process(QStringList{u"genpkey"_s} + algorithm + QStringList{u"-out"_s, key} +
                                       (encrypted ? locked : QStringList()), u"openssl"_s).finish(), 0);
        QCOMPARE(qv::test::Process(QStringList{u"genpkey"_s} + algorithm + QStringList{u"-out"_s, other}, u"openssl"_s).finish(), 0);
        QCOMPARE(qv::test::Process({u"req"_s, u"-x509"_s, u"-key"_s, paired ? key : other, u"-passin"_s, u"file:"_s + pass,
                                    u"-out"_s, cert, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-days"_s, u"1"_s}, u"openssl"_s).finish(), 0);
        NetServer server;
        ServerConfig config;
        config.tlsCert = cert;
        config.tlsKey = key;
        config.tlsKeyPassFile = encrypted ? pass : QString();
        QString error;
        if (!paired) {
            QVERIFY(!server.start(config, &error));
            QVERIFY2(error.contains(key) && error.contains(cert), qPrintable(error));
            QByteArray err;
            QCOMPARE(qv::test::runProgram({u"--device"_s, u"sim"_s, u"--serve"_s, u"127.0.0.1:0"_s, u"--token-file"_s,
                                           dir.filePath(u"token"_s), u"--tls-cert"_s, cert, u"--tls-key"_s, key}, nullptr, &err),
                     2);
            QVERIFY2(err.contains(key.toUtf8()) && err.contains(cert.toUtf8()), err.constData());
            return;
        }
        QVERIFY2(server.start(config, &error), qPrintable(error));
        QVERIFY(server.url().startsWith(u"https://127.0.0.1:"_s));
        QSslSocket s;
        s.setPeerVerifyMode(QSslSocket::VerifyNone);  // self-signed: the test checks the server, not the chain
        s.connectToHostEncrypted(u"127.0.0.1"_s, server.address().port);
        QVERIFY2(s.waitForEncrypted(10000), qPrintable(s.errorString()));
        s.write("GET /api/status HTTP/1.1\r\n" + hostHeader(server) + "Connection: close\r\n\r\n");
        QByteArray got;
        while (s.waitForReadyRead(5000))
            got += s.readAll();
        QVERIFY2(got.startsWith("HTTP/1.1 200") && got.contains("\"present\":false"), got.constData());
        // In clear on the same port: no answer at all, so no token can be sent unencrypted by mistake.
        QVERIFY(!exchange(server.address().port, {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"}).startsWith("HTTP"));
    }
};

QTEST_GUILESS_MAIN(TestNet)
#include "test_net.moc"
