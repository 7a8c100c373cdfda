/*
 * Builds each console stream in two steps: logger() binds the call site and the category name,
 * then the level method opens the stream and puts the component's tag in front.
 */
#include "core/ComponentLog.h"

namespace nuvra {

QMessageLogger ComponentLog::logger(const std::source_location& where) const {
    return QMessageLogger(where.file_name(), int(where.line()), where.function_name(),
                          category().categoryName());
}

QDebug ComponentLog::debug(std::source_location where) const {
    // Passed as a plain char pointer, because QDebug puts quotes around a QString.
    return logger(where).debug(category()) << tag().toUtf8().constData();
}

QDebug ComponentLog::info(std::source_location where) const {
    return logger(where).info(category()) << tag().toUtf8().constData();
}

QDebug ComponentLog::warning(std::source_location where) const {
    return logger(where).warning(category()) << tag().toUtf8().constData();
}

QDebug ComponentLog::critical(std::source_location where) const {
    return logger(where).critical(category()) << tag().toUtf8().constData();
}

QString ComponentLog::tag() const {
    return QLatin1Char('[') + QString::fromUtf8(m_component) + QLatin1Char(']');
}

} // namespace nuvra
