#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace nuvra::test {

// Stands in for the desktop's handler of a URL scheme (browser, mail program): keeps the URLs it
// was asked to open. Register it with QDesktopServices::setUrlHandler(scheme, &catcher, "openUrl")
// and unset the handler before it goes.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void openUrl(const QUrl& url) { opened.append(url); }
};

} // namespace nuvra::test
