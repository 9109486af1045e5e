#pragma once
// The shared services that need the desktop: the system browser, alert sounds and the
// program's resources.

#include <QString>

namespace velkor {

// Opens the URL in the desktop's default browser. False when nothing could open it.
bool OpenInBrowser(const QString& url);

enum class SoundSource {
    Resource = 0,  // a wave carried in the program's resources, by name (":/sounds/<name>.wav")
    File = 1,      // a wave file, by path
};

// Plays a wave without waiting for it; callable from any thread. Without an audio device
// nothing is heard and nothing blocks.
void PlayAlertSound(SoundSource source, const QString& name);

// Writes the resource at resourcePath (":/db/schema.sql") to filePath, creating or replacing
// it as a whole. False when the resource is missing or the file cannot be written.
bool ExtractResourceToFile(const QString& resourcePath, const QString& filePath);

// The resource's bytes, or an empty array when it is missing.
QByteArray ReadResource(const QString& resourcePath);

}  // namespace velkor
