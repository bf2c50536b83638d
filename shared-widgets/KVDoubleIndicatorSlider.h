#pragma once
// A painted range slider: two handles on one groove, kept a minimum distance apart by the mouse.

#include <QColor>
#include <QWidget>

class KVDoubleIndicatorSlider : public QWidget {
    Q_OBJECT

  public:
    // Bits of the handle mask.
    enum Handle { LowerHandle = 1, UpperHandle = 2, BothHandles = 3 };

    explicit KVDoubleIndicatorSlider(QWidget* parent = nullptr);
    KVDoubleIndicatorSlider(Qt::Orientation orientation, int handles, QWidget* parent = nullptr);

    int lowerValue() const { return m_lowerValue; }
    int upperValue() const { return m_upperValue; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

    // Kept by the mouse logic only; the setters clamp to the range alone.
    void setMinimumDistance(int distance) { m_minimumDistance = distance; }
    int minimumDistance() const { return m_minimumDistance; }
    void setHandles(int handles);
    int handles() const { return m_handles; }
    // With tracking off a drag announces its value only at the release.
    void setTracking(bool tracking) { m_tracking = tracking; }
    bool hasTracking() const { return m_tracking; }
    void setRange(int minimum, int maximum);

    QSize minimumSizeHint() const override;

  signals:
    void lowerValueChanged(int aLowerValue);
    void upperValueChanged(int aUpperValue);
    void rangeChanged(int aMin, int aMax);

  public slots:
    void setLowerValue(int aLowerValue);
    void setUpperValue(int aUpperValue);
    void setMinimum(int aMinimum);
    void setMaximum(int aMaximum);
    // Each handle back to its value before its latest change; a second call swaps back again.
    void resetLastValue();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    bool lowerShown() const { return m_handles & LowerHandle; }
    bool upperShown() const { return m_handles & UpperHandle; }
    bool bothShown() const { return m_handles == BothHandles; }
    int alongLength() const;
    int acrossLength() const;
    int along(const QPoint& point) const;
    int across(const QPoint& point) const;
    // Travel of the handles along the groove, in pixels; zero or less when the widget is too short.
    int travel() const;
    int lowerHandlePosition() const;
    int upperHandlePosition() const;
    QRectF handleRect(int position) const;
    QRectF grooveRect() const;

    int m_minimum = 0;
    int m_maximum = 100;
    int m_lowerValue = 0;
    int m_upperValue = 100;
    int m_lastLowerValue = 0;
    int m_lastUpperValue = 100;
    bool m_tracking = true;
    bool m_lowerPressed = false;
    bool m_upperPressed = false;
    int m_span = 100;
    int m_dragOffset = 0;  // pointer minus handle position minus 5, taken at the press
    QColor m_normalColor{30, 144, 255};
    QColor m_disabledColor{Qt::darkGray};
    QColor m_handleColor{m_normalColor};
    Qt::Orientation m_orientation = Qt::Horizontal;
    int m_handles = BothHandles;
    int m_minimumDistance = 100;
    int m_lastDragPosition = 0;  // pointer at the last right-button move
};
