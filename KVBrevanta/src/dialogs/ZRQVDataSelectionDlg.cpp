/*
 * Turns a column of check boxes into the bit mask of streamed data channels and back. Showing the
 * dialog fills the boxes from the controller with signals blocked; after that each change of a box
 * rebuilds the whole mask and writes it through the shared selection writer. The time stamp bit is
 * kept out of the boxes' mask and merged in at the moment of the write. A refused write flips the
 * clicked box back, and listeners are told in either case.
 */
#include "ZRQVDataSelectionDlg.h"

#include "ui_ZRQVDataSelectionDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QtDebug>

#include "OutputSelectionWrites.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"

ZRQVDataSelectionDlg::ZRQVDataSelectionDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVDataSelectionDlgClass>()) {
    ui->setupUi(this);
    // The timestamp is always streamed: the device panel selects it when it connects, and a
    // write here sends the bit as the controller holds it, so none drops it.
    ui->m_pKbxTimeStamp->hide();
    // The position in this list is the bit number in the mask, so m_pKbxDist1 at position 2 stands
    // for 0x0004. Reordering it would select other channels.
    outputCheckBoxes = {ui->m_pKbxTimeStamp,  ui->m_pKbxSampleNum, ui->m_pKbxDist1,
                        ui->m_pKbxDist2,      ui->m_pKbxThickness, ui->m_pKbxStatistic1,
                        ui->m_pKbxStatistic2, ui->m_pKbxComparer,  ui->m_pKbxPeak1Area,
                        ui->m_pKbxPeak2Area,  ui->m_pKbxIntensity, ui->m_pKbxExpTime,
                        ui->m_pKbxWarning,    ui->m_pKbxTemp};
    for (QCheckBox* box : outputCheckBoxes) {
        connect(box, &QCheckBox::stateChanged, this,
                &ZRQVDataSelectionDlg::onSelectionStateChanged);
    }
}

ZRQVDataSelectionDlg::~ZRQVDataSelectionDlg() = default;

void ZRQVDataSelectionDlg::blockSignalsRecursive(QObject* object, bool block) {
    // findChildren searches the whole tree below the object by default, so nested boxes are
    // covered. Unblocking is unconditional and would also lift a block set elsewhere.
    for (QObject* child : object->findChildren<QObject*>()) {
        child->blockSignals(block);
    }
    object->blockSignals(block);
}

// The base class show() is not virtual, so calling it through a base pointer, or opening with
// exec(), skips this read.
void ZRQVDataSelectionDlg::show() {
    std::uint16_t mask = 0;
    const ZRQV_ERRCODE result =
        sdkInstance()->GetOutputDataSelection(currentDevice()->currentDeviceId, &mask);
    // Without the block, each setChecked that changes a box would run onSelectionStateChanged and
    // write a half-filled mask.
    blockSignalsRecursive(this, true);
    if (result == ZRQV_SUCCESS) {
        for (int bit = 0; bit < outputCheckBoxes.size(); ++bit) {
            outputCheckBoxes[bit]->setChecked((mask >> bit) & 1u);
        }
    }
    blockSignalsRecursive(this, false);
    QDialog::show();
}

QStringList ZRQVDataSelectionDlg::selectedOutputNames(int deviceId) const {
    const std::uint16_t mask = sdkInstance()->GetDeviceConfig(deviceId).outputDataSelection;
    const QStringList names = outputDataFieldNames();
    QStringList selected;
    for (int bit = 0; bit < names.size(); ++bit) {
        if ((mask >> bit) & 1u) {
            selected.append(names[bit]);
        }
    }
    return selected;
}

void ZRQVDataSelectionDlg::onSelectionStateChanged() {
    constexpr std::uint16_t kTimestampBit = 0x0001;
    std::uint16_t mask = 0;
    // Starts at 1 because bit 0, the time stamp, is not taken from its hidden box.
    for (int bit = 1; bit < outputCheckBoxes.size(); ++bit) {
        if (outputCheckBoxes[bit]->isChecked()) {
            mask |= static_cast<std::uint16_t>(1u << bit);
        }
    }
    const int id = currentDevice()->currentDeviceId;
    // The writer passes in the mask it holds and this adds the time stamp bit from it: boxes
    // giving 0x000C with a held 0x0001 make 0x000D.
    const auto withTimestampAsHeld = [mask](std::uint16_t cached) {
        return static_cast<std::uint16_t>(mask | (cached & kTimestampBit));
    };
    const ZRQV_ERRCODE result = outputSelectionWrites().write(id, withTimestampAsHeld).code;
    if (result != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::showRefusal(result);
        if (auto* box = qobject_cast<QCheckBox*>(sender())) {
            // Putting the box back changes its state again; without the blocker this slot would
            // re-enter and send another write.
            const QSignalBlocker blocker(box);
            box->setChecked(!box->isChecked());
        }
    }
    emit sigOutputDataTypeChanged();
    // One sentence with the list as its value; the channel names are translated already.
    qInfo().noquote() << tr("当前选择数据为%1").arg(selectedOutputNames(id).join(QLatin1Char(',')));
}

void ZRQVDataSelectionDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
    }
    QDialog::changeEvent(event);
}
