#pragma once
// Marks an apply button with a trailing "*" while the widgets it applies hold unapplied edits.

#include <QAbstractButton>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <memory>

class KVWidgetStateObserver : public QObject {
    Q_OBJECT

  public:
    // The button's click removes the mark; each widget is watched by its object name.
    KVWidgetStateObserver(QAbstractButton* button, const QVector<QWidget*>& widgets);

    // Connects the change signal chosen by the widget's object name ("pDsbx", "pSbx", "pLedt",
    // "pCbx", "pKbx", "pSbtn"); a widget already handed in is not connected again.
    void watch(QWidget* widget);

  public slots:
    void resetReceiverWidget();
    void widgetStateChanged();

  private:
    // Guarded: the registry keeps observers until exit, and a button or widget may go first.
    QList<QPointer<QObject>> m_watched;
    QPointer<QAbstractButton> m_button;
};

// Observers live in one registry until the process exits.
void addWidgetStateObserver(QAbstractButton* button, const QVector<QWidget*>& widgets);
QList<std::shared_ptr<KVWidgetStateObserver>>& widgetStateObservers();
// Unmarks every registered button, after the widgets were filled from a fresh device read.
void clearObserverMarks();
