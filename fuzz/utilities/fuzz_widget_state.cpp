// Widget-state files of arbitrary content, read by both forms (text and binary) and put back
// into a dialog's worth of widgets of every kind the files know, then saved and read again.
//
// Besides the sanitizers: what the binary form saves reads back unchanged, value for value; the
// text form reads back one value per widget (plus the empty piece after the last divider)
// unless a value holds what the text form cannot carry (the divider, a carriage return).

#include <QApplication>
#include <QFile>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "KVSharedConstants.h"
#include "KVWidgetSnapShot.h"
#include "KVWidgetSnapShotBinary.h"
#include "WidgetStateDialog.h"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "widget-state fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The application, the dialog and the folder of the files. Never destroyed: at exit Qt's
// objects would be torn down after statics they use; the process ends anyway. Only the folder
// goes.
struct Fixture {
    Fixture() {
        static int argc = 1;
        static char name[] = "fuzz_widget_state";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        dialog = std::make_unique<fuzzwidgets::Dialog>();
        folder = std::filesystem::temp_directory_path() /
                 ("fuzz_widget_state." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const QString base = QString::fromStdString(folder.string());
        input = base + QStringLiteral("/input.dat");
        textOut = base + QStringLiteral("/cfg/text.dat");
        binaryOut = base + QStringLiteral("/cfg/binary.dat");
    }

    std::unique_ptr<QApplication> application;
    std::unique_ptr<fuzzwidgets::Dialog> dialog;
    std::filesystem::path folder;
    QString input;
    QString textOut;
    QString binaryOut;
};

Fixture* gFixture = nullptr;

// A value the text form cannot carry: one holding the divider, or a carriage return, which
// reading in text mode drops (and "\r\n" before a divider-like line would become a divider).
bool hasTextFormHazard(const QStringList& values) {
    const QString divider = QString::fromLatin1(KV_WIDGET_STATE_DIVIDER.data(),
                                                static_cast<int>(KV_WIDGET_STATE_DIVIDER.size()));
    for (const QString& value : values) {
        if (value.contains(divider) || value.contains(QLatin1Char('\r'))) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gFixture = new Fixture();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(gFixture->folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = *gFixture;
    f.dialog->reset();
    {
        QFile file(f.input);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "input file not writable");
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    KVWidgetSnapShot text;
    text.setFilePath(f.input);
    text.addWidgets(f.dialog->widgets);
    text.restore();
    text.snapshot = text.collectStates();

    KVWidgetSnapShotBinary binary;
    binary.setFilePath(f.input);
    binary.addWidgets(f.dialog->widgets);
    binary.restore();
    binary.snapshot = binary.collectStates();

    binary.setFilePath(f.binaryOut);
    check(binary.save(), "binary form not saved");
    check(binary.readStates() == binary.snapshot, "binary form read back other values");
    // Rolling back to the snapshot after a cancelled dialog.
    binary.applyStates(binary.snapshot);

    text.setFilePath(f.textOut);
    check(text.save(), "text form not saved");
    const QStringList states = text.collectStates();
    if (!hasTextFormHazard(states)) {
        check(text.readStates().size() == states.size() + 1,
              "text form read back another number of values");
    }
    text.applyStates(text.snapshot);
    return 0;
}
