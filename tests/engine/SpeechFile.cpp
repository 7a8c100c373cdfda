/*
 * Makes a spoken WAV file in the object's own temporary folder and keeps its path; make() has to
 * return true before path() is of use, as an empty path is how failed speech is noticed.
 */
#include "SpeechFile.h"

#include "RecognitionTestKit.h"
#include "SpeechFixture.h"

#include <QDir>
#include <QtDebug>

namespace nuvra::test {

bool SpeechFile::make(const QString& name, double gapSeconds, double leadSeconds, int sampleRate,
                      int channelCount) {
    if (!m_folder.isValid()) {
        qWarning().noquote() << "No temporary folder for the speech:" << m_folder.errorString();
        return false;
    }
    m_path = SpeechFixture::speak({clearSentences(), gapSeconds, leadSeconds, sampleRate, channelCount},
                                  m_folder.path(), name);
    return !m_path.isEmpty();
}

QString SpeechFile::filePath(const QString& name) const {
    return QDir(m_folder.path()).filePath(name);
}

} // namespace nuvra::test
