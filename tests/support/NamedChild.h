#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace nuvra::test {

// The one descendant of `parent` of type T with the object name `name`, found as a test reaches a
// widget: by its name, not through a getter of the view. A missing or ambiguous name ends the test
// run with the name, since a null pointer would only crash it later without saying why.
template <typename T> T* namedChild(const QObject* parent, const QString& name) {
    const QList<T*> found = parent ? parent->findChildren<T*>(name) : QList<T*>{};
    if (found.size() != 1) {
        std::fprintf(stderr, "FAIL: %lld children of type %s named \"%s\" under \"%s\"; expected one\n",
                     static_cast<long long>(found.size()), T::staticMetaObject.className(),
                     name.toUtf8().constData(),
                     parent ? parent->objectName().toUtf8().constData() : "(null)");
        std::abort();
    }
    return found.constFirst();
}

template <typename T> T* namedChild(const QObject& parent, const QString& name) {
    return namedChild<T>(&parent, name);
}

template <typename T> T* namedChild(const QObject* parent, const char* name) {
    return namedChild<T>(parent, QString::fromUtf8(name));
}

template <typename T> T* namedChild(const QObject& parent, const char* name) {
    return namedChild<T>(&parent, QString::fromUtf8(name));
}

} // namespace nuvra::test
