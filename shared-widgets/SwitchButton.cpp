/*
 * Paints the switch and slides its knob. A click or setChecked flips the state and calls
 * moveSlider, which works out step and target from the widget's size; with animation on, the timer
 * then drives updateValue until the knob rests, otherwise it jumps. paintEvent draws from the
 * current state and knob position, so the setters for looks merely store a changed value and ask
 * for a repaint.
 */
#include "SwitchButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kTickMs = 30;
}  // namespace

SwitchButton::SwitchButton(QWidget* parent)
    : QWidget(parent),
      m_textOn(QObject::tr("开启")),
      m_textOff(QObject::tr("关闭")),
      m_timer(new QTimer(this)) {
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &SwitchButton::updateValue);
}

// Moves one step per tick in the direction m_checked gives. The last step may pass the target by
// less than a step, and the next tick puts that right: at 104 by 30 pixels the step is 10 and the
// target 74, so the knob goes 70, 80, then 74, and the timer stops.
void SwitchButton::updateValue() {
    // A switch narrower than 10 pixels has a step of 0 and would never arrive; it lands at once.
    if (m_checked && m_knobPosition < m_knobTarget && m_step > 0) {
        m_knobPosition += m_step;
    } else if (!m_checked && m_knobPosition > m_knobTarget && m_step > 0) {
        m_knobPosition -= m_step;
    } else {
        m_knobPosition = m_knobTarget;
        m_timer->stop();
    }
    update();
}

// The knob's travel does not depend on the space, which is added while painting, so a repaint is
// enough.
void SwitchButton::setSpace(int space) {
    if (m_space != space) {
        m_space = space;
        update();
    }
}

void SwitchButton::setRadius(int radius) {
    if (m_radius != radius) {
        m_radius = radius;
        update();
    }
}

void SwitchButton::setChecked(bool checked) {
    if (m_checked != checked) {
        m_checked = checked;
        moveSlider();
    }
}

void SwitchButton::setShowText(bool show) {
    if (m_showText != show) {
        m_showText = show;
        update();
    }
}

void SwitchButton::setShowCircle(bool show) {
    if (m_showCircle != show) {
        m_showCircle = show;
        update();
    }
}

// Read when the next move starts; a slide already under way runs on.
void SwitchButton::setAnimation(bool ok) {
    if (m_animation != ok) {
        m_animation = ok;
        update();
    }
}

void SwitchButton::setBgColorOn(QColor color) {
    if (m_bgColorOn != color) {
        m_bgColorOn = color;
        update();
    }
}

void SwitchButton::setBgColorOff(QColor color) {
    if (m_bgColorOff != color) {
        m_bgColorOff = color;
        update();
    }
}

void SwitchButton::setSliderColorOn(QColor color) {
    if (m_sliderColorOn != color) {
        m_sliderColorOn = color;
        update();
    }
}

void SwitchButton::setSliderColorOff(QColor color) {
    if (m_sliderColorOff != color) {
        m_sliderColorOff = color;
        update();
    }
}

void SwitchButton::setTextColor(QColor color) {
    if (m_textColor != color) {
        m_textColor = color;
        update();
    }
}

void SwitchButton::setTextOn(QString text) {
    if (m_textOn != text) {
        m_textOn = text;
        update();
    }
}

void SwitchButton::setTextOff(QString text) {
    if (m_textOff != text) {
        m_textOff = text;
        update();
    }
}

void SwitchButton::mousePressEvent(QMouseEvent*) {
    m_checked = !m_checked;
    // Sent before the knob starts. A directly connected slot that calls setChecked to take the
    // click back still ends well, because moveSlider reads m_checked afresh.
    emit stateChanged(m_checked);
    moveSlider();
}

void SwitchButton::moveSlider() {
    m_step = width() / 10;
    // The knob area is as wide as the widget is high, so 100 by 40 pixels leaves 60 of travel.
    m_knobTarget = m_checked ? width() - height() : 0;
    if (m_animation) {
        m_timer->start();
    } else {
        m_knobPosition = m_knobTarget;
        update();
    }
}

// Switches animation off for one call, so that the knob lands at its new resting place instead of
// sliding there after a layout change. A timer still running stops at its next tick.
void SwitchButton::resizeEvent(QResizeEvent*) {
    const bool animation = m_animation;
    m_animation = false;
    moveSlider();
    m_animation = animation;
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const int w = width();
    const int h = height();
    const int side = std::min(w, h);

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_checked ? m_bgColorOn : m_bgColorOff);
    QPainterPath track;
    // Circles and rectangle overlap; the default odd-even rule would leave holes where they do.
    track.setFillRule(Qt::WindingFill);
    track.addEllipse(0, 0, side, side);
    track.addEllipse(w - side, 0, side, side);
    track.addRect(side / 2, 0, w - side, h);
    painter.drawPath(track);

    // The caption sits on the part of the track the knob leaves free.
    const int captionInset = side - 2 * m_space - 5;
    painter.setPen(m_textColor);
    if (m_checked) {
        painter.drawText(QRect(0, 0, w - captionInset, h), Qt::AlignCenter, m_textOn);
    } else {
        painter.drawText(QRect(captionInset, 0, w - captionInset, h), Qt::AlignCenter, m_textOff);
    }
    painter.restore();

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_checked ? m_sliderColorOn : m_sliderColorOff);
    const int diameter = side - 2 * m_space;
    // At 100 by 40 with a space of 2, the knob is 36 wide and runs from 2 to 38 when off, 62 to 98
    // when on, leaving the same margin at both ends.
    painter.drawEllipse(QRect(m_space + m_knobPosition, m_space, diameter, diameter));
    painter.restore();
}
