/*
 * Captures Qt's log output through a message handler of its own to check what a ComponentLog
 * prints: the component's tag, the message and the category. Each test empties the shared list
 * before installing the handler, and a scope guard puts the earlier handler back even when a check
 * returns early.
 */
#include "TestRunner.h"

#include "core/CoreLog.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTest>

using namespace nuvra;

namespace {

QList<std::pair<QString, QString>> captured; // category, message
// A Qt message handler is a plain function pointer and cannot carry state, so the list and the
// earlier handler live at namespace scope.
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    captured.append({QString::fromUtf8(context.category), message});
}

} // namespace

class ComponentLogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The name leads every line once, the caller's spacing and quoting follow it unchanged, and the
    // line goes out under the library's category.
    void linesCarryTheComponentName() {
        captured.clear();
        previousHandler = qInstallMessageHandler(capture);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
        const ComponentLog log = coreLog("UserDefaults");
        log.info() << "Starting";
        log.warning().noquote() << "Writing failed:" << QStringLiteral("disk full");
        log.warning() << "quoted" << QStringLiteral("name");
        // A QDebug stream prints when it is destroyed, here at the end of the statement. With
        // nothing streamed, the line is the bare tag without a trailing space.
        log.info();
        QCOMPARE(captured.size(), 4);
        QCOMPARE(captured[0].first, QStringLiteral("nuvra.core"));
        QCOMPARE(captured[0].second, QStringLiteral("[UserDefaults] Starting"));
        QCOMPARE(captured[1].second, QStringLiteral("[UserDefaults] Writing failed: disk full"));
        QCOMPARE(captured[2].second, QStringLiteral("[UserDefaults] quoted \"name\""));
        QCOMPARE(captured[3].second, QStringLiteral("[UserDefaults]"));
        QCOMPARE(log.tag(), QStringLiteral("[UserDefaults]"));
    }

    void aDisabledCategoryPrintsNothing() {
        captured.clear();
        previousHandler = qInstallMessageHandler(capture);
        QLoggingCategory::setFilterRules(QStringLiteral("nuvra.core.info=false"));
        // An empty rule text clears the filter set above. Filter rules apply to the whole process,
        // so leaving this one in place would hide info lines from later tests.
        const auto restore = qScopeGuard([] {
            QLoggingCategory::setFilterRules(QString());
            qInstallMessageHandler(previousHandler);
        });
        coreLog("UserDefaults").info() << "hidden";
        coreLog("UserDefaults").warning() << "shown";
        QCOMPARE(captured.size(), 1);
        QCOMPARE(captured[0].second, QStringLiteral("[UserDefaults] shown"));
    }
};

NUVRA_TEST(ComponentLogTest)
#include "ComponentLogTest.moc"
