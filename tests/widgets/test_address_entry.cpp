/*
 * Checks two address editors from outside, an IPv4 entry of four octet fields and a MAC entry of
 * six hex pairs, through their setters, getters, signals and simulated key presses. Sub-fields are
 * looked up by object name, so those names are part of what is tested. Tests about typing and
 * focus share a fixture that puts the IP entry between two other focusable widgets in one active
 * window. The remaining tests build a lone widget and compare its text, return codes and bytes.
 * Within a test the widget keeps its state from step to step, so later expectations often depend
 * on earlier input.
 */
#include "KVIPAddrWidget.h"
#include "KVSpinBox.h"
#include "MACLineEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The index is 1-based, as in the object names. The search is recursive, so the frame between the
// widget and its fields does not matter; a missing name gives null.
QLineEdit* octetField(const KVIPAddrWidget& widget, int i) {
    return widget.findChild<QLineEdit*>(QStringLiteral("m_pLedtAddr%1").arg(i));
}

// Bytes as they lie in memory, first byte first.
QByteArray memoryBytes(quint32 value) {
    // The explicit length keeps zero bytes, and the array copies the data, so it outlives the
    // parameter.
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A window with a spin box before and a line edit after the address, to watch the focus chain.
class IpEntryWindow : public ::testing::Test {
  protected:
    // Keyboard focus needs an active window, hence the wait before any field is used. The widgets
    // are created and laid out in the order the focus should travel.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        before = new KVSpinBox;
        ip = new KVIPAddrWidget;
        after = new QLineEdit;
        layout->addWidget(before);
        layout->addWidget(ip);
        layout->addWidget(after);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (int i = 1; i <= 4; ++i) {
            fields[i] = octetField(*ip, i);
            ASSERT_NE(fields[i], nullptr);
        }
    }
    // The Tab reason makes a line edit select its whole text, which decides what the next key
    // replaces or deletes. A failed assertion here leaves only this helper; the calling test goes
    // on.
    void focus(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(widget->hasFocus());
    }
    // Owns the widgets below through Qt parenting; the raw pointers are valid as long as it lives.
    QWidget window;
    KVSpinBox* before = nullptr;
    KVIPAddrWidget* ip = nullptr;
    QLineEdit* after = nullptr;
    // Slot 0 stays null so that indices match the 1-based field names.
    QLineEdit* fields[5] = {};
};

}  // namespace

TEST(IpEntry, BuildsFourNamedOctetFieldsInAFrame) {
    KVIPAddrWidget ip;
    EXPECT_EQ(ip.text(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(ip.maximumSize(), QSize(200, 30));
    const QVector<QWidget*> edits = ip.editWidgets();
    ASSERT_EQ(edits.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(edits[i]->objectName(), QStringLiteral("m_pLedtAddr%1").arg(i + 1));
        EXPECT_EQ(edits[i], octetField(ip, i + 1));
    }
    const QFrame* frame = ip.findChild<QFrame*>(QStringLiteral("frameIP"));
    ASSERT_NE(frame, nullptr);
    // Only the beginning and the end of the style sheet are pinned; the rules in between may
    // change freely.
    EXPECT_TRUE(frame->styleSheet().startsWith(QStringLiteral(
        "QFrame#frameIP{border:1px solid #A6B5B8;border-radius:1px;background-color:#FFFFFF;}")));
    EXPECT_TRUE(frame->styleSheet().endsWith(QStringLiteral(
        "QLineEdit#m_pLedtAddr4{border-top-right-radius:1px;border-bottom-right-radius:1px;}")));
}

TEST(IpEntry, SetTextFillsFieldsAndAnnouncesEachChange) {
    KVIPAddrWidget ip;
    QSignalSpy changed(&ip, &KVIPAddrWidget::textChanged);
    ip.setText(QStringLiteral("192.168.1.10"));
    ASSERT_EQ(changed.count(), 4);
    // Each signal carries the whole address as it stands after one field changed: the first octet
    // is already 192 while the other three are still 0.
    EXPECT_EQ(changed.first().at(0).toString(), QStringLiteral("192.0.0.0"));
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("192.168.1.10"));

    struct Case {
        const char* input;
        const char* shown;
        int announcements;
    };
    const Case cases[] = {
        {"10.0", "10.0.1.10", 2},       // only the parts given
        {"1.2.3.4.5", "1.2.3.4", 4},    // a fifth part is ignored
        {"1.2.3.4", "1.2.3.4", 0},      // nothing changed, nothing announced
        {"1.2..4", "1.2..4", 1},        // an empty part empties its field
        {"300.x.3.4", "300.x.3.4", 3},  // no validation from code
    };
    for (const Case& c : cases) {
        changed.clear();
        ip.setText(c.input);
        EXPECT_EQ(ip.text(), QString(c.shown)) << c.input;
        EXPECT_EQ(changed.count(), c.announcements) << c.input;
    }
}

TEST(IpEntry, NetworkOrderAccessorRefusesWhatIsNoOctet) {
    KVIPAddrWidget ip;
    struct Case {
        const char* text;
        const char* bytes;  // in memory, hex; empty when refused
    };
    const Case cases[] = {
        {"192.168.1.10", "c0a8010a"},
        {"0.0.0.0", "00000000"},
        {"255.255.255.255", "ffffffff"},
        {"1.2..4", "01020004"},
        {"300.1.2.3", ""},
        {"1.2.256.4", ""},
        {"1.-1.2.3", ""},
        {"a.1.2.3", ""},
    };
    for (const Case& c : cases) {
        ip.setText(c.text);
        const std::optional<quint32> address = ip.networkOrderAddress();
        if (QByteArray(c.bytes).isEmpty()) {
            EXPECT_FALSE(address.has_value()) << c.text;
        } else {
            ASSERT_TRUE(address.has_value()) << c.text;
            EXPECT_EQ(memoryBytes(*address).toHex(), QByteArray(c.bytes)) << c.text;
        }
    }
}

TEST_F(IpEntryWindow, TypingHopsToTheNextFieldAfterAThreeDigitOctet) {
    // Four empty parts clear all four fields, so typing starts from nothing.
    ip->setText(QStringLiteral("..."));
    focus(fields[1]);
    QTest::keyClicks(fields[1], "19");
    EXPECT_TRUE(fields[1]->hasFocus());
    QTest::keyClick(fields[1], Qt::Key_2);
    EXPECT_EQ(fields[1]->text(), QStringLiteral("192"));
    EXPECT_TRUE(fields[2]->hasFocus());

    // 2 and 5 are accepted, but 256 would exceed 255, so the field stays at two digits and the
    // focus does not hop.
    QTest::keyClicks(fields[2], "256");
    EXPECT_EQ(fields[2]->text(), QStringLiteral("25")) << "the 6 is refused";
    EXPECT_TRUE(fields[2]->hasFocus());

    QTest::keyClick(fields[2], Qt::Key_Period);
    EXPECT_EQ(fields[2]->text(), QStringLiteral("25")) << "the dot is not inserted";
    EXPECT_TRUE(fields[3]->hasFocus());

    QTest::keyClicks(fields[3], "99");
    EXPECT_TRUE(fields[3]->hasFocus()) << "two digits do not hop";
    QTest::keyClick(fields[3], Qt::Key_Period);
    QTest::keyClicks(fields[4], "255");
    EXPECT_TRUE(after->hasFocus()) << "from the last octet the focus leaves the address";
    EXPECT_EQ(ip->text(), QStringLiteral("192.25.99.255"));
}

TEST_F(IpEntryWindow, BackspaceInANearlyEmptyFieldGoesBack) {
    // The second part is empty, which sets up the case of Backspace with nothing to delete.
    ip->setText(QStringLiteral("10..3.4"));
    focus(fields[2]);
    QTest::keyClick(fields[2], Qt::Key_Backspace);
    EXPECT_TRUE(fields[1]->hasFocus());
    EXPECT_EQ(fields[1]->text(), QStringLiteral("10")) << "the key stays with the empty field";

    focus(fields[3]);
    QTest::keyClick(fields[3], Qt::Key_Backspace);
    EXPECT_TRUE(fields[2]->hasFocus()) << "one character: deleted and back";
    EXPECT_EQ(fields[3]->text(), QString());

    fields[4]->setText(QStringLiteral("45"));
    focus(fields[4]);
    // Focusing by Tab selected "45"; moving the cursor to the end without marking drops that
    // selection. Otherwise Backspace would delete both digits instead of one.
    fields[4]->end(false);
    QTest::keyClick(fields[4], Qt::Key_Backspace);
    EXPECT_TRUE(fields[4]->hasFocus()) << "two characters: only deleted";
    EXPECT_EQ(fields[4]->text(), QStringLiteral("4"));
}

TEST_F(IpEntryWindow, AddressSetFromCodeLeavesTheFocusAlone) {
    // A value arriving from the device while the user edits a parameter must not end that
    // edit: a focus-out would commit the half-typed value.
    focus(before);
    QSignalSpy committed(before, &KVSpinBox::sigValueChanged);
    QTest::keyClicks(before, "7");
    // Every octet here has three digits, the length that moves the focus when typed, so a hop
    // triggered by any text change would show up.
    ip->setText(QStringLiteral("192.168.100.200"));
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(committed.count(), 0);

    focus(fields[1]);
    ip->setText(QStringLiteral("172.16.0.1"));
    EXPECT_TRUE(fields[1]->hasFocus()) << "not even from a field of the address itself";
    EXPECT_EQ(ip->text(), QStringLiteral("172.16.0.1"));
}

TEST(MacEntry, FormHasSixFieldsWithTheDocumentedLook) {
    MACLineEdit mac;
    EXPECT_EQ(mac.objectName(), QStringLiteral("MACLineEditClass"));
    EXPECT_EQ(mac.size(), QSize(430, 40));
    EXPECT_EQ(mac.windowTitle(), QStringLiteral("MACLineEdit"));
    // The form itself takes focus by click only, so Tab does not stop on it; the fields inside
    // accept both.
    EXPECT_EQ(mac.focusPolicy(), Qt::ClickFocus);
    for (int i = 1; i <= 6; ++i) {
        const auto* field = mac.findChild<QLineEdit*>(QStringLiteral("MAC_%1").arg(i));
        ASSERT_NE(field, nullptr) << i;
        EXPECT_EQ(field->font().family(), QStringLiteral("黑体"));
        EXPECT_EQ(field->font().pointSize(), 12);
        EXPECT_EQ(field->focusPolicy(), Qt::StrongFocus);
        // Masking tests the horizontal flag alone, whatever the vertical alignment is.
        EXPECT_TRUE(field->alignment() & Qt::AlignHCenter);
        EXPECT_NE(field->validator(), nullptr);
    }
    for (const char* line : {"line", "line_2", "line_3", "line_4", "line_5"}) {
        const auto* separator = mac.findChild<QFrame*>(line);
        ASSERT_NE(separator, nullptr) << line;
        EXPECT_EQ(separator->frameShape(), QFrame::HLine);
        EXPECT_EQ(separator->minimumWidth(), 10);
        EXPECT_EQ(separator->maximumWidth(), 10);
    }
}

TEST(MacEntry, TextRoundTripsAndRefusals) {
    MACLineEdit mac;
    // Twelve digits are split into pairs, so the second field receives "a0".
    EXPECT_EQ(mac.setText(QStringLiteral("00a0b1c2d3e4")), 0);
    EXPECT_EQ(mac.text(), QStringLiteral("00a0b1c2d3e4"));
    EXPECT_EQ(mac.findChild<QLineEdit*>(QStringLiteral("MAC_2"))->text(), QStringLiteral("a0"));
    unsigned char bytes[6] = {};
    ASSERT_EQ(mac.getMacAddress(bytes, 6), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 6).toHex(), QByteArray("00a0b1c2d3e4"));

    struct Case {
        const char* text;
        int result;
    };
    // A wrong length gives -1, a wrong character in a text of the right length -2. "00:a0:b1:c2:"
    // is exactly twelve characters long, so its colons are what get it refused. No refusal may
    // leave a partly written address.
    const Case refused[] = {
        {"00A0B1C2D3E4", -2}, {"00a0b1c2d3eg", -2},  {"00:a0:b1:c2:", -2},
        {"00a0b1c2d3e", -1},  {"00a0b1c2d3e45", -1}, {"", -1},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(mac.setText(c.text), c.result) << c.text;
        EXPECT_EQ(mac.text(), QStringLiteral("00a0b1c2d3e4")) << "unchanged by " << c.text;
    }
}

TEST(MacEntry, BytesInAndOut) {
    MACLineEdit mac;
    const unsigned char bytes[6] = {0x00, 0x1A, 0xFF, 0x02, 0x30, 0x4B};
    EXPECT_EQ(mac.setMacAddress(bytes, 6), 0);
    // Bytes become lower-case pairs with leading zeros kept: 0x1A is "1a" and 0x02 is "02".
    EXPECT_EQ(mac.text(), QStringLiteral("001aff02304b"));
    EXPECT_EQ(mac.setMacAddress(bytes, 5), -1);
    EXPECT_EQ(mac.setMacAddress(nullptr, 6), -1);
    EXPECT_EQ(mac.text(), QStringLiteral("001aff02304b"));

    unsigned char out[6];
    // The fill value differs from the first address byte, 0x00, so a write to the start of the
    // buffer by a refused call would be noticed.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(mac.getMacAddress(out, 5), -1);
    EXPECT_EQ(mac.getMacAddress(nullptr, 6), -1);
    EXPECT_EQ(out[0], 0xEE) << "buffer untouched";
    mac.findChild<QLineEdit*>(QStringLiteral("MAC_6"))->clear();
    EXPECT_EQ(mac.getMacAddress(out, 6), -1) << "ten digits are not an address";
    EXPECT_EQ(out[0], 0xEE);
}

TEST(MacEntry, FieldsAcceptOnlyTwoLowerCaseHexDigits) {
    MACLineEdit mac;
    mac.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mac));
    auto* field = mac.findChild<QLineEdit*>(QStringLiteral("MAC_1"));
    field->setFocus();
    // A, z and G are refused, 9 and f fill the field, and the 3 no longer fits.
    QTest::keyClicks(field, "AzG9f3");
    EXPECT_EQ(field->text(), QStringLiteral("9f"));
}

TEST(MacEntry, RandomAddressIsNotTheSameInEveryRun) {
    // The C library's generator at its default seed gives the same bytes in every run; the
    // proposal must not follow it.
    std::srand(1);
    QString defaultSeedText = QStringLiteral("0000");
    for (int i = 0; i < 4; ++i) {
        // Padding to two digits keeps the byte boundaries: 5 becomes "05".
        defaultSeedText += QStringLiteral("%1").arg(std::rand() & 0xFF, 2, 16, QLatin1Char('0'));
    }
    // Seeding again rewinds the generator, so a widget drawing its four bytes from it in the same
    // way would reproduce the text built above.
    std::srand(1);
    MACLineEdit mac;
    mac.setRandomMac();
    EXPECT_NE(mac.text(), defaultSeedText);
}

TEST(MacEntry, RandomAddressStartsWithTwoZeroBytes) {
    MACLineEdit mac;
    for (int i = 0; i < 20; ++i) {
        mac.setRandomMac();
        const QString text = mac.text();
        // Twelve characters prove that small random bytes keep their leading zero; one unpadded
        // byte would shorten the text.
        ASSERT_EQ(text.size(), 12);
        EXPECT_TRUE(text.startsWith(QStringLiteral("0000"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^0-9a-f]"))));
    }
}
