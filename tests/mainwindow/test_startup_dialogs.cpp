// The dialogs of the program's start: the communication-select dialog (port, skip box) and its
// search-mode dialog (broadcast or address list, local bind address), driven by real events. Both
// keep their values across runs in widget-state files of the working directory.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <memory>

#include "AppTestSupport.h"
#include "KVIPAddrWidget.h"
#include "KVWidgetStateReserveBinary.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVSearchModeDlg.h"

namespace {

// Both paths are relative, so the tests and the dialogs must share one working directory. The
// first file also matters to the communication dialog's tests, because that dialog owns a
// search-mode dialog.
const QString kSearchModeFile = QStringLiteral("cfg/searchMode.wsr");
const QString kCommSelectFile = QStringLiteral("cfg/commSelectSetting.wsr");

// Reads the file with a reader of its own, so a check sees what was really stored and in which
// order, not what a widget still holds.
QStringList storedValues(const QString& path) {
    KVWidgetStateReserveBinary reader;
    reader.setFilePath(path);
    return reader.readStates();
}

// Writes the signature first and then the strings in order, as the reader expects them. A failed
// ASSERT leaves just this helper; the calling test goes on.
void writeStoredValues(const QString& path, const QStringList& values) {
    QDir().mkpath(QStringLiteral("cfg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Declared after the file, so the stream is destroyed first and the file then closes with all
    // its data written. The caller can open a dialog on it right after the call.
    QDataStream out(&file);
    out << KVWidgetStateReserveBinary::kSignature;
    for (const QString& value : values) {
        out << value;
    }
}

// Selects all of an entry field's text and types the replacement, line by line.
void retype(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Return is pressed between lines and not after the last. "a\nb\n" splits into "a", "b" and an
    // empty string, so it takes two Returns and ends on an empty line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            QTest::keyClick(field, Qt::Key_Return);
        }
        QTest::keyClicks(field, lines[i]);
    }
}

// As the function returns a value it can only use EXPECT; a missing child is reported by name and
// null is handed back.
template <typename T>
T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class SearchModeDialog : public ::testing::Test {
  protected:
    // Starts from a first run. Removing a file that does not exist merely returns false.
    void SetUp() override { QFile::remove(kSearchModeFile); }
    // The dialogs are locals of the test bodies, so they are gone and have saved their states
    // before this removal runs.
    void TearDown() override { QFile::remove(kSearchModeFile); }

    // Borrowed pointers into the dialog's children, valid for as long as that dialog lives.
    struct Widgets {
        QComboBox* mode;
        QTextEdit* addresses;
        QComboBox* bindType;
        KVIPAddrWidget* localAddress;
        QPushButton* confirm;
        QPushButton* cancel;
    };
    static Widgets widgetsOf(ZRQVSearchModeDlg& dialog) {
        // The values are matched to the struct by position, so this order must follow the order of
        // its fields.
        return {child<QComboBox>(&dialog, "m_pCbxSearchMode"),
                child<QTextEdit>(&dialog, "m_pTedtIPAddr"),
                child<QComboBox>(&dialog, "m_pCbxLocalAddrBindType"),
                child<KVIPAddrWidget>(&dialog, "m_pIpwgtLocalAddr"),
                child<QPushButton>(&dialog, "m_pBtnConfirm"),
                child<QPushButton>(&dialog, "m_pBtnCancel")};
    }
};

TEST_F(SearchModeDialog, FirstRunSearchesByBroadcastWithTheDefaultAddress) {
    ZRQVSearchModeDlg dialog;
    const Widgets w = widgetsOf(dialog);
    EXPECT_EQ(dialog.searchMode(), 0);
    EXPECT_EQ(dialog.localBindAddress(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(dialog.searchAddressLines(), QStringList{QStringLiteral("192.168.0.10")});
    // In mode 0 the address box is disabled but keeps its default line, and searchAddressLines()
    // returns it all the same. A caller has to look at searchMode() to know whether the list
    // counts.
    EXPECT_FALSE(w.addresses->isEnabled());
    EXPECT_TRUE(w.localAddress->isHidden());
    EXPECT_EQ(w.localAddress->text(), QStringLiteral("0.0.0.0"));
    EXPECT_GE(w.localAddress->minimumHeight(), 25);
}

TEST_F(SearchModeDialog, ChoicesTakeEffectAtOnceAndComeBackAfterARestart) {
    {
        ZRQVSearchModeDlg dialog;
        dialog.show();
        const Widgets w = widgetsOf(dialog);
        // Down on the closed combo box moves from row 0 to row 1. The accessor is asked before
        // Confirm to show that the choice applies at once.
        QTest::keyClick(w.mode, Qt::Key_Down);
        EXPECT_EQ(dialog.searchMode(), 1);
        EXPECT_TRUE(w.addresses->isEnabled());
        QTest::keyClick(w.bindType, Qt::Key_Down);
        EXPECT_FALSE(w.localAddress->isHidden());
        const QVector<QWidget*> octets = w.localAddress->editWidgets();
        for (int i = 0; i < 4; ++i) {
            // Yields 127, 0, 0 and 1 for the four fields.
            retype(octets[i], QString::number(i == 0 ? 127 : i == 3 ? 1 : 0));
        }
        EXPECT_EQ(dialog.localBindAddress(), QStringLiteral("127.0.0.1"));
        retype(w.addresses, QStringLiteral("127.0.0.2\n127.0.0.3\n"));
        QTest::mouseClick(w.confirm, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }
    // Built after the inner scope has destroyed the first dialog, so its state is on disk by now.
    ZRQVSearchModeDlg restarted;
    const Widgets w = widgetsOf(restarted);
    EXPECT_EQ(restarted.searchMode(), 1);
    EXPECT_TRUE(w.addresses->isEnabled());
    EXPECT_FALSE(w.localAddress->isHidden());
    EXPECT_EQ(restarted.localBindAddress(), QStringLiteral("127.0.0.1"));
    // Each line of the box is one address; a trailing line end leaves a last empty line.
    EXPECT_EQ(restarted.searchAddressLines(),
              (QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QString()}));

    // Back to the default address: the entry keeps its text but is no longer the answer.
    QTest::keyClick(w.bindType, Qt::Key_Up);
    EXPECT_TRUE(w.localAddress->isHidden());
    EXPECT_EQ(w.localAddress->text(), QStringLiteral("127.0.0.1"));
    // With the first bind type the answer is the fixed default address, whatever text the hidden
    // entry still holds.
    EXPECT_EQ(restarted.localBindAddress(), QStringLiteral("0.0.0.0"));
}

TEST_F(SearchModeDialog, CancelEscapeAndCloseBringBackWhatTheDialogShowedWhenOpened) {
    ZRQVSearchModeDlg dialog;
    const Widgets w = widgetsOf(dialog);
    // The ways share one dialog, so each round also starts from what the previous round brought
    // back.
    const std::vector<std::function<void()>> leaveWays = {
        [&] { QTest::mouseClick(w.cancel, Qt::LeftButton); },
        [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [&] { dialog.close(); },
    };
    for (std::size_t way = 0; way < leaveWays.size(); ++way) {
        dialog.show();
        // The mode has to change before the addresses are typed: in mode 0 the box is disabled and
        // would ignore the keys.
        QTest::keyClick(w.mode, Qt::Key_Down);
        retype(w.addresses, QStringLiteral("10.0.0.9"));
        QTest::keyClick(w.bindType, Qt::Key_Down);
        leaveWays[way]();
        EXPECT_FALSE(dialog.isVisible()) << way;
        EXPECT_EQ(dialog.searchMode(), 0) << way;
        EXPECT_FALSE(w.addresses->isEnabled()) << way;
        EXPECT_EQ(dialog.searchAddressLines(), QStringList{QStringLiteral("192.168.0.10")}) << way;
        EXPECT_TRUE(w.localAddress->isHidden()) << way;
    }

    // A Cancel before the dialog was ever shown changes nothing.
    ZRQVSearchModeDlg unopened;
    const Widgets u = widgetsOf(unopened);
    u.mode->setCurrentIndex(1);
    // The values to go back to are those from the moment of showing. This dialog was not shown, so
    // the index 1 set above stays.
    unopened.reject();
    EXPECT_EQ(unopened.searchMode(), 1);
}

TEST_F(SearchModeDialog, TheStateFileHoldsTheSevenValuesAsTheWidgetsStoodAtTheEnd) {
    {
        ZRQVSearchModeDlg dialog;
        dialog.show();
        const Widgets w = widgetsOf(dialog);
        QTest::keyClick(w.mode, Qt::Key_Down);
        QTest::keyClick(w.bindType, Qt::Key_Down);
        // Only the first field is typed; the other three keep 0, which gives 10.0.0.0.
        retype(w.localAddress->editWidgets()[0], QStringLiteral("10"));
        retype(w.addresses, QStringLiteral("10.0.0.5"));
        // Still open and unconfirmed when the program ends.
    }
    // The order is the four address fields, a combo row, the address text and a combo row. Reading
    // happens after the dialog is destroyed. Unlike leaving by Cancel, ending the program keeps
    // unconfirmed edits.
    EXPECT_EQ(storedValues(kSearchModeFile),
              (QStringList{QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("10.0.0.5"),
                           QStringLiteral("1")}));
}

TEST_F(SearchModeDialog, AForeignStateFileLeavesTheDefaults) {
    QDir().mkpath(QStringLiteral("cfg"));
    QFile file(kSearchModeFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a state file");
    // The write is buffered and the file object lives on to the end of the test, so it must be
    // closed before the dialog reads the file.
    file.close();
    ZRQVSearchModeDlg dialog;
    EXPECT_EQ(dialog.searchMode(), 0);
    EXPECT_EQ(dialog.searchAddressLines(), QStringList{QStringLiteral("192.168.0.10")});
    EXPECT_EQ(dialog.localBindAddress(), QStringLiteral("0.0.0.0"));
}

class CommSelectDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both files are removed because the dialog under test brings its own search-mode dialog,
        // which keeps a separate state file.
        QFile::remove(kCommSelectFile);
        QFile::remove(kSearchModeFile);
    }
    void TearDown() override { SetUp(); }

    struct Widgets {
        QCheckBox* skip;
        QSpinBox* port;
        QPushButton* confirm;
        QPushButton* cancel;
        QPushButton* searchMode;
    };
    static Widgets widgetsOf(ZRQVCommSelectDlg& dialog) {
        // Filled by position, in the order of the struct's fields.
        return {child<QCheckBox>(&dialog, "m_pKbxKeyCurrentSetting"),
                child<QSpinBox>(&dialog, "m_pSbxEthernetPort"),
                child<QPushButton>(&dialog, "m_pBtnConfirm"),
                child<QPushButton>(&dialog, "m_pBtnCancel"),
                child<QPushButton>(&dialog, "m_pBtnOpenSearchModeDlg")};
    }
};

TEST_F(CommSelectDialog, FirstStartShowsTheDefaultPortAndOkHandsItToTheMainWindow) {
    ZRQVCommSelectDlg dialog;
    const Widgets w = widgetsOf(dialog);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // The state goes from 0 before any show to 1 after the first and 2 after the second.
    EXPECT_EQ(dialog.showState(), 0);
    EXPECT_EQ(w.port->value(), 8002);
    EXPECT_EQ(w.port->minimum(), 1024);
    EXPECT_EQ(w.port->maximum(), 65535);
    EXPECT_FALSE(dialog.isKeyCurrentSettingChecked());

    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.showState(), 1);
    // The digits arrive one by one, so the box passes through 9, 90 and 900, which lie below its
    // minimum, before it holds 9000.
    retype(w.port, QStringLiteral("9000"));
    QTest::mouseClick(w.confirm, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ethernetPort(), 9000);

    dialog.show();
    EXPECT_EQ(dialog.showState(), 2);
}

// The port goes back to the last accepted value, or to the start value if nothing was accepted
// yet. The skip box is left as the user clicked it.
TEST_F(CommSelectDialog, CancelEscapeAndCloseTakeBackPortEditsButNotTheSkipBox) {
    ZRQVCommSelectDlg dialog;
    const Widgets w = widgetsOf(dialog);
    // Before any acceptance a Cancel goes back to the port the dialog started with.
    dialog.show();
    retype(w.port, QStringLiteral("9100"));
    QTest::mouseClick(w.cancel, Qt::LeftButton);
    EXPECT_EQ(w.port->value(), 8002);

    dialog.show();
    retype(w.port, QStringLiteral("9000"));
    QTest::mouseClick(w.confirm, Qt::LeftButton);
    // From here on 9000 is the port to return to; the rounds below mean nothing without it.
    ASSERT_EQ(dialog.ethernetPort(), 9000);

    const std::vector<std::function<void()>> leaveWays = {
        [&] { QTest::mouseClick(w.cancel, Qt::LeftButton); },
        [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [&] { dialog.close(); },
    };
    for (std::size_t way = 0; way < leaveWays.size(); ++way) {
        // A new spy for each round, so the expected count is 1 and does not add up over the
        // rounds.
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        // In the second round the skip box is already ticked, yet the dialog opens, because only a
        // first show can be accepted unseen.
        dialog.show();
        retype(w.port, QStringLiteral("9500"));
        QTest::mouseClick(w.skip, Qt::LeftButton);
        leaveWays[way]();
        EXPECT_EQ(rejected.count(), 1) << way;
        EXPECT_FALSE(dialog.isVisible()) << way;
        EXPECT_EQ(w.port->value(), 9000) << way;
        EXPECT_EQ(dialog.ethernetPort(), 9000) << way;
        // One click per round toggles the box and leaving does not undo it: ticked after round 0,
        // clear after round 1, ticked after round 2.
        EXPECT_EQ(w.skip->isChecked(), way % 2 == 0) << way;
    }
}

TEST_F(CommSelectDialog, PortsOutsideTheValidRangeCannotBeEntered) {
    ZRQVCommSelectDlg dialog;
    const Widgets w = widgetsOf(dialog);
    dialog.show();
    // One below the minimum and one above the maximum.
    for (const QString& typed : {QStringLiteral("1023"), QStringLiteral("65536")}) {
        retype(w.port, typed);
        // Commits the typed text. A spin box tolerates 1023 while typing, since a further digit
        // could make it valid, and corrects it here. The last digit of 65536 is refused as it is
        // typed.
        w.port->interpretText();
        EXPECT_GE(w.port->value(), 1024) << typed.toStdString();
        EXPECT_LE(w.port->value(), 65535) << typed.toStdString();
        EXPECT_NE(w.port->text(), typed);
    }
}

TEST_F(CommSelectDialog, SavedSkipBoxAcceptsTheFirstShowUnseenAndLaterRequestsShowIt) {
    // The stored order is the check state and then the port; 2 is the value of Qt::Checked.
    writeStoredValues(kCommSelectFile, {QStringLiteral("2"), QStringLiteral("9001")});
    ZRQVCommSelectDlg dialog;
    // The spy has to exist before show(), because the acceptance is signalled within that call.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ethernetPort(), 9001);
    // The unseen acceptance counts as the first show, which is why the next show() opens the
    // dialog although the box is still ticked.
    EXPECT_EQ(dialog.showState(), 1);

    // The operator asks for the dialog again from the main window: it shows, so the box can be
    // unticked.
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
    // The count stays at 1: showing the dialog again must not accept it a second time.
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_TRUE(dialog.isKeyCurrentSettingChecked());
}

TEST_F(CommSelectDialog, StateFileHoldsTheWidgetsAsTheyStoodWhenTheProgramEnded) {
    {
        ZRQVCommSelectDlg dialog;
        const Widgets w = widgetsOf(dialog);
        dialog.show();
        // Cancel does not undo this tick, so it reaches the file as 2.
        QTest::mouseClick(w.skip, Qt::LeftButton);
        QTest::mouseClick(w.cancel, Qt::LeftButton);
        dialog.show();
        retype(w.port, QStringLiteral("12345"));
        // Still being edited when the dialog goes.
    }
    // The port was typed but not confirmed and is stored nevertheless, because the dialog saves
    // what the widgets hold when it is destroyed.
    EXPECT_EQ(storedValues(kCommSelectFile),
              (QStringList{QStringLiteral("2"), QStringLiteral("12345")}));

    // A number other than 0 restores the box as ticked.
    writeStoredValues(kCommSelectFile, {QStringLiteral("1"), QStringLiteral("4000")});
    // The file was rewritten after the first dialog had gone; a living one would have overwritten
    // it with its own state on destruction.
    ZRQVCommSelectDlg restarted;
    EXPECT_TRUE(restarted.isKeyCurrentSettingChecked());
    EXPECT_EQ(widgetsOf(restarted).port->value(), 4000);
}

TEST_F(CommSelectDialog, SearchModeButtonOpensTheOwnedSearchModeDialog) {
    ZRQVCommSelectDlg dialog;
    const Widgets w = widgetsOf(dialog);
    dialog.show();
    ZRQVSearchModeDlg* searchMode = dialog.searchModeDlg();
    ASSERT_NE(searchMode, nullptr);
    // As a QObject child the search-mode dialog is deleted together with this dialog, so callers
    // must not delete it or keep the pointer longer.
    EXPECT_EQ(searchMode->parent(), &dialog);
    // Without a focus policy a click on the button leaves the keyboard focus where it was.
    EXPECT_EQ(w.searchMode->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(w.searchMode, Qt::LeftButton);
    EXPECT_TRUE(searchMode->isVisible());
}

TEST_F(CommSelectDialog, LanguageChangeRetranslatesTheDialog) {
    ZRQVCommSelectDlg dialog;
    const Widgets w = widgetsOf(dialog);
    // Switched while the dialog exists, so the texts must change in the widgets already looked up,
    // without building a new dialog.
    ASSERT_TRUE(AppLanguage::set(Language::English));
    EXPECT_EQ(w.confirm->text(), QStringLiteral("OK"));
    EXPECT_EQ(w.searchMode->text(), QStringLiteral("Search Mode"));
    // Proves the way back as well, and leaves Chinese set for whatever runs next in this process.
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
    EXPECT_EQ(w.confirm->text(), QStringLiteral("确定"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("通信端口设置"));
}

}  // namespace
