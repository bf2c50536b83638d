#pragma once
// The forms name the fonts "黑体" and "等线", which Linux systems do not have. A fontconfig file
// next to the executable maps both to WenQuanYi Zen Hei for this program only; the system setup
// is untouched.

#include <QString>

class KVFontAlias {
  public:
    // Writes the alias file into the executable's folder and points FONTCONFIG_FILE at it. Call
    // before the QApplication is created: fontconfig reads its configuration once. Returns false
    // and changes nothing when the folder cannot be written.
    static bool installNextToExecutable();
    // The same into a given folder; returns the path of the file written, empty on failure.
    static QString install(const QString& folder);
};
