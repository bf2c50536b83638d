// Widget-state files: the bytes of both forms for a form holding every widget kind, round
// trips, damaged files, and snapshots for rolling a dialog back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDataStream>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

#include <memory>

#include "KVComboBox.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVDoubleSpinBox.h"
#include "KVIPAddrWidget.h"
#include "KVSpinBox.h"
#include "KVWidgetSnapShot.h"
#include "KVWidgetSnapShotBinary.h"
#include "KVWidgetStateReserve.h"
#include "KVWidgetStateReserveBinary.h"
#include "SwitchButton.h"
#include "TemporaryWorkingDirectory.h"

namespace {

// This sequence follows every value in the text form, the last one included, so a file of n values
// splits into n + 1 parts. Both newlines belong to the divider, not to the values beside it.
const QByteArray kDivider = "\n@-----TheDivider-----@\n";

// QDataStream's string encoding written out independently: big-endian byte count, UTF-16BE.
QByteArray stringBytes(const QString& text) {
    // A null string is a count of all ones with nothing after it, which keeps it apart from an
    // empty string, whose count is zero.
    if (text.isNull()) {
        return QByteArray::fromHex("ffffffff");
    }
    QByteArray bytes;
    // The count is in bytes, not characters: "ab" gives 4, followed by 00 61 00 62.
    const quint32 count = static_cast<quint32>(text.size() * 2);
    // Shifting by 24, 16, 8 and 0 puts the highest byte first whatever the byte order of the
    // machine.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((count >> shift) & 0xFF));
    }
    // Each QChar is one UTF-16 unit, so a character outside the basic plane comes out as two
    // units, in step with size() * 2 above.
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() >> 8));
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}

// The parent owns the widget. The object name matters as much as the class, because the stores use
// it to decide whether and how a widget has a value.
template <class W>
W* named(QWidget* parent, const char* name) {
    auto* widget = new W(parent);
    widget->setObjectName(name);
    return widget;
}

// A dialog's worth of inputs: every kind the state files know, plus names they must skip.
struct Form {
    // All widgets hang below root, directly or through a page or composite widget, so the form
    // needs no destructor of its own.
    Form() {
        lineEdit = named<QLineEdit>(&root, "m_pLedtName");
        textEdit = named<QTextEdit>(&root, "m_pTedtNote");
        combo = named<KVComboBox>(&root, "m_pCbxMode");
        combo->addItems({"a", "b", "c", "d"});
        spin = named<KVSpinBox>(&root, "m_pSbxCount");
        // The range has to be set before fill(): a stock QSpinBox covers 0 to 99 and would clamp
        // -42 to 0.
        spin->setRange(-1000, 1000);
        doubleSpinBySbx = named<KVDoubleSpinBox>(&root, "m_pSbxGain");
        doubleSpinBySbx->setRange(-100, 100);
        doubleSpin = named<KVDoubleSpinBox>(&root, "m_pDsbxFrequency");
        // Wide enough for 1234567.8, which a stock range ending at 99.99 would clamp; one decimal
        // is just what that number needs.
        doubleSpin->setRange(0, 1e9);
        doubleSpin->setDecimals(1);
        check = named<QCheckBox>(&root, "m_pKbxEnable");
        tabs = named<QTabWidget>(&root, "m_pTwPages");
        // Three pages make index 2, which fill() selects, the last valid one. The tab widget takes
        // ownership of each page.
        for (int i = 0; i < 3; ++i)
            tabs->addTab(new QWidget, QString::number(i));
        stack = named<QStackedWidget>(&root, "m_pStkPages");
        for (int i = 0; i < 2; ++i)
            stack->addWidget(new QWidget);
        // The address widget gets no object name here; all() registers its inner edits instead,
        // one for each part of the address.
        address = new KVIPAddrWidget(&root);
        label = named<QLabel>(&root, "labelNothing");
        // Has a combo box's name but is a line edit, so name and class disagree and it must yield
        // no value.
        wrongClass = named<QLineEdit>(&root, "m_pCbxNotACombo");
        // Contains the tab widget prefix, but not at the start of the name, so it must not be
        // taken for a stored tab widget.
        tabsInside = named<QTabWidget>(&root, "xm_pTwInside");
        tabsInside->addTab(new QWidget, "0");
        tabsInside->addTab(new QWidget, "1");
        switchButton = named<SwitchButton>(&root, "m_pSbtnLaser");
        slider = named<KVDoubleIndicatorSlider>(&root, "m_pDiswROIRange");
    }

    // The order is part of the contract: files hold no widget names, so the value at position i
    // belongs to the widget at position i. Nine inputs, four address edits and five widgets
    // without a value make 18, matching kFilledValues entry by entry.
    QList<QWidget*> all() const {
        QList<QWidget*> widgets{lineEdit,   textEdit, combo, spin, doubleSpinBySbx,
                                doubleSpin, check,    tabs,  stack};
        for (QWidget* edit : address->editWidgets())
            widgets.append(edit);
        widgets << label << wrongClass << tabsInside << switchButton << slider;
        return widgets;
    }

    // Sets values that show up clearly in the files: a negative number, a line break with
    // non-Latin text, and 1234567.8, which has more digits than the stored text keeps.
    void fill() {
        lineEdit->setText("ab");
        textEdit->setPlainText("标定\nline 2");
        combo->setCurrentIndex(3);
        spin->setValue(-42);
        doubleSpinBySbx->setValue(2.5);
        doubleSpin->setValue(1234567.8);
        check->setChecked(true);
        tabs->setCurrentIndex(2);
        stack->setCurrentIndex(1);
        address->setText("192.168.1.10");
        wrongClass->setText("ignored");
        tabsInside->setCurrentIndex(1);
    }

    // Moves every stored input away from its filled value, so a later match can only come from a
    // restore. wrongClass and tabsInside are left as filled, which lets a test see that restoring
    // does not touch them.
    void scramble() {
        lineEdit->setText("zz");
        textEdit->setPlainText("other");
        combo->setCurrentIndex(0);
        spin->setValue(7);
        doubleSpinBySbx->setValue(-1);
        doubleSpin->setValue(5);
        check->setChecked(false);
        tabs->setCurrentIndex(0);
        stack->setCurrentIndex(0);
        address->setText("10.0.0.1");
    }

    QWidget root;
    QLineEdit* lineEdit;
    QTextEdit* textEdit;
    KVComboBox* combo;
    KVSpinBox* spin;
    KVDoubleSpinBox* doubleSpinBySbx;
    KVDoubleSpinBox* doubleSpin;
    QCheckBox* check;
    QTabWidget* tabs;
    QStackedWidget* stack;
    KVIPAddrWidget* address;
    QLabel* label;
    QLineEdit* wrongClass;
    QTabWidget* tabsInside;
    SwitchButton* switchButton;
    KVDoubleIndicatorSlider* slider;
};

// The values of a filled form, in registration order; null for widgets that have none.
const QStringList kFilledValues{
    "ab",  "标定\nline 2", "3", "-42", "2.5",     "1.23457e+06", "2",       "2",       "1",
    "192", "168",          "1", "10",  QString(), QString(),     QString(), QString(), QString()};

// gtest builds a new fixture for each test, so each starts with its own directory object. A failed
// assertion in SetUp keeps the test body from running.
class WidgetStateTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    TemporaryWorkingDirectory m_dir;
};

}  // namespace

TEST_F(WidgetStateTest, ValueTextFollowsTheNameRules) {
    Form form;
    form.fill();
    KVWidgetStateReserve store;
    store.addWidgets(form.all());
    const QStringList states = store.collectStates();
    EXPECT_EQ(states, kFilledValues);
    // Positions 0 to 12 are the nine inputs and four address parts. The null check is needed
    // besides the list comparison because QString treats null and empty as equal.
    for (int i = 13; i < states.size(); ++i) {
        EXPECT_TRUE(states[i].isNull()) << i;
    }
    // The check box's partial state is its own number.
    form.check->setTristate(true);
    // Qt numbers the states 0, 1 and 2, so a partly checked box gives "1" while the checked box in
    // kFilledValues gives "2".
    form.check->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(store.valueText(form.check), "1");
    EXPECT_TRUE(store.valueText(nullptr).isNull());
}

// A registered window keeps its size, place and maximised state once it was shown or placed;
// one that never was has only its form's size, which is not the operator's choice.
TEST_F(WidgetStateTest, AWindowKeepsItsGeometryOnceShownOrPlaced) {
    QWidget window;
    // Only a size is set here, no position, and the window is not shown, so it does not yet count
    // as placed.
    window.resize(400, 300);
    KVWidgetStateReserveBinary store;
    store.setFilePath("cfg/window.wsr");
    store.addWidgets({&window});
    EXPECT_TRUE(store.valueText(&window).isNull());

    // Setting a position along with the size counts as placing the window, even though it is still
    // hidden.
    window.setGeometry(40, 50, 420, 310);
    const QString placed = store.valueText(&window);
    ASSERT_FALSE(placed.isEmpty());
    ASSERT_TRUE(store.save());

    QWidget next;
    // Starts from the old size, so 420 x 310 below can only come from the file.
    next.resize(400, 300);
    KVWidgetStateReserveBinary nextStore;
    nextStore.setFilePath("cfg/window.wsr");
    nextStore.addWidgets({&next});
    ASSERT_TRUE(nextStore.restore());
    EXPECT_EQ(next.size(), QSize(420, 310));
    // An empty value (a file written before the window was shown) leaves the window alone.
    nextStore.applyState(&next, QString());
    EXPECT_EQ(next.size(), QSize(420, 310));
}

TEST_F(WidgetStateTest, BinaryFileBytes) {
    {
        QLineEdit edit;
        edit.setObjectName("m_pLedtAddr");
        edit.setText("ab");
        KVWidgetStateReserveBinary store;
        store.setFilePath("cfg/one.wsr");
        store.addWidgets({&edit});
        ASSERT_TRUE(store.save());
        // The smallest file spelled out, without the stringBytes helper: four signature bytes, the
        // byte count 4, then "ab" in UTF-16. It holds neither a widget name nor a number of
        // values.
        EXPECT_EQ(TemporaryWorkingDirectory::read("cfg/one.wsr").toHex(' '),
                  QByteArray("ca fe ba be 00 00 00 04 00 61 00 62"));
    }
    Form form;
    form.fill();
    KVWidgetStateReserveBinary store;
    store.setFilePath("./cfg/mainwindowWidgetSetting.wsr");
    store.addWidgets(form.all());
    ASSERT_TRUE(store.save());
    // After the signature the 18 values follow back to back. Widgets without a value still take
    // their place, each as ffffffff, which keeps later positions aligned.
    QByteArray expected = QByteArray::fromHex("cafebabe");
    for (const QString& value : kFilledValues)
        expected += stringBytes(value);
    EXPECT_EQ(TemporaryWorkingDirectory::read("cfg/mainwindowWidgetSetting.wsr").toHex(),
              expected.toHex());
}

TEST_F(WidgetStateTest, TextFileBytes) {
    Form form;
    form.fill();
    KVWidgetSnapShot store;
    store.setFilePath("./cfg/precisionDlg.wsr");
    store.addWidgets(form.all());
    ASSERT_TRUE(store.save());
    QByteArray expected;
    // A null value adds no bytes of its own, only the divider, so the text form cannot tell null
    // from empty.
    for (const QString& value : kFilledValues)
        expected += value.toUtf8() + kDivider;
    EXPECT_EQ(TemporaryWorkingDirectory::read("cfg/precisionDlg.wsr"), expected);
    // Read back: one part more than values, the empty one after the last divider.
    QStringList parts = store.readStates();
    // 18 values mean 18 dividers and therefore 19 parts.
    ASSERT_EQ(parts.size(), kFilledValues.size() + 1);
    EXPECT_EQ(parts.takeLast(), "");
    for (int i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i], kFilledValues[i].isNull() ? "" : kFilledValues[i]) << i;
    }
}

TEST_F(WidgetStateTest, BothFormsRoundTrip) {
    std::unique_ptr<KVWidgetStateReserve> text = std::make_unique<KVWidgetStateReserve>();
    auto binary = std::make_unique<KVWidgetStateReserveBinary>();
    text->setFilePath("cfg/text.wsr");
    binary->setFilePath("cfg/binary.wsr");
    // Round 0 saves and restores the text form, round 1 the binary one, each with a new Form.
    for (int round = 0; round < 2; ++round) {
        Form form;
        form.fill();
        if (round == 0) {
            text->addWidgets(form.all());
            ASSERT_TRUE(text->save());
        } else {
            binary->addWidgets(form.all());
            ASSERT_TRUE(binary->save());
        }
        // Comes after saving and before restoring; without it the checks would pass even if
        // restore() did nothing.
        form.scramble();
        // Through the base class: readStates is the form's own.
        KVWidgetStateReserve& store = round == 0 ? *text : *binary;
        ASSERT_TRUE(store.restore()) << round;
        EXPECT_EQ(form.lineEdit->text(), "ab");
        EXPECT_EQ(form.textEdit->toPlainText(), "标定\nline 2");
        EXPECT_EQ(form.combo->currentIndex(), 3);
        EXPECT_EQ(form.spin->value(), -42);
        EXPECT_DOUBLE_EQ(form.doubleSpinBySbx->value(), 2.5);
        // 1234567.8 is stored as "1.23457e+06", which reads back as 1234570.
        EXPECT_DOUBLE_EQ(form.doubleSpin->value(), 1234570.0);  // six significant digits
        EXPECT_TRUE(form.check->isChecked());
        EXPECT_EQ(form.tabs->currentIndex(), 2);
        EXPECT_EQ(form.stack->currentIndex(), 1);
        EXPECT_EQ(form.address->text(), "192.168.1.10");
        EXPECT_EQ(form.wrongClass->text(), "ignored");
        EXPECT_EQ(form.tabsInside->currentIndex(), 1);
        // Replaces the store that still lists this round's widgets before the Form that owns them
        // is destroyed.
        text = std::make_unique<KVWidgetStateReserve>();
        text->setFilePath("cfg/text.wsr");
    }
}

TEST_F(WidgetStateTest, AppliedTextsParseLikeTheDialogsExpect) {
    struct Case {
        QString text;
        int spin;      // spin box from 5, range -1000..1000
        bool checked;  // check box from checked
        int combo;     // combo box of four items from index 2
    };
    // Each text goes to all three widgets. For "12.9" the spin box truncates to 12, while the
    // integer readers get 0, so the check box clears and the combo box moves from 2 to 0. For "17"
    // the check box stays checked because the number is not zero, and the combo box stays at 2
    // because its last index is 3.
    const Case cases[] = {
        // Spin boxes read a floating-point number and truncate it toward zero; check boxes
        // and combo boxes read an integer, which a fraction is not (so 0).
        {"12.9", 12, false, 0}, {"-12.9", -12, false, 0},
        {"abc", 0, false, 0},   {"1", 1, true, 1},         // a stored partial state checks the box
        {"2", 2, true, 2},      {"1e20", 1000, false, 0},  // beyond int: clamped, no overflow
        {"17", 17, true, 2},                               // an index past the list is ignored
        {"-1", -1, true, 2},                               // so is -1
    };
    for (const Case& c : cases) {
        Form form;
        // The starting values differ from what unreadable text produces, so a widget set to 0 can
        // be told from one left alone.
        form.spin->setValue(5);
        form.check->setChecked(true);
        form.combo->setCurrentIndex(2);
        // The spy is created after the index is set to 2, so it counts only what applyState
        // causes.
        QSignalSpy comboChanged(form.combo, qOverload<int>(&QComboBox::currentIndexChanged));
        KVWidgetStateReserve store;
        // applyState works on the widget it is handed; nothing has been registered with this
        // store.
        store.applyState(form.spin, c.text);
        store.applyState(form.check, c.text);
        store.applyState(form.combo, c.text);
        const std::string what = c.text.toStdString();
        EXPECT_EQ(form.spin->value(), c.spin) << what;
        EXPECT_EQ(form.check->isChecked(), c.checked) << what;
        EXPECT_EQ(form.combo->currentIndex(), c.combo) << what;
        // An expected index of 2 means the combo box did not move, and then no signal may fire;
        // any other result is exactly one change.
        EXPECT_EQ(comboChanged.count(), c.combo == 2 ? 0 : 1) << what;
    }
}

TEST_F(WidgetStateTest, RestoringFiresTheWidgetsOwnChangeSignals) {
    Form form;
    form.fill();
    KVWidgetStateReserveBinary store;
    store.setFilePath("cfg/signals.wsr");
    store.addWidgets(form.all());
    ASSERT_TRUE(store.save());
    // Qt emits valueChanged only for a real change, so the spin box must leave -42 before the
    // restore. The spies come afterwards so that the step to 7 is not counted.
    form.scramble();
    QSignalSpy spinChanged(form.spin, qOverload<int>(&QSpinBox::valueChanged));
    QSignalSpy edited(form.spin, &KVSpinBox::sigValueChanged);
    ASSERT_TRUE(store.restore());
    EXPECT_EQ(spinChanged.count(), 1);
    EXPECT_EQ(edited.count(), 0);  // not an operator's edit
}

TEST_F(WidgetStateTest, DamagedBinaryFilesRestoreNothingAndBreakNothing) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The case with another signature differs from the right one in its last bit and carries a
    // well-formed string, so only the signature can be the reason for refusal. A correct signature
    // with no values behind it also counts as nothing to restore.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"signature only", QByteArray::fromHex("cafebabe")},
        {"short signature", QByteArray::fromHex("cafeba")},
        {"other signature", QByteArray::fromHex("cafebabf") + stringBytes("zz")},
        {"text file", QByteArray("zz") + kDivider},
    };
    for (const Case& c : cases) {
        Form form;
        form.fill();
        ASSERT_TRUE(TemporaryWorkingDirectory::write("cfg/damaged.wsr", c.bytes));
        KVWidgetStateReserveBinary store;
        store.setFilePath("cfg/damaged.wsr");
        store.addWidgets(form.all());
        EXPECT_TRUE(store.readStates().isEmpty()) << c.what;
        EXPECT_FALSE(store.restore()) << c.what;
        // The form must still hold every filled value: a refused file may not be applied in part.
        EXPECT_EQ(store.collectStates(), kFilledValues) << c.what;
    }
    // A missing file and a store that was given no path both make restore() return false.
    KVWidgetStateReserveBinary noFile;
    noFile.setFilePath("cfg/absent.wsr");
    EXPECT_FALSE(noFile.restore());
    KVWidgetStateReserveBinary noPath;
    EXPECT_FALSE(noPath.restore());
}

TEST_F(WidgetStateTest, CutShortBinaryFilesKeepWhatCameBefore) {
    const QByteArray header = QByteArray::fromHex("cafebabe");
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList states;
    };
    // In the first case "xyz" takes 4 + 6 bytes and only 7 are kept, so its text is incomplete. An
    // incomplete or impossible string yields one empty value and ends the reading; an odd count is
    // impossible because each unit takes two bytes. A null string is no damage, so the "1" after
    // it is still read.
    const Case cases[] = {
        {"last string cut", header + stringBytes("ab") + stringBytes("xyz").left(7), {"ab", ""}},
        {"count beyond the file",
         header + stringBytes("ab") + QByteArray::fromHex("7ffffffe0041"),
         {"ab", ""}},
        {"odd count",
         header + stringBytes("ab") + QByteArray::fromHex("000000030041004200"),
         {"ab", ""}},
        {"null value", header + stringBytes(QString()) + stringBytes("1"), {QString(), "1"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TemporaryWorkingDirectory::write("cfg/cut.wsr", c.bytes));
        // No widgets are registered: readStates() depends on the file alone.
        KVWidgetStateReserveBinary store;
        store.setFilePath("cfg/cut.wsr");
        EXPECT_EQ(store.readStates(), c.states) << c.what;
    }
    // Random bytes after a valid signature: reading always ends.
    QRandomGenerator random(7);
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes = header;
        const int length = static_cast<int>(random.bounded(64));
        for (int b = 0; b < length; ++b)
            bytes.append(static_cast<char>(random.bounded(256)));
        ASSERT_TRUE(TemporaryWorkingDirectory::write("cfg/random.wsr", bytes));
        Form form;
        KVWidgetStateReserveBinary store;
        store.setFilePath("cfg/random.wsr");
        store.addWidgets(form.all());
        // The result is left unchecked because random bytes may or may not decode to values; the
        // point is that the call returns.
        store.restore();
    }
}

TEST_F(WidgetStateTest, TextFormEdgeCases) {
    Form form;
    form.fill();
    KVWidgetStateReserve store;
    store.setFilePath("cfg/text-edges.wsr");
    // This order fixes the traces below: first value to the line edit, second to the combo box,
    // third to the spin box.
    store.addWidgets({form.lineEdit, form.combo, form.spin});

    // An existing empty file gives one empty value: the line edit is cleared, the combo goes to
    // index 0, the spin box keeps its value.
    ASSERT_TRUE(TemporaryWorkingDirectory::write("cfg/text-edges.wsr", QByteArray()));
    EXPECT_EQ(store.readStates(), QStringList{""});
    // One value is enough for success here, whereas an empty file in the binary form makes
    // restore() return false.
    EXPECT_TRUE(store.restore());
    EXPECT_EQ(form.lineEdit->text(), "");
    EXPECT_EQ(form.spin->value(), -42);

    // A line edit holding the divider shifts every later value.
    form.lineEdit->setText("x" + QString::fromLatin1(kDivider) + "1");
    form.combo->setCurrentIndex(3);
    form.spin->setValue(9);
    // The file now splits into "x", "1", "3", "9" and a final empty part. The combo box therefore
    // gets "1", the spin box gets the combo box's "3", and "9" reaches no widget.
    ASSERT_TRUE(store.save());
    form.spin->setValue(0);
    ASSERT_TRUE(store.restore());
    EXPECT_EQ(form.lineEdit->text(), "x");
    EXPECT_EQ(form.combo->currentIndex(), 1);
    EXPECT_EQ(form.spin->value(), 3);

    // Fewer values than widgets: the rest keep theirs.
    ASSERT_TRUE(TemporaryWorkingDirectory::write("cfg/text-edges.wsr", "only" + kDivider));
    // The file has two parts, "only" and the empty one, for three widgets, so the spin box must
    // still show this 8 afterwards.
    form.spin->setValue(8);
    EXPECT_TRUE(store.restore());
    EXPECT_EQ(form.lineEdit->text(), "only");
    EXPECT_EQ(form.combo->currentIndex(), 0);  // the empty part after the divider
    EXPECT_EQ(form.spin->value(), 8);
}

TEST_F(WidgetStateTest, TextFormReadsPastANulCharacter) {
    // Qt 5 decodes a byte array as UTF-8 only up to its first zero byte: a value holding U+0000
    // (restored from a binary file, or a damaged file) must not take every later value with it.
    Form form;
    form.fill();
    KVWidgetStateReserve store;
    store.setFilePath("cfg/text-nul.wsr");
    store.addWidgets({form.lineEdit, form.combo, form.spin});
    form.lineEdit->setText(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    ASSERT_TRUE(store.save());
    // All three values survive, and the fourth, empty part comes from the divider after the last
    // one.
    EXPECT_EQ(store.readStates(),
              (QStringList{QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "3", "-42", ""}));

    ASSERT_TRUE(TemporaryWorkingDirectory::write(
        "cfg/text-nul.wsr", QByteArray("x\0y", 3) + kDivider + "2" + kDivider));
    // Moved off 2 first, so index 2 below shows that the value behind the zero byte was read.
    form.combo->setCurrentIndex(0);
    EXPECT_TRUE(store.restore());
    EXPECT_EQ(form.combo->currentIndex(), 2);
}

TEST_F(WidgetStateTest, SavingWithoutWidgetsLeavesTheFileAlone) {
    ASSERT_TRUE(TemporaryWorkingDirectory::write("cfg/keep.wsr", "old"));
    KVWidgetStateReserveBinary binary;
    binary.setFilePath("cfg/keep.wsr");
    // With no widgets there is nothing to store, so save() returns false and the existing content
    // must stay.
    EXPECT_FALSE(binary.save());
    KVWidgetStateReserve text;
    text.setFilePath("cfg/keep.wsr");
    EXPECT_FALSE(text.save());
    EXPECT_EQ(TemporaryWorkingDirectory::read("cfg/keep.wsr"), QByteArray("old"));

    // A folder that cannot be made: save fails and reports it.
    ASSERT_TRUE(TemporaryWorkingDirectory::write("blocked", "x"));
    // "blocked" is an ordinary file, so no folder of that name can be created. A widget is
    // registered this time, so the failure cannot come from an empty list.
    QLineEdit edit;
    edit.setObjectName("m_pLedtA");
    binary.setFilePath("blocked/state.wsr");
    binary.addWidgets({&edit});
    EXPECT_FALSE(binary.save());
}

TEST_F(WidgetStateTest, SnapshotsRollADialogBack) {
    for (int form_kind = 0; form_kind < 2; ++form_kind) {
        Form form;
        form.fill();
        KVWidgetSnapShot text;
        KVWidgetSnapShotBinary binary;
        text.addWidgets(form.all());
        binary.addWidgets(form.all());
        // The snapshot is a plain list that the caller fills from collectStates() and later hands
        // back to applyStates(); no file takes part.
        QStringList& snapshot = form_kind == 0 ? text.snapshot : binary.snapshot;
        EXPECT_TRUE(snapshot.isEmpty());
        snapshot = form_kind == 0 ? text.collectStates() : binary.collectStates();  // shown
        form.scramble();                                                            // edited
        if (form_kind == 0) {
            text.applyStates(snapshot);  // cancelled
        } else {
            binary.applyStates(snapshot);
        }
        // A separate store reads the form back, so the check does not rely on the objects that did
        // the rollback.
        KVWidgetStateReserve probe;
        probe.addWidgets(form.all());
        QStringList expected = kFilledValues;
        // The spin box now holds 1234570 instead of 1234567.8, but both print the same six
        // significant digits, so the texts still agree.
        expected[5] = "1.23457e+06";
        EXPECT_EQ(probe.collectStates(), expected) << form_kind;
        // A store without a file still snapshots; it just has nothing to read.
        EXPECT_FALSE(binary.restore());
    }
}

TEST_F(WidgetStateTest, DeletedWidgetIsSkipped) {
    KVWidgetStateReserveBinary store;
    store.setFilePath("cfg/deleted.wsr");
    // Created without a parent so that the test can delete it while the store still lists it.
    auto* edit = new QLineEdit;
    edit->setObjectName("m_pLedtGone");
    QLineEdit kept;
    kept.setObjectName("m_pLedtKept");
    kept.setText("k");
    store.addWidgets({edit, &kept});
    delete edit;
    // The deleted widget keeps its position as a null value. If it were dropped, "k" would move to
    // the first place and the positions in the file would no longer match.
    EXPECT_EQ(store.collectStates(), (QStringList{QString(), "k"}));
    ASSERT_TRUE(store.save());
    kept.setText("");
    // The first value has no widget left and is skipped; the second still reaches the kept line
    // edit.
    EXPECT_TRUE(store.restore());
    EXPECT_EQ(kept.text(), "k");
}
