/*
 * Drives the record panel as a two-state toggle: the record button flips one flag, and the button
 * text, the icon and the save button follow it. Data work goes out through the owner's callbacks,
 * and the count comes back either pushed by setRecordCount or pulled by refreshRecordCount. The
 * record range persists only after setStateFile has named a file.
 */
#include "ZRQVRecordWidget.h"

#include <QCoreApplication>
#include <QIcon>

#include "KVMessageSink.h"
#include "ui_ZRQVRecordWidget.h"

namespace {

void setButtonIcon(QAbstractButton* button, const QString& path) {
    QIcon icon;
    icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(icon);
}

// The button texts that change with the state share the form's translations.
QString formText(const char* source) {
    // Looked up at each call, so the text follows the translators installed at that moment.
    return QCoreApplication::translate("ZRQVRecordWidgetClass", source);
}

}  // namespace

ZRQVRecordWidget::ZRQVRecordWidget(QWidget* parent)
    : QWidget(parent), form(std::make_unique<Ui::ZRQVRecordWidgetClass>()) {
    form->setupUi(this);
    // Registered before setStateFile can run, since its restore fills the widgets known by then.
    stateStore.addWidgets({form->m_pSbxRecordRange});
    connect(form->m_pBtnRecord, &QToolButton::clicked, this,
            &ZRQVRecordWidget::onSwitchRecordState);
    connect(form->m_pBtnClearData, &QToolButton::clicked, this, &ZRQVRecordWidget::onClearData);
    connect(form->m_pBtnSaveData, &QToolButton::clicked, this, &ZRQVRecordWidget::onSaveData);
}

ZRQVRecordWidget::~ZRQVRecordWidget() {
    // The form is still alive in the destructor body, so the range can still be read here.
    if (!stateStore.filePath().isEmpty()) {
        stateStore.save();
    }
}

void ZRQVRecordWidget::setStateFile(const QString& path) {
    stateStore.setFilePath(path);
    stateStore.restore();
}

int ZRQVRecordWidget::recordRange() const {
    return form->m_pSbxRecordRange->value();
}

void ZRQVRecordWidget::setRecordCount(int n) {
    emit form->m_pSbxCounter->sigSetValue(n);
}

void ZRQVRecordWidget::refreshRecordCount() {
    if (recording && recordCountSource) {
        setRecordCount(recordCountSource(recordRange()));
    }
}

void ZRQVRecordWidget::invokeClearCallback() {
    if (clearCallback) {
        clearCallback();
    }
}

void ZRQVRecordWidget::invokeSaveCallback() {
    if (saveCallback) {
        saveCallback();
    }
}

// The flag flips last, so during the clear callback isRecording() still returns false. Starting
// leaves the counter as it was until the next refresh or push.
void ZRQVRecordWidget::onSwitchRecordState() {
    if (!recording) {
        invokeClearCallback();
        form->m_pBtnRecord->setText(
            formText(QT_TRANSLATE_NOOP("ZRQVRecordWidgetClass", "停止记录")));
        setButtonIcon(form->m_pBtnRecord, QStringLiteral(":/Resources/Icon/Record.png"));
        form->m_pBtnSaveData->setEnabled(false);
    } else {
        form->m_pBtnSaveData->setEnabled(true);
        setButtonIcon(form->m_pBtnRecord, QStringLiteral(":/Resources/Icon/StopRecord.png"));
        form->m_pBtnRecord->setText(
            formText(QT_TRANSLATE_NOOP("ZRQVRecordWidgetClass", "开始记录")));
    }
    recording = !recording;
}

void ZRQVRecordWidget::onClearData() {
    // Clearing does not stop a running recording; the counter restarts from 0 and the next refresh
    // overwrites it.
    invokeClearCallback();
    setRecordCount(0);
}

void ZRQVRecordWidget::onSaveData() {
    // The save button is already disabled while recording; this check also covers a call that
    // reaches the slot another way.
    if (recording) {
        KVMessageSink::instance().logWithPrefix(tr("正在记录数据"));
        return;
    }
    invokeSaveCallback();
}
