/*
 * Maps capture modes to their raw strings and back. The reverse lookup searches allCaptureModes(),
 * so a case left out of that list could not be read back from its text.
 */
#include "core/CaptureMode.h"
#include "core/RawValue.h"

#include <QHash>

namespace nuvra {

QList<CaptureMode> allCaptureModes() {
    return {CaptureMode::call, CaptureMode::memo};
}

QString rawValue(CaptureMode mode) {
    switch (mode) {
    case CaptureMode::call:
        return QStringLiteral("call");
    case CaptureMode::memo:
        return QStringLiteral("memo");
    }
    // A value outside the enum is undefined behaviour here.
    Q_UNREACHABLE();
    return {};
}

std::optional<CaptureMode> captureModeFromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCaptureModes(), rawValue);
}

size_t qHash(CaptureMode mode, size_t seed) noexcept {
    return qHash(rawValue(mode), seed);
}

} // namespace nuvra
