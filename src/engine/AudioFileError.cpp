/*
 * Words each reason a file could not be read as a sentence for the user, with the file's name put
 * in.
 */
#include "engine/AudioFileError.h"

namespace nuvra {

QString AudioFileError::errorDescription() const {
    switch (m_kind) {
    case Kind::notFound:
        return QStringLiteral("The audio file “%1” could not be found.").arg(m_fileName);
    case Kind::unreadable:
        return QStringLiteral("The audio file “%1” could not be opened.").arg(m_fileName);
    case Kind::unsupportedFormat:
        return QStringLiteral("“%1” is not an audio file Nuvra can transcribe. Choose a .wav, .m4a, .mp3 or "
                              ".caf file.")
            .arg(m_fileName);
    case Kind::damaged:
        return QStringLiteral("The audio file “%1” is damaged and could not be read.").arg(m_fileName);
    case Kind::noAudio:
        return QStringLiteral("The file “%1” holds no audio.").arg(m_fileName);
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // warns about unhandled enumerators can point out a newly added kind.
    return {};
}

} // namespace nuvra
