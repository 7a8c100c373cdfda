# What keeps the build fast: every library and test executable is compiled in unity batches (one
# compiler run for up to NUVRA_UNITY_BATCH sources) over precompiled headers. A header that many files
# include (a Qt module's classes, QCoro, nlohmann json) belongs in the list of the lowest layer that
# may include it below, so it is parsed once per target instead of once per file.
#
#     nuvra_fast_build(TARGET CORE|WIDGETS [TEST])
#
# CORE is for targets that link only Qt's non-graphical modules; WIDGETS for those that draw; TEST
# adds the test library's headers. -DNUVRA_UNITY_BUILD=OFF compiles file by file (quicker after a
# one-file change); the precompiled headers stay.
#
# In a batch, the files of a target share one translation unit, so two file-local names alike clash:
# give file-local helpers names of their own. The one exception is the file's own logger, which every
# file calls `console` (core/ComponentLog.h): the batch renames it per file.

set(NUVRA_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

set(NUVRA_PCH_CORE
    <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject>
    <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QUuid> <QVariant>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
    <QCoro/QCoroTask>
    <nlohmann/json.hpp>)

set(NUVRA_PCH_WIDGETS
    <QApplication> <QColor> <QEvent> <QFont> <QFontMetrics> <QHBoxLayout> <QIcon> <QLabel>
    <QLineEdit> <QPainter> <QPainterPath> <QPalette> <QPushButton> <QToolButton> <QVBoxLayout>
    <QWidget>)

set(NUVRA_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

function(nuvra_fast_build target kind)
    cmake_parse_arguments(PARSE_ARGV 2 arg "TEST" "" "")
    set(headers ${NUVRA_PCH_CORE})
    if(kind STREQUAL "WIDGETS")
        list(APPEND headers ${NUVRA_PCH_WIDGETS})
    elseif(NOT kind STREQUAL "CORE")
        message(FATAL_ERROR "nuvra_precompile: ${kind} is neither CORE nor WIDGETS")
    endif()
    if(arg_TEST)
        list(APPEND headers ${NUVRA_PCH_TEST})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})

    if(NUVRA_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${NUVRA_UNITY_BATCH}
            UNITY_BUILD_UNIQUE_ID NUVRA_UNITY_FILE_ID
            UNITY_BUILD_CODE_BEFORE_INCLUDE
                "#define NUVRA_UNITY_JOIN2(a, b) a##b\n#define NUVRA_UNITY_JOIN(a, b) NUVRA_UNITY_JOIN2(a, b)\n#define console NUVRA_UNITY_JOIN(console_, NUVRA_UNITY_FILE_ID)"
            UNITY_BUILD_CODE_AFTER_INCLUDE "#undef console")
    endif()
endfunction()
