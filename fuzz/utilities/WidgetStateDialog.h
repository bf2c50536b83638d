#pragma once
// A dialog's worth of widgets for the widget-state fuzz target and its seed files.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include "KVComboBox.h"
#include "KVDoubleSpinBox.h"
#include "KVIPAddrWidget.h"
#include "KVSpinBox.h"

namespace fuzzwidgets {

template <class W>
W* named(QWidget* parent, const char* name) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The dialog: every kind the files know, a name of a kind with the wrong class, and widgets
// whose names the files skip.
struct Dialog {
    Dialog() {
        lineEdit = named<QLineEdit>(&root, "m_pLedtName");
        textEdit = named<QTextEdit>(&root, "m_pTedtNote");
        combo = named<KVComboBox>(&root, "m_pCbxMode");
        combo->addItems({"a", "b", "c"});
        spin = named<KVSpinBox>(&root, "m_pSbxCount");
        spin->setRange(-1000, 1000);
        doubleSpinBySbx = named<KVDoubleSpinBox>(&root, "m_pSbxGain");
        doubleSpinBySbx->setRange(-100, 100);
        doubleSpin = named<KVDoubleSpinBox>(&root, "m_pDsbxFrequency");
        doubleSpin->setRange(0, 1e9);
        checkBox = named<QCheckBox>(&root, "m_pKbxEnable");
        tabs = named<QTabWidget>(&root, "m_pTwPages");
        tabs->addTab(new QWidget, QStringLiteral("0"));
        tabs->addTab(new QWidget, QStringLiteral("1"));
        stack = named<QStackedWidget>(&root, "m_pStkPages");
        stack->addWidget(new QWidget);
        stack->addWidget(new QWidget);
        address = new KVIPAddrWidget(&root);
        wrongClass = named<QLabel>(&root, "m_pCbxNotACombo");
        skipped = named<QLabel>(&root, "labelNothing");

        widgets = {lineEdit,   textEdit, combo, spin, doubleSpinBySbx,
                   doubleSpin, checkBox, tabs,  stack};
        for (QWidget* edit : address->editWidgets()) {
            widgets.append(edit);
        }
        widgets << wrongClass << skipped;
    }

    // The same starting values for every input, so an input always gives the same run.
    void reset() {
        lineEdit->setText(QStringLiteral("name"));
        textEdit->setPlainText(QStringLiteral("note"));
        combo->setCurrentIndex(1);
        spin->setValue(5);
        doubleSpinBySbx->setValue(1.5);
        doubleSpin->setValue(10);
        checkBox->setChecked(false);
        tabs->setCurrentIndex(0);
        stack->setCurrentIndex(0);
        address->setText(QStringLiteral("127.0.0.2"));
    }

    // Values an operator might leave, for seed files.
    void fill() {
        lineEdit->setText(QStringLiteral("probe A"));
        textEdit->setPlainText(QStringLiteral("标定\nline 2"));
        combo->setCurrentIndex(2);
        spin->setValue(-42);
        doubleSpinBySbx->setValue(2.5);
        doubleSpin->setValue(1234.5);
        checkBox->setChecked(true);
        tabs->setCurrentIndex(1);
        stack->setCurrentIndex(1);
        address->setText(QStringLiteral("127.0.0.3"));
    }

    QWidget root;
    QLineEdit* lineEdit;
    QTextEdit* textEdit;
    KVComboBox* combo;
    KVSpinBox* spin;
    KVDoubleSpinBox* doubleSpinBySbx;
    KVDoubleSpinBox* doubleSpin;
    QCheckBox* checkBox;
    QTabWidget* tabs;
    QStackedWidget* stack;
    KVIPAddrWidget* address;
    QLabel* wrongClass;
    QLabel* skipped;
    QList<QWidget*> widgets;
};

}  // namespace fuzzwidgets
