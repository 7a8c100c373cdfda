#pragma once

#include <QString>

namespace nuvra {

// Why an audio file cannot be read. Each carries the file's name for the message.
class AudioFileError {
public:
    enum class Kind {
        notFound,
        unreadable,
        // Not a kind of file Nuvra transcribes, or no codec for its audio.
        unsupportedFormat,
        // The name promises audio, the content does not decode.
        damaged,
        noAudio,
    };

    AudioFileError(Kind kind, QString fileName)
        : m_kind(kind)
        , m_fileName(std::move(fileName)) {}

    Kind kind() const { return m_kind; }
    QString fileName() const { return m_fileName; }
    QString errorDescription() const;

    friend bool operator==(const AudioFileError&, const AudioFileError&) = default;

private:
    Kind m_kind;
    QString m_fileName;
};

} // namespace nuvra
