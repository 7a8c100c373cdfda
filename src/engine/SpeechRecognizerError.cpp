/*
 * Turns an error kind into a readable sentence, adding the stored detail only for a recognition
 * that broke off.
 */
#include "engine/SpeechRecognizerError.h"

namespace nuvra {

SpeechRecognizerError SpeechRecognizerError::recognitionFailed(QString detail) {
    SpeechRecognizerError error(Kind::recognitionFailed);
    error.m_detail = std::move(detail);
    return error;
}

QString SpeechRecognizerError::errorDescription() const {
    switch (m_kind) {
    case Kind::notAuthorized:
        return QStringLiteral("Speech recognition not authorized.");
    case Kind::recognizerUnavailable:
        return QStringLiteral("On-device speech recognizer is not available.");
    case Kind::recognitionFailed: {
        QString detail = m_detail.trimmed();
        if (detail.isEmpty())
            return QStringLiteral("Speech recognition stopped after an error.");
        // The full stop is added only when missing, so "device lost" and "device lost." both end
        // the sentence as "after an error: device lost."
        if (!detail.endsWith(QLatin1Char('.')))
            detail += QLatin1Char('.');
        return QStringLiteral("Speech recognition stopped after an error: %1").arg(detail);
    }
    }
    return {};
}

} // namespace nuvra
