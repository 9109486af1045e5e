#pragma once
// The shared services that need the desktop: the system browser and the program's resources.
// (Alert sounds are played by the board's AlertSoundPlayer.)

#include <QString>

namespace velkor {

// Opens the URL in the desktop's default browser. False when nothing could open it.
bool OpenInBrowser(const QString& url);

// Writes the resource at resourcePath (":/db/schema.sql") to filePath, creating or replacing
// it as a whole. False when the resource is missing or the file cannot be written.
bool ExtractResourceToFile(const QString& resourcePath, const QString& filePath);

// The resource's bytes, or an empty array when it is missing.
QByteArray ReadResource(const QString& resourcePath);

// Makes the toolkit's own texts (the colour and font choosers, "OK", "Cancel", the context
// menus of text boxes) Simplified Chinese like the rest of the program, whatever the
// desktop's language. False when the installed translations cannot be found; the texts then
// stay English.
bool InstallToolkitTranslations();

}  // namespace velkor
