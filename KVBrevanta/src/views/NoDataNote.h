#pragma once
// The one way a view says that it has nothing to show: the text a value box reads in place of a
// value, and the note over a plot whose curve is not live (its last points may stay drawn under
// the note). Whether a view shows them is the controller-state model's judgement, never the
// view's own: a view keeps the last values it got, with the controller they came from, and shows
// them only while the model says they are live or held.
//
// A value box shows the text at its least value (Qt's special value text), which no reading can
// reach; nothing reads the box back to learn whether it has a value.

#include <QObject>
#include <QString>

class QCPItemText;
class QCustomPlot;
class QDoubleSpinBox;

class NoDataNote : public QObject {
    Q_OBJECT

  public:
    // What a value box reads instead of a value, the same in every language.
    static QString text();
    // The box can show the text from now on (its least value stands for it).
    static void prepare(QDoubleSpinBox* box);
    // The box reads the text, or the value.
    static void showOn(QDoubleSpinBox* box);
    static void showValueOn(QDoubleSpinBox* box, double value);

    // The plot's note, made hidden on first use; the plot owns it.
    static NoDataNote* of(QCustomPlot* plot);
    // Shows or hides the note; the plot shows the change with its next replot.
    void setShown(bool shown);
    bool isShown() const;
    // The note's text in the interface language.
    static QString noteText();

  protected:
    // Follows the interface language.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit NoDataNote(QCustomPlot* plot);

    QCustomPlot* plot;
    QCPItemText* item;  // owned by the plot
};
