#pragma once

#include <QDebug>
#include <QLoggingCategory>

#include <source_location>

namespace nuvra {

// The console voice of one component. Every library has one logging category ("nuvra.core",
// "nuvra.engine", … declared in its <Library>Log.h); a component writes through it with its own
// name in front, so a line reads "[SessionManager] stop requested" whatever category carries it,
// and the name is typed once per component instead of into every message:
//
//     const ComponentLog console = engineLog("SessionManager");
//     console.info() << "stop requested";
//     console.warning().noquote() << "Writing failed:" << error.description();
//
// A disabled category prints nothing, as qCInfo does. The streams are QDebug's own, so quoting and
// spacing stay as the caller asks (the name is a plain string and never quoted).
class ComponentLog {
public:
    using Category = const QLoggingCategory& (*)();

    constexpr ComponentLog(Category category, const char* component)
        : m_category(category)
        , m_component(component) {}

    QDebug debug(std::source_location where = std::source_location::current()) const;
    QDebug info(std::source_location where = std::source_location::current()) const;
    QDebug warning(std::source_location where = std::source_location::current()) const;
    QDebug critical(std::source_location where = std::source_location::current()) const;

    const QLoggingCategory& category() const { return m_category(); }
    const char* component() const { return m_component; }
    // "[Component]", for texts that are not console lines (the debug log file, say).
    QString tag() const;

private:
    QMessageLogger logger(const std::source_location& where) const;

    Category m_category;
    const char* m_component;
};

} // namespace nuvra
