#include "core/CaptureMode.h"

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
    Q_UNREACHABLE();
    return {};
}

std::optional<CaptureMode> captureModeFromRawValue(QStringView rawValue) {
    for (const CaptureMode mode : allCaptureModes()) {
        if (nuvra::rawValue(mode) == rawValue)
            return mode;
    }
    return std::nullopt;
}

size_t qHash(CaptureMode mode, size_t seed) noexcept {
    return qHash(rawValue(mode), seed);
}

} // namespace nuvra
