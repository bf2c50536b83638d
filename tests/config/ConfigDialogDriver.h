#pragma once
// Drives the configuration dialog the way an operator does (mouse clicks, typed values, Return)
// and records what the operator gets back. The log-pane and log-file lines: LogCapture, the message
// boxes and file dialogs a slot opens: ModalAnswerer; a combo box's row: chooseRow (appsupport).

#include <QString>
#include <QStringList>

#include <functional>

#include "AppTestSupport.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QWidget;
class SwitchButton;

// Operator actions; each waits for the events it causes and returns when the slot has run.
namespace operatorActions {
void click(QWidget* widget);
void toggle(SwitchButton* button);
void toggle(QCheckBox* box);
// Focus, select all, type, then Return (or leave the field with Tab when pressReturn is false).
void commit(QSpinBox* box, const QString& text, bool pressReturn = true);
void commit(QDoubleSpinBox* box, const QString& text, bool pressReturn = true);
// Types the dotted address into the four octet fields of an address widget (empty parts leave
// their field empty).
void typeAddress(QWidget* addressWidget, const QString& dotted);
}  // namespace operatorActions
