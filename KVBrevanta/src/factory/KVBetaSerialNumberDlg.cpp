/*
 * Keeps the input fields, the composed serial number and the target rows in step. The selected
 * family picks a provider, whose lists fill the model and option combos; a changed field
 * recomposes the text, and a copy button puts that text into a row's line edit. The row's accessor
 * then carries it to the target or fetches the present number. Decoding runs the other way, from a
 * row's text back into the fields. Line edits, copy targets, row buttons and accessors share one
 * row index, 0 for the controller and 1 to 4 for the probes.
 */
#include "KVBetaSerialNumberDlg.h"

#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <cstdio>

#include "KVConfocalSensorInfo.h"
#include "KVInterferenceSensorInfo.h"
#include "KVLaserSensorInfo.h"
#include "KVMessageSink.h"
#include "KVMessageTitles.h"
#include "KVSerialNumberScheme.h"
#include "ZRQVAppGlobals.h"
#include "ui_KVBetaSerialNumberDlg.h"

// Fills the widgets first and connects them afterwards, so the handlers connected here do not run
// on half-filled combos. The row lists hold plain pointers to widgets that setupUi creates, so
// setupUi must come first.
KVBetaSerialNumberDlg::KVBetaSerialNumberDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::KVBetaSerialNumberDlgClass>()) {
    ui->setupUi(this);
    m_overwriteCheck = false;

    // Provider order is SN_FAMILY_TABLE's order.
    m_providers.push_back(std::make_unique<KVConfocalSensorInfo>());
    m_providers.push_back(std::make_unique<KVLaserSensorInfo>());
    m_providers.push_back(std::make_unique<KVInterferenceSensorInfo>());

    // The year field holds the offset from 2000: 2025 is shown as 25, which fits the two digits
    // the number has for it.
    const QDate today = QDate::currentDate();
    ui->m_pSbxYear->setValue(today.year() - 2000);
    ui->m_pSbxMonth->setValue(today.month());
    ui->m_pSbxDay->setValue(today.day());
    // The combo index doubles as the index into m_providers, while the letter travels as item
    // data. Composing and decoding use the letter, refilling the option combos uses the index.
    for (const SerialNumberFamily& family : SN_FAMILY_TABLE) {
        ui->m_pCbxIdentifyNumber->addItem(QObject::tr(family.name),
                                          QString::fromLatin1(family.letter));
    }
    // Fills the combos for the preselected family by a direct call, since its change signal is
    // connected only further down.
    onIndentifyNumberChanged(ui->m_pCbxIdentifyNumber->currentIndex());

    // Position is the row number in this list and the next two; a row moved in one of them alone
    // would copy, read or write under another row's widgets.
    m_lineEdits = {ui->m_pLedtControllerSN, ui->m_pLedtSensorSN1, ui->m_pLedtSensorSN2,
                   ui->m_pLedtSensorSN3, ui->m_pLedtSensorSN4};
    m_copyTargets = {{ui->m_pBtnCopyToSNController, ui->m_pGbxSNController},
                     {ui->m_pBtnCopyToSNSensor1, ui->m_pGbxSNSensor1},
                     {ui->m_pBtnCopyToSNSensor2, ui->m_pGbxSNSensor2},
                     {ui->m_pBtnCopyToSNSensor3, ui->m_pGbxSNSensor3},
                     {ui->m_pBtnCopyToSNSensor4, ui->m_pGbxSNSensor4}};
    m_rowButtons = {
        {ui->m_pBtnSetSNController, ui->m_pBtnGetSNController, ui->m_pBtnDecodeSNController},
        {ui->m_pBtnSetSNSensor1, ui->m_pBtnGetSNSensor1, ui->m_pBtnDecodeSNSensor1},
        {ui->m_pBtnSetSNSensor2, ui->m_pBtnGetSNSensor2, ui->m_pBtnDecodeSNSensor2},
        {ui->m_pBtnSetSNSensor3, ui->m_pBtnGetSNSensor3, ui->m_pBtnDecodeSNSensor3},
        {ui->m_pBtnSetSNSensor4, ui->m_pBtnGetSNSensor4, ui->m_pBtnDecodeSNSensor4}};

    // QComboBox has a second currentIndexChanged overload in Qt 5, so the int version has to be
    // named.
    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    // Connected before the refill, so on a family change this slot first runs with the new letter
    // and the old options. The refill below then changes the option combos, and their signals
    // recompose the text until it fits the new family.
    connect(ui->m_pCbxIdentifyNumber, indexChanged, this,
            &KVBetaSerialNumberDlg::onGenerateSerialNumber);
    connect(ui->m_pCbxIdentifyNumber, indexChanged, this,
            &KVBetaSerialNumberDlg::onIndentifyNumberChanged);
    for (QComboBox* combo : {ui->m_pCbxModel, ui->m_pCbxLightSourceType, ui->m_pCbxLightSpotSize,
                             ui->m_pCbxOutputType, ui->m_pCbxFunction1, ui->m_pCbxFunction2}) {
        connect(combo, indexChanged, this, &KVBetaSerialNumberDlg::onGenerateSerialNumber);
    }
    for (QSpinBox* box : {ui->m_pSbxYear, ui->m_pSbxMonth, ui->m_pSbxDay, ui->m_pSbxIndex}) {
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &KVBetaSerialNumberDlg::onGenerateSerialNumber);
    }
    for (int k = 0; k < m_copyTargets.size(); ++k) {
        connect(m_copyTargets[k].first, &QPushButton::clicked, this, [this, k] {
            if (k >= m_lineEdits.size()) {
                std::printf("Invalid SN Index\n");
                return;
            }
            m_lineEdits[k]->setText(ui->m_pLedtSerialNumber->text());
        });
    }
    for (int i = 0; i < m_rowButtons.size(); ++i) {
        // The row number is captured by value, so each button keeps its own i after the loop ends.
        // Passing this as context ends the connection with the dialog.
        connect(m_rowButtons[i].set, &QPushButton::clicked, this,
                [this, i] { writeTargetSerialNumber(i); });
        connect(m_rowButtons[i].read, &QPushButton::clicked, this,
                [this, i] { readTargetSerialNumber(i); });
        connect(m_rowButtons[i].decode, &QPushButton::clicked, this,
                &KVBetaSerialNumberDlg::onDecodeSerialNumber);
    }

    // Sends the family through the connected slots once, which refills the combos as a user's
    // choice would; the call after it composes the first number from the settled fields.
    emit ui->m_pCbxIdentifyNumber->currentIndexChanged(ui->m_pCbxIdentifyNumber->currentIndex());
    onGenerateSerialNumber();
}

// Defined here because the unique_ptr to the Ui class needs the complete type to delete it, and
// the header only forward-declares that type.
KVBetaSerialNumberDlg::~KVBetaSerialNumberDlg() = default;

// Changes visibility alone: a hidden row keeps its accessor and the text in its line edit.
void KVBetaSerialNumberDlg::setTargetVisible(int index, bool visible) {
    if (index < 0 || index >= m_copyTargets.size()) {
        return;
    }
    m_copyTargets[index].first->setVisible(visible);
    m_copyTargets[index].second->setVisible(visible);
}

// The range check must precede the cast, because -1 as std::size_t is a huge index and std::array
// does not check its operator[]. A default-constructed accessor takes both callables away from the
// row.
void KVBetaSerialNumberDlg::setTargetAccessor(int index, SerialNumberAccessor accessor) {
    if (index < 0 || index >= kTargetCount) {
        return;
    }
    m_accessors[static_cast<std::size_t>(index)] = std::move(accessor);
}

void KVBetaSerialNumberDlg::setControllerTargetName(const QString& name) {
    ui->m_pBtnCopyToSNController->setText(tr("复制到%1序列号").arg(name));
    ui->m_pGbxSNController->setTitle(tr("%1序列号").arg(name));
}

void KVBetaSerialNumberDlg::setOverwriteCheckEnabled(bool enabled) {
    m_overwriteCheck = enabled;
}

// Rebuilds the whole text from the widgets instead of patching it, so the order in which fields
// change does not matter. A combo without selection yields an empty string for a letter and 0 for
// the model, so the text can be shorter than 16 characters while the combos are being refilled.
void KVBetaSerialNumberDlg::onGenerateSerialNumber() {
    SerialNumberFields fields;
    fields.family = ui->m_pCbxIdentifyNumber->currentData().toString();
    fields.model = ui->m_pCbxModel->currentData().toInt();
    fields.year = ui->m_pSbxYear->value();
    fields.month = ui->m_pSbxMonth->value();
    fields.day = ui->m_pSbxDay->value();
    fields.index = ui->m_pSbxIndex->value();
    fields.lightSource = ui->m_pCbxLightSourceType->currentData().toString();
    fields.spotSize = ui->m_pCbxLightSpotSize->currentData().toString();
    fields.outputType = ui->m_pCbxOutputType->currentData().toString();
    fields.function1 = ui->m_pCbxFunction1->currentData().toString();
    fields.function2 = ui->m_pCbxFunction2->currentData().toString();
    ui->m_pLedtSerialNumber->setText(composeSerialNumber(fields));
}

// Swaps the model and option lists for those of the family at this index. An index of -1, as from
// a combo without selection, empties them. Clearing a combo and inserting its first item both
// change its current index, so composition runs several times here, the last time with the new
// lists in place.
void KVBetaSerialNumberDlg::onIndentifyNumberChanged(int index) {
    const bool known = index >= 0 && static_cast<std::size_t>(index) < m_providers.size();
    ui->m_pCbxModel->clear();
    if (known) {
        for (const auto& row : m_providers[static_cast<std::size_t>(index)]->modelList()) {
            ui->m_pCbxModel->addItem(row.first, row.second);
        }
    }
    // Without a family the option combos stay empty: no provider is picked for an index
    // outside the family table.
    const KVBetaSerialNumberInfo* provider =
        known ? m_providers[static_cast<std::size_t>(index)].get() : nullptr;
    // Takes a pointer to a virtual method, so the call still reaches the family's override, or the
    // base class's list where the family has none. A null provider yields an empty list, which
    // clears the combo.
    const auto rows = [provider](auto list) {
        return provider != nullptr ? (provider->*list)()
                                   : QList<KVBetaSerialNumberInfo::OptionRow>{};
    };
    fillOptionCombo(ui->m_pCbxLightSourceType, rows(&KVBetaSerialNumberInfo::lightSourceTypeList));
    fillOptionCombo(ui->m_pCbxLightSpotSize, rows(&KVBetaSerialNumberInfo::lightSpotSizeList));
    fillOptionCombo(ui->m_pCbxOutputType, rows(&KVBetaSerialNumberInfo::outputTypeList));
    fillOptionCombo(ui->m_pCbxFunction1, rows(&KVBetaSerialNumberInfo::functionCode1List));
    fillOptionCombo(ui->m_pCbxFunction2, rows(&KVBetaSerialNumberInfo::functionCode2List));
}

// The first row inserted into an empty combo becomes current, so the order of a provider's list
// decides the default option. No rows means no selection.
void KVBetaSerialNumberDlg::fillOptionCombo(QComboBox* combo,
                                            const QList<KVBetaSerialNumberInfo::OptionRow>& rows) {
    combo->clear();
    for (const auto& row : rows) {
        combo->addItem(row.first, row.second);
    }
}

// One slot serves the decode buttons of all rows and finds the row by comparing sender() with the
// stored pointers. Called directly, outside a signal, sender() is null and nothing happens.
void KVBetaSerialNumberDlg::onDecodeSerialNumber() {
    const QObject* source = sender();
    for (int i = 0; i < m_rowButtons.size(); ++i) {
        if (source != nullptr && source == m_rowButtons[i].decode) {
            decodeIntoFields(m_lineEdits[i]->text());
            return;
        }
    }
}

// Overwrites the composer's fields with those read from the text. The setters fire the usual
// change signals, so the composed number follows along. An empty text is ignored without a
// message, and a too short one leaves the fields as they were.
void KVBetaSerialNumberDlg::decodeIntoFields(const QString& sn) {
    if (sn.isEmpty()) {
        return;
    }
    const std::optional<SerialNumberFields> fields = decodeSerialNumber(sn);
    if (!fields) {
        showWarning(tr("序列号长度不足"));
        return;
    }
    // One field at a time, in character order: a new family refills the model and option
    // combos before the model code and the letters are looked up in them.
    selectComboItemByData(fields->family, ui->m_pCbxIdentifyNumber);
    // Model codes repeat across families: 0x31 is CF-31 under \"C\" but LT-31 under \"P\". The
    // lookup therefore needs the list of the family chosen just before.
    selectComboItemByData(fields->model, ui->m_pCbxModel);
    ui->m_pSbxYear->setValue(fields->year);
    ui->m_pSbxMonth->setValue(fields->month);
    ui->m_pSbxDay->setValue(fields->day);
    ui->m_pSbxIndex->setValue(fields->index);
    selectComboItemByData(fields->lightSource, ui->m_pCbxLightSourceType);
    selectComboItemByData(fields->spotSize, ui->m_pCbxLightSpotSize);
    selectComboItemByData(fields->outputType, ui->m_pCbxOutputType);
    selectComboItemByData(fields->function1, ui->m_pCbxFunction1);
    selectComboItemByData(fields->function2, ui->m_pCbxFunction2);
}

void KVBetaSerialNumberDlg::onCopyToLineEdit(int index, QString sn) {
    if (index < 0 || index >= m_lineEdits.size()) {
        std::printf("Invalid SN Index\n");
        return;
    }
    m_lineEdits[index]->setText(sn);
}

// Sends the row's text to its target unchanged. Row 0 needs a getter as well as a setter, even
// with the overwrite check off, because its present number is read first; without a getter the
// method returns silently. The index is not checked here and must lie in 0..4, as the button loop
// ensures.
void KVBetaSerialNumberDlg::writeTargetSerialNumber(int index) {
    const SerialNumberAccessor& accessor = m_accessors[static_cast<std::size_t>(index)];
    if (index == 0) {
        if (!accessor.getter) {
            return;
        }
        const QString present = accessor.getter();
        // The file is looked up only with the check on. A present number blocks the write only if
        // it has exactly 16 characters and starts with C, P or I, so a 15-character one can still
        // be replaced.
        if (m_overwriteCheck && !QFileInfo::exists(QStringLiteral("snnotcheck.txt")) &&
            isWrittenSerialNumber(present)) {
            showWarning(QObject::tr("序列号已写入不可重写"));
            return;
        }
    }
    // A row without a setter is reported on the console only; the message boxes below are for a
    // write that was tried.
    if (!accessor.setter) {
        std::printf("Index: %d, SN Set Function Empty\n", index);
        return;
    }
    if (accessor.setter(m_lineEdits[index]->text())) {
        showSuccessInfo(QObject::tr("序列号"), 1);
    } else {
        showFailureWarning(QObject::tr("设置序列号"));
    }
}

// Fetches the target's present number into the row's line edit. An empty result counts as a failed
// read and leaves the old text standing. The index must lie in 0..4.
void KVBetaSerialNumberDlg::readTargetSerialNumber(int index) {
    const SerialNumberAccessor& accessor = m_accessors[static_cast<std::size_t>(index)];
    if (!accessor.getter) {
        std::printf("Index: %d, SN Get Function Empty\n", index);
        return;
    }
    const QString sn = accessor.getter();
    if (sn.isEmpty()) {
        showFailureWarning(QObject::tr("读取序列号"));
        return;
    }
    // The cast keeps the argument matched to %d, since the type of size() depends on the Qt major
    // version.
    std::printf("SN Length: %d\n", static_cast<int>(sn.size()));
    m_lineEdits[index]->setText(sn);
}

// Builds the sentence from an already translated action. The log line goes out first, because the
// message box blocks until it is closed.
void KVBetaSerialNumberDlg::showFailureWarning(const QString& what) {
    const QString text = QObject::tr("%1失败").arg(what);
    qWarning().noquote() << text;
    QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
}

void KVBetaSerialNumberDlg::showSuccessInfo(const QString& what, unsigned operation) {
    const QString text = KVMessageSink::operationResultText(what, operation);
    qInfo().noquote() << text;
    QMessageBox::information(this, KVMessageTitles::information(), text, QMessageBox::Ok);
}

// Takes a finished sentence, unlike showFailureWarning, which appends the failure wording itself.
void KVBetaSerialNumberDlg::showWarning(const QString& text) {
    qWarning().noquote() << text;
    QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
}
