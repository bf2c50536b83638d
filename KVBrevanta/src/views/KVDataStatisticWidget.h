#pragma once
// Four captioned statistics of one data channel: peak-to-peak, mean, maximum, minimum. The
// channel selector and its labels exist in the form but stay hidden.

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class KVDataStatisticWidgetClass;
}

class KVDataStatisticWidget : public QWidget {
    Q_OBJECT

  public:
    explicit KVDataStatisticWidget(QWidget* parent = nullptr);
    ~KVDataStatisticWidget() override;

    void setValues(double peakToPeak, double mean, double maximum, double minimum);
    // No figures to show: each of the four boxes reads text until the next setValues.
    void setNoValues(const QString& text);

    // Index of the (hidden) channel selector, 0 when it has none.
    int channelIndex() const;
    // The channel selector and the four value boxes.
    QList<QWidget*> valueWidgets() const;
    void setInfoText(const QString& text);
    void setChannelSelectorVisible(bool visible);

  private slots:
    void onChangeDecimals(int decimals);
    void onStatisticChannelChanged(int index);

  private:
    std::unique_ptr<Ui::KVDataStatisticWidgetClass> ui;
};
