#pragma once

#include <QLoggingCategory>

namespace nuvra {

// "[SpeechRecognizer] ..." console lines, from the recognizer and its decoding thread.
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)

} // namespace nuvra
