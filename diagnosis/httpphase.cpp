#include "tester.h"
#include "testrun.h"

#include "synchttp.h"

#include <QElapsedTimer>
#include <QUrl>

#include <memory>

namespace {
// The front page, then at most this many redirects: a chain longer than
// that is taken for a loop.
constexpr int maxRedirects = 10;
constexpr quint16 httpPort = 80;

const QString badCodeAdvice = QStringLiteral("Судя по коду ответа веб-сервера у вас на сайте ошибка. Обратитесь в техническую поддержку.");
const QString noLocationAdvice = QStringLiteral("Ваш сайт выдает неверные заголовки при редиректе. Обратитесь к разработчикам.");
const QString endlessChainAdvice = QStringLiteral("На Вашем сайте бесконечная цепочка редиректов. Проверьте содержимое файла .htaccess.");
} // namespace

// Phase 5: the site's front page over HTTP. Only 301 and 307 are followed;
// 200 is the only good final answer.
void Tester::checkHttp(TestRun &run)
{
    run.http = std::make_unique<SyncHTTP>();
    SyncHTTP &http = *run.http;
    QElapsedTimer stopwatch;

    // One request and its log lines; a request without any response leaves
    // status 0 behind, so it is judged as a bad code and never followed.
    auto request = [&](const QString &host, const QString &path) {
        stopwatch.start();
        http.setHost(host, httpPort);
        http.blockingGet(path);
        emit log(QStringLiteral("HTTP request finished in %1 mseconds").arg(stopwatch.elapsed()));
        if (http.requestFailed())
            emit log(QStringLiteral("- HTTP request failed: ") + http.errorString());
        return http.lastHeader.statusCode();
    };

    emit log(QStringLiteral("Sending HTTP request..."));
    int status = request(domain, QStringLiteral("/"));
    int depth = 1;
    while ((status == 301 || status == 307) && !isInterruptionRequested()) {
        emit log(status == 301 ? QStringLiteral("+ HTTP Response code is 301 Moved Permanently")
                               : QStringLiteral("+ HTTP Response code is 307 Temporary Redirect"));
        const QString location = http.lastHeader.value(QStringLiteral("Location"));
        if (location.isEmpty()) {
            emit log(QStringLiteral("No 'Location' header - giving up"));
            run.addError(noLocationAdvice);
            break;
        }
        // A relative reference ("/index.php", "index.php", "//host/path")
        // is resolved against the URL that answered (RFC 9110 section 10.2.2,
        // RFC 3986 section 5.2). The next request goes over plain HTTP to
        // port 80 with the path alone: scheme, port and query are dropped.
        const QUrl target = http.url().resolved(QUrl(location));
        emit log(QStringLiteral("Sending HTTP request to ") + location + QStringLiteral("..."));
        status = request(target.host(QUrl::FullyEncoded), target.path(QUrl::FullyEncoded));
        if (depth == maxRedirects) {
            emit log(QStringLiteral("Max redirection depth is reached - giving up"));
            run.addError(endlessChainAdvice);
            break;
        }
        ++depth;
    }
    if (isInterruptionRequested())
        return;

    if (status == 200) {
        emit log(QStringLiteral("+ HTTP Response code is 200 Ok"));
    } else {
        run.addError(badCodeAdvice);
        emit log(QStringLiteral("- HTTP Response code is ") + QString::number(status));
    }
}
