/*
 * Fills a form with the library's widgets, each set to a value that shows its look, and saves a
 * picture of the window as widgets.png. On the way it checks that changing the port marks the
 * apply button and that a pixel of the switched-on button has the right colour in the picture.
 */
#include "KVComboBox.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVDoubleSpinBox.h"
#include "KVIPAddrWidget.h"
#include "KVSpinBox.h"
#include "KVWidgetStateObserver.h"
#include "MACLineEdit.h"
#include "SwitchButton.h"

#include <gtest/gtest.h>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Renders every widget of the library into one image for a person to look at; the checks here
// only make sure the image was drawn and written.
TEST(WidgetGallery, RendersEveryWidgetToAnImage) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("kvwidgets"));
    auto* form = new QFormLayout(&window);

    // Created without a parent, like the other fields; addRow hands them to the window, which
    // deletes them.
    auto* port = new KVSpinBox;
    // The observer below goes by this name; without it the port change would not mark the button.
    port->setObjectName(QStringLiteral("m_pSbxLocalPort"));
    port->setRange(1024, 65535);
    port->setValue(8002);
    port->setToolTip(port->rangeTip());
    form->addRow(QStringLiteral("本地端口"), port);

    auto* exposure = new KVDoubleSpinBox;
    exposure->setRange(0, 1000);
    exposure->setSuffix(QStringLiteral(" us"));
    exposure->setValue(62.5);
    form->addRow(QStringLiteral("曝光时间"), exposure);

    auto* mode = new KVComboBox;
    mode->addItems({QStringLiteral("距离"), QStringLiteral("厚度")});
    form->addRow(QStringLiteral("测量模式"), mode);

    auto* on = new SwitchButton;
    // No slide can then be under way when the picture is taken.
    on->setAnimation(false);
    on->setChecked(true);
    on->setFixedSize(70, 26);
    form->addRow(QStringLiteral("激光"), on);
    auto* off = new SwitchButton;
    off->setFixedSize(70, 26);
    form->addRow(QStringLiteral("抗干扰"), off);

    auto* roi = new KVDoubleIndicatorSlider;
    roi->setRange(0, 1023);
    roi->setMinimumDistance(101);
    roi->setUpperValue(900);
    roi->setLowerValue(200);
    roi->setMinimumSize(300, 20);
    form->addRow(QStringLiteral("像素区域"), roi);
    auto* disabled = new KVDoubleIndicatorSlider(Qt::Horizontal, 1);
    disabled->setUpperValue(100);
    disabled->setLowerValue(60);
    disabled->setMinimumSize(300, 20);
    disabled->setEnabled(false);
    form->addRow(QStringLiteral("禁用"), disabled);

    auto* ip = new KVIPAddrWidget;
    ip->setText(QStringLiteral("192.168.1.10"));
    ip->setMinimumHeight(25);
    form->addRow(QStringLiteral("IP地址"), ip);

    auto* mac = new MACLineEdit;
    mac->setText(QStringLiteral("001aff02304b"));
    form->addRow(QStringLiteral("MAC地址"), mac);

    auto* apply = new QPushButton(QStringLiteral("应用"));
    form->addRow(QString(), apply);
    KVWidgetStateObserver observer(apply, {port});
    // The value must differ from the 8002 set earlier, or no change is signalled. That earlier
    // call came before the observer existed and left no mark.
    port->setValue(8003);

    window.resize(520, 460);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(apply->text(), QStringLiteral("应用*"));

    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The macro must be a string literal for the two parts to join. The suffix selects the PNG
    // format, and the directory has to exist because save() does not create it.
    const QString path = QStringLiteral(KV_TEST_OUTPUT_DIR "/widgets.png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // Given in the switch's own coordinates and mapped to the window. The switch is 70 by 26, so
    // its knob starts at 70 - 26 = 44 and x 5 shows the track.
    const QPoint track = on->mapTo(&window, QPoint(5, 13));
    EXPECT_EQ(image.pixelColor(track), QColor(0, 255, 0)) << "the switch is drawn in place";
}
