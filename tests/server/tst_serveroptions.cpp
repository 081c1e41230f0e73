#include "server/serveroptions.h"

#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTest>

namespace {

ServerOptions parsed(const QStringList& arguments) {
    QCommandLineParser parser;
    ServerOptions::addTo(parser);
    if (!parser.parse(QStringList{QStringLiteral("vantoro-content-server")} + arguments)) {
        ServerOptions options;
        options.error = parser.errorText();
        return options;
    }
    return ServerOptions::from(parser);
}

} // namespace

class TestServerOptions : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void publicUrl_data();
    void publicUrl();
    void portAndContentFolder();
    void databaseUrl();
    void limitsAndProxies();
    void keepDays_data();
    void keepDays();
};

void TestServerOptions::defaults() {
    const ServerOptions options = parsed({});
    QVERIFY(options.error.isEmpty());
    QCOMPARE(options.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(options.port, 0);
    QVERIFY(options.dataFolder.isEmpty());
    QVERIFY(options.contentFolder.isEmpty());
    QVERIFY(options.adminTokenFile.isEmpty());
    QVERIFY(options.publicUrl.isEmpty());
}

void TestServerOptions::publicUrl_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("kept"); // empty: refused
    QTest::newRow("https") << "https://vantoro.example.com"
                           << "https://vantoro.example.com";
    QTest::newRow("slash dropped") << "https://vantoro.example.com/"
                                   << "https://vantoro.example.com";
    QTest::newRow("port") << "http://203.0.113.5:8080"
                          << "http://203.0.113.5:8080";
    QTest::newRow("ipv6") << "http://[2001:db8::1]:8080"
                          << "http://[2001:db8::1]:8080";
    QTest::newRow("path") << "https://example.com/vantoro"
                          << "";
    QTest::newRow("query") << "https://example.com/?a=1"
                           << "";
    QTest::newRow("fragment") << "https://example.com/#top"
                              << "";
    QTest::newRow("user") << "https://me:secret@example.com"
                          << "";
    QTest::newRow("ftp") << "ftp://example.com"
                         << "";
    QTest::newRow("no host") << "https://"
                             << "";
    QTest::newRow("not a url") << "vantoro.example.com"
                               << "";
}

void TestServerOptions::publicUrl() {
    QFETCH(QString, given);
    QFETCH(QString, kept);
    const ServerOptions options = parsed({QStringLiteral("--public-url"), given});
    if (kept.isEmpty()) {
        QVERIFY2(options.error.startsWith(QStringLiteral("--public-url")),
                 qPrintable(options.error));
        return;
    }
    QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
    QCOMPARE(options.publicUrl.toString(), kept);
}

void TestServerOptions::portAndContentFolder() {
    for (const char* port : {"-1", "65536", "80x", ""})
        QVERIFY(parsed({QStringLiteral("--port"), QString::fromLatin1(port)})
                    .error.contains(QStringLiteral("--port")));
    QCOMPARE(parsed({QStringLiteral("--port"), QStringLiteral("65535")}).port, 65535);
    QTemporaryDir dir;
    QVERIFY(parsed({QStringLiteral("--content"), dir.filePath(QStringLiteral("missing"))})
                .error.contains(QStringLiteral("--content")));
    const ServerOptions options =
        parsed({QStringLiteral("--content"), dir.path() + QStringLiteral("/."),
                QStringLiteral("--admin-token-file"), QStringLiteral("/etc/vantoro/token")});
    QVERIFY(options.error.isEmpty());
    QCOMPARE(options.contentFolder, dir.path());
    QCOMPARE(options.adminTokenFile, QStringLiteral("/etc/vantoro/token"));
}

void TestServerOptions::databaseUrl() {
    QVERIFY(parsed({}).databaseUrl.isEmpty());
    for (const char* url : {"sqlite:/var/lib/vantoro/reports.sqlite",
                            "postgresql://vantoro@db.example.com:5432/vantoro",
                            "postgres://vantoro@localhost/vantoro?sslmode=require"}) {
        const ServerOptions options =
            parsed({QStringLiteral("--database"), QString::fromLatin1(url)});
        QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
        QCOMPARE(options.databaseUrl, QString::fromLatin1(url));
    }
    for (const char* url : {"sqlite:", "mysql://db/vantoro", "/var/lib/reports.sqlite", ""})
        QVERIFY(parsed({QStringLiteral("--database"), QString::fromLatin1(url)})
                    .error.startsWith(QStringLiteral("--database")));
}

void TestServerOptions::limitsAndProxies() {
    QCOMPARE(parsed({}).clientRecordsPerSecond, 1000.0);
    QCOMPARE(parsed({"--client-records-per-second", "0"}).clientRecordsPerSecond, 0.0);
    QVERIFY(parsed({"--client-records-per-second", "-1"}).error.contains("per-second"));
    QVERIFY(parsed({}).trustedProxies.isEmpty());
    const ServerOptions two =
        parsed({"--trusted-proxy", "127.0.0.1", "--trusted-proxy", "fd00::/8"});
    QVERIFY2(two.error.isEmpty(), qPrintable(two.error));
    QVERIFY(two.trustedProxies.trusts("127.0.0.1") && two.trustedProxies.trusts("fd12::3"));
    QVERIFY(parsed({"--trusted-proxy", "proxy.example"}).error.startsWith("--trusted-proxy"));
}

// Absent keeps records for ever; anything but a whole number from 1 on is
// refused rather than read as "for ever".
void TestServerOptions::keepDays_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("refused");
    QTest::newRow("absent") << QStringList{} << 0 << false;
    QTest::newRow("one") << QStringList{"--keep-days", "1"} << 1 << false;
    QTest::newRow("a year") << QStringList{"--keep-days=365"} << 365 << false;
    QTest::newRow("zero") << QStringList{"--keep-days", "0"} << 0 << true;
    QTest::newRow("negative") << QStringList{"--keep-days", "-3"} << 0 << true;
    QTest::newRow("fraction") << QStringList{"--keep-days", "1.5"} << 0 << true;
    QTest::newRow("empty") << QStringList{"--keep-days", ""} << 0 << true;
}

void TestServerOptions::keepDays() {
    QFETCH(QStringList, arguments);
    QFETCH(int, days);
    QFETCH(bool, refused);
    const ServerOptions options = parsed(arguments);
    QCOMPARE(options.error.startsWith(QStringLiteral("--keep-days")), refused);
    if (!refused)
        QCOMPARE(options.keepDays, days);
}

QTEST_GUILESS_MAIN(TestServerOptions)
#include "tst_serveroptions.moc"
