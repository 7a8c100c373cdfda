#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

namespace nuvra::test {

// Waits until a precise timer of `ms`, started now, has fired. Qt fires the timers of a thread in
// the order they fall due, however late a loaded machine runs them, so on return every timer the
// code started before this call with an interval of `ms` or less has fired, and none it starts
// after it with a longer one has. A check that a timer of the code does (or does not) end something
// by a moment holds this way on any machine. Gives false only if the event loop stalls for
// `timeoutMs`.
inline bool outlastTimersOf(int ms, int timeoutMs = 60000) {
    bool fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { fired = true; });
    timer.start(ms);
    return QTest::qWaitFor([&fired] { return fired; }, ms + timeoutMs);
}

// The value `read` gives at the moment a precise timer of `ms`, started now, fires (see
// outlastTimersOf); `fallback` if the event loop stalls for `timeoutMs`.
template <typename Read, typename Value>
Value readWhenDue(int ms, Read read, Value fallback, int timeoutMs = 60000) {
    bool fired = false;
    Value value = fallback;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        value = read();
        fired = true;
    });
    timer.start(ms);
    (void)QTest::qWaitFor([&fired] { return fired; }, ms + timeoutMs);
    return value;
}

// Whether `holds` stays true for `ms`. Nothing signals an absence, so a check that something does
// not happen can only watch for it a bounded time: a loaded machine can make this miss a change
// that comes late, never fail on a sound build. Used only where no later event can stand for it.
template <typename Predicate> bool holdsFor(int ms, Predicate holds) {
    return !QTest::qWaitFor([&holds] { return !holds(); }, ms);
}

// Lets a change of the application's palette take effect before a picture or a measure of pixels:
// the styles follow the palette from the event loop, and views lay out again on zero timers after.
inline bool appearanceApplied() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return outlastTimersOf(0);
}

// Waits until no job runs on Qt's global thread pool, where the code does its work off the main
// thread (the keyring, the disk, the calendar, the devices), and the answers the jobs posted back have
// been taken in. A late answer that must change nothing has come by then, whatever the load.
inline bool backgroundWorkDone(int timeoutMs = 30000) {
    QThreadPool* pool = QThreadPool::globalInstance();
    return QTest::qWaitFor(
        [pool] {
            // A job posts its answer before its thread counts as free.
            if (pool->activeThreadCount() != 0)
                return false;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            return pool->activeThreadCount() == 0;
        },
        timeoutMs);
}

} // namespace nuvra::test
