#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace nuvra {

// Whether a recording is a meeting with other people or a voice memo. Stored and written in JSON as
// its raw value, which equals the case name; the settings store substitutes its own fallback for a
// raw value that names no case.
enum class CaptureMode { call, memo };

// Every capture mode, in the order pickers show them.
QList<CaptureMode> allCaptureModes();

QString rawValue(CaptureMode mode);
// Exact, case-sensitive match of a raw value; any other text gives nothing.
std::optional<CaptureMode> captureModeFromRawValue(QStringView rawValue);

// Hashed by raw value, like every closed vocabulary.
size_t qHash(CaptureMode mode, size_t seed = 0) noexcept;

} // namespace nuvra
