/*
 * Marks missing readings in two ways: a value box is set to its minimum, which reads as text only
 * once prepare has run, and a plot gets one text item that is toggled, never rebuilt. Nothing here
 * replots, so callers do.
 */
#include "NoDataNote.h"

#include <QDoubleSpinBox>
#include <QEvent>

#include "qcustomplot.h"

QString NoDataNote::text() {
    return QStringLiteral("NoData");
}

void NoDataNote::prepare(QDoubleSpinBox* box) {
    if (box != nullptr) {
        box->setSpecialValueText(text());
    }
}

void NoDataNote::showOn(QDoubleSpinBox* box) {
    if (box != nullptr) {
        box->setValue(box->minimum());
    }
}

void NoDataNote::showValueOn(QDoubleSpinBox* box, double value) {
    if (box != nullptr) {
        box->setValue(value);
    }
}

QString NoDataNote::noteText() {
    return tr("无数据");
}

NoDataNote* NoDataNote::of(QCustomPlot* plot) {
    // The constructor makes the plot the note's parent, so later calls find the same note here
    // instead of stacking a second one.
    if (auto* note = plot->findChild<NoDataNote*>(QString(), Qt::FindDirectChildrenOnly)) {
        return note;
    }
    return new NoDataNote(plot);
}

NoDataNote::NoDataNote(QCustomPlot* plot) : QObject(plot), plot(plot), item(new QCPItemText(plot)) {
    // Ratio coordinates keep the note centred when the axis rect is resized.
    item->position->setType(QCPItemPosition::ptAxisRectRatio);
    item->position->setCoords(0.5, 0.5);
    item->setPositionAlignment(Qt::AlignCenter);
    item->setClipToAxisRect(true);
    // Half as large again as the plot's own text, in whichever unit its font is set.
    QFont font = plot->font();
    // pointSizeF is -1 for a font set in pixels; there 15 px becomes 22, by integer division.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.5);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(font.pixelSize() * 3 / 2);
    }
    font.setBold(true);
    item->setFont(font);
    item->setColor(QColor(230, 230, 230));
    item->setText(noteText());
    item->setVisible(false);
    plot->installEventFilter(this);
}

void NoDataNote::setShown(bool shown) {
    if (item->visible() != shown) {
        item->setVisible(shown);
    }
}

bool NoDataNote::isShown() const {
    return item->visible();
}

bool NoDataNote::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot && event->type() == QEvent::LanguageChange) {
        item->setText(noteText());
    }
    // The event is passed on, so the plot still handles it.
    return QObject::eventFilter(watched, event);
}
