#include "KVFontAlias.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Our alias comes first so that it takes effect before the system's generic fallbacks (which
// would otherwise append sans-serif to an unknown family); the system configuration follows, so
// every other font is found as usual.
constexpr char kConfiguration[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>黑体</family>
    <prefer>
      <family>WenQuanYi Zen Hei</family>
    </prefer>
  </alias>
  <alias binding="same">
    <family>等线</family>
    <prefer>
      <family>WenQuanYi Zen Hei</family>
    </prefer>
  </alias>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
)";

}  // namespace

bool KVFontAlias::installNextToExecutable() {
    // No QCoreApplication exists yet, so its applicationDirPath cannot be asked.
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    const QString folder = QFileInfo(executable.symLinkTarget()).absolutePath();
    return !folder.isEmpty() && !install(folder).isEmpty();
}

QString KVFontAlias::install(const QString& folder) {
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("brevanta-fonts.conf"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(kConfiguration);
    if (!file.commit()) {
        return {};
    }
    qputenv("FONTCONFIG_FILE", QFile::encodeName(path));
    return path;
}
