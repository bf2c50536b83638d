/*
 * Holds the switch's logical state apart from the place of its knob: m_checked changes at once,
 * while m_knobPosition may still be travelling towards m_knobTarget. The getters return the stored
 * members, so during a slide isChecked already gives the new state.
 */
#pragma once
// A painted on/off switch: a click toggles and announces it, setChecked from code is silent.

#include <QColor>
#include <QString>
#include <QWidget>

class QTimer;

class SwitchButton : public QWidget {
    Q_OBJECT

  public:
    explicit SwitchButton(QWidget* parent = nullptr);

    int space() const { return m_space; }
    int radius() const { return m_radius; }
    bool isChecked() const { return m_checked; }
    bool showText() const { return m_showText; }
    bool showCircle() const { return m_showCircle; }
    bool animation() const { return m_animation; }
    QColor bgColorOn() const { return m_bgColorOn; }
    QColor bgColorOff() const { return m_bgColorOff; }
    QColor sliderColorOn() const { return m_sliderColorOn; }
    QColor sliderColorOff() const { return m_sliderColorOff; }
    QColor textColor() const { return m_textColor; }
    QString textOn() const { return m_textOn; }
    QString textOff() const { return m_textOff; }
    // Computed by moveSlider as a tenth of the width, rounded down; 0 until the first move or
    // resize.
    int step() const { return m_step; }
    int knobPosition() const { return m_knobPosition; }
    int knobTarget() const { return m_knobTarget; }

  signals:
    // Carries the new state, and is emitted while step and target still belong to the old one.
    void stateChanged(bool checked);

  private slots:
    void updateValue();

  public slots:
    void setSpace(int space);
    void setRadius(int radius);
    void setChecked(bool checked);
    void setShowText(bool show);
    void setShowCircle(bool show);
    void setAnimation(bool ok);
    void setBgColorOn(QColor color);
    void setBgColorOff(QColor color);
    void setSliderColorOn(QColor color);
    void setSliderColorOff(QColor color);
    void setTextColor(QColor color);
    void setTextOn(QString text);
    void setTextOff(QString text);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Call after m_checked or the size changes, since both decide the target.
    void moveSlider();

    // Gap in pixels between knob and track edge; the knob's diameter shrinks by twice this.
    int m_space = 2;
    int m_radius = 5;
    bool m_checked = false;
    bool m_showText = false;
    bool m_showCircle = false;
    // resizeEvent clears this for the length of one moveSlider call and then restores it.
    bool m_animation = true;
    QColor m_bgColorOn{0, 255, 0};
    QColor m_bgColorOff{111, 122, 126};
    QColor m_sliderColorOn{255, 255, 255};
    QColor m_sliderColorOff{255, 255, 255};
    QColor m_textColor{255, 255, 255};
    // Both captions get translated defaults in the constructor.
    QString m_textOn;
    QString m_textOff;
    QTimer* m_timer = nullptr;  // child of this widget
    int m_step = 0;             // knob travel per tick, in pixels
    int m_knobPosition = 0;     // left offset of the knob
    int m_knobTarget = 0;       // where the knob comes to rest
};
