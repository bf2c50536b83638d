/*
 * Lets the operator choose two linked controllers as the probes of a MATH calculation and hands
 * the pair to the acquisition session. Opening the dialog refills both combos from the linked
 * devices and preselects a sensible pair. Confirming checks the pair again, optionally has the
 * SYNC set-up carried out, and closes only once the session has the pair. Three check boxes are
 * restored when the dialog is built and saved when it is destroyed.
 */
#include "ZRQVMathDeviceSelectDlg.h"

#include "ui_ZRQVMathDeviceSelectDlg.h"

#include <QEvent>
#include <QMessageBox>
#include <QtDebug>

#include <algorithm>

#include "KVMessageTitles.h"
#include "KVWidgetStateReserveBinary.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

// A relative path, so the file is looked up from the working directory of the process.
const char* const kStateFile = "./cfg/MathDeviceSelectDlg.wsr";

}  // namespace

ZRQVMathDeviceSelectDlg::ZRQVMathDeviceSelectDlg(QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::ZRQVMathDeviceSelectDlgClass>()),
      stateReserve(std::make_unique<KVWidgetStateReserveBinary>()) {
    ui->setupUi(this);
    connect(ui->m_pBtnCancel, &QPushButton::clicked, this, &ZRQVMathDeviceSelectDlg::onCancel);
    connect(ui->m_pBtnConfirm, &QPushButton::clicked, this, &ZRQVMathDeviceSelectDlg::onConfirm);
    // clicked fires for the operator's clicks and not for setChecked, so the restore below does
    // not run this slot; exec() applies the rule instead.
    connect(ui->m_pKbxSyncMeasure, &QCheckBox::clicked, this,
            &ZRQVMathDeviceSelectDlg::onChangedSyncState);
    stateReserve->setFilePath(QString::fromLatin1(kStateFile));
    stateReserve->addWidgets(
        {ui->m_pKbxAutoSetSyncConfig, ui->m_pKbxAutoSelectDataType, ui->m_pKbxSyncMeasure});
    // Must follow the path and the widget list, which tell it what to read and where to put it.
    stateReserve->restore();
}

ZRQVMathDeviceSelectDlg::~ZRQVMathDeviceSelectDlg() {
    // The destructor body runs before the members are destroyed, so the check boxes still exist
    // when they are saved.
    stateReserve->save();
}

// Without a session no device counts as linked, so the combos are not filled and no pair can be
// confirmed.
bool ZRQVMathDeviceSelectDlg::isLinked(int deviceId) const {
    return acquisition != nullptr && acquisition->states().isLinked(deviceId);
}

bool ZRQVMathDeviceSelectDlg::isSyncMeasure() const {
    return ui->m_pKbxSyncMeasure->isChecked();
}

// The automatic set-up box follows the SYNC box in both directions. Unticking it as it is hidden
// matters because onConfirm reads it; ticking it again on each opening overrides a choice made or
// restored earlier.
void ZRQVMathDeviceSelectDlg::applySyncStateRule() {
    const bool sync = ui->m_pKbxSyncMeasure->isChecked();
    ui->m_pKbxAutoSetSyncConfig->setChecked(sync);
    ui->m_pKbxAutoSetSyncConfig->setVisible(sync);
}

void ZRQVMathDeviceSelectDlg::onChangedSyncState() {
    applySyncStateRule();
}

// The combos are refilled before the size is taken, since the size hint depends on their names.
// With fewer than two linked devices the warning appears first and the dialog still opens.
int ZRQVMathDeviceSelectDlg::exec() {
    refreshProbeCombos();
    applySyncStateRule();
    // The probe combos grow with their names (whole serial numbers); the form's width leaves them
    // less than that.
    resize(size().expandedTo(sizeHint()));
    return QDialog::exec();
}

void ZRQVMathDeviceSelectDlg::onCancel() {
    reject();
}

void ZRQVMathDeviceSelectDlg::showWarning(const QString& text) {
    qWarning().noquote() << text;
    QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
}

void ZRQVMathDeviceSelectDlg::refreshProbeCombos() {
    const ZRQVDeviceGroup* group = currentDevice();
    QVector<int> ids = group->deviceIds;
    // std::unique drops equal neighbours only: 3, 3, 5 becomes 3, 5.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // Taken before the combos are cleared, as the last choice would otherwise be lost.
    QString text1 = ui->m_pCbxMATHDevice1->currentText();
    QString text2 = ui->m_pCbxMATHDevice2->currentText();

    // The items carry the id each name was taken for, so two controllers that show the same
    // name (factory-fresh ones with a blank serial number) are still two probes.
    QVector<int> connectedIds;
    QStringList names;
    for (int id : ids) {
        if (isLinked(id)) {
            connectedIds.append(id);
            names.append(group->nameOf(id));
        }
    }
    // Returning here leaves the old combo items in place and keeps firstRefresh set for a later
    // opening.
    if (names.size() < 2) {
        showWarning(tr("已连接设备数小于2，无法进行运算"));
        return;
    }

    ui->m_pCbxMATHDevice1->clear();
    ui->m_pCbxMATHDevice2->clear();
    // Both combos get the same rows in the order of connectedIds, so one row number is valid for
    // all three.
    for (int i = 0; i < names.size(); ++i) {
        ui->m_pCbxMATHDevice1->addItem(names[i], connectedIds[i]);
        ui->m_pCbxMATHDevice2->addItem(names[i], connectedIds[i]);
    }

    // The first time two controllers are connected, offer them as they are already set up: the
    // SYNC slave as probe 1, the SYNC host as probe 2.
    int preferred1 = -1;
    int preferred2 = -1;
    // Needs exactly two devices: if three are linked at the first opening, the flag stays set
    // until an opening finds two.
    if (names.size() == 2 && firstRefresh) {
        text1.clear();
        text2.clear();
        for (int i = 0; i < names.size(); ++i) {
            const ZRQV_SYNC_PORT_MODE mode =
                sdkInstance()->GetDeviceConfig(connectedIds[i]).syncPortMode;
            if (mode == ZRQV_SYNC_PORT_SLAVE) {
                text1 = names[i];
                preferred1 = i;
            } else if (mode == ZRQV_SYNC_PORT_HOST) {
                text2 = names[i];
                preferred2 = i;
            }
        }
        firstRefresh = false;
    }

    // Otherwise keep the operator's last choice while that device is still connected.
    const auto select = [](QComboBox* combo, int preferredRow, const QString& text) {
        // A preferred row wins over the text. If neither applies, the combo stays on row 0, which
        // it took when its first item was added.
        if (preferredRow >= 0) {
            combo->setCurrentIndex(preferredRow);
            return;
        }
        const int row = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (row >= 0) {
            combo->setCurrentIndex(row);
        }
    };
    // The pair the session holds, while both its probes are linked, is offered again first.
    if (acquisition != nullptr && acquisition->mathPairLinked() && preferred1 < 0 &&
        preferred2 < 0) {
        // indexOf gives -1 for a probe that is not in the list, and select then falls back to the
        // earlier text.
        preferred1 = connectedIds.indexOf(acquisition->mathPair().probe1());
        preferred2 = connectedIds.indexOf(acquisition->mathPair().probe2());
    }
    select(ui->m_pCbxMATHDevice1, preferred1, text1);
    select(ui->m_pCbxMATHDevice2, preferred2, text2);
    // One controller is never offered as both probes: probe 2 takes the first other one.
    if (ui->m_pCbxMATHDevice1->currentIndex() == ui->m_pCbxMATHDevice2->currentIndex()) {
        // Both on row 0 moves probe 2 to row 1; both on row 2 moves it to row 0. Row 1 exists
        // because at least two names were required above.
        ui->m_pCbxMATHDevice2->setCurrentIndex(ui->m_pCbxMATHDevice1->currentIndex() == 0 ? 1 : 0);
    }
}

void ZRQVMathDeviceSelectDlg::onConfirm() {
    // An empty combo yields 0, so two empty combos give equal ids and are stopped by the next
    // check.
    const int id1 = ui->m_pCbxMATHDevice1->currentData().toInt();
    const int id2 = ui->m_pCbxMATHDevice2->currentData().toInt();
    if (id1 == id2) {
        showWarning(tr("两个探头不能为同一设备"));
        return;
    }
    // The list dates from the opening of the dialog, and a link can have dropped since.
    if (!isLinked(id1)) {
        showWarning(tr("探头%1连接已断开").arg(1));
        return;
    }
    if (!isLinked(id2)) {
        showWarning(tr("探头%1连接已断开").arg(2));
        return;
    }

    // configureSyncMeasure reports through this flag, so it is cleared first and must be set
    // before the call returns. Note the argument order: probe 2, then probe 1.
    syncConfigOk = false;
    if (ui->m_pKbxAutoSetSyncConfig->isChecked()) {
        configureSyncMeasure(id2, id1);
        if (!syncConfigOk) {
            showWarning(tr("MATH同步参数配置失败"));
            return;
        }
    } else {
        syncConfigOk = true;
    }

    syncSetUpSent = ui->m_pKbxAutoSetSyncConfig->isChecked();
    // Selecting the outputs depends on the set-up: with the automatic set-up box off this is
    // false, even if its own box is ticked.
    mathOutputsSelected = syncSetUpSent && ui->m_pKbxAutoSelectDataType->isChecked();
    MathPair::Pair pair;
    pair.probe1 = id1;
    pair.probe2 = id2;
    pair.syncMeasure = isSyncMeasure();
    pair.syncSetUpSent = syncSetUpSent;
    pair.selectMathOutputs = mathOutputsSelected;
    // The session pointer is not null here, because isLinked returned true for both ids. The
    // earlier returns leave the dialog open for another choice.
    acquisition->pairMath(pair);
    accept();
}

void ZRQVMathDeviceSelectDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
    }
    QDialog::changeEvent(event);
}
