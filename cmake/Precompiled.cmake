# What keeps the build fast: every library and test executable is compiled in unity batches (one
# compiler run for up to NUVRA_UNITY_BATCH sources) over one of two shared precompiled headers. A
# header that many files include (a Qt module's classes, QCoro, nlohmann json) belongs in the list of
# the lowest layer that may include it below, so it is parsed twice per build instead of once per file.
#
#     nuvra_fast_build(TARGET CORE|WIDGETS)
#
# CORE is for targets that link only Qt's non-graphical modules; WIDGETS for those that draw. The
# precompiled headers are shared, not made per target: one of its own costs as much to compile as it
# saves a target's few unity batches. GCC takes a shared one wherever the target defines at least the
# macros its maker did, which is why CORE's maker is a bare target of its own and WIDGETS' is nuvra_ui,
# the lowest library that draws. -DNUVRA_UNITY_BUILD=OFF compiles file by file (quicker after a
# one-file change).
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

# moc is given the project's and Qt's include folders only (cmake/moc-own-includes.in).
get_target_property(NUVRA_MOC Qt6::moc IMPORTED_LOCATION)
get_target_property(qt_core_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
list(FILTER qt_core_includes INCLUDE REGEX "/QtCore$")
get_filename_component(NUVRA_QT_HEADERS "${qt_core_includes}" DIRECTORY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/moc-own-includes.in ${PROJECT_BINARY_DIR}/moc-own-includes @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)

# clang's checks of a shared precompiled header differ from GCC's; the fuzz build, clang's, has few
# targets and does without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(NUVRA_SHARED_PCH ON)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/nuvra_pch_core.cpp CONTENT "")
    add_library(nuvra_pch_core OBJECT ${CMAKE_BINARY_DIR}/nuvra_pch_core.cpp)
    target_link_libraries(nuvra_pch_core PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
    set_target_properties(nuvra_pch_core PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
    target_precompile_headers(nuvra_pch_core PRIVATE ${NUVRA_PCH_CORE})
else()
    set(NUVRA_SHARED_PCH OFF)
endif()

function(nuvra_fast_build target kind)
    if(NUVRA_SHARED_PCH)
        if(kind STREQUAL "CORE")
            target_precompile_headers(${target} REUSE_FROM nuvra_pch_core)
        elseif(kind STREQUAL "WIDGETS" AND target STREQUAL "nuvra_ui")
            target_precompile_headers(${target} PRIVATE ${NUVRA_PCH_CORE} ${NUVRA_PCH_WIDGETS})
        elseif(kind STREQUAL "WIDGETS")
            target_precompile_headers(${target} REUSE_FROM nuvra_ui)
        else()
            message(FATAL_ERROR "nuvra_fast_build: ${kind} is neither CORE nor WIDGETS")
        endif()
    endif()

    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${PROJECT_BINARY_DIR}/moc-own-includes)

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
