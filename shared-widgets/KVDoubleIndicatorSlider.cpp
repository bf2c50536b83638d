/*
 * Paints a groove with up to two handles and turns mouse input into a lower and an upper value
 * within a range. travel() and the two handle-position methods map values to pixels, and
 * mouseMoveEvent inverts the same formulas, so both directions must change together. A press
 * records which handle was hit and where, moves feed new values through the setters, and the
 * release ends the drag with a final signal. The setters clamp, remember the previous value,
 * repaint and decide whether to announce; painting only reads that state.
 */
#include "KVDoubleIndicatorSlider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The literals 5 and 6 in the mouse code depend on this size: 5 leads from a handle's first pixel
// to its middle one, and 6 adds the one-pixel margin.
constexpr int kHandleSize = 11;
constexpr int kGrooveThickness = 5;

// The integer part of a value computed from pointer positions; a pointer far outside the widget
// must not turn into an out-of-range conversion.
int integerPart(double value) {
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // std::clamp lets a NaN through, and converting one to int is undefined, so it is caught
    // first.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::trunc(value), lowest, highest));
}

}  // namespace

KVDoubleIndicatorSlider::KVDoubleIndicatorSlider(QWidget* parent) : QWidget(parent) {
    // Moves then arrive with no button held too; mouseMoveEvent ignores those.
    setMouseTracking(true);
}

KVDoubleIndicatorSlider::KVDoubleIndicatorSlider(Qt::Orientation orientation, int handles,
                                                 QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_handles(handles) {
    setMouseTracking(true);
}

void KVDoubleIndicatorSlider::setHandles(int handles) {
    m_handles = handles;
    update();
}

void KVDoubleIndicatorSlider::setRange(int minimum, int maximum) {
    setMinimum(minimum);
    setMaximum(maximum);
}

QSize KVDoubleIndicatorSlider::minimumSizeHint() const {
    return QSize(2 * kHandleSize + 2, kHandleSize);
}

// Each call shifts the current value into m_lastLowerValue, even when nothing changes. The signal
// is held back only while this handle is dragged with tracking off; mouseReleaseEvent then sends
// it.
void KVDoubleIndicatorSlider::setLowerValue(int aLowerValue) {
    const int value = std::max(std::min(aLowerValue, m_maximum), m_minimum);
    m_lastLowerValue = m_lowerValue;
    m_lowerValue = value;
    if (m_tracking || !m_lowerPressed) {
        emit lowerValueChanged(value);
    }
    update();
}

void KVDoubleIndicatorSlider::setUpperValue(int aUpperValue) {
    const int value = std::max(std::min(aUpperValue, m_maximum), m_minimum);
    m_lastUpperValue = m_upperValue;
    m_upperValue = value;
    if (m_tracking || !m_upperPressed) {
        emit upperValueChanged(value);
    }
    update();
}

// A minimum above the maximum swaps the roles: 150 on a range of 0 to 100 gives 100 to 150. So
// m_minimum never exceeds m_maximum, which std::clamp requires in mouseReleaseEvent.
void KVDoubleIndicatorSlider::setMinimum(int aMinimum) {
    if (aMinimum > m_maximum) {
        m_minimum = m_maximum;
        m_maximum = aMinimum;
    } else {
        m_minimum = aMinimum;
    }
    m_span = m_maximum - m_minimum;
    update();
    emit rangeChanged(m_minimum, m_maximum);
}

void KVDoubleIndicatorSlider::setMaximum(int aMaximum) {
    if (aMaximum < m_minimum) {
        m_maximum = m_minimum;
        m_minimum = aMaximum;
    } else {
        m_maximum = aMaximum;
    }
    m_span = m_maximum - m_minimum;
    update();
    emit rangeChanged(m_minimum, m_maximum);
}

// Each setter receives the old value as a copy before it overwrites the field: a value of 20 with
// last 30 becomes 30 with last 20.
void KVDoubleIndicatorSlider::resetLastValue() {
    setLowerValue(m_lastLowerValue);
    setUpperValue(m_lastUpperValue);
}

int KVDoubleIndicatorSlider::alongLength() const {
    return m_orientation == Qt::Horizontal ? width() : height();
}

int KVDoubleIndicatorSlider::acrossLength() const {
    return m_orientation == Qt::Horizontal ? height() : width();
}

int KVDoubleIndicatorSlider::along(const QPoint& point) const {
    return m_orientation == Qt::Horizontal ? point.x() : point.y();
}

int KVDoubleIndicatorSlider::across(const QPoint& point) const {
    return m_orientation == Qt::Horizontal ? point.y() : point.x();
}

// A length of 124 with both handles shown leaves 124 - 22 - 2 = 100 pixels.
int KVDoubleIndicatorSlider::travel() const {
    return alongLength() - (bothShown() ? 2 * kHandleSize : kHandleSize) - 2;
}

// Positions are computed in single precision; with no span every value sits at the start.
int KVDoubleIndicatorSlider::lowerHandlePosition() const {
    const float ratio =
        m_span == 0 ? 0.0f : static_cast<float>((m_lowerValue - m_minimum) / double(m_span));
    return static_cast<int>(static_cast<float>(travel()) * ratio + 1.0f);
}

int KVDoubleIndicatorSlider::upperHandlePosition() const {
    const float ratio =
        m_span == 0 ? 0.0f : static_cast<float>((m_upperValue - m_minimum) / double(m_span));
    // The lower handle's width keeps equal values side by side: with 100 pixels of travel and a
    // range of 0 to 100, two values of 50 put the lower handle at 51 and the upper one at 62.
    return static_cast<int>(static_cast<float>(travel()) * ratio + 1.0f +
                            (lowerShown() ? kHandleSize : 0));
}

QRectF KVDoubleIndicatorSlider::handleRect(int position) const {
    const int across = (acrossLength() - kHandleSize) / 2;
    return m_orientation == Qt::Horizontal ? QRectF(position, across, kHandleSize, kHandleSize)
                                           : QRectF(across, position, kHandleSize, kHandleSize);
}

QRectF KVDoubleIndicatorSlider::grooveRect() const {
    const int across = (acrossLength() - kGrooveThickness) / 2;
    const int length = alongLength() - 2;
    return m_orientation == Qt::Horizontal ? QRectF(1, across, length, kGrooveThickness)
                                           : QRectF(across, 1, kGrooveThickness, length);
}

void KVDoubleIndicatorSlider::mousePressEvent(QMouseEvent* event) {
    const int pointer = along(event->pos());
    const int lowerPosition = lowerHandlePosition();
    const int upperPosition = upperHandlePosition();

    if (event->buttons() & Qt::LeftButton) {
        if (handleRect(upperPosition).toRect().contains(event->pos())) {
            m_upperPressed = true;
            // The distance from the handle's middle pixel, -5 to 5, keeps the handle from jumping
            // to the pointer on the first move.
            m_dragOffset = pointer - upperPosition - 5;
        } else if (handleRect(lowerPosition).toRect().contains(event->pos())) {
            m_lowerPressed = true;
            m_dragOffset = pointer - lowerPosition - 5;
        }
        // Close to the long edges a press steps no value, but a handle hit above stays pressed.
        const int crossing = across(event->pos());
        if (crossing < 2 || crossing > acrossLength() - 2) {
            return;
        }
        // At least 1, because the division would give 0 for a span below 10.
        const int step = m_span < 10 ? 1 : m_span / 10;
        if (pointer < lowerPosition) {
            setLowerValue(m_lowerValue - step);
        } else if ((lowerShown() && pointer <= lowerPosition + kHandleSize) ||
                   (upperShown() && pointer >= upperPosition)) {
            // With the values in order, a press on a shown handle lands here and changes nothing;
            // one beyond the upper handle steps its value up.
            if (pointer > upperPosition + kHandleSize) {
                setUpperValue(m_upperValue + step);
            }
        } else if (bothShown()) {
            // A click in the first half of the gap moves the lower handle, else the upper one.
            if (pointer - lowerPosition - kHandleSize <
                (upperPosition - lowerPosition - kHandleSize) / 2) {
                setLowerValue(std::min(m_lowerValue + step, m_upperValue - m_minimumDistance));
            } else {
                setUpperValue(std::max(m_upperValue - step, m_lowerValue + m_minimumDistance));
            }
        } else if (lowerShown()) {
            setLowerValue(std::min(m_lowerValue + step, m_upperValue - m_minimumDistance));
        } else if (upperShown()) {
            setUpperValue(std::max(m_upperValue - step, m_lowerValue + m_minimumDistance));
        }
    } else if ((event->buttons() & Qt::RightButton) && bothShown()) {
        if (lowerPosition < pointer && pointer < upperPosition) {
            m_lastDragPosition = pointer;
        }
    }
}

void KVDoubleIndicatorSlider::mouseMoveEvent(QMouseEvent* event) {
    // Positions map to values through the travel; a groove without length maps nothing.
    const int length = travel();
    if (length <= 0) {
        return;
    }
    const int pointer = along(event->pos());
    if (event->buttons() & Qt::LeftButton) {
        if (m_lowerPressed && lowerShown()) {
            const int limit = m_upperValue - m_minimumDistance;
            int value = limit;
            if (pointer - m_dragOffset + 5 <= upperHandlePosition()) {
                // Inverts lowerHandlePosition(): with 100 pixels of travel, a range of 0 to 100
                // and no offset, a pointer at 56 gives (56 - 6) / 100 * 100 = 50.
                value = std::min(
                    integerPart((pointer - m_dragOffset - 6) / double(length) * m_span + m_minimum),
                    limit);
            }
            setLowerValue(value);
        } else if (m_upperPressed && upperShown()) {
            const int limit = m_lowerValue + m_minimumDistance;
            // Roughly where the upper handle's middle lies when it touches the lower handle,
            // counted from the lower position; nearer than that, the limit applies.
            const double gap = (bothShown() ? 1.5 : 0.5) * kHandleSize;
            int value = limit;
            if (!(pointer - m_dragOffset < gap + lowerHandlePosition())) {
                // Takes off the width that upperHandlePosition() adds: a pointer at 117 gives 117
                // - 11 - 6 = 100.
                const int lowerWidth = bothShown() ? kHandleSize : 0;
                value = std::max(integerPart((pointer - lowerWidth - m_dragOffset - 6) /
                                                 double(length) * m_span +
                                             m_minimum),
                                 limit);
            }
            setUpperValue(value);
        }
    } else if ((event->buttons() & Qt::RightButton) && bothShown()) {
        // Moves the window as a whole; the minimum distance is not enforced here.
        const int delta = pointer - m_lastDragPosition;
        m_lastDragPosition = pointer;
        const int shift = integerPart(m_span * (delta / double(length)));
        // Both values must be in place before either signal goes out, so that a listener reading
        // the two sees the moved window.
        const bool wasBlocked = blockSignals(true);
        // Summed in double because an int sum could overflow. Each end is clamped alone: 10 to 40
        // shifted by -20 with a minimum of 0 becomes 0 to 20.
        setLowerValue(integerPart(double(m_lowerValue) + shift));
        setUpperValue(integerPart(double(m_upperValue) + shift));
        blockSignals(wasBlocked);
        emit lowerValueChanged(m_lowerValue);
        emit upperValueChanged(m_upperValue);
    }
}

void KVDoubleIndicatorSlider::mouseReleaseEvent(QMouseEvent*) {
    if (m_lowerPressed) {
        m_lowerPressed = false;
        m_upperPressed = false;
        m_lastLowerValue = m_lowerValue;
        // setMinimum and setMaximum leave the values alone, so a range changed during the drag is
        // applied here.
        m_lowerValue = std::clamp(m_lowerValue, m_minimum, m_maximum);
        emit lowerValueChanged(m_lowerValue);
        update();
    } else if (m_upperPressed) {
        m_upperPressed = false;
        m_lastUpperValue = m_upperValue;
        m_upperValue = std::clamp(m_upperValue, m_minimum, m_maximum);
        emit upperValueChanged(m_upperValue);
        update();
    }
}

void KVDoubleIndicatorSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF groove = grooveRect();
    painter.setPen(QPen(QBrush(Qt::gray), 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setRenderHint(QPainter::Qt4CompatiblePainting);
    painter.setBrush(QColor(208, 208, 208));
    painter.drawRoundedRect(groove, 1, 1);

    const QRectF lowerHandle = handleRect(lowerHandlePosition());
    const QRectF upperHandle = handleRect(upperHandlePosition());
    painter.setPen(QPen(Qt::darkGray, 0));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 250, 250));
    if (lowerShown()) {
        painter.drawRoundedRect(lowerHandle, 2, 2);
    }
    if (upperShown()) {
        painter.drawRoundedRect(upperHandle, 2, 2);
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    // Runs from the lower handle's inner edge to the upper one's, half a pixel in; a hidden handle
    // is replaced by the end of the groove on its side.
    QRectF span = groove;
    if (m_orientation == Qt::Horizontal) {
        span.setLeft((lowerShown() ? lowerHandle.right() : groove.left()) + 0.5);
        span.setRight((upperShown() ? upperHandle.left() : groove.right()) - 0.5);
    } else {
        span.setTop((lowerShown() ? lowerHandle.bottom() : groove.top()) + 0.5);
        span.setBottom((upperShown() ? upperHandle.top() : groove.bottom()) - 0.5);
    }
    // m_handleColor fills the stretch between the handles; the handles themselves are painted
    // almost white.
    painter.setBrush(m_handleColor);
    painter.drawRect(span);
}

void KVDoubleIndicatorSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Qt also sends this event when a parent is enabled or disabled, so the colour follows the
        // effective state.
        m_handleColor = isEnabled() ? m_normalColor : m_disabledColor;
        update();
    }
    QWidget::changeEvent(event);
}
