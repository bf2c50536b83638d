#pragma once
// One measured value in very large type, coloured after its data channel, with four statistics
// of the same channel below it. Modeless; shows only what its owner gives it.

#include <QDialog>
#include <QString>
#include <QVector>
#include <memory>

namespace Ui {
class KVBigNumDlgClass;
}

class KVBigNumDlg : public QDialog {
    Q_OBJECT

  public:
    explicit KVBigNumDlg(QWidget* parent = nullptr);
    ~KVBigNumDlg() override;

    // dataType is the data channel 0..13 the value belongs to; the caption names it.
    void setValue(int dataType, double value);
    // The caption of the data channel 0..13 whose value shows (none for -1), in its colour.
    void setChannel(int dataType);
    // No value to show: text stands in its place until the next setValue.
    void setNoValue(const QString& text);
    // No statistics to show: the four read text until the next setDataStatisticWidget with four
    // values. The owner calls it when the figures shown no longer hold (another controller, no
    // live value), beside setNoValue.
    void setNoStatistics(const QString& text);
    void setTitle(const QString& title);
    // Index of the hidden data combo; kept for callers of the form.
    int dataIndex() const;

  public slots:
    // Values 0..3 are peak-to-peak, mean, maximum, minimum; a shorter vector changes nothing.
    void setDataStatisticWidget(QVector<double> values);
    // Decimals of the next setValue; the text shown now stays as it is.
    void onChangeDecimals(int decimals);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::unique_ptr<Ui::KVBigNumDlgClass> ui;
    // Distance-like values beyond this magnitude cannot be a measurement and show "Error".
    int m_valueLimit = 2000;
    int m_decimals = 6;
};
